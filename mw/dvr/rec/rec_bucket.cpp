// The record buckets: record PID channels, record queues and their data events, descrambler keys
// and transport inputs.
#include "mw/dvr/rec/rec_bucket.h"

#include <algorithm>
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/common/util/endian.h"
#include "drv/minta/xp/descrambler.h"
#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_dcr.h"
#include "drv/minta/xp/xp_interrupt.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/rec/rec_block.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/si/si_store.h"
#include "platform/chip_regs/xp.h"
#include "platform/kernel/kernel.h"

rec_bucket rec_buckets[REC_BUCKETS];
rec_descrambler_entry rec_descramblers[3];

namespace
{

constexpr uint16_t UNLOAD_PARAMETER_VIDEO = 128; ///< a data event each 32,768 bytes
constexpr uint16_t UNLOAD_PARAMETER_OTHER = 16;  ///< each 4,096 bytes
constexpr uint32_t QUEUE_REGISTER_IN_USE = 0x120;
constexpr uint32_t QUEUE_REGISTER_CHANNEL = 0x1F;
constexpr uint8_t BOTH_RECORD_QUEUES = 3;
constexpr uint32_t COMMAND_BYTES = 0x8000;
constexpr uint32_t MOST_PER_EVENT = 0x18000;
constexpr uint8_t SYNC_BYTE = 0x47;
constexpr int MAX_AUDIO_KEYS = 6;

uint8_t demux_of(uint8_t bucket)
{
    return bucket < 2 ? 1 : 2;
}

uint32_t queue_register(uint8_t bucket)
{
    return bucket % 2 ? XP_REG_BUCKET_2 : XP_REG_BUCKET_1;
}

void write_queue_register(uint8_t bucket, uint32_t channel)
{
    xp_dcr_write(demux_of(bucket), queue_register(bucket),
                 QUEUE_REGISTER_IN_USE + (channel & QUEUE_REGISTER_CHANNEL));
}

bool used(const rec_channel_entry &e)
{
    return e.channel != REC_NO_CHANNEL;
}

uint16_t channel_of(const rec_channel_entry &e)
{
    return static_cast<uint16_t>(e.channel);
}

/// Sets the entry's PID and enables it; false on failure.
bool start_entry(const rec_channel_entry &e)
{
    return xp_channel_set_pid(static_cast<uint16_t>(e.demux), channel_of(e), e.pid) == 0 &&
           xp_channel_control(static_cast<uint16_t>(e.demux), channel_of(e), XP_ENABLE) == 0;
}

/// The record channel entries that carry the service's streams, without the CA entries.
constexpr int STREAM_ENTRIES[] = {REC_CH_PCR,          REC_CH_VIDEO,        REC_CH_AUDIO,
                                  REC_CH_AUDIO + 1,    REC_CH_AUDIO + 2,    REC_CH_AUDIO + 3,
                                  REC_CH_AUDIO + 4,    REC_CH_AC3,          REC_CH_AC3 + 1,
                                  REC_CH_AC3 + 2,      REC_CH_TTX,          REC_CH_SUBTITLE,
                                  REC_CH_SUBTITLE + 1, REC_CH_SUBTITLE + 2, REC_CH_SUBTITLE + 3};

/// Posts `n` bytes from `address` as commands of 64 sectors and one of the rest.
void post_data(rec_bucket &b, uint32_t address, uint32_t n)
{
    while (n > 0) {
        const uint32_t bytes = n < COMMAND_BYTES ? n : COMMAND_BYTES;
        rec_write_cmd cmd{};
        cmd.demux = static_cast<uint8_t>(b.channels.queue.demux);
        cmd.kind = REC_WRITE_DATA;
        cmd.count = static_cast<uint16_t>(bytes / REC_SECTOR_BYTES);
        cmd.channel = static_cast<uint32_t>(b.channels.queue.channel);
        cmd.address = address;
        os_send_msg(b.writer_queue, &cmd, sizeof cmd, OS_NO_WAIT, 0);
        address += bytes;
        n -= bytes;
    }
}

/// More than REC_WRITER_BACKLOG commands waiting: the writer has fallen a whole queue behind. The
/// backlog's whole units are dropped and what follows the last of them is posted again.
void drop_backlog(rec_bucket &b)
{
    if (!b.writer_queue || os_get_msg_count(b.writer_queue) <= REC_WRITER_BACKLOG)
        return;
    uint32_t total = 0;
    uint32_t last_end = 0;
    rec_write_cmd cmd{};
    while (os_receive_msg(b.writer_queue, &cmd, sizeof cmd, OS_NO_WAIT) == sizeof cmd) {
        total += cmd.count * REC_SECTOR_BYTES;
        last_end = cmd.address + cmd.count * REC_SECTOR_BYTES;
    }
    const uint32_t kept = total % REC_QUEUE_UNIT_BYTES;
    os_report("Bucket[%d] Int notify : eneueue error:  cnt[queued] = %d[%d]\n", b.bucket_no,
              static_cast<int>(kept), static_cast<int>(total / COMMAND_BYTES));
    // The kept bytes end where the last command ended and may begin before the queue's wrap.
    const rec_queue_state &q = b.channels.queue;
    if (kept <= last_end - q.begin) {
        post_data(b, last_end - kept, kept);
    } else {
        const uint32_t before_wrap = kept - (last_end - q.begin);
        post_data(b, q.end - before_wrap, before_wrap);
        post_data(b, q.begin, last_end - q.begin);
    }
}

} // namespace

