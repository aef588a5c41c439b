// The version print and the name in the boot header.
#include "console/version.h"

#include <cstring>

#include "drv/minta/flash/flash.h"
#include "drv/minta/sys/model.h"
#include "mw/db/ota_block.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr const char *MODEL = STB_MODEL_NAME;
constexpr char SOFTWARE_VERSION[] = "S/W Version 0.99    ";
constexpr char BUILD_DATE[] = __DATE__;
constexpr char BUILD_TIME[] = __TIME__;

constexpr uint32_t IMAGE_ADDRESS = 0x7FE00000;
constexpr size_t NAME_OFFSET = 1;
constexpr size_t NAME_LENGTH = 30; ///< not terminated

void print_name(const char *label, const uint8_t *header)
{
    kernel::printf("\n%s", label);
    for (size_t i = 0; i < NAME_LENGTH; ++i)
        kernel::printf("%c", header[NAME_OFFSET + i]);
    kernel::printf("\n");
}

} // namespace

void dbg_print_version()
{
    const uint16_t ota_version = ota_get_sw_version();
    kernel::printf("%s\n", MODEL);
    kernel::printf("compile date : %s\n", BUILD_DATE);
    kernel::printf("compile time : %s\n", BUILD_TIME);
    kernel::printf("S/W version  : %s\n", SOFTWARE_VERSION);
    kernel::printf("OTA S/W ver  : %x.%x\n", ota_version >> 8, ota_version & 0xFF);
}

void dbg_boot_header_print()
{
    print_name("BOOT HEADER NAME : ", pointer_to(IMAGE_ADDRESS));
}

void dbg_boot_header_change(const char *text)
{
    if (text[0] != MODEL[0] || std::strcspn(text, "\r\n") < NAME_LENGTH) {
        kernel::printf("Bad input string : %s\n", text);
        return;
    }
    auto *block = static_cast<uint8_t *>(kernel::malloc(FLASH_BLOCK_SIZE));
    if (!block) {
        kernel::printf("Error: no memory for the boot header block\n");
        return;
    }

    std::memcpy(block, pointer_to(IMAGE_ADDRESS), FLASH_BLOCK_SIZE);
    std::memcpy(block + NAME_OFFSET, text, NAME_LENGTH);
    // A failed write may have damaged the image, so it must not look like a success.
    if (const int result = flash_write_block(IMAGE_ADDRESS, block); result != 0)
        kernel::printf("Error: the boot header was not written (%d)\n", result);
    else
        print_name("NEW HEADER NAME = ", block);
    kernel::free(block);
}
