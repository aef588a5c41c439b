// The 64 filter blocks of a demultiplexer core.
#include "platform/chip/xp/xp_filter_bank.h"

namespace sim
{

namespace
{

// Slot 0 is bit 31 of the match word: a control word with 3 in these five bits gives 0x80000000 >>
// 3 = 0x10000000.
constexpr unsigned SLOT_SHIFT = 24;
constexpr uint32_t SLOT_MASK = 0x1F;
constexpr uint32_t ENABLE = 1u << 9;
constexpr uint32_t CONTINUATION = 1u << 8;
constexpr uint32_t NEXT_MASK = 0x3F;

constexpr size_t COLUMN_SIZE = 4;
constexpr size_t LENGTH_FIELD_SIZE = 2;

struct Column {
    uint32_t bytes = 0;
    uint32_t present = 0; ///< the bits that the section is long enough to have
};

Column column_of(std::span<const uint8_t> section, size_t number)
{
    Column column;
    for (size_t n = number * COLUMN_SIZE; n < (number + 1) * COLUMN_SIZE; ++n) {
        // Skips bytes 1 and 2, so column 1 (n = 4 to 7) reads section bytes 6 to 9.
        const size_t index = n == 0 ? 0 : n + LENGTH_FIELD_SIZE;
        const bool present = index < section.size();
        column = {column.bytes << 8 | (present ? section[index] : 0),
                  column.present << 8 | (present ? 0xFF : 0)};
    }
    return column;
}

} // namespace

// `head` indexes the blocks unmasked, so it must be below BLOCK_COUNT; NEXT_MASK keeps the later
// links within range.
uint32_t XpFilterBank::match(uint32_t head, std::span<const uint8_t> section) const
{
    uint32_t matches = 0;
    size_t number = 0;
    Column column = column_of(section, 0);
    // The count ends the walk of a chain that runs in a circle.
    for (uint32_t block = head, count = 0; count < BLOCK_COUNT; ++count) {
        const uint32_t *words = &words_[block * WORDS_PER_BLOCK];
        const uint32_t control = words[0], pattern = words[1], mask = words[2];
        if (control & ENABLE) {
            const uint32_t bit = 0x80000000u >> (control >> SLOT_SHIFT & SLOT_MASK);
            // Bits past the section's end never differ. Only column 0 can set a slot's bit; later
            // columns can only clear it.
            if ((column.bytes ^ pattern) & mask & column.present)
                matches &= ~bit;
            else if (number == 0)
                matches |= bit;
        }
        // A block that links to itself ends the chain, whatever its continuation bit says.
        if ((control & NEXT_MASK) == block)
            break;
        // Without the bit, the next block compares the same column.
        if (control & CONTINUATION)
            column = column_of(section, ++number);
        block = control & NEXT_MASK;
    }
    return matches;
}

} // namespace sim
