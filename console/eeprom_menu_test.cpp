// Tests of the console's EEPROM and flash menus, against the EEPROM and flash models.
#include "console/eeprom_menu.h"

#include <algorithm>
#include <vector>

#include "console/flash_menu.h"
#include "drv/minta/eeprom/eeprom.h"
#include "drv/minta/flash/flash.h"
#include "drv/minta/i2c/i2c.h"
#include "platform/core/format.h"
#include "tests/support/machine.h"

namespace
{

using test::MachineTest;
using testing::HasSubstr;
using testing::StartsWith;

std::vector<uint8_t> bytes(std::span<const uint8_t> range)
{
    return {range.begin(), range.end()};
}

TEST_F(MachineTest, EepromMenuChecksItsRanges)
{
    const std::string help = "eeprom_help:\neeprom read [start] [size]\neeprom write [start] "
                             "[size]\neeprom set [start] [size] [data]\n";
    const struct {
        const char *text;
        std::string output; ///< its start, when the EEPROM's dump follows
        bool dumps = false;
    } cases[] = {
        {"", help},
        {"helpme", help},
        {" read 0 10", help},
        {"read 0 10", "start: 0, size: 16\neeprom read\n", true},
        {"read 7f0 f", "start: 2032, size: 15\neeprom read\n", true},
        {"read 7ff 1", "start: 2047, size: 1\neeprom read\n", true},
        {"read 7ff 2", "start: 2047, size: 2\neeprom read out of range\n"},
        {"read 800 0", "start: 2048, size: 0\neeprom read out of range\n"},
        {"read fffff000 1001", "start: -4096, size: 4097\neeprom read out of range\n"},
        {"read 7ff", "Usage: eeprom read [start] [size]\n"},
        {"write 7fc 5", "eeprom write out of range\n"},
        {"write 10", "Usage: eeprom write [start] [size]\n"},
        {"set 80 10", "Usage: eeprom erase [start] [size] [data]\n"},
        {"set fffff000 1001 0", "eeprom set out of range\n"},
        {"set 7f0 11 0", "eeprom set out of range\n"},
        {"erase 0 10 0", "eeprom_test error\n"},
    };
    run([&] {
        ASSERT_EQ(i2c_init(), 0);
        ASSERT_EQ(eeprom_init(1), 0);
        std::ranges::fill(board.eeprom.bytes(), 0x5A);
        const std::vector<uint8_t> before = bytes(board.eeprom.bytes());
        for (const auto &c : cases) {
            take_console();
            EXPECT_EQ(dbg_eeprom_menu(c.text), 0);
            const std::string output = take_console();
            if (c.dumps) {
                EXPECT_THAT(output, StartsWith(c.output + "EEPROM memory dump:\n0000: 5a "))
                    << c.text;
            } else {
                EXPECT_EQ(output, c.output) << c.text;
            }
        }
        EXPECT_EQ(bytes(board.eeprom.bytes()), before);

        dbg_eeprom_menu("set 80 10 ab");
        dbg_eeprom_menu("write 7fc 4");
        std::vector<uint8_t> expected = before;
        std::fill(expected.begin() + 0x80, expected.begin() + 0x90, 0xAB);
        for (int i = 0; i < 4; ++i)
            expected[0x7FC + i] = static_cast<uint8_t>(i);
        EXPECT_EQ(bytes(board.eeprom.bytes()), expected);
        EXPECT_EQ(take_console(), "eeprom write\n");

        board.kernel.fail_allocations(0);
        dbg_eeprom_menu("write 0 10");
        board.kernel.fail_allocations(0);
        dbg_eeprom_menu("read 0 10");
        EXPECT_EQ(take_console(), "eeprom write: no memory for 16 bytes\n"
                                  "start: 0, size: 16\neeprom read: no memory for 16 bytes\n");
        EXPECT_EQ(bytes(board.eeprom.bytes()), expected);
    });
}

TEST_F(MachineTest, FlashMenuReadsTheArray)
{
    const std::string help = "flash help\nflash init\nflash info\nflash detect addr\n"
                             "flash write addr\nflash read addr\n";
    run([&] {
        ASSERT_EQ(flash_init(), 0);
        auto array = board.flash.bytes(0x7FFC0000);
        for (size_t i = 0; i < 128; ++i)
            array[i] = static_cast<uint8_t>(i * 7);
        const std::vector<uint8_t> before = bytes(board.flash.bytes());
        take_console();
        for (const char *text : {"", "helpme"}) {
            dbg_flash_menu(text);
            EXPECT_EQ(take_console(), help) << text;
        }
        dbg_flash_menu("wipe");
        EXPECT_EQ(take_console(), "flash command error: wipe\n");
        dbg_flash_menu("read");
        dbg_flash_menu("write");
        dbg_flash_menu("detect");
        EXPECT_EQ(take_console(), "Usage: flash read [addr]\nUsage: flash write [addr]\n"
                                  "Usage: flash detect [addr]\n");

        dbg_flash_menu("read 7ffc0000");
        std::string expected;
        for (size_t i = 0; i < 128; ++i)
            expected += sim::format("%02x, ", array[i]) + (i % 16 == 15 ? "\r\n" : "");
        EXPECT_EQ(take_console(), expected);

        for (const char *text : {"read ffffffc0", "read 7fffffc0", "read 0"}) {
            dbg_flash_menu(text);
            EXPECT_EQ(take_console(), "Invalid address specified\n") << text;
        }
        // Chip memory reads as well.
        for (int i = 0; i < 4; ++i)
            board.sdram.bytes()[i] = static_cast<uint8_t>(i + 1);
        dbg_flash_menu("read 80000000");
        EXPECT_THAT(take_console(), StartsWith("01, 02, 03, 04, "));

        board.kernel.fail_allocations(0);
        dbg_flash_menu("write 7ffc0000");
        EXPECT_EQ(take_console(), "flash write: no memory for the block\n");
        EXPECT_EQ(bytes(board.flash.bytes()), before);

        dbg_flash_menu("write 7ffc0000");
        for (size_t i = 0; i < 256; ++i)
            ASSERT_EQ(array[i], static_cast<uint8_t>(i));
    });
}

} // namespace
