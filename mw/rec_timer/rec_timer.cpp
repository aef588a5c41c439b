// The task rec_timer: list changes for the UI, the start of due reserved recordings, the wake-up
// alarm and the front panel's timer notices.
#include "mw/rec_timer/rec_timer.h"

#include <cstring>

#include "drv/common/calendar/calendar.h"
#include "drv/common/msg/msg.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/front/front.h"
#include "mw/db/fields.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/dvr/dvr.h"
#include "mw/power/power_manager.h"
#include "mw/pxf/pxf.h"
#include "mw/rec_timer/rec_timer_internal.h"
#include "mw/time/time_manager.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr int TASK_PRIORITY = 20;
constexpr int TASK_STACK_BYTES = 40960;
constexpr int RECEIVE_TIMEOUT_MS = 1000;
/// Scheduler steps between two sweeps for items whose end has passed.
constexpr uint32_t SWEEP_STEPS = 63;
/// Scheduler steps that a start may go unanswered.
constexpr uint8_t START_COUNTDOWN = 20;
constexpr uint16_t START_WAKEUP_MS = 1500;
/// The alarm wakes the receiver so many minutes before the start.
constexpr int ALARM_LEAD_MINUTES = 2;
/// Scheduler steps after the clock became valid that a start waits for its seconds from the
/// network's time: the front panel's clock keeps only its minute across a loss of the mains, and a
/// recording's length is fixed from the clock at its start. The network sends its time at least
/// every 30 s; without it the start goes ahead on the clock as it is.
constexpr uint32_t EXACT_CLOCK_WAIT_STEPS = 30;

/// The task's state; the flags are set by other tasks and read here.
struct rec_timer_state {
    uint8_t enabled;        ///< start-up is over
    uint8_t time_valid;     ///< the time manager has a clock
    uint32_t tick;          ///< scheduler steps since the last sweep
    uint32_t inexact_steps; ///< scheduler steps with a valid clock whose seconds are not known
};

rec_timer_state rt;

int local_time(uint16_t *mjd, uint16_t *minute)
{
    uint8_t hour, min;
    const int result =
        time_get_local_date_time(mjd, nullptr, nullptr, nullptr, &hour, &min, nullptr, nullptr);
    if (result == 0)
        *minute = static_cast<uint16_t>(hour * MINUTES_PER_HOUR + min);
    return result;
}

bool entry_used(const reserved_rec_entry &entry)
{
    return rr_is_used(entry.item);
}

/// Under the list semaphore: every entry whose end has passed goes idle and on to its next date.
void rec_timer_drop_expired()
{
    uint32_t now;
    if (!rr_now(&now))
        return;
    reserved_rec_lock();
    // Each step sorts the list, so the expired items are noted first and then found again.
    struct key {
        uint16_t channel;
        uint32_t start, end;
    };
    static key expired[RR_MAX_ITEMS];
    int n = 0;
    for (const reserved_rec_entry &entry : reserved_rec_list)
        if (entry_used(entry) && rr_get_end(entry.item) < now)
            expired[n++] = {rr_get_channel(entry.item), rr_get_start(entry.item),
                            rr_get_end(entry.item)};
    for (int k = 0; k < n; ++k) {
        const uint8_t i =
            reserved_rec_find_index(expired[k].channel, expired[k].start, expired[k].end);
        if (i == RR_NONE)
            continue;
        reserved_rec_list[i].status = RR_IDLE;
        update_reserved_rec_date(i);
    }
    reserved_rec_unlock();
}

void rec_timer_start_countdown(reserved_rec_entry &entry)
{
    if (entry.countdown == 0) {
        entry.status = RR_IDLE;
        return;
    }
    if (entry.countdown-- == 1)
        entry.status = RR_IDLE;
}

/// The idle entry due now, the least tried first and else the first in list order; RR_NONE.
uint8_t rec_timer_next_due(uint32_t now)
{
    uint8_t best = RR_NONE;
    for (int i = 0; i < RR_MAX_ITEMS; ++i) {
        const reserved_rec_entry &entry = reserved_rec_list[i];
        if (!entry_used(entry) || entry.status != RR_IDLE || rr_get_start(entry.item) > now ||
            now >= rr_get_end(entry.item))
            continue;
        if (best == RR_NONE || entry.attempts < reserved_rec_list[best].attempts)
            best = static_cast<uint8_t>(i);
    }
    return best;
}

