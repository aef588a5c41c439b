// The bits of the demultiplexer core's registers that the model acts on.
#pragma once

#include <bit>
#include <cstdint>

namespace sim::xp_bits
{

// The input configuration, the control word and the unloader configuration.
constexpr uint32_t PCR_ENABLE = 1u << 18;
constexpr unsigned SYNC_DROP_SHIFT = 4;
constexpr uint32_t SYNC_DROP_MASK = 3;
constexpr uint32_t RESET = 1u << 0;
constexpr uint32_t SYNC_ENABLE = 1u << 3;
constexpr uint32_t HOLD_DECODERS = 3u << 14;
constexpr uint32_t MATCH_WORD_ENABLE = 1u << 9;
constexpr uint32_t SECTION_ALIGNMENT = 1u << 8;

// The core's interrupt status.
constexpr uint32_t FRONTEND_EVENT = 1u << 31;
constexpr uint32_t CHANNEL_EVENT = 1u << 30;
constexpr uint32_t STC_LOADED = 1u << 26;
constexpr uint32_t PCR_ARRIVED = 1u << 25;
constexpr uint32_t AUDIO_CHANGED = 1u << 21;
constexpr uint32_t VIDEO_CHANGED = 1u << 20;

// The front-end status.
constexpr uint32_t FIRST_PCR = 1u << 14;
constexpr uint32_t MULTIPLE_MATCHES = 1u << 12;
constexpr uint32_t QUEUE_OVERFLOW = 1u << 11;
constexpr uint32_t STREAM_ERROR = 1u << 8;
constexpr uint32_t MISSING_SYNC = 1u << 4;
constexpr uint32_t HEADER_ERROR = 1u << 3;
constexpr uint32_t SYNC_LOST = 1u << 1;
constexpr uint32_t SYNC_LOCKED = 1u << 0;

// A channel's status.
constexpr uint32_t READ_LIMIT_REACHED = 0x8000;
constexpr uint32_t DATA_WRITTEN = 0x4000;

// A record queue register.
constexpr bool record_queue_in_use(uint32_t word)
{
    constexpr uint32_t ENABLE = 1u << 12;
    constexpr uint32_t CONFIGURED = 1u << 8 | 1u << 5;
    return (word & ENABLE) || (word & CONFIGURED) == CONFIGURED;
}

constexpr unsigned record_queue_channel(uint32_t word)
{
    return word & 0x1F;
}

// The registers with one bit for each channel.
constexpr uint32_t channel_bit(unsigned channel)
{
    return 0x80000000u >> channel;
}

template <typename Action>
void for_each_channel(uint32_t bits, Action action)
{
    while (bits) {
        const unsigned channel = std::countl_zero(bits);
        bits &= ~channel_bit(channel);
        action(channel);
    }
}

} // namespace sim::xp_bits
