// The record manager task rec_mgr: the DVR manager's record commands into running recordings on
// the four record buckets, their routing, supervision and end.
#include <cstring>

#include "drv/minta/gpio/gpio.h"
#include "mw/db/lookup.h"
#include "mw/dvr/descramble/desc_pass.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/rec/hdd_io_write_stream_task.h"
#include "mw/dvr/rec/rec_mgr_internal.h"
#include "mw/pxf/pxf.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace rec_mgr
{

// Takes record commands from a queue and watches the running recordings whenever that queue stays
// quiet. dispatch() passes each message to its handler, while supervise() ends recordings that are
// out of time, out of disk space or have a failed writer. The shared state is rm and rec_buckets;
// rm.path records which buckets, inputs and sources are claimed. A route is claimed with
// record_path_control() and given back with record_path_release(), and zero_bucket() does not do
// the latter. dvr_rec_manager_init() sets all this up before it creates the task.
rec_mgr_state rm;

namespace
{

constexpr int REC_MGR_PRIORITY = 20;
constexpr int REC_MGR_STACK = 8096;
constexpr int RECEIVE_MS = 20;
constexpr uint32_t RETRIES = 3;
// Counted in receive timeouts, not milliseconds: 200 timeouts of 20 ms give a channel request at
// least 4 seconds, and more while messages keep arriving.
constexpr uint32_t COUNTDOWN = 200;
constexpr uint32_t SPACE_REFRESH = 51;
// One millisecond under four hours, so a time shift that has reached four hours is not extended
// again.
constexpr uint32_t TSHIFT_LIMIT_MS = 14'399'999;
constexpr uint32_t TSHIFT_MARGIN_MS = 300'000;
constexpr uint32_t TSHIFT_STEP_MS = 1'800'000;

void set_source(uint8_t input, uint8_t source)
{
    if (input == 1)
        gpio_set_tss0_source(source);
    else
        gpio_set_tss1_source(source);
}

// Rebuilds both flags from rm.path. The critical section hides the moment in which a busy input is
// marked unused. Inputs are 1 or 2 in rm.path, with 0 for none, but the flags count from 0.
void rewrite_ts_flags()
{
    const int key = os_enter_critical();
    dvr_set_ts_used_by_rec(0, 0);
    dvr_set_ts_used_by_rec(1, 0);
    for (int demux = 1; demux <= 2; ++demux)
        if (rm.path.input[demux] != 0)
            dvr_set_ts_used_by_rec(static_cast<uint8_t>(rm.path.input[demux] - 1), 1);
    os_exit_critical(key);
}

// Runs once per receive timeout. A bucket waiting for its channel is only counted down, a running
// one is checked for its end, and other states, REC_BUCKET_PATH_CHANGE among them, are passed
// over.
void supervise()
{
    if (++rm.timeouts % SPACE_REFRESH == 0)
        refresh_space();
    for (uint8_t bucket = 0; bucket < REC_BUCKETS; ++bucket) {
        rec_bucket &b = rec_buckets[bucket];
        if (b.state == REC_BUCKET_CHANNEL_REQUESTED) {
            if (rm.countdown[bucket] == 0) {
                kernel::printf("!!! recording fail[%d] : ch request timeout\n", bucket);
                zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_STOP_CHANNEL, bucket, 0, 0, 0);
                answer(MSG_DVR_REC_START_FAIL, REC_ERR_PSI, b.channel_index, bucket);
                record_path_release(rm.path, bucket);
                zero_bucket(bucket);
            } else {
                --rm.countdown[bucket];
            }
            continue;
        }
        if (b.state != REC_BUCKET_RECORDING || b.mode == REC_MODE_DESCRAMBLE)
            continue;
        b.elapsed_ms = dvr_get_msec() - b.start_ms;
        zel_dvr_set_rec_time(bucket, b.elapsed_ms / 1000);
        const hdd_io_write_stream_state &w = hdd_io_write_stream_state_of(bucket);
        const bool full = rm.free_mb <= MIN_FREE_MB;
        // Several conditions can hold at once. A failed write is reported first, and a full disk
        // only if the duration has not been reached; otherwise the reason stays
        // REC_COMPLETE_DURATION.
        if (b.elapsed_ms >= b.duration_ms || full || w.failed) {
            uint32_t reason = REC_COMPLETE_DURATION;
            if (w.failed) {
                kernel::printf("record stop: disk write failed: bucket %d, sector %d\n", bucket,
                               w.failed_sector);
                reason = REC_COMPLETE_WRITE_ERROR;
            } else if (full && b.elapsed_ms < b.duration_ms) {
                kernel::printf("Hdd is full: record stop: send message to dvr\n");
                reason = REC_COMPLETE_DISK_FULL;
            }
            const uint16_t channel = b.channel_index;
            close_recording(bucket);
            answer(MSG_DVR_REC_COMPLETE, channel, bucket, reason);
            zero_bucket(bucket);
            continue;
        }
        // Extends a time shift with less than five minutes left: at a duration of 7,200,000 and
        // 6,900,001 elapsed, 7,200,000 < 7,200,001 holds and the duration becomes 9,000,000.
        if (b.mode == REC_MODE_TIME_SHIFT && b.duration_ms <= TSHIFT_LIMIT_MS &&
            b.duration_ms < b.elapsed_ms + TSHIFT_MARGIN_MS) {
            kernel::printf("Increase timeshift duration(old:%d,", b.duration_ms);
            b.duration_ms += TSHIFT_STEP_MS;
            kernel::printf(" new:%d)\n", b.duration_ms);
        }
    }
}

void dispatch(const manager_msg &m)
{
    const bool needs_volume = m.code == MSG_RMGR_START_RECORD ||
                              m.code == MSG_RMGR_START_DESCRAMBLE ||
                              m.code == MSG_RMGR_EDIT_RECORD || m.code == MSG_RMGR_EDIT_DURATION;
    if (needs_volume && !zel_dvr_is_ready()) {
        // Without a mounted volume nothing records; the starts are answered so that their slots
        // are freed.
        if (m.code == MSG_RMGR_START_RECORD) {
            uint16_t channel = 0;
            std::memcpy(&channel, pointer_to<const uint8_t>(m.p1), 2);
            answer(MSG_DVR_REC_START_FAIL, REC_ERR_DISK_FULL, channel,
                   rec_mask_get_bucket(static_cast<uint16_t>(m.p2)));
        } else if (m.code == MSG_RMGR_START_DESCRAMBLE) {
            answer(MSG_DVR_DESCREC_START_FAIL, REC_ERR_DISK_FULL,
                   rec_mask_get_bucket(static_cast<uint16_t>(m.p2)), 0);
        }
        return;
    }
    switch (m.code) {
    case MSG_RMGR_START_RECORD:
        start_record(m);
        break;
    case MSG_RMGR_START_DESCRAMBLE:
        start_descramble(m);
        break;
    case MSG_RMGR_STOP_RECORD:
        stop_record(m);
        break;
    case MSG_RMGR_EDIT_RECORD:
        edit(m, true);
        break;
    case MSG_RMGR_EDIT_DURATION:
        edit(m, false);
        break;
    case MSG_RMGR_SKIP_RECORD:
        if (rec_mgr_debug)
            kernel::printf("skip record: buckt = %d\n", static_cast<int>(m.p1));
        if (m.p1 < REC_BUCKETS) {
            rec_buckets[m.p1].skip = static_cast<uint8_t>(m.p2);
            zel_dvr_set_rec_skip(static_cast<uint8_t>(m.p1), static_cast<uint8_t>(m.p2));
        }
        break;
    case MSG_RMGR_CHANGE_PATH:
        change_path(m);
        break;
    case MSG_RMGR_CHANNEL_RESULT:
        channel_result(m);
        break;
    default:
        kernel::printf("ERROR: Invalid Command(dvr_rec_manager_task) : [0x%x]", m.code);
        break;
    }
}

// Handles one message at a time, so a handler that waits also holds up supervise(). A receive
// error is printed and does not count as a timeout.
void dvr_rec_manager_task(uint32_t)
{
    for (;;) {
        manager_msg m{};
        const int got = os_receive_msg(qid_dvr_rec_manager, &m, sizeof m, RECEIVE_MS);
        if (got == OS_RECEIVE_TIMEOUT) {
            supervise();
            continue;
        }
        if (got < 0) {
            kernel::printf("ERROR: os_receive_msg(dvr_rec_manager_task) : [%d]", got);
            continue;
        }
        if (rec_mgr_debug)
            kernel::printf(
                "##rec_manager receive msg : code = %x, p1 = %x, p2 = %x, p3 = %x, p4 = %x\n",
                m.code, m.p1, m.p2, m.p3, m.p4);
        dispatch(m);
    }
}

} // namespace

