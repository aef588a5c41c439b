// The DVR manager task: record, stop, play and descramble requests, their results, the reserved
// recording's prompt and start, and the periodic search for a recording to descramble.
#include <cstdio>
#include <cstring>

#include "drv/common/msg/msg.h"
#include "mw/db/fields.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_dispatch.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/dvr_state.h"
#include "mw/dvr/rec_name.h"
#include "mw/pxf/pxf.h"
#include "mw/time/time_manager.h"
#include "mw/usb/usb_file.h"
#include "platform/cpu/cpu.h"

namespace
{

// Runs one task that serialises recording, playback and descramble control. Each message goes from
// the receive loop to dispatch, which asks the record or play manager to act; their answers return
// through the same queue and are matched to a slot by the bucket bits in its resource status. Busy
// is raised before most record requests and dropped by the answer, or at once when nothing was
// sent. The handlers share mgr, the record_file slots and the resource masks, so a slot's fields
// must be read before free_slot. When the queue stays empty, counters pace the search for a
// recording to descramble.
constexpr int DVR_MGR_PRIORITY = 18;
constexpr int DVR_MGR_STACK = 10240;
// An empty queue ends the receive after this time, and idle_step counts those returns, so changing
// it also changes how often the descramble search runs.
constexpr int RECEIVE_MS = 20;
// Fixed length that reserved_due copies from the sender's item, so the sender must provide at
// least this many readable bytes.
constexpr int RES_REC_SIZE = 64;
// With the 100 ms delay per try in tshift_discard, this allows about 3 s for the file to be
// closed.
constexpr int DISCARD_TRIES = 30;

/// The record start handed to the record manager by address; one start is in flight at a time.
struct rec_start_request {
    uint16_t channel;
    uint16_t minutes;
    uint8_t lock;
    uint8_t pad[3];
    const char *name;
};
// 2 + 2 + 1 + 3 bytes and a 4-byte pointer make 12, so the layout shared with the record manager
// holds only where pointers have 32 bits.
static_assert(sizeof(rec_start_request) == 12);

struct dvr_mgr_state {
    // Heap copy of the reserved recording being handled. Its address goes out with each start
    // result to the recording timer manager, so it is allocated once and stays in place.
    uint8_t *res_rec_data;
    char instant_rec_name[DVR_NAME_SIZE];
    // Kept here and not on the stack, because the record manager gets its address and may read it
    // after dvr_start_av_record has returned.
    rec_start_request start_request;
    // Steps still to come in ending a time shift. The recording's stop takes one, which also stops
    // the playback, and tshift_discard takes one left over to delete the file; 0 means nothing is
    // pending.
    uint8_t tshift_stop_count;
    // Idle passes within the current period, 0 to 32.
    uint32_t desc_pass;
    // Counts periods of idle passes; a multiple of 300 triggers descramble_check.
    uint32_t desc_period;
};

dvr_mgr_state mgr;

void debug(const char *line)
{
    if (dvrmgr_debug)
        kernel::printf("%s", line);
}

/// Frees a slot and gives its resources back.
void free_slot(uint8_t slot)
{
    record_file_info_init(slot);
    dvr_set_rec_resource_status(slot, 0);
    dvr_update_main_resource();
}

// With wait set, this task stands still until the UI manager's queue takes the message, and no
// other DVR message is handled meanwhile. The send result is not passed on.
void ui_notice(uint32_t code, uint32_t p1, uint32_t p2, bool wait)
{
    zel_send_msg_to_ui_manager(code, p1, p2, 0, 0, wait ? OS_WAIT_FOREVER : OS_NO_WAIT);
}

// Finds the slot whose mask holds the bucket's bit. Buckets 0 to 3 sit at bits 2 to 5, so bucket 1
// is looked up as 1 << 3 = 0x08. Descramble answers use this form because their slots all carry
// the same placeholder channel.
uint8_t slot_of_bucket(uint8_t bucket)
{
    if (bucket > 3)
        return DVR_NO_SLOT;
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot)
        if (dvr_get_rec_resource_status(slot) & (1u << (bucket + 2)))
            return slot;
    return DVR_NO_SLOT;
}

// Needs both the channel and the bucket bit to match, so an answer for a recording whose slot has
// since been freed or reused for another channel finds nothing.
uint8_t slot_of(uint16_t channel, uint8_t bucket)
{
    if (bucket > 3)
        return DVR_NO_SLOT;
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot)
        if (record_file[slot].channel_index == channel &&
            (dvr_get_rec_resource_status(slot) & (1u << (bucket + 2))))
            return slot;
    return DVR_NO_SLOT;
}

void stop_descramble_slots_now()
{
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot) {
        if (record_file[slot].kind != REC_KIND_DESCRAMBLE)
            continue;
        // The stop message carries the slot's resource mask, so it has to go out before free_slot
        // sets that mask to 0. The slot is freed even when the stop was not sent.
        dvr_stop_record_slot(slot, 1);
        free_slot(slot);
        ui_notice(MSG_UI_DVR_REC_STOP_SUCCESS, slot, 0, false);
    }
}

