// What the channel manager asks of the user interface; the bodies are in the wiring
// (system/channel_dispatch.cpp).
#pragma once

#include <cstdint>

/// Non-zero while the user has muted the sound.
int chm_ui_muted();
/// 1 while live TV's channel change waits for its PIN; and the store of that flag.
uint8_t chm_ui_lock_pending();
void chm_ui_set_lock_pending(uint8_t flag);
/// Tells live TV that the manager starts the service of `channel`.
void chm_ui_note_channel_change(uint16_t channel);
/// 1 while DVB subtitle decoding runs.
int chm_ui_dvb_subtitle_is_running();
