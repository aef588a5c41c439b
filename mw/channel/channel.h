// The channel manager: the task `channel`, which runs the live tuner's job (a service, a
// transponder search, a NIT read, a software-update check, a time acquisition), and the service
// start that puts a service's streams on the decoders.
//
// Other tasks drive the manager only through the requests below, which post to its queue; all its
// work happens in its task, one message at a time. Indexes are those of the service database;
// 0x1FFF stands for none.
#pragma once

#include <cstdint>

struct tune_request;

// ---- Messages of the task

constexpr uint32_t MSG_CHM_START_CHANNEL = 0x40001;    ///< p1 channel
constexpr uint32_t MSG_CHM_SEARCH_TP = 0x40002;        ///< p1 transponder, p2 search_flag
constexpr uint32_t MSG_CHM_SEARCH_NIT_TP = 0x40003;    ///< p1 transponder
constexpr uint32_t MSG_CHM_OTA_CHECK = 0x40007;        ///< p1 transponder
constexpr uint32_t MSG_CHM_OTA_CHECK_MANUAL = 0x40008; ///< p1 transponder
constexpr uint32_t MSG_CHM_OTA_RESUME = 0x40009;
constexpr uint32_t MSG_CHM_STOP_CHANNEL = 0x4000C; ///< p1 channel, p2 1 blanks the video
constexpr uint32_t MSG_CHM_TIME_SET = 0x4000D;     ///< p1 transponder
/// p1 start code, p2 transponder, p3 Search byte, p4 Manual byte.
constexpr uint32_t MSG_CHM_REQUEST_TUNE = 0x40012;
/// The channel-change control saw the audio mode change (p1 the mode). Posted without waiting, at
/// interrupt level, so that the audio choice runs in the task.
constexpr uint32_t MSG_CHM_AUDIO_MODE_CHANGED = 0x40020;

constexpr uint32_t MSG_CHM_RESULT_PAT = 0x40201;
constexpr uint32_t MSG_CHM_RESULT_PMT = 0x40202;
constexpr uint32_t MSG_CHM_RESULT_CAT = 0x40203;
constexpr uint32_t MSG_CHM_RESULT_NIT = 0x40204;
constexpr uint32_t MSG_CHM_RESULT_SDT = 0x40205;
constexpr uint32_t MSG_CHM_RESULT_TDT = 0x40206;
constexpr uint32_t MSG_CHM_RESULT_EIT = 0x40207;
constexpr uint32_t MSG_CHM_RESULT_BAT = 0x40208;
constexpr uint32_t MSG_CHM_RESTART_PAT = 0x40209;

/// The PMT result codes (p1 of MSG_CHM_RESULT_PMT).
constexpr uint32_t CHM_PMT_ALL_CAPTURED = 0;
constexpr uint32_t CHM_PMT_NOT_CAPTURED = 1;
constexpr uint32_t CHM_PMT_VERSION_CHANGED = 2;
constexpr uint32_t CHM_PMT_LIVE_PARSED = 3;

/// Notices to the screens (p1 as noted).
enum : uint32_t {
    MSG_UI_CHM_SEARCH_RESULT = 0x50D01, ///< 1 searched, 4 no PAT
    MSG_UI_CHM_NIT_RESULT = 0x50D02,    ///< 1 NIT captured, 7 not
    MSG_UI_CHM_TUNE_RESULT = 0x50D03,   ///< 2 tuned, 3-5 failed
    MSG_UI_CHM_SERVICE_READY = 0x50D05,
    MSG_UI_CHM_TIME_RESULT = 0x50D06, ///< 0 received, 1 not
    MSG_UI_CHM_UPDATE_CHANNEL = 0x50D07,
    MSG_UI_CHM_EIT_RESULT = 0x50D09, ///< 0 captured, 1 not
    MSG_UI_CHM_OTA_ANNOUNCED = 0x50D0C,
    MSG_UI_CHM_OTA_NOT_LOCKED = 0x51304,        ///< a check, live tuner not locked or tuning failed
    MSG_UI_CHM_OTA_MANUAL_NOT_LOCKED = 0x51307, ///< the same for the manual check
};

