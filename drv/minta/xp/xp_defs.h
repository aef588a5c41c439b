// What all layers of the transport demultiplexer driver share: sizes and result codes.
//
// The chip has three demultiplexer cores; `xp` (0-2) names one throughout. Core 0 feeds live
// television, cores 1 and 2 the recordings.
#pragma once

#include <cstdint>

constexpr uint16_t XP_CORE_COUNT = 3;
constexpr uint16_t XP_LIVE_CORE = 0;
constexpr uint16_t XP_CHANNEL_COUNT = 32; ///< of each core
constexpr uint16_t XP_NO_CHANNEL = 0xFFFF;

/// The channels of core 0 that feed the decoders.
constexpr uint16_t XP_AUDIO_CHANNEL = 30;
constexpr uint16_t XP_VIDEO_CHANNEL = 31;
/// In place of a channel, where a call says so: the decoder path's own PID register.
constexpr uint16_t XP_AUDIO_PATH = 100;
constexpr uint16_t XP_VIDEO_PATH = 101;

constexpr uint16_t XP_PID_MASK = 0x1FFF;
constexpr uint16_t XP_PID_NONE = 0x1FFF;

/// Operations return 0 (or a number, where they say so) or one of these.
enum xp_error : int {
    XP_ERR_FAILED = -1,     ///< no free key slot; reset did not finish; bad bucket index
    XP_ERR_REFUSED = -2,    ///< key slot already held or above 7; no recent PCR
    XP_ERR_INTERNAL = -3,   ///< no memory or semaphore; event ring full; bad command or mode
    XP_ERR_NO_REGION = -4,  ///< no queue memory large enough
    XP_ERR_BAD_CORE = -5,   ///< core outside 0-2
    XP_ERR_BAD_FIELD = -6,  ///< field code of another group; PCR capture not on core 0
    XP_ERR_NO_CHANNEL = -7, ///< no free channel of the type
    XP_ERR_ENABLED = -8,    ///< the channel must be disabled for this
    XP_ERR_CHANNEL_FREE = -9,
    XP_ERR_BAD_CHANNEL = -10, ///< no such channel or interrupt source
    XP_ERR_UNLOAD_TYPE = -12, ///< above 15, or never set
    XP_ERR_UNLOAD_PARAMETER = -13,
    XP_ERR_PID_IN_USE = -15,
    XP_ERR_QUEUE_EXISTS = -16,
    XP_ERR_NO_QUEUE = -17,
    XP_ERR_QUEUE_POSITION = -18, ///< outside the queue, no new data, or a range that is not held
    XP_ERR_QUEUE_AREA = -22,     ///< not aligned, or not inside one 16 MiB window
    XP_ERR_ZERO_LENGTH = -23,
    XP_ERR_NO_FILTER = -24, ///< no free filter, or too few free blocks
    XP_ERR_BAD_FILTER = -25,
    XP_ERR_FILTER_FREE = -26,
    XP_ERR_NO_MATCH_BYTES = -27,
    XP_ERR_FILTER_ASSOCIATED = -28,
    XP_ERR_FILTER_NOT_SET = -29,
    XP_ERR_FILTER_NOT_ASSOCIATED = -30,
    XP_ERR_FILTER_LENGTH = -31,
    XP_ERR_FILTER_PENDING = -32, ///< its removal still waits for the hardware
    XP_ERR_TOO_MANY_FILTERS = -33,
    XP_ERR_NOTIFY_MASK = -34, ///< zero mask, or no such row to remove
    XP_ERR_NOTIFY_COMMAND = -35,
    XP_ERR_NOTIFY_EXISTS = -36,
    XP_ERR_NO_CALLBACK = -37,
    XP_ERR_KEY_SLOT = -38,
    XP_ERR_KEY_PAIR = -39,
};

/// The commands of xp_channel_control(), xp_queue_control() and xp_filter_control().
constexpr uint32_t XP_ENABLE = 0;
constexpr uint32_t XP_DISABLE = 1;
constexpr uint32_t XP_RESET = 2; ///< not for filters

/// One delivery of queue data; valid only during the call of the notify function. The data itself
/// stays valid until it is given back with xp_queue_free_data().
struct xp_queue_data_record {
    uint16_t xp;
    uint32_t tag; ///< the low byte of the tag given to xp_channel_set_notify()
    uint16_t channel;
    uint32_t match_word; ///< sections: bit 31 - i for the filter in slot i; raw data: 0
    uint32_t address;    ///< of the first byte, inside the queue
    uint32_t length;     ///< bytes; past the queue's end they continue at its start
};

/// A channel's data notify function. Runs in the core's event task, without the driver lock.
using xp_data_notify_fn = void (*)(const xp_queue_data_record *data);
