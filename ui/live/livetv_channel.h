// Live TV's channel change: the change itself, the PIN request of a locked channel and the
// channels last started, for live TV and every other screen that tunes.
//
// Everything runs in UI_mgr except livetv_note_channel_change() and the lock-pending getter and
// setter, which the channel manager's task calls; the values are single 8- and 16-bit stores.
#pragma once

#include <cstdint>

/// To the UI, posted without waiting: p1 the locked channel whose PIN is asked for.
constexpr uint32_t MSG_UI_CHANNEL_LOCK_REQUEST = 0x50e01;
/// What livetv_last_zap_channel holds while no change has gone out, so that the next one does.
constexpr uint16_t LIVETV_NO_ZAP_CHANNEL = 65534;

/// The channel last passed to the channel manager here.
extern uint16_t livetv_last_zap_channel;
/// The channel started before the current one (the recall key); 0xFFFF none.
extern uint16_t livetv_prev_channel;

/// Starts the channel: 0 started, 1 its PIN was asked for, -1 ignored (an invalid channel, or the
/// channel last started while no PIN request waits).
int livetv_change_channel(uint16_t channel);
/// The same for other screens: always starts a valid channel unless it waits for its PIN;
/// `skip_lock` non-zero (the PIN was accepted) starts a locked channel too. Nothing while there is
/// no current channel.
void livetv_change_channel_ex(uint16_t channel, int skip_lock);
/// The channel manager's note that it starts a service.
void livetv_note_channel_change(uint16_t channel);

/// 1 while a channel change waits for its PIN.
uint8_t livetv_get_lock_pending();
void livetv_set_lock_pending(uint8_t flag);
/// State 1 remembers the channel whose PIN was accepted, 0 forgets it, another value only stores
/// the state. The getter gives the state for the remembered channel, else 0.
void livetv_set_channel_unlocked(uint8_t state, uint16_t channel);
uint8_t livetv_get_channel_unlocked(uint16_t channel);
/// 1 when the channel may be started again with the PIN check skipped: it is not locked, Channel
/// Lock is off, or it is the channel last started and no PIN request waits.
int livetv_may_skip_pin(uint16_t channel);
/// The next change goes out whatever the channel.
void livetv_reset_zap_channel();
/// The channel last reported started by the channel manager; 0xFFFF none.
uint16_t livetv_get_current_started();
