// One channel of a demultiplexer core: its registers and its queue.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/chip/xp/section_assembler.h"

namespace sim
{

/// Queue addresses are offsets into the core's 16 MB window.
struct XpChannel {
    enum class State {
        Running,
        Disabled, ///< by the strobe
        Full,     ///< at the read limit
    };

    static constexpr uint32_t WINDOW_SIZE = 1 << 24;
    static constexpr uint32_t READ_LIMIT_FIELD = 0xFFFF0000;

    uint32_t pid_word = TsPacket::NULL_PID;
    uint32_t word_a = 0;
    uint32_t word_b = 0;
    uint32_t status = 0;
    uint32_t kept_pointers[2] = {};
    uint32_t position = 0; ///< of the next byte to be written
    State state = State::Running;
    SectionAssembler sections;

    uint16_t pid() const { return pid_word % TsPacket::PID_COUNT; }

    /// Page 0 as the end means the window's end.
    uint32_t end() const { return ((word_a >> 20 << 12) - 1) % WINDOW_SIZE + 1; }
    uint32_t start() const { return (word_a >> 8 & 0xFFF) << 12; }
    uint32_t size() const { return end() - start(); }
    uint32_t unload_parameter() const { return word_a & 0xFF; }

    /// The queue's end and its start are the same limit.
    uint32_t read_limit() const
    {
        const uint32_t limit = word_b >> 16 << 8;
        return limit == end() % WINDOW_SIZE ? start() : limit;
    }
    uint32_t first_block() const { return word_b >> 8 & 0x3F; }
    uint32_t record_queues() const { return word_b >> 6 & 3; }
    bool queue_enabled() const { return word_b & 1u << 4; }
    uint32_t unload_type() const { return word_b & 0xF; }

    bool in_queue(uint32_t address) const { return address >= start() && address < end(); }

    void reset_queue()
    {
        position = start();
        word_b = (word_b & ~READ_LIMIT_FIELD) | end() >> 8 << 16;
        sections.reset();
    }

    // These need the position and the read limit inside the queue.

    /// The bytes that can be written without the position coming up to the read limit.
    uint32_t room() const
    {
        const uint32_t limit = read_limit();
        return limit - position - 1 + (limit <= position ? size() : 0);
    }

    /// `memory` is the queue's; the bytes must fit into room().
    void write(uint8_t *memory, std::span<const uint8_t> bytes)
    {
        while (!bytes.empty()) {
            const size_t count = std::min<size_t>(bytes.size(), end() - position);
            std::memcpy(memory + (position - start()), bytes.data(), count);
            bytes = bytes.subspan(count);
            position = position + count == end() ? start() : position + count;
        }
    }
};

} // namespace sim
