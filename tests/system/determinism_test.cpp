// A run on virtual time is a function of its inputs: one scenario on the whole firmware, run twice
// side by side in processes of their own while other processes keep the host busy, gives the same
// console output, the same screenshots and the same sound file, byte for byte. The scenario, on a
// factory-new receiver with a disk: the disk formatted in the DVR shell, a minute of channel 0
// recorded and played back with a pause and a jump forward, the playback stopped, two zaps; six
// screenshots on the way, the TV socket's sound throughout.
#include <array>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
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

using system_testing::expect_alike;
using system_testing::expect_processes_succeed;
using system_testing::start_process;

constexpr int SCREENSHOTS = 6;
constexpr int BUSY_PROCESSES = 4;

/// The scenario, its files written in `folder`.
void run_scenario(const std::filesystem::path &folder)
{
    sim::BoardConfig config;
    config.network = sim::load_network(NETWORK);
    config.disk.master = sim::DiskConfig::Device::Ata;
    config.disk.new_sectors = 8'000'000;
    test::Machine machine(config);
    machine.time_limit = sim::HOUR;
    sim::SoundFile sound(folder / "sound.wav", true);
    machine.board.audio.set_output([&](uint64_t first, const int16_t *samples, size_t frames) {
        sound.write(first, samples, frames, machine.board.av_switch.tv_volume_gain());
    });
    int shots = 0;
    const auto screenshot = [&] {
        sim::write_png(folder / ("screen" + std::to_string(++shots) + ".png"),
                       machine.board.display.capture());
    };
    const auto line = [&](const std::string &text) { system_testing::console_line(machine, text); };
    const auto wait_for = [&](auto condition, sim::Time limit) {
        return system_testing::wait_for(machine, condition, limit);
    };

    machine.run([&] {
        ASSERT_NO_FATAL_FAILURE(system_testing::start_and_format(machine));
        line("ch change 0");
        machine.sleep(3 * sim::SECOND);
        screenshot();

        ASSERT_NO_FATAL_FAILURE(system_testing::record_a_minute(machine));
        machine.sleep(2 * sim::SECOND);

        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, 0, 0, 0, 0), 0);
        ASSERT_TRUE(
            wait_for([] { return zel_dvr_get_play_mode() == DVR_PLAY_FILE; }, 20 * sim::SECOND));
        machine.sleep(8 * sim::SECOND);
        screenshot();
        machine.sleep(sim::SECOND);
        ASSERT_EQ(zel_dvr_set_play_action(PLAY_STATUS_PAUSE, 0, 0), 0);
        machine.sleep(3 * sim::SECOND);
        screenshot();
        ASSERT_EQ(zel_dvr_set_play_action(PLAY_STATUS_PLAY, 0, 0), 0);
        machine.sleep(2 * sim::SECOND);
        ASSERT_EQ(zel_dvr_jump_forward(20), 0);
        machine.sleep(5 * sim::SECOND);
        screenshot();
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, 0, 0, 0, 0), 0);
        ASSERT_TRUE(
            wait_for([] { return zel_dvr_get_play_mode() == DVR_PLAY_NONE; }, 20 * sim::SECOND));
        machine.sleep(3 * sim::SECOND);

        for (const char *channel : {"10", "7"}) {
            line(std::string("ch change ") + channel);
            machine.sleep(4 * sim::SECOND);
            screenshot();
        }
    });
    machine.board.audio.flush_output();
    sound.finish(uint64_t(machine.now()) * sim::AudioDecoder::SAMPLE_RATE / uint64_t(sim::SECOND));
    test::write_file(folder / "console.txt", machine.console());
    EXPECT_EQ(shots, SCREENSHOTS);
}

