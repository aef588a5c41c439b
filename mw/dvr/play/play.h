// Playback of a recording from the disk: the play manager and its play-control block, the
// playback control operations, the feeding tasks, the decoder control of playback and the
// playback components. The decoder events and the playback timers call in here too.
#pragma once

#include <cstdint>

#include "drv/common/os/os.h"
#include "drv/common/stbq/stbq.h"
#include "mw/dvr/play/play_info.h"

struct pxf_file_handle;

// ---- Play status, play mode and set-action codes

enum : uint8_t {
    PLAY_STATUS_STOP = 1,
    PLAY_STATUS_PLAY = 2,
    PLAY_STATUS_PAUSE = 3,
    PLAY_STATUS_FRAME = 4,
    PLAY_FAMILY_FF = 0x10,
    PLAY_FAMILY_REW = 0x20,
    PLAY_FAMILY_SLOW_FORWARD = 0x40,
    PLAY_FAMILY_SLOW_REVERSE = 0x80,
    PLAY_ACTION_JUMP = 0x90,
};

/// The engine's view of playback (the status is the user's).
enum : uint8_t {
    PLAY_ENGINE_STOPPED = 0,
    PLAY_ENGINE_NORMAL = 1,
    PLAY_ENGINE_FF = 2,
    PLAY_ENGINE_REW = 3,
    PLAY_ENGINE_SLOW_FORWARD = 4,
    PLAY_ENGINE_SLOW_REVERSE = 5,
    PLAY_ENGINE_FROZEN = 6,
};

/// `ab_state`
enum : uint8_t { PLAY_AB_NONE = 0, PLAY_AB_A = 1, PLAY_AB_AB = 2 };

/// The one play-control block. Its fields have one writer at a time (see the play manager) and
/// are read by the other playback tasks without a lock.
struct dvr_play_ctrl {
    uint8_t status; ///< PLAY_STATUS_ or a trick speed
    uint8_t mode;   ///< DVR_PLAY_ (mw/dvr/dvr.h)
    uint16_t table_index;
    pxf_file_handle *file; ///< open in play mode while mode is not 0
    dvr_play_av_info av;
    uint8_t flush; ///< 1 while a flush of the feeding pipeline is under way
    uint32_t saved_vid_reg;
    uint32_t picture_count;
    uint8_t repeat;
    uint8_t ab_state;
    uint8_t play_engine_state; ///< PLAY_ENGINE_
    uint8_t action_pending;    ///< the play control task has asked for an action itself
    uint8_t rewind_running;
    os_sem_id rewind_sem;
};

/// The descriptor of one stream buffer (24 bytes), as it goes through the two buffer queues.
struct dvr_stream_buffer {
    uint8_t *raw;
    uint8_t *data; ///< 32-byte aligned
    uint32_t size; ///< 33,280
    uint32_t count;
    uint32_t position; ///< sectors
    uint32_t owner;
};
static_assert(sizeof(dvr_stream_buffer) == 24);

constexpr uint32_t PLAY_STREAM_BUFFERS = 4;

extern dvr_play_ctrl dvr_play_ctrl_block;
/// The free stream buffers and the filled ones.
extern stbq_control_block *stream_buff_que;
extern stbq_control_block *pvr_trans_q;
/// The queue of the play control task `play_ctrl` (30 play_ctrl_msg).
extern os_queue_id qid_dvr_play_control;
/// The A and B points, whole blocks in sectors.
extern uint32_t repeat_a_position;
extern uint32_t repeat_b_position;
/// The play position in whole seconds.
extern uint32_t dvr_play_seconds;
/// 1 once a start has been handled, 0 after the next set action.
extern uint8_t play_just_started;
/// The play manager's trace level: while not 0 its trace lines are printed.
extern uint8_t play_mgr_debug;

// ---- Play manager

/// Installs the PVR interrupt, sets up the stream buffers and queues and starts the tasks
/// `play_ctrl`, `pvr_trans` and `play_mgr`. 0, or 255 after the first failure's line.
uint8_t dvr_play_manager_init();
void hdd_play_manager_task(uint32_t control);

// ---- Playback control (run in the play manager's task)

