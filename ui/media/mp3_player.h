// The MP3 playback engine: one player with its own task MP3_PLAY, which feeds one file of the
// application store through the audio decoder's clip input and reports to the UI manager.
//
// Every operation returns -1 when there is no player (drv_mp3_get_repeat_one 0). The command
// operations only queue: the task's UI message tells whether the command was executed.
#pragma once

#include <cstdint>

constexpr int16_t DRV_MP3P_STATE_STOP = 0;
constexpr int16_t DRV_MP3P_STATE_PLAY = 1;
constexpr int16_t DRV_MP3P_STATE_PAUSE = 2;

/// The bytes before the audio data of every MP3 file of the store.
constexpr uint32_t MP3_HEADER_BYTES = 512;

enum : uint32_t {
    MSG_UI_MP3_PLAY_STARTED = 0x50C01,
    MSG_UI_MP3_PLAY_STOPPED = 0x50C02,
    MSG_UI_MP3_PLAY_PAUSED = 0x50C03,
    MSG_UI_MP3_PLAY_RESUMED = 0x50C04,
    MSG_UI_MP3_PLAY_SEEKED = 0x50C05,
    MSG_UI_MP3_PLAYER_CLOSED = 0x50C06,
};

/// Creates the player; -1 when one exists or the creation failed.
int drv_mp3_init();
/// Ends the task (waiting at most 5 s for it) and deletes the player.
int drv_mp3_term();
/// Plays `name` (cut to 30 characters) from the current MP3 folder; -1 for a null name.
int drv_mp3_play(const char *name);
int drv_mp3_stop();
int drv_mp3_pause();
int drv_mp3_resume();
/// Origin 1 from the play position, 2 from the end of the file, any other from the audio start.
int drv_mp3_seek(int16_t seconds, int16_t origin);
int drv_mp3_get_state();
int drv_mp3_set_repeat_a();
/// Asks the task to set point B at its next pass; -1 unless playing or paused with A set.
int drv_mp3_set_repeat_b();
int drv_mp3_clear_repeat_ab();
int drv_mp3_get_repeat_a_time();
int drv_mp3_get_repeat_b_time();
int drv_mp3_get_repeat_ab_state();
int drv_mp3_set_repeat_one(int32_t flag);
int drv_mp3_get_repeat_one();
int drv_mp3_get_total_time();
/// Seconds played; never less than the last answer until play, stop, seek or a jump back.
int drv_mp3_get_play_time();
int drv_mp3_show_info();
int drv_mp3_notify_ui(const uint32_t *code);

/// The byte of the file that plays now (header included), 0 unless playing or paused.
int32_t mp3_player_get_position();
