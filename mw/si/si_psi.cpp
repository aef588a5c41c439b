// PAT and PMT sections into the program records.
//
// Every read is bounded by the section: a loop runs while its next entry fits, and a descriptor or
// stream whose length runs past its loop is skipped and counted in si_overrun_count.
#include <cstring>

#include "drv/common/util/endian.h"
#include "mw/db/fields.h"
#include "mw/db/zapping.h"
#include "mw/si/si_manager.h"
#include "mw/si/si_store.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr int CA_SCRATCH_BYTES = 2048;
constexpr uint8_t TAG_CA = 0x09;
constexpr uint8_t TAG_ISO_639 = 0x0A;
constexpr uint8_t TAG_TELETEXT = 0x56;
constexpr uint8_t TAG_SUBTITLING = 0x59;
constexpr uint8_t TAG_AC3 = 0x6A;
constexpr uint8_t TELETEXT_SUBTITLE_PAGE = 2;
constexpr int TELETEXT_ENTRY = 5;
constexpr int SUBTITLING_ENTRY = 8;
constexpr int CA_MIN_LENGTH = 4;
constexpr int CRC_BYTES = 4;
constexpr si_lang_pair BLANK_PAIR = {{' ', ' ', ' '}, {' ', ' ', ' '}};

uint16_t pid13(const uint8_t *bytes)
{
    return be16(bytes) & 0x1FFF;
}

uint16_t length12(const uint8_t *bytes)
{
    return be16(bytes) & 0x0FFF;
}

/// Calls `each`(tag, body, length) for each descriptor of a loop that fits in it.
template <typename F>
void for_each_descriptor(const uint8_t *loop, uint32_t length, F each)
{
    uint32_t offset = 0;
    while (offset + 2 <= length) {
        const uint8_t tag = loop[offset];
        const uint8_t size = loop[offset + 1];
        if (offset + 2 + size > length) {
            ++si_overrun_count;
            return;
        }
        each(tag, loop + offset + 2, size);
        offset += 2 + size;
    }
    if (offset != length)
        ++si_overrun_count;
}

void map_language(char *to, const uint8_t *code)
{
    std::memcpy(to, code, 3);
    if (std::memcmp(to, "LTU", 3) == 0)
        std::memcpy(to, "LIT", 3);
    else if (std::memcmp(to, "LVA", 3) == 0)
        std::memcpy(to, "LAV", 3);
}

/// Gathers the CA descriptors of one loop into a block, one slot per run of one CA system.
class ca_collector
{
public:
    ca_collector(pid_table_rec &record, si_ca_block &block) : record_(record), block_(block) {}

    void add(const uint8_t *body, uint8_t length)
    {
        if (length < CA_MIN_LENGTH)
            return;
        if (used_ + length + 2 > CA_SCRATCH_BYTES) {
            ++si_overrun_count;
            return;
        }
        met_ = true;
        const uint16_t system = be16(body);
        if (block_.ca_system_id[slot_] != 0 && block_.ca_system_id[slot_] != system)
            close(true);
        block_.ca_system_id[slot_] = system;
        uint8_t *to = scratch_ + used_;
        to[0] = TAG_CA;
        to[1] = length;
        std::memcpy(to + 2, body, length);
        to[4] &= 0x1F; // the CA PID's reserved bits
        used_ += length + 2;
    }

    ~ca_collector()
    {
        if (!met_)
            return;
        if (block_.ca_system_id[slot_] != 0)
            close(false);
        for (int k = 0; k < SI_CA_SLOTS && block_.ca_system_id[k] != 0; ++k)
            record_.ca_system_mask |= si_get_ca_system_bit(block_.ca_system_id[k]);
    }

    ca_collector(const ca_collector &) = delete;
    ca_collector &operator=(const ca_collector &) = delete;

private:
    void close(bool move_on)
    {
        block_.length[slot_] = static_cast<uint16_t>(used_);
        if (used_ == 0)
            return;
        auto *copy = static_cast<uint8_t *>(kernel::malloc(used_));
        kernel::free(block_.descriptors[slot_]);
        block_.descriptors[slot_] = copy;
        if (copy)
            std::memcpy(copy, scratch_, used_);
        else
            block_.length[slot_] = 0;
        if (move_on && slot_ < SI_CA_SLOTS - 1)
            ++slot_;
        used_ = 0;
    }

