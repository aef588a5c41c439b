// A recording whose service changes its PIDs while it is recorded (a new PMT version on the air),
// made by the whole firmware on the demo network and played back: from the first block written
// after the change the new PIDs play, with one "play pid changed" naming what changed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play.h"
#include "mw/pxf/pxf.h"
#include "platform/kernel/kernel.h"
#include "sim/network.h"
#include "system/stbmain.h"
#include "tests/support/machine.h"
#include "tests/support/scratch.h"
#include "tests/system/testing/media_testing.h"
#include "tests/system/testing/screen_testing.h"
#include "tools/tsbuild/stream.h"

namespace
{

/// Channel 0's transponder after the change: the service's PMT in version 1, its video (another
/// picture), PCR and audio on new PIDs.
constexpr const char *MOVED = R"(network id=0xFF01 name="Demo Cable"
clock utc=2026-03-02T18:10:00
transponder name=factory_a id=10 frequency=370000 symbol_rate=6875 qam=64 rate=4000000 duration=4800ms
  service id=1 name="Test Pattern" provider="Demo Cable" pmt_pid=0x100 version=1
    video pid=0x210 file=bars.m2v
    audio pid=0x211 file=beep.mp2 language=eng
    event start=2026-03-02T18:00:00 duration=6h name="Pattern" text="The picture of the production test."
)";

constexpr uint16_t MOVED_VIDEO_PID = 0x210;
constexpr uint16_t MOVED_AUDIO_PID = 0x211;

TEST(PlaybackPmtChange, TheRecordingsNewPidsPlayFromTheFirstBlockAfterTheChange)
{
    sim::BoardConfig config;
    config.network = sim::load_network(DEMO_NETWORK);
    config.disk.master = sim::DiskConfig::Device::Ata;
    config.disk.new_sectors = 8'000'000;
    test::Machine machine(config);
    machine.time_limit = sim::HOUR;
    double peak = 0;
    machine.board.audio.set_output([&](uint64_t, const int16_t *samples, size_t frames) {
        for (size_t i = 0; i < frames; ++i)
            peak = std::max(peak, std::abs(double(samples[2 * i])));
    });
    const tsbuild::Network moved = tsbuild::read_network(MOVED);
    const auto moved_stream = std::make_shared<const std::vector<uint8_t>>(
        tsbuild::build_stream(moved, moved.transponders.at(0), MEDIA_DIR));
    const std::string moved_file = test::scratch_file("playback_pmt_moved.ts");
    {
        std::ofstream out(moved_file, std::ios::binary);
        out.write(reinterpret_cast<const char *>(moved_stream->data()),
                  std::streamsize(moved_stream->size()));
    }
    auto wait_for = [&](auto condition, sim::Time limit = 20 * sim::SECOND) {
        return system_testing::wait_for(machine, condition, limit);
    };
    machine.run([&] {
        usrAppInit();
        ASSERT_TRUE(wait_for([] { return stbmain_init_done() != 0; }));
        ASSERT_EQ(drv_fs_format(), 0);
        ASSERT_TRUE(wait_for([&] { return machine.board.video.picture().luma != nullptr; }));

        // Channel 0 recorded; 8 s in, the network moves the service's streams.
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_START, 0, 2, 0, REC_KIND_USER), 0);
        machine.sleep(8 * sim::SECOND);
        ASSERT_TRUE(zel_dvr_is_recording());
        for (sim::CableTuner *tuner : {&machine.board.tuner_a, &machine.board.tuner_b}) {
            if (const sim::CableTransponder *on = tuner->transponder())
                tuner->player().play_padded(moved_stream, on->stream_rate, on->channel_rate());
        }
        ASSERT_TRUE(wait_for([&] {
            return machine.console().find("REC: version change") != std::string::npos;
        })) << machine.console();
        machine.sleep(12 * sim::SECOND);
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_STOP, 0, 0, 0, 0), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_is_recording() == 0; }));
        machine.sleep(2 * sim::SECOND);

        machine.take_console();
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, 0, 0, 0, 0), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_get_play_mode() == DVR_PLAY_FILE; }));
        const std::string line = "play pid changed : ";
        ASSERT_TRUE(wait_for([&] { return machine.console().find(line) != std::string::npos; }))
            << machine.console();
        machine.sleep(2 * sim::SECOND);
        const std::string out = machine.console();
        const size_t at = out.find(line);
        // Video 0x1, PCR 0x2 (with the video), the first MPEG track 0x8.
        EXPECT_EQ(out.substr(at, line.size() + 4), line + "0xb\n") << out;
        EXPECT_EQ(out.find(line, at + 1), std::string::npos) << out;
        EXPECT_EQ(dvr_play_ctrl_block.av.video_pid, MOVED_VIDEO_PID);
        EXPECT_EQ(dvr_play_ctrl_block.av.mpeg_audio_pid[0], MOVED_AUDIO_PID);
        // The moved streams play: their picture, and sound.
        system_testing::expect_media_picture(machine, moved_file, MOVED_VIDEO_PID,
                                             MEDIA_DIR "/bars.m2v", 80, 370, "after the change");
        peak = 0;
        machine.sleep(2 * sim::SECOND);
        machine.board.audio.flush_output();
        EXPECT_GT(peak, 1000) << "the moved track's sound";
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, 0, 0, 0, 0), 0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_get_play_mode() == DVR_PLAY_NONE; }));
    });
}

} // namespace
