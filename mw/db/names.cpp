// Matching and ordering channel names.
#include "mw/db/names.h"

namespace
{

/// Takes the next significant byte from the front of the name; 0 at its end.
unsigned char take_char(std::string_view &name)
{
    constexpr unsigned char CONTROL_CODE_ZEROS = 0x70;
    while (!name.empty()) {
        const auto c = static_cast<unsigned char>(name.front());
        name.remove_prefix(1);
        if (c & CONTROL_CODE_ZEROS)
            return c;
    }
    return 0;
}

} // namespace

bool db_name_match(const char *pattern, std::string_view name)
{
    if (!pattern)
        return true;

    // After a mismatch the last '*' swallows one more character and the rest is tried again.
    const char *after_star = nullptr;
    size_t star_end = 0;
    size_t at = 0;
    while (at < name.size()) {
        if (*pattern == '*') {
            after_star = ++pattern;
            star_end = at;
        } else if (*pattern == '?' || (*pattern != '\0' && *pattern == name[at])) {
            ++pattern;
            ++at;
        } else if (after_star) {
            pattern = after_star;
            at = ++star_end;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

void db_strip_name_controls(std::string_view name, char *out)
{
    while (const unsigned char c = take_char(name))
        *out++ = static_cast<char>(c);
    *out = '\0';
}

unsigned char db_first_name_char(std::string_view name)
{
    return take_char(name);
}

int db_compare_names(std::string_view a, std::string_view b)
{
    for (;;) {
        const int from_a = db_upper_case(take_char(a));
        const int from_b = db_upper_case(take_char(b));
        if (from_a != from_b || from_a == 0)
            return from_a - from_b;
    }
}
