// Model of the front-panel microcontroller.
#include "platform/board/front/front_panel.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

namespace sim
{

namespace
{

constexpr uint32_t BAUD = 9600;
// Integer arithmetic gives 288, so receive() accepts 9312 to 9888 baud, both ends included.
constexpr uint32_t BAUD_TOLERANCE = BAUD * 3 / 100;

/// A packet's first byte is HEADER with the number of bytes that follow in bits 1-3.
constexpr uint8_t HEADER = 0xA0;
constexpr uint8_t HEADER_LENGTH_BITS = 0x0E;

/// The second byte of a command from the main processor; an answer repeats it.
enum Command : uint8_t {
    WEEKDAY = 0x50,
    ACKNOWLEDGE = 0x55,
    KEYS_AVAILABLE = 0x56,
    AC_RESTART = 0x5F,
    GET_VERSION = 0x71,
    GET_POWER_ON_TYPE = 0x73,
    POWER_OFF = 0xB1,
    SET_PREPOWER = 0xB2,
    POWER_OFF_WAIT = 0xB3,
    STAY_ON = 0xB4,
    GET_MINUTE = 0xC1,
    GET_CLOCK = 0xC2,
    SET_CLOCK = 0xC3,
    CLEAR_ALARM = 0xD1,
    SET_ALARM = 0xD2,
    DISPLAY = 0xF1,
    ROTATE = 0xF2,
};

/// The second byte of a packet that nobody asked for.
enum Report : uint8_t {
    // These values overlap with those of Command: 0xB1 is a power-off when received and a power
    // key when sent. The direction tells them apart.
    POWER_KEY = 0xB1,
    PREPOWER_QUERY = 0xB2,
    MINUTE_TICK = 0xC1,
    ALARM_EXPIRED = 0xD1,
    REMOTE_KEY = 0xE2,
    PANEL_KEY = 0xF1,
};

constexpr uint8_t REMOTE_CUSTOMER_CODE = 0x12;
constexpr uint8_t ALARM_KIND_RECORDING = 4;
/// A century: anything longer would overflow the simulated time.
constexpr uint32_t LONGEST_ALARM_MINUTES = 100 * 365 * 24 * 60;

// display_text() looks a byte up in GLYPH_SEGMENTS and takes the character at the same index here,
// so both must be changed together and in the same order.
constexpr std::string_view GLYPH_TEXT = "0123456789ABCDEFGHIJLMNOPRTUVY- ";
constexpr uint8_t GLYPH_SEGMENTS[] = {
    0xC0, 0xF9, 0xA4, 0xB0, 0x99, 0x92, 0x82, 0xF8, 0x80, 0x98, 0xA0, 0x83, 0xC6, 0xA1, 0x86, 0x8E,
    0x90, 0x89, 0xCF, 0xF0, 0xC7, 0xB6, 0xAB, 0xA3, 0x8C, 0xAF, 0x87, 0xC1, 0xE3, 0x91, 0xBF, 0xFF,
};
static_assert(GLYPH_TEXT.size() == std::size(GLYPH_SEGMENTS));

// Gives the bytes that must follow the command byte. execute() indexes its payload unchecked and
// relies on receive() having compared this first. An unknown command gives 0, so a bare one passes
// here and is refused by execute().
size_t payload_length(uint8_t command)
{
    switch (command) {
    case WEEKDAY:
    case SET_PREPOWER:
        return 2;
    case DISPLAY:
        return 4;
    case SET_CLOCK:
    case SET_ALARM:
        return 5;
    default:
        return 0;
    }
}

bool is_set(const FrontPanel::DateTime &date)
{
    return std::max({date.year, date.month, date.day, date.hour, date.minute}) != 0xFF;
}

/// Whether the date is in month 11 and its day falls on `weekday` (1-7 from Sunday) in December.
bool stands_for_december(const FrontPanel::DateTime &date, uint8_t weekday)
{
    namespace chrono = std::chrono;
    // 29 December 2007 is a Saturday, c_encoding() 6, and so matches weekday 7.
    const chrono::sys_days day = chrono::year(2000 + date.year) / chrono::December / date.day;
    return date.month == 11 && chrono::weekday(day).c_encoding() + 1 == weekday;
}

uint8_t last_day(const FrontPanel::DateTime &date, bool in_december)
{
    // This comes first because the month field still says 11, which would give 30.
    if (in_december)
        return 31;
    if (date.month == 2)
        return date.year % 4 == 0 ? 29 : 28;
    return date.month == 4 || date.month == 6 || date.month == 9 || date.month == 11 ? 30 : 31;
}

/// Counts one field on; true when it carries into the next.
bool step(uint8_t &field, uint8_t first, uint8_t last)
{
    const bool carry = field >= last;
    field = carry ? first : field + 1;
    return carry;
}

void add_minute(FrontPanel::State &state)
{
    FrontPanel::DateTime &date = state.clock;
    // The chain stops at the first field that does not carry, so 12:58 changes the minute alone,
    // while 23:59 reaches the day.
    if (step(date.minute, 0, 59) && step(date.hour, 0, 23) &&
        step(date.day, 1, last_day(date, state.in_december))) {
        // Left set, the flag would give later months 31 days too.
        state.in_december = false;
        if (step(date.month, 1, 12))
            step(date.year, 0, 99);
    }
}

} // namespace

FrontPanel::State FrontPanel::cold_start(DateTime date, int second, Time now)
{
    // With second 50 the minute began 50 s before `now`, so the next one starts 10 s after it.
    return {.clock = date, .minute_start = now - second * SECOND};
}

// The exchange takes the type this boot is told and leaves Reset in state_, so a reboot without a
// power cycle reports Reset. It needs state_ to be declared before this_boot_type_, and that
// before prepower_query_due_. No tick is scheduled here; receive() does that after the first whole
// packet.
FrontPanel::FrontPanel(Clock &clock, Bus &bus, Processor &cpu, Uart &uart, const State &state)
    : clock_(clock), bus_(bus), uart_(uart), state_(state),
      this_boot_type_(std::exchange(state_.power_on_type, PowerOnType::Reset)),
      prepower_query_due_(this_boot_type_ == PowerOnType::Mains),
      tick_(clock, [this] { minute_passed(); }), alarm_(clock, [this] { alarm_expired(); }),
      repeat_(clock, [this] { send_held_key(); }),
      power_fall_(clock, [&cpu] { cpu.halt(Halt::PowerOff); })
{
    uart_.on_transmit = [this](uint8_t byte) { receive(byte); };
    alarm_.schedule_at(state_.alarm_time);
    repeat_.schedule_at(state_.next_repeat);
}

// Works on a copy: 150 s after minute_start it adds two minutes and leaves 30 s. minute_start
// moves on even when the clock is not set, as alarms are counted from it.
FrontPanel::State FrontPanel::state() const
{
    State state = state_;
    for (; clock_.now() - state.minute_start >= MINUTE; state.minute_start += MINUTE) {
        if (is_set(state.clock))
            add_minute(state);
    }
    state.alarm_time = alarm_.when();
    state.next_repeat = repeat_.when();
    return state;
}

// ---- The link

void FrontPanel::receive(uint8_t byte)
{
    // An AC restart sets main_power_ again at once, so the pending fall must be tested too: the
    // processor still runs until then.
    if (!main_power_ || power_fall_.scheduled())
        return;
    if (uart_.baud() < BAUD - BAUD_TOLERANCE || uart_.baud() > BAUD + BAUD_TOLERANCE) {
        bus_.guest_error("front panel: a byte came at %u baud", uart_.baud());
        return;
    }
    // 0xA0 alone announces no bytes and is refused, which guarantees that packet[1] exists below.
    if (frame_.empty() && ((byte & ~HEADER_LENGTH_BITS) != HEADER || byte == HEADER)) {
        bus_.guest_error("front panel: 0x%02x does not begin a command", byte);
        return;
    }
    frame_.push_back(byte);
    // 0xA6 announces three bytes, so the packet is whole at four.
    if (frame_.size() <= (frame_[0] & HEADER_LENGTH_BITS) / 2u)
        return;

    const std::vector<uint8_t> packet = std::exchange(frame_, {});
    if (on_command)
        on_command(packet);
    // Brings the clock up to the present minute first, since the answers, the weekday test and the
    // alarm's starting point are taken from state_.
    state_ = state();
    const uint8_t command = packet[1];
    const auto payload = std::span(packet).subspan(2);
    if (payload.size() != payload_length(command) || !execute(command, payload))
        bus_.guest_error("front panel: no command 0x%02x of %zu bytes", command, packet.size());
    schedule_tick();
}

/// False for an unknown command.
bool FrontPanel::execute(uint8_t command, std::span<const uint8_t> payload)
{
    DateTime &date = state_.clock;
    switch (command) {
    case GET_VERSION:
        send({command, VERSION >> 8, VERSION & 0xFF});
        return true;
    case GET_POWER_ON_TYPE:
        send({command, static_cast<uint8_t>(this_boot_type_)});
        if (std::exchange(prepower_query_due_, false))
            send({PREPOWER_QUERY});
        return true;
    case POWER_OFF:
        // power_off() must come first: with main_power_ false, alarm_expired() switches power on
        // instead of sending a report.
        power_off();
        if (clock_.now() < alarm_unheard_until_)
            alarm_expired();
        return true;
    case AC_RESTART:
        power_off();
        power_on(PowerOnType::Mains);
        return true;
    case SET_PREPOWER:
        state_.prepower = payload[0];
        return true;
    case GET_MINUTE:
        send({command, date.minute});
        return true;
    case GET_CLOCK:
        send({command, date.year, date.month, date.day, date.hour, date.minute});
        return true;
    case SET_CLOCK:
        date = {payload[0], payload[1], payload[2], payload[3], payload[4]};
        state_.minute_start = clock_.now();
        state_.in_december = false;
        return true;
    case WEEKDAY:
        state_.in_december = stands_for_december(date, payload[0]);
        return true;
    case CLEAR_ALARM:
        alarm_unheard_until_ = 0;
        alarm_.cancel();
        return true;
    case SET_ALARM: {
        uint32_t minutes = 0;
        // Most significant byte first: 0, 0, 1, 2 gives 258 minutes.
        for (uint8_t byte : payload.subspan(1))
            minutes = minutes << 8 | byte;
        state_.alarm_kind = payload[0];
        alarm_unheard_until_ = 0;
        alarm_.schedule_at(state_.minute_start + std::min(minutes, LONGEST_ALARM_MINUTES) * MINUTE);
        return true;
    }
    case DISPLAY:
        show({payload[0], payload[1], payload[2], payload[3]});
        return true;
    case ACKNOWLEDGE:
    case KEYS_AVAILABLE:
    case POWER_OFF_WAIT:
    case STAY_ON:
    case ROTATE:
        return true;
    default:
        return false;
    }
}

void FrontPanel::send(std::initializer_list<uint8_t> body)
{
    // A clock answer has six bytes in its body, so its header is 0xA0 | 12 = 0xAC. The length
    // field has room for seven.
    const uint8_t header[] = {static_cast<uint8_t>(HEADER | body.size() << 1)};
    uart_.send_to_uart(header);
    uart_.send_to_uart(body);
}

// ---- Clock and alarm

void FrontPanel::schedule_tick()
{
    if (is_set(state_.clock) && !power_fall_.scheduled())
        tick_.schedule_at(state_.minute_start + MINUTE);
    else
        tick_.cancel();
}

void FrontPanel::minute_passed()
{
    state_ = state();
    send({MINUTE_TICK, state_.clock.minute});
    schedule_tick();
}

void FrontPanel::alarm_expired()
{
    if (main_power_) {
        send({ALARM_EXPIRED, state_.alarm_kind, state_.prepower});
        // A power-off command before this time treats the report as unheard and calls
        // alarm_expired() again.
        alarm_unheard_until_ = clock_.now() + SHUTDOWN_TIME;
    } else if (state_.alarm_kind == ALARM_KIND_RECORDING) {
        power_on(PowerOnType::RecordingAlarm);
    } else {
        power_on(PowerOnType::Alarm);
    }
}

// ---- Main power

void FrontPanel::power_off()
{
    main_power_ = false;
    repeat_.cancel();
    show(BLANK);
    power_fall_.schedule_in(POWER_FALL_TIME);
}

void FrontPanel::power_on(PowerOnType type)
{
    main_power_ = true;
    state_.power_on_type = type;
}

// ---- Keys

void FrontPanel::key_down(Key key)
{
    // Stored first, as send_held_key() reads it. With power off no repeat is started, so a key
    // pressed then stays silent after power returns.
    state_.held_key = key;
    if (main_power_)
        send_held_key();
    else if (key.source == Key::Source::Power)
        power_on(PowerOnType::PowerKey);
}

void FrontPanel::key_up()
{
    repeat_.cancel();
}

void FrontPanel::send_held_key()
{
    const Key key = state_.held_key;
    switch (key.source) {
    case Key::Source::Remote:
        send({REMOTE_KEY, key.code, REMOTE_CUSTOMER_CODE});
        break;
    case Key::Source::Panel:
        send({PANEL_KEY, key.code});
        break;
    case Key::Source::Power:
        send({POWER_KEY});
        break;
    }
    // Re-arms itself at each sending, until key_up() or power_off() cancels it.
    repeat_.schedule_in(key.source == Key::Source::Power ? POWER_KEY_REPEAT_TIME : KEY_REPEAT_TIME);
}

// ---- Display

void FrontPanel::show(const Segments &segments)
{
    // exchange() stores the new segments before the callback, so display_text() already gives the
    // new text; an unchanged display calls nothing.
    if (std::exchange(state_.display, segments) != segments && on_display)
        on_display(display_text());
}

std::string FrontPanel::display_text() const
{
    std::string text;
    for (uint8_t segments : state_.display) {
        // For a byte not in the table find() returns the end, whose index equals GLYPH_TEXT.size()
        // and gives '?'.
        const size_t glyph = std::ranges::find(GLYPH_SEGMENTS, segments) - GLYPH_SEGMENTS;
        text += glyph < GLYPH_TEXT.size() ? GLYPH_TEXT[glyph] : '?';
    }
    return text;
}

} // namespace sim