/// After a recording ended: moves the second of two recordings of one transponder next to the
/// first one. Busy stays set until the path result when a move went out.
void repack()
{
    uint16_t old = 0, fresh = 0;
    const uint8_t slot = dvr_realloc_rec_resource(&old, &fresh);
    if (slot == DVR_NO_SLOT)
        return;
    // Busy goes up before the send and comes down again only if the send fails, since then no path
    // result will arrive to clear it.
    dvr_set_busy(1);
    if (zel_send_msg_to_rec_manager(MSG_RMGR_CHANGE_PATH, slot, old, fresh, 0) != 0)
        dvr_set_busy(0);
}

// Called after a recording has stopped or completed: takes one step off the count and stops the
// time-shift playback. With a count of 2, one step remains afterwards for tshift_discard. If the
// playback cannot be stopped the count drops to 0, so a later message does not act on it.
void tshift_step()
{
    if (mgr.tshift_stop_count == 0)
        return;
    --mgr.tshift_stop_count;
    if (!dvr_stop_av_play(0xFFFF)) {
        kernel::printf("stop tshift play fail...\n");
        mgr.tshift_stop_count = 0;
    }
}

// p1 is the channel, p2 the bucket and p3 the file's table index. Only now is the file known, so
// the slot gets its file index here and not when the start was requested.
void record_started(const manager_msg &m)
{
    const uint8_t slot = slot_of(static_cast<uint16_t>(m.p1), static_cast<uint8_t>(m.p2));
    if (slot == DVR_NO_SLOT) {
        kernel::printf("Error, dismatch record_index and bucket...\n");
        dvr_set_busy(0);
        return;
    }
    dvr_set_record_state(slot, 1);
    dvr_update_main_resource();
    dvr_set_record_file_index(slot, static_cast<uint16_t>(m.p3));
    dvr_ui_show_record_number(slot);
    ui_notice(MSG_UI_DVR_REC_START_SUCCESS, m.p3 & 0xFFFF, 0, false);
    dvr_set_busy(0);
    // The flag tells that this start came from the reserved recording, so the timer manager gets
    // its result too. It is cleared first, so that later ordinary starts are not reported as
    // reserved ones.
    if (dvr_is_reserved_rec_prompt()) {
        dvr_set_reserved_rec_prompt(0);
        zel_send_msg_to_rec_timer_manager(MSG_RTM_START_RESULT, RTM_START_OK,
                                          address_of(mgr.res_rec_data), 0, 0);
    }
}

void record_start_failed(const manager_msg &m)
{
    kernel::printf("REC start fail because of 0x%x\n", m.p1);
    uint8_t slot = slot_of(static_cast<uint16_t>(m.p2), static_cast<uint8_t>(m.p3));
    // Without an exact match the first slot holding the channel is taken, whatever its bucket
    // bits, so that the slot reserved for the failed start can still be given back.
    if (slot == DVR_NO_SLOT) {
        for (uint8_t s = 0; s < DVR_RECORD_SLOTS; ++s) {
            kernel::printf("record_file[%d].channel_index %d\n", s, record_file[s].channel_index);
            if (slot == DVR_NO_SLOT && record_file[s].channel_index == m.p2)
                slot = s;
        }
    }
    if (slot == DVR_NO_SLOT) {
        kernel::printf("ERROR, dismatch record_index and bucket...1\n");
        dvr_set_busy(0);
        return;
    }
    free_slot(slot);
    if (dvr_is_reserved_rec_prompt()) {
        dvr_set_reserved_rec_prompt(0);
        // Reason 8 and a full disk finish the reserved recording for the timer manager; any other
        // reason asks it to try again.
        const uint32_t outcome =
            m.p1 == 8 || m.p1 == REC_ERR_DISK_FULL ? RTM_START_DONE : RTM_START_RETRY;
        zel_send_msg_to_rec_timer_manager(MSG_RTM_START_RESULT, outcome,
                                          address_of(mgr.res_rec_data), 0, 0);
    }
    ui_notice(MSG_UI_DVR_REC_START_FAIL, m.p1, 0, true);
    dvr_set_busy(0);
}

// Matches by bucket alone, with p2 as the bucket; p1 is only traced and handed to the UI.
void record_stopped(const manager_msg &m)
{
    uint8_t slot = DVR_NO_SLOT;
    for (uint8_t s = 0; s < DVR_RECORD_SLOTS && slot == DVR_NO_SLOT; ++s) {
        if (dvrmgr_debug)
            kernel::printf("ch:%d, reso:0x%x, p1:%d, p2:%d\n", record_file[s].channel_index,
                           dvr_get_rec_resource_status(s), m.p1, m.p2);
        // The range test comes first, so the shift amount never exceeds 5, whatever value the
        // message holds.
        if (m.p2 <= 3 && (dvr_get_rec_resource_status(s) & (1u << (m.p2 + 2))))
            slot = s;
    }
    if (slot == DVR_NO_SLOT) {
        kernel::printf("ERROR, dismatch record_index and bucket...2\n");
        dvr_set_busy(0);
        return;
    }
    // The timer manager is told before free_slot, because the slot's kind and channel are needed
    // for the message.
    if (record_file[slot].kind == REC_KIND_RESERVED)
        zel_send_msg_to_rec_timer_manager(MSG_RTM_REC_STOPPED, record_file[slot].channel_index, 0,
                                          0, 0);
    free_slot(slot);
    repack();
    dvr_ui_show_current_channel();
    ui_notice(MSG_UI_DVR_REC_STOP_SUCCESS, m.p1, 0, false);
    // The path result of a move just requested is what the screens wait for; the stop itself
    // is done.
    dvr_set_busy(0);
    debug("MSG_DVR_REC_STOP_SUCCESS\n");
    tshift_step();
}

