// Key packets: the key tables and the machine that tells a press from a hold and a repeat.
#include "drv/minta/front/front_key.h"

#include <algorithm>
#include <iterator>

#include "drv/common/msg/msg.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/front/front_link.h"
#include "drv/minta/sys/timebase.h"

namespace
{

constexpr uint16_t DEFAULT_HOLD_DELAY_MS = 700;
/// Codes that are further apart belong to different presses.
constexpr uint32_t MAX_CODE_GAP_MS = 160;
constexpr uint32_t REPEAT_STEP_MS = 100;
/// A press is over when no code has come for this long.
constexpr uint32_t KEY_TIMER_MS = 300;

constexpr int PKT_KEY_CODE = FRONT_PKT_PAYLOAD;
constexpr int PKT_SYSTEM_CODE = FRONT_PKT_PAYLOAD + 1;
constexpr uint8_t IGNORED_REMOTE_COMMANDS[] = {0xE4, 0xE5};
constexpr uint8_t NO_RAW_CODE = 255;

/// By remote code; the codes beyond the table have no key.
// clang-format off
constexpr remote_key_code REMOTE_KEYS[] = {
    /* 0x00 */ RC_UP, RC_DOWN, RC_RIGHT, RC_LEFT, RC_SLEEP, RC_RED, RC_TELETEXT, RC_AUDIO_MODE,
    /* 0x08 */ 8, 9, RC_MENU, RC_EXIT, RC_PAGE_DOWN, RC_PAGE_UP, RC_INFO, RC_OK,
    /* 0x10 */ 0, 1, 2, 3, 4, 5, 6, 7,
    /* 0x18 */ RC_NONE, RC_GREEN, RC_SPARE, RC_TIME_SHIFT, RC_MUTE, RC_RECALL, RC_ASPECT, RC_OPTION,
    /* 0x20 */ RC_SUBTITLE, RC_GUIDE, RC_YELLOW, RC_BLUE, RC_NONE, RC_NONE, RC_DVR, RC_RECORD,
    /* 0x28 */ RC_STOP, RC_PLAY, RC_PAUSE, RC_JUMP_BACK,
    /* 0x2C */ RC_JUMP_FORWARD, RC_REPEAT_ALL, RC_RESERVED_LIST, RC_WHITE,
};
// clang-format on

constexpr struct {
    uint8_t scan_code;
    remote_key_code key;
} FRONT_KEYS[] = {
    {0xBF, RC_OK},
    {0xD3, RC_FRONT_COMBINATION_1},
    {0xDF, RC_UP},
    {0xE3, RC_FRONT_COMBINATION_2},
    {0xEE, RC_REPEAT},
    {0xEF, RC_DOWN},
    {0xF1, RC_FRONT_COMBINATION_3},
    {0xF7, RC_RIGHT},
    {0xFB, RC_LEFT},
    {0xFD, RC_MENU},
    {0xFE, RC_GUIDE},
    {0xFF, RC_EXIT},
};

enum class key_phase { idle, pressed, repeating };
enum class key_event { new_press, held, repeat, released };

/// Changed by the task front_rx and by the key timer.
struct {
    key_phase phase = key_phase::idle;
    key_event event = key_event::released;
    uint8_t raw_code = 0; ///< the remote or scan code of the present press
    i64_hl first{};       ///< when the press began
    i64_hl last{};        ///< when its previous code came
    i64_hl repeat_start{};
    uint32_t next_step_ms = 0; ///< after repeat_start
} press;

timer_handle key_timer;
uint16_t hold_delay_ms = DEFAULT_HOLD_DELAY_MS;
bool repeatable[256];
bool keys_blocked;

void restart_key_timer()
{
    os_timer_stop(key_timer);
    os_timer_start(key_timer, KEY_TIMER_MS);
}

void begin_press(const i64_hl &now)
{
    press.phase = key_phase::pressed;
    press.event = key_event::new_press;
    press.first = now;
}

void code_while_pressed(bool same_code, uint32_t gap_ms, const i64_hl &now)
{
    restart_key_timer();
    const uint32_t held_ms = sys_elapsed_ms(&now, &press.first);
    if (gap_ms > MAX_CODE_GAP_MS) {
        begin_press(now);
    } else if (!same_code || held_ms < hold_delay_ms) {
        press.event = key_event::held;
    } else {
        press.phase = key_phase::repeating;
        press.event = key_event::repeat;
        press.repeat_start = now;
        press.next_step_ms = REPEAT_STEP_MS;
        front_trace("R start (%ld), ", static_cast<long>(held_ms));
    }
}

/// False when the code comes too early to give a repeat.
bool code_while_repeating(bool same_code, uint32_t gap_ms, const i64_hl &now)
{
    if (!same_code || gap_ms > MAX_CODE_GAP_MS) {
        begin_press(now);
        os_timer_stop(key_timer);
        if (same_code)
            front_trace("R2 over (%ld), ", static_cast<long>(gap_ms));
        else
            send_key_message(RC_RELEASE);
        return true;
    }
    press.event = key_event::repeat;
    restart_key_timer();
    if (sys_elapsed_ms(&now, &press.repeat_start) < press.next_step_ms)
        return false;
    press.next_step_ms += REPEAT_STEP_MS;
    return true;
}

/// Leaves the code's meaning in press.event; false when that event is not to be sent.
bool front_key_repeat(uint8_t raw_code)
{
    i64_hl now;
    sys_read_timebase(&now);
    const bool same_code = raw_code == press.raw_code;
    const uint32_t gap_ms = sys_elapsed_ms(&now, &press.last);
    press.last = now;

    switch (press.phase) {
    case key_phase::idle:
        begin_press(now);
        restart_key_timer();
        front_trace("First, ");
        break;
    case key_phase::pressed:
        code_while_pressed(same_code, gap_ms, now);
        break;
    case key_phase::repeating:
        return code_while_repeating(same_code, gap_ms, now);
    }
    return true;
}

void key_timer_time_out_notify()
{
    const bool was_repeating = press.event == key_event::repeat;
    press.event = key_event::released;
    press.phase = key_phase::idle;
    press.raw_code = NO_RAW_CODE;
    os_timer_stop(key_timer);
    front_trace("End\n");
    if (was_repeating)
        send_key_message(RC_RELEASE);
}

} // namespace

