// The record manager task rec_mgr: the DVR manager's record commands into running recordings on
// the four record buckets, their routing, supervision and end.
#include <cstdio>
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/common/util/endian.h"
#include "drv/minta/gpio/gpio.h"
#include "mw/db/lookup.h"
#include "mw/dvr/common/hdd_io.h"
#include "mw/dvr/descramble/desc_pass.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/rec/channel_hdd.h"
#include "mw/dvr/rec/hdd_io_write_stream_task.h"
#include "mw/dvr/rec/rec_block.h"
#include "mw/dvr/rec/rec_bucket.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/pxf/pxf.h"
#include "mw/time/time_manager.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr int REC_MGR_PRIORITY = 20;
constexpr int REC_MGR_STACK = 8096;
constexpr int WRITER_PRIORITY = 22;
constexpr int WRITER_STACK = 8096;
constexpr int RECEIVE_MS = 20;
constexpr uint32_t RETRIES = 3;
constexpr uint32_t COUNTDOWN = 200;
constexpr uint32_t MIN_FREE_MB = 14;
constexpr uint32_t SPACE_REFRESH = 51;
constexpr uint32_t TSHIFT_LIMIT_MS = 14'399'999;
constexpr uint32_t TSHIFT_MARGIN_MS = 300'000;
constexpr uint32_t TSHIFT_STEP_MS = 1'800'000;
constexpr int DESC_PRIORITY = 18;
constexpr int DESC_STACK = 10240;

struct rec_path_ctrl {
    uint8_t in_use;   ///< bit b: bucket b
    uint8_t input[3]; ///< per demultiplexer 1, 2: 0 none, 1 TS input 0, 2 TS input 1
    uint8_t source[2];
    uint16_t request; ///< the mask in hand
};

struct rec_mgr_state {
    rec_path_ctrl path;
    uint32_t retries[REC_BUCKETS];
    uint32_t countdown[REC_BUCKETS];
    uint32_t free_mb;
    uint32_t timeouts;
    uint8_t path_slot[REC_BUCKETS];  ///< p1 of the path change a bucket is the new bucket of
    uint8_t path_old[REC_BUCKETS];   ///< and its old bucket
    uint16_t path_mask[REC_BUCKETS]; ///< and the new mask
};

rec_mgr_state rm;

void trace(const char *line)
{
    if (rec_mgr_debug)
        kernel::printf("%s", line);
}

void answer(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3)
{
    zel_send_msg_to_dvr_manager(code, p1, p2, p3, 0);
}

uint8_t mask_tuner(uint16_t mask)
{
    const uint8_t tuner = mask >> 12 & 3;
    return tuner == 1 || tuner == 2 ? tuner : 255;
}

uint8_t mask_bucket(uint16_t mask)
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

void refresh_space()
{
    uint32_t mb = 0;
    if (drv_fs_get_total_remain_space(&mb) == 0)
        rm.free_mb = mb;
}

void set_source(uint8_t input, uint8_t source)
{
    if (input == 1)
        gpio_set_tss0_source(source);
    else
        gpio_set_tss1_source(source);
}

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

