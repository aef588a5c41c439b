// Pictures decoded only when looked at give the same answers as every picture decoded: one
// scenario on the whole firmware, run in two processes at once, one with the board's decode_all,
// writes the same console output, screenshots and sound, byte for byte. The scenario, on a
// factory-new receiver with a disk: live TV looked at many times, a zap and the pictures just
// after it, a recording of channel 0 played back with a pause, steps, fast and slow play and a
// jump, looked at on the way, and live TV again; on the clean network and on one whose first
// transponder has damaged and lost packets.
#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play.h"
#include "sim/network.h"
#include "sim/screen.h"
#include "sim/sound.h"
#include "system/stbmain.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "tests/support/scratch.h"
#include "tests/system/testing/screen_testing.h"
#include "tests/system/testing/side_by_side_testing.h"

namespace
{

/// Every `spacing`th packet that is not of the PAT comes with its transport error indicator set and
/// some of its payload bytes turned over, as a tuner hands on a packet it could not mend; every
/// `spacing` * 3rd one is lost.
sim::CableNetwork damaged_network(size_t spacing)
{
    sim::CableNetwork network = sim::load_network(NETWORK);
    std::vector<uint8_t> stream = *network.at(0).stream;
    std::vector<uint8_t> kept;
    kept.reserve(stream.size());
    for (size_t at = 0, n = 0; at + sim::TS_PACKET_SIZE <= stream.size();
         at += sim::TS_PACKET_SIZE) {
        uint8_t *packet = &stream[at];
        const unsigned pid = (packet[1] & 0x1F) << 8 | packet[2];
        if (pid != 0 && ++n % spacing == 0) {
            if (n % (3 * spacing) == 0)
                continue;
            packet[1] |= 0x80;
            for (size_t i = 40; i < 90; ++i)
                packet[i] ^= 0x5A;
        }
        kept.insert(kept.end(), packet, packet + sim::TS_PACKET_SIZE);
    }
    network.at(0).stream = std::make_shared<const std::vector<uint8_t>>(std::move(kept));
    return network;
}

struct Case {
    const char *name;
    size_t damage_spacing; ///< 0: the clean network
};

/// The scenario, its files written in `folder`; the names of the screenshots.
std::vector<std::string> run_scenario(const Case &scenario, bool decode_all,
                                      const std::filesystem::path &folder)
{
    sim::BoardConfig config;
    config.network = scenario.damage_spacing ? damaged_network(scenario.damage_spacing)
                                             : sim::load_network(NETWORK);
    config.disk.master = sim::DiskConfig::Device::Ata;
    config.disk.new_sectors = 8'000'000;
    config.decode_all = decode_all;
    test::Machine machine(config);
    machine.time_limit = sim::HOUR;
    sim::SoundFile sound(folder / "sound.wav", true);
    machine.board.audio.set_output([&](uint64_t first, const int16_t *samples, size_t frames) {
        sound.write(first, samples, frames, machine.board.av_switch.tv_volume_gain());
    });
    std::vector<std::string> shots;
    const auto screenshot = [&] {
        shots.push_back("screen" + std::to_string(shots.size() + 1) + ".png");
        sim::write_png(folder / shots.back(), machine.board.display.capture());
    };
    /// Screenshots at uneven steps, so that they fall on pictures of every kind.
    const auto look = [&](int count, sim::Time step) {
        for (int i = 0; i < count; ++i) {
            machine.sleep(step + i * 13 * sim::MILLISECOND);
            screenshot();
        }
    };
    using system_testing::console_line;
    using system_testing::wait_for;

    machine.run([&] {
        ASSERT_NO_FATAL_FAILURE(system_testing::start_and_format(machine));
        console_line(machine, "ch change 0");
        look(6, 370 * sim::MILLISECOND);
        console_line(machine, "ch change 10");
        look(6, 90 * sim::MILLISECOND);
        console_line(machine, "ch change 0");
        machine.sleep(2 * sim::SECOND);

        ASSERT_NO_FATAL_FAILURE(system_testing::record_a_minute(machine));
        machine.sleep(2 * sim::SECOND);

        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, 0, 0, 0, 0), 0);
        ASSERT_TRUE(wait_for(
            machine, [] { return zel_dvr_get_play_mode() == DVR_PLAY_FILE; }, 20 * sim::SECOND));
        look(4, 610 * sim::MILLISECOND);
        ASSERT_EQ(zel_dvr_set_play_action(PLAY_STATUS_PAUSE, 0, 0), 0);
        look(2, 500 * sim::MILLISECOND);
        for (int step = 0; step < 3; ++step) {
            ASSERT_EQ(zel_dvr_set_play_action(PLAY_STATUS_FRAME, 0, 0), 0);
            look(1, 300 * sim::MILLISECOND);
        }
        ASSERT_EQ(zel_dvr_set_play_action(PLAY_FAMILY_FF | 2, 0, 0), 0);
        look(4, 430 * sim::MILLISECOND);
        ASSERT_EQ(zel_dvr_set_play_action(PLAY_FAMILY_SLOW_FORWARD | 1, 0, 0), 0);
        look(4, 330 * sim::MILLISECOND);
        ASSERT_EQ(zel_dvr_set_play_action(PLAY_STATUS_PLAY, 0, 0), 0);
        machine.sleep(sim::SECOND);
        ASSERT_EQ(zel_dvr_jump_forward(20), 0);
        look(4, 270 * sim::MILLISECOND);
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, 0, 0, 0, 0), 0);
        ASSERT_TRUE(wait_for(
            machine, [] { return zel_dvr_get_play_mode() == DVR_PLAY_NONE; }, 20 * sim::SECOND));
        look(4, 450 * sim::MILLISECOND);
    });
    machine.board.audio.flush_output();
    sound.finish(uint64_t(machine.now()) * sim::AudioDecoder::SAMPLE_RATE / uint64_t(sim::SECOND));
    test::write_file(folder / "console.txt", machine.console());
    return shots;
}

class DecodeOnDemand : public testing::TestWithParam<Case>
{
};

TEST_P(DecodeOnDemand, GivesTheConsoleScreenshotsAndSoundOfDecodingEveryPicture)
{
    const std::array runs = {test::scratch_file("on_demand"), test::scratch_file("all")};
    std::vector<pid_t> children;
    for (size_t i = 0; i < runs.size(); ++i) {
        std::filesystem::create_directory(runs[i]);
        children.push_back(
            system_testing::start_process([&, i] { run_scenario(GetParam(), i == 1, runs[i]); }));
    }
    system_testing::expect_processes_succeed(children);
    std::vector<std::string> names = {"console.txt", "sound.wav"};
    for (const auto &entry : std::filesystem::directory_iterator(runs[1]))
        if (entry.path().extension() == ".png")
            names.push_back(entry.path().filename().string());
    EXPECT_GE(names.size(), 2u + 30u);
    const std::vector<std::string> first = system_testing::expect_alike(runs, names);
    EXPECT_NE(first[0].find("MSG_DVR_REC_COMPLETE"), std::string::npos);
    // The pictures move: most screenshots show something no other one does.
    const std::set<std::string> distinct(first.begin() + 2, first.end());
    EXPECT_GE(distinct.size(), (first.size() - 2) / 2);
}

INSTANTIATE_TEST_SUITE_P(Networks, DecodeOnDemand,
                         testing::Values(Case{"clean", 0}, Case{"damaged", 41}),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

} // namespace
