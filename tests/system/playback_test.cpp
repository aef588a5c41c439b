// Playback on the whole firmware, on the demo network, a factory-new receiver with a formatted
// disk: a test task asks the DVR manager for a recording of channel 0 and then for its playback,
// as the recording screens will. The played picture is compared with ffmpeg's decoding of the
// recorded medium at the picture the decoder shows; the sound plays; after the stop live TV's
// picture is back.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/minta/stbmain/stbmain.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/pxf/pxf.h"
#include "platform/kernel/kernel.h"
#include "sim/network.h"
#include "tests/support/machine.h"
#include "tests/system/testing/media_testing.h"
#include "tests/system/testing/screen_testing.h"

namespace
{

class PlaybackOnTheDemoNetwork : public testing::Test
{
protected:
    PlaybackOnTheDemoNetwork()
    {
        sim::BoardConfig config;
        config.network = sim::load_network(DEMO_NETWORK);
        config.disk.master = sim::DiskConfig::Device::Ata;
        config.disk.new_sectors = 8'000'000;
        machine = std::make_unique<test::Machine>(config);
        machine->time_limit = sim::HOUR;
        machine->board.audio.set_output([this](uint64_t, const int16_t *samples, size_t frames) {
            for (size_t i = 0; i < frames; ++i)
                peak = std::max(peak, std::abs(double(samples[2 * i])));
        });
    }

    void sleep(sim::Time t) { machine->sleep(t); }

    template <typename F>
    bool wait_for(F condition)
    {
        return system_testing::wait_for(*machine, condition);
    }

    void expect_picture(const char *what)
    {
        system_testing::expect_media_picture(*machine, DEMO_DIR "/factory_a.ts", 0x200,
                                             MEDIA_DIR "/pattern.m2v", 80, 370, what);
    }

    std::unique_ptr<test::Machine> machine;
    double peak = 0;
};

TEST_F(PlaybackOnTheDemoNetwork, ARecordingOfChannelZeroPlaysAndLiveTvComesBack)
{
    machine->run([&] {
        usrAppInit();
        ASSERT_TRUE(wait_for([] { return stbmain_init_done() != 0; }));
        if (zel_dvr_get_play_status() != 1)
            GTEST_SKIP() << "no play control task";
        ASSERT_EQ(drv_fs_format(), 0);
        ASSERT_TRUE(wait_for([&] { return machine->board.video.picture().luma != nullptr; }));

        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_START, 0, 2, 0, REC_KIND_USER), 0);
        sleep(20 * sim::SECOND);
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_STOP, 0, 0, 0, 0), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_is_recording() == 0; }));
        sleep(2 * sim::SECOND);

        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, 0, 0, 0, 0), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_get_play_mode() == DVR_PLAY_FILE; }));
        sleep(5 * sim::SECOND);
        peak = 0;
        sleep(2 * sim::SECOND);
        machine->board.audio.flush_output();
        EXPECT_GT(peak, 1000) << "the recording's sound";
        expect_picture("played");

        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, 0, 0, 0, 0), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_get_play_mode() == DVR_PLAY_NONE; }));
        sleep(4 * sim::SECOND);
        expect_picture("live again");
    });
}

} // namespace