// Handles a recording that ended without a stop answer. Busy is not cleared here, as it may belong
// to another request; only repack may raise it for a move.
void record_complete(const manager_msg &m)
{
    kernel::printf("MSG_DVR_REC_COMPLETE(%d, %d, mode:%d)\n", m.p1, m.p2, zel_dvr_get_play_mode());
    const uint8_t slot = slot_of(static_cast<uint16_t>(m.p1), static_cast<uint8_t>(m.p2));
    if (slot == DVR_NO_SLOT) {
        kernel::printf("ERROR, dismatch record_index and bucket...3\n");
        return;
    }
    if (record_file[slot].kind == REC_KIND_RESERVED)
        zel_send_msg_to_rec_timer_manager(MSG_RTM_REC_ENDED, record_file[slot].channel_index, 0, 0,
                                          0);
    else if (record_file[slot].kind == REC_KIND_TIME_SHIFT)
        mgr.tshift_stop_count = 1;
    // A recording that the full disk stopped says so on the TV, not only on the front panel.
    if (m.p3 == REC_COMPLETE_DISK_FULL)
        ui_notice(MSG_UI_DVR_HDD_FULL, m.p1, 0, false);
    ui_notice(MSG_UI_DVR_REC_STOP_SUCCESS, 0, 0, false);
    free_slot(slot);
    repack();
    // The display goes back to the channel only when no recording is left and no time shift is
    // playing.
    if (dvr_get_record_count() == 0 && zel_dvr_get_play_mode() != DVR_PLAY_TIME_SHIFT)
        dvr_ui_show_current_channel();
    debug("MSG_DVR_REC_COMPLETE\n");
    tshift_step();
}

void reserved_due(const manager_msg &m)
{
    // The item is copied before the busy test because the busy answer also points to this copy.
    std::memcpy(mgr.res_rec_data, pointer_to<uint8_t>(m.p1), RES_REC_SIZE);
    if (dvr_is_busy()) {
        zel_send_msg_to_rec_timer_manager(MSG_RTM_START_RESULT, RTM_START_BUSY,
                                          address_of(mgr.res_rec_data), 0, 0);
        return;
    }
    dvr_ui_clear_overlays();
    // Stays set from the prompt through the start, so that the record manager's answer is also
    // reported to the timer manager; declining or a failed start request clears it.
    dvr_set_reserved_rec_prompt(1);
    ui_notice(MSG_UI_DVR_RESERVED_REC_PROMPT, 0, 0, false);
}

/// Stops a slot to make room for the reserved recording and frees it at once.
void stop_for_reserved(uint8_t slot, bool notify)
{
    // A time shift is being played while it is recorded, so its playback is stopped as well, while
    // the slot still holds the file's index.
    if (record_file[slot].kind == REC_KIND_TIME_SHIFT)
        dvr_stop_av_play(record_file[slot].table_index);
    dvr_stop_record_slot(slot, 1);
    free_slot(slot);
    // The slot's channel reads free by now; the UI takes the slot number as the record index.
    if (notify)
        ui_notice(MSG_UI_DVR_REC_STOP_SUCCESS, slot, 0, false);
}

void reserved_accepted()
{
    const uint8_t *item = mgr.res_rec_data;
    const uint16_t channel = rr_get_channel(item);
    dvr_set_busy(1);
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot) {
        const record_file_info &info = record_file[slot];
        if (info.state == 0)
            continue;
        // The user's recording of the same channel must go first, because dvr_start_av_record
        // refuses a channel that already has a slot. Descramble jobs give way whatever their
        // channel. Neither stop is announced to the UI here.
        if ((info.kind == REC_KIND_USER && info.channel_index == channel) ||
            info.kind == REC_KIND_DESCRAMBLE) {
            dvr_stop_record_slot(slot, 1);
            free_slot(slot);
        }
    }
    uint16_t tp = 0xFFFF;
    const uint8_t overlap = dvr_check_tp_overlap(channel, &tp);
    // With no playback running, the recordings on the reported transponder are ended and live
    // viewing moves to the reserved channel. In other cases recordings are ended only when every
    // slot is taken, and then only those on that transponder whose kind is not above
    // REC_KIND_USER.
    if (overlap == 1 && zel_dvr_get_play_mode() == DVR_PLAY_NONE) {
        for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot)
            if (record_file[slot].state != 0 &&
                db_get_channel_tp_index(record_file[slot].channel_index) == tp)
                stop_for_reserved(slot, true);
        dvr_ui_move_live(channel);
        // Holds the whole task for a second after the move, before resources are allocated;
        // messages wait in the queue meanwhile.
        os_delay(1000);
    } else if (dvr_get_record_count() == DVR_RECORD_SLOTS) {
        for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot)
            if (db_get_channel_tp_index(record_file[slot].channel_index) == tp &&
                record_file[slot].kind <= REC_KIND_USER)
                stop_for_reserved(slot, true);
    }
    // On success busy and the prompt flag stay set until record_started or record_start_failed
    // handles the answer.
    if (!dvr_start_av_record(channel, dvr_minutes_until(rr_get_end(item)), rr_get_name(item),
                             rr_get_lock(item), REC_KIND_RESERVED)) {
        kernel::printf("fail to reserved rec start\n");
        dvr_set_busy(0);
        dvr_set_reserved_rec_prompt(0);
    }
}

