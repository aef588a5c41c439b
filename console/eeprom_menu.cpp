// The console's EEPROM menu.
#include "console/eeprom_menu.h"

#include <cstdio>

#include "drv/common/util/cmd_text.h"
#include "drv/minta/eeprom/eeprom.h"
#include "platform/kernel/kernel.h"

namespace
{

/// Whether [start, start + size) lies in the EEPROM. Every byte of it may be reached, the last
/// one too, and a start near the top of the number range does not wrap round to a small sum.
bool in_eeprom(unsigned start, unsigned size)
{
    return start < unsigned(EEPROM_SIZE) && size <= EEPROM_SIZE - start;
}

void write_pattern(const char *text)
{
    unsigned start, size;
    if (std::sscanf(text, "%x %x", &start, &size) < 2) {
        kernel::printf("Usage: eeprom write [start] [size]\n");
        return;
    }
    if (!in_eeprom(start, size)) {
        kernel::printf("eeprom write out of range\n");
        return;
    }
    auto *buffer = static_cast<uint8_t *>(kernel::malloc(size ? size : 1));
    if (!buffer) {
        kernel::printf("eeprom write: no memory for %u bytes\n", size);
        return;
    }
    for (unsigned i = 0; i < size; ++i)
        buffer[i] = static_cast<uint8_t>(i);
    kernel::printf("eeprom write\n");
    eeprom_write(static_cast<uint16_t>(start), buffer, static_cast<uint16_t>(size));
    kernel::free(buffer);
}

void read_range(const char *text)
{
    unsigned start, size;
    if (std::sscanf(text, "%x %x", &start, &size) < 2) {
        kernel::printf("Usage: eeprom read [start] [size]\n");
        return;
    }
    kernel::printf("start: %d, size: %d\n", int(start), int(size));
    if (!in_eeprom(start, size)) {
        kernel::printf("eeprom read out of range\n");
        return;
    }
    auto *buffer = static_cast<uint8_t *>(kernel::malloc(size ? size : 1));
    if (!buffer) {
        kernel::printf("eeprom read: no memory for %u bytes\n", size);
        return;
    }
    kernel::printf("eeprom read\n");
    eeprom_read(static_cast<uint16_t>(start), buffer, static_cast<uint16_t>(size));
    eeprom_dump(static_cast<uint16_t>(start), static_cast<uint16_t>(size), buffer);
    kernel::free(buffer);
}

void fill_range(const char *text)
{
    unsigned start, size, data;
    if (std::sscanf(text, "%x %x %x", &start, &size, &data) < 3) {
        kernel::printf("Usage: eeprom erase [start] [size] [data]\n");
        return;
    }
    if (!in_eeprom(start, size)) {
        kernel::printf("eeprom set out of range\n");
        return;
    }
    eeprom_fill(static_cast<uint16_t>(start), static_cast<uint8_t>(data),
                static_cast<uint16_t>(size));
}

} // namespace

void dbg_eeprom_help()
{
    kernel::printf("eeprom_help:\n");
    kernel::printf("eeprom read [start] [size]\n");
    kernel::printf("eeprom write [start] [size]\n");
    kernel::printf("eeprom set [start] [size] [data]\n");
}

int dbg_eeprom_menu(const char *argument)
{
    if (asks_for_help(argument))
        dbg_eeprom_help();
    else if (starts_with(argument, "write"))
        write_pattern(argument + 5);
    else if (starts_with(argument, "read"))
        read_range(argument + 4);
    else if (starts_with(argument, "set"))
        fill_range(argument + 3);
    else
        kernel::printf("eeprom_test error\n");
    return 0;
}