int record_path_control(rec_path_ctrl &ctl, bool descramble)
{
    const uint16_t mask = ctl.request;
    uint8_t source = TSS_SOURCE_FIFO;
    uint8_t input = 1;
    if (!descramble) {
        source = mask_tuner(mask);
        if (source == 255)
            return -1;
        input = mask & DVR_RESO_TSS0 ? 1 : mask & DVR_RESO_TSS1 ? 2 : 0;
        if (!input)
            return -2;
    }
    const uint8_t bucket = mask_bucket(mask);
    if (bucket == 255) {
        kernel::printf("record_path_control() invalid bucket_sel %02x\n", mask >> 2 & 0xF);
        return -3;
    }
    if (ctl.in_use & (1u << bucket))
        return -3;
    const int demux = bucket < 2 ? 1 : 2;
    const int other = 3 - demux;
    const uint8_t own = demux == 1 ? 0x3 : 0xC;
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

/// Ends the bucket's writer: the stop request, then pokes until it has written state 0.
void end_writer(uint8_t bucket, int poke_ms)
{
    rec_bucket &b = rec_buckets[bucket];
    b.stop_req = 1;
    if (!b.writer_task) {
        b.state = REC_BUCKET_FREE;
        return;
    }
    while (b.state != REC_BUCKET_FREE) {
        const rec_write_cmd poke{};
        os_send_msg(b.writer_queue, &poke, sizeof poke, OS_NO_WAIT, 0);
        os_delay(poke_ms);
    }
    msgQDelete(b.writer_queue);
    b.writer_queue = 0;
}

/// The descrambler decision of a recording of a scrambled service; stored scrambled, its range
/// opens at block `first_block` (0 at the start, the current group when the service became
/// scrambled while it was recorded).
void descrambler_decision(uint8_t bucket, uint32_t first_block = 0)
{
    rec_bucket &b = rec_buckets[bucket];
    rec_descrambler_entry &entry = *b.descrambler;
    uint8_t *header = b.file->header;
    uint8_t *block = b.file->sector_buffer;
    const auto clear = [&] {
        put_be32(header + FH_SCRAMBLE_BLOCK_NUM, 0);
        put_be32(header + FH_SCRAMBLE_BLOCK_START, 0);
        put_be32(header + FH_SCRAMBLE_BLOCK_END, 0);
        put_be32(block + RB_SCRAMBLED, 0);
    };
    if (entry.state == 0) {
        entry.state = 1;
        entry.first_bucket = bucket;
        entry.second_bucket = 255;
        dvr_put_ca_info(b.mode, b.demux, bucket, b.file);
        hdd_set_descramble_keys(bucket);
        b.descrambling = 1;
        clear();
    } else if (entry.state == 1 && rec_is_same_ca(bucket)) {
        entry.state = 2;
        entry.second_bucket = bucket;
        hdd_set_descramble_keys(bucket);
        b.descrambling = 1;
        clear();
    } else {
        put_be32(header + FH_SCRAMBLE_BLOCK_NUM, 1);
        put_be32(header + FH_SCRAMBLE_BLOCK_START, first_block);
        put_be32(header + FH_SCRAMBLE_BLOCK_END, 0xFFFFFFFF);
        hdd_xp_ca_start(bucket);
        put_be32(block + RB_SCRAMBLED, 1);
    }
}

/// A service recorded free to air names a CA system now: the header takes its CA part, the CA
/// PIDs get channels, and the descrambler decision runs.
void rec_scramble_state_change(uint8_t bucket, uint16_t mask)
{
    if (!(mask & REC_CHANGE_SCRAMBLED))
        return;
    rec_bucket &b = rec_buckets[bucket];
    uint8_t *header = b.file->header;
    header[FH_SCRAMBLE] = 1;
    header[RH_FREE_TO_AIR] = 0;
    rec_header_ca_part(b);
    if (demux_rec_ca_channel_add(bucket) != 0)
        kernel::printf("demux_rec_ca_channel_add FAIL\n");
    descrambler_decision(bucket, be32(header + FH_FILE_SIZE) / 390 * REC_GROUP_BLOCKS);
}

/// A new PMT version: the recordings whose components it changes follow it.
void rec_pmt_version_change()
{
    for (uint8_t bucket = 0; bucket < REC_BUCKETS; ++bucket) {
        const rec_bucket &b = rec_buckets[bucket];
        if (b.state != REC_BUCKET_RECORDING || b.mode == REC_MODE_DESCRAMBLE)
            continue;
        const uint16_t mask = rec_get_component_changes(bucket);
        if (mask == 0)
            continue;
        kernel::printf("REC: version change[0x%x]\n", mask);
        demux_rec_change_pid(bucket, mask);
        rec_scramble_state_change(bucket, mask);
        rec_update_block_pids(bucket, 1);
    }
}

/// Gives the bucket's descrambler entry back.
void release_descrambler(uint8_t bucket)
{
    rec_bucket &b = rec_buckets[bucket];
    if (!b.descrambler)
        return;
    rec_descrambler_entry &entry = *b.descrambler;
    if (entry.state == 1 && entry.first_bucket == bucket) {
        entry.state = 0;
        entry.first_bucket = 255;
    } else if (entry.state == 2 &&
               (entry.first_bucket == bucket || entry.second_bucket == bucket)) {
        if (entry.first_bucket == bucket)
            entry.first_bucket = entry.second_bucket;
        entry.second_bucket = 255;
        entry.state = 1;
    } else {
        return;
    }
    uint8_t *header = b.file ? b.file->header : nullptr;
    if (header && be32(header + FH_SCRAMBLE_BLOCK_NUM) == 0) {
        header[FH_SCRAMBLE] = 0;
        put_be16(header + FH_TAIL_LENGTH, 0);
    }
}

void release_ca(uint8_t bucket)
{
    rec_bucket &b = rec_buckets[bucket];
    if (b.descrambling)
        hdd_free_descramble_keys(bucket);
    else if (b.file && b.file->header[FH_SCRAMBLE])
        hdd_xp_ca_stop(bucket);
}

/// The header's average rate; under 512 ms recorded the division is taken over whole ms.
void write_average_rate(rec_bucket &b)
{
    const uint32_t size = be32(b.file->header + FH_FILE_SIZE);
    uint32_t rate = 0;
    if (b.elapsed_ms >= 512)
        rate = size / (b.elapsed_ms / 512) * 1000;
    else
        rate = static_cast<uint32_t>(static_cast<uint64_t>(size) * 512 * 1000 /
                                     (b.elapsed_ms ? b.elapsed_ms : 1));
    put_be32(b.file->header + FH_BYTE_RATE, rate);
}

/// The bucket's writer queue: 0, or 12 after the printed failure.
uint32_t create_writer_queue(uint8_t bucket, const char *failed)
{
    rec_bucket &b = rec_buckets[bucket];
    b.writer_queue = msgQCreate(REC_WRITER_QUEUE_DEPTH, sizeof(rec_write_cmd), WaitOrder::Fifo);
    if (b.writer_queue)
        return 0;
    kernel::printf(failed, bucket);
    return REC_ERR_QUEUE;
}

/// The bucket's writer task HDD_WR[n]: 0, or 13 after the printed failure, its queue deleted.
uint32_t start_writer_task(uint8_t bucket, const char *failed)
{
    rec_bucket &b = rec_buckets[bucket];
    char task[16];
    std::snprintf(task, sizeof task, "HDD_WR[%d]", bucket);
    b.writer_task =
        os_create_process(task, hdd_io_write_stream_task, bucket, 0, WRITER_STACK, WRITER_PRIORITY);
    if (b.writer_task)
        return 0;
    kernel::printf(failed, bucket);
    msgQDelete(b.writer_queue);
    b.writer_queue = 0;
    return REC_ERR_TASK;
}

/// Both, for a recording whose file is open already.
uint32_t start_writer(uint8_t bucket, const char *queue_failed, const char *task_failed)
{
    const uint32_t error = create_writer_queue(bucket, queue_failed);
    return error != 0 ? error : start_writer_task(bucket, task_failed);
}

uint32_t start_normal_recording(uint8_t bucket)
{
    rec_bucket &b = rec_buckets[bucket];
    trace("\n start_normal_recording start\n");
    refresh_space();
    if (rm.free_mb <= MIN_FREE_MB) {
        kernel::printf("start normal recording ERR: reamain_size = %d\n", rm.free_mb);
        return REC_ERR_DISK_FULL;
    }
    if (create_writer_queue(bucket, "createqueue for dma_write_stream_que failed[%d]\n") != 0)
        return REC_ERR_QUEUE;
    const int slot = drv_fs_fopen(&b.file, 0xFFFF, b.name, PXF_MODE_WRITE);
    if (slot < 0) {
        kernel::printf("start normal recording ERR: file open fail: result = %d\n", slot);
        msgQDelete(b.writer_queue);
        b.writer_queue = 0;
        return REC_ERR_FILE_OPEN;
    }
    b.file_index = drv_fs_get_file_index_from_open_file_index(static_cast<uint8_t>(slot));
    if (start_writer_task(bucket, "os_create_process io task failed[%d]\n") != 0) {
        drv_fs_fclose(b.file);
        return REC_ERR_TASK;
    }
    rec_build_header(b);
    if (demux_rec_channel_init(bucket, &b.channels, b.file->header) != 0)
        kernel::printf("demux_rec_channel_init FAIL\n");
    if (demux_rec_bucket_init(bucket) != 0)
        kernel::printf("demux_rec_bucket_init FAIL\n");
    if (b.file->header[FH_SCRAMBLE])
        descrambler_decision(bucket);
    rec_update_block_pids(bucket, 0);
    b.start_ms = dvr_get_msec();
    b.state = REC_BUCKET_RECORDING;
    hdd_xp_start(bucket);
    if (rec_mgr_debug)
        kernel::printf("start_normal_recording end (%d)\n\n", b.file_index);
    return 0;
}

/// Closes down a recording that runs: path, EPG event, descrambler, channels, writer, rate, file.
void close_recording(uint8_t bucket)
{
    rec_bucket &b = rec_buckets[bucket];
    record_path_release(rm.path, bucket);
    rec_save_epg_event(b);
    release_descrambler(bucket);
    release_ca(bucket);
    zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_STOP_CHANNEL, bucket, 0, 0, 0);
    os_delay(100);
    hdd_xp_stop(bucket);
    end_writer(bucket, 10);
    b.elapsed_ms = dvr_get_msec() - b.start_ms;
    write_average_rate(b);
    drv_fs_fclose(b.file);
}