    pid_table_rec &record_;
    si_ca_block &block_;
    uint8_t scratch_[CA_SCRATCH_BYTES];
    int used_ = 0;
    int slot_ = 0;
    bool met_ = false;
};

bool fresh_lists(pid_table_rec &rec)
{
    const uint16_t program_number = rec.program_number;
    const uint16_t pmt_pid = rec.pmt_pid;
    // Whatever an SDT or an earlier parse left goes first.
    si_clear_record(rec);
    rec.program_number = program_number;
    rec.pmt_pid = pmt_pid;
    if (!si_resize(rec.video_pids, 0, 1) || !si_resize(rec.dvb_subtitle_pids, 0, 1) ||
        !si_resize(rec.audio_pids, 0, 1) || !si_resize(rec.audio_ca, 0, 1) ||
        !si_resize(rec.audio_lang_pairs, 0, 1) || !si_resize(rec.ac3_lang_pairs, 0, 1)) {
        return false;
    }
    rec.video_pids[0] = SI_NO_PID;
    rec.dvb_subtitle_pids[0] = SI_NO_PID;
    rec.audio_pids[0] = SI_NO_PID;
    rec.audio_lang_pairs[0] = BLANK_PAIR;
    rec.ac3_lang_pairs[0] = BLANK_PAIR;
    return true;
}

/// Grows a list of `count` entries with its placeholder to count + 1.
template <typename T>
bool append(T *&list, int count, const T &value)
{
    const int held = count > 0 ? count : 1;
    if (count >= held && !si_resize(list, held, count + 1))
        return false;
    list[count] = value;
    return true;
}

void parse_audio_language(pid_table_rec &rec, uint8_t audio_index, const uint8_t *body,
                          uint8_t length)
{
    if (length < 3 || audio_index >= rec.audio_count || !rec.audio_lang_pairs)
        return;
    const int languages = (length - 1) / 3;
    si_lang_pair &pair = rec.audio_lang_pairs[audio_index];
    map_language(pair.left, body);
    if (languages >= 2) {
        const int second = length == 8 ? 4 : 3;
        if (second + 3 <= length)
            map_language(pair.right, body + second);
    }
}

void parse_teletext(pid_table_rec &rec, uint16_t pid, const uint8_t *body, uint8_t length)
{
    rec.teletext_pid = pid;
    for (int offset = 0; offset + TELETEXT_ENTRY <= length; offset += TELETEXT_ENTRY) {
        const uint8_t *entry = body + offset;
        if (entry[3] >> 3 != TELETEXT_SUBTITLE_PAGE || rec.ttx_count >= SI_MAX_TTX_SUBTITLES)
            continue;
        si_ttx_subtitle_entry page{};
        map_language(page.language, entry);
        page.magazine = entry[3] & 7;
        page.page = entry[4];
        if (!si_resize(rec.ttx_subtitle_entries, rec.ttx_count, rec.ttx_count + 1))
            return;
        rec.ttx_subtitle_entries[rec.ttx_count++] = page;
    }
}

void parse_subtitling(pid_table_rec &rec, uint16_t pid, const uint8_t *body, uint8_t length)
{
    for (int offset = 0; offset + SUBTITLING_ENTRY <= length; offset += SUBTITLING_ENTRY) {
        if (rec.dvb_subtitle_count >= SI_MAX_DVB_SUBTITLES)
            return;
        const uint8_t *entry = body + offset;
        si_dvb_subtitle_entry subtitle{};
        std::memcpy(subtitle.language, entry, 3);
        subtitle.type = entry[3];
        subtitle.composition_page = be16(entry + 4);
        subtitle.ancillary_page = be16(entry + 6);
        const int count = rec.dvb_subtitle_count;
        if (!append(rec.dvb_subtitle_pids, count, pid) ||
            !si_resize(rec.dvb_subtitle_entries, count, count + 1)) {
            return;
        }
        rec.dvb_subtitle_entries[count] = subtitle;
        ++rec.dvb_subtitle_count;
    }
}

void add_ac3(pid_table_rec &rec, uint16_t pid)
{
    const int count = rec.ac3_count;
    if (count >= SI_MAX_AC3)
        return;
    if (!si_resize(rec.ac3_ca, count, count + 1) || !append(rec.ac3_lang_pairs, count, BLANK_PAIR))
        return;
    rec.ac3_pids[count] = pid;
    ++rec.ac3_count;
}