/// The bits of the table masks.
enum : uint16_t {
    CHM_TABLE_PMT = 0x01,
    CHM_TABLE_SDT = 0x02,
    CHM_TABLE_NIT = 0x04,
    CHM_TABLE_BAT = 0x08,
    CHM_TABLE_SDT_OTHER = 0x10,
};

/// How long a result waits for room in the channel manager's queue before it is dropped.
constexpr int CHM_RESULT_WAIT_TICKS = 100;
/// How long the task waits for room in the queue of the tuner manager, the SI manager or the UI.
constexpr int CHM_SEND_WAIT_TICKS = 100;
/// The pause before the live service is tuned again.
constexpr int CHM_RETUNE_DELAY_MS = 1000;

// ---- Start-up

/// Creates the task `channel` and its queue; its task id, 0 on failure. Once, at start-up.
int zel_channel_init();

// ---- Requests: each posts one message, waiting for room; 0, or -1 after a console line.

int zel_channel_start_live(uint16_t channel, uint8_t flag);
int zel_channel_stop_service(uint16_t channel, uint8_t blank, uint8_t argument);
int zel_channel_search_tp(uint16_t tp, uint16_t search_flag);
int zel_channel_search_nit_tp(uint16_t tp, uint16_t unused, uint8_t flag);
int zel_channel_ota_check(uint16_t tp);
int zel_channel_ota_check_manual(uint16_t tp);
int zel_channel_ota_resume();
/// A tuning with that start code; manual 1 takes the transponder of drv_tmgr_set_manual_tp().
int zel_channel_request_tune(uint32_t start_code, uint16_t tp, uint8_t search, uint8_t manual);

// ---- State of the task, read by other tasks; a snapshot

/// The start code of the job in hand (0 idle).
uint32_t zel_channel_get_mode();
uint16_t zel_channel_get_current_tp();
uint16_t zel_channel_get_current_channel();
/// The table masks of the job in hand (CHM_TABLE_ bits).
uint16_t zel_channel_get_tables_done();
uint16_t zel_channel_get_tables_failed();
/// 1 while a version change of the live PMT waits for the service refresh.
uint8_t zel_channel_get_update_pending();

// ---- SI requests on a demultiplexer, in the caller's task. Each waits at most
// CHM_SEND_WAIT_TICKS for room; 0, or -1 after a console line.

int zel_channel_si_all_init(int demux);
int zel_channel_start_pat(int demux, uint16_t tp, uint32_t mode);
int zel_channel_start_pmt(int demux, uint16_t tp, uint32_t mode, uint16_t program_number);
int zel_channel_start_nit(int demux, uint16_t tp, uint32_t mode);
/// Also records the table id (0x42 actual, 0x46 other) for the result.
int zel_channel_start_sdt(int demux, uint16_t tp, uint8_t table_id, uint32_t p3);
/// The transponder is not passed on.
int zel_channel_start_tdt(int demux, uint16_t tp);
int zel_channel_start_eit(int demux, uint16_t tp, uint8_t mode, uint16_t service_id);
int zel_channel_start_bat(int demux, uint16_t tp);
int zel_channel_start_ota(int demux, uint16_t tp, uint16_t pid);
/// The EIT request on demultiplexer 0.
int zel_channel_start_eit_live(uint16_t tp, uint8_t mode, uint16_t service_id);
/// Stops EIT reception on demultiplexer 0 at once; 0.
int zel_channel_stop_eit();
/// The SI store's record of the program when it is parsed, else 0xFFFF.
uint16_t zel_channel_find_program(uint16_t program_number);
/// With no caller: stop the EIT, clear the programme guide and reset the SI of demultiplexer 0.
void zel_channel_clear_epg_and_si();
/// With no caller: the SDT of a transponder on demultiplexer 0, other (0x46) when `other` is set.
int zel_channel_start_sdt_live(uint16_t tp, uint8_t other);
/// With no caller: the TDT of the current channel's transponder.
int zel_channel_start_tdt_live();