/// Closes down a descramble recording: its pass, the source file, path, descrambler, channels,
/// writer and the file (whose header keeps the ranges not yet descrambled).
void close_descramble_recording(uint8_t bucket)
{
    rec_bucket &b = rec_buckets[bucket];
    if (b.desc_state != DESC_STATE_ENDED) {
        b.desc_state = DESC_STATE_STOP;
        while (b.desc_state != DESC_STATE_ENDED)
            os_delay(100);
    }
    if (b.desc_sem) {
        os_delete_semaphore(b.desc_sem);
        b.desc_sem = 0;
    }
    if (b.desc_queue) {
        msgQDelete(b.desc_queue);
        b.desc_queue = 0;
    }
    drv_fs_fclose(b.source_file);
    b.source_file = nullptr;
    record_path_release(rm.path, bucket);
    release_descrambler(bucket);
    release_ca(bucket);
    hdd_xp_ca_stop(bucket);
    hdd_xp_stop(bucket);
    end_writer(bucket, 10);
    drv_fs_fclose(b.file);
}

uint32_t start_recording_path_change(uint8_t bucket)
{
    rec_bucket &b = rec_buckets[bucket];
    trace("\n start_recording_path_change start\n");
    const uint32_t writer =
        start_writer(bucket, "createqueue for dma_write_stream_que failed[%d]\n",
                     "path_chage: os_create_process io task failed[%d]\n");
    if (writer != 0)
        return writer;
    b.channels = rec_channel_table{};
    if (demux_rec_channel_init(bucket, &b.channels, b.file->header) != 0)
        kernel::printf("demux_rec_channel_init FAIL\n");
    if (demux_rec_bucket_init(bucket) != 0)
        kernel::printf("demux_rec_bucket_init FAIL\n");
    b.descrambling = 0;
    if (b.file->header[FH_SCRAMBLE]) {
        uint8_t *header = b.file->header;
        const uint32_t ranges = be32(header + FH_SCRAMBLE_BLOCK_NUM);
        rec_descrambler_entry &entry = *b.descrambler;
        if (entry.state == 0 || (entry.state == 1 && rec_is_same_ca(bucket))) {
            const bool shared = entry.state == 1;
            entry.state = shared ? 2 : 1;
            (shared ? entry.second_bucket : entry.first_bucket) = bucket;
            if (!shared)
                dvr_put_ca_info(b.mode, b.demux, bucket, b.file);
            hdd_set_descramble_keys(bucket);
            b.descrambling = 1;
            if (ranges != 0)
                put_be32(header + FH_SCRAMBLE_BLOCK_END + 4 * (ranges - 1),
                         be32(header + FH_FILE_SIZE) / 390 * REC_GROUP_BLOCKS);
            if (shared)
                put_be32(b.file->sector_buffer + RB_SCRAMBLED, 0);
        } else {
            if (ranges == 0) {
                put_be32(header + FH_SCRAMBLE_BLOCK_NUM, 1);
                put_be32(header + FH_SCRAMBLE_BLOCK_START, 0);
                put_be32(header + FH_SCRAMBLE_BLOCK_END, 0xFFFFFFFF);
            }
            hdd_xp_ca_start(bucket);
            put_be32(b.file->sector_buffer + RB_SCRAMBLED, 1);
        }
    }
    b.state = REC_BUCKET_RECORDING;
    hdd_xp_start(bucket);
    if (rec_mgr_debug)
        kernel::printf("start_recording_path_change end (%d)\n\n", b.file_index);
    return 0;
}

