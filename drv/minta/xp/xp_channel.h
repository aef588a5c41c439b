// Demultiplexer channels: the 32 PID slots of each core, and the descrambler key slots they use.
//
// Task level only; the calls hold the core's driver lock. Those that take a channel fail with the
// errors of xp_channel_valid(), besides those named.
#pragma once

#include <cstdint>

#include "drv/minta/xp/xp_channel_table.h"
#include "drv/minta/xp/xp_defs.h"
#include "drv/minta/xp/xp_event.h"
#include "drv/minta/xp/xp_queue.h"

// Channel types, fixed for each channel.
constexpr uint32_t XP_TYPE_AUDIO = 0x01;             ///< core 0, channel 30
constexpr uint32_t XP_TYPE_GENERAL = 0x08;           ///< sections and record streams
constexpr uint32_t XP_TYPE_SUBTITLE = 0x10;          ///< core 0, channel 0
constexpr uint32_t XP_TYPE_TELETEXT = 0x40;          ///< core 0, channel 1
constexpr uint32_t XP_TYPE_VIDEO = 0x80;             ///< core 0, channel 31
constexpr uint32_t XP_TYPE_EXTENDED = 0x100;         ///< the general channels 24-27
constexpr uint32_t XP_TYPE_RECORD_PAT = 0x1000;      ///< cores 1 and 2, channel 0
constexpr uint32_t XP_TYPE_RECORD_SPARE = 0x2000;    ///< cores 1 and 2, channel 1
constexpr uint32_t XP_TYPE_RECORD_PMT_EVEN = 0x4000; ///< cores 1 and 2, channel 2
constexpr uint32_t XP_TYPE_RECORD_PMT_ODD = 0x8000;  ///< cores 1 and 2, channel 3
// Asked for alone, each of these makes a general channel one of the core's two record queues.
constexpr uint32_t XP_TYPE_BUCKET_EVEN = 0x02;
constexpr uint32_t XP_TYPE_BUCKET_ODD = 0x04;

/// Marks every channel of the core free; part of the core's initialisation.
void xp_channel_init(uint16_t xp);

/// What enabling a channel sets the hardware going with: xp_channel_restart(), unless a test points
/// it elsewhere.
extern int (*xp_channel_starter)(uint16_t xp, uint16_t channel);

/// Returns the highest free channel whose type shares a bit with the mask, disabled and without an
/// unload type; or XP_ERR_NO_CHANNEL.
int xp_channel_allocate(uint16_t xp, uint32_t type_mask);
/// Disables the channel and frees it with its notify rows, its queue and its filters.
int xp_channel_free(uint16_t xp, uint16_t channel);

/// XP_ENABLE (XP_ERR_PID_IN_USE and a console line when another enabled channel of the core has the
/// PID), XP_DISABLE, or XP_RESET: disable and, on core 0, reset the queue and return that result.
/// Other commands do nothing.
int xp_channel_control(uint16_t xp, uint16_t channel, uint32_t command);

/// Takes effect at once on an enabled channel, together with the key of xp_channel_set_key().
/// XP_AUDIO_PATH and XP_VIDEO_PATH mean channels 30 and 31, changed through the path's register.
int xp_channel_set_pid(uint16_t xp, uint16_t channel, uint16_t pid);

/// XP_ERR_UNLOAD_PARAMETER above 255, XP_ERR_UNLOAD_TYPE above 15, XP_ERR_ENABLED.
int xp_channel_set_unload_type(uint16_t xp, uint16_t channel, uint16_t parameter, uint32_t type);
/// XP_ERR_UNLOAD_TYPE when it was never set.
int xp_channel_get_unload_type(uint16_t xp, uint16_t channel, uint32_t *type);

/// Sets the data notify function, or clears it when `notify` is null. The first tag holds until the
/// function is cleared. XP_ERR_UNLOAD_TYPE when that was never set, XP_ERR_INTERNAL without memory.
int xp_channel_set_notify(uint16_t xp, uint16_t channel, uint32_t tag, xp_data_notify_fn notify);
/// The notify row behind xp_channel_set_notify(); runs in the core's event task.
void xp_channel_data_handler(uint16_t xp, uint16_t channel, uint32_t tag, uint32_t status);

/// Stores them for the next xp_channel_set_pid(). XP_ERR_KEY_SLOT for a slot above 8.
int xp_channel_set_key(uint16_t xp, uint16_t channel, uint32_t mode, uint16_t slot);
/// What the PID register holds now.
int xp_channel_get_key(uint16_t xp, uint16_t channel, uint32_t *mode, uint16_t *slot);

/// Also for a free channel.
int xp_channel_set_type(uint16_t xp, uint16_t channel, uint32_t type);
/// The number of free channels whose type shares a bit with the mask.
int xp_channel_count_free(uint16_t xp, uint32_t type_mask);
/// The highest enabled channel of such a type with the PID; else XP_ERR_BAD_CHANNEL, which is also
/// stored in `*channel` (0xFFF6).
int xp_channel_find_pid(uint16_t xp, uint32_t type_mask, uint16_t pid, uint16_t *channel);

/// What xp_key_slot_free() returns for a slot that the channel does not hold.
constexpr int XP_KEY_SLOT_NOT_HELD = 255;

/// Returns the lowest free key slot, 0-7; XP_ERR_REFUSED when the channel has one already,
/// XP_ERR_FAILED when all are taken. The channel need not be allocated.
int xp_key_slot_allocate(uint16_t xp, uint16_t channel);
/// Also takes the channel back to XP_DESCRAMBLE_OFF. XP_ERR_REFUSED for a slot above 7.
int xp_key_slot_free(uint16_t xp, uint16_t channel, uint32_t slot);

struct xp_channel_request {
    uint16_t channel; ///< out; XP_NO_CHANNEL until one is allocated
    int16_t type_mask;
    uint32_t queue_start; ///< out
    uint32_t queue_end;   ///< out
    uint16_t pid;
    uint32_t queue_size; ///< bytes; 0 for no queue
    uint32_t event_mask;
    uint16_t unload_parameter;
    uint32_t unload_type; ///< XP_UNLOAD_NOT_SET leaves it unset
    xp_data_notify_fn notify;
    xp_source_callback event_callback; ///< called in the interrupt for the events of the mask
    uint32_t command;
};

/// Allocates and sets up a channel. Returns the first error, with the channel freed again.
int xp_channel_open(uint16_t xp, xp_channel_request *request);

/// Prints the channels of cores 1 and 2.
void xp_channel_dump();