void trace(const char *line)
{
    if (rec_mgr_debug)
        kernel::printf("%s", line);
}

void answer(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3)
{
    zel_send_msg_to_dvr_manager(code, p1, p2, p3, 0);
}

// Reads bits 12 and 13: 0x2010 gives tuner 2. The values 0 and 3 name no tuner and give 255.
uint8_t rec_mask_get_tuner(uint16_t mask)
{
    const uint8_t tuner = mask >> 12 & 3;
    return tuner == 1 || tuner == 2 ? tuner : 255;
}

// Bits 2 to 5 stand for one bucket each, and exactly one must be set: 0x2010 gives 4 and so bucket
// 2, while none or several give 255.
uint8_t rec_mask_get_bucket(uint16_t mask)
{
    switch (mask >> 2 & 0xF) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    default:
        return 255;
    }
}

// Keeps the previous figure when the query fails; storing 0 instead would make supervise() end
// recordings as if the disk were full.
void refresh_space()
{
    uint32_t mb = 0;
    if (drv_fs_get_total_remain_space(&mb) == 0)
        rm.free_mb = mb;
}

// Claims a bucket and its route. All checks come before the first change, so a negative result
// leaves ctl and the hardware as they were. Buckets 0 and 1 use demultiplexer 1, buckets 2 and 3
// demultiplexer 2, and the two of a pair must share input and source.
int record_path_control(rec_path_ctrl &ctl, bool descramble)
{
    const uint16_t mask = ctl.request;
    uint8_t source = TSS_SOURCE_FIFO;
    uint8_t input = 1;
    if (!descramble) {
        source = rec_mask_get_tuner(mask);
        if (source == 255)
            return -1;
        input = mask & DVR_RESO_TSS0 ? 1 : mask & DVR_RESO_TSS1 ? 2 : 0;
        if (!input)
            return -2;
    }
    const uint8_t bucket = rec_mask_get_bucket(mask);
    if (bucket == 255) {
        kernel::printf("record_path_control() invalid bucket_sel %02x\n", mask >> 2 & 0xF);
        return -3;
    }
    if (ctl.in_use & (1u << bucket))
        return -3;
    const int demux = bucket < 2 ? 1 : 2;
    const int other = 3 - demux;
    const uint8_t own = demux == 1 ? 0x3 : 0xC;
    // An idle demultiplexer may choose its input, but if the other one already reads that input,
    // the source must match, as switching it would disturb that recording. With input 1 on tuner 1
    // for bucket 0, a request for bucket 2 on input 1 and tuner 2 returns -9.
    if (!(ctl.in_use & own)) {
        if (ctl.input[other] == input) {
            if (ctl.source[input - 1] != source)
                return demux == 1 ? -6 : -9;
        } else {
            set_source(input, source);
        }
        bucket_set_demux_input(static_cast<uint8_t>(input - 1), static_cast<uint8_t>(demux));
    } else {
        if (ctl.input[demux] != input)
            return demux == 1 ? -5 : -8;
        if (ctl.source[input - 1] != source)
            return demux == 1 ? -4 : -7;
    }
    ctl.in_use |= static_cast<uint8_t>(1u << bucket);
    ctl.input[demux] = input;
    ctl.source[input - 1] = source;
    rewrite_ts_flags();
    return 0;
}