int demux_rec_alloc_pid_channel(uint16_t demux, uint8_t queue)
{
    const int channel = xp_channel_allocate(demux, XP_TYPE_GENERAL);
    if (channel < 0)
        return -1;
    const auto id = static_cast<uint16_t>(channel);
    if (xp_channel_set_unload_type(demux, id, UNLOAD_PARAMETER_VIDEO, XP_UNLOAD_RECORD) != 0) {
        xp_channel_free(demux, id);
        return -1;
    }
    if (xp_dcr_set_channel_field(demux, XP_FIELD_RECORD_QUEUE, id, queue) != 0) {
        kernel::printf("bucket queue select error\n");
        xp_channel_free(demux, id);
        return -1;
    }
    return channel;
}

uint8_t demux_rec_channel_init(uint8_t bucket, rec_channel_table *table, const uint8_t *h)
{
    if (bucket >= REC_BUCKETS || !table || !h)
        return 255;
    const uint8_t demux = demux_of(bucket);
    for (rec_channel_entry &e : table->entries)
        e = {demux, REC_NO_CHANNEL, REC_NO_PID};
    const auto recorded = [&](uint16_t pid) {
        for (const rec_channel_entry &e : table->entries) {
            if (used(e) && e.pid == pid)
                return true;
        }
        return false;
    };
    // A PID that an earlier entry records already gets no second channel: its packets reach the
    // queue once, and the core refuses two enabled channels with one PID.
    const auto alloc = [&](int entry, uint16_t pid) {
        if (pid == REC_NO_PID || recorded(pid))
            return true;
        const int channel = demux_rec_alloc_pid_channel(demux, bucket % 2);
        if (channel < 0)
            return false;
        table->entries[entry] = {demux, channel, pid};
        return true;
    };
    const auto count = [&](uint32_t offset, int most) {
        const uint16_t n = be16(h + offset);
        return n < most ? n : most;
    };
    if (!alloc(REC_CH_VIDEO, be16(h + FH_VIDEO_PID)))
        return 254;
    for (int k = 0; k < count(RH_AUDIO_COUNT, REC_MAX_AUDIO); ++k) {
        if (!alloc(REC_CH_AUDIO + k, be16(h + RH_AUDIO_PIDS + 2 * k)))
            return 253;
    }
    for (int k = 0; k < count(RH_AC3_COUNT, REC_MAX_AC3); ++k) {
        if (!alloc(REC_CH_AC3 + k, be16(h + RH_AC3_PIDS + 2 * k)))
            return 252;
    }
    for (int k = 0; k < count(RH_SUBTITLE_COUNT, REC_MAX_SUBTITLES); ++k) {
        if (!alloc(REC_CH_SUBTITLE + k, be16(h + RH_SUBTITLE_PIDS + 2 * k)))
            return 249;
    }
    for (int k = 0; k < count(RH_CA_PID_COUNT, REC_MAX_CA_PIDS); ++k) {
        if (!alloc(REC_CH_CA + k, be16(h + RH_CA_PIDS + 2 * k)))
            return 248;
    }
    if (!alloc(REC_CH_TTX, be16(h + RH_TTX_PID)))
        return 251;
    if (!alloc(REC_CH_PCR, be16(h + RH_PCR_PID)))
        return 250;
    table->memory_base = (xp_dcr_read(demux, XP_REG_QUEUE_WINDOW) & XP_WINDOW_MASK) | 0x80000000;
    return 0;
}

