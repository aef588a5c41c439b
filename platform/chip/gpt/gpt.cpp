// Model of the general-purpose timer. An idle receiver spends most of its host time here, so the
// usual paths stay clear of 64-bit division.
#include "platform/chip/gpt/gpt.h"

#include <algorithm>
#include <bit>

namespace sim
{

namespace
{

enum Register : uint32_t {
    COUNTER = GPT_COUNTER,
    INT_MASK = GPT_INT_MASK,
    INT_STATUS = GPT_INT_STATUS,
    INT_CLEAR = GPT_INT_CLEAR,
    INT_ENABLE = GPT_INT_ENABLE,
    COMPARE_1 = GPT_COMPARE + 4,           ///< compares 2-6 follow
    COMPARE_MASK_1 = GPT_COMPARE_MASK + 4, ///< likewise
};

constexpr uint32_t COMPARE_1_BIT = gpt_compare_bit(1); ///< compares 2-6 have the next lower bits

/// The index of the compare of the lowest bit set in `bits` (compare bits only).
size_t compare_of(uint32_t bits)
{
    return size_t(std::countr_zero(COMPARE_1_BIT) - std::countr_zero(bits));
}

/// 13.5 MHz: a cycle of 27 counts lasts exactly 2 us.
constexpr uint32_t CYCLE_COUNTS = 27;
constexpr uint32_t CYCLE_NS = 2000;
/// The longest time between two steps of the counter.
constexpr Time STEP_NS_AT_MOST = (CYCLE_NS + CYCLE_COUNTS - 1) / CYCLE_COUNTS;
/// The counts to a match (from the counter's next step) whose time is worked out in 32 bits: with
/// the counts of the cycle before that step (up to CYCLE_COUNTS) they make at most UINT32_MAX ns.
constexpr uint32_t NEAR_COUNTS = (UINT32_MAX - (CYCLE_COUNTS - 1)) / CYCLE_NS - CYCLE_COUNTS;
/// The mask of a compare that matches every count.
constexpr uint32_t EVERY_COUNT = 0xFFFFFFFF;

/// The first count from `from` on, wrapping, that equals `value` in the bits outside `mask`.
uint32_t first_match(uint32_t from, uint32_t value, uint32_t mask)
{
    const uint32_t wanted = value & ~mask;
    const uint32_t highest_difference = std::bit_floor((from & ~mask) ^ wanted);
    if (highest_difference == 0)
        return from;
    const uint32_t low_bits = highest_difference | (highest_difference - 1);
    if (wanted & highest_difference)
        return (from & ~low_bits) | wanted;
    // The counter is past the match: carry one into the ignored bits above the difference.
    return (((from | low_bits | ~mask) + 1) & mask) | wanted;
}

} // namespace

Gpt::Gpt(Clock &clock, Bus &bus, IrqLine irq)
    : clock_(clock), bus_(bus), irq_(irq), matched_(clock, [this] { set_line(true); }),
      cycle_start_(clock.now())
{
    bus.map_mmio(GPT_BASE, GPT_SIZE, *this);
    for (Compare &compare : compares_)
        find_next_match(compare);
}

uint32_t Gpt::mmio_read(uint32_t offset, unsigned size)
{
    // What every interrupt routine reads first.
    if (offset == INT_STATUS && size == 4) [[likely]]
        return status();
    return read_other(offset, size);
}

[[gnu::noinline]] uint32_t Gpt::read_other(uint32_t offset, unsigned size)
{
    if (size == 4) {
        switch (offset) {
        case COUNTER:
            return counter();
        case INT_MASK:
            return interrupt_mask_;
        case INT_ENABLE:
            return interrupt_enable_;
        }
        if (const Compare *compare = compare_at(offset, COMPARE_1))
            return compare->value;
        if (const Compare *compare = compare_at(offset, COMPARE_MASK_1))
            return compare->mask;
    }
    bus_.guest_error("GPT: bad %u-byte read at offset 0x%02X", size, offset);
    return 0;
}

void Gpt::mmio_write(uint32_t offset, unsigned size, uint32_t value)
{
    if (size == 4) {
        switch (offset) {
        case INT_CLEAR:
            return clear_status(value);
        case INT_MASK:
        case INT_ENABLE:
            if (value & ~GPT_COMPARE_BITS)
                bus_.guest_error("GPT: unmodelled interrupt bits 0x%08X",
                                 value & ~GPT_COMPARE_BITS);
            (offset == INT_MASK ? interrupt_mask_ : interrupt_enable_) = value & GPT_COMPARE_BITS;
            return update();
        }
        if (Compare *compare = compare_at(offset, COMPARE_1))
            return reprogram(*compare, value, compare->mask);
        if (Compare *compare = compare_at(offset, COMPARE_MASK_1))
            return reprogram(*compare, compare->value, value);
    }
    bus_.guest_error("GPT: bad %u-byte write at offset 0x%02X", size, offset);
}

/// The compare that has a register at `offset` in the bank of six that starts at `bank`, or null.
Gpt::Compare *Gpt::compare_at(uint32_t offset, uint32_t bank)
{
    const uint32_t index = (offset - bank) / 4;
    return offset % 4 == 0 && index < compares_.size() ? &compares_[index] : nullptr;
}

/// Also moves the cycle up to the present one.
inline uint32_t Gpt::counter()
{
    Time passed = clock_.now() - cycle_start_;
    if (passed > UINT32_MAX) [[unlikely]] {
        const Time cycles = passed / CYCLE_NS;
        cycle_start_ += cycles * CYCLE_NS;
        cycle_count_ += static_cast<uint32_t>(cycles) * CYCLE_COUNTS;
        passed -= cycles * CYCLE_NS;
    }
    // The rest in 32 bits: the cycles passed times CYCLE_NS is at most `passed`.
    const auto ns = static_cast<uint32_t>(passed);
    const uint32_t cycles = ns / CYCLE_NS;
    const uint32_t ns_in_cycle = ns - cycles * CYCLE_NS;
    cycle_start_ += cycles * CYCLE_NS;
    cycle_count_ += cycles * CYCLE_COUNTS;
    return cycle_count_ + ns_in_cycle * CYCLE_COUNTS / CYCLE_NS;
}

inline uint32_t Gpt::status()
{
    uint32_t bits = 0;
#pragma GCC unroll 6
    for (size_t i = 0; i < compares_.size(); ++i) {
        if (compares_[i].match <= clock_.now())
            bits |= COMPARE_1_BIT >> i;
    }
    // An unsettled match at or before now has come; only one still ahead needs its exact time.
    if (const uint32_t ahead = unsettled_ & ~bits) [[unlikely]] {
        settle(ahead);
        for (uint32_t left = ahead; left != 0; left &= left - 1) {
            if (compares_[compare_of(left)].match <= clock_.now())
                bits |= left & -left;
        }
    }
    return bits;
}

/// Makes the match of each of the unsettled compares in `bits` exact where it is still ahead.
inline void Gpt::settle(uint32_t bits)
{
    for (uint32_t left = bits & unsettled_; left != 0; left &= left - 1) {
        const size_t index = compare_of(left);
        Compare &compare = compares_[index];
        if (compare.match > clock_.now())
            compare.match = step_after(compare.cleared_at);
        unsettled_ &= ~(COMPARE_1_BIT >> index);
    }
}

/// When the counter first steps after `time`, which may lie before the present cycle: as
/// find_next_match() finds it for a compare of every count at that time.
Time Gpt::step_after(Time time) const
{
    const Time cycle =
        time >= cycle_start_
            ? cycle_start_ + (time - cycle_start_) / CYCLE_NS * CYCLE_NS
            : cycle_start_ - (cycle_start_ - time + CYCLE_NS - 1) / CYCLE_NS * CYCLE_NS;
    const uint32_t counts = static_cast<uint32_t>(time - cycle) * CYCLE_COUNTS / CYCLE_NS;
    return cycle + ((counts + 1) * CYCLE_NS + CYCLE_COUNTS - 1) / CYCLE_COUNTS;
}

inline void Gpt::find_next_match(Compare &compare)
{
    const uint32_t next = counter() + 1;
    const uint32_t distance = first_match(next, compare.value, compare.mask) - next;
    // The counts from the cycle's start to the match; a near match in 32 bits.
    const uint32_t in_cycle = next - cycle_count_;
    if (distance <= NEAR_COUNTS) [[likely]] {
        compare.match =
            cycle_start_ + ((in_cycle + distance) * CYCLE_NS + CYCLE_COUNTS - 1) / CYCLE_COUNTS;
    } else {
        const uint32_t odd_counts = in_cycle + distance % CYCLE_COUNTS;
        compare.match = cycle_start_ + Time{distance / CYCLE_COUNTS} * CYCLE_NS +
                        (odd_counts * CYCLE_NS + CYCLE_COUNTS - 1) / CYCLE_COUNTS;
    }
    unsettled_ &= ~(COMPARE_1_BIT >> (&compare - compares_.data()));
}

void Gpt::reprogram(Compare &compare, uint32_t value, uint32_t mask)
{
    settle(COMPARE_1_BIT >> (&compare - compares_.data()));
    compare.value = value;
    compare.mask = mask;
    if (compare.match > clock_.now())
        find_next_match(compare);
    update();
}

inline void Gpt::clear_status(uint32_t bits)
{
    for (uint32_t left = bits & GPT_COMPARE_BITS; left != 0; left &= left - 1) {
        const size_t index = compare_of(left);
        Compare &compare = compares_[index];
        if (compare.mask == EVERY_COUNT) {
            // It matches at the next step; the exact time is left until it is needed.
            compare.cleared_at = clock_.now();
            compare.match = clock_.now() + STEP_NS_AT_MOST;
            unsettled_ |= COMPARE_1_BIT >> index;
        } else {
            find_next_match(compare);
        }
    }
    if (bits & interrupting())
        update();
}

inline void Gpt::update()
{
    settle(interrupting());
    Time first = NEVER;
    for (uint32_t left = interrupting(); left != 0; left &= left - 1)
        first = std::min(first, compares_[compare_of(left)].match);
    const bool high = first <= clock_.now();
    set_line(high);
    if (high)
        matched_.cancel();
    else
        matched_.schedule_at(first);
}

} // namespace sim