// p1 is the file's table index, and a p2 other than 0 asks for the file to be discarded. For a
// running recording with p2 = 1 the count starts at 2: the stop answer takes it to 1 and stops the
// playback, then tshift_discard takes it to 0 and deletes the file.
void tshift_stop(const manager_msg &m)
{
    mgr.tshift_stop_count = m.p2 == 0 ? 1 : 2;
    dvr_set_busy(1);
    const uint8_t slot = dvr_slot_of_file(static_cast<uint16_t>(m.p1));
    if (slot != DVR_NO_SLOT && record_file[slot].state != 0 &&
        record_file[slot].kind == REC_KIND_TIME_SHIFT) {
        // Only the recording is stopped here; busy stays set, and the playback follows from
        // tshift_step once record_stopped runs.
        if (!dvr_stop_record_slot(slot, 0)) {
            kernel::printf("stop tshift rec fail...(rec_index:%d)\n", slot);
            mgr.tshift_stop_count = 0;
            dvr_set_busy(0);
        }
        return;
    }
    if (!dvr_stop_av_play(static_cast<uint16_t>(m.p1))) {
        kernel::printf("stop tshift play fail...(play file table index:%d)\n", m.p1);
        mgr.tshift_stop_count = 0;
    }
    // No recording answer follows on this path: the stop is carried out once it is sent.
    dvr_set_busy(0);
}

void play_start_failed(const manager_msg &m)
{
    kernel::printf("ERROR : DVRMGR: play start Fail : File open fail: res = %d\n", m.p2);
    // p1 = 1 marks the case in which the file belongs to a time shift; for others the failure is
    // only printed.
    if (m.p1 != 1)
        return;
    const uint16_t file = static_cast<uint16_t>(m.p3);
    const uint8_t slot = dvr_slot_of_file(file);
    if (slot != DVR_NO_SLOT && record_file[slot].state != 0 &&
        record_file[slot].kind == REC_KIND_TIME_SHIFT) {
        // The playback never started, so the count is cleared to keep the recording's stop answer
        // from trying to stop it.
        mgr.tshift_stop_count = 0;
        if (!dvr_stop_record_slot(slot, 1))
            kernel::printf("stop tshift rec fail(in MSG_DVR_PLAY_START_FAIL)...(rec_index:%d)\n",
                           slot);
    }
    const uint8_t open = file_get_file_open_instance_num(file);
    if (open == 0)
        drv_fs_fdelete(file);
    else
        kernel::printf("stop tshift rec fail(in MSG_DVR_PLAY_START_FAIL) file delete fail: open "
                       "num = %d\n",
                       open);
    // Drops the low byte, which holds the playback's part of the live status, and keeps the high
    // byte: 0x0305 becomes 0x0300.
    dvr_set_live_resource_status(dvr_get_live_resource_status() & 0xFF00);
}

// Deletes the file only while a step is pending, and only once nobody has it open. It polls every
// 100 ms and blocks the task while it does. The UI gets the play status in every case, also when
// the delete was given up.
void tshift_discard(const manager_msg &m)
{
    if (mgr.tshift_stop_count != 0) {
        --mgr.tshift_stop_count;
        const uint16_t file = static_cast<uint16_t>(m.p1);
        int tries = 0;
        for (; tries < DISCARD_TRIES; ++tries) {
            kernel::printf(".");
            const uint8_t open = file_get_file_open_instance_num(file);
            if (open == 0) {
                drv_fs_fdelete(file);
                kernel::printf("*\n");
                break;
            }
            kernel::printf("%d\n", open);
            os_delay(100);
        }
        if (tries == DISCARD_TRIES)
            kernel::printf("timeshift discarding fail!!\n");
    }
    ui_notice(MSG_UI_PLAY_STATUS, 0, 1, true);
}

