// The table of each demultiplexer core's 32 channel slots: the state of a channel and of its
// queue, kept where every layer of the driver can read it without calling up.
//
// The channel layer allocates, frees and changes the records; the queue layer keeps `queue_state`.
// Whoever reads or writes a record holds the core's driver lock.
#pragma once

#include <cstdint>

#include "drv/minta/xp/xp_defs.h"

// Unload types: 0-7 deliver raw data, 8-15 sections; odd section types are matched in software too.
constexpr uint32_t XP_UNLOAD_PACKETS = 0;
constexpr uint32_t XP_UNLOAD_RECORD = 5;
constexpr uint32_t XP_UNLOAD_FIRST_SECTION_TYPE = 8;
constexpr uint32_t XP_UNLOAD_SECTIONS = 11;
constexpr uint32_t XP_UNLOAD_SECTIONS_UNCHECKED = 14;
constexpr uint32_t XP_UNLOAD_NOT_SET = 16;

// A channel's state.
constexpr uint32_t XP_CHANNEL_FREE = 0;
constexpr uint32_t XP_CHANNEL_ENABLED = 1;
constexpr uint32_t XP_CHANNEL_DISABLED = 2;

// The state of a channel's queue.
constexpr uint32_t XP_QUEUE_NONE = 0;
constexpr uint32_t XP_QUEUE_ENABLED = 1;
constexpr uint32_t XP_QUEUE_DISABLED = 3;

constexpr uint32_t XP_DESCRAMBLE_MODE_0 = 0;
constexpr uint32_t XP_DESCRAMBLE_MODE_1 = 1;
constexpr uint32_t XP_DESCRAMBLE_OFF = 2;

/// A channel that is neither of the core's two record queues.
constexpr uint16_t XP_NO_BUCKET = 0xFFFF;

struct xp_channel_record {
    uint32_t status = XP_CHANNEL_FREE;
    uint32_t unload_type = 0;
    xp_data_notify_fn notify = nullptr;
    uint32_t descramble_mode = XP_DESCRAMBLE_OFF;
    uint32_t type = 0; ///< 0 until the core has started, so that nothing is allocated on it
    uint16_t pid = XP_PID_NONE;
    uint16_t key = 0;
    uint16_t bucket = XP_NO_BUCKET;
    uint32_t queue_state = XP_QUEUE_NONE;
};

/// The records; reach them through xp_channel_at().
extern xp_channel_record xp_channel_records[XP_CORE_COUNT][XP_CHANNEL_COUNT];

/// Whether the core and the channel exist.
inline bool xp_channel_exists(uint16_t xp, uint16_t channel)
{
    return xp < XP_CORE_COUNT && channel < XP_CHANNEL_COUNT;
}

/// The record of a channel that exists.
inline xp_channel_record &xp_channel_at(uint16_t xp, uint16_t channel)
{
    return xp_channel_records[xp][channel];
}

/// 0 for an allocated channel, XP_ERR_CHANNEL_FREE for a free one, XP_ERR_BAD_CHANNEL when there is
/// no such core or channel. Takes no lock.
inline int xp_channel_valid(uint16_t xp, uint16_t channel)
{
    if (!xp_channel_exists(xp, channel))
        return XP_ERR_BAD_CHANNEL;
    return xp_channel_at(xp, channel).status == XP_CHANNEL_FREE ? XP_ERR_CHANNEL_FREE : 0;
}

// These take the driver lock and fail with the errors of xp_channel_valid().

int xp_channel_get_status(uint16_t xp, uint16_t channel, uint32_t *status);
int xp_channel_get_pid(uint16_t xp, uint16_t channel, uint16_t *pid);
int xp_queue_get_state(uint16_t xp, uint16_t channel, uint32_t *state);