// The input is let go with the last bucket of its demultiplexer, and its source is cleared only if
// the other demultiplexer does not read the same input.
int record_path_release(rec_path_ctrl &ctl, uint8_t bucket)
{
    if (bucket > 3)
        return 255;
    ctl.in_use &= static_cast<uint8_t>(~(1u << bucket));
    const int demux = bucket < 2 ? 1 : 2;
    const int other = 3 - demux;
    const uint8_t own = demux == 1 ? 0x3 : 0xC;
    if (!(ctl.in_use & own) && ctl.input[demux] != 0) {
        const uint8_t freed = ctl.input[demux];
        bool input_free = false;
        if (ctl.input[other] == freed) {
            ctl.input[demux] = 0;
        } else {
            input_free = true;
            ctl.input[demux] = 0;
            if (ctl.input[other] == 0) {
                ctl.input[1] = ctl.input[2] = 0;
            }
        }
        if (input_free) {
            // Must be read before the source is cleared below. Descrambling feeds input 1 from the
            // FIFO, so its end hands tss0 back to the live tuner.
            const bool from_fifo = ctl.source[freed - 1] == TSS_SOURCE_FIFO;
            ctl.source[freed - 1] = 0;
            if (ctl.input[1] == 0 && ctl.input[2] == 0)
                ctl.source[0] = ctl.source[1] = 0;
            if (from_fifo)
                gpio_set_tss0_source(DB_GET_LIVE_TUNER_ID());
        }
    }
    rewrite_ts_flags();
    return 0;
}