uint8_t demux_rec_bucket_init(uint8_t bucket)
{
    return demux_rec_queue_init(bucket, bucket_rpi_notify, bucket_channel_int_notify);
}

uint8_t demux_rec_queue_init(uint8_t bucket, xp_source_callback read_limit, xp_source_callback data)
{
    if (bucket >= REC_BUCKETS)
        return 255;
    rec_bucket &b = rec_buckets[bucket];
    rec_queue_state &q = b.channels.queue;
    const uint8_t demux = demux_of(bucket);
    q.demux = demux;
    q.started = 0;
    const int channel =
        xp_channel_allocate(demux, bucket % 2 ? XP_TYPE_BUCKET_ODD : XP_TYPE_BUCKET_EVEN);
    q.channel = channel;
    if (channel < 0) {
        kernel::printf("HDD Error initializing bucketchannel %d\n", bucket);
        q.channel = REC_NO_CHANNEL;
        return 255;
    }
    const auto id = static_cast<uint16_t>(channel);
    const bool video = used(b.channels.entries[REC_CH_VIDEO]);
    int rc = xp_channel_set_unload_type(
        demux, id, video ? UNLOAD_PARAMETER_VIDEO : UNLOAD_PARAMETER_OTHER, XP_UNLOAD_RECORD);
    if (rc == 0)
        rc = xp_queue_allocate(demux, id, REC_QUEUE_BYTES);
    if (rc == 0)
        rc = xp_queue_get_config(demux, id, &q.begin, &q.end);
    if (rc == 0) {
        std::memset(reinterpret_cast<void *>(q.begin), 0, q.end - q.begin);
        q.read = q.end;
        rc = xp_queue_control(demux, id, XP_ENABLE);
    }
    if (rc == 0) {
        write_queue_register(bucket, id);
        rc = xp_channel_interrupt_notify(demux, XP_NOTIFY_ADD, static_cast<int16_t>(id),
                                         XP_CHANNEL_EVENT_READ_LIMIT, bucket, read_limit);
    }
    if (rc == 0) {
        rc = xp_channel_interrupt_notify(demux, XP_NOTIFY_ADD, static_cast<int16_t>(id),
                                         XP_CHANNEL_EVENT_DATA, bucket, data);
    }
    if (rc == 0)
        rc = xp_channel_interrupt_control(demux, static_cast<int16_t>(id), XP_SOURCE_ENABLE);
    if (rc != 0) {
        xp_channel_interrupt_clear(demux, static_cast<int16_t>(id));
        xp_channel_free(demux, id);
        q.channel = REC_NO_CHANNEL;
        kernel::printf("HDD Error initializing bucketchannel %d\n", bucket);
        return 255;
    }
    if (dvr_trace_switch) {
        kernel::printf(" xid[%d], bucket[%d] begin = %p, end = %p\n", demux, bucket,
                       reinterpret_cast<void *>(q.begin), reinterpret_cast<void *>(q.end));
    }
    return 0;
}

uint8_t demux_rec_channel_start(uint8_t bucket)
{
    if (bucket >= REC_BUCKETS)
        return 255;
    rec_channel_table &t = rec_buckets[bucket].channels;
    for (const int entry : STREAM_ENTRIES) {
        const rec_channel_entry &e = t.entries[entry];
        if (used(e) && !start_entry(e))
            return 255;
    }
    t.queue.started = 1;
    return 0;
}

uint8_t hdd_xp_start(uint8_t bucket)
{
    if (demux_rec_channel_start(bucket) == 0)
        return 0;
    kernel::printf("hdd_xp_start failed\n");
    return 255;
}

