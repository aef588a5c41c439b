// The packets from the front panel, and the copy of its clock.
#include <algorithm>

#include "drv/common/calendar/calendar.h"
#include "drv/common/util/endian.h"
#include "drv/minta/front/front.h"
#include "drv/minta/front/front_dispatch.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/front/front_link.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint8_t UNSET = 0xFF;
constexpr int CLOCK_NOT_SET = 255;
constexpr int FULL_CLOCK_BYTES = 5;
constexpr uint8_t JANUARY = 1;
constexpr uint8_t FEBRUARY = 2;

struct {
    date_ymd date{UNSET, 0, 0, 0};
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint16_t mjd = 0;
} front_clock;

uint8_t power_type = FRONT_POWER_TYPE_UNKNOWN;

const uint8_t *const payload = &front_current_packet[FRONT_PKT_PAYLOAD];

bool date_exists(const date_ymd &date)
{
    // The month table's February follows the local year, which need not be this one. A month out of
    // range has no days.
    const int february_days = date.year % 4 == 0 ? 29 : 28;
    const int days = date.month == FEBRUARY ? february_days : month_length_get(date.month);
    return date.day >= 1 && date.day <= days;
}

void handle_minute_tick(int length)
{
    const uint8_t minute = payload[0];
    // Line noise must not get into the clock.
    if (length <= FRONT_PKT_PAYLOAD || minute >= MINUTES_PER_HOUR)
        return;

    // Only a full clock can set the copy: counting an unset one past midnight would invent a date.
    if (front_clock.date.year != UNSET) {
        front_clock.minute = minute;
        if (minute == 0) {
            front_clock.hour = (front_clock.hour + 1) % HOURS_PER_DAY;
            if (front_clock.hour == 0)
                mjd_to_ymd(&front_clock.date, ++front_clock.mjd);
        }
    }
    front_tell_minute_tick();
}

void handle_full_clock(int length)
{
    if (std::count(payload, payload + FULL_CLOCK_BYTES, UNSET) != 0) {
        front_trace("\r\n*(dlw) get time error.. 0xff... ");
        return;
    }
    date_ymd date{payload[0], payload[1], payload[2], 0};
    const uint8_t hour = payload[3];
    const uint8_t minute = payload[4];

    const bool carry = front_month_carry_setting();
    const bool in_december = carry && date.month == FRONT_NOVEMBER;
    const bool past_december = carry && date.month == FRONT_DECEMBER;
    if (in_december) {
        date.month = FRONT_DECEMBER;
    } else if (past_december) {
        date.year++;
        date.month = JANUARY;
    }

    // Line noise must reach neither the clock nor the month-carry bit.
    if (length < FRONT_PKT_PAYLOAD + FULL_CLOCK_BYTES || !date_exists(date) ||
        hour >= HOURS_PER_DAY || minute >= MINUTES_PER_HOUR)
        return;

    date_ymd normalised = date;
    date.weekday = ymd_to_weekday(&normalised);
    front_clock = {date, hour, minute, ymd_to_mjd(&date)};
    front_trace("\r\n & (front) year %d, month %d, date %d, hour %d, min %d, day %d", date.year,
                date.month, date.day, hour, minute, date.weekday);

    // Without the bit the next reading of month 12 would be last year's December, so in January the
    // microcontroller is set right. That clears the bit as well.
    if (past_december)
        drv_front_send_full_time_set(date.year, date.month, date.day, hour, minute, 0);
    else
        front_store_month_carry(in_december);

    front_tell_full_clock();
}

/// Nothing waits for an acknowledgement.
void front_handle_ack() {}

void TimerHandler()
{
    for (const front_alarm_code &code : FRONT_ALARM_CODES) {
        if (code.wire == payload[0])
            front_tell_alarm(code.kind, payload[1]);
    }
}

/// A command that is not listed here is ignored.
void handle_command(uint8_t command, int length)
{
    switch (command) {
    case FRONT_CMD_VERSION:
        kernel::printf("version received: ver = 0x%04x\n", be16(payload));
        break;
    case FRONT_CMD_POWER_TYPE:
        power_type = payload[0];
        break;
    case FRONT_EVENT_POWER_KEY:
        front_tell_power_key();
        break;
    case FRONT_EVENT_AC_PREPOWER_QUERY:
        drv_front_send_ac_prepower_state(front_ac_prepower_setting());
        break;
    case FRONT_CMD_MINUTE:
        handle_minute_tick(length);
        break;
    case FRONT_CMD_FULL_TIME:
        handle_full_clock(length);
        break;
    case FRONT_EVENT_ALARM:
        TimerHandler();
        break;
    }
}

} // namespace

void front_dispatch(int length)
{
    const uint8_t command = front_current_packet[FRONT_PKT_COMMAND];
    switch (command & FRONT_GROUP_MASK) {
    case FRONT_GROUP_ACK:
        front_handle_ack();
        break;
    case FRONT_GROUP_INFO:
    case FRONT_GROUP_POWER:
    case FRONT_GROUP_TIME:
    case FRONT_GROUP_ALARM:
        handle_command(command, length);
        break;
    case FRONT_GROUP_REMOTE_KEY:
    case FRONT_GROUP_FRONT_KEY:
        if (front_keys_enabled())
            front_handle_key(length);
        break;
    default:
        kernel::printf("\r\n & It's not protocol packet from front micom ");
        for (uint8_t byte : front_current_packet)
            kernel::printf(" %02x", byte);
        kernel::printf("\r\n");
    }
}

int drv_front_get_time(uint8_t *year, uint8_t *month, uint8_t *day, uint8_t *hour, uint8_t *minute,
                       uint8_t *weekday)
{
    if (front_clock.date.year == UNSET)
        return CLOCK_NOT_SET;
    *year = front_clock.date.year;
    *month = front_clock.date.month;
    *day = front_clock.date.day;
    *hour = front_clock.hour;
    *minute = front_clock.minute;
    *weekday = front_clock.date.weekday;
    return 0;
}

uint8_t drv_front_get_power_type()
{
    return power_type;
}

void front_store_month_carry(bool carry)
{
    if (carry != (front_month_carry_setting() != 0))
        front_set_month_carry_setting(carry);
}
