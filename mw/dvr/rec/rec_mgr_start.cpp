// The record manager's starts: a recording's file, writer and channels once its channel is ready,
// the descramble recording of a file stored scrambled, and the descrambler decision.
#include <cstdio>
#include <cstring>

#include "drv/common/util/endian.h"
#include "mw/db/lookup.h"
#include "mw/dvr/descramble/desc_pass.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/rec/hdd_io_write_stream_task.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/dvr/rec/rec_mgr_internal.h"
#include "mw/time/time_manager.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace rec_mgr
{

namespace
{

constexpr int WRITER_PRIORITY = 22;
constexpr int WRITER_STACK = 8096;
constexpr int DESC_PRIORITY = 18;
constexpr int DESC_STACK = 10240;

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
    // With no CA session to take the service, the recording is stored scrambled with its range
    // open, and the descrambler stays free for a later start.
    if (entry.state == 0 && dvr_put_ca_info(b.mode, b.demux, bucket, b.file) == 0) {
        entry.state = 1;
        entry.first_bucket = bucket;
        entry.second_bucket = 255;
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

} // namespace

uint32_t start_writer(uint8_t bucket, const char *queue_failed, const char *task_failed)
{
    const uint32_t error = create_writer_queue(bucket, queue_failed);
    return error != 0 ? error : start_writer_task(bucket, task_failed);
}

void start_descramble(const manager_msg &m)
{
    if (rec_mgr_debug)
        kernel::printf("start descramble rec: file table = %d, cmd = 0x%x\n", m.p1, m.code);
    const auto mask = static_cast<uint16_t>(m.p2);
    const uint8_t bucket = rec_mask_get_bucket(mask);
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
    const uint8_t tuner = rec_mask_get_tuner(mask);
    if (tuner == 255) {
        kernel::printf("rec start fail: tuner id fail\n");
        answer(MSG_DVR_REC_START_FAIL, REC_ERR_NO_TUNER, mask, 0);
        return;
    }
    const uint8_t bucket = rec_mask_get_bucket(mask);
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

} // namespace rec_mgr