/// The channel of a path change's new bucket is ready: start its writer and close the old one.
void finish_path_change(uint8_t bucket)
{
    rec_bucket &b = rec_buckets[bucket];
    const uint8_t old = rm.path_old[bucket];
    rec_bucket &o = rec_buckets[old];
    const uint32_t error = start_recording_path_change(bucket);
    if (error != 0) {
        answer(MSG_DVR_CHANGE_PATH_FAIL, error, 0, 0);
        record_path_release(rm.path, bucket);
        zero_bucket(bucket);
        return;
    }
    o.skip = 1;
    int waited = 0;
    while (!o.skip_ack && waited++ < 20)
        os_delay(100);
    if (!o.skip_ack)
        kernel::printf("Warning: change bucket: result channel: old rec skip wait fail\n");
    b.skip = 0;
    record_path_release(rm.path, old);
    if (o.descrambler)
        o.descrambler->state = 0;
    release_ca(old);
    hdd_xp_stop(old);
    end_writer(old, 10);
    uint8_t *header = b.file->header;
    const uint32_t ranges = be32(header + FH_SCRAMBLE_BLOCK_NUM);
    if (!b.descrambling && ranges != 0)
        put_be32(header + FH_SCRAMBLE_BLOCK_END + 4 * (ranges - 1), 0xFFFFFFFF);
    zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_STOP_CHANNEL, old, 0, 0, 0);
    zero_bucket(old);
    answer(MSG_DVR_CHANGE_PATH_SUCCESS, rm.path_slot[bucket], rm.path_mask[bucket], 0);
}

void change_path(const manager_msg &m)
{
    if (rec_mgr_debug)
        kernel::printf("change rec path: file table = %d, cmd = 0x%x\n", m.p1, m.code);
    const uint8_t old = mask_bucket(static_cast<uint16_t>(m.p2));
    if (old == 255 || rec_buckets[old].state != REC_BUCKET_RECORDING) {
        kernel::printf("change rec path1 : bucket error \n");
        answer(MSG_DVR_CHANGE_PATH_FAIL, REC_ERR_NO_BUCKET, m.p2, 0);
        return;
    }
    const uint8_t fresh = mask_bucket(static_cast<uint16_t>(m.p3));
    if (fresh == 255 || rec_buckets[fresh].state != REC_BUCKET_FREE) {
        kernel::printf("change rec path2 : bucket error \n");
        answer(MSG_DVR_CHANGE_PATH_FAIL, REC_ERR_NO_BUCKET, m.p3, 0);
        return;
    }
    rm.path.request = static_cast<uint16_t>(m.p3);
    const int routed = record_path_control(rm.path, false);
    if (routed != 0) {
        kernel::printf("record path control error : %d\n", routed);
        answer(MSG_DVR_CHANGE_PATH_FAIL, REC_ERR_ROUTING, static_cast<uint32_t>(routed), 0);
        return;
    }
    rec_bucket &b = rec_buckets[fresh];
    b = rec_buckets[old];
    b.skip = 1;
    b.skip_ack = 1;
    b.stop_req = 0;
    b.writer_task = 0;
    b.writer_queue = 0;
    b.state = REC_BUCKET_PATH_CHANGE;
    b.bucket_no = fresh;
    b.demux = fresh < 2 ? 1 : 2;
    // The new mask's tuner: the move puts the recording on the tuner of its new demultiplexer.
    b.tuner = mask_tuner(static_cast<uint16_t>(m.p3));
    b.descrambler = &rec_descramblers[b.demux];
    rm.path_slot[fresh] = static_cast<uint8_t>(m.p1);
    rm.path_old[fresh] = old;
    rm.path_mask[fresh] = static_cast<uint16_t>(m.p3);
    request_channel(fresh);
}

