// Tests of the command chain. The other subsystems are doubles that note how they were called.
#include "console/commands.h"

#include "console/console.h"
#include "drv/common/os/os.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/avsw/avsw.h"
#include "drv/minta/eeprom/eeprom.h"
#include "drv/minta/fifo/fifo.h"
#include "drv/minta/front/front.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/sys/sys.h"
#include "drv/minta/sys/timebase.h"
#include "mw/db/defaults.h"
#include "mw/db/eeprom_defaults.h"
#include "mw/db/ota_block.h"
#include "mw/db/shell.h"
#include "mw/db/storage.h"
#include "mw/db/zapping.h"
#include "mw/power/power_manager.h"
#include "mw/power/power_timer.h"
#include "mw/si/si.h"
#include "mw/time/time_manager.h"
#include "tests/support/machine.h"

using testing::EndsWith;
using testing::StartsWith;

namespace
{

struct Reboot {
};

/// Notes a call on the console, so that its order among the printed texts shows.
int note(const char *call, const char *argument = "")
{
    kernel::printf("[%s:%s]", call, argument);
    return 0;
}

int note(const char *call, int argument)
{
    return note(call, std::to_string(argument).c_str());
}

} // namespace

namespace
{

/// The other subsystems.
constexpr console_command_ops NOTED = {
    [](const char *text) { return note("ak", text); },
    [](const char *text) { return note("front", text); },
    [](const char *text) { return note("db", text); },
    [](const char *text) { return note("gpio", text); },
    [](const char *text) { note("fifo", text); },
    [](const char *text) { note("timer", text); },
    [] { return note("front version"); },
    [] { note("tmm"); },
    [] { note("pwr"); },
    [] { note("ptmr"); },
    [] { note("memory"); },
    [] { note("tasks"); },
    [] { note("summary"); },
    [] { note("queues"); },
    [] { note("semaphores"); },
    [](int ms) { return note("sleep", ms); },
    [](uint32_t ms) -> uint32_t { return note("busy", static_cast<int>(ms)); },
    [] {
        note("reboot");
        throw Reboot();
    },
    [] { return note("save switches"); },
    [] { return note("clear"); },
    [](uint8_t value) { note("command flag", value); },
    [](uint8_t value) { note("jump flag", value); },
    [] { note("version clear"); },
    [](uint8_t save) { return note("defaults", save); },
    [] { return note("load"); },
    []() -> uint16_t {
        note("current");
        return 7;
    },
    [](uint16_t channel) { note("view", channel); },
};

} // namespace

namespace
{

template <int N>
int registered(const char *argument)
{
    return note(("registered " + std::to_string(N)).c_str(), argument);
}

class ConsoleChain : public test::MachineTest
{
protected:
    ConsoleChain() { console_calls = NOTED; }

    std::string output_of(const char *line)
    {
        try {
            dbg_run_command(line);
        } catch (const Reboot &) {
        }
        return take_console();
    }

    void expect_outputs(std::initializer_list<std::pair<const char *, const char *>> cases)
    {
        for (const auto &[line, output] : cases)
            EXPECT_EQ(output_of(line), output) << line;
    }

