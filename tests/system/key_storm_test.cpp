// Random key storms on the whole firmware, from live TV on the demo network's channels with a
// formatted disk: after each burst of keys, EXIT (pressed again and again, a question on the way
// answered by its time-out) must bring live TV back, and at the end POWER must turn the receiver
// off. A storm is reproducible from its seed; a failure names the seed and the burst's keys.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/power/power_manager.h"
#include "mw/power/power_msg.h"
#include "mw/pxf/pxf.h"
#include "platform/board/front/front_keys.h"
#include "sim/network.h"
#include "system/stbmain.h"
#include "tests/support/machine.h"
#include "tests/system/testing/screen_testing.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"

namespace
{

constexpr int BURSTS = 12;
constexpr int KEYS_PER_BURST = 25;
/// EXIT presses before the storm waits for questions to time out, and the rounds of both.
constexpr int EXIT_PRESSES = 12;
constexpr int EXIT_ROUNDS = 4;
constexpr sim::Time QUESTION_TIME_OUT = 40 * sim::SECOND;

/// Every key but the two power keys, which end the run and are tried at the end, and SLEEP, whose
/// timer would turn the receiver off in the middle of a storm.
std::vector<std::string> storm_keys()
{
    std::vector<std::string> names;
    for (const sim::NamedKey &key : sim::all_keys()) {
        const std::string name(key.name);
        if (name != "power" && name != "front-power" && name != "sleep")
            names.push_back(name);
    }
    return names;
}

class KeyStorm : public testing::TestWithParam<unsigned>
{
protected:
    KeyStorm()
    {
        for (const char *image : {"eeprom.bin", "flash.bin"})
            std::filesystem::copy_file(std::filesystem::path(DEMO_CHANNELS) / image,
                                       state.path() / image);
        sim::BoardConfig config;
        config.state_dir = state.path();
        config.network = sim::load_network(DEMO_NETWORK);
        config.disk.master = sim::DiskConfig::Device::Ata;
        config.disk.new_sectors = 8'000'000;
        machine = std::make_unique<test::Machine>(config);
        machine->time_limit = 2 * sim::HOUR;
    }

    bool live_tv() const { return ui_current_screen() == livetv_handler; }

    /// EXIT until live TV shows; between rounds, time for a question to time out.
    bool exit_to_live_tv()
    {
        for (int round = 0; round < EXIT_ROUNDS; ++round) {
            for (int i = 0; i < EXIT_PRESSES && !live_tv(); ++i)
                system_testing::press(*machine, "exit", 1500 * sim::MILLISECOND);
            if (live_tv())
                return true;
            machine->sleep(QUESTION_TIME_OUT);
        }
        return live_tv();
    }

    test::TempDir state;
    std::unique_ptr<test::Machine> machine;
};

TEST_P(KeyStorm, ExitAlwaysReachesLiveTvAndPowerTurnsTheReceiverOff)
{
    const unsigned seed = GetParam();
    std::mt19937 random(seed);
    const std::vector<std::string> keys = storm_keys();
    std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
    std::uniform_int_distribution<int> pause_ms(100, 1500);

    bool storm_over = false;
    const sim::Halt halt = machine->run_until_halt([&] {
        usrAppInit();
        ASSERT_TRUE(system_testing::wait_for(*machine, [] { return stbmain_init_done() != 0; }));
        ASSERT_EQ(drv_fs_format(), 0);
        ASSERT_TRUE(system_testing::wait_for(*machine, [&] { return live_tv(); }));
        for (int burst = 0; burst < BURSTS; ++burst) {
            std::string pressed;
            for (int k = 0; k < KEYS_PER_BURST; ++k) {
                const std::string &name = keys[pick(random)];
                pressed += " " + name;
                system_testing::press(*machine, name.c_str(), pause_ms(random) * sim::MILLISECOND);
            }
            ASSERT_TRUE(exit_to_live_tv())
                << "seed " << seed << ", burst " << burst << ":" << pressed << "; screen at "
                << reinterpret_cast<const void *>(ui_current_screen());
        }
        // A recording keeps the receiver in passive standby: stop them (the time shift's too, as
        // by hand). A file play is stopped; a time shift that plays on behind live TV is left to
        // the question that POWER asks there.
        for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot) {
            zel_send_msg_to_dvr_manager(MSG_DVR_REC_STOP, slot, 0, 0, 0);
            machine->sleep(2 * sim::SECOND);
        }
        for (int i = 0; i < 10 && zel_dvr_get_play_mode() == DVR_PLAY_FILE; ++i) {
            zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, 0, 0, 0, 0);
            machine->sleep(2 * sim::SECOND);
        }
        ASSERT_NE(zel_dvr_get_play_mode(), DVR_PLAY_FILE)
            << "seed " << seed << ": the play goes on";
        ASSERT_TRUE(system_testing::wait_for(*machine, [] { return zel_dvr_is_recording() == 0; }))
            << "seed " << seed << ": the recordings do not stop\n"
            << machine->console().substr(std::max<size_t>(machine->console().size(), 3000) - 3000);
        ASSERT_TRUE(exit_to_live_tv()) << "seed " << seed << ", after the stops";
        storm_over = true;
        if (zel_dvr_get_play_mode() == DVR_PLAY_TIME_SHIFT) {
            // "Do you want to stop timeshift ?" over live TV: OK takes "Discard", and standby
            // follows.
            system_testing::press(*machine, "power", 3 * sim::SECOND);
            EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_SAVE_DISCARD) << "seed " << seed;
            system_testing::press(*machine, "ok", 30 * sim::SECOND);
        } else {
            system_testing::press(*machine, "power", 30 * sim::SECOND);
        }
        ADD_FAILURE() << "seed " << seed << ": POWER did not turn the receiver off (power state "
                      << int(pwr_get_state()) << ")";
    });
    EXPECT_TRUE(storm_over) << "seed " << seed << ": the storm ended early";
    EXPECT_EQ(halt, sim::Halt::PowerOff) << "seed " << seed;
}

// Seed 6 ends with a time shift playing behind live TV, where POWER asks its question.
INSTANTIATE_TEST_SUITE_P(Seeds, KeyStorm, testing::Range(1u, 9u));

} // namespace
