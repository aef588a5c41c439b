// The recording and playback engine.
#pragma once

#include <cstdint>

/// Finds the disk and starts the file systems and the record and play managers; 0 on success.
int zel_dvr_init();
/// Starts the DVR manager; 0 on success.
int Dvrmgr_init();
/// Puts the disk into IDLE with a standby timer. The low byte is 0 on success, 255 on failure.
int zel_dvr_set_ata_status_idle(uint8_t standby_timer_code);
/// The disk's power mode: 1 standby, 2 idle, 3 active or idle, 255 other, -1 no answer.
int16_t zel_dvr_get_ata_status();
/// 1 while a record slot is in use.
int zel_dvr_is_recording();
/// Stops and clears every descrambling record slot.
void dvr_stop_descramble_records();
/// 1 while the DVR manager waits for the answer to its reserved-recording prompt.
int dvr_is_reserved_rec_prompt();

enum : uint8_t { DVR_PLAY_NONE, DVR_PLAY_FILE, DVR_PLAY_TIME_SHIFT };
/// A DVR_PLAY_ value.
uint8_t zel_dvr_get_play_mode();
/// Starts the channel-HDD manager; 0 on success.
int channel_hdd_manager_init();
/// Starts the recording-side SI manager and its parser; 0 on success.
int si_hdd_manager_init();

// ---- The live path's share of the record resources

/// 1 when a recording holds tuner 1 or 2.
int dvr_is_tuner_recording(uint8_t tuner);
/// 1 when transport-stream input 0 or 1 carries a recording.
int zel_dvr_is_ts_used_by_rec(uint8_t input);
/// Feeds `demux` from TS input 0, 1, the 1394 input (2) or the playback buffer (3). 0 on success.
int bucket_set_demux_input(uint8_t input, uint8_t demux);
/// Records the live path's tuner and TS input in the resource masks. 0 on success.
int zel_dvr_set_live_resource(uint8_t tuner, uint8_t input);