int demux_rec_channel_free(uint8_t bucket)
{
    if (bucket >= REC_BUCKETS)
        return -1;
    rec_channel_table &t = rec_buckets[bucket].channels;
    int result = 0;
    int step = 0;
    const auto stop = [&](rec_channel_entry &e) {
        ++step;
        if (!used(e))
            return;
        const auto demux = static_cast<uint16_t>(e.demux);
        const bool done = xp_channel_control(demux, channel_of(e), XP_DISABLE) == 0 &&
                          xp_channel_free(demux, channel_of(e)) == 0;
        if (!done && result == 0)
            result = -step;
        e.channel = REC_NO_CHANNEL;
        e.pid = REC_NO_PID;
    };
    for (const int entry : STREAM_ENTRIES)
        stop(t.entries[entry]);
    for (int k = 0; k < REC_MAX_CA_PIDS; ++k)
        stop(t.entries[REC_CH_CA + k]);
    if (t.queue.channel != REC_NO_CHANNEL) {
        const auto demux = static_cast<uint16_t>(t.queue.demux);
        if (xp_channel_free(demux, static_cast<uint16_t>(t.queue.channel)) != 0 && result == 0)
            result = -13;
        t.queue.channel = REC_NO_CHANNEL;
    }
    t.queue.started = 0;
    return result;
}

int hdd_xp_stop(uint8_t bucket)
{
    const int rc = demux_rec_channel_free(bucket);
    if (rc == 0)
        return 0;
    kernel::printf("hdd_xp_stop failed (%d)\n", rc);
    return 255;
}

uint8_t demux_rec_ca_channel_add(uint8_t bucket)
{
    if (bucket >= REC_BUCKETS || !rec_buckets[bucket].file)
        return 255;
    rec_bucket &b = rec_buckets[bucket];
    const uint8_t *h = b.file->header;
    rec_channel_entry *entries = b.channels.entries;
    const uint8_t demux = demux_of(bucket);
    const int count = std::min<int>(be16(h + RH_CA_PID_COUNT), REC_MAX_CA_PIDS);
    for (int k = 0; k < count; ++k) {
        const uint16_t pid = be16(h + RH_CA_PIDS + 2 * k);
        rec_channel_entry &e = entries[REC_CH_CA + k];
        if (pid == REC_NO_PID || (used(e) && e.pid == pid))
            continue;
        if (!used(e)) {
            const int channel = demux_rec_alloc_pid_channel(demux, bucket % 2);
            if (channel < 0)
                return 248;
            e = {demux, channel, REC_NO_PID};
        }
        e.pid = pid;
    }
    return 0;
}

int demux_rec_ca_channel_start(uint8_t bucket)
{
    if (bucket >= REC_BUCKETS)
        return 255;
    rec_channel_table &t = rec_buckets[bucket].channels;
    if (t.entries[REC_CH_CA].pid == REC_NO_PID) {
        kernel::printf("Warning: demux_rec_ca_channel_start: No ca pid\n");
        return 0;
    }
    for (int k = 0; k < REC_MAX_CA_PIDS; ++k) {
        rec_channel_entry &e = t.entries[REC_CH_CA + k];
        if (e.pid == REC_NO_PID)
            break;
        if (!used(e))
            continue;
        const auto demux = static_cast<uint16_t>(e.demux);
        uint16_t other = 0;
        if (xp_channel_find_pid(demux, XP_TYPE_GENERAL, e.pid, &other) != 0) {
            kernel::printf("rec ca: pid =%x\n", e.pid);
            int rc = xp_channel_set_pid(demux, channel_of(e), e.pid);
            if (rc != 0) {
                kernel::printf("Error : demux_rec_ca_channel_start: xp_channel_set_pid: rc=%d, "
                               "xp=%d, ch=%d, pid=0x%x\n",
                               rc, demux, e.channel, e.pid);
                return rc;
            }
            rc = xp_channel_control(demux, channel_of(e), XP_ENABLE);
            if (rc != 0) {
                kernel::printf("Error : demux_rec_ca_channel_start: xp_channel_control: rc=%d, "
                               "xp=%d, ch=%d, pid=0x%x\n",
                               rc, demux, e.channel, e.pid);
                return rc;
            }
            continue;
        }
        // Another recording of this demultiplexer filters the PID: its channel feeds both queues.
        xp_channel_control(demux, other, XP_DISABLE);
        xp_dcr_set_channel_field(demux, XP_FIELD_RECORD_QUEUE, other, BOTH_RECORD_QUEUES);
        int rc = xp_channel_set_pid(demux, other, e.pid);
        if (rc == 0)
            rc = xp_channel_control(demux, other, XP_ENABLE);
        if (rc != 0) {
            kernel::printf("Error : demux_rec_ca_channel_start2: xp_channel_set_pid: rc=%d, xp=%d, "
                           "ch=%d, pid=0x%x\n",
                           rc, demux, other, e.pid);
            return rc;
        }
    }
    return 0;
}