void parse_ac3_language(pid_table_rec &rec, const uint8_t *body, uint8_t length)
{
    if (rec.ac3_count == 0 || length < 4 || !rec.ac3_lang_pairs)
        return;
    si_lang_pair &pair = rec.ac3_lang_pairs[rec.ac3_count - 1];
    map_language(pair.left, body);
    std::memcpy(pair.right, pair.left, 3);
}

si_ca_block *stream_ca_block(pid_table_rec &rec, uint8_t stream_type, uint8_t audio_index,
                             si_pmt_reader reader)
{
    switch (stream_type) {
    case 1:
    case 2:
        return &rec.video_ca;
    case 3:
    case 4:
        return rec.audio_ca && audio_index < rec.audio_count ? &rec.audio_ca[audio_index] : nullptr;
    case 6:
        return &rec.teletext_ca;
    case 0x81:
        // A recording keeps them, with the latest AC-3 stream; the live store has no block for
        // them.
        if (reader == si_pmt_reader::recording && rec.ac3_ca && rec.ac3_count > 0)
            return &rec.ac3_ca[rec.ac3_count - 1];
        return nullptr;
    default:
        return nullptr;
    }
}

/// Where the watched service's PMT comes in, the channel manager is told.
void check_live_service(const pid_table_rec &rec)
{
    const uint16_t channel = get_cur_ch_index();
    if (channel == SI_NO_NUMBER || si_get_request_mode() != 0)
        return;
    uint16_t program_number = SI_NO_NUMBER;
    db_get_channel_info(channel, nullptr, &program_number, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr);
    if (program_number == rec.program_number)
        si_live_pmt_parsed = true;
}

} // namespace

void parsing_program_info(const uint8_t *descriptors, uint16_t length, pid_table_rec &rec)
{
    ca_collector ca(rec, rec.program_ca);
    for_each_descriptor(descriptors, length, [&](uint8_t tag, const uint8_t *body, uint8_t size) {
        if (tag == TAG_CA)
            ca.add(body, size);
    });
}

void parse_es_info(const uint8_t *descriptors, uint16_t length, pid_table_rec &rec,
                   uint8_t stream_type, uint8_t audio_index, uint16_t pid, si_pmt_reader reader)
{
    si_ca_block *block = stream_ca_block(rec, stream_type, audio_index, reader);
    si_ca_block unused{};
    ca_collector ca(rec, block ? *block : unused);
    const bool audio = stream_type == 3 || stream_type == 4;
    const bool private_data = stream_type == 6;
    // The recording side takes a language descriptor only with more than its first code's bytes.
    const uint8_t language_minimum = reader == si_pmt_reader::recording ? 4 : 3;
    for_each_descriptor(descriptors, length, [&](uint8_t tag, const uint8_t *body, uint8_t size) {
        if (tag == TAG_CA && block)
            ca.add(body, size);
        else if (tag == TAG_ISO_639 && audio && size >= language_minimum)
            parse_audio_language(rec, audio_index, body, size);
        else if (tag == TAG_ISO_639 && private_data)
            parse_ac3_language(rec, body, size);
        else if (tag == TAG_TELETEXT && private_data)
            parse_teletext(rec, pid, body, size);
        else if (tag == TAG_AC3 && private_data)
            add_ac3(rec, pid);
        else if (tag == TAG_SUBTITLING && private_data)
            parse_subtitling(rec, pid, body, size);
    });
}

void parse_pat_section(si_section section)
{
    const uint8_t *s = section.data;
    if (section.length < 12 || length12(s + 1) <= 9) {
        kernel::printf("Wrong PAT section data.\n");
        return;
    }
    const uint32_t end = section.length - CRC_BYTES;
    for (uint32_t offset = 8; offset + 4 <= end; offset += 4) {
        const uint16_t program_number = be16(s + offset);
        if (si_find_program(program_number) != SI_NO_NUMBER)
            continue;
        const int index = si_store.program_count;
        if (index >= SI_MAX_PROGRAMS) {
            kernel::printf("pidTable[] is full\n");
            break;
        }
        pid_table_rec &rec = si_store.programs[index];
        rec.program_number = program_number;
        rec.pmt_pid = pid13(s + offset + 2);
        // Counted at once, so that a program listed twice in the section is added once.
        si_store.program_count = static_cast<uint8_t>(index + 1);
    }
}

