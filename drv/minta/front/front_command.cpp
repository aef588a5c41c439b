// The commands that the main processor sends to the front panel.
#include <algorithm>
#include <initializer_list>

#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "drv/minta/front/front_link.h"

namespace
{

/// Long enough for front_tx to empty a full queue.
constexpr int VITAL_WAIT_TICKS = 1000 / OS_TICK_MS;

// Segments are active low.
constexpr uint8_t BLANK_SEGMENTS = 0xFF;
constexpr uint8_t DIGIT_SEGMENTS[10] = {0xC0, 0xF9, 0xA4, 0xB0, 0x99, 0x92, 0x82, 0xF8, 0x80, 0x98};
// Indexed by distance from A, for both cases of a letter. An entry equal to BLANK_SEGMENTS leaves
// the place dark.
constexpr uint8_t LETTER_SEGMENTS[26] = {
    0xA0, 0x83, 0xC6, 0xA1, 0x86, 0x8E, 0x90, 0x89, 0xCF, 0xF0, 0xFF, 0xC7, 0xB6, // A-M
    0xAB, 0xA3, 0x8C, 0xFF, 0xAF, 0xFF, 0x87, 0xC1, 0xE3, 0xBF, 0xFF, 0x91, 0xFF, // N-Z
};

// The range checks keep each index inside its table: 'c' gives entry 2. A character outside the
// three ranges, a negative one included, falls through to blank.
uint8_t segments_of(char character)
{
    if (character >= '0' && character <= '9')
        return DIGIT_SEGMENTS[character - '0'];
    if (character >= 'A' && character <= 'Z')
        return LETTER_SEGMENTS[character - 'A'];
    if (character >= 'a' && character <= 'z')
        return LETTER_SEGMENTS[character - 'a'];
    return BLANK_SEGMENTS;
}

uint8_t alarm_wire_code(int kind)
{
    for (const front_alarm_code &code : FRONT_ALARM_CODES) {
        if (code.kind == kind)
            return code.wire;
    }
    // A kind without a table entry goes out as 0; the alarm command is still sent.
    return 0;
}

using packet_body = std::initializer_list<uint8_t>;

// By default a full queue fails the command at once instead of holding up the caller.
int send(packet_body body, int ticks = OS_NO_WAIT)
{
    return front_post_packet(body, ticks);
}

void trace_sender(const char *sender)
{
    front_trace("\r\n & %s", sender);
}

// Traces before posting, so a trace line shows that the command was requested, not that it found
// room in the queue.
int send_traced(const char *sender, packet_body body)
{
    trace_sender(sender);
    return send(body);
}

/// For the commands whose loss would make the receiver miss a recording.
int send_vital(const char *sender, packet_body body)
{
    // Can block the calling task for up to a second. Success means that the packet was queued, not
    // that the microcontroller has acted on it.
    const int result = send(body, VITAL_WAIT_TICKS);
    if (result != 0)
        kernel::printf("ERROR: %s: the command was not sent\n", sender);
    return result;
}

} // namespace

int drv_front_send_date(uint8_t weekday, uint8_t language)
{
    return send_traced(__func__, {FRONT_CMD_DATE, weekday, language});
}

int drv_front_send_ack()
{
    return send_traced(__func__, {FRONT_CMD_ACK});
}

int drv_front_send_key_available()
{
    return send_traced(__func__, {FRONT_CMD_KEY_AVAILABLE});
}

int drv_front_send_power_ac_pre_timer_clear()
{
    return send_traced(__func__, {FRONT_CMD_AC_PRE_TIMER_CLEAR});
}

int drv_front_send_ac_power_restart()
{
    return send_traced(__func__, {FRONT_CMD_AC_POWER_RESTART});
}

int drv_front_send_version_req()
{
    return send({FRONT_CMD_VERSION});
}

int drv_front_send_power_type_req()
{
    return send({FRONT_CMD_POWER_TYPE});
}

int drv_front_send_power_off()
{
    trace_sender(__func__);
    return send_vital(__func__, {FRONT_CMD_POWER_OFF});
}

int drv_front_send_ac_prepower_state(int state)
{
    // Any state but 1 is sent as 0.
    return send_traced(__func__, {FRONT_CMD_AC_PREPOWER_STATE, state == 1, remote_system_code});
}

int drv_front_send_power_off_wait()
{
    return send_traced(__func__, {FRONT_CMD_POWER_OFF_WAIT});
}

int drv_front_send_cmd_b4()
{
    return send_traced("drv_front_send_power_off_wait", {FRONT_CMD_STAY_ON});
}

int drv_front_send_min_time_req()
{
    return send_traced(__func__, {FRONT_CMD_MINUTE});
}

int drv_front_send_full_time_req()
{
    return send_traced(__func__, {FRONT_CMD_FULL_TIME});
}

int drv_front_send_full_time_set(uint8_t year, uint8_t month, uint8_t day, uint8_t hour,
                                 uint8_t minute, uint8_t)
{
    trace_sender(__func__);
    // December goes out as November, and the stored carry is what tells the two apart. Setting 24
    // December sends month 11 and stores true; a later date in January sends month 1 and stores
    // false, which clears the old carry.
    const bool december = month == FRONT_DECEMBER;
    const int result = send_vital(
        __func__, {FRONT_CMD_SET_TIME, year, december ? FRONT_NOVEMBER : month, day, hour, minute});
    // The bit describes the microcontroller's clock, so it stays when that was not set.
    if (result == 0)
        front_store_month_carry(december);
    return result;
}

int drv_front_send_clear_alarm_time()
{
    trace_sender(__func__);
    return send_vital(__func__, {FRONT_CMD_CLEAR_ALARM});
}

int drv_front_send_set_alarm_time(uint32_t minutes, int kind)
{
    front_trace("\r\n & %s %ld, %d", __func__, static_cast<long>(minutes), kind);
    uint8_t count[4];
    // The count travels with its most significant byte first, so 300 minutes become 00 00 01 2C. A
    // count of 0 is raised to 1 here, while the trace above shows the value as given.
    put_be32(count, std::max<uint32_t>(minutes, 1));
    return send_vital(__func__, {FRONT_CMD_SET_ALARM, alarm_wire_code(kind), count[0], count[1],
                                 count[2], count[3]});
}

int drv_front_send_display(const char *text)
{
    uint8_t segments[FRONT_DISPLAY_LENGTH];
    for (uint8_t &place : segments)
        place = segments_of(*text ? *text++ : ' ');
    return drv_front_send_display_raw(segments);
}

// Reads exactly FRONT_DISPLAY_LENGTH bytes, so the caller must supply that many.
int drv_front_send_display_raw(const uint8_t *segments)
{
    return send({FRONT_CMD_DISPLAY, segments[0], segments[1], segments[2], segments[3]});
}

int drv_front_send_rotate()
{
    // Without a time limit the call cannot fail for lack of room, but it blocks its task until
    // front_tx has taken a packet from a full queue.
    return send({FRONT_CMD_ROTATE}, OS_WAIT_FOREVER);
}
