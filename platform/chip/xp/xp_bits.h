// Short names for the bits of the demultiplexer core's registers that the model acts on.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/chip_regs/xp.h"

namespace sim::xp_bits
{

// The input configuration, the control word and the unloader configuration.
constexpr uint32_t PCR_ENABLE = XP_INPUT_CONFIG_PCR_ENABLE;
constexpr unsigned SYNC_DROP_SHIFT = XP_INPUT_CONFIG_SYNC_DROP_SHIFT;
constexpr uint32_t SYNC_DROP_MASK = XP_INPUT_CONFIG_SYNC_DROP_MASK;
constexpr uint32_t RESET = XP_CONTROL_RESET;
constexpr uint32_t SYNC_ENABLE = XP_CONTROL_SYNC_ENABLE;
constexpr uint32_t HOLD_DECODERS = XP_UNLOAD_CONFIG_HOLD_DECODERS;
constexpr uint32_t MATCH_WORD_ENABLE = XP_UNLOAD_CONFIG_MATCH_WORD_ENABLE;
constexpr uint32_t SECTION_ALIGNMENT = XP_UNLOAD_CONFIG_SECTION_ALIGNMENT;

// The core's interrupt status.
constexpr uint32_t FRONTEND_EVENT = XP_CORE_EVENT_FRONTEND;
constexpr uint32_t CHANNEL_EVENT = XP_CORE_EVENT_CHANNEL;
constexpr uint32_t STC_LOADED = XP_CORE_EVENT_STC_LOADED;
constexpr uint32_t PCR_ARRIVED = XP_CORE_EVENT_PCR;
constexpr uint32_t AUDIO_CHANGED = XP_CORE_EVENT_AUDIO_CHANGED;
constexpr uint32_t VIDEO_CHANGED = XP_CORE_EVENT_VIDEO_CHANGED;

// The front-end status.
constexpr uint32_t FIRST_PCR = XP_FRONTEND_FIRST_PCR;
constexpr uint32_t MULTIPLE_MATCHES = XP_FRONTEND_MULTIPLE_MATCHES;
constexpr uint32_t QUEUE_OVERFLOW = XP_FRONTEND_QUEUE_OVERFLOW;
constexpr uint32_t STREAM_ERROR = XP_FRONTEND_STREAM_ERROR;
constexpr uint32_t MISSING_SYNC = XP_FRONTEND_MISSING_SYNC;
constexpr uint32_t HEADER_ERROR = XP_FRONTEND_HEADER_ERROR;
constexpr uint32_t SYNC_LOST = XP_FRONTEND_SYNC_LOST;
constexpr uint32_t SYNC_LOCKED = XP_FRONTEND_SYNC_LOCKED;

// A channel's status.
constexpr uint32_t READ_LIMIT_REACHED = XP_CHANNEL_EVENT_READ_LIMIT;
constexpr uint32_t DATA_WRITTEN = XP_CHANNEL_EVENT_DATA;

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
    return xp_channel_bit(channel);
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
