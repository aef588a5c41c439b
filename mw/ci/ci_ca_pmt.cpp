// The CA PMT: its source record, filled from the SI store or a recording, the programme's CA
// systems, and the ca_pmt object built from them (EN 50221).
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "mw/ci/ci_ca.h"
#include "mw/ci/ci_msg.h"
#include "mw/db/storage.h"
#include "mw/dvr/dvr.h"

namespace
{

ca_pmt_source source{};
os_sem_id source_lock = 0;

/// Holds the source's lock; without a lock (the stack not started) nothing is shared yet.
class SourceGuard
{
public:
    SourceGuard()
    {
        if (source_lock != 0)
            os_wait_semaphore(source_lock, -1);
    }
    ~SourceGuard()
    {
        if (source_lock != 0)
            os_signal_semaphore(source_lock);
    }
    SourceGuard(const SourceGuard &) = delete;
    SourceGuard &operator=(const SourceGuard &) = delete;
};

/// A record to fill in the caller's task, on the heap (the callers' stacks are small): several
/// tasks may fill at once.
struct Scratch {
    ca_pmt_source *fresh;
    Scratch() : fresh(static_cast<ca_pmt_source *>(ci_mem_alloc(sizeof(ca_pmt_source))))
    {
        if (fresh)
            std::memset(fresh, 0, sizeof *fresh);
        else
            kernel::printf("ci: no memory for a CA PMT source\n");
    }
    ~Scratch() { ci_mem_free(fresh); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
};

constexpr uint8_t CA_DESCRIPTOR_TAG = 9;

/// The table's slots up to the first unused one, with the offset of each slot's bytes.
template <typename F>
void for_each_system(const si_ca_info &table, F f)
{
    uint32_t offset = 0;
    for (int k = 0; k < SI_CA_SLOTS; ++k) {
        if (table.ca_system_id[k] == 0)
            break;
        const uint16_t length = table.length[k];
        if (offset + length > sizeof table.data)
            break;
        f(table.ca_system_id[k], &table.data[offset], length);
        offset += length;
    }
}

bool listed(const uint16_t *ids, int count, uint16_t id)
{
    for (int i = 0; i < count; ++i) {
        if (ids[i] == id)
            return true;
    }
    return false;
}

void collect_table(const si_ca_info &table, uint16_t *systems, int *count)
{
    for_each_system(table, [&](uint16_t, const uint8_t *bytes, uint16_t length) {
        // Descriptors one after another while they are CA descriptors and whole.
        for (uint16_t at = 0; at + 4 <= length && bytes[at] == CA_DESCRIPTOR_TAG;
             at = uint16_t(at + 2 + bytes[at + 1])) {
            if (at + 2 + bytes[at + 1] > length)
                break;
            const uint16_t id = be16(&bytes[at + 2]);
            if (*count < CA_PMT_SYSTEMS && !listed(systems, *count, id))
                systems[(*count)++] = id;
        }
    });
}

void empty_table(si_ca_info &table)
{
    std::memset(&table, 0, sizeof table);
}

/// Copies one recorded level: 8 lengths, 8 ids and 8 offsets into the descriptor area.
void recorded_table(si_ca_info &table, const uint8_t *record, uint32_t lengths, uint32_t ids,
                    uint32_t offsets, const uint8_t *base, uint32_t base_bytes)
{
    empty_table(table);
    uint32_t used = 0;
    int slot = 0;
    for (int k = 0; k < SI_CA_SLOTS; ++k) {
        const uint16_t id = be16(record + ids + 2 * k);
        const uint16_t length = be16(record + lengths + 2 * k);
        const uint16_t offset = be16(record + offsets + 2 * k);
        if (id == 0 || length == 0 || !base)
            continue;
        // A slot that points past the recording's area, or does not fit the copy, is left out.
        if (uint32_t(offset) + length > base_bytes || used + length > sizeof table.data)
            continue;
        std::memcpy(&table.data[used], base + offset, length);
        table.length[slot] = length;
        table.ca_system_id[slot] = id;
        used += length;
        ++slot;
    }
}

// ---- Writing the object

struct Writer {
    uint8_t *at;
    uint8_t *end;
    bool room(int bytes) const { return end - at >= bytes; }
    void byte(uint8_t value) { *at++ = value; }
    void pid(uint16_t value)
    {
        byte(uint8_t((value >> 8) & 0x1F));
        byte(uint8_t(value));
    }
};

/// Bytes each elementary stream entry takes without descriptors.
constexpr int STREAM_BYTES = 5;

/// The programme or ES info: the module's systems' descriptors after cmd_id, or two zero bytes.
/// `reserve` bytes stay free for the entries still to come. 1 when a descriptor was added.
bool write_info(Writer &w, const si_ca_info &table, uint8_t cmd_id, bool with,
                const uint16_t *module, int module_count, int reserve)
{
    uint8_t *length_at = w.at;
    w.byte(0);
    w.byte(0);
    if (!with)
        return false;
    bool added = false;
    Writer limit = w;
    limit.end = w.end - reserve;
    for_each_system(table, [&](uint16_t id, const uint8_t *bytes, uint16_t length) {
        if (!listed(module, module_count, id))
            return;
        // Whole descriptors only: one that would run past the buffer is left out with the rest.
        for (uint16_t d = 0; d + 2 <= length;) {
            const uint16_t size = uint16_t(2 + bytes[d + 1]);
            if (d + size > length || !limit.room(size + (added ? 0 : 1)))
                break;
            if (!added) {
                limit.byte(cmd_id);
                added = true;
            }
            std::memcpy(limit.at, &bytes[d], size);
            limit.at += size;
            d = uint16_t(d + size);
        }
    });
    w.at = limit.at;
    if (added) {
        const int length = int(w.at - length_at) - 2;
        length_at[0] = uint8_t((length >> 8) & 0x0F);
        length_at[1] = uint8_t(length);
    }
    return added;
}

} // namespace

void ci_ca_init()
{
    if (source_lock == 0)
        source_lock = os_create_binary_semaphore();
}

// ---- The source

void ca_pmt_fill_live(uint16_t index, uint8_t video_index, uint8_t audio_index, uint8_t,
                      uint8_t recording)
{
    if (db_is_factory_test_db() && zel_dvr_get_play_mode() == 1)
        return;
    // Gathered outside the lock (the SI store takes its own), then copied in whole.
    Scratch scratch;
    if (!scratch.fresh)
        return;
    ca_pmt_source &fresh = *scratch.fresh;
    fresh.program_number = si_get_program_number(index);
    fresh.pmt_version = si_get_pmt_version(index);
    fresh.video_pid = si_get_video_pid(index, video_index);
    fresh.video_type = si_get_video_stream_type(index, video_index);
    const int audio = si_get_audio_count(index);
    for (int k = 0; k < CA_PMT_AUDIO; ++k)
        fresh.audio_pids[k] = k < audio ? si_get_audio_pid(index, k) : SI_NO_PID;
    for (uint16_t &pid : fresh.ac3_pids)
        pid = SI_NO_PID;
    fresh.ac3_pids[0] = si_get_ac3_count(index) > 0 ? si_get_first_ac3_pid(index) : SI_NO_PID;
    fresh.teletext_pid = si_get_ttx_pid(index);
    fresh.recording = recording;
    if (si_get_program_ca_info(index, &fresh.program_ca) != 0)
        empty_table(fresh.program_ca);
    if (si_get_video_ca_info(index, &fresh.video_ca) != 0)
        empty_table(fresh.video_ca);
    if (si_get_ttx_ca_info(index, &fresh.teletext_ca) != 0)
        empty_table(fresh.teletext_ca);
    // Every audio stream gets the selected track's table; a track that is not there gives empty
    // tables.
    si_ca_info track{};
    if (audio_index >= audio || si_get_audio_ca_info(index, audio_index, &track) != 0)
        empty_table(track);
    for (si_ca_info &table : fresh.audio_ca)
        table = track;
    fresh.system_count = uint8_t(ca_pmt_collect(fresh, fresh.systems));
    SourceGuard guard;
    source = fresh;
}

void ca_pmt_fill_recording(const uint8_t *record, const uint8_t *base, uint32_t base_bytes,
                           uint8_t recording)
{
    Scratch scratch;
    if (!scratch.fresh)
        return;
    ca_pmt_source &fresh = *scratch.fresh;
    {
        SourceGuard guard;
        fresh.program_number = source.program_number;
        fresh.pmt_version = source.pmt_version;
    }
    fresh.video_type = record[92];
    fresh.video_pid = be16(record + 94);
    const uint16_t audio = be16(record + 100);
    const uint16_t ac3 = be16(record + 102);
    for (int k = 0; k < CA_PMT_AUDIO; ++k) {
        fresh.audio_pids[k] = k < audio ? be16(record + 104 + 2 * k) : SI_NO_PID;
        recorded_table(fresh.audio_ca[k], record, 352 + 16 * k, 432 + 16 * k, 676 + 16 * k, base,
                       base_bytes);
    }
    for (int k = 0; k < CA_PMT_AC3; ++k) {
        fresh.ac3_pids[k] = k < ac3 ? be16(record + 124 + 2 * k) : SI_NO_PID;
        recorded_table(fresh.ac3_ca[k], record, 512 + 16 * k, 560 + 16 * k, 756 + 16 * k, base,
                       base_bytes);
    }
    fresh.teletext_pid = be16(record + 140);
    fresh.recording = recording;
    recorded_table(fresh.program_ca, record, 288, 304, 644, base, base_bytes);
    recorded_table(fresh.video_ca, record, 320, 336, 660, base, base_bytes);
    recorded_table(fresh.teletext_ca, record, 608, 624, 804, base, base_bytes);
    fresh.system_count = uint8_t(ca_pmt_collect(fresh, fresh.systems));
    SourceGuard guard;
    source = fresh;
}

void ca_pmt_collect_systems()
{
    SourceGuard guard;
    source.system_count = uint8_t(ca_pmt_collect(source, source.systems));
}

void ca_pmt_source_copy(ca_pmt_source *out)
{
    SourceGuard guard;
    *out = source;
}

int ca_pmt_collect(const ca_pmt_source &s, uint16_t *systems)
{
    int count = 0;
    collect_table(s.program_ca, systems, &count);
    collect_table(s.video_ca, systems, &count);
    for (const si_ca_info &table : s.audio_ca)
        collect_table(table, systems, &count);
    if (count > 0)
        collect_table(s.teletext_ca, systems, &count);
    return count;
}

// ---- The object

int ca_pmt_build(const ca_pmt_source &s, uint8_t list_management, uint8_t cmd_id,
                 bool with_descriptors, const uint16_t *module, int module_count, uint8_t *buffer)
{
    // The body goes after room for the tag and the longest length field; it moves up at the end.
    constexpr int HEAD = 6;
    Writer w{buffer + HEAD, buffer + CA_PMT_BYTES};
    w.byte(list_management);
    w.byte(uint8_t(s.program_number >> 8));
    w.byte(uint8_t(s.program_number));
    w.byte(uint8_t(((s.pmt_version & 0x1F) << 1) | 1));
    int streams =
        (s.video_pid != SI_NO_PID) + (s.ac3_pids[0] != SI_NO_PID) + (s.teletext_pid != SI_NO_PID);
    for (uint16_t pid : s.audio_pids)
        streams += pid != SI_NO_PID;
    bool added = write_info(w, s.program_ca, cmd_id, with_descriptors, module, module_count,
                            streams * STREAM_BYTES);
    if (s.video_pid != SI_NO_PID) {
        --streams;
        w.byte(s.video_type == 0x1B ? 0x1B : 0x02);
        w.pid(s.video_pid);
        added |= write_info(w, s.video_ca, cmd_id, with_descriptors, module, module_count,
                            streams * STREAM_BYTES);
    }
    if (s.ac3_pids[0] != SI_NO_PID) {
        // AC-3 is listed without descriptors, even when it is scrambled.
        --streams;
        w.byte(0x06);
        w.pid(s.ac3_pids[0]);
        w.byte(0);
        w.byte(0);
    }
    for (int k = 0; k < CA_PMT_AUDIO; ++k) {
        if (s.audio_pids[k] == SI_NO_PID)
            continue;
        --streams;
        w.byte(0x03);
        w.pid(s.audio_pids[k]);
        added |= write_info(w, s.audio_ca[k], cmd_id, with_descriptors, module, module_count,
                            streams * STREAM_BYTES);
    }
    if (s.teletext_pid != SI_NO_PID) {
        w.byte(0x06);
        w.pid(s.teletext_pid);
        write_info(w, s.teletext_ca, cmd_id, with_descriptors && added, module, module_count, 0);
    }
    const uint16_t body = uint16_t(w.at - (buffer + HEAD));
    uint8_t head[HEAD] = {0x9F, 0x80, 0x32};
    int size = 0;
    if (body < 128) {
        head[3] = uint8_t(body);
        size = 1;
    } else if (body < 256) {
        head[3] = 0x81;
        head[4] = uint8_t(body);
        size = 2;
    } else {
        head[3] = 0x82;
        head[4] = uint8_t(body >> 8);
        head[5] = uint8_t(body);
        size = 3;
    }
    std::memmove(buffer + 3 + size, buffer + HEAD, body);
    std::memcpy(buffer, head, size_t(3 + size));
    return 3 + size + body;
}

int ca_pmt_build_empty(uint8_t *buffer)
{
    static const uint8_t EMPTY[10] = {0x9F, 0x80, 0x32, 0x06, 0x03, 0x00, 0x01, 0xFF, 0xF0, 0x00};
    std::memcpy(buffer, EMPTY, sizeof EMPTY);
    return sizeof EMPTY;
}

int ca_module_class(const uint16_t *module, int module_count, const uint16_t *programme,
                    int programme_count)
{
    bool serves = false;
    for (int i = 0; i < module_count && !serves; ++i)
        serves = listed(programme, programme_count, module[i]);
    if (!serves)
        return 0;
    const uint16_t first = module[0];
    if ((module_count > 1 && first == 0x0100) || (module_count == 1 && first == 0x0B00) ||
        (module_count == 1 && (first & 0xFF00) == 0x0600))
        return 3;
    if (module_count == 1 && first == 0x0500)
        return 4;
    if (module_count == 1 && first == 0x0100)
        return 5;
    return 1;
}

uint16_t ca_class_period(int module_class)
{
    switch (module_class) {
    case 3:
        return 230;
    case 4:
        return 180;
    case 5:
        return 150;
    default:
        return 130;
    }
}
