// The demultiplexers' interrupt, and the lists of callbacks that it serves.
//
// A row of a list is known by its mask and callback. Adding fails with XP_ERR_NOTIFY_MASK for an
// empty mask, XP_ERR_NOTIFY_EXISTS or XP_ERR_INTERNAL; removing with XP_ERR_NOTIFY_MASK when there
// is no such row; both with XP_ERR_NOTIFY_COMMAND, XP_ERR_NO_CALLBACK or XP_ERR_BAD_CORE.
// platform/chip_regs/xp.h has the event bits.
#pragma once

#include <cstdint>

#include "drv/minta/xp/xp_event.h"
#include "platform/chip_regs/xp.h"

/// The 32 channels, then sources 32 and 33, which only core 0 has.
constexpr int16_t XP_SOURCE_COUNT = 34;

constexpr uint16_t XP_NOTIFY_ADD_INTERRUPT = 1; ///< sources only: called in the interrupt
constexpr uint16_t XP_NOTIFY_ADD = 2;           ///< sources: called in the core's event task
constexpr uint16_t XP_NOTIFY_REMOVE = 3;

/// The callback of the core and front-end lists; always called in the interrupt.
using xp_core_callback = void (*)(uint16_t xp, uint32_t argument, uint32_t status);

/// Empties the core's lists; cores 1 and 2 then put themselves on core 0's core list.
int xp_notify_init(uint16_t xp);

/// Changes the list of core events; the mask is limited to 0xF7BF8003.
int xp_interrupt_notify(uint16_t xp, uint16_t command, uint32_t mask, uint32_t argument,
                        xp_core_callback callback);
/// Changes the list of front-end events; the mask is limited to XP_FRONTEND_EVENTS.
int xp_frontend_notify(uint16_t xp, uint16_t command, uint32_t mask, uint32_t argument,
                       xp_core_callback callback);

// Task level only; a source outside 0-33 gives XP_ERR_BAD_CHANNEL.

/// Changes a source's list; the mask is limited to 16 bits. No event is lost to a row of the event
/// task, but when the task falls behind, several may arrive as one call with their bits combined.
int xp_channel_interrupt_notify(uint16_t xp, uint16_t command, int16_t source, uint32_t mask,
                                uint32_t argument, xp_source_callback callback);
/// Removes every row of the source.
int xp_channel_interrupt_clear(uint16_t xp, int16_t source);

constexpr uint32_t XP_SOURCE_ENABLE = 0;
constexpr uint32_t XP_SOURCE_DISABLE = 1;
constexpr uint32_t XP_SOURCE_ACKNOWLEDGE = 2; ///< drops every event not yet dispatched

/// Does nothing for sources 32 and 33; XP_ERR_INTERNAL for another mode.
int xp_channel_interrupt_control(uint16_t xp, int16_t source, uint32_t mode);

/// Switch the interrupt of all three cores.
void xp_int_disable();
void xp_int_enable();