/// The descramble recording on the other demultiplexer, or 255.
uint8_t other_descramble_bucket(uint8_t bucket)
{
    const uint8_t first = bucket < 2 ? 2 : 0;
    for (uint8_t other = first; other < first + 2; ++other) {
        const rec_bucket &o = rec_buckets[other];
        if (o.state != REC_BUCKET_FREE && o.mode == REC_MODE_DESCRAMBLE && o.file)
            return other;
    }
    return 255;
}

/// A component PID that the bucket's recording shares with the descramble recording on the
/// other demultiplexer, entry by entry: 255 PCR, 254 video, 253 audio, 252 AC-3, 251 teletext,
/// 250 DVB subtitle, 249 the component list, 248 CA; 0 none.
uint8_t rec_check_same_component(uint8_t bucket)
{
    const uint8_t other = other_descramble_bucket(bucket);
    if (other == 255 || !rec_buckets[bucket].file)
        return 0;
    const uint8_t *a = rec_buckets[bucket].file->header;
    const uint8_t *b = rec_buckets[other].file->header;
    // The component list is zero in recordings of this system: a zero is no PID there either.
    const auto same = [&](uint32_t offset, int count, bool zero_empty = false) {
        for (int i = 0; i < count; ++i) {
            const uint16_t pid = be16(a + offset + 2 * i);
            if (pid != REC_NO_PID && !(zero_empty && pid == 0) && pid == be16(b + offset + 2 * i))
                return true;
        }
        return false;
    };
    if (same(RH_PCR_PID, 1))
        return 255;
    if (same(FH_VIDEO_PID, 1))
        return 254;
    if (same(RH_AUDIO_PIDS, REC_MAX_AUDIO))
        return 253;
    if (same(RH_AC3_PIDS, REC_MAX_AC3))
        return 252;
    if (same(RH_TTX_PID, 1))
        return 251;
    if (same(RH_SUBTITLE_PIDS, REC_MAX_SUBTITLES))
        return 250;
    if (same(RH_COMPONENT_LIST, 6, true))
        return 249;
    if (same(RH_CA_PIDS, REC_MAX_CA_PIDS))
        return 248;
    return 0;
}

uint32_t start_descramble_recording(uint16_t table_index, uint8_t bucket, uint32_t *extra)
{
    rec_bucket &b = rec_buckets[bucket];
    trace("\n start_descramble_recording start\n");
    int slot = drv_fs_fopen(&b.source_file, table_index, nullptr, PXF_MODE_HEADER);
    if (slot < 0) {
        kernel::printf("start descramble recording ERR: scramble file open fail: result = %d\n",
                       slot);
        b.source_file = nullptr;
        return REC_ERR_FILE_OPEN;
    }
    slot = drv_fs_fopen(&b.file, table_index, nullptr, PXF_MODE_WRITE);
    const auto close_files = [&] {
        if (b.file)
            drv_fs_fclose(b.file);
        drv_fs_fclose(b.source_file);
        b.file = b.source_file = nullptr;
    };
    if (slot < 0) {
        kernel::printf("start descramble recording ERR: descramble file open fail: result = %d\n",
                       slot);
        b.file = nullptr;
        close_files();
        return REC_ERR_FILE_OPEN;
    }
    b.file_index = drv_fs_get_file_index_from_open_file_index(static_cast<uint8_t>(slot));
    if (b.file_index >= 0xFFFF) {
        close_files();
        return REC_ERR_NO_FILE_INDEX;
    }
    uint8_t *header = b.file->header;
    b.channel_index = be16(header + FH_SERVICE_INDEX);
    // The headers are at hand once the file is open.
    const uint8_t same = rec_check_same_component(bucket);
    if (same != 0) {
        kernel::printf("descramble record : same component error [%d]\n", same);
        *extra = same;
        close_files();
        return REC_ERR_SAME_COMPONENT;
    }
    const uint32_t writer =
        start_writer(bucket, "descramble: createqueue for dma_write_stream_que failed[%d]\n",
                     "os_create_process io task failed[%d]\n");
    if (writer != 0) {
        close_files();
        return writer;
    }
    char task[16];
    if (demux_rec_channel_init(bucket, &b.channels, header) != 0)
        kernel::printf("demux_rec_channel_init FAIL\n");
    if (demux_rec_bucket_init(bucket) != 0)
        kernel::printf("demux_rec_bucket_init FAIL\n");
    bool entry_taken = false;
    // Every failure from here on: files, channels and writer go.
    const auto undo = [&](uint32_t error) {
        hdd_xp_ca_stop(bucket);
        hdd_xp_stop(bucket);
        if (entry_taken) {
            hdd_free_descramble_keys(bucket);
            release_descrambler(bucket);
        }
        end_writer(bucket, 100);
        close_files();
        return error;
    };
    if (!header[FH_SCRAMBLE]) {
        kernel::printf("descram fta channel\n");
        return undo(REC_ERR_NOT_SCRAMBLED);
    }
    rec_descrambler_entry &entry = *b.descrambler;
    if (entry.state == 0) {
        entry.state = 1;
        entry.first_bucket = bucket;
        entry.second_bucket = 255;
        dvr_put_ca_info(REC_MODE_DESCRAMBLE, b.demux, bucket, b.file);
    } else if (entry.state == 1 && rec_is_same_ca(bucket)) {
        entry.state = 2;
        entry.second_bucket = bucket;
    } else {
        kernel::printf("descramble start error: demux= %d, descrambler = %d\n", b.demux,
                       entry.state);
        return undo(REC_ERR_DESCRAMBLER_BUSY);
    }
    entry_taken = true;
    hdd_set_descramble_keys(bucket);
    b.descrambling = 1;
    rec_init_block_pids(bucket, 0);
    b.start_ms = dvr_get_msec();
    b.state = REC_BUCKET_RECORDING;
    hdd_xp_start(bucket);
    // The CA PIDs come back through the FIFO as well: every block gets all its packets again.
    if (be16(header + RH_CA_PID_COUNT) != 0)
        hdd_xp_ca_start(bucket);
    b.desc_sem = os_create_semaphore(0);
    if (!b.desc_sem) {
        kernel::printf("descramble: os_create_semaphore fail\n");
        return undo(REC_ERR_SEMAPHORE);
    }
    std::snprintf(task, sizeof task, "desc_ctrl[%d]", bucket);
    b.desc_task = os_create_task(task, descramble_control_task, bucket, DESC_PRIORITY, DESC_STACK,
                                 MANAGER_QUEUE_DEPTH, sizeof(manager_msg), &b.desc_queue);
    if (!b.desc_task) {
        kernel::printf("os_create_task: descramble_control_task failed[%d]\n", bucket);
        os_delete_semaphore(b.desc_sem);
        b.desc_sem = 0;
        return undo(REC_ERR_TASK);
    }
    return 0;
}

