// Address arithmetic in a queue, which wraps from its end to its start.
#pragma once

#include <cstdint>

#include "platform/cpu/cpu.h"

/// The addresses [start, end). Positions are inside it; offsets are at most its size.
struct xp_ring {
    uint32_t start;
    uint32_t end;

    uint32_t size() const { return end - start; }
    bool contains(uint32_t address) const { return address >= start && address < end; }

    uint32_t advance(uint32_t position, uint32_t offset) const
    {
        return offset < end - position ? position + offset : position + offset - size();
    }

    /// The bytes from one position forward to another; 0 when they are the same.
    uint32_t distance(uint32_t from, uint32_t to) const
    {
        return from <= to ? to - from : size() - (from - to);
    }

    uint8_t byte_at(uint32_t position, uint32_t offset) const
    {
        return *pointer_to(advance(position, offset));
    }
};

/// `step` is a power of two.
constexpr uint32_t xp_round_down(uint32_t value, uint32_t step)
{
    return value & ~(step - 1);
}

constexpr uint32_t xp_round_up(uint32_t value, uint32_t step)
{
    return xp_round_down(value + step - 1, step);
}

/// The hardware starts every record, and so resumes writing, at a multiple of this.
constexpr uint32_t XP_RECORD_ALIGNMENT = 4;
