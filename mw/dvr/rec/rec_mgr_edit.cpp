// The record manager's changes to a running recording: its name and duration, and its move to
// another bucket (the path change).
#include <cstring>

#include "drv/common/util/endian.h"
#include "mw/db/lookup.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/rec/rec_block.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/dvr/rec/rec_mgr_internal.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace rec_mgr
{

namespace
{

// Changes a recording while it runs. edit() sets a new duration and, if asked, a new name. A move
// to another bucket has two halves: change_path() claims the new route, copies the old bucket and
// requests the channel; finish_path_change() then starts the new writer and retires the old
// bucket. rm.path_slot, rm.path_old and rm.path_mask, indexed by the new bucket, carry the move
// between the halves. Until the old bucket is zeroed, both point to the same file.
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
        // An entry serves one bucket, or two if they have the same CA. Failing that, the recording
        // goes on scrambled.
        if (entry.state == 0 || (entry.state == 1 && rec_is_same_ca(bucket))) {
            const bool shared = entry.state == 1;
            entry.state = shared ? 2 : 1;
            (shared ? entry.second_bucket : entry.first_bucket) = bucket;
            if (!shared)
                dvr_put_ca_info(b.mode, b.demux, bucket, b.file);
            hdd_set_descramble_keys(bucket);
            b.descrambling = 1;
            // Ends the last scrambled range at the current file size, rounded down to whole
            // groups: a size of 1000 gives 1000 / 390 = 2 groups. Range ends lie 4 bytes apart, so
            // the third is at offset 8.
            if (ranges != 0)
                put_be32(header + FH_SCRAMBLE_BLOCK_END + 4 * (ranges - 1),
                         be32(header + FH_FILE_SIZE) / 390 * REC_GROUP_BLOCKS);
            if (shared)
                put_be32(b.file->sector_buffer + RB_SCRAMBLED, 0);
        } else {
            // Without an earlier range, everything counts as scrambled: one range from block 0
            // with the open end 0xFFFFFFFF.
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

} // namespace

void finish_path_change(uint8_t bucket)
{
    rec_bucket &b = rec_buckets[bucket];
    const uint8_t old = rm.path_old[bucket];
    rec_bucket &o = rec_buckets[old];
    const uint32_t error = start_recording_path_change(bucket);
    // An error can only come from starting the writer, before a descrambler entry is taken, so
    // only the route and the new bucket need undoing. The old bucket keeps recording.
    if (error != 0) {
        answer(MSG_DVR_CHANGE_PATH_FAIL, error, 0, 0);
        record_path_release(rm.path, bucket);
        zero_bucket(bucket);
        return;
    }
    // The old bucket has to stop before the new one's skip is lifted, or both would write to the
    // same file. After 20 delays without an acknowledgement the move goes on with a warning.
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
    // The new bucket records scrambled data, so the last range is opened again instead of keeping
    // a fixed end.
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
    const uint8_t old = rec_mask_get_bucket(static_cast<uint16_t>(m.p2));
    if (old == 255 || rec_buckets[old].state != REC_BUCKET_RECORDING) {
        kernel::printf("change rec path1 : bucket error \n");
        answer(MSG_DVR_CHANGE_PATH_FAIL, REC_ERR_NO_BUCKET, m.p2, 0);
        return;
    }
    const uint8_t fresh = rec_mask_get_bucket(static_cast<uint16_t>(m.p3));
    if (fresh == 255 || rec_buckets[fresh].state != REC_BUCKET_FREE) {
        kernel::printf("change rec path2 : bucket error \n");
        answer(MSG_DVR_CHANGE_PATH_FAIL, REC_ERR_NO_BUCKET, m.p3, 0);
        return;
    }
    rm.path.request = static_cast<uint16_t>(m.p3);
    // The old bucket still holds its claim, so a move from bucket 0 to 1 must keep the input and
    // source, while a move to bucket 2 may change them. Nothing has been copied yet, so a failure
    // leaves the recording untouched.
    const int routed = record_path_control(rm.path, false);
    if (routed != 0) {
        kernel::printf("record path control error : %d\n", routed);
        answer(MSG_DVR_CHANGE_PATH_FAIL, REC_ERR_ROUTING, static_cast<uint32_t>(routed), 0);
        return;
    }
    rec_bucket &b = rec_buckets[fresh];
    // Carries over the file, name, start time and duration. The fields tied to the old writer and
    // route are then replaced, and skip stays 1 until finish_path_change() has dealt with the old
    // bucket.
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
    b.tuner = rec_mask_get_tuner(static_cast<uint16_t>(m.p3));
    b.descrambler = &rec_descramblers[b.demux];
    rm.path_slot[fresh] = static_cast<uint8_t>(m.p1);
    rm.path_old[fresh] = old;
    rm.path_mask[fresh] = static_cast<uint16_t>(m.p3);
    request_channel(fresh);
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
    // The low 16 bits of p3 are minutes, measured from the start of the recording and not from
    // now: 90 gives 5,400,000 ms. The largest value, 65,535, gives 3,932,100,000, which still fits
    // in 32 bits.
    b.duration_ms = (m.p3 & 0xFFFF) * 60'000u;
    if (rename) {
        const char *name = pointer_to<const char>(m.p4);
        char old[sizeof b.name];
        std::memcpy(old, b.name, sizeof old);
        std::memset(b.name, 0, sizeof b.name);
        // The buffer is already zeroed and its last byte is left out, so a long name is cut but
        // stays terminated. A null pointer leaves the name empty.
        if (name)
            std::strncpy(b.name, name, sizeof b.name - 1);
        if (drv_fs_set_file_name(drv_fs_get_file_table_index(b.file_index), b.name) != 0) {
            std::memcpy(b.name, old, sizeof old);
            answer(MSG_DVR_EDIT_FAIL, bucket, 0, 0);
            return;
        }
    }
    if (rec_mgr_debug && rename)
        kernel::printf("edit record: bucket:%d, duration:%d\n, file_name:%s file_index : %d\n",
                       static_cast<int>(bucket), static_cast<int>(b.duration_ms), b.name,
                       static_cast<int>(b.file_index));
    else if (rec_mgr_debug)
        kernel::printf("edit duration: bucket:%d, duration:%d\n, file_index : %d\n",
                       static_cast<int>(bucket), static_cast<int>(b.duration_ms),
                       static_cast<int>(b.file_index));
    answer(MSG_DVR_EDIT_DONE, bucket, 0, 0);
}

} // namespace rec_mgr