void start_descramble(const manager_msg &m)
{
    if (rec_mgr_debug)
        kernel::printf("start descramble rec: file table = %d, cmd = 0x%x\n", m.p1, m.code);
    const auto mask = static_cast<uint16_t>(m.p2);
    const uint8_t bucket = mask_bucket(mask);
    if (bucket == 255) {
        kernel::printf("descramble recording : bucket error \n");
        answer(MSG_DVR_DESCREC_START_FAIL, REC_ERR_NO_BUCKET, mask, 0);
        return;
    }
    zel_dvr_set_rec_skip(bucket, 0);
    rec_bucket &b = rec_buckets[bucket];
    if (b.state != REC_BUCKET_FREE) {
        const uint32_t error = b.state == REC_BUCKET_STARTING    ? REC_ERR_STARTING
                               : b.state == REC_BUCKET_RECORDING ? REC_ERR_RECORDING
                                                                 : REC_ERR_REQUEST_PENDING;
        kernel::printf("descramble recording error  = %d\n", error);
        answer(MSG_DVR_DESCREC_START_FAIL, error, bucket, 0);
        return;
    }
    rm.path.request = mask;
    if (record_path_control(rm.path, true) < 0) {
        kernel::printf("descramble record path error\n");
        answer(MSG_DVR_DESCREC_START_FAIL, REC_ERR_ROUTING, bucket, 0);
        return;
    }
    b = rec_bucket{};
    b.state = REC_BUCKET_STARTING;
    b.mode = REC_MODE_DESCRAMBLE;
    b.bucket_no = bucket;
    b.demux = bucket < 2 ? 1 : 2;
    b.channel_index = 0xFFFF;
    b.file_index = 0xFFFF;
    b.duration_ms = 0xFFFFFFFF;
    b.descrambler = &rec_descramblers[b.demux];
    uint32_t error = 0, extra = 0;
    if (b.descrambler->state != 0) {
        kernel::printf("descrambler busy erro: bucket = %d, demux = %d\n", bucket, b.demux);
        error = REC_ERR_DESCRAMBLER_BUSY;
    } else {
        error = start_descramble_recording(static_cast<uint16_t>(m.p1), bucket, &extra);
    }
    if (error == 0) {
        answer(MSG_DVR_DESCREC_START_SUCCESS, bucket, 0, 0);
        return;
    }
    answer(MSG_DVR_DESCREC_START_FAIL, error, bucket, extra);
    record_path_release(rm.path, bucket);
    zero_bucket(bucket);
}