void descramble_started(const manager_msg &m)
{
    if (dvrmgr_debug)
        kernel::printf("DESCREC start success[%d]\n", m.p1);
    const uint8_t slot = slot_of_bucket(static_cast<uint8_t>(m.p1));
    if (slot == DVR_NO_SLOT) {
        kernel::printf("ERROR, dismatch record_index and bucket...(DES)\n");
    } else {
        dvr_ui_show_record_number(slot);
        ui_notice(MSG_UI_DVR_REC_START_SUCCESS, record_file[slot].table_index, 0, false);
    }
    dvr_set_busy(0);
}

void descramble_start_failed(const manager_msg &m)
{
    kernel::printf("DESCREC start fail because of 0x%x\n", m.p1);
    const uint8_t slot = slot_of_bucket(static_cast<uint8_t>(m.p2));
    if (slot == DVR_NO_SLOT)
        kernel::printf("ERROR, dismatch record_index and bucket...(DES)\n");
    else
        free_slot(slot);
    dvr_set_busy(0);
}

// Looks for work only when the disk is free of USB use, nothing plays or records, and the screen
// class is none of those listed. It starts at most one recording per check.
void descramble_check()
{
    debug("[dvr]desc-rec check out..\n");
    if (usb_is_hdd_busy())
        return;
    if (zel_dvr_get_play_mode() != DVR_PLAY_NONE || dvr_get_record_count() != 0)
        return;
    const uint8_t screen = dvr_ui_screen_class();
    if (screen == 1 || screen == 2 || screen == 5 || screen == 6)
        return;
    const uint16_t main = dvr_get_main_resource_status();
    uint8_t demux = 0;
    // Takes the first demultiplexer free in the main status. If that one has descrambler users the
    // check ends, without trying the other.
    if (!(main & DVR_RESO_DEMUX1))
        demux = 1;
    else if (!(main & DVR_RESO_DEMUX2))
        demux = 2;
    else
        return;
    if (zel_dvr_get_descrambler_users(demux) != 0)
        return;
    uint32_t total = 0;
    if (drv_fs_get_total_file_num(&total) != 0)
        return;
    for (uint32_t index = 0; index < total; ++index) {
        uint8_t scramble = 0;
        if (drv_fs_get_scramble_info(static_cast<uint16_t>(index), &scramble) != 0) {
            // A file with an unreadable header is skipped, so it does not block the files behind
            // it.
            kernel::printf("%d-th file_header_read_fail\n", index);
            continue;
        }
        // A file already held by a slot is passed over. The start is queued to this task itself,
        // so it runs through dispatch with the usual busy handling.
        if (scramble == 1 && dvr_slot_of_file(static_cast<uint16_t>(index)) == DVR_NO_SLOT) {
            zel_send_msg_to_dvr_manager(MSG_DVR_DESCREC_START, index, 0, 0, 0);
            return;
        }
    }
}

// A period lasts 33 idle passes: 32 count desc_pass up to 32 and the next one resets it. From
// period 1 it takes 299 × 33 = 9867 passes to reach 300, about 197 s at 20 ms each. Handled
// messages do not count, so a busy queue puts the search off.
void idle_step()
{
    if (mgr.desc_pass > 31) {
        mgr.desc_pass = 0;
        ++mgr.desc_period;
    } else {
        ++mgr.desc_pass;
    }
    if (mgr.desc_period % 300 == 0) {
        // Moves off the multiple of 300 before the check; otherwise every further idle pass in
        // this period would search again.
        ++mgr.desc_period;
        descramble_check();
    }
}

/// While USB holds the disk, a recording or playback that a screen or another task asks for
/// does not start (the screens refuse before they ask). A reserved recording is started by this
/// task itself and still starts: the transfer then refuses its next block. The playback of a
/// time shift whose recording already runs still starts.
bool refused_while_usb_holds_the_disk(const manager_msg &m)
{
    if (!usb_is_hdd_busy())
        return false;
    if (m.code == MSG_DVR_REC_START || m.code == MSG_DVR_REC_START_KEEP_CH) {
        kernel::printf("dvr manager : can't record , because usb use hdd\n");
        // The screen that asked hears that the start failed (no record manager's reason).
        ui_notice(MSG_UI_DVR_REC_START_FAIL, 0, 0, true);
        return true;
    }
    if (m.code == MSG_DVR_PLAY_START) {
        // p1 is the table index of the file to play, so the exception applies only if that very
        // file is held by a time-shift slot.
        const uint8_t slot = dvr_slot_of_file_in_use(static_cast<uint16_t>(m.p1));
        if (slot != DVR_NO_SLOT && dvr_get_record_kind(slot) == REC_KIND_TIME_SHIFT)
            return false;
        kernel::printf("dvr manager : can't play , because usb used by hdd\n");
        return true;
    }
    return false;
}

