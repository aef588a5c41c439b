// What the console's decoder menus ("v", "a") share: reading a command's numbers, the usage error
// and the words that read and write one register by number.
#pragma once

#include <cstdint>
#include <cstdio>

/// Reads all of `values` from the text with a scanf format; false when one is missing.
template <typename... T>
bool menu_read_numbers(const char *text, const char *format, T *...values)
{
    return std::sscanf(text, format, values...) == int(sizeof...(T));
}

/// "Incorrect number of arguments was specified\r\n", then the command's usage line.
void menu_usage_error(const char *usage);

/// "read <register>" (hexadecimal): reads it through `read` (0 when it serves the register) and
/// prints "Read 0x%08lx from register 0x%08lx\r\n" or "Register read for 0x%08lx failed\r\n"; no
/// number prints the usage error.
void menu_read_register(const char *text, int (*read)(uint32_t number, uint32_t *value),
                        const char *usage);
/// "writ <register> <value>" (hexadecimal): writes it through `write` and prints "Written 0x%08lx
/// to register 0x%08lx\r\n" or "Register write for 0x%08lx failed\r\n".
void menu_write_register(const char *text, int (*write)(uint32_t number, uint32_t value),
                         const char *usage);