void start_record(const manager_msg &m)
{
    const auto *request = pointer_to<const uint8_t>(m.p1);
    const auto mask = static_cast<uint16_t>(m.p2);
    uint8_t mode = REC_MODE_NORMAL;
    if (m.p3 == REC_KIND_TIME_SHIFT)
        mode = REC_MODE_TIME_SHIFT;
    else if (m.p3 != REC_KIND_USER && m.p3 != REC_KIND_RESERVED)
        kernel::printf("record mode setting error(%d)\n", m.p3);
    uint16_t channel = 0, minutes = 0;
    std::memcpy(&channel, request, 2);
    std::memcpy(&minutes, request + 2, 2);
    const uint8_t lock = request[4];
    const char *name = nullptr;
    std::memcpy(&name, request + 8, sizeof name);
    const uint8_t tuner = mask_tuner(mask);
    if (tuner == 255) {
        kernel::printf("rec start fail: tuner id fail\n");
        answer(MSG_DVR_REC_START_FAIL, REC_ERR_NO_TUNER, mask, 0);
        return;
    }
    const uint8_t bucket = mask_bucket(mask);
    if (bucket == 255) {
        kernel::printf("rec start fail: bucket num fail\n");
        answer(MSG_DVR_REC_START_FAIL, REC_ERR_NO_BUCKET, mask, 0);
        return;
    }
    if (rec_mgr_debug)
        kernel::printf("rec start: bucket = %d, mode = %d\n", bucket, mode);
    zel_dvr_set_rec_skip(bucket, 0);
    rec_bucket &b = rec_buckets[bucket];
    if (b.state != REC_BUCKET_FREE) {
        const uint32_t error = b.state == REC_BUCKET_CHANNEL_REQUESTED ? REC_ERR_REQUEST_PENDING
                               : b.state == REC_BUCKET_STARTING        ? REC_ERR_STARTING
                               : b.state == REC_BUCKET_RECORDING       ? REC_ERR_RECORDING
                                                                       : REC_ERR_REQUEST_PENDING;
        if (rec_mgr_debug)
            kernel::printf("Rec Status(%d), rec_err_type(%d)\n", b.state, error);
        answer(MSG_DVR_REC_START_FAIL, error, channel, bucket);
        return;
    }
    rm.path.request = mask;
    const int routed = record_path_control(rm.path, false);
    if (routed != 0) {
        if (rec_mgr_debug)
            kernel::printf("record path control error : %d\n", routed);
        answer(MSG_DVR_REC_START_FAIL, REC_ERR_ROUTING, channel, bucket);
        return;
    }
    b = rec_bucket{};
    if (name)
        std::strncpy(b.name, name, sizeof b.name - 1);
    b.state = REC_BUCKET_CHANNEL_REQUESTED;
    b.mode = mode;
    b.lock = lock;
    b.channel_index = channel;
    b.file_index = 0xFFFF;
    b.bucket_no = bucket;
    b.demux = bucket < 2 ? 1 : 2;
    b.tuner = tuner;
    b.duration_ms = minutes * 60'000u;
    if (m.p3 == REC_KIND_RESERVED)
        b.duration_ms -= 1000u * time_get_seconds();
    request_channel(bucket);
}

void stop_record(const manager_msg &m)
{
    const uint8_t bucket = mask_bucket(static_cast<uint16_t>(m.p1));
    if (rec_mgr_debug)
        kernel::printf("rec stop: bucket=%d, param4=%d\n", bucket, m.p4);
    if (bucket == 255) {
        kernel::printf("record stop error: bucket num\n");
        answer(MSG_DVR_REC_STOP_FAIL, REC_ERR_NO_BUCKET, m.p1, 0);
        return;
    }
    rec_bucket &b = rec_buckets[bucket];
    if (m.p4 == 1 && b.mode != REC_MODE_DESCRAMBLE) {
        if (rec_mgr_debug)
            kernel::printf("Warning : MSG_RMGR_STOP_RECORD from descramble_control_task : bucket "
                           "= %d, mode = %d, status = %d\n",
                           bucket, b.mode, b.state);
        return;
    }
    if (b.state != REC_BUCKET_RECORDING) {
        // Nothing runs in the bucket: there is nothing to stop.
        answer(MSG_DVR_REC_STOP_FAIL, REC_ERR_NO_BUCKET, m.p1, 0);
        return;
    }
    const uint16_t channel = b.channel_index;
    if (b.mode == REC_MODE_DESCRAMBLE)
        close_descramble_recording(bucket);
    else
        close_recording(bucket);
    if (b.mode != REC_MODE_DESCRAMBLE)
        zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_STOP_CHANNEL, bucket, 0, 0, 0);
    if (m.p3 != 1)
        answer(MSG_DVR_REC_STOP_SUCCESS, channel, bucket, m.p2);
    zero_bucket(bucket);
}

