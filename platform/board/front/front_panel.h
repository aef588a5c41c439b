// Model of the front-panel microcontroller, which has power whenever the mains plug is in.
//
// Modelled: the packet link at 9600 baud, the real-time clock, the wake-up alarm, the main power
// switch with its power-on type, the keys with their repeats, and the four-character display.
// Not modelled: the display language and the rotate command (accepted without effect), the
// acknowledgements, and the clock on the display in standby (it is blank).
//
// Open points:
// - A command is answered as soon as its last byte is in, however slowly its bytes came. Minute
//   ticks are sent from the main processor's first command on.
// - Setting the clock starts a new minute. The fields are taken unchecked, and each one carries
//   once it is at or past its last value. A clock with a field of 0xFF is not set: it stands still
//   and sends no ticks.
// - The driver sends December as month 11. The weekday command, which follows each reading of the
//   clock, tells the two apart: with December's weekday, month 11 has 31 days before month 12.
// - The alarm counts its minutes from the start of the present one and is not moved by setting the
//   clock. It is reported while main power is on, else it switches main power on; either uses it
//   up. But one that was reported within SHUTDOWN_TIME before the power-off command, and not
//   cleared or set anew since, came too late to be heard: it brings main power back.
// - Main power falls POWER_FALL_TIME after the power-off command. The AC restart command drops it
//   likewise and brings it back as if mains had just been plugged in.
// - The power-on types are those of PowerOnType. After a start from mains the first answer is
//   followed by the AC pre-power query, whose result only comes back in alarm reports.
// - A held key is sent again every KEY_REPEAT_TIME, the power key every POWER_KEY_REPEAT_TIME. The
//   press that switches main power on is not sent at all.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/board/front/front_keys.h"
#include "platform/chip/uart/uart.h"
#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/cpu/processor.h"

namespace sim
{

class FrontPanel
{
public:
    static constexpr uint16_t VERSION = 0x0123;
    static constexpr Time KEY_REPEAT_TIME = 108 * MILLISECOND;
    static constexpr Time POWER_KEY_REPEAT_TIME = 200 * MILLISECOND;
    static constexpr Time POWER_FALL_TIME = 100 * MILLISECOND;
    static constexpr Time SHUTDOWN_TIME = 2 * SECOND;

    enum class PowerOnType : uint8_t {
        Mains = 0,
        PowerKey = 1,
        Alarm = 2, ///< the on-timer, or any other alarm but a recording's
        Reset = 3, ///< the main processor restarted without losing power
        RecordingAlarm = 6,
    };

    struct DateTime {
        uint8_t year; ///< since 2000
        uint8_t month;
        uint8_t day;
        uint8_t hour;
        uint8_t minute;

        bool operator==(const DateTime &) const = default;
    };
    static constexpr DateTime DEFAULT_DATE{7, 11, 26, 12, 0};
    static constexpr DateTime NOT_SET{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

    /// Segment bytes from left to right; a cleared bit lights its segment.
    using Segments = std::array<uint8_t, 4>;
    static constexpr Segments BLANK{0xFF, 0xFF, 0xFF, 0xFF};

    /// Everything that outlives the main processor. Its times are simulated times, which go on from
    /// one boot to the next. The default is a cold start at time 0 on DEFAULT_DATE.
    struct State {
        DateTime clock = DEFAULT_DATE;
        Time minute_start = 0;    ///< when the minute in `clock` began
        bool in_december = false; ///< month 11 stands for December
        Time alarm_time = NEVER;
        uint8_t alarm_kind = 0;                         ///< as on the wire
        PowerOnType power_on_type = PowerOnType::Mains; ///< what the next boot is told
        uint8_t prepower = 0;
        Segments display = BLANK;
        Key held_key{};
        Time next_repeat = NEVER; ///< NEVER: no key is repeating
    };

    /// Mains is plugged in at simulated time `now`, with the clock at `date` and `second`.
    static State cold_start(DateTime date, int second = 0, Time now = 0);

    /// Main power is on from the start.
    FrontPanel(Clock &clock, Bus &bus, Processor &cpu, Uart &uart, const State &state);

    /// What to hand to the next boot's board.
    State state() const;

    /// False from the power-off command until the alarm or the power key. The model works on
    /// after the processor has halted; while it is off, only an alarm keeps an event scheduled.
    bool main_power() const { return main_power_; }

    /// Holds a key down, in place of any other.
    void key_down(Key key);
    void key_up();

    /// Four characters: digits, upper-case letters, blanks, '-', and '?' for any other pattern.
    std::string display_text() const;
    /// Called with the new text whenever the display changes.
    std::function<void(const std::string &)> on_display;

    /// Called with each packet from the main processor, header included, before it takes effect.
    std::function<void(std::span<const uint8_t>)> on_command;

private:
    void receive(uint8_t byte);
    bool execute(uint8_t command, std::span<const uint8_t> payload);
    void send(std::initializer_list<uint8_t> body);

    void schedule_tick();
    void minute_passed();
    void alarm_expired();
    void send_held_key();
    void show(const Segments &segments);
    void power_off();
    void power_on(PowerOnType type);

    Clock &clock_;
    Bus &bus_;
    Uart &uart_;
    State state_; ///< its clock and times lag; state() brings them up to date
    const PowerOnType this_boot_type_;
    bool main_power_ = true;
    bool prepower_query_due_;
    Time alarm_unheard_until_ = 0;
    std::vector<uint8_t> frame_;
    Event tick_;
    Event alarm_;
    Event repeat_;
    Event power_fall_;
};

static_assert(std::is_trivially_copyable_v<FrontPanel::State>);

} // namespace sim
