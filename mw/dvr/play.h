// The playback side of the engine that the disk stream I/O start hooks up: decoder events and
// the playback timers' callbacks.
#pragma once

#include <cstdint>

/// Video decoder events 0x09000404 during playback.
void hdd_vid_notify(uint32_t events);
/// Audio decoder events 0xC000 during playback.
void hdd_aud_notify(uint32_t events);
/// Callbacks of the timers "dvr_play_timer", "dvr_video_timer" and "dvr_freeze_time_out_notify".
void hdd_play_time_out_notify();
void hdd_pts_time_out_notify();
void hdd_freeze_time_out_notify();

struct dvr_play_ctrl;
/// (Re)start fast forward / rewind of the playback at speed 1-4.
void hdd_ff(dvr_play_ctrl *control, uint8_t speed);
void hdd_rew(dvr_play_ctrl *control, uint8_t speed);

/// The component record of the played recording, in the order of the play-control block.
struct dvr_play_av_info {
    uint8_t has_video; ///< 0 for a radio recording
    uint8_t video_stream_type;
    uint16_t video_pid;
    uint8_t ac3_selected; ///< 1 while an AC-3 track plays
    uint8_t channel_mode; ///< of the playing MPEG track: 0 stereo, 1 left, 2 right
    uint16_t mpeg_audio_count;
    uint16_t ac3_count;
    uint16_t audio_index; ///< within the kind that ac3_selected chooses
    uint16_t mpeg_audio_pid[5];
    uint8_t mpeg_audio_lang1[5]; ///< ISO 639 table indexes 1..65, 0 none
    uint8_t mpeg_audio_lang2[5];
    uint16_t ac3_pid[3];
    uint8_t ac3_lang1[3];
    uint8_t ac3_lang2[3];
    uint16_t pcr_pid;
    uint16_t ttx_count;
    uint16_t ttx_index;
    uint16_t ttx_pid;
    uint16_t ttx_subt_pid[4];
    uint8_t ttx_subt_magazine[4];
    uint8_t ttx_subt_page[4];
    uint16_t subt_count;
    uint16_t subt_index;
    uint16_t subt_pid[4];
    uint8_t subt_type[4];
    uint16_t subt_language[4];
    uint16_t subt_composition_page[4];
    uint16_t subt_ancillary_page[4];
    uint16_t extra_count;
    uint16_t extra_index;
    uint16_t extra_pid[4];
    uint8_t extra_type[4];
    uint16_t pid_record_count;
    uint32_t pid_check_holdoff;
    uint32_t sync_pending;
    uint32_t audio_running;
    uint32_t first_picture_shown;
    uint32_t ttx_started;
    uint32_t ttx_subt_started;
    uint32_t dvb_subt_started;
};

/// 1 while playback audio has been started.
extern uint32_t hdd_audio_started;
/// The track of a kind (0 AC-3, 1 MPEG) that the language preferences choose.
uint16_t zel_dvr_select_audio_index(dvr_play_av_info *av, int kind, int unused);
/// Playback audio: stop and reconfigure, the stream mode, the sync PID, the audio PID, unmute.
void hdd_trick_reset(dvr_play_av_info *av);
void hdd_aud_set_stream_mode(dvr_play_av_info *av);
void hdd_restore_sync_pid(dvr_play_av_info *av);
void hdd_set_audio_pid(uint16_t pid);
void hdd_aud_unmute();
