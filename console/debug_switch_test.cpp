// Tests of the console word "debug".
#include "console/debug_switch.h"

#include "tests/support/machine.h"

namespace
{

using DebugSwitch = test::MachineTest;

/// In the order of the status list.
const struct {
    std::string word, label;
    int bit;
} MODULES[] = {
    {"flash", "flash", 0},
    {"eeprom", "eeprom", 1},
    {"tuner", "tuner", 3},
    {"phone", "phone", 6},
    {"usb", "usb", 5},
    {"ci", "ci", 7},
    {"psi", "psi", 9},
    {"timer", "timer", 8},
    {"scan", "scan", 10},
    {"ch", "ch", 11},
    {"db", "db", 12},
    {"popup", "popup", 13},
    {"osd", "osd", 14},
    {"demux", "demux", 15},
    {"ipcom", "ipcom", 16},
    {"key", "key", 18},
    {"front", "front", 19},
    {"ps2", "ps2", 20},
    {"irkbd", "irkeyboard", 21},
    {"memory", "mem", 22},
    {"power", "power", 23},
    {"cmos", "cmos", 29},
    {"rec", "recovery", 30},
    {"error", "error", 31},
};

std::string status_list(uint32_t word)
{
    std::string text = "dbg all\n";
    for (const auto &module : MODULES)
        text += "dbg " + module.label + (word >> module.bit & 1 ? ": 1\n" : ": 0\n");
    return text;
}

TEST_F(DebugSwitch, EachWordOwnsItsBitAndItsLineOfTheList)
{
    run([&] {
        for (const auto &module : MODULES) {
            const uint32_t mask = 1u << module.bit;
            dbg_switch_word = 0;
            EXPECT_EQ(dbg_switch_command((module.word + " on").c_str()), 0);
            EXPECT_EQ(dbg_switch_word, mask);
            dbg_switch_show();
            EXPECT_EQ(take_console(), "dbg " + module.word + " on\n" + status_list(mask));

            dbg_switch_word = 0xFFFFFFFF;
            EXPECT_EQ(dbg_switch_command((module.word + " off").c_str()), 0);
            EXPECT_EQ(dbg_switch_word, ~mask);
            take_console();
        }
    });
}

TEST_F(DebugSwitch, HowTheTextIsRead)
{
    constexpr uint32_t BEFORE = 0x14; // two bits that have no word
    const struct {
        const char *text;
        int result;
        uint32_t word;
        std::string output;
    } cases[] = {
        {"all on", 0, 0xFFFFFFFF, "dbg all on\n"},
        {"all off", 0, 0, "dbg all off\n"},
        {"flash onward", 0, 0x15, "dbg flash onward\n"},
        {"flash-on", 0, 0x15, "dbg flash-on\n"},
        {"flash xon", -1, BEFORE, "on / off error\n"},
        {"flash of", -1, BEFORE, "on / off error\n"},
        {"recovery on", -1, BEFORE, "on / off error\n"},
        {"flash\0on", -1, BEFORE, "on / off error\n"}, // the rest of an earlier, longer line
        {"foo on", -1, BEFORE, "dbg error: foo on\n"},
        {"", -1, BEFORE, status_list(0)},
        {" flash on", -1, BEFORE, status_list(0)},
        {"helpme", -1, BEFORE, status_list(0)},
    };
    run([&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.text);
            dbg_switch_word = BEFORE;
            EXPECT_EQ(dbg_switch_command(c.text), c.result);
            EXPECT_EQ(dbg_switch_word, c.word);
            EXPECT_EQ(take_console(), c.output);
        }
    });
}

} // namespace
