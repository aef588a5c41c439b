// The MPEG audio decoder driver: start-up, modes, play and mute, the interrupt and its notify
// rows, volume, STC and PTS, error recovery; clips, beeps and melodies.
//
// Results are 0 on success and -1 on failure unless stated.
#pragma once

#include <cstdint>

struct decoder_memory;
/// The decoder configuration record that the start-up task fills (decoder_mem_map.h).
using mpeg_dec_config = decoder_memory;

/// A 33-bit STC or PTS: bits 32-1, then bit 0.
struct mpeg_a_clock {
    uint32_t high;
    uint32_t bit0;
};

/// A callback for audio events: called at interrupt level with the whole status word.
using mpeg_a_notify_fn = void (*)(uint32_t status);
struct mpeg_a_notify_row {
    mpeg_a_notify_fn callback;
    uint32_t mask;
};

/// The PCM mix's buffer and its four parameters for DSP Control.
struct mpeg_a_pcm_descriptor {
    uint32_t address;
    uint32_t length;
    uint16_t parameters[4];
};

/// One step of a melody: note letter (a-g, A C D F G the sharps, ' ' a rest), duration, octave.
struct mpeg_a_melody_step {
    char letter;
    uint8_t duration;
    uint8_t octave;
};

// ---- Driver state the channel-change control and the video task read

extern uint32_t mpeg_a_state;   ///< 1 while muted by mpeg_a_hw_aud_mute
extern uint32_t mpeg_a_playing; ///< 1 after play
extern uint32_t mpeg_a_sync;    ///< synchronisation to the STC requested
/// Set from the console; error recovery prints at level 2.
extern int32_t audio_repair_debug;

// ---- Start-up and modes

int mpeg_a_init(const mpeg_dec_config *config);
/// (Re)initialises the decoder from `config`; the microcode is loaded again unless `force` is 0
/// and it is the one loaded last.
int mpeg_a_hw_aud_init(const mpeg_dec_config *config, int force);
/// 0 AC-3, 1 MPEG, 2 PCM, 3 MP3.
int mpeg_a_set_stream_mode(uint32_t mode);
uint32_t mpeg_a_get_stream_mode();
/// 0 both channels, 1 left only, 2 right only.
void mpeg_a_set_channel_mode(uint8_t mode);
uint8_t mpeg_a_get_channel_mode();
/// Type 1 AC-3, 3 MP3, 4 and 5 MPEG and PCM.
int mpeg_a_get_microcode_version(uint32_t type, uint32_t *version);

// ---- Notify rows and interrupt

/// -1 for a null callback, a mask with a bit of 0xFFF7000C or a full table (16 rows).
int mpeg_a_add_notify(mpeg_a_notify_fn callback, uint32_t mask);
/// 0 when the callback had a row, else -1.
int mpeg_a_del_notify(mpeg_a_notify_fn callback, uint32_t mask);
void mpeg_a_isr(uint32_t parameter);
void mpeg_a_stc_event(uint32_t status);
/// The rows in use, for tests and the console; `count` gets their number.
const mpeg_a_notify_row *mpeg_a_notify_rows(uint32_t *count);

// ---- Decoding

int mpeg_a_hw_aud_play();
int mpeg_a_hw_aud_stop();
int mpeg_a_hw_aud_abort();
int mpeg_a_hw_aud_mute();
/// Mutes the output while the stream changes, without counting as a requested mute: the unmute
/// that follows the change's start events (mpeg_a_hw_aud_unmute) ends it.
void mpeg_a_mute_for_change();
/// Leaves the decoder muted while the user's mute is on.
int mpeg_a_hw_aud_unmute();
int mpeg_a_is_muted();
int mpeg_a_hw_aud_pause();
int mpeg_a_hw_aud_resume();
void mpeg_a_sync_on();
void mpeg_a_sync_off();
void mpeg_a_restore_pid();
void drv_audio_play();
void drv_audio_start();
void drv_audio_unmute();
void drv_audio_mute();
void drv_audio_stop();
/// Play / stop under the OS lock, for the demultiplexer's channel control.
void demux_audio_play();
void demux_audio_stop();

// ---- Volume and clocks

/// 0-64; larger values are clamped.
void mpeg_a_set_volume(int volume);
/// Each word: left attenuation in bits 21-16, right in bits 5-0.
void mpeg_a_set_attenuation(uint32_t front, uint32_t rear, uint32_t centre);
void mpeg_a_get_attenuation(uint32_t *front, uint32_t *rear, uint32_t *centre);
/// `busy` non-zero spins at most 2 ms (interrupt level); 0 sleeps 2 ms a poll, `limit` polls.
int mpeg_a_hw_write_stc(const mpeg_a_clock *value, int limit, int busy);
int mpeg_a_hw_read_stc(mpeg_a_clock *value, int limit);
int mpeg_a_hw_read_pts(mpeg_a_clock *value, int limit);

// ---- Recovery, status and registers

int mpeg_a_error_reset();
/// The header of the frame being played, as a big-endian word.
int mpeg_a_read_frame_header(uint32_t *header);
/// -1 (all ones) for a register it does not serve.
uint32_t mpeg_a_hw_read_reg(uint32_t number);
int mpeg_a_hw_write_reg(uint32_t number, uint32_t value);
/// Reads (`read` non-zero) or writes one register through `value`.
int mpeg_a_hw_access_reg(uint32_t number, int read, uint32_t *value);
uint32_t mpeg_a_get_channel_status_mode();
int mpeg_a_decoder_status_high();
void mpeg_a_hw_reset_pulse();

// ---- Clips

int mpeg_a_clip_init();
int mpeg_a_push_clip_data(const uint8_t *data, uint32_t length, int reset);
int mpeg_a_clip_wait();
/// 1 when the clip played to its end, else 0.
int mpeg_a_clip_done();
void mpeg_a_clip_abort();
int mpeg_a_play_clip(const uint8_t *data, uint32_t length, int quiet);
int mpeg_a_pcm_mix(const mpeg_a_pcm_descriptor *descriptor, uint32_t repeat);

// ---- Beeps and melodies

int mpeg_a_hw_play_beep(uint16_t frequency, uint8_t duration, uint8_t attenuation, int wait);
int mpeg_a_beep(int level);
int mpeg_a_beep_duration(int level, uint8_t duration);
uint16_t mpeg_a_beep_note(uint16_t frequency);
void mpeg_a_get_beep_frequencies(uint16_t *count, const uint16_t **table);
int mpeg_a_note_frequency(char letter, int octave, uint16_t *frequency);
int mpeg_a_play_melody(const mpeg_a_melody_step *steps, uint32_t count, uint32_t unit, uint32_t x,
                       uint32_t y, uint32_t z);
