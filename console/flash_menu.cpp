// The console's flash menu.
#include "console/flash_menu.h"

#include <cstdio>

#include "drv/common/util/cmd_text.h"
#include "drv/minta/flash/flash.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint32_t READ_BYTES = 128;
constexpr uint32_t BYTES_PER_LINE = 16;

bool read_address(const char *text, unsigned long *address, const char *usage)
{
    if (std::sscanf(text, "%lx", address) == 1)
        return true;
    kernel::printf("%s", usage);
    return false;
}

void write_pattern(const char *text)
{
    unsigned long address;
    if (!read_address(text, &address, "Usage: flash write [addr]\n"))
        return;
    auto *buffer = static_cast<uint8_t *>(kernel::malloc(FLASH_BLOCK_SIZE));
    if (!buffer) {
        kernel::printf("flash write: no memory for the block\n");
        return;
    }
    for (uint32_t i = 0; i < FLASH_BLOCK_SIZE; ++i)
        buffer[i] = static_cast<uint8_t>(i);
    flash_write_block(static_cast<uint32_t>(address), buffer);
    kernel::free(buffer);
}

void read_bytes(const char *text)
{
    unsigned long address;
    if (!read_address(text, &address, "Usage: flash read [addr]\n"))
        return;
    if (sysAddressKind(static_cast<uint32_t>(address), READ_BYTES) == SYS_ADDRESS_NOTHING) {
        kernel::printf("Invalid address specified\n");
        return;
    }
    for (uint32_t i = 0; i < READ_BYTES; ++i) {
        kernel::printf("%02x, ", unsigned(sysAddressRead(static_cast<uint32_t>(address) + i, 1)));
        if (i % BYTES_PER_LINE == BYTES_PER_LINE - 1)
            kernel::printf("\r\n");
    }
}

void detect(const char *text)
{
    unsigned long address;
    if (read_address(text, &address, "Usage: flash detect [addr]\n"))
        flash_probe(static_cast<uint32_t>(address));
}

} // namespace

void dbg_flash_help()
{
    kernel::printf("flash help\n");
    kernel::printf("flash init\n");
    kernel::printf("flash info\n");
    kernel::printf("flash detect addr\n");
    kernel::printf("flash write addr\n");
    kernel::printf("flash read addr\n");
}

void dbg_flash_menu(const char *argument)
{
    if (asks_for_help(argument))
        dbg_flash_help();
    else if (starts_with(argument, "init"))
        flash_init();
    else if (starts_with(argument, "info"))
        flash_show_info();
    else if (starts_with(argument, "write"))
        write_pattern(argument + 5);
    else if (starts_with(argument, "read"))
        read_bytes(argument + 4);
    else if (starts_with(argument, "detect"))
        detect(argument + 6);
    else
        kernel::printf("flash command error: %s\n", argument);
}