uint8_t hdd_xp_ca_start(uint8_t bucket)
{
    const int rc = demux_rec_ca_channel_start(bucket);
    if (rc == 0)
        return 0;
    kernel::printf("hdd_xp_ca_start failed (%d)\n", rc);
    return 255;
}

int demux_rec_ca_channel_stop(uint8_t bucket)
{
    if (bucket >= REC_BUCKETS)
        return -1;
    rec_channel_table &t = rec_buckets[bucket].channels;
    int result = 0;
    for (int k = 0; k < REC_MAX_CA_PIDS; ++k) {
        const rec_channel_entry &e = t.entries[REC_CH_CA + k];
        if (e.pid == REC_NO_PID)
            break;
        kernel::printf("ca : pid[%x], xpid(%d) chid(%d)\n", e.pid, e.demux, e.channel);
        if (used(e) &&
            xp_channel_control(static_cast<uint16_t>(e.demux), channel_of(e), XP_DISABLE) != 0)
            result = -1;
    }
    return result;
}

int hdd_xp_ca_stop(uint8_t bucket)
{
    const int rc = demux_rec_ca_channel_stop(bucket);
    if (rc == 0)
        return 0;
    kernel::printf("hdd_xp_ca_stop failed (%d)\n", rc);
    return -1;
}

void demux_rec_change_pid(uint8_t bucket, uint16_t mask)
{
    if (bucket >= REC_BUCKETS || !rec_buckets[bucket].program)
        return;
    rec_bucket &b = rec_buckets[bucket];
    const pid_table_rec &p = *b.program;
    rec_component_choice c{};
    rec_choose_components(b.channel_index, p, &c);
    const uint8_t demux = demux_of(bucket);
    const auto change = [&](rec_channel_entry &e, uint16_t pid, const char *alloc_error) {
        if (!used(e)) {
            if (!alloc_error || pid == REC_NO_PID)
                return;
            const int channel = demux_rec_alloc_pid_channel(demux, bucket % 2);
            if (channel < 0) {
                kernel::printf("%s", alloc_error);
                return;
            }
            e = {demux, channel, REC_NO_PID};
        }
        xp_channel_control(demux, channel_of(e), XP_DISABLE);
        e.pid = pid;
        if (pid != REC_NO_PID)
            start_entry(e);
    };
    if (mask & 1)
        change(b.channels.entries[REC_CH_VIDEO], p.video_count ? p.video_pids[0] : REC_NO_PID,
               nullptr);
    if (mask & 2)
        change(b.channels.entries[REC_CH_PCR], p.pcr_pid, nullptr);
    if (mask & 4)
        change(b.channels.entries[REC_CH_TTX], p.teletext_pid, nullptr);
    for (int i = 0; i < REC_MAX_AUDIO; ++i) {
        if (mask & 1u << (3 + i)) {
            change(b.channels.entries[REC_CH_AUDIO + i],
                   i < c.audio_count ? p.audio_pids[c.audio[i]] : REC_NO_PID,
                   "Error : demux_rec_change_pid: multi audio channel alloc\n");
        }
    }
    for (int i = 0; i < REC_MAX_AC3; ++i) {
        if (mask & 1u << (8 + i))
            change(b.channels.entries[REC_CH_AC3 + i],
                   i < c.ac3_count ? p.ac3_pids[c.ac3[i]] : REC_NO_PID, nullptr);
    }
    for (int i = 0; i < REC_MAX_SUBTITLES; ++i) {
        if (mask & 1u << (11 + i)) {
            change(b.channels.entries[REC_CH_SUBTITLE + i],
                   i < c.subtitle_count ? p.dvb_subtitle_pids[c.subtitle[i]] : REC_NO_PID,
                   "Error : demux_rec_change_pid: dvb subt channel alloc\n");
        }
    }
}

