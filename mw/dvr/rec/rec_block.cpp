// The recording stream block's header: layout, marks and the PID record.
#include "mw/dvr/rec/rec_block.h"

#include <cstring>

#include "drv/common/util/endian.h"
#include "mw/dvr/rec/rec_bucket.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/pxf/pxf.h"
#include "mw/si/si_store.h"

namespace
{

const rec_pid_layout BLOCK_LAYOUT = {
    RB_AUDIO_COUNT,
    RB_AC3_COUNT,
    RB_AUDIO_PIDS,
    RB_AUDIO_LEFT,
    RB_AUDIO_RIGHT,
    RB_AC3_PIDS,
    RB_AC3_LEFT,
    RB_AC3_RIGHT,
    RB_TTX_COUNT,
    RB_TTX_PID,
    RB_TTX_MAGAZINE,
    RB_TTX_PAGE,
    RB_TTX_LANGUAGE,
    RB_SUBTITLE_COUNT,
    RB_SUBTITLE_PIDS,
    RB_SUBTITLE_TYPE,
    RB_SUBTITLE_LANGUAGE,
    RB_SUBTITLE_COMPOSITION,
    RB_SUBTITLE_ANCILLARY,
    RB_VIDEO_PID,
    RB_PCR_PID,
};

/// The header buffer of the bucket's open file; null without one.
uint8_t *block_header(uint8_t bucket)
{
    if (bucket >= REC_BUCKETS || !rec_buckets[bucket].file)
        return nullptr;
    return rec_buckets[bucket].file->sector_buffer;
}

void mark_record(uint8_t *h, uint8_t change)
{
    put_be16(h + RB_PID_CHANGES, change ? static_cast<uint16_t>(be16(h + RB_PID_CHANGES) + 1) : 0);
    put_be16(h + RB_PID_MARK, REC_PID_RECORD_MARK);
}

} // namespace

void rec_block_header_init(uint8_t *h)
{
    std::memcpy(h + RB_MAGIC, REC_BLOCK_MAGIC, sizeof REC_BLOCK_MAGIC);
    put_be32(h + RB_HEADER_LENGTH, REC_SECTOR_BYTES);
}

void rec_block_begin(uint8_t *h, rec_block_marks *marks, uint32_t start, uint32_t duration_ms)
{
    if (start == 0) {
        *marks = {};
        put_be32(h + RB_PREVIOUS, 0);
        put_be32(h + RB_SEQUENCE, 0);
    }
    // The file's duration follows the rate, which is estimated afresh while recording: when the
    // estimate rises, the duration of what has been recorded shrinks. A block's recorded time
    // never goes back behind the block before it.
    if (duration_ms < marks->duration_ms)
        duration_ms = marks->duration_ms;
    marks->duration_ms = duration_ms;
    put_be32(h + RB_DATA_BYTES, rec_block_data_bytes(start / REC_BLOCK_SECTORS));
    put_be32(h + RB_DURATION, duration_ms);
    put_be32(h + RB_START, start);
    put_be32(h + RB_NEXT_DATA, start + REC_BLOCK_SECTORS + 1);
    put_be32(h + RB_PREVIOUS_TIME_MARK, marks->time_mark);
    put_be32(h + RB_PREVIOUS_POSITION_MARK, marks->position_mark);
    if (duration_ms / REC_MARK_MS != marks->time_mark) {
        marks->time_mark = duration_ms / REC_MARK_MS;
        marks->position_mark = start;
    }
    put_be32(h + RB_TIME_MARK, marks->time_mark);
    put_be32(h + RB_POSITION_MARK, marks->position_mark);
    put_be32(h + RB_SEQUENCE, be32(h + RB_SEQUENCE) + 1);
}

void rec_block_end(uint8_t *h, uint32_t start)
{
    put_be32(h + RB_PREVIOUS, start);
}

void rec_update_block_pids(uint8_t bucket, uint8_t change)
{
    uint8_t *h = block_header(bucket);
    const rec_bucket &b = rec_buckets[bucket];
    if (!h || !b.program)
        return;
    rec_component_choice choice{};
    rec_choose_components(b.channel_index, *b.program, &choice);
    rec_put_components(h, BLOCK_LAYOUT, choice, *b.program);
    mark_record(h, change);
}

uint16_t rec_get_component_changes(uint8_t bucket)
{
    const uint8_t *h = block_header(bucket);
    const rec_bucket &b = rec_buckets[bucket];
    if (!h || !b.program || !b.file->header)
        return 0;
    uint8_t fresh[REC_SECTOR_BYTES] = {};
    rec_component_choice choice{};
    rec_choose_components(b.channel_index, *b.program, &choice);
    rec_put_components(fresh, BLOCK_LAYOUT, choice, *b.program);
    uint16_t mask = 0;
    const auto compare = [&](uint32_t offset, int count, int first_bit) {
        for (int i = 0; i < count; ++i)
            if (be16(fresh + offset + 2 * i) != be16(h + offset + 2 * i))
                mask = static_cast<uint16_t>(mask | 1u << (first_bit + i));
    };
    compare(RB_VIDEO_PID, 1, 0);
    compare(RB_PCR_PID, 1, 1);
    compare(RB_TTX_PID, 1, 2);
    compare(RB_AUDIO_PIDS, REC_MAX_AUDIO, 3);
    compare(RB_AC3_PIDS, REC_MAX_AC3, 8);
    compare(RB_SUBTITLE_PIDS, REC_MAX_SUBTITLES, 11);
    // A recording that was scrambled from its start has its CA part and descrambler decision
    // already, though its blocks may be stored in clear.
    if (si_record_is_scrambled(*b.program) && be32(h + RB_SCRAMBLED) == 0 &&
        b.file->header[FH_SCRAMBLE] == 0)
        mask |= REC_CHANGE_SCRAMBLED;
    return mask;
}

void rec_init_block_pids(uint8_t bucket, uint8_t)
{
    uint8_t *h = block_header(bucket);
    const rec_bucket &b = rec_buckets[bucket];
    if (!h || !b.file->header)
        return;
    rec_copy_components(h, BLOCK_LAYOUT, b.file->header, REC_HEADER_LAYOUT);
    mark_record(h, 0);
}