uint8_t dvr_play_start(dvr_play_ctrl *control);
uint8_t dvr_play_stop(dvr_play_ctrl *control);
void dvr_play_set_action(uint32_t action, dvr_play_ctrl *control, uint32_t p2, uint32_t p3);
int cmd_hdd_av_play(dvr_play_ctrl *control);
int cmd_hdd_av_pause(dvr_play_ctrl *control, uint8_t freeze);
int hdd_pause_step(dvr_play_ctrl *control, uint8_t freeze);
/// Back to normal play: 0, or -1 when the disk is not ready.
int32_t hdd_play(dvr_play_ctrl *control, uint8_t with_av);
/// The trick families (speed 1-4).
int dvr_av_fast_forward(dvr_play_ctrl *control, uint8_t speed);
int dvr_av_rewind(dvr_play_ctrl *control, uint8_t speed);
int dvr_av_forward_slow(dvr_play_ctrl *control, uint8_t speed);
int dvr_av_reverse_slow(dvr_play_ctrl *control, uint8_t speed);
/// The fast-forward command's parameter for speed 1-4 (2x to 8x); 0 for any other speed.
uint16_t hdd_ff_parameter(uint8_t speed);
/// 0; -1 disk not ready; -2 refused or rewind task not created; -3 decoder command failed. Also
/// called by the video output-format code to issue the mode again.
int32_t hdd_ff(dvr_play_ctrl *control, uint8_t speed);
int32_t hdd_rew(dvr_play_ctrl *control, uint8_t speed);
int32_t hdd_slow_forward(dvr_play_ctrl *control, uint8_t speed);
int32_t hdd_slow_reverse(dvr_play_ctrl *control);
/// Cuts audio when the selected track has no PID, restarts it when it has one.
void dvr_play_check_audio(dvr_play_ctrl *control);
/// Jumps by `ms` (direction 1 forward): the send result of PLAY_CMD_JUMP.
int dvr_av_jump(dvr_play_ctrl *control, uint32_t ms, uint8_t direction);
/// Where such a jump goes from the play position: forward at most to 3 s before the end, back at
/// most to the start; a block-aligned sector.
uint32_t dvr_av_jump_position(dvr_play_ctrl *control, uint32_t ms, uint8_t direction);
/// One video decoder command with its parameter; on failure prints `failure` with rc and the
/// command number. The command's result.
int play_video_command(uint32_t number, uint32_t parameter, const char *failure);
/// Sets the run bit of Video Control.
void play_video_run();
/// Sets and clears bits of Video Control and of the display mode register.
void play_video_control(uint32_t set, uint32_t clear);
void play_display_mode(uint32_t set, uint32_t clear);

// ---- Feeding tasks

/// Commands of the play control task (12-byte messages).
enum : uint32_t {
    PLAY_CMD_JUMP = 3,
    PLAY_CMD_REW_STEP = 4,
    PLAY_CMD_FLUSH = 5,
    PLAY_CMD_FREEZE = 6,
    PLAY_CMD_SUBTITLE = 7,
    PLAY_CMD_NEXT = 0x20,
};
struct play_ctrl_msg {
    uint32_t code;
    uint32_t p1;
    uint32_t p2;
};
static_assert(sizeof(play_ctrl_msg) == 12);

void dvr_play_control_task(uint32_t control);
void pvr_trans_task(uint32_t control);
void dvr_rewind_task(uint32_t control);
/// Brings every stream buffer back and the play control task to a stop before a jump.
void dvr_play_flush(dvr_play_ctrl *control);
void dvr_rew_notify(uint32_t events);
void dvr_rew_time_out_notify();
/// The rewind step's state: play_ctrl stops feeding while the flag is set (a picture came); the
/// position of the last step (sectors, 0 before the first); the rewind task's semaphore.
extern uint8_t rew_wait_flag;
extern uint32_t rew_position;
extern os_sem_id dvr_rew_sem;
/// The step control of the play test shell, read by the rewind task.
extern uint8_t rew_step_mode;
extern uint8_t rew_step_count;
/// The play test shell `PLAY>`.
void play_step_shell();

// ---- Decoder control for playback

/// Video decoder events 0x09000404 during playback.
void hdd_vid_notify(uint32_t events);
/// Audio decoder events 0xC000 during playback.
void hdd_aud_notify(uint32_t events);
/// Picture-event handlers that nothing registers: each stores the new picture's type, traces
/// "ff int err pic type %d\n" when the picture before was no I picture (the second " [I picture]"
/// first) and signals its semaphore when a task created one to wait on (0 when none waits).
void hdd_ff_int_notify(uint32_t events);
void hdd_iframe_int_notify(uint32_t events);
extern os_sem_id hdd_ff_sem;
extern os_sem_id hdd_iframe_sem;
/// Callbacks of the timers "dvr_play_timer", "dvr_video_timer" and "dvr_freeze_time_out_notify".
void hdd_play_time_out_notify();
void hdd_pts_time_out_notify();
void hdd_freeze_time_out_notify();

