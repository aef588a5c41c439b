// The section records in a queue.
#include "drv/minta/xp/xp_section.h"

#include "drv/common/util/endian.h"

namespace
{

constexpr uint32_t MATCH_WORD_BYTES = 4;
constexpr uint32_t SECTION_HEADER_BYTES = 3;
constexpr uint32_t SECTION_LENGTH_OFFSET = 1;
constexpr uint32_t SECTION_LENGTH_MASK = 0x0FFF;

} // namespace

uint32_t xp_section_read(xp_ring ring, uint32_t position, uint32_t available,
                         xp_queue_data_record *section)
{
    // Being aligned, neither the match word nor the section's header crosses the queue's end.
    if (position % XP_RECORD_ALIGNMENT != 0 || available < MATCH_WORD_BYTES + SECTION_HEADER_BYTES)
        return 0;
    section->match_word = be32(pointer_to(position));
    section->address = ring.advance(position, MATCH_WORD_BYTES);
    section->length =
        SECTION_HEADER_BYTES +
        (be16(pointer_to(section->address + SECTION_LENGTH_OFFSET)) & SECTION_LENGTH_MASK);
    const uint32_t size = MATCH_WORD_BYTES + xp_round_up(section->length, XP_RECORD_ALIGNMENT);
    return size <= available ? size : 0;
}
