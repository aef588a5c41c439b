// The record manager's stops: a recording's writer, descrambler, channels and file closed down.
#include "drv/common/util/endian.h"
#include "mw/ci/ci.h"
#include "mw/db/lookup.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/dvr/rec/rec_mgr_internal.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace rec_mgr
{

namespace
{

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

/// The bucket's record, its writer queue and its record queue, at the stop.
void trace_rec_data(uint8_t bucket)
{
    const rec_bucket &b = rec_buckets[bucket];
    if (rec_mgr_debug)
        kernel::printf("bucket(%d) Rec_Data(0x%x) qid(0x%x) queue(0x%x) \n", bucket, address_of(&b),
                       static_cast<unsigned>(b.writer_queue),
                       static_cast<unsigned>(b.channels.queue.begin));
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
    trace_rec_data(bucket);
    record_path_release(rm.path, bucket);
    release_descrambler(bucket);
    release_ca(bucket);
    hdd_xp_ca_stop(bucket);
    hdd_xp_stop(bucket);
    end_writer(bucket, 10);
    drv_fs_fclose(b.file);
}

} // namespace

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

void release_descrambler(uint8_t bucket)
{
    rec_bucket &b = rec_buckets[bucket];
    if (!b.descrambler)
        return;
    rec_descrambler_entry &entry = *b.descrambler;
    uint8_t *header = b.file ? b.file->header : nullptr;
    const int blocks = header ? static_cast<int>(be32(header + FH_SCRAMBLE_BLOCK_NUM)) : 0;
    if (entry.state == 1 && entry.first_bucket == bucket) {
        entry.state = 0;
        entry.first_bucket = 255;
        // The service this bucket handed to the Common Interface is given back.
        drv_ci_dvr_stopped();
        if (rec_mgr_debug)
            kernel::printf("rec_mgr: stop record: des stop : desc 1 case: bucket=%d, blknum=%d\n",
                           bucket, blocks);
    } else if (entry.state == 2 &&
               (entry.first_bucket == bucket || entry.second_bucket == bucket)) {
        if (entry.first_bucket == bucket)
            entry.first_bucket = entry.second_bucket;
        entry.second_bucket = 255;
        entry.state = 1;
        if (rec_mgr_debug)
            kernel::printf("rec_mgr: stop record: des stop : desc 2 case: bucket=%d, blknum=%d\n",
                           bucket, blocks);
    } else {
        if (entry.state != 0)
            kernel::printf("#Warning : rec mgr : rec stop: descrambler = %d[B0=%d, B1=%d], bucket= "
                           "%d, demux = %d\n",
                           entry.state, entry.first_bucket, entry.second_bucket, bucket, b.demux);
        return;
    }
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

void close_recording(uint8_t bucket)
{
    rec_bucket &b = rec_buckets[bucket];
    trace_rec_data(bucket);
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

void stop_record(const manager_msg &m)
{
    const uint8_t bucket = rec_mask_get_bucket(static_cast<uint16_t>(m.p1));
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

} // namespace rec_mgr