/// 1 while playback audio has been started.
extern uint32_t hdd_audio_started;
/// Channels 31 and 30 of demultiplexer 0: 0, or 255 when it refuses the PID.
uint8_t hdd_set_video_pid(uint16_t pid);
uint8_t hdd_set_audio_pid(uint16_t pid);
uint8_t hdd_restart_audio(dvr_play_av_info *av);
uint8_t hdd_restart_av(dvr_play_av_info *av);
/// Playback audio: stop and reconfigure, the stream mode, the sync PID, unmute.
void hdd_trick_reset(dvr_play_av_info *av);
uint8_t hdd_audio_cut();
/// Holds (Display Mode 0x20) and freezes the picture: the command's result, or 255 when the
/// decoder has not frozen within 700 ms.
uint8_t Vid_freeze();
/// Steps on while the last picture shown was a B picture: 0, or 255 after 1000 ms.
uint8_t hdd_step_to_reference_picture();
/// Stops decoding, holding the picture (command 7): the command's result, or -1 when the stop's
/// picture event has not come within 1000 ms.
int hdd_vid_freeze();
/// Play command and run bit: 0, or -1.
int force_normal_play();
void hdd_vid_unblank();
/// Bit 0x10 of Video Control.
uint8_t hdd_video_flag4_clear();
uint8_t hdd_video_flag4_set();
/// For the playback screen; does nothing.
uint8_t dvr_play_nop();
uint8_t hdd_video_sync_setup(dvr_play_av_info *av);
/// Audio sync off and the audio stream configuration: the full rate buffer for a TV recording.
void hdd_aud_set_stream_mode(dvr_play_av_info *av);
/// The PID of the playing track in the list `ac3` names; an index beyond the list counts as the
/// first track.
uint16_t play_track_pid(const dvr_play_av_info &av, bool ac3);
int vid_resetrb(uint16_t parameter);
uint8_t hdd_sync_on();
uint8_t hdd_sync_off();
uint8_t hdd_aud_mute();
void hdd_aud_unmute();
void hdd_restore_sync_pid(dvr_play_av_info *av);
void hdd_stop_av_delivery();
/// The state of the decoder control: user mute of playback, sync on, a hold asked of
/// hdd_vid_freeze and its answer, the last picture's type (1 I, 2 P, 3 B) and the addresses of the
/// decoder's PES-header and picture-information areas.
extern uint16_t hdd_mute_flag;
extern uint16_t hdd_sync_flag;
extern uint16_t hdd_freeze_request;
extern uint16_t hdd_freeze_done;
extern uint8_t hdd_last_picture_type;
extern uint32_t hdd_pes_header_area;
extern uint32_t hdd_picture_info_area;

// ---- Playback components

uint16_t dvr_play_check_block_pids(dvr_play_av_info *av, const uint8_t *block_header);
uint8_t hdd_select_block_audio_index(dvr_play_av_info *av, const uint8_t *block_header);
uint8_t hdd_select_block_subtitle_index(const uint8_t *block_header);
uint8_t hdd_select_block_ttx_index(const uint8_t *block_header);
int dvr_play_change_pid(dvr_play_ctrl *control, uint16_t mask);
void dvr_play_load_epg(pxf_file_handle *file);
uint8_t hdd_select_audio_index(dvr_play_av_info *av, uint8_t mpeg_list, uint8_t keep);
/// The track of a kind (0 AC-3, 1 MPEG) that the language preferences choose.
uint16_t zel_dvr_select_audio_index(dvr_play_av_info *av, int kind, int keep);
void hdd_ttx_start(dvr_play_av_info *av);
void hdd_ttx_stop(dvr_play_av_info *av);
uint8_t hdd_dvb_subt_start(dvr_play_av_info *av);
void hdd_dvb_subt_stop(dvr_play_av_info *av);
uint8_t hdd_ttx_subt_start(dvr_play_av_info *av);
void dvr_play_check_subtitle(dvr_play_ctrl *control);

/// Subtitles and teletext of the played recording.
void zel_dvr_subtitle_start(dvr_play_av_info *av);
int zel_dvr_subtitle_stop(dvr_play_av_info *av);
uint8_t zel_dvr_is_subtitle_on();
uint8_t zel_dvr_get_repeat_state();
uint8_t zel_dvr_get_repeat_ab_state();

/// The FIFO factory test: a stream through demultiplexer 2, the FIFO, TSS0, demultiplexer 1 and
/// the PVR DMA into demultiplexer 0.
int dvr_fifo_test_start();
/// Ends the test and puts the inputs back; -1 when a bucket's channels did not all stop (printed
/// "hdd_xp_stop failed (%d)\n"), 0 otherwise.
int dvr_fifo_test_stop();