void dispatch(const manager_msg &m)
{
    // Comes before the switch, so a refused start neither changes the current channel nor raises
    // busy.
    if (refused_while_usb_holds_the_disk(m))
        return;
    switch (m.code) {
    case MSG_DVR_REC_START:
        dvr_set_busy(1);
        // Only this request switches the current channel; the other start request joins below and
        // leaves it alone.
        set_cur_ch_index(static_cast<uint16_t>(m.p1));
        [[fallthrough]];
    case MSG_DVR_REC_START_KEEP_CH:
        dvr_set_busy(1);
        // Without a free name the recording goes unnamed rather than under an earlier one.
        if (make_instant_rec_name(mgr.instant_rec_name) == 0)
            mgr.instant_rec_name[0] = 0;
        // Once the start was accepted, busy is left for the record manager's answer to clear.
        if (!dvr_start_av_record(static_cast<uint16_t>(m.p1), static_cast<uint16_t>(m.p2),
                                 mgr.instant_rec_name, static_cast<uint8_t>(m.p3),
                                 static_cast<uint8_t>(m.p4))) {
            kernel::printf("Fail to start record(resource all busy)\n");
            dvr_set_busy(0);
        }
        break;
    case MSG_DVR_REC_STOP:
        dvr_set_busy(1);
        // Nothing answers a stop that did not go out.
        if (!dvr_stop_record_slot(static_cast<uint8_t>(m.p1), 0))
            dvr_set_busy(0);
        break;
    case MSG_DVR_PLAY_START:
        if (!dvr_start_av_play(static_cast<uint16_t>(m.p1), static_cast<uint8_t>(m.p3)))
            kernel::printf("start play fail...\n");
        break;
    case MSG_DVR_PLAY_STOP:
        if (!dvr_stop_av_play(static_cast<uint16_t>(m.p1)))
            kernel::printf("stop play fail...\n");
        break;
    case MSG_DVR_TSHIFT_STOP:
        tshift_stop(m);
        break;
    case MSG_DVR_DESCREC_START:
        dvr_set_busy(1);
        if (!dvr_start_descramble_record(static_cast<uint16_t>(m.p1),
                                         static_cast<uint16_t>(m.p2))) {
            kernel::printf("Fail to start descramble record(resource all busy)\n");
            dvr_set_busy(0);
        }
        break;
    case MSG_DVR_DESCREC_STOP:
        stop_descramble_slots_now();
        break;
    case MSG_DVR_REC_START_SUCCESS:
        record_started(m);
        break;
    case MSG_DVR_REC_START_FAIL:
        record_start_failed(m);
        break;
    case MSG_DVR_REC_STOP_SUCCESS:
        record_stopped(m);
        break;
    case MSG_DVR_REC_STOP_FAIL:
        dvr_set_busy(0);
        debug("MSG_DVR_REC_STOP_FAIL\n");
        break;
    case MSG_DVR_DESCREC_START_SUCCESS:
        descramble_started(m);
        break;
    case MSG_DVR_DESCREC_START_FAIL:
        descramble_start_failed(m);
        break;
    case MSG_DVR_REC_COMPLETE:
        record_complete(m);
        break;
    case MSG_DVR_CHANGE_PATH_SUCCESS:
        kernel::printf("MSG_DVR_CHANGE_PATH_SUCCESS\n");
        // The new mask is stored only when the move has succeeded. Until then the slot keeps the
        // old one, which still describes the path in use and lets answers find the slot by its
        // bucket.
        dvr_set_rec_resource_status(static_cast<uint8_t>(m.p1), static_cast<uint16_t>(m.p2));
        dvr_update_main_resource();
        dvr_set_busy(0);
        break;
    case MSG_DVR_CHANGE_PATH_FAIL:
        dvr_set_busy(0);
        kernel::printf("MSG_DVR_CHANGE_PATH_FAIL\n");
        break;
    case MSG_DVR_RESERVED_REC_DUE:
        reserved_due(m);
        break;
    case MSG_DVR_PLAY_START_FAIL:
        play_start_failed(m);
        break;
    case MSG_DVR_TSHIFT_DISCARD:
        tshift_discard(m);
        break;
    case MSG_DVR_RESERVED_REC_DECLINED:
        dvr_set_reserved_rec_prompt(0);
        zel_send_msg_to_rec_timer_manager(MSG_RTM_START_RESULT, RTM_START_DONE,
                                          address_of(mgr.res_rec_data), 0, 0);
        break;
    case MSG_DVR_RESERVED_REC_ACCEPTED:
        reserved_accepted();
        break;
    default:
        break;
    }
}

void Dvr_Mgr(uint32_t)
{
    manager_msg m{};
    for (;;) {
        const int got = os_receive_msg(qid_dvr_manager, &m, sizeof m, RECEIVE_MS);
        if (got == -1)
            kernel::printf(" *(dlw) Dvr_Mgr( Q_ERROR )...\n");
        // A timeout and a queue error both count as an idle pass; only the error is printed.
        if (got < 0) {
            idle_step();
            continue;
        }
        if (dvrmgr_debug)
            kernel::printf("*DVRMGR receive a msg(code:0x%x, p1:0x%x, p2:0x%x, p3:0x%x, p4:0x%x)\n",
                           m.code, m.p1, m.p2, m.p3, m.p4);
        dispatch(m);
    }
}

} // namespace

