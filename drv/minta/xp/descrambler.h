// Descrambling by kind of stream: which key slot a channel uses, and which slots a key goes to.
//
// Keys go to slot 0 for video, slot 1 for audio (1-6 on demultiplexers 1 and 2) and slot 7 for
// teletext. On demultiplexer 0 the channels use those slots. On the others each channel gets the
// lowest free slot, so a recording binds its video first and its audio next.
#pragma once

#include <cstdint>

// ---- Binding. Task level; takes effect at the channel's next xp_channel_set_pid(). A failure is
// printed. On demultiplexer 0 video and audio are always channels 31 and 30.

void demux_video_descrambler_set_key(uint16_t demux, uint16_t channel);
void demux_audio_descrambler_set_key(uint16_t demux, uint16_t channel, uint8_t unused);
void demux_ttxt_descrambler_set_key(uint16_t demux, uint16_t channel);
/// Does nothing on demultiplexer 0.
void demux_descrambler_free_key(uint16_t demux, uint16_t channel);

// ---- Loading the two words of key pair 1 or 2

void demux_load_video_key1(const uint32_t key[2], uint8_t demux);
void demux_load_video_key2(const uint32_t key[2], uint8_t demux);
void demux_load_audio_key1(const uint32_t key[2], uint8_t demux);
void demux_load_audio_key2(const uint32_t key[2], uint8_t demux);
void demux_load_ttx_key1(const uint32_t key[2], uint8_t demux);
void demux_load_ttx_key2(const uint32_t key[2], uint8_t demux);
/// Zeroes the three pairs of every slot that the loads reach.
void demux_clear_descrambler_keys(uint8_t demux);

// ---- The same operations under their board-level names

void drv_demux_set_video_key(uint16_t demux, uint16_t channel);
void drv_demux_set_audio_key(uint16_t demux, uint16_t channel);
void drv_demux_set_ttxt_key(uint16_t demux, uint16_t channel);
void drv_demux_free_key(uint16_t demux, uint16_t channel);
void drv_demux_set_video_key1(const uint32_t key[2], uint8_t demux);
void drv_demux_set_video_key2(const uint32_t key[2], uint8_t demux);
void drv_demux_set_audio_key1(const uint32_t key[2], uint8_t demux);
void drv_demux_set_audio_key2(const uint32_t key[2], uint8_t demux);
void drv_demux_set_ttx_key1(const uint32_t key[2], uint8_t demux);
void drv_demux_set_ttx_key2(const uint32_t key[2], uint8_t demux);
void drv_demux_clear_keys(uint8_t demux);
