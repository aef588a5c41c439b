// Tests of the console's key injection and front-panel commands, on the link to the front-panel
// model.
#include "console/front_debug.h"

#include "console/commands.h"
#include "drv/minta/front/front.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/front/testing/front_testing.h"

using namespace sim;
using namespace test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

constexpr uint32_t NO_KEY = 255;

using KeyCommands = FrontTest;

TEST_F(KeyCommands, NamesTurnIntoTheirKeys)
{
    const struct {
        const char *line;
        uint32_t key;
    } cases[] = {
        {"k ok", 15},       {"k okay", 15},     {"k OK", NO_KEY},   {"k fs", 74},
        {"k fsx", NO_KEY},  {"k tshif", 104},   {"k tshift", 104},  {"k 10", 1},
        {"k 0", 0},         {"k blue", 32},     {"k rec", 73},      {"k repab", 48},
        {"k white", 48},    {"k option", 51},   {"k question", 51}, {"k menu", 16},
        {"kmenu", 16},      {"k ", NO_KEY},     {"front ok", 15},   {"front fav", NO_KEY},
        {"front exit", 28}, {"front down", 13}, {"k pagedown", 40}, {"k pageup", 41},
    };
    run_linked([&] {
        for (const auto &c : cases) {
            dbg_run_command(c.line);
            const std::vector<uint32_t> keys = take_keys();
            if (c.key == NO_KEY) {
                EXPECT_THAT(keys, IsEmpty()) << c.line;
                // "front fav" goes to the front-panel commands as "av", which is no command.
                EXPECT_EQ(take_console(),
                          std::string(c.line).starts_with("front") ? "" : "Not exist key\n")
                    << c.line;
            } else {
                EXPECT_THAT(keys, ElementsAre(c.key)) << c.line;
                EXPECT_EQ(take_console(), "") << c.line;
            }
        }
    });
}

TEST_F(KeyCommands, ALongLineIsOnlyItsName)
{
    run_linked([&] {
        const std::string line = "k " + std::string(300, 'x');
        dbg_run_command(line.c_str());
        EXPECT_THAT(take_keys(), IsEmpty());
        EXPECT_EQ(take_console(), "Not exist key\n");
        dbg_run_command(("k ok" + std::string(300, 'y')).c_str());
        EXPECT_THAT(take_keys(), ElementsAre(15));
    });
}

TEST_F(KeyCommands, AKeyWaitsForRoomInTheQueue)
{
    run_linked([&] {
        for (int i = 0; i < MANAGER_QUEUE_DEPTH; ++i)
            ASSERT_EQ(zel_send_msg_to_ui_manager(MSG_UI_KEY, 99, 0, 0, 0, OS_NO_WAIT), 0);
        bool sent = false;
        os_create_process(
            "reader",
            [](uint32_t flag) {
                os_delay(500);
                *reinterpret_cast<bool *>(flag) = true;
                manager_msg message;
                os_receive_msg(OsdRequestQueue, &message, sizeof message, OS_NO_WAIT);
            },
            reinterpret_cast<uintptr_t>(&sent), 0, 16384, 10);
        EXPECT_EQ(dbg_key_send("ok"), 0);
        EXPECT_TRUE(sent);
        const std::vector<uint32_t> keys = take_keys();
        ASSERT_EQ(keys.size(), size_t(MANAGER_QUEUE_DEPTH));
        EXPECT_EQ(keys.back(), 15u);
    });
}

TEST_F(KeyCommands, FrontPanelCommandsSendTheirPackets)
{
    const struct {
        const char *line;
        std::vector<Packet> packets;
        std::string output;
    } cases[] = {
        {"front frotate", {{0xA2, 0xF2}}, ""},
        {"front fac_pwron", {{0xA6, 0xB2, 0x01, 0x12}}, ""},
        {"front fac_pwroff", {{0xA6, 0xB2, 0x00, 0x12}}, ""},
        {"front fpwr_reset", {}, " Power Restart \n"},
        {"front ftime", {{0xAC, 0xC3, 0, 0, 0, 17, 25}}, ""},
        {"front fack", {{0xA2, 0x55}}, ""},
        {"front facks", {}, ""},
        {"front fmin_req", {{0xA2, 0xC1}}, ""},
        {"front ffull_req", {{0xA2, 0xC2}}, ""},
        {"front falarmoff", {{0xA2, 0xD1}}, ""},
        {"front fday 7 3", {{0xA6, 0x50, 7, 3}}, ""},
        {"front fday 7",
         {},
         "Incorrect number of arguments was specified\r\nUsage: day <day><lang>  ie. day 7 3\n"},
        {"front fwhatever", {}, ""},
        {"front f", {}, ""},
    };
    run_linked([&] {
        take_commands();
        for (const auto &c : cases) {
            dbg_run_command(c.line);
            EXPECT_EQ(take_commands(), c.packets) << c.line;
            EXPECT_EQ(take_console(), c.output) << c.line;
        }
    });
}

TEST_F(KeyCommands, DirectShowsTheWordData)
{
    run_linked([&] {
        drv_front_send_display("data");
        const std::vector<Packet> data = take_commands();
        dbg_run_command("front fdirect1");
        EXPECT_EQ(take_commands(), data);
        EXPECT_EQ(take_console(), "direct data\r\n");
    });
}

TEST_F(KeyCommands, TheDateChangeNeedsAClock)
{
    run_linked([&] {
        take_commands();
        dbg_run_command("front fdchange");
        EXPECT_THAT(take_commands(), IsEmpty());
        EXPECT_EQ(take_console(), "date cahnge test\n!!Time is not set yet\n");
        // The front panel's clock: 2026-12-29 10:11, a Tuesday.
        receive({0xAC, 0xC2, 26, 12, 29, 10, 11});
        take_console();
        dbg_run_command("front fdchange");
        EXPECT_EQ(take_console(), "date cahnge test\n26y, 12m, 29d   23h,59m,0s\n");
        const std::vector<Packet> packets = take_commands();
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(Packet(packets[0].begin(), packets[0].begin() + 2), (Packet{0xAC, 0xC3}));
        EXPECT_EQ(Packet(packets[0].begin() + 5, packets[0].end()), (Packet{23, 59}));
    });
}

TEST_F(KeyCommands, AutoSendsItsSixPacketsInOrder)
{
    run_linked([&] {
        take_commands();
        dbg_run_command("front fauto");
        EXPECT_THAT(take_commands(),
                    ElementsAre(Packet{0xA2, 0xF2}, Packet{0xAC, 0xC3, 0, 0, 0, 17, 25},
                                Packet{0xA2, 0xC1}, Packet{0xA2, 0xC2},
                                Packet{0xAC, 0xD2, 0x01, 0, 0, 0, 2}, Packet{0xA2, 0xB1}));
    });
}

} // namespace