namespace
{

/// Calls `each` for the channels that take descrambler keys, with the key kind.
enum class key_kind { video, audio, teletext };

template <typename F>
void for_keyed_channels(const rec_bucket &b, F each)
{
    const rec_channel_entry *entries = b.channels.entries;
    if (used(entries[REC_CH_VIDEO]))
        each(entries[REC_CH_VIDEO], key_kind::video);
    int audio = 0;
    int ac3 = 0;
    while (audio < REC_MAX_AUDIO && used(entries[REC_CH_AUDIO + audio]))
        ++audio;
    while (ac3 < REC_MAX_AC3 && used(entries[REC_CH_AC3 + ac3]))
        ++ac3;
    if (audio + ac3 > MAX_AUDIO_KEYS) {
        audio = audio < 4 ? audio : 4;
        ac3 = MAX_AUDIO_KEYS - audio < 2 ? MAX_AUDIO_KEYS - audio : 2;
    }
    for (int k = 0; k < audio; ++k)
        each(entries[REC_CH_AUDIO + k], key_kind::audio);
    for (int k = 0; k < ac3; ++k)
        each(entries[REC_CH_AC3 + k], key_kind::audio);
    const uint8_t *h = b.file ? b.file->header : nullptr;
    bool teletext_ca = false;
    for (int k = 0; h && k < SI_CA_SLOTS; ++k)
        teletext_ca |= be16(h + RH_CA_TTX_LENGTHS + 2 * k) != 0;
    if (teletext_ca && used(entries[REC_CH_TTX]))
        each(entries[REC_CH_TTX], key_kind::teletext);
}

} // namespace

uint8_t hdd_set_descramble_keys(uint8_t bucket)
{
    if (bucket >= REC_BUCKETS)
        return 0;
    rec_bucket &b = rec_buckets[bucket];
    for_keyed_channels(b, [](const rec_channel_entry &e, key_kind kind) {
        const auto demux = static_cast<uint16_t>(e.demux);
        if (kind == key_kind::video) {
            drv_demux_set_video_key(demux, channel_of(e));
        } else if (kind == key_kind::audio) {
            drv_demux_set_audio_key(demux, channel_of(e));
        } else {
            kernel::printf("ttxt caid\n");
            drv_demux_set_ttxt_key(demux, channel_of(e));
        }
        xp_channel_set_pid(demux, channel_of(e), e.pid);
    });
    if (b.descrambler) {
        for (int k = 0; k < REC_MAX_CA_PIDS; ++k)
            b.descrambler->ca_pids[k] = b.channels.entries[REC_CH_CA + k].pid;
    }
    return 0;
}

uint8_t hdd_free_descramble_keys(uint8_t bucket)
{
    if (bucket >= REC_BUCKETS)
        return 0;
    for_keyed_channels(rec_buckets[bucket], [](const rec_channel_entry &e, key_kind) {
        const auto demux = static_cast<uint16_t>(e.demux);
        drv_demux_free_key(demux, channel_of(e));
        xp_channel_set_pid(demux, channel_of(e), e.pid);
    });
    return 0;
}

uint8_t rec_is_same_ca(uint8_t bucket)
{
    if (bucket >= REC_BUCKETS || !rec_buckets[bucket].descrambler)
        return 0;
    const rec_bucket &b = rec_buckets[bucket];
    for (int k = 0; k < REC_MAX_CA_PIDS; ++k) {
        if (b.descrambler->ca_pids[k] != b.channels.entries[REC_CH_CA + k].pid)
            return 0;
    }
    return 1;
}

void bucket_release_data(uint16_t demux, uint32_t channel, uint32_t address)
{
    xp_dcr_set_channel_field(demux, XP_FIELD_READ_LIMIT, static_cast<uint16_t>(channel), address);
}

void bucket_rpi_notify(uint16_t demux, uint16_t channel, uint32_t bucket, uint32_t status)
{
    if (bucket >= REC_BUCKETS)
        return;
    rec_bucket &b = rec_buckets[bucket];
    ++b.channels.rpi_events;
    os_report("Bucket[%d] RPI: rec_file_index[%d], xpid[%d], chid[%d]  interrupt=%x\n",
              static_cast<int>(bucket), b.file_index, demux, channel, status);
}

