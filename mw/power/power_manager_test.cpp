// Tests of the power manager, on the real front-panel link, time manager and power timer.
#include "mw/power/power_manager.h"

#include "drv/minta/avsw/avsw.h"
#include "drv/minta/demux/drv_demux_table.h"
#include "drv/minta/denc/denc.h"
#include "drv/minta/front/front.h"
#include "drv/minta/front/testing/front_testing.h"
#include "drv/minta/gpt/gpt.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/channel/channel.h"
#include "mw/db/settings.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/dvr.h"
#include "mw/power/power_timer.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/time/time_manager.h"
#include "system/stbmain.h"
#include "tests/support/files.h"
#include "ui/live/live.h"
#include "ui/pvr/pvr.h"

using namespace sim;
using namespace test;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using PowerOnType = FrontPanel::PowerOnType;

namespace
{

/// What the rest of the receiver answers, and what it was told.
struct {
    bool init_done = false;
    bool recording = false;
    uint8_t play_mode = DVR_PLAY_NONE;
    uint32_t minutes_to_recording = 0;
    uint32_t ms_at_boot = 0;
    std::vector<std::string> calls;
} power_world;

void note(const std::string &call, std::optional<int> argument = {})
{
    power_world.calls.push_back(argument ? call + " " + std::to_string(*argument) : call);
}

/// The power manager's calls of the rest of the receiver.
constexpr power_manager_ops WORLD_OPS = {
    [] { return static_cast<uint8_t>(power_world.init_done); },
    [] { return static_cast<int>(power_world.recording); },
    [] { return power_world.play_mode; },
    [] { return power_world.minutes_to_recording; },
    []() -> uint32_t { return power_world.ms_at_boot + tickGet() * OS_TICK_MS; },
    [](uint8_t on) { note("encoders", on); },
    [](int on) { note("mute flag", on); },
    [](int on) { note("mute", on); },
    [](int) { note("show channel"); },
    [](int kind, int) { note("popup", kind); },
    [] { note("stop av"); },
    [](uint16_t demux) {
        note("stop eit", demux);
        return 0;
    },
    [] { note("video off"); },
    [] { note("cursor off"); },
    [](int bus) {
        note("switch on", bus);
        return 0;
    },
    [] { note("switch standby"); },
};

const Packet STAY_ON = {0xA2, 0xB4};
const Packet CLEAR_ALARM = {0xA2, 0xD1};
const Packet POWER_OFF = {0xA2, 0xB1};
constexpr Time GUARD_OVER = 1100 * MILLISECOND;

BoardConfig powered_by(PowerOnType type, FrontPanel::DateTime date = FrontPanel::DEFAULT_DATE)
{
    BoardConfig config;
    config.front = FrontPanel::cold_start(date);
    config.front.power_on_type = type;
    return config;
}

class Receiver : public FrontMachine
{
public:
    explicit Receiver(const BoardConfig &config = powered_by(PowerOnType::PowerKey))
        : FrontMachine(config)
    {
        time_limit = 15 * MINUTE;
        pm_ops = WORLD_OPS;
        // The power timer asks the same recorder and user interface.
        pt_ops.play_mode = WORLD_OPS.play_mode;
        pt_ops.popup_message = WORLD_OPS.popup_message;
    }

    /// Runs `body` a second after a start-up in which `load_settings` stands for the database step.
    Halt boot(const std::function<void()> &body,
              const std::function<void()> &load_settings = start_empty_database)
    {
        return run_until_halt([&] {
            start_link();
            pwrtmr_manager_init();
            time_manager_init();
            pwr_manager_init();
            load_settings();
            drv_front_send_power_type_req();
            drv_front_send_full_time_req();
            power_world.init_done = true;
            sleep(SECOND);
            body();
        });
    }

    void request(uint32_t code)
    {
        zel_send_msg_to_power_manager(code, 0, 0, 0, 0);
        sleep(100 * MILLISECOND);
    }

    void forget()
    {
        take_commands();
        take_console();
        take_keys();
        power_world.calls.clear();
    }

    void enter_passive_standby()
    {
        power_world.recording = true;
        press("power");
        sleep(GUARD_OVER);
        ASSERT_EQ(pwr_get_state(), PWR_STATE_PASSIVE_STANDBY);
        forget();
    }
};

class PowerManager : public testing::Test, public Receiver
{
protected:
    void boot_and_stay_on(const std::function<void()> &body)
    {
        EXPECT_EQ(boot([&] {
                      forget();
                      body();
                  }),
                  Halt::Stopped);
    }