// ---- Table results, as the SI manager relays them: each posts its result (0 captured, 1 not),
// nothing when `quiet` is non-zero; 0, or -1 after a console line when the queue had no room in
// time. Task level.

int zel_channel_notify_pat(int quiet, uint32_t status);
int zel_channel_notify_pmt(int quiet, uint32_t status);
int zel_channel_notify_nit(int quiet, uint32_t status, uint16_t tp);
int zel_channel_notify_sdt(int quiet, uint32_t status, uint16_t tp);
int zel_channel_notify_tdt(int quiet, uint32_t status);
int zel_channel_notify_eit(int quiet, uint32_t status);
int zel_channel_notify_bat(int quiet, uint32_t status);
int zel_channel_notify_cat(int quiet, uint32_t result);
int zel_channel_notify_restart_pat();

// ---- Service start and PMT application (channel_av.cpp). They run in the caller's task and
// work on the current channel of the database unless an argument names one. `index` is a record
// of the SI store.

/// Starts the channel's decoders from the PIDs it has stored, stopping them first.
void zel_channel_start_av_from_db(uint16_t channel);
/// Starts the current channel's decoders on its stored PIDs without stopping them.
void zel_channel_start_av_pids();
void zel_channel_start_av_pids2();
/// Applies the service's PMT and hands it to the Common Interface.
void zel_channel_pmt_ready(uint16_t index);
/// Corrects the decoders and the stored PIDs from the PMT; the outputs start as 255.
void zel_channel_apply_pmt(uint16_t index, uint8_t *video_index, uint8_t *track, uint8_t *ac3);
/// Restarts the service from its PMT while the live job is in force (video monitor task).
void zel_channel_restart_av(uint16_t index);
/// Stops PCR, audio, video, teletext insertion and the subtitle.
void zel_channel_stop_av();
/// The same for the main menu, except that a chosen DVB subtitle goes on decoding with its layer
/// off, and the PCR with it for the pages' times: back on the channel, the page it holds shows at
/// once rather than with the stream's next acquisition point.
void zel_channel_stop_av_keep_subtitle();
/// Starts the stored video PID again without blanking the picture.
void zel_channel_restart_video();
/// Chooses audio track and channel; `changed` may be null. Restart 1 restarts a changed PID.
void zel_channel_choose_audio(uint16_t channel, uint16_t index, uint8_t *track, uint8_t *ac3,
                              uint8_t restart, uint8_t *changed);
/// The MPEG track by the language settings; -1 none, -2 the user's track is not an MPEG one.
int zel_channel_choose_mpeg_audio(uint16_t index, uint8_t *stereo, uint8_t user);
/// The AC-3 track; -1 none, -2 the user's track is not an AC-3 one.
int zel_channel_choose_ac3_audio(uint16_t index, uint8_t *stereo, uint8_t user);
/// The language pairs of the program's MPEG audio streams (6 bytes each), null when none. Valid
/// until the next call.
const uint8_t *zel_channel_get_audio_lang_pairs(uint16_t index);
/// The current channel's stored video PID index.
uint8_t zel_channel_get_video_index();
/// The channel-change control's notice: posts MSG_CHM_AUDIO_MODE_CHANGED without waiting. Any
/// level.
void zel_channel_audio_mode_changed(uint32_t mode);
/// What the task does with that notice: the MPEG choice again, and the stereo mode stored.
void zel_channel_handle_audio_mode_change();
/// Hands the PMT to the Common Interface.
void zel_channel_start_ca(uint16_t index, uint8_t video_index, uint8_t track, uint8_t ac3);