void bucket_channel_int_notify(uint16_t demux, uint16_t channel, uint32_t bucket, uint32_t)
{
    if (bucket >= REC_BUCKETS)
        return;
    rec_bucket &b = rec_buckets[bucket];
    rec_queue_state &q = b.channels.queue;
    if (q.channel != channel) {
        os_report("bucket int ERR::arg = %x, bch %d, cch %d\n", bucket, q.channel, channel);
        return;
    }
    uint32_t position = 0;
    const int rc = xp_dcr_get_queue_field(demux, XP_FIELD_WRITE_POSITION, channel, &position);
    if (rc != 0) {
        os_report("bucket int ERR::rc = %d\n", rc);
        return;
    }
    const uint32_t wp = (b.channels.memory_base & XP_WINDOW_MASK) | (position & 0x00FFFFFF);
    if (wp < q.begin || wp >= q.end) {
        os_report("bucket int ERR::wp = %d, qbeg = %d, qend = %d\n", wp, q.begin, q.end);
        return;
    }
    const uint32_t r = q.read == q.end ? q.begin : q.read;
    const uint32_t unit = q.begin + (r - q.begin) / REC_QUEUE_UNIT_BYTES * REC_QUEUE_UNIT_BYTES;
    const auto *at = reinterpret_cast<const uint8_t *>(unit);
    uint32_t n = 0;
    if (at[0] == SYNC_BYTE) {
        n = (wp < r ? q.end - r : wp - r) / REC_SECTOR_BYTES * REC_SECTOR_BYTES;
        if (n == 0) {
            os_report("#bucket[%d] int CHECK 3::cnt is zero\n", static_cast<int>(bucket));
            return;
        }
        if (n >= MOST_PER_EVENT)
            n = MOST_PER_EVENT;
        else if (n > 0xFFFF)
            n = 0x10000;
        else if (n >= COMMAND_BYTES)
            n = COMMAND_BYTES;
        else if (wp >= r) {
            if (b.channels.entries[REC_CH_VIDEO].pid != REC_NO_PID)
                os_report("Warning: bucket[%d] int count check: %x\n", static_cast<int>(bucket), n);
            return;
        }
        q.read = r + n;
    } else {
        // The queue holds no packet where a unit should begin: start it again on a packet.
        int err = xp_queue_control(demux, channel, XP_RESET);
        if (err != 0)
            os_report("bucket_channel_int_notify: xp_queue_control: reset err = %d\n", err);
        err = xp_queue_control(demux, channel, XP_ENABLE);
        if (err != 0)
            os_report("bucket_channel_int_notify: xp_queue_control: enable err = %d\n", err);
        write_queue_register(static_cast<uint8_t>(bucket), channel);
        os_report("#Bucket[%d] Queue Reset:: data ERR: beg: %x, check: %x, rp: %x, end: %x, value "
                  ": %x, %x %x\n",
                  static_cast<int>(bucket), q.begin, unit, r, q.end, at[0], at[1], at[2]);
        q.read = q.end;
        n = unit + REC_QUEUE_UNIT_BYTES - r;
        os_report("Test: Reset[%d] count = 0x%x\n", static_cast<int>(bucket), n);
        if (n == REC_QUEUE_UNIT_BYTES)
            return;
    }

    const int key = os_enter_critical();
    drop_backlog(b);
    if (b.state == REC_BUCKET_FREE) {
        os_report("no status %d\n", b.state);
        bucket_release_data(demux, channel, q.read);
        q.started = 0;
    } else if (!q.started) {
        os_report("not ready\n");
        // Whole groups of 128 packets from the queue's start: packets and sectors stay whole.
        q.read = q.begin + (wp - q.begin) / REC_SYNC_BYTES * REC_SYNC_BYTES;
        q.started = 1;
    } else {
        post_data(b, r, n);
    }
    os_exit_critical(key);
}

int bucket_set_demux_input(uint8_t input, uint8_t demux)
{
    const uint32_t value = xp_dcr_read(demux, XP_REG_INPUT_SELECT);
    xp_dcr_write(demux, XP_REG_INPUT_SELECT, (value & 0xF9) | static_cast<uint32_t>(input) << 1);
    return 0;
}

void bucket_show_demux_input()
{
    kernel::printf("channel : (0 = Tuner 0),(1 = Tuner 1),(2 = 1394 input),(3 = PVR buffer) \n");
    const auto input = [](uint16_t demux) {
        return static_cast<int>(xp_dcr_read(demux, XP_REG_INPUT_SELECT) >> 1 & 3);
    };
    kernel::printf("channel %d -> Demux 0,  ", input(0));
    kernel::printf("channel %d -> Demux 1,  ", input(1));
    kernel::printf("channel %d -> Demux 2\n", input(2));
}