/// The scheduler step, once a second.
void rec_timer_tick()
{
    if (!rt.enabled || !rt.time_valid)
        return;
    if (++rt.tick >= SWEEP_STEPS) {
        rec_timer_drop_expired();
        rt.tick = 0;
    }
    for (reserved_rec_entry &entry : reserved_rec_list) {
        if (entry_used(entry) && entry.status == RR_STARTING) {
            rec_timer_start_countdown(entry);
            return;
        }
    }
    if (rt.inexact_steps < EXACT_CLOCK_WAIT_STEPS && !rt_ops.clock_exact()) {
        ++rt.inexact_steps;
        return;
    }
    uint32_t now;
    if (!rr_now(&now))
        return;
    const uint8_t i = rec_timer_next_due(now);
    if (i == RR_NONE)
        return;
    reserved_rec_entry &entry = reserved_rec_list[i];
    kernel::printf("reserved rec start : id=%d, Ch_idx=%d, retry_count=%d\n", i,
                   rr_get_channel(entry.item), entry.attempts);
    entry.status = RR_STARTING;
    entry.countdown = START_COUNTDOWN;
    ++entry.attempts;
    rt_ops.hdd_wakeup(0, START_WAKEUP_MS);
    rt_ops.send_dvr(MSG_DVR_RESERVED_REC_DUE, address_of(entry.item), 0, 0, 0);
}

void rec_timer_start_result(uint32_t code, uint8_t *copy)
{
    if (!copy) {
        kernel::printf("error (0x%x) list_index : no item\n", code);
        return;
    }
    const uint16_t channel = rr_get_channel(copy);
    const uint8_t i = reserved_rec_find_by_channel(0, channel);
    if (i == RR_NONE) {
        kernel::printf("error (0x%x) list_index : ch_index(%d) list_index(%d)\n", code, channel,
                       RR_NONE);
    } else {
        reserved_rec_entry &entry = reserved_rec_list[i];
        switch (code) {
        case RTM_START_OK:
            entry.status = RR_RECORDING;
            entry.countdown = 0;
            entry.attempts = 0;
            break;
        case RTM_START_BUSY:
            entry.countdown = 0;
            break;
        case RTM_START_RETRY:
            entry.countdown = START_COUNTDOWN;
            break;
        case RTM_START_DONE:
            reserved_rec_lock();
            entry.status = RR_IDLE;
            update_reserved_rec_date(i);
            reserved_rec_unlock();
            rec_timer_set_next_alarm(1);
            break;
        default:
            break;
        }
    }
    std::memset(copy, 0, RR_ITEM_BYTES);
}

/// The end of a reserved recording: the entry found by `mode` goes idle and on to its next date.
void recording_over(uint16_t channel, uint8_t mode, int error)
{
    const uint8_t i = reserved_rec_find_by_channel(mode, channel);
    if (i == RR_NONE) {
        kernel::printf("error %d list_index : ch_index(%d) list_index(%d)\n", error, channel,
                       RR_NONE);
        return;
    }
    reserved_rec_list[i].status = RR_IDLE;
    update_reserved_rec_date(i);
}

/// The entry a request names: the one with the channel, start and end of `reference` when the
/// request carries one (RR_NONE, with a line, when none has), else the index as sent.
uint32_t entry_of(uint32_t index, const uint8_t *reference, const char *request)
{
    if (!reference)
        return index;
    uint8_t found = RR_NONE;
    if (reserved_rec_find(reference, &found))
        return found;
    kernel::printf("%s entry gone - ch %d\n", request, rr_get_channel(reference));
    return RR_NONE;
}

