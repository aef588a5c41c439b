// The recording and playback engine.
#pragma once

#include <cstdint>

/// Finds the disk and starts the disk stream I/O, the file systems and the record and play
/// managers; 0 on success, -1 at the first step that failed (its line printed). Once, from the
/// start-up task.
int zel_dvr_init();
/// Starts the IDE controller and, with a disk, the disk stream I/O; 0, or -1 with "No Hard Drive
/// detected\n".
int zel_dvr_detect_hdd();
/// 1 once the recording volume is mounted.
uint32_t zel_dvr_is_ready();
/// Wakes the disk with IDLE unless something records or plays (but pauses) or the drive is
/// already spinning; then sleeps `delay_ms`. 1 when it sent the command, else 0. `keep_awake`:
/// no standby timer; otherwise the one of the HDD sleep setting.
uint8_t zel_dvr_hdd_wakeup(uint8_t keep_awake, uint16_t delay_ms);
/// With an ATA disk: zel_dvr_hdd_wakeup(0, 500) and 1; else 0.
int zel_dvr_hdd_spin_up();
/// IDLE IMMEDIATE, STANDBY (timer 1), STANDBY IMMEDIATE: 0, or 255 with an error line.
uint8_t zel_dvr_set_ata_status_idle_immediate();
uint8_t zel_dvr_set_ata_status_standby();
uint8_t hdd_set_ata_status_standby_immediate();
/// Copies the disk's model text (at most 40 characters and a zero); -1 while the volume is not
/// mounted.
int zel_dvr_get_model_number(char *buffer);
/// The play status: 1 stop, 2 play, 3 pause, 4 frame, or a trick speed.
uint8_t zel_dvr_get_play_status();
/// The DVR trace switch: while not 0 the disk and DVR operations print their trace lines (above 1
/// also the detailed ones). 0 at start-up.
extern uint8_t dvr_trace_switch;
/// Start the record and play managers; 0 on success.
int dvr_rec_manager_init();
uint8_t dvr_play_manager_init();
/// Starts the DVR manager; 0 on success.
int Dvrmgr_init();
/// Puts the disk into IDLE with a standby timer. The low byte is 0 on success, 255 on failure.
int zel_dvr_set_ata_status_idle(uint8_t standby_timer_code);
/// The disk's power mode: 1 standby, 2 idle, 3 active or idle, 255 other, -1 no answer.
int16_t zel_dvr_get_ata_status();
/// 1 while a record slot is in use.
int zel_dvr_is_recording();

/// What a record slot records.
enum record_kind : uint8_t {
    REC_KIND_NONE = 0,
    REC_KIND_DESCRAMBLE = 2,
    REC_KIND_TIME_SHIFT = 3,
    REC_KIND_USER = 4,
    REC_KIND_RESERVED = 5,
};

/// One of the DVR manager's four record slots. Its fields have one writer, the DVR manager, and
/// other tasks read them unlocked.
struct record_file_info {
    uint8_t state;          ///< 0 free, 1 in use
    uint8_t kind;           ///< a record_kind
    uint16_t channel_index; ///< 0xFFFF free
    uint16_t duration;      ///< minutes
    uint32_t start;         ///< MJD << 16 | minute of the day; 0x0000FFFF free
    char name[38];
    uint16_t table_index; ///< in the recording list; 0xFFFF until the start is confirmed
};
constexpr int DVR_RECORD_SLOTS = 4;
extern record_file_info record_file[DVR_RECORD_SLOTS];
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

struct dvr_play_ctrl;
/// The one play-control block.
dvr_play_ctrl *zel_dvr_get_play_control();