// Returns 0, or -1 after printing which step failed. State, slots and the item buffer are prepared
// before the task is created, because it may run and use them at once.
int Dvrmgr_init()
{
    mgr = {};
    // 0 is a multiple of 300 too, so starting there would run the descramble search on the very
    // first idle pass.
    mgr.desc_period = 1;
    dvr_resource_init();
    dvr_slots_init();
    mgr.res_rec_data = static_cast<uint8_t *>(kernel::malloc(RES_REC_SIZE));
    if (!mgr.res_rec_data) {
        kernel::printf("res_rec_data malloc Fail\n");
        return -1;
    }
    std::memset(mgr.res_rec_data, 0, RES_REC_SIZE);
    if (!os_create_task("Dvr_mgr", Dvr_Mgr, 0, DVR_MGR_PRIORITY, DVR_MGR_STACK, MANAGER_QUEUE_DEPTH,
                        sizeof(manager_msg), &qid_dvr_manager)) {
        kernel::printf("dvr task create fail\n");
        return -1;
    }
    if (!qid_dvr_manager) {
        kernel::printf("qid_dvr_manager Create Fail\n");
        return -1;
    }
    return 0;
}

// The end time holds the day (MJD) in the upper 16 bits and the minute of the day in the lower 16.
// At 23:50, minute 1430, an end at minute 20 of the next day gives 1440 + 20 - 1430 = 30.
uint16_t dvr_minutes_until(uint32_t end)
{
    uint16_t mjd = 0;
    uint8_t hour = 0, minute = 0;
    time_get_local_date_time(&mjd, nullptr, nullptr, nullptr, &hour, &minute, nullptr, nullptr);
    const int64_t now = static_cast<int64_t>(mjd) * 1440 + hour * 60 + minute;
    // Signed 64-bit arithmetic lets an end in the past come out negative instead of wrapping to a
    // huge length.
    const int64_t until = static_cast<int64_t>(end >> 16) * 1440 + (end & 0xFFFF) - now;
    // Never returns 0: an end that is now or already past gives 1 minute, and a very distant one
    // is capped at 65535.
    return until <= 0 ? 1 : static_cast<uint16_t>(until > 0xFFFF ? 0xFFFF : until);
}

// Returns 1 when the request has been sent, not when recording runs; that comes later as a success
// or failure message. A 0 means no answer will follow, so the caller has to clear busy itself.
uint8_t dvr_start_av_record(uint16_t channel, uint16_t minutes, const char *name, uint8_t lock,
                            uint8_t kind)
{
    if (dvrmgr_debug)
        kernel::printf("dvr_start_av_record(0x%x, %d, %s, %d, %d)\n", channel, minutes,
                       name ? name : "", lock, kind);
    const uint8_t recording = dvr_slot_of_channel(channel);
    if (recording != DVR_NO_SLOT) {
        kernel::printf("rec start fail, channel(%d) is already recording(rec_index:%d)\n", channel,
                       recording);
        return 0;
    }
    // Any other recording takes precedence over descramble jobs, which are ended before the slot
    // and resources are allocated so that theirs can be reused. The duplicate check stands above,
    // so a refused channel does not interrupt them.
    if (kind != REC_KIND_DESCRAMBLE)
        stop_descramble_slots_now();
    uint8_t slot = 0;
    if (!dvr_alloc_record_slot(kind, &slot))
        return 0;
    uint16_t mask = 0;
    if (!dvr_alloc_resource(DVR_ALLOC_RECORD, db_get_channel_tp_index(channel), &mask))
        return 0;
    uint16_t mjd = 0;
    uint8_t hour = 0, minute = 0;
    const int clock =
        time_get_local_date_time(&mjd, nullptr, nullptr, nullptr, &hour, &minute, nullptr, nullptr);
    // A clock failure is only printed; the recording still starts.
    if (clock != 0)
        kernel::printf("record start time setting fail : %d\n", clock);
    record_file_info &info = record_file[slot];
    // Day in the upper half, minute of the day in the lower: 10:30 is stored as 630.
    info.start = static_cast<uint32_t>(mjd) << 16 | (hour * 60u + minute);
    info.kind = kind;
    info.channel_index = channel;
    info.duration = minutes;
    dvr_set_record_name(slot, name);
    // The answer handlers find the slot through the bucket bits of this mask, and free_slot relies
    // on it to return the resources if the send fails.
    dvr_set_rec_resource_status(slot, mask);
    dvr_set_main_resource_status(dvr_get_main_resource_status() | mask);
    if (dvrmgr_debug) {
        kernel::printf("[%d]rec_resource_status:0x%04x\n", slot, mask);
        kernel::printf("main_resource_status:0x%04x\n", dvr_get_main_resource_status());
    }
    // The name points into the slot itself, so the slot must keep its name until the record
    // manager has read the request.
    mgr.start_request = {channel, minutes, lock, {}, info.name};
    if (zel_send_msg_to_rec_manager(MSG_RMGR_START_RECORD, address_of(&mgr.start_request), mask,
                                    kind, 0) != 0) {
        // No record manager (no disk): nothing will answer, so the slot is given back now.
        free_slot(slot);
        return 0;
    }
    return 1;
}

