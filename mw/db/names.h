// Matching and ordering channel names, which may hold the control codes of broadcast text.
#pragma once

#include <string_view>

/// Whether the whole name matches: '*' stands for any run of characters, '?' for one, and case
/// matters. A null pattern matches every name.
bool db_name_match(const char *pattern, std::string_view name);

/// Copies the name without the codes 0x00-0x0F and 0x80-0x8F and terminates it; `out` needs room
/// for the whole name and the terminator.
void db_strip_name_controls(std::string_view name, char *out);
/// The first byte that is not such a code, else 0.
unsigned char db_first_name_char(std::string_view name);
/// Below, at or above 0 as `a` sorts before, with or after `b`; those codes and case are ignored.
int db_compare_names(std::string_view a, std::string_view b);

/// Folds a-z only, whatever the locale.
constexpr int db_upper_case(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}
