// The over-the-air update check: its candidate PIDs, its timer and the stored version.
#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/minta/demux/drv_demux_table.h"
#include "drv/minta/front/front.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/channel/channel.h"
#include "mw/db/ota_block.h"
#include "mw/db/settings.h"
#include "mw/ota/ota.h"
#include "mw/ota/ota_state.h"
#include "mw/si/si.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint16_t NO_CHECK_DATE = 0xFFFF;
constexpr int DEMUX = 0;

int notify_ui(uint32_t code, uint32_t p1)
{
    return zel_send_msg_to_ui_manager(code, p1, 0, 0, 0, OS_WAIT_FOREVER);
}

os_sem_id lock_semaphore = 0;

// Sets ticks and active together. A countdown left at 0 would otherwise run out on the first tick
// after it became active.
void reset_countdowns()
{
    ota_state.section = {OTA_SECTION_TICKS, true};
    ota_state.progress = {OTA_PROGRESS_TICKS, true};
    ota_state.block = {OTA_BLOCK_TICKS, true};
}

/// Counts down; true when it has run out while active.
bool expired(ota_countdown &countdown)
{
    // Counts while inactive too and stays at 0. From 2 active ticks, the first call returns false
    // and the second true.
    if (countdown.ticks > 0)
        --countdown.ticks;
    return countdown.active && countdown.ticks == 0;
}

} // namespace

// The update code reaches the demux, the tuner display and the UI through this table. ota_ops is a
// writable copy, so an entry can be replaced without touching the callers.
const ota_ops_table ota_default_ops = {
    .pid_count = si_get_ota_pid_count,
    .pid = si_get_ota_pid,
    .start_pid = zel_channel_start_ota,
    .stop_pid = si_request_stop_ota,
    .stop_reception = drv_demux_stop_ota,
    .notify_ui = notify_ui,
    .front_display = drv_front_send_display,
    .stream_buffer = drv_video_get_stream_buffer,
};
ota_ops_table ota_ops = ota_default_ops;

ota_check_state ota_state;

// The lock is a binary semaphore and cannot be taken twice by one task. ota_next_pid(),
// ota_end_check() and ota_check_stop() therefore do not take it themselves; their callers hold it.
ota_lock::ota_lock()
{
    // Made at the first use; preemption is off meanwhile, so two first users make one.
    taskLock();
    if (lock_semaphore == 0)
        lock_semaphore = os_create_binary_semaphore();
    taskUnlock();
    os_wait_semaphore(lock_semaphore, OS_WAIT_FOREVER);
}

ota_lock::~ota_lock()
{
    os_signal_semaphore(lock_semaphore);
}

void ota_version_clear()
{
    ota_set_sw_version(0);
    ota_set_sw_version2(0);
    set_last_ota_check_date(NO_CHECK_DATE);
}

void ota_check_stop()
{
    ota_state.section.active = ota_state.progress.active = ota_state.block.active = false;
    // The handle is tested because a stop also comes when no timer was made, as at the start of
    // the first check.
    if (ota_state.timer != 0 && ota_state.timer != TIMER_HANDLE_DELETED) {
        os_timer_stop(ota_state.timer);
        os_timer_delete(&ota_state.timer);
    }
    ota_state.pid_index = 0;
    // Marks that no check runs: later ticks and sections return at once.
    ota_state.tp = OTA_NO_TP;
    ota_set_command_flag(0);
    ota_set_jump_flag(0);
}