// Leaves rm.path alone: without a release as well, the bucket's in_use bit stays set and its next
// claim fails with -3.
void zero_bucket(uint8_t bucket)
{
    rec_buckets[bucket] = rec_bucket{};
    rm.retries[bucket] = 0;
    rm.countdown[bucket] = 0;
}

void request_channel(uint8_t bucket)
{
    const rec_bucket &b = rec_buckets[bucket];
    rm.retries[bucket] = RETRIES;
    rm.countdown[bucket] = COUNTDOWN;
    zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_START_CHANNEL, b.tuner, b.demux, bucket,
                                        b.channel_index);
}

} // namespace rec_mgr

using namespace rec_mgr;

int dvr_rec_manager_init()
{
    rm = {};
    for (uint8_t bucket = 0; bucket < REC_BUCKETS; ++bucket)
        zero_bucket(bucket);
    for (rec_descrambler_entry &entry : rec_descramblers) {
        entry = {};
        entry.first_bucket = entry.second_bucket = 255;
        for (uint16_t &pid : entry.ca_pids)
            pid = REC_NO_PID;
    }
    refresh_space();
    if (desc_pass_init() != 0)
        return -1;
    // Comes last because the new task may run at once and needs the tables above in their start
    // state.
    if (!os_create_task("rec_mgr", dvr_rec_manager_task, 0, REC_MGR_PRIORITY, REC_MGR_STACK,
                        MANAGER_QUEUE_DEPTH, sizeof(manager_msg), &qid_dvr_rec_manager) ||
        !qid_dvr_rec_manager) {
        kernel::printf("dvr_rec_manager_task Create Fail\n");
        return -1;
    }
    return 0;
}

// The state doubles as the user count: 0 when free, 1 for one bucket, 2 when a second shares the
// entry. Entries are indexed by demultiplexer number.
uint8_t zel_dvr_get_descrambler_users(uint8_t demux)
{
    return demux < 3 ? rec_descramblers[demux].state : 0;
}