/// The list changes, each under the list semaphore and followed by the alarm.
void rec_timer_dispatch(uint32_t code, uint8_t *item, uint32_t value, const uint8_t *flags,
                        const uint8_t *reference = nullptr)
{
    reserved_rec_lock();
    switch (code) {
    case MSG_RTM_ADD_ITEM:
        if (item)
            reserved_rec_item_add(item);
        kernel::free(item);
        break;
    case MSG_RTM_EDIT_ITEM:
        if (item && reference)
            reserved_rec_item_edit_of(item, reference);
        else if (item)
            reserved_rec_item_edit(item, static_cast<uint16_t>(value));
        kernel::free(item);
        break;
    case MSG_RTM_DELETE_MARKED:
        if (flags) {
            uint8_t copy[RR_MAX_ITEMS];
            std::memcpy(copy, flags, sizeof copy);
            if (reference)
                reserved_rec_delete_marked_of(copy, reference);
            else
                reserved_rec_delete_marked(copy);
        }
        rt_ops.send_ui(MSG_UI_RTM_DELETED, 0, 0, 0, 0, OS_WAIT_FOREVER);
        break;
    case MSG_RTM_DELETE_ITEM:
    case MSG_RTM_DELETE_ITEM_2: {
        const uint32_t index = entry_of(value, reference, "reserved_rec_item_delete()");
        if (index != RR_NONE)
            reserved_rec_item_delete(static_cast<uint16_t>(index), 1);
        rt_ops.send_ui(MSG_UI_RTM_DELETED, 0, 0, 0, 0, OS_WAIT_FOREVER);
        break;
    }
    case MSG_RTM_REC_ENDED:
        recording_over(static_cast<uint16_t>(value), 1, 3);
        break;
    case MSG_RTM_REC_STOPPED:
        recording_over(static_cast<uint16_t>(value), 0, 5);
        break;
    case MSG_RTM_REC_DONE:
        recording_over(static_cast<uint16_t>(value), 2, 4);
        break;
    default:
        break;
    }
    reserved_rec_unlock();
    rec_timer_set_next_alarm(1);
}

void set_item_time(uint32_t index, uint32_t start, uint32_t end, const uint8_t *reference)
{
    index = entry_of(index, reference, "set_item_time()");
    // A free entry keeps the free times: with others it would end the list early.
    if (index < RR_MAX_ITEMS && entry_used(reserved_rec_list[index])) {
        rr_set_start(reserved_rec_list[index].item, start);
        rr_set_end(reserved_rec_list[index].item, end);
    }
    reserved_rec_save();
    rt_ops.send_ui(MSG_UI_RTM_CHANGED, 0, 0, 0, 0, OS_WAIT_FOREVER);
}

void front_timer_notice(uint32_t type, uint32_t value)
{
    kernel::printf("record timer notify : type = %d\n", type);
    if (!rt.enabled)
        kernel::printf("first notify %d\n", value);
    const uint8_t state = rt_ops.power_state();
    if (state == PWR_STATE_PASSIVE_STANDBY && type == 1)
        rt_ops.send_power(MSG_PWR_TIMER_ON, 0, 0, 0, 0);
    else if (state != PWR_STATE_PASSIVE_STANDBY && type == 0)
        rt_ops.send_power(MSG_PWR_STANDBY, 0, 0, 0, 0);
}

void handle(const manager_msg &message)
{
    switch (message.code) {
    case MSG_RTM_ADD_ITEM:
        rec_timer_dispatch(message.code, pointer_to<uint8_t>(message.p1), 0, nullptr);
        break;
    case MSG_RTM_EDIT_ITEM:
        rec_timer_dispatch(message.code, pointer_to<uint8_t>(message.p1), message.p2, nullptr,
                           pointer_to<uint8_t>(message.p3));
        break;
    case MSG_RTM_DELETE_MARKED:
        rec_timer_dispatch(message.code, nullptr, 0, pointer_to<uint8_t>(message.p1),
                           pointer_to<uint8_t>(message.p2));
        break;
    case MSG_RTM_DELETE_ITEM_2:
        rec_timer_dispatch(message.code, nullptr, message.p1 & 0xFFFF, nullptr,
                           pointer_to<uint8_t>(message.p4));
        break;
    case MSG_RTM_DELETE_ITEM:
    case MSG_RTM_REC_ENDED:
    case MSG_RTM_REC_STOPPED:
    case MSG_RTM_REC_DONE:
        rec_timer_dispatch(message.code, nullptr, message.p1 & 0xFFFF, nullptr);
        break;
    case MSG_RTM_SET_ITEM_TIME:
        set_item_time(message.p1, message.p2, message.p3, pointer_to<uint8_t>(message.p4));
        break;
    case MSG_RTM_START_RESULT:
        rec_timer_start_result(message.p1, pointer_to<uint8_t>(message.p2));
        break;
    case MSG_RTM_TIME_SET:
        rt.time_valid = 1;
        rec_timer_set_next_alarm(1);
        rec_timer_drop_expired();
        break;
    case MSG_RTM_FRONT_TIMER_NOTIFY:
        front_timer_notice(message.p1, message.p2);
        break;
    default:
        kernel::printf("Unkonw message (RecTimerManager) : 0x%08x\n", message.code);
        break;
    }
}