// With no caller in this system.
void zel_channel_stop_video_noblank();
void zel_channel_stop_pcr();
void zel_channel_stop_video();
void zel_channel_stop_audio();
/// Stops everything and clears the programme guide and the SI store.
void zel_channel_stop_all();
/// 1 when the TV channel's stored video index names a video PID of its program (1 for radio),
/// 0 when the program is not parsed.
int zel_channel_video_index_valid();
/// Among the MPEG (ac3 0) or AC-3 (1) language pairs of a program: the position of the first
/// pair with either language, 255 none; and the side (1 left, 2 right) of that match, 0 none.
uint8_t zel_channel_find_lang(uint16_t index, uint8_t ac3, uint16_t lang_a, uint16_t lang_b);
uint8_t zel_channel_find_lang_side(uint16_t index, uint8_t ac3, uint16_t lang_a, uint16_t lang_b);

// ---- Subtitles (channel_subtitle.cpp)

/// Chooses the DVB subtitle: start 1 saves it only, 0 also starts it. 1 when one was chosen.
int zel_channel_apply_subtitle(uint8_t start, uint16_t index);
int zel_channel_start_dvb_subtitle(uint16_t index);
/// The language row of the chosen entry (0 none) and its 1-based number.
uint16_t zel_channel_choose_dvb_subtitle(uint8_t *number);
uint16_t zel_channel_choose_ttx_subtitle(uint8_t *magazine, uint8_t *page, uint8_t *number);
/// The teletext part of the PMT application; `dvb_chosen` 1 keeps it from being saved.
void zel_channel_apply_teletext(uint16_t index, uint8_t dvb_chosen);
/// The teletext subtitle of a program at once; start 0 also shows it.
void zel_channel_apply_ttx_subtitle(uint8_t start, uint16_t index);
/// Shows the chosen DVB subtitle, else the teletext one.
void zel_channel_start_subtitle(uint16_t index);
/// Shows the saved subtitle.
void zel_channel_resume_subtitle();
uint8_t zel_channel_get_subtitle_resumed();
/// Flag 0 also forgets the saved subtitle.
void zel_channel_set_subtitle_resumed(uint8_t flag);
/// Kind 1 DVB (PID, composition page, ancillary page), 0 teletext (language, magazine, page).
void zel_channel_save_subtitle(uint8_t kind, uint16_t a, uint16_t b, uint16_t c);
/// The saved subtitle's kind (1 DVB, 0 teletext, 255 none) and its three values.
uint8_t zel_channel_get_saved_subtitle(uint16_t *a, uint16_t *b, uint16_t *c);
/// 1 while a DVB subtitle of the current service is chosen.
uint8_t zel_channel_dvb_subtitle_chosen();
/// 1 while the DVB subtitle chosen for that channel decodes (kept over the main menu).
uint8_t zel_channel_subtitle_kept(uint16_t channel);

// ---- Service update of the live transponder (channel_update.cpp), in the task

/// Refreshes the transponder's channels from the SI store when they differ and sends
/// MSG_UI_CHM_UPDATE_CHANNEL.
void zel_channel_update_services(uint16_t tp);
/// 1 when the transponder's channels agree with the SI store or it has none.
int zel_channel_services_unchanged(uint16_t tp);

// ---- The seam to the neighbours: the task reaches them through this table, which a test may
// point elsewhere (keeping the defaults to call on).

struct chm_ops_table {
    /// drv_tmgr_post_request(): 0 posted.
    int (*post_tune)(const tune_request *request);
    /// A request to the SI manager (MSG_SIM_ codes), waiting at most `ticks`: 0 posted.
    int (*post_si)(uint32_t code, int demux, uint16_t tp, uint32_t p2, uint32_t p3, int ticks);
    /// A notice to the UI, waiting at most `ticks`: 0 delivered.
    int (*notify_ui)(uint32_t code, uint32_t p1, int ticks);
    // The decoders of the live path, on demultiplexer 0.
    void (*start_video)(uint16_t pid);
    void (*start_audio)(uint16_t pid);
    void (*start_pcr)(uint16_t pid);
    void (*stop_video)();
    void (*stop_audio)();
    void (*stop_pcr)();
    void (*set_volume)(int volume);
    /// The decoder's audio mode (2 dual channel).
    uint32_t (*audio_mode)();
};
extern chm_ops_table chm_ops;
extern const chm_ops_table chm_default_ops;
