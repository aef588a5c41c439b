// Tests of the console's memory menu, on the chip's memory, the flash array and the GPIO model.
#include "console/mem_menu.h"

#include <algorithm>
#include <vector>

#include "drv/common/os/os.h"
#include "platform/chip_regs/gpio.h"
#include "platform/core/format.h"
#include "tests/support/machine.h"

namespace
{

using test::MachineTest;
using testing::HasSubstr;

constexpr uint32_t CHIP = 0x80000000;
const std::string INVALID = "Invalid address specified\n";
const std::string MEM_ARGUMENTS = "Incorrect number of arguments was specified\n\r";

class MemoryMenu : public MachineTest
{
protected:
    uint8_t *chip(uint32_t address) { return &board.sdram.bytes()[address - CHIP]; }

    std::string menu(const char *text, int result = 0)
    {
        take_console();
        EXPECT_EQ(mem_debug_menu(text), result) << text;
        return take_console();
    }
};

TEST_F(MemoryMenu, DisplayShowsWholeWordsFourToALine)
{
    run([&] {
        const uint8_t bytes[] = {'A', 'b', 0x7F, 0x1F, ' ', '~', 0,  0xFF, 1,   2,   3,   4,
                                 5,   6,   7,    8,    9,   10,  11, 12,   'x', 'y', 'z', '!'};
        std::copy(std::begin(bytes), std::end(bytes), chip(0x80000100));
        const std::string first = "80000100:  41627f1f 207e00ff 01020304 05060708 | Ab.."
                                  "  ~.. .... .... |\n\r";
        const std::string pad = std::string(27, ' ');
        EXPECT_EQ(menu("d 80000100 0"), "");
        EXPECT_EQ(menu("d 80000100 1"),
                  "80000100:  41627f1f" + pad + " | Ab.." + std::string(15, ' ') + " |\n\r");
        EXPECT_EQ(menu("d 80000100 11"), first + "80000110:  090a0b0c" + pad + " | ...." +
                                             std::string(15, ' ') + " |\n\r");
        EXPECT_EQ(menu("d 80000101 3"),
                  "80000101:  627f1f20" + pad + " | b.. " + std::string(15, ' ') + " |\n\r");
        EXPECT_EQ(menu("d ffffffff 10"), INVALID);
        EXPECT_EQ(menu("d 80fffffc 8"), INVALID);
        EXPECT_EQ(menu("d 80000000 ffffffff"), INVALID);
        EXPECT_EQ(menu("d 80000000"), MEM_ARGUMENTS);
        EXPECT_EQ(menu("d"), MEM_ARGUMENTS);
    });
}

TEST_F(MemoryMenu, FillRepeatsItsPattern)
{
    const struct {
        const char *text;
        std::string output;
        std::vector<uint8_t> written; ///< from 0x80000200, the rest 0xEE
    } cases[] = {
        {"f 80000200 8 1 2", "", {1, 2, 1, 2, 1, 2, 1, 2}},
        {"f 80000200,3,1,2,3,4", "", {1, 2, 3}},
        {"f 80000200 8 1 100 3", "Invalid pattern data\n", {1}},
        {"f 80000200 8 1 1g", "Invalid pattern data\n", {1}},
        {"f 80000200 8", "", {}},
        {"f 80000200 0 1", "", {}},
        {"f 80000200 5 ab cd ef", "", {0xAB, 0xCD, 0xEF, 0xAB, 0xCD}},
        {"f", INVALID, {}},
        {"f 8000020x 8 1", INVALID, {}},
        {"f 80000200", "Invalid count specified\n", {}},
        {"f 80fffffc 10 1 2", INVALID, {}},
        {"f 7fe00000 4 1", INVALID, {}},
        {"f 40060000 4 1", INVALID, {}},
    };
    run([&] {
        for (const auto &c : cases) {
            std::fill_n(chip(0x80000200), 16, 0xEE);
            std::fill_n(chip(0x80FFFFF0), 16, 0xEE);
            EXPECT_EQ(menu(c.text), c.output) << c.text;
            std::vector<uint8_t> expected = c.written;
            expected.resize(16, 0xEE);
            EXPECT_EQ(std::vector<uint8_t>(chip(0x80000200), chip(0x80000210)), expected) << c.text;
            EXPECT_EQ(std::vector<uint8_t>(chip(0x80FFFFF0), chip(0x80FFFFF0) + 16),
                      std::vector<uint8_t>(16, 0xEE))
                << c.text;
        }
    });
}

TEST_F(MemoryMenu, ReadsAndWritesHaveTheirWidth)
{
    run([&] {
        const std::vector<uint8_t> flash(board.flash.bytes().begin(), board.flash.bytes().end());
        EXPECT_EQ(menu("wb a0000300 1ab"), "");
        EXPECT_EQ(menu("wh 80000302 c0de"), "");
        EXPECT_EQ(menu("ww 80000304 12345678"), "");
        EXPECT_EQ(std::vector<uint8_t>(chip(0x80000300), chip(0x80000308)),
                  (std::vector<uint8_t>{0xAB, 0, 0xC0, 0xDE, 0x12, 0x34, 0x56, 0x78}));
        EXPECT_EQ(menu("rb 80000300"), "read byte 0xab\n\r");
        EXPECT_EQ(menu("rh a0000302"), "read short 0xc0de\n\r");
        EXPECT_EQ(menu("rw 80000304"), "read word 0x12345678\n\r");
        EXPECT_EQ(menu("rw 80000301"), "read word 0xc0de12\n\r");

        sysOut32(GPIO_BASE + GPIO_OUTPUT, 0xA5A50000);
        EXPECT_EQ(menu("rw 40060000"),
                  sim::format("read word 0x%02x\n\r", board.bus.read(GPIO_BASE, 4)));
        EXPECT_EQ(menu("ww 40060000 1234"), "");
        EXPECT_EQ(board.bus.read(GPIO_BASE + GPIO_OUTPUT, 4), 0x1234u);

        EXPECT_EQ(menu("rb 7fe00000"), sim::format("read byte 0x%02x\n\r", flash[0]));
        // Bus cycles that the flash takes for no command.
        EXPECT_THAT(menu("ww 7fe00000 0"), testing::StartsWith("[hardware] flash:"));
        EXPECT_THAT(menu("wh 7fe00000 0"), testing::StartsWith("[hardware] flash:"));
        EXPECT_TRUE(std::ranges::equal(board.flash.bytes(), flash));

        for (const char *text : {"rw 80fffffe", "rb ffffffff", "ww fffffffe 1", "rh 7ffffffe1"})
            EXPECT_EQ(menu(text), INVALID) << text;
        EXPECT_EQ(menu("rw 80fffffd"), INVALID);
        for (const char *text : {"rw", "wb 80000300", "ww"})
            EXPECT_EQ(menu(text), MEM_ARGUMENTS) << text;
        EXPECT_EQ(menu("zap", -1), "unknown memory command\n\r");
        EXPECT_THAT(menu("use"), testing::MatchesRegex("Available memory amount = [0-9]+KB \n"));
        EXPECT_THAT(menu("help"), HasSubstr("test x x      - memory test\n\r"));
    });
}

TEST_F(MemoryMenu, TheTestRefusesABadRange)
{
    const std::string order = "Start address is smaller than end address";
    run([&] {
        EXPECT_EQ(menu("test 80001000 80001000"), order + " (0x80001000, 0x80001000)\n");
        EXPECT_EQ(menu("test 80002000 80001000"), order + " (0x80002000, 0x80001000)\n");
        EXPECT_EQ(menu("test 80000000 a0000000"), "Start address error (0x80000000)\n");
        EXPECT_EQ(menu("test 80fff000 81000000"), "Start address error (0x80fff000)\n");
        EXPECT_EQ(menu("test 7fe00000 7fe01000"), "Start address error (0x7fe00000)\n");
        EXPECT_EQ(menu("test 80000000"), MEM_ARGUMENTS);
    });
}

TEST_F(MemoryMenu, TheTestLoopsOverItsRange)
{
    run([&] {
        std::fill_n(chip(0x80003F00), 0x1200, 0xEE);
        os_create_process(
            "memtest", [](uint32_t) { mem_debug_menu("test 80004001 80005003"); }, 0, 0, 16384, 10);
        sleep(200 * sim::MILLISECOND);
        const std::string output = take_console();
        EXPECT_THAT(output, testing::StartsWith("===> 1 th memory test loop done\n"
                                                "===> 2 th memory test loop done\n"
                                                "===> 3 th memory test loop done\n"));
        EXPECT_THAT(output, testing::Not(HasSubstr("error")));
        // The range and its end word hold the addresses and the last march pattern; beyond,
        // nothing.
        EXPECT_EQ(chip(0x80004004)[3], 0x04);
        EXPECT_EQ(chip(0x80005004)[0], 0xEE);
        EXPECT_EQ(chip(0x80003FFF)[0], 0xEE);
    });
}

} // namespace