int front_key_timer_create()
{
    return os_timer_create(&key_timer, TIMER_ONE_SHOT, key_timer_time_out_notify,
                           "key_timer_time_out_notify");
}

void front_handle_key(int length)
{
    const uint8_t command = front_current_packet[FRONT_PKT_COMMAND];
    const uint8_t raw_code = front_current_packet[PKT_KEY_CODE];
    const uint8_t system_code = front_current_packet[PKT_SYSTEM_CODE];

    remote_key_code key;
    if ((command & FRONT_GROUP_MASK) == FRONT_GROUP_REMOTE_KEY) {
        if (std::ranges::count(IGNORED_REMOTE_COMMANDS, command) != 0)
            return;
        if (length > PKT_SYSTEM_CODE && system_code != remote_system_code) {
            front_trace(" | %x (%d) .....", system_code, length);
            return;
        }
        key = raw_code < std::size(REMOTE_KEYS) ? REMOTE_KEYS[raw_code] : remote_key_code{RC_NONE};
        front_trace("(remocon. id= %x, a=%x, b=%x)\n", command, raw_code, system_code);
    } else {
        key = front_key_lookup(raw_code);
        front_trace("(front. id=%x, a=%x, b=%x)\n", command, raw_code, system_code);
    }

    const bool due = front_key_repeat(raw_code);
    if (press.event == key_event::new_press) {
        press.raw_code = raw_code;
        send_key_message(key);
    } else if (press.event == key_event::repeat) {
        front_trace("(repeating)");
        if (due && repeatable[key])
            send_key_message(RC_REPEAT);
    }
}

remote_key_code front_key_lookup(uint8_t scan_code)
{
    for (const auto &entry : FRONT_KEYS) {
        if (entry.scan_code == scan_code)
            return entry.key;
    }
    return RC_NONE;
}

void drv_front_register_repeat_keys(const remote_key_code *keys, int count)
{
    front_clear_repeat_keys();
    for (int i = 0; i < count; i++) {
        repeatable[keys[i]] = true;
        front_trace("register repeat key code = %x\n", keys[i]);
    }
}

void front_clear_repeat_keys()
{
    std::ranges::fill(repeatable, false);
}

int front_key_is_repeatable(remote_key_code key)
{
    return repeatable[key];
}

void drv_front_set_repeat_delay(uint16_t ms)
{
    hold_delay_ms = ms ? ms : DEFAULT_HOLD_DELAY_MS;
}

void send_key_message(remote_key_code key)
{
    front_trace("\r\n & send_key_message %x%s\r\n", key, keys_blocked ? " (blocked)" : "");
    if (!keys_blocked)
        front_send_key_to_ui(key);
}

void drv_front_post_key(remote_key_code key)
{
    send_key_message(key);
}

void drv_front_block_keys()
{
    keys_blocked = true;
}

void drv_front_unblock_keys()
{
    keys_blocked = false;
}
