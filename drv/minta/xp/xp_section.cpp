// The section unloader.
#include "drv/minta/xp/xp_section.h"

#include "drv/common/util/endian.h"
#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_filter.h"
#include "drv/minta/xp/xp_queue.h"
#include "drv/minta/xp/xp_ring.h"

namespace
{

constexpr uint32_t MATCH_WORD_BYTES = 4;
constexpr uint32_t SECTION_HEADER_BYTES = 3;
constexpr uint32_t SECTION_LENGTH_OFFSET = 1;
constexpr uint32_t SECTION_LENGTH_MASK = 0x0FFF;

/// Fills in the section of the record at `position` and returns the record's size; 0 when no whole
/// record lies in the `available` bytes.
uint32_t read_record(xp_ring ring, uint32_t position, uint32_t available,
                     xp_queue_data_record &section)
{
    // Being aligned, neither the match word nor the section's header crosses the queue's end.
    if (position % XP_RECORD_ALIGNMENT != 0 || available < MATCH_WORD_BYTES + SECTION_HEADER_BYTES)
        return 0;
    section.match_word = be32(pointer_to(position));
    section.address = ring.advance(position, MATCH_WORD_BYTES);
    section.length =
        SECTION_HEADER_BYTES +
        (be16(pointer_to(section.address + SECTION_LENGTH_OFFSET)) & SECTION_LENGTH_MASK);
    const uint32_t size = MATCH_WORD_BYTES + xp_round_up(section.length, XP_RECORD_ALIGNMENT);
    return size <= available ? size : 0;
}

} // namespace

int xp_section_unload(uint16_t xp, xp_data_notify_fn notify, uint8_t tag, uint16_t channel,
                      uint32_t from, uint32_t to, uint32_t queue_start, uint32_t queue_end,
                      bool check)
{
    const xp_lock_guard lock(xp);
    if (const int error = xp_channel_valid(xp, channel))
        return error;
    const xp_ring ring = {queue_start, queue_end};
    if (!ring.contains(from) || !ring.contains(to))
        return XP_ERR_QUEUE_POSITION;

    uint32_t position = from;
    while (position != to && !xp_queue_delivery_cancelled(xp, channel)) {
        xp_queue_data_record section = {xp, tag, channel, 0, 0, 0};
        const uint32_t size = read_record(ring, position, ring.distance(position, to), section);
        if (size == 0) {
            // Beyond `to` lies stale data, and without a true length there is no next record.
            xp_queue_drop_bad_section(xp, channel, position, to);
            break;
        }
        position = ring.advance(position, size);

        if (check)
            section.match_word = xp_filter_check_match(&section, queue_start, queue_end);
        const bool wanted = !check || section.match_word != 0;
        const int error =
            xp_queue_lock_region(xp, channel, wanted ? XP_REGION_HOLD : XP_REGION_SKIP,
                                 section.address, ring.advance(section.address, section.length));
        if (wanted && !error) {
            xp_unlock(xp);
            notify(&section);
            xp_lock(xp);
        }
    }
    xp_filter_process_pending(xp, channel);
    return 0;
}
