// The demo network's head-end under the whole firmware: a transponder runs on while another is
// watched, and the receiver's clock, which follows the network's, never goes back.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "drv/minta/stbmain/stbmain.h"
#include "mw/db/zapping.h"
#include "mw/time/time_manager.h"
#include "sim/head_end.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "tests/system/testing/screen_testing.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"

namespace
{

constexpr uint64_t PTS_HZ = 90'000;
constexpr uint64_t PTS_PERIOD = uint64_t{1} << 33;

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

} // namespace