// Sends the stop and returns 1 if it went out; the slot is not freed here. Callers either free it
// at once or leave that to record_stopped. A slot number out of range or a slot with state 0 gives
// 0 and sends nothing. The flag is handed on unchanged.
uint8_t dvr_stop_record_slot(uint8_t slot, uint8_t flag)
{
    if (slot >= DVR_RECORD_SLOTS || record_file[slot].state == 0)
        return 0;
    return zel_send_msg_to_rec_manager(MSG_RMGR_STOP_RECORD, dvr_get_rec_resource_status(slot),
                                       record_file[slot].table_index, flag, 0) == 0;
}

uint8_t dvr_start_av_play(uint16_t table_index, uint8_t start_mode)
{
    uint16_t mask = 0;
    dvr_alloc_resource(DVR_ALLOC_PLAY, 0, &mask);
    const uint16_t before = dvr_get_live_resource_status();
    // The mask replaces the live status as a whole, which is why the earlier value is kept for a
    // failed send.
    dvr_set_live_resource_status(mask);
    if (zel_send_msg_to_play_manager(MSG_PMGR_START_PLAY, table_index, start_mode, 0, 0) != 0) {
        // No play manager: nothing plays, so the playback bit goes again.
        dvr_set_live_resource_status(before);
        return 0;
    }
    return 1;
}

// Returns 0 without sending unless a file or a time shift is playing, so calling it with no
// playback changes nothing. tshift_step passes 0xFFFF because it does not know the file's index.
uint8_t dvr_stop_av_play(uint16_t table_index)
{
    const uint8_t mode = zel_dvr_get_play_mode();
    if (dvrmgr_debug)
        kernel::printf("dvr_stop_av_play(mode:0x%x)\n", mode);
    if (mode != DVR_PLAY_FILE && mode != DVR_PLAY_TIME_SHIFT)
        return 0;
    dvr_set_live_resource_status(dvr_get_live_resource_status() & 0xFF00);
    return zel_send_msg_to_play_manager(MSG_PMGR_STOP_PLAY, table_index, 0, 0, 0) == 0;
}

uint8_t dvr_start_descramble_record(uint16_t table_index, uint16_t minutes)
{
    if (dvrmgr_debug)
        kernel::printf("dvr_start_descramble_record(%d)\n", table_index);
    uint8_t slot = 0;
    if (!dvr_alloc_record_slot(REC_KIND_DESCRAMBLE, &slot))
        return 0;
    uint16_t mask = 0;
    if (!dvr_alloc_resource(DVR_ALLOC_DESCRAMBLE, 0, &mask))
        return 0;
    record_file_info &info = record_file[slot];
    // Set here because descramble_started does not set it, and dvr_stop_record_slot ignores a slot
    // whose state is 0.
    info.state = 1;
    info.kind = REC_KIND_DESCRAMBLE;
    // The job has no broadcast channel, so the slot gets a common placeholder, and its answers are
    // matched by bucket alone.
    info.channel_index = DVR_DESCRAMBLE_CHANNEL;
    info.duration = minutes;
    char file_name[256] = {};
    char name[DVR_NAME_SIZE + 8] = {};
    if (file_get_file_name(table_index, file_name) == 0) {
        // The name is the file's index and up to 33 characters of its name, so file 12 called News
        // becomes "12 News". If the name cannot be read, a fixed text is used.
        std::snprintf(name, sizeof name, "%d %.33s", table_index, file_name);
    } else {
        std::snprintf(name, sizeof name, "Descrambling");
    }
    dvr_set_record_name(slot, name);
    // The source file is known from the start, so dvr_slot_of_file finds it at once and
    // descramble_check does not pick the same file again.
    info.table_index = table_index;
    dvr_set_rec_resource_status(slot, mask);
    dvr_set_main_resource_status(dvr_get_main_resource_status() | mask);
    if (dvrmgr_debug) {
        kernel::printf("[%d]rec_resource_status:0x%04x(DES)\n", slot, mask);
        kernel::printf("main_resource_status:0x%04x\n", dvr_get_main_resource_status());
    }
    if (zel_send_msg_to_rec_manager(MSG_RMGR_START_DESCRAMBLE, table_index, mask, 0, 0) != 0) {
        free_slot(slot);
        return 0;
    }
    return 1;
}

// Unlike the stop used inside the task, this one waits 300 ms after each freed slot, so the caller
// is blocked for that long per descramble job.
void dvr_stop_descramble_records()
{
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot) {
        if (record_file[slot].kind != REC_KIND_DESCRAMBLE)
            continue;
        // The stop is sent only for a slot that is in use, but the slot is freed and the UI told
        // either way.
        if (record_file[slot].state != 0)
            zel_send_msg_to_rec_manager(MSG_RMGR_STOP_RECORD, dvr_get_rec_resource_status(slot),
                                        record_file[slot].table_index, 1, 0);
        free_slot(slot);
        ui_notice(MSG_UI_DVR_REC_STOP_SUCCESS, slot, 0, false);
        os_delay(300);
    }
}
