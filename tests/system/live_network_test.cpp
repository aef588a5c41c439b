// The demo network's head-end under the whole firmware: a transponder runs on while another is
// watched, and the receiver's clock, which follows the network's, never goes back.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "mw/db/zapping.h"
#include "mw/time/time_manager.h"
#include "sim/head_end.h"
#include "sim/network.h"
#include "system/stbmain.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "tests/system/testing/screen_testing.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"

namespace
{

constexpr uint64_t PTS_HZ = 90'000;
constexpr uint64_t PTS_PERIOD = uint64_t{1} << 33;
/// Of the demo network's factory_a transponder (sim/demo/network.tsd).
constexpr double FACTORY_A_RATE = 4'500'000;

/// The receiver's local time in seconds from its day count and time of day.
int64_t local_seconds()
{
    uint16_t mjd = 0;
    uint8_t hour = 0, minute = 0;
    time_get_local_date_time(&mjd, nullptr, nullptr, nullptr, &hour, &minute, nullptr, nullptr);
    return ((int64_t(mjd) * 24 + hour) * 60 + minute) * 60 + time_get_seconds();
}

TEST(LiveNetwork, ZappingBackAfterFortySecondsFindsTheStreamFortySecondsOnAndTheClockRunsOn)
{
    test::TempDir state;
    for (const char *image : {"eeprom.bin", "flash.bin"})
        std::filesystem::copy_file(std::filesystem::path(DEMO_CHANNELS) / image,
                                   state.path() / image);
    sim::BoardConfig config;
    config.state_dir = state.path();
    config.network = sim::load_head_end(DEMO_DESCRIPTION, DEMO_MEDIA);
    test::Machine machine(config);
    machine.time_limit = sim::HOUR;
    const auto wait_for = [&](auto condition) {
        return system_testing::wait_for(machine, condition);
    };
    machine.run([&] {
        usrAppInit();
        ASSERT_TRUE(wait_for([] { return stbmain_init_done() != 0; }));
        ASSERT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
        // Channel 1, "Lantern One", with its picture; the clock has the network's time.
        system_testing::press(machine, "1");
        ASSERT_TRUE(wait_for([&] {
            return get_cur_ch_index() == 0 && machine.board.video.picture().luma != nullptr;
        }));
        machine.sleep(5 * sim::SECOND);
        const uint64_t left_pts = machine.board.video.picture().pts;
        const sim::Time left_at = machine.now();
        const int64_t left_clock = local_seconds();

        // Channel 3, "Čmelák TV", is on another transponder; 40 s on, back to channel 1.
        system_testing::press(machine, "3");
        ASSERT_TRUE(wait_for([] { return get_cur_ch_index() == 3; }));
        int64_t clock = left_clock;
        for (int i = 0; i < 40; ++i) {
            machine.sleep(sim::SECOND);
            EXPECT_GE(local_seconds(), clock) << "the clock goes back";
            clock = local_seconds();
        }
        system_testing::press(machine, "1");
        ASSERT_TRUE(wait_for([&] {
            return get_cur_ch_index() == 0 && machine.board.video.picture().luma != nullptr &&
                   machine.board.video.picture().pts != left_pts;
        }));
        machine.sleep(2 * sim::SECOND);

        // The picture is as far on in the stream as the time that has passed.
        const double passed = double(machine.now() - left_at) / double(sim::SECOND);
        const uint64_t pts_step = (machine.board.video.picture().pts - left_pts) % PTS_PERIOD;
        EXPECT_GT(passed, 40);
        EXPECT_NEAR(double(pts_step) / PTS_HZ, passed, 1.0);
        EXPECT_NEAR(double(local_seconds() - left_clock), passed, 2.0);
    });
}

/// Channel 0's transponder of a factory-new receiver from a capture with one PCR set to 0 and
/// random bytes in 1 % of its packets: its rate measured from its PCRs is the true one within 1 %,
/// and channel 0 plays from it: its picture moves at 25 pictures a second.
TEST(LiveNetwork, ACaptureWithABrokenPcrAndRandomBytesPlaysAtItsTrueRate)
{
    std::ifstream in(DEMO_DIR "/factory_a.ts", std::ios::binary);
    std::string capture{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(capture.empty());
    constexpr size_t PACKET = 188;
    for (size_t at = capture.size() / 2;; at += PACKET) {
        const auto *p = reinterpret_cast<const uint8_t *>(&capture[at]);
        if ((p[3] & 0x20) && p[4] >= 7 && (p[5] & 0x10)) {
            std::fill_n(&capture[at + 6], 6, '\0');
            break;
        }
    }
    // The demodulator's framer has kept the sync bytes.
    uint32_t seed = 7;
    for (size_t at = 50 * PACKET; at < capture.size(); at += 100 * PACKET) {
        for (size_t i = 1; i < PACKET; ++i) {
            seed = seed * 1103515245 + 12345;
            capture[at + i] = char(seed >> 16);
        }
    }
    test::TempDir folder;
    test::write_file(folder.path() / "capture.ts", capture);
    test::write_file(folder.path() / "capture.conf",
                     "[CHANNEL]\n\tDELIVERY_SYSTEM = DVBC/ANNEX_A\n\tFREQUENCY = 370000000\n"
                     "\tSYMBOL_RATE = 6875000\n\tMODULATION = QAM/64\n\tSTREAM = capture.ts\n");
    sim::BoardConfig config;
    config.network = sim::load_network(folder.path() / "capture.conf");
    ASSERT_EQ(config.network.size(), 1u);
    EXPECT_NEAR(config.network[0].stream_rate, FACTORY_A_RATE, FACTORY_A_RATE / 100);

    test::Machine machine(config);
    machine.time_limit = sim::HOUR;
    machine.run([&] {
        usrAppInit();
        ASSERT_TRUE(system_testing::wait_for(machine, [] { return stbmain_init_done() != 0; }));
        ASSERT_TRUE(system_testing::wait_for(machine, [&] {
            return get_cur_ch_index() == 0 && machine.board.video.picture().luma != nullptr;
        }));
        machine.sleep(5 * sim::SECOND);
        unsigned shown = 0;
        for (uint64_t pts = machine.board.video.picture().pts, i = 0; i < 25; ++i) {
            machine.sleep(40 * sim::MILLISECOND);
            shown += std::exchange(pts, machine.board.video.picture().pts) != pts;
        }
        EXPECT_GE(shown, 24u);
    });
}

} // namespace