// Gives up the current PID and starts the next, or ends the check after the last. pid_index is the
// one to try next, not the one being received.
void ota_next_pid()
{
    ota_release_modules();
    reset_countdowns();
    ota_state.errors = 0;
    ota_state.state = ota_download_state::Idle;
    // Needs the transponder, so it comes before ota_check_stop() clears it.
    ota_ops.stop_pid(DEMUX, ota_state.tp);

    if (ota_state.pid_index < ota_state.pid_count) {
        ota_state.current_pid = ota_ops.pid(ota_state.pid_index++);
        ota_ops.start_pid(DEMUX, ota_state.tp, ota_state.current_pid);
        return;
    }
    // The other results that take_dsi() and finish() set have already been reported there, so a
    // second message is not sent.
    if (ota_state.result == OTA_RESULT_NONE || ota_state.result == OTA_RESULT_GIVEN_UP) {
        ota_ops.notify_ui(ota_state.mode == OTA_MODE_CHECK_MANUAL ? MSG_UI_OTA_NOTHING_FOUND_MANUAL
                                                                  : MSG_UI_OTA_NOTHING_FOUND,
                          0);
    }
    ota_check_stop();
}

void ota_end_check()
{
    // With the index at the end, ota_next_pid() stops reception and ends the check instead of
    // starting another PID.
    ota_state.pid_index = ota_state.pid_count;
    // Also after a write, which stopped the countdowns: a running check is one with a transponder.
    if (ota_state.tp != OTA_NO_TP)
        ota_next_pid();
}

void ota_check_start(uint16_t tp, uint8_t mode)
{
    const ota_lock lock;
    // A download being written finishes first; it ends its check itself.
    if (ota_state.writing)
        return;
    ota_check_stop();
    const uint16_t count = ota_ops.pid_count();
    if (count == 0) {
        ota_ops.notify_ui(MSG_UI_OTA_NOTHING_FOUND_MANUAL, 0);
        return;
    }
    if (os_timer_create(&ota_state.timer, TIMER_PERIODIC, ota_check_tick, "ota_check_timer") != 0) {
        kernel::printf("ota_timer timer_create fail (%p)\r\n",
                       reinterpret_cast<void *>(ota_check_tick));
        return;
    }
    // A tick that comes before the fields below are set waits for the lock held here.
    os_timer_start(ota_state.timer, OTA_TICK_MS);

    reset_countdowns();
    ota_state.errors = 0;
    ota_state.state = ota_download_state::Idle;
    ota_state.writing = false;
    uint8_t return_value = 0;
    ota_get_info(nullptr, nullptr, &ota_state.sw_version, &ota_state.data_version,
                 &ota_state.transaction_id, nullptr, nullptr, nullptr, &return_value,
                 &ota_state.stored_pid);
    ota_state.result = return_value;
    ota_state.mode = mode;
    ota_state.pid_count = count;

    // The stored PID first; it may come again in the normal order.
    ota_state.pid_index = 1;
    // Without a stored match, pid(0) runs now and pid(1) is next. With a match, the index returns
    // to 0: for a stored PID in third place the order is third, first, second, third.
    ota_state.current_pid = ota_ops.pid(0);
    for (uint16_t i = 0; i < count; ++i) {
        if (ota_ops.pid(i) == ota_state.stored_pid) {
            ota_state.current_pid = ota_state.stored_pid;
            ota_state.pid_index = 0;
            break;
        }
    }
    ota_state.tp = tp;
    ota_ops.start_pid(DEMUX, tp, ota_state.current_pid);
}

// Ends a running check, since the index is put at the end first. The progress countdown is
// inactive when no check runs and during a write, so neither is disturbed.
void ota_check_resume()
{
    const ota_lock lock;
    ota_state.pid_index = ota_state.pid_count;
    if (ota_state.progress.active)
        ota_next_pid();
}

void ota_check_tick()
{
    const ota_lock lock;
    if (ota_state.tp == OTA_NO_TP || ota_state.writing)
        return;
    // Each countdown is counted; one that ran out gives the PID up, which resets them all.
    const bool section = expired(ota_state.section);
    // Evaluated separately and not joined by ||, which would leave the later countdowns uncounted
    // once an earlier one ran out.
    const bool progress = expired(ota_state.progress);
    const bool block = expired(ota_state.block);
    if (section || progress || block) {
        ota_state.result = OTA_RESULT_GIVEN_UP;
        ota_next_pid();
    }
}