/// Runs `run` twice at once, each in a process of its own with a folder of its own, while
/// BUSY_PROCESSES others spin; gives the two folders. The spinning ones have the lowest priority:
/// they take every processor that the host would leave idle, so that the runs always share a busy
/// host, and hardly any processor time where other work keeps it busy already (ctest's parallel
/// cases).
std::array<std::filesystem::path, 2>
twice_side_by_side(const std::function<void(const std::filesystem::path &)> &run)
{
    std::vector<pid_t> busy;
    for (int i = 0; i < BUSY_PROCESSES; ++i)
        busy.push_back(start_process([] {
            setpriority(PRIO_PROCESS, 0, 19);
            for (;;)
                asm volatile("");
        }));
    const std::array runs = {test::scratch_file("first"), test::scratch_file("second")};
    std::vector<pid_t> children;
    for (const std::filesystem::path &folder : runs) {
        std::filesystem::create_directory(folder);
        children.push_back(start_process([&] { run(folder); }));
    }
    expect_processes_succeed(children);
    for (const pid_t process : busy) {
        kill(process, SIGKILL);
        waitpid(process, nullptr, 0);
    }
    return runs;
}

/// Each screenshot shows something else than the one before.
void expect_changes(const std::vector<std::string> &shots)
{
    for (size_t i = 1; i < shots.size(); ++i)
        EXPECT_TRUE(shots[i] != shots[i - 1]) << "screenshot " << i + 1 << " as the one before";
}

TEST(Determinism, TwoRunsSideBySideOnABusyHostRecordPlayAndZapAlike)
{
    const auto runs = twice_side_by_side(run_scenario);
    const std::vector<std::string> first =
        expect_alike(runs, {"console.txt", "sound.wav", "screen1.png", "screen2.png", "screen3.png",
                            "screen4.png", "screen5.png", "screen6.png"});
    EXPECT_NE(first[0].find("hdd format ok!"), std::string::npos);
    EXPECT_NE(first[0].find("MSG_DVR_REC_COMPLETE"), std::string::npos);
    // Live TV, the played, paused and jumped-to pictures, and the two channels zapped to.
    expect_changes({first.begin() + 2, first.end()});
}

/// Runs stbsim with `options` in `folder`, its sound into "sound.wav" there, what it prints into
/// "out.txt" and "err.txt".
void run_stbsim(const std::filesystem::path &folder, const std::string &options)
{
    const std::string command = "cd " + folder.string() + " && " STBSIM + options +
                                " --sound sound.wav > out.txt 2> err.txt";
    EXPECT_EQ(std::system(command.c_str()), 0) << command << "\n"
                                               << test::read_file(folder / "err.txt");
}

// The same scenario, without the pause and the jump (no script word asks for them), as stbsim
// plays it: what it prints on standard output and standard error, its screenshots and its sound.
TEST(Determinism, TwoStbsimRunsSideBySideOnABusyHostPrintAndWriteAlike)
{
    const auto runs = twice_side_by_side([](const std::filesystem::path &folder) {
        run_stbsim(folder, " --network " NETWORK " --script " SCRIPT);
    });
    const std::vector<std::string> first = expect_alike(
        runs, {"out.txt", "err.txt", "sound.wav", "live.png", "played.png", "played_later.png",
               "live_again.png", "channel_10.png", "channel_7.png"});
    EXPECT_NE(first[0].find("hdd format ok!"), std::string::npos);
    expect_changes({first.begin() + 3, first.end()});
}

// The disk formatted and read in the disk shell, whose dump of a block in the kernel heap prints
// the block's address at each line's head, and 11 minutes of waiting: the same dump, and the
// same end (the sound's length), in both runs.
TEST(Determinism, TwoStbsimRunsOfTheDiskShellPrintTheSameDumpAndEndAlike)
{
    const auto runs = twice_side_by_side(
        [](const std::filesystem::path &folder) { run_stbsim(folder, " --script " DISK_SCRIPT); });
    const std::vector<std::string> first = expect_alike(runs, {"out.txt", "err.txt"});
    EXPECT_NE(first[0].find(" readlba(78)\n"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(runs[0] / "sound.wav"),
              std::filesystem::file_size(runs[1] / "sound.wav"));
    EXPECT_TRUE(test::files_alike(runs[0] / "sound.wav", runs[1] / "sound.wav"));
}

} // namespace