void channel_result(const manager_msg &m)
{
    const uint8_t bucket = static_cast<uint8_t>(m.p2);
    if (bucket >= REC_BUCKETS)
        return;
    rec_bucket &b = rec_buckets[bucket];
    if (rec_mgr_debug)
        kernel::printf("result pmt: bucket = %d, result = %d\n", bucket, m.p1);
    if (m.p1 == CHANNEL_HDD_READY && b.state == REC_BUCKET_CHANNEL_REQUESTED) {
        b.state = REC_BUCKET_STARTING;
        b.program = pointer_to<pid_table_rec>(m.p3);
        b.descrambler = &rec_descramblers[b.demux];
        const uint32_t error = start_normal_recording(bucket);
        if (error == 0) {
            answer(MSG_DVR_REC_START_SUCCESS, b.channel_index, bucket,
                   drv_fs_get_file_table_index(b.file_index));
            return;
        }
        answer(MSG_DVR_REC_START_FAIL, error, b.channel_index, bucket);
        record_path_release(rm.path, bucket);
        zero_bucket(bucket);
        return;
    }
    if (m.p1 == CHANNEL_HDD_READY && b.state == REC_BUCKET_PATH_CHANGE) {
        b.state = REC_BUCKET_STARTING;
        b.program = pointer_to<pid_table_rec>(m.p3);
        finish_path_change(bucket);
        return;
    }
    if (m.p1 == CHANNEL_HDD_NEW_VERSION) {
        b.program = pointer_to<pid_table_rec>(m.p3);
        rec_pmt_version_change();
        return;
    }
    if (m.p1 < CHANNEL_HDD_BUSY || m.p1 > CHANNEL_HDD_PMT_FAILED)
        return;
    kernel::printf("check: dvr rec mgr: ch result ERROR : result = %d, rec_state =%d\n", m.p1,
                   b.state);
    if (b.state != REC_BUCKET_CHANNEL_REQUESTED && b.state != REC_BUCKET_PATH_CHANGE)
        return;
    zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_STOP_CHANNEL, bucket, 0, 0, 0);
    if (b.state == REC_BUCKET_PATH_CHANGE)
        kernel::printf("Error: rec mgr: CH_NEW_PATH : ch_result fail: result=%d, retry = %d\n",
                       m.p1, rm.retries[bucket]);
    if (rm.retries[bucket] > 0) {
        os_delay(100);
        const uint32_t left = rm.retries[bucket] - 1;
        request_channel(bucket);
        rm.retries[bucket] = left;
        return;
    }
    const uint32_t error = m.p1 == CHANNEL_HDD_TUNE_FAILED ? REC_ERR_TUNING : REC_ERR_PSI;
    // A move out of retries is answered as a start would be; the recording goes on in its old
    // bucket.
    if (b.state == REC_BUCKET_PATH_CHANGE)
        answer(MSG_DVR_CHANGE_PATH_FAIL, error, 0, 0);
    else
        answer(MSG_DVR_REC_START_FAIL, error, b.channel_index, bucket);
    record_path_release(rm.path, bucket);
    zero_bucket(bucket);
}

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
        if (b.mode == REC_MODE_TIME_SHIFT && b.duration_ms <= TSHIFT_LIMIT_MS &&
            b.duration_ms < b.elapsed_ms + TSHIFT_MARGIN_MS) {
            kernel::printf("Increase timeshift duration(old:%d,", b.duration_ms);
            b.duration_ms += TSHIFT_STEP_MS;
            kernel::printf(" new:%d)\n", b.duration_ms);
        }
    }
}

void edit(const manager_msg &m, bool rename)
{
    const auto bucket = m.p1;
    // The screens send 255 when they find no bucket: such a message touches nothing.
    if (bucket >= REC_BUCKETS || rec_buckets[bucket].state != REC_BUCKET_RECORDING) {
        answer(MSG_DVR_EDIT_FAIL, bucket, 0, 0);
        return;
    }
    rec_bucket &b = rec_buckets[bucket];
    b.duration_ms = (m.p3 & 0xFFFF) * 60'000u;
    if (rename) {
        const char *name = pointer_to<const char>(m.p4);
        char old[sizeof b.name];
        std::memcpy(old, b.name, sizeof old);
        std::memset(b.name, 0, sizeof b.name);
        if (name)
            std::strncpy(b.name, name, sizeof b.name - 1);
        if (drv_fs_set_file_name(drv_fs_get_file_table_index(b.file_index), b.name) != 0) {
            std::memcpy(b.name, old, sizeof old);
            answer(MSG_DVR_EDIT_FAIL, bucket, 0, 0);
            return;
        }
    }
    answer(MSG_DVR_EDIT_DONE, bucket, 0, 0);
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
                   mask_bucket(static_cast<uint16_t>(m.p2)));
        } else if (m.code == MSG_RMGR_START_DESCRAMBLE) {
            answer(MSG_DVR_DESCREC_START_FAIL, REC_ERR_DISK_FULL,
                   mask_bucket(static_cast<uint16_t>(m.p2)), 0);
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
    if (!os_create_task("rec_mgr", dvr_rec_manager_task, 0, REC_MGR_PRIORITY, REC_MGR_STACK,
                        MANAGER_QUEUE_DEPTH, sizeof(manager_msg), &qid_dvr_rec_manager) ||
        !qid_dvr_rec_manager) {
        kernel::printf("dvr_rec_manager_task Create Fail\n");
        return -1;
    }
    return 0;
}

uint8_t zel_dvr_get_descrambler_users(uint8_t demux)
{
    return demux < 3 ? rec_descramblers[demux].state : 0;
}