void parse_pmt_section(si_section section)
{
    const uint8_t *s = section.data;
    const uint16_t section_length = section.length >= 3 ? length12(s + 1) : 0;
    const uint16_t info_length = section.length >= 12 ? length12(s + 10) : 0;
    if (section.length < 16 || info_length + 13 > section_length) {
        kernel::printf("Wrong PMT section data.\n");
        return;
    }
    const uint16_t program_number = be16(s + 3);
    uint16_t index = si_find_program(program_number);
    if (index != SI_NO_NUMBER && si_valid_record(index))
        return; // taken once; a new version only after the record was cleared
    if (index == SI_NO_NUMBER || index >= si_store.program_count) {
        // A program that the PAT lacks takes the first empty record after the counted ones, so
        // that no PAT program waiting for its PMT is overwritten.
        index = SI_NO_NUMBER;
        for (int i = si_store.program_count; i < SI_MAX_PROGRAMS; ++i) {
            if (si_store.programs[i].program_number == SI_NO_NUMBER) {
                index = static_cast<uint16_t>(i);
                break;
            }
        }
        if (index == SI_NO_NUMBER) {
            kernel::printf("pidTable[] is full\n");
            return;
        }
        pid_table_rec &fresh = si_store.programs[index];
        fresh.program_number = program_number;
        fresh.pmt_pid = SI_NO_PID;
        si_store.program_count = static_cast<uint8_t>(index + 1);
    }
    pid_table_rec &rec = si_store.programs[index];
    if (si_parse_pmt_into(rec, section, si_pmt_reader::live) == 0)
        check_live_service(rec);
}

int si_parse_pmt_into(pid_table_rec &rec, si_section section, si_pmt_reader reader)
{
    const uint8_t *s = section.data;
    const uint16_t info_length = section.length >= 12 ? length12(s + 10) : 0;
    if (section.length < 16 || info_length + 13 > (section.length >= 3 ? length12(s + 1) : 0))
        return -1;
    if (!fresh_lists(rec))
        return -1;
    rec.pcr_pid = pid13(s + 8);
    rec.pmt_version = (s[5] >> 1) & 0x1F;
    if (info_length != 0)
        parsing_program_info(s + 12, info_length, rec);

    const uint32_t end = section.length - CRC_BYTES;
    uint32_t offset = 12 + info_length;
    while (offset + 5 <= end) {
        const uint8_t stream_type = s[offset];
        const uint16_t pid = pid13(s + offset + 1);
        const uint16_t es_length = length12(s + offset + 3);
        if (offset + 5 + es_length > end) {
            ++si_overrun_count;
            break;
        }
        if ((stream_type == 1 || stream_type == 2) && rec.video_count < SI_MAX_VIDEO) {
            const int count = rec.video_count;
            if (append(rec.video_pids, count, pid) &&
                si_resize(rec.video_stream_types, count, count + 1)) {
                rec.video_stream_types[count] = stream_type;
                ++rec.video_count;
            }
        } else if ((stream_type == 3 || stream_type == 4) && rec.audio_count < SI_MAX_AUDIO) {
            const int count = rec.audio_count;
            const int blocks = count > 0 ? count : 1;
            if (append(rec.audio_pids, count, pid) &&
                append(rec.audio_lang_pairs, count, BLANK_PAIR) &&
                (count < blocks || si_resize(rec.audio_ca, blocks, count + 1))) {
                si_clear_ca_block(rec.audio_ca[count]);
                ++rec.audio_count;
            }
        } else if (stream_type == 0x0B && reader == si_pmt_reader::live &&
                   si_store.ota_pid_count < SI_MAX_OTA_PIDS) {
            si_store.ota_pids[si_store.ota_pid_count++] = pid;
        }
        const bool described = (stream_type >= 1 && stream_type <= 6) || stream_type == 0x81;
        if (es_length != 0 && described) {
            parse_es_info(s + offset + 5, es_length, rec, stream_type,
                          static_cast<uint8_t>(rec.audio_count - 1), pid, reader);
        }
        offset += 5 + es_length;
    }
    rec.flags |= SI_FLAG_VALID;
    return 0;
}
