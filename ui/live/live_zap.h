// Zapping with up, down and recall, digit entry, the TV/radio toggle and the front-panel number.
// UI task.
#pragma once

#include <cstdint>

/// The key of the periodic calls.
constexpr uint8_t LIVE_NO_KEY = 255;

void livetv_zap_key(uint8_t key);
void livetv_digit_key(uint8_t key);
void livetv_tv_radio_key(uint8_t key);
/// 1 while digit entry runs; the number typed so far.
uint32_t livetv_digit_value();
/// 1 when the channel can be watched given the recordings in progress.
int ui_channel_tunable(uint16_t channel);
/// Walks from *channel in the key's direction over channels that cannot be watched; 0 when it
/// came back to the current channel.
int zap_skip_untunable(uint16_t *channel, uint8_t key);
/// 1 when the TV/radio key's target can be watched; else pop-up 25 and 0.
int tv_radio_target_tunable(uint8_t key);
/// Makes the channel current without saving and shows its number on the front panel.
void livetv_zap_preview(uint16_t channel);
/// The four front-panel characters for a display number, as fp_show_channel() sends them.
void fp_channel_text(int number, char out[5]);
/// 1 for a TV channel, as live TV notes the kind of the list.
int livetv_list_is_tv();
void livetv_note_list_kind();
/// Keeps the current channel as the last TV or radio channel, by its kind.
void livetv_store_last_channel();