    void expect_unknown(std::initializer_list<const char *> lines)
    {
        for (const char *line : lines)
            EXPECT_EQ(output_of(line), "Unknown Command: " + std::string(line) + "\n");
    }
};

TEST_F(ConsoleChain, EachWordReachesItsSubsystem)
{
    run([&] {
        expect_outputs({
            {"clean_e2p", "[clear:][sleep:500][reboot:]"},
            {"reset", "[reboot:]"},
            {"com_pc", "[reboot:]"},
            {"otaclear", "version cleared\n[version clear:]"},
            {"otastart", "ota force start\n[command flag:85][jump flag:0][reboot:]"},
            {"factory", "[defaults:1][load:][current:][view:7]"},
            {"ak x", "[ak:x]"},
            {"front debug", "[front:debug]"},
            {"fver", "[front version:]"},
            {"db tp 3", "[db:tp 3]"},
            {"timer show", "[timer:show]"},
            {"tmm", "[tmm:]"},
            {"gpio mute on", "[gpio:mute on]"},
            {"pwr", "[pwr:]"},
            {"ptmr", "[ptmr:]"},
            {"fifo init", "[fifo:init]"},
            {"mem", "[memory:]"},
            {"tid", "[tasks:]"},
            {"ti", "[summary:]"},
            {"msg", "[queues:]"},
            {"sem", "[semaphores:]"},
            {"sleep 10000", "[sleep:10000]ok"},
            {"delay 10000", "[busy:10000]ok"},
        });
        for (const char *line : {"epg", "sim", "demo", "ide", "trace", "rectmr", "fs"})
            EXPECT_EQ(output_of(line), "") << line;
    });
}

TEST_F(ConsoleChain, WordsMatchAsPrefixesAndBlanksBeforeTheArgumentAreSkipped)
{
    run([&] {
        expect_outputs({
            {"time", "[summary:]"},
            {"timershow", "[timer:show]"},
            {"timer \t show  x ", "[timer:show  x ]"},
            {"db\t", "[db:]"},
        });
        for (const char *line : {"h", "help", "helpful"})
            EXPECT_THAT(output_of(line), StartsWith("-Main Menu")) << line;
        expect_unknown({"h ", "hx", "  ", " mem", "Mem", "sleep 1000", "%s%n"});
    });
}

TEST_F(ConsoleChain, LetterMenusTakeTheLinesNoWordMatches)
{
    run([&] {
        // The letter menus take the lines their words do not match.
        expect_outputs({{"c_test_c", "Unknown Change Program Command.\r\n"
                                     "Type 'c help' for command options and format.\r\n"},
                        {"v_test_v", "Unknown video command\r\n"},
                        {"a_test_a", "Unknown audio command\r\n"
                                     "Type 'a help' for command options and format\r\n"}});
    });
}

TEST_F(ConsoleChain, PidDumpsTheSiStoreAndDbgRewindsItsTraceBuffer)
{
    run([&] {
        si_trace_append("one\n");
        expect_outputs({
            {"pid", " cur_tp_info tpindex = 65535, nid=0, tsid=0, onid = 0, bid=0\n\n"},
            {"dbg", ""},
        });
        int length = -1;
        si_trace_text(&length);
        EXPECT_EQ(length, 0);
    });
}

TEST_F(ConsoleChain, CableNeedsANumber)
{
    run([&] {
        for (const char *line : {"cable0", "cable 1", "cable -5", "cable 99999999999999999999"})
            EXPECT_EQ(output_of(line), "") << line;
        for (const char *line : {"cable", "cable x", "cable -"})
            EXPECT_EQ(output_of(line), " Error..\n") << line;
    });
}

TEST_F(ConsoleChain, SwitchesAreStoredOnlyAfterAChange)
{
    run([&] {
        expect_outputs({
            {"debug  usb on", "dbg usb on\n[save switches:]"},
            {"debug usb", "on / off error\n"},
            {"debug foo on", "dbg error: foo on\n"},
        });
        EXPECT_THAT(output_of("debug"), EndsWith("dbg error: 0\n"));
    });
}

TEST_F(ConsoleChain, RegisteredCommandRunsAfterTheWordsAndBeforeTheLetters)
{
    run([&] {
        dbg_cmd_register(registered<1>, "volume", nullptr);
        dbg_cmd_register(registered<2>, "memx", nullptr);
        expect_outputs({{"volume \t3", "[registered 1:3]"}, {"memx", "[memory:]"}});
        EXPECT_EQ(dbg_cmd_unregister(registered<1>, nullptr), 0);
        // Unregistered, the line falls through to the video menu.
        expect_outputs({{"volume 3", "Unknown video command\r\n"}});
    });
}

TEST_F(ConsoleChain, RegistrationRefusesBadRowsDuplicatesAndASeventeenth)
{
    EXPECT_EQ(dbg_cmd_register(nullptr, "one", ""), -1);
    for (const char *name : {static_cast<const char *>(nullptr), "", "twenty_characters_xx"})
        EXPECT_EQ(dbg_cmd_register(registered<0>, name, ""), -1);
    EXPECT_EQ(dbg_cmd_register(registered<0>, "nineteen_characters", ""), 0);
    EXPECT_EQ(dbg_cmd_register(registered<0>, "other", ""), -1);
    EXPECT_EQ(dbg_cmd_register(registered<1>, "nineteen_characters", ""), -1);

    []<int... N>(std::integer_sequence<int, N...>)
    {
        for (int row = 1; const dbg_cmd_handler handler : {registered<N + 1>...})
            EXPECT_EQ(dbg_cmd_register(handler, std::to_string(row++).c_str(), ""), 0);
    }
    (std::make_integer_sequence<int, 15>());
    EXPECT_EQ(dbg_cmd_register(registered<16>, "16", ""), -1);

    EXPECT_EQ(dbg_cmd_unregister(nullptr, nullptr), -1);
    EXPECT_EQ(dbg_cmd_unregister(registered<16>, "16"), -1);
    EXPECT_EQ(dbg_cmd_unregister(registered<16>, "15"), 0);
    EXPECT_EQ(dbg_cmd_register(registered<16>, "16", ""), 0);
}

TEST_F(ConsoleChain, HelpHasTwoColumnsAndListsTheRegisteredCommands)
{
    const auto cell = [](std::string text) { return text.append(39 - text.size(), ' '); };
    const std::string last_fixed = "\n" + cell("sem             - semaphore info") + "|";
    const std::string footer = std::string(79, '-') + "\n\r";
    run([&] {
        const std::string help = output_of("h");
        EXPECT_THAT(help, StartsWith("-Main Menu" + std::string(69, '-') + "\n\r" +
                                     cell("a <command>     - audio commands") + "|" +
                                     cell("c <command>     - chan change commands") + "\n"));
        EXPECT_THAT(help, EndsWith(last_fixed + "\n" + footer));

        dbg_cmd_register(registered<1>, "one", "first");
        EXPECT_THAT(output_of("h"), EndsWith(last_fixed + cell("first") + "\n" + footer));

        dbg_cmd_register(registered<2>, "two", "second");
        dbg_cmd_register(registered<3>, "three", std::string(100, '3').c_str());
        dbg_cmd_unregister(nullptr, "two");
        EXPECT_THAT(output_of("h"), EndsWith(last_fixed + cell("first") + "\n" +
                                             std::string(79, '3') + "|\n" + footer));
    });
}

} // namespace