void RecTimerManager(uint32_t)
{
    // The step runs once a second also while messages keep coming (a playing stream's time
    // notices would otherwise hold back due starts and retries for as long as they come).
    const uint32_t step_ticks = static_cast<uint32_t>(sysClkRateGet());
    uint32_t last_step = tickGet();
    for (;;) {
        manager_msg message;
        const int result =
            os_receive_msg(qid_rec_tmr_manager, &message, sizeof message, RECEIVE_TIMEOUT_MS);
        if (result >= 0)
            handle(message);
        else if (result != -2)
            kernel::printf("ERROR: os_receive_msg(RecTimerManager) : [%d]", result);
        if (result == -2 || tickGet() - last_step >= step_ticks) {
            last_step = tickGet();
            reserved_rec_retry_write();
            rec_timer_tick();
        }
    }
}

} // namespace

rec_timer_ops rt_ops = {
    local_time,
    drv_fs_read_reserved_rec,
    drv_fs_write_reserved_rec,
    [] { return hdd != nullptr && file_system_mounted != 0; },
    zel_dvr_hdd_wakeup,
    db_get_channel_tp_index,
    zel_dvr_is_recording,
    [](int slot) -> const record_file_info * { return &record_file[slot]; },
    dvr_stop_descramble_records,
    zel_send_msg_to_ui_manager,
    zel_send_msg_to_dvr_manager,
    zel_send_msg_to_power_manager,
    drv_front_send_set_alarm_time,
    drv_front_send_clear_alarm_time,
    pwr_get_state,
    [](int ms) { os_delay(ms); },
    [] { return get_gmt_usage() == 0 || time_is_network_time() != 0 || db_is_factory_test_db(); },
};

int rec_timer_manager_init()
{
    rt.enabled = 0;
    rt.time_valid = 0;
    rt.inexact_steps = 0;
    reserved_rec_load();
    if (reserved_rec_create_semaphore() &&
        os_create_task("rec_timer", RecTimerManager, 0, TASK_PRIORITY, TASK_STACK_BYTES,
                       MANAGER_QUEUE_DEPTH, sizeof(manager_msg), &qid_rec_tmr_manager))
        return 0;
    kernel::printf("RECTIMER MGR task create fail\n");
    return -1;
}

void rec_timer_enable()
{
    rt.enabled = 1;
}

uint32_t rec_timer_set_next_alarm(uint8_t arm)
{
    uint32_t now;
    if (!rr_now(&now)) {
        kernel::printf("time is not setting\n");
        return 0;
    }
    const uint8_t count = reserved_rec_get_count();
    int i = 0;
    while (i < RR_MAX_ITEMS &&
           !(entry_used(reserved_rec_list[i]) && rr_get_start(reserved_rec_list[i].item) <= now))
        ++i;
    int n = 0;
    if (i == RR_MAX_ITEMS || count == 1) {
        n = 0;
    } else if (count > 1 && i + 1 < RR_MAX_ITEMS) {
        // Entry i has started: the alarm is for whichever of it and the next goes on longer.
        const uint32_t end_i = rr_get_end(reserved_rec_list[i].item);
        const uint32_t end_next = rr_get_end(reserved_rec_list[i + 1].item);
        n = end_i == end_next ? i + 2 : end_i > end_next ? i : i + 1;
    } else {
        n = i;
    }
    if (count == 0 || count == RR_NONE) {
        if (arm)
            rt_ops.clear_alarm();
        return 0;
    }
    if (n >= RR_MAX_ITEMS || !entry_used(reserved_rec_list[n]))
        return 0;
    // The alarm is the next start less the lead; the gap after a running recording is already
    // in that difference.
    const uint32_t start = rr_get_start(reserved_rec_list[n].item);
    int minutes = (rr_date(start) - rr_date(now)) * MINUTES_PER_DAY + rr_minute(start) -
                  rr_minute(now) - ALARM_LEAD_MINUTES;
    if (minutes < 1)
        minutes = 1;
    if (arm)
        rt_ops.set_alarm(static_cast<uint32_t>(minutes), FRONT_ALARM_RECORDING);
    return static_cast<uint32_t>(minutes);
}

uint32_t rec_timer_minutes_to_next()
{
    return rec_timer_set_next_alarm(0);
}
