// Hostile console lines: each gets its error line and leaves chip memory, the flash array and the
// EEPROM as they were, and the console answers afterwards.
#include <vector>

#include "console/commands.h"
#include "drv/minta/eeprom/eeprom.h"
#include "drv/minta/flash/flash.h"
#include "drv/minta/i2c/i2c.h"
#include "tests/support/machine.h"

namespace
{

using test::MachineTest;
using testing::HasSubstr;

std::vector<uint8_t> copy(std::span<const uint8_t> bytes)
{
    return {bytes.begin(), bytes.end()};
}

TEST_F(MachineTest, HostileLinesTouchNothing)
{
    const std::string invalid = "Invalid address specified\n";
    const std::string audio_note = "NOTE: This command is targetted for removal in the future\r\n"
                                   "      Notify your FAE if you require this command\r\n";
    const struct {
        std::string line;
        std::string answer;
    } cases[] = {
        {"m d ffffffff 10", invalid},
        {"m d 80fffff0 ffffffff", invalid},
        {"m f 80fffffc 10 1 2", invalid},
        {"m f ffffffff 2 1", invalid},
        {"m test 80000000 a0000000", "Start address error (0x80000000)\n"},
        {"m test fffffff0 ffffffff", "Start address error (0xfffffff0)\n"},
        {"m wb ffffffff 1", invalid},
        {"m ww 7ffffffe 1", invalid},
        {"m rh 0 1", invalid},
        {"osd pm fffffff8 16", "wrong parameters\n"},
        {"flash read ffffffc0", invalid},
        {"eeprom set fffff000 1001 0", "eeprom set out of range\n"},
        {"eeprom write ffffffff 2", "eeprom write out of range\n"},
        {"eeprom read 1 ffffffff", "start: 1, size: -1\neeprom read out of range\n"},
        {"g set ffffffff 9 1 1", "Invalid arguments. Type <gpio help> \n"},
        {"i2c read0 ffffffff", "address parameter too large\n\r"},
        {"i2c w0 a0 0 ffffffff 0 1", "Incorrect number of arguments was specified\n\r"},
        {"uic writ ffffffff 0", "Register write for 0xFFFFFFFF failed\n\r"},
        {"x " + std::string(300, 'y'), "Unknown transport command\n\rType 'x help' for "
                                       "command options and format\n\r"},
        {"k " + std::string(300, 'x'), "Not exist key\n"},
        {"v wmemn a0fffff0 20 ff", invalid},
        {"v rmem ffffffff 2", invalid},
        {"v wcurcb 0", ""},
        {"v atrset 2 5", invalid},
        {"a ini1 1", audio_note},
        {"a init", " audio init error 4\nmpeg_a_hw_aud_init() failed\r\n"},
        {"a ini6 " + std::string(300, 'y'), "Incorrect argument was specified\r\n"
                                            "Usage: a ini6 <MPEG | AC3>  ie. a ini6 MPEG\r\n"},
        {"a mp3p play " + std::string(300, 'y'), ""},
    };
    run([&] {
        ASSERT_EQ(i2c_init(), 0);
        ASSERT_EQ(eeprom_init(1), 0);
        ASSERT_EQ(flash_init(), 0);
        const auto chip = copy(board.sdram.bytes());
        const auto flash = copy(board.flash.bytes());
        const auto eeprom = copy(board.eeprom.bytes());
        take_console();
        for (const auto &c : cases) {
            dbg_run_command(c.line.c_str());
            EXPECT_EQ(take_console(), c.answer) << c.line;
            dbg_run_command("model");
            EXPECT_THAT(take_console(), HasSubstr("\n")) << c.line;
        }
        // The video unit reads the cursor plane's block where the menu pointed it: nothing there.
        board.display.capture();
        EXPECT_TRUE(copy(board.sdram.bytes()) == chip);
        EXPECT_TRUE(copy(board.flash.bytes()) == flash);
        EXPECT_TRUE(copy(board.eeprom.bytes()) == eeprom);
    });
}

TEST_F(MachineTest, AnOverlongKeyLineIsCut)
{
    run([&] {
        type(std::string(300, 'z') + "\r" + "quit\r");
        dbg_run_command("krepeat");
        const std::string printed = take_console();
        EXPECT_THAT(printed, HasSubstr("key> " + std::string(255, 'z') + "\n\r\nNot exist key\n"));
        EXPECT_THAT(printed, testing::Not(HasSubstr(std::string(256, 'z'))));
    });
}

} // namespace