    /// From the end of `body` to the fall of main power.
    Time time_to_power_off(const std::function<void()> &body)
    {
        Time start = 0;
        EXPECT_EQ(boot([&] {
                      forget();
                      body();
                      start = now();
                      sleep(MINUTE);
                  }),
                  Halt::PowerOff);
        return now() - start;
    }
};

void set_on_timer(int hour, int minute)
{
    set_on_timer_time(hour * 60 + minute);
    set_on_timer_enable(1);
}

void settings_saved_in_standby()
{
    start_empty_database();
    set_power_state(PWR_SAVED_STANDBY);
}

TEST_F(PowerManager, ThePowerKeyPowersOff)
{
    EXPECT_NEAR(time_to_power_off([&] { press("power"); }), 1100 * MILLISECOND, 100 * MILLISECOND);
    EXPECT_THAT(commands, ElementsAre(Packet{0xA6, 0x50, 2, 0}, CLEAR_ALARM, POWER_OFF));
    EXPECT_THAT(power_world.calls, ElementsAre("encoders 0", "mute 1", "stop av", "stop eit 0",
                                               "video off", "cursor off", "switch standby"));
    EXPECT_EQ(pwr_get_saved_power_state(), PWR_SAVED_STANDBY);
}

TEST_F(PowerManager, WhileRecordingThePowerKeyTogglesPassiveStandby)
{
    boot_and_stay_on([&] {
        power_world.recording = true;
        press("power");
        EXPECT_THAT(take_commands(), ElementsAre(STAY_ON, CLEAR_ALARM));
        EXPECT_EQ(pwr_get_state(), PWR_STATE_PASSIVE_STANDBY);
        EXPECT_EQ(get_power_state(), PWR_SAVED_STANDBY);
        EXPECT_THAT(power_world.calls,
                    ElementsAre("encoders 0", "mute flag 0", "mute 1", "switch standby"));
        const auto key = [](uint32_t code) {
            return testing::FieldsAre(0x50201, code, 1, 0, 0, testing::_);
        };
        EXPECT_THAT(take_messages(OsdRequestQueue), ElementsAre(key(239), key(28), key(239)));

        sleep(30 * SECOND);
        forget();
        press("power");
        EXPECT_THAT(take_commands(), ElementsAre(STAY_ON));
        EXPECT_EQ(pwr_get_state(), PWR_STATE_RUNNING);
        EXPECT_EQ(get_power_state(), PWR_SAVED_ON);
        EXPECT_THAT(power_world.calls,
                    ElementsAre("encoders 1", "mute 0", "switch on 1", "show channel"));

        sleep(GUARD_OVER);
        power_world.play_mode = DVR_PLAY_FILE;
        request(MSG_PWR_STANDBY);
        EXPECT_THAT(take_keys(), ElementsAre(239, 28, 239, 64));
    });
}

TEST_F(PowerManager, ARequestWithinASecondIsRefused)
{
    boot_and_stay_on([&] {
        power_world.recording = true;
        request(MSG_PWR_KEY);
        forget();
        sleep(700 * MILLISECOND);
        request(MSG_PWR_KEY);
        EXPECT_THAT(take_commands(), ElementsAre(STAY_ON));
        EXPECT_EQ(pwr_get_state(), PWR_STATE_PASSIVE_STANDBY);
    });
}

TEST_F(PowerManager, InTimeShiftARequestOnlyAsks)
{
    boot_and_stay_on([&] {
        power_world.play_mode = DVR_PLAY_TIME_SHIFT;
        press("power");
        EXPECT_THAT(take_commands(), ElementsAre(STAY_ON));
        sleep(3 * SECOND);
        EXPECT_THAT(power_world.calls, ElementsAre("popup 40"));
        EXPECT_EQ(pwr_get_state(), PWR_STATE_RUNNING);
    });
}

TEST_F(PowerManager, PowerOnWakesFromPassiveStandbyAndRestartsWhileRunning)
{
    const Halt halt = boot([&] {
        enter_passive_standby();
        request(MSG_PWR_ON);
        EXPECT_EQ(pwr_get_state(), PWR_STATE_RUNNING);
        EXPECT_THAT(take_commands(), IsEmpty());

        sleep(GUARD_OVER);
        forget();
        set_power_state(PWR_SAVED_STANDBY);
        request(MSG_PWR_TIMER_ON);
    });
    EXPECT_EQ(halt, Halt::Reset);
    EXPECT_THAT(power_world.calls, ElementsAre("video off"));
    EXPECT_EQ(get_power_state(), PWR_SAVED_ON);
}

/// The parameter is what the millisecond count starts at: 0, or so that it wraps during the test.
class PowerManagerTiming : public PowerManager, public testing::WithParamInterface<uint32_t>
{
protected:
    PowerManagerTiming() { power_world.ms_at_boot = GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Count, PowerManagerTiming, testing::Values(0, -2500, -3000, -9000));

TEST_P(PowerManagerTiming, AHeldPowerKeyPowersOffAfterThreeSeconds)
{
    power_world.recording = true;
    const Time duration = time_to_power_off([&] { board.front.key_down(*find_key("power")); });
    const Time sequence = SECOND + FrontPanel::POWER_FALL_TIME;
    EXPECT_GT(duration - sequence, 3 * SECOND);
    EXPECT_LT(duration - sequence, 4300 * MILLISECOND);
    EXPECT_GE(std::ranges::count(commands, STAY_ON), 15);
    EXPECT_EQ(std::ranges::count(power_world.calls, "encoders 1"), 0);
}

TEST_P(PowerManagerTiming, PassiveStandbyEndsElevenSecondsAfterTheRecording)
{
    const Time duration = time_to_power_off([&] {
        enter_passive_standby();
        sleep(2 * SECOND);
        power_world.recording = false;
        power_world.minutes_to_recording = 90;
    });
    EXPECT_NEAR(duration, 11'600 * MILLISECOND, 700 * MILLISECOND);
    EXPECT_THAT(console(), HasSubstr("power off wait: 11("));
    EXPECT_THAT(commands, Contains(Packet{0xAC, 0xD2, 4, 0, 0, 0, 90}));
}

TEST_F(PowerManager, TheAlarmGoesToTheEarlierOfOnTimerAndRecording)
{
    const struct {
        int on_hour, on_minute; ///< it is 12:00
        uint32_t recording;
        const char *text;
        Packet command;
    } cases[] = {
        {-1, 0, 0, "1. alarm time clear\n", CLEAR_ALARM},
        {-1,
         0,
         5,
         "2. alarm time set: timer dvr mode: left_time = 5\n",
         {0xAC, 0xD2, 4, 0, 0, 0, 5}},
        {12, 1, 2, "3. alarm time set: turn on mode: left_time = 1\n", {0xAC, 0xD2, 2, 0, 0, 0, 1}},
        {11,
         59,
         0,
         "4. alarm time set: turn on mode: left_time = 1439\n",
         {0xAC, 0xD2, 2, 0, 0, 0x05, 0x9F}},
        {13,
         0,
         60,
         "5. alarm time set: timer dvr mode: left_time = 60\n",
         {0xAC, 0xD2, 4, 0, 0, 0, 60}},
    };
    boot_and_stay_on([&] {
        for (const auto &[on_hour, on_minute, recording, text, command] : cases) {
            if (on_hour >= 0)
                set_on_timer(on_hour, on_minute);
            power_world.minutes_to_recording = recording;
            pwr_set_wakeup_alarm();
            EXPECT_THAT(take_commands(), ElementsAre(command));
            EXPECT_EQ(take_console(), text);
        }
    });
}

TEST_F(PowerManager, Shell)
{
    const std::pair<std::string, std::string> dialogue[] = {
        {"status", "\r\nPower On Status"},
        {"debug pwr", ""},
        {"debug x", "use pwr\n"},
        {"help me", "exit/debug/on/off/status \r\n"},
        {"o", "unknow command\r\n"},
        {"off", "\r\npower off"},
        {"on", "\r\npower on"},
    };
    run([&] {
        start_link();
        start_empty_database();
        expect_dialogue(pwr_debug_shell, "pwr command>", dialogue);
        EXPECT_THAT(take_codes(qid_pwr_manager), ElementsAre(0x90202, 0x90101));
    });
}

TEST(PowerOnReason, IsAskedForUntilItIsKnownButNotBeforeStartUpIsOver)
{
    Receiver receiver;
    receiver.mute_front_panel();
    receiver.boot(
        [&] {
            EXPECT_THAT(receiver.take_console(),
                        HasSubstr("Check: power type request\nCheck: power type request\n"));
            receiver.receive({0xA4, 0x73, 1});
            receiver.take_console();
            receiver.sleep(SECOND);
            EXPECT_EQ(receiver.take_console(), "");
            EXPECT_EQ(get_power_state(), PWR_SAVED_ON);
        },
        [&] {
            settings_saved_in_standby();
            receiver.sleep(SECOND);
            EXPECT_THAT(receiver.console(), testing::Not(HasSubstr("Check")));
        });
}

TEST(PowerOnReason, MainsReturnsToTheSavedState)
{
    const struct {
        uint8_t saved;
        Time clock_delay;
        Halt halt;
    } cases[] = {
        {PWR_SAVED_ON, 0, Halt::Stopped},
        {PWR_SAVED_STANDBY, 0, Halt::PowerOff},
        {PWR_SAVED_STANDBY, 17'500 * MILLISECOND, Halt::PowerOff},
        {PWR_SAVED_STANDBY, 19'500 * MILLISECOND, Halt::Stopped},
        {PWR_SAVED_STANDBY, 25 * SECOND, Halt::Stopped},
    };
    for (const auto &each : cases) {
        in_fresh_process([&] {
            SCOPED_TRACE(each.clock_delay);
            Receiver receiver(powered_by(PowerOnType::Mains, FrontPanel::NOT_SET));
            const Halt halt = receiver.boot(
                [&] {
                    receiver.sleep(each.clock_delay);
                    receiver.receive({0xAC, 0xC2, 7, 11, 26, 12, 0});
                    receiver.sleep(5 * SECOND);
                },
                [&] {
                    start_empty_database();
                    set_power_state(each.saved);
                });
            EXPECT_EQ(halt, each.halt);
            EXPECT_EQ(get_power_state(), halt == Halt::Stopped ? PWR_SAVED_ON : PWR_SAVED_STANDBY);
        });
    }
}

TEST(PowerOnReason, ARecordingAlarmWaitsTenMinutesInPassiveStandby)
{
    power_world.ms_at_boot = -100'000;
    Receiver receiver(powered_by(PowerOnType::RecordingAlarm));
    const Halt halt = receiver.boot([&] {
        EXPECT_EQ(pwr_get_state(), PWR_STATE_PASSIVE_STANDBY);
        EXPECT_THAT(power_world.calls,
                    ElementsAre("encoders 0", "mute flag 0", "mute 1", "switch standby"));
        EXPECT_THAT(receiver.take_commands(), testing::Not(Contains(STAY_ON)));
        EXPECT_THAT(take_keys(), IsEmpty());

        receiver.sleep(1500 * MILLISECOND);
        receiver.request(MSG_PWR_KEY);
        EXPECT_EQ(pwr_get_state(), PWR_STATE_PASSIVE_STANDBY) << "guarded for three seconds";
        receiver.sleep(11 * MINUTE);
    });
    EXPECT_EQ(halt, Halt::PowerOff);
    EXPECT_NEAR(receiver.now(), 613 * SECOND, 2 * SECOND);
}

TEST(PowerOnReason, ARecordingEndsTheTenMinuteWait)
{
    Receiver receiver(powered_by(PowerOnType::RecordingAlarm));
    const Halt halt = receiver.boot([&] {
        power_world.recording = true;
        receiver.sleep(5 * SECOND);
        power_world.recording = false;
        receiver.sleep(14 * SECOND);
    });
    EXPECT_EQ(halt, Halt::PowerOff);
}

TEST(PowerCycle, TheOnTimerWakesTheReceiverTheNextDay)
{
    const sim::TempDir images;
    const auto handover = images.path() / "front";
    in_fresh_process([&] {
        BoardConfig config = powered_by(PowerOnType::PowerKey, {7, 11, 26, 7, 0});
        config.state_dir = images.path();
        Receiver receiver(config);
        const Halt halt = receiver.boot([&] {
            set_on_timer(7, 0);
            receiver.press("power");
            receiver.sleep(5 * SECOND);
        });
        EXPECT_EQ(halt, Halt::PowerOff);
        EXPECT_THAT(receiver.commands, Contains(Packet{0xAC, 0xD2, 2, 0, 0, 0x05, 0xA0}));

        while (!receiver.board.front.main_power())
            ASSERT_TRUE(receiver.board.clock.run_next());
        EXPECT_EQ(receiver.now(), 24 * HOUR);
        const FrontPanel::State state = receiver.board.front.state();
        write_file(handover, {reinterpret_cast<const char *>(&state), sizeof state});
    });

    in_fresh_process([&] {
        BoardConfig config;
        config.state_dir = images.path();
        config.start_time = 24 * HOUR;
        read_file(handover).copy(reinterpret_cast<char *>(&config.front), sizeof config.front);
        const Halt halt = Receiver(config).boot(
            [] {
                EXPECT_EQ(drv_front_get_power_type(), static_cast<uint8_t>(PowerOnType::Alarm));
                EXPECT_EQ(pwr_get_state(), PWR_STATE_RUNNING);
                EXPECT_EQ(get_power_state(), PWR_SAVED_ON);
                EXPECT_EQ(get_on_timer_time(), 7 * 60);
                uint8_t day = 0, hour = 0, minute = 0;
                time_get_local_date_time(nullptr, nullptr, nullptr, &day, &hour, &minute, nullptr,
                                         nullptr);
                EXPECT_EQ(std::tuple(day, hour, minute), std::tuple(27, 7, 0));
            },
            [] {
                start_storage_drivers();
                settings_load();
                EXPECT_EQ(get_power_state(), PWR_SAVED_STANDBY);
            });
        EXPECT_EQ(halt, Halt::Stopped);
    });
}

} // namespace
