// Tests of "model", "bootprint" and "bootchange", and of what the console keeps over a restart.
#include "console/version.h"

#include <algorithm>

#include "console/commands.h"
#include "drv/minta/eeprom/eeprom.h"
#include "drv/minta/sys/dbg.h"
#include "mw/db/ota_block.h"
#include "mw/db/testing/db_testing.h"
#include "tests/support/machine.h"

using testing::EndsWith;

namespace
{

const std::string NAME = "KORVEL_TEST_NAME_OF_30_LETTERS";

class ConsoleVersion : public test::MachineTest
{
protected:
    /// Runs `body` with an image in flash whose first block is `image`.
    void run_with_image(const std::function<void()> &body)
    {
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i % 251);
        std::ranges::copy(image, board.flash.bytes().begin());
        run([&] {
            test::start_storage_drivers();
            take_console();
            const size_t heap = board.kernel.heap_in_use();
            body();
            EXPECT_EQ(board.kernel.heap_in_use(), heap);
        });
    }

    bool flash_holds_image() const
    {
        return std::ranges::equal(board.flash.bytes().first(image.size()), image);
    }

    std::vector<uint8_t> image = std::vector<uint8_t>(0x10000);
};

TEST_F(ConsoleVersion, ModelPrintsFiveLines)
{
    run([&] {
        test::start_empty_database();
        ota_set_sw_version(0x010A);
        take_console();
        dbg_run_command("model");
    });
    EXPECT_THAT(take_console(),
                testing::MatchesRegex("KORVEL_PAL_VKR_CZE_PVR_32C_24M\n"
                                      "compile date : [A-Z][a-z]{2} [ 0-9]{2} [0-9]{4}\n"
                                      "compile time : [0-9:]{8}\n"
                                      "S/W version  : S/W Version 0\\.99    \n"
                                      "OTA S/W ver  : 1\\.a\n"));
}

TEST_F(ConsoleVersion, ChangeWritesThirtyCharactersAndKeepsTheRestOfTheBlock)
{
    run_with_image([&] { dbg_boot_header_change((NAME + "\nand more").c_str()); });
    EXPECT_EQ(take_console(), "\nNEW HEADER NAME = " + NAME + "\n");
    std::ranges::copy(NAME, image.begin() + 1);
    EXPECT_TRUE(flash_holds_image());
}

TEST_F(ConsoleVersion, BadNameLeavesTheFlashUntouched)
{
    const std::string cut = NAME.substr(0, 29);
    run_with_image([&] {
        for (const std::string &text : {std::string(), cut, cut + "\n", cut + "\r", "k" + NAME}) {
            dbg_boot_header_change(text.c_str());
            EXPECT_EQ(take_console(), "Bad input string : " + text + "\n");
        }
    });
    EXPECT_TRUE(board.flash.erase_log().empty());
}

TEST_F(ConsoleVersion, FailuresAreNotReportedAsANewName)
{
    run_with_image([&] {
        board.kernel.fail_allocations(0);
        dbg_boot_header_change(NAME.c_str());
        EXPECT_EQ(take_console(), "Error: no memory for the boot header block\n");
        EXPECT_TRUE(flash_holds_image());

        board.flash.fail_erase(0x7FE00000);
        dbg_boot_header_change(NAME.c_str());
        EXPECT_THAT(take_console(), EndsWith("Error: the boot header was not written (1)\n"));
    });
}

TEST(ConsoleRestart, BootNameAndDebugSwitchesAreKept)
{
    const test::TempDir state;
    const auto boot = [&](const std::function<void(test::Machine &)> &body) {
        test::in_fresh_process([&] {
            test::Machine machine({.state_dir = state.path()});
            machine.run([&] {
                test::start_storage_drivers();
                eeprom_load_debug_flags();
                body(machine);
            });
        });
    };
    boot([](test::Machine &) {
        dbg_run_command(("bootchange \t" + NAME).c_str());
        for (const char *line : {"debug all off", "debug error on", "debug flash on"})
            dbg_run_command(line);
    });
    boot([](test::Machine &machine) {
        dbg_run_command("bootprint");
        EXPECT_EQ(machine.console(), "\nBOOT HEADER NAME : " + NAME + "\n");
        EXPECT_EQ(dbg_switch_word, 0x80000001u);
    });
}

} // namespace
