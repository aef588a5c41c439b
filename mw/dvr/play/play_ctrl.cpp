// Playback control: the operations that start and stop the decoders for a playback, switch between
// normal play, pause, picture steps, fast and slow forward, rewind and slow reverse, and jump by
// time. They run in the play manager's task.
#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "drv/minta/av/av.h"
#include "drv/minta/front/front.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "mw/channel/channel.h"
#include "mw/ci/ci.h"
#include "mw/db/fields.h"
#include "mw/db/settings.h"
#include "mw/db/zapping.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_dispatch.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/play/play_bucket.h"
#include "mw/pxf/pxf.h"
#include "platform/chip_regs/audio.h"
#include "platform/chip_regs/video.h"
#include "platform/cpu/cpu.h"

namespace
{

// The poll count passed with the parameter and command writes to the video decoder in
// play_video_command.
constexpr int VIDEO_POLLS = 25;
// The null PID of an MPEG transport stream, used here for a track that has no stream.
constexpr uint16_t NO_PID = 0x1FFF;
constexpr uint32_t RUN_BIT = 0x1;
constexpr uint32_t DISPLAY_HOLD = 0x20;
constexpr uint32_t START_TIMER_MS = 2500;
constexpr uint32_t PLAY_TIMER_MS = 1500;
constexpr uint32_t STEP_WAIT_MS = 1000;
constexpr uint32_t TIME_SHIFT_PLAYABLE_MS = 5000;
// Fast forward is refused when less than this is left to the end of the recording.
constexpr uint32_t FF_END_MARGIN_MS = 1500;
// A forward jump lands at least this far before the end, so that something is left to play.
constexpr uint32_t JUMP_END_MARGIN_MS = 3000;
// Counted in sleeps of 100 ms: the return to normal play warns after about 4.2 seconds, the
// forward trick modes, with 22, after about 2.2.
constexpr int PLAY_STUCK_SLEEPS = 42;
constexpr int TRICK_STUCK_SLEEPS = 22;
// The event masks are used both to register the decoder callbacks at the start and to remove them
// at the stop, so the two sides have to match.
constexpr uint32_t VID_EVENT_PLAY = 0x08000000;
constexpr uint32_t AUD_EVENTS_PLAY = 0xC000;
constexpr uint32_t AUDIO_STREAM_CONFIG_STOP = 0xF1405B00;
constexpr uint32_t RATE_BUFFER_ALL = 0xFFFF8000;
constexpr uint16_t RESET_TRICK = 0x8000;
constexpr uint16_t RESET_START = 0xF000;

template <typename... Args>
void trace(const char *format, Args... args)
{
    if (dvr_trace_switch)
        kernel::printf(format, args...);
}

// False for a recording without video. Such a playback skips the video decoder's commands and
// shows a still picture instead.
bool tv(const dvr_play_ctrl &c)
{
    return c.av.has_video != 0;
}

// The two states served by the rewind task. Code that leaves them must wait for that task and
// reset the video buffer.
bool backwards(uint8_t engine)
{
    return engine == PLAY_ENGINE_REW || engine == PLAY_ENGINE_SLOW_REVERSE;
}

bool playing(const dvr_play_ctrl &c)
{
    return c.mode == DVR_PLAY_FILE || c.mode == DVR_PLAY_TIME_SHIFT;
}

// Read from the file header in big-endian order at each call, so a header that changes during time
// shift is seen. Without a file the duration is 0, which makes fast forward refuse.
uint32_t duration_ms(const dvr_play_ctrl &c)
{
    return c.file ? be32(c.file->header + FH_DURATION_MS) : 0;
}

uint32_t position_ms(const dvr_play_ctrl &c)
{
    return c.file ? c.file->cur_ms : 0;
}

// With `with_block` the message carries the address of the live control block, not a snapshot, so
// a receiver reads the state as it is at that later moment.
void notice(const dvr_play_ctrl &c, uint32_t with_block)
{
    zel_send_msg_to_ui_manager(MSG_UI_PLAY_STATUS, c.mode, c.status, 0,
                               with_block ? address_of(&c) : 0, OS_WAIT_FOREVER);
}

void stop_start_timers()
{
    hdd_io_timer_stop(HDD_TIMER_PLAY);
    hdd_io_timer_stop(HDD_TIMER_VIDEO);
}

/// Waits while the rewind task still runs; from the `warn_from`-th 100 ms sleep on every sleep
/// warns and flushes the pipeline.
void wait_rewind_end(dvr_play_ctrl &c, int warn_from, const char *warning)
{
    // The caller must set the new engine state first, as that is what tells the task to end. The
    // loop has no time limit: past `warn_from` it goes on warning and flushing until the flag
    // clears.
    for (int sleeps = 1; c.rewind_running; ++sleeps) {
        os_delay(100);
        if (sleeps >= warn_from) {
            kernel::printf("%s", warning);
            dvr_play_flush(&c);
            vid_resetrb(RESET_TRICK);
        }
    }
}

void wait_flush(const dvr_play_ctrl &c, bool say)
{
    // The flag is cleared elsewhere. The sleep gives the other tasks the processor to do it.
    while (c.flush) {
        if (say)
            kernel::printf("## Wait Flush :: in play_av_play()\n");
        os_delay(10);
    }
}

/// A forward trick mode taking over: the rewind task is woken to see the new state and waited
/// for, then the pipeline's flush.
void end_rewind(dvr_play_ctrl &c, bool from_backwards, const char *warning)
{
    // The task may be asleep on its semaphore and would not look at the new state until woken. A
    // zero id means that there is no semaphore to signal.
    if (c.rewind_sem)
        os_signal_semaphore(c.rewind_sem);
    wait_rewind_end(c, TRICK_STUCK_SLEEPS, warning);
    // The slow and fast forward operations reset the buffer before the wait too. This reset
    // follows the task's end, so that what came in while it was ending is dropped as well.
    if (from_backwards)
        vid_resetrb(RESET_TRICK);
    wait_flush(c, false);
}

using trick_operation = int32_t (*)(dvr_play_ctrl *, uint8_t);

// The common frame of the four trick families: leave normal play if needed, run the operation,
// then publish the new status. Both strings are printf formats: `start` takes the speed, `failure`
// the speed and the result.
int trick_family(dvr_play_ctrl &c, uint8_t speed, uint8_t family, trick_operation operation,
                 const char *start, const char *failure)
{
    trace(start, speed);
    // Needed just when coming from normal play, where the start timers and the audio may be
    // running. A change from one trick mode to another finds them stopped already.
    if (c.play_engine_state == PLAY_ENGINE_NORMAL) {
        stop_start_timers();
        hdd_trick_reset(&c.av);
        c.av.sync_pending = 0;
        c.av.audio_running = 0;
    }
    const int32_t result = operation(&c, speed);
    // On failure the status is left as it was and the UI is not told of a mode that did not start.
    if (result < 0) {
        kernel::printf(failure, speed, static_cast<int>(result));
        return result;
    }
    if (speed >= 1 && speed <= 4) {
        // The speed goes into the low four bits of the family code, the reverse of the split in
        // dvr_play_set_action: a speed of 3 gives the family code plus 3.
        c.status = static_cast<uint8_t>(family + speed);
        notice(c, 0);
    }
    return 0;
}

// Adapts hdd_slow_reverse, which takes no speed, to the signature that trick_family calls.
int32_t slow_reverse_operation(dvr_play_ctrl *c, uint8_t)
{
    return hdd_slow_reverse(c);
}

int32_t rewind_operation(dvr_play_ctrl *c, uint8_t speed)
{
    return hdd_rew(c, speed);
}

// Returns 0 when the task runs or already ran, -1 when the disk is not ready and -2 when the task
// could not be created.
int32_t start_rewind_task(dvr_play_ctrl &c, uint8_t engine)
{
    if (!hdd_io_is_ready()) {
        kernel::printf("HDD NOT INITIALIZED: hdd_rew()\n");
        return -1;
    }
    // Sound and picture of normal play are halted before the engine state changes. The picture is
    // unblanked first, so that the frozen one is visible.
    if (c.play_engine_state == PLAY_ENGINE_NORMAL) {
        hdd_trick_reset(&c.av);
        mpeg_v_hw_vid_unblank();
        Vid_freeze();
    }
    // A rewind task exists already. Changing the state it works from is enough to switch between
    // rewind and slow reverse; creating another would put two tasks on the same playback.
    if (backwards(c.play_engine_state)) {
        c.play_engine_state = engine;
        return 0;
    }
    // Set before the task is created, so that it finds a backwards state from its first look.
    c.play_engine_state = engine;
    if (!os_create_process("dvr_rew", dvr_rewind_task, address_of(&c), 0, 8096, 20)) {
        kernel::printf("os_create_process dvr_rewind failed \n");
        // A backwards state left here would make the next call believe that the task exists and
        // return 0 without creating one.
        c.play_engine_state = PLAY_ENGINE_FROZEN;
        return -2;
    }
    return 0;
}

} // namespace

// ---- Decoder steps

int play_video_command(uint32_t number, uint32_t parameter, const char *failure)
{
    // The 32-bit parameter travels as two 16-bit halves, and the high one is written only when it
    // is not zero. 0xFFFF8000 is sent as 0x8000 and 0xFFFF; 0xC000 takes a single write.
    int rc = mpeg_v_hw_set_cmd_param(0, static_cast<uint16_t>(parameter), VIDEO_POLLS);
    if (rc == 0 && parameter >> 16)
        rc = mpeg_v_hw_set_cmd_param(1, static_cast<uint16_t>(parameter >> 16), VIDEO_POLLS);
    // The parameters must be in place before the command goes out. The decoder gets the number
    // shifted up by one bit, while the failure text shows it unshifted.
    if (rc == 0)
        rc = mpeg_v_hw_send_cmd(static_cast<uint16_t>(number << 1), VIDEO_POLLS, 0);
    // A null `failure` keeps a failed command silent. Otherwise the format must take the result
    // code first and the command number second.
    if (rc != 0 && failure)
        kernel::printf(failure, rc, static_cast<unsigned>(number));
    return rc;
}

// Keeps the other control bits. The decoder clears the run bit itself after showing one picture in
// step mode, which hdd_pause_step waits for.
void play_video_run()
{
    sysDcrSet(VID_REG_CONTROL, sysDcrGet(VID_REG_CONTROL) | RUN_BIT);
}

// Clears before it sets, so a bit in both masks ends up set. With 0x21 and 0x50, bits 0 and 5 go
// on and bits 4 and 6 go off.
void play_video_control(uint32_t set, uint32_t clear)
{
    sysDcrSet(VID_REG_CONTROL, (sysDcrGet(VID_REG_CONTROL) & ~clear) | set);
}

void play_display_mode(uint32_t set, uint32_t clear)
{
    sysDcrSet(VID_REG_DISPLAY_MODE, (sysDcrGet(VID_REG_DISPLAY_MODE) & ~clear) | set);
}

// ---- Start and stop

uint8_t dvr_play_start(dvr_play_ctrl *control)
{
    dvr_play_ctrl &c = *control;
    dvr_play_av_info &av = c.av;
    // Live reception is held off for the playback; dvr_play_stop resumes it.
    drv_demux_av_suspend();
    c.repeat = 0;
    c.ab_state = PLAY_AB_NONE;
    // The control block may still hold values of an earlier playback. A leftover running flag
    // would keep wait_rewind_end waiting for a task that does not exist.
    c.rewind_running = 0;
    c.rewind_sem = 0;
    hdd_trick_reset(&av);
    hdd_sync_off();
    av.sync_pending = 1;
    // Returns 254 when the audio callback cannot be registered, 253 further down for the video
    // callback, and 0 on success.
    if (mpeg_a_add_notify(hdd_aud_notify, AUD_EVENTS_PLAY) != 0) {
        kernel::printf("Aud_add_notify function failed\n");
        return 254;
    }
    // AC3 needs both the user's setting and an AC3 track in the recording; with either missing,
    // MPEG audio is used.
    const bool dolby = get_dolby_digital() != 0 && av.ac3_count != 0;
    if (tv(c)) {
        // Stream mode 0 stands for AC3 and 1 for MPEG audio, and the second argument of
        // hdd_select_audio_index follows the same coding.
        mpeg_a_set_stream_mode(dolby ? 0 : 1);
        av.ac3_selected = dolby ? 1 : 0;
        av.audio_index = hdd_select_audio_index(&av, dolby ? 0 : 1, 0);
        kernel::printf("audio index = %d\n", av.audio_index);
    } else {
        mpeg_a_set_stream_mode(1);
    }
    c.picture_count = 0;
    // Kept because the playback may change this register; dvr_play_stop writes it back for live
    // viewing.
    c.saved_vid_reg = sysDcrGet(VID_REG_RATE_BUFF_SIZE);
    if (tv(c)) {
        if (drv_video_is_clip_on())
            drv_video_play_clip_off(0);
        vid_resetrb(RESET_START);
        hdd_video_sync_setup(&av);
        // Time shift starts paused, so the picture stays visible. A file starts from a blank
        // screen with cleared frame buffers, so that no old picture shows before its first one.
        if (c.mode == DVR_PLAY_TIME_SHIFT) {
            mpeg_v_hw_vid_unblank();
        } else {
            mpeg_v_hw_vid_blank();
            mpeg_v_clear_frame_buffers();
        }
        play_video_command(VID_CMD_PLAY, 0, "dvr_play_start() failed 1: rc = %d, CMD = 0x%04x\n");
        play_video_command(VID_CMD_RESET_RATE_BUFFER, RATE_BUFFER_ALL,
                           "dvr_play_start() failed 2: rc = %d, CMD = 0x%04x\n");
        if (mpeg_v_add_notify(hdd_vid_notify, VID_EVENT_PLAY) != 0) {
            kernel::printf("Vid_add_notify function failed\n");
            return 253;
        }
    } else if (!drv_video_is_clip_on()) {
        dvr_ui_show_still_picture(1);
    }
    // Just a file starts to run here. Time shift leaves the decoder stopped until a later action
    // starts it.
    if (c.mode == DVR_PLAY_FILE) {
        if (tv(c))
            play_video_control(0x21, 0x50);
        else
            play_video_control(0x41, 0x30);
        hdd_io_timer_start(HDD_TIMER_PLAY, START_TIMER_MS);
        // The PID depends on the audio index, which therefore has to be chosen further up.
        hdd_set_audio_pid(play_track_pid(av, dolby));
        av.audio_running = 1;
        hdd_audio_started = 1;
    }
    if (tv(c)) {
        hdd_set_video_pid(av.video_pid);
        trace(" start video(0x%x)\n", av.video_pid);
    }
    // The DVB subtitles decode from the first block fed, though they show only from the PTS
    // time-out on: the feed runs seconds ahead of the picture, and a decoder started then would
    // have missed the epochs of those seconds and take the pages after them for pages without
    // regions until the stream's next acquisition point.
    if (c.mode == DVR_PLAY_FILE)
        hdd_dvb_subt_start(&av);
    pvr_input_select();
    c.picture_count = 0;
    av.first_picture_shown = 0;
    c.action_pending = 0;
    // The mute is renewed unless the index names an AC3 track. With one AC3 track, index 0 skips
    // this; index 1, or a recording without AC3 tracks, passes the test.
    if ((av.ac3_count == 0 || av.ac3_count <= av.audio_index) && dvr_ui_muted())
        dvr_ui_audio_mute(1);
    dvr_play_load_epg(c.file);
    if (c.mode == DVR_PLAY_TIME_SHIFT) {
        if (tv(c)) {
            c.status = PLAY_STATUS_PAUSE;
            c.play_engine_state = PLAY_ENGINE_FROZEN;
            notice(c, 1);
        }
    } else {
        c.status = PLAY_STATUS_PLAY;
        c.play_engine_state = PLAY_ENGINE_NORMAL;
        notice(c, 1);
    }
    return 0;
}

uint8_t dvr_play_stop(dvr_play_ctrl *control)
{
    dvr_play_ctrl &c = *control;
    // Set before the flush, so that a task which reads the shared state while the pipeline empties
    // already sees the end of the playback.
    c.play_engine_state = PLAY_ENGINE_STOPPED;
    mpeg_v_hw_vid_blank();
    c.status = PLAY_STATUS_STOP;
    dvr_play_flush(&c);
    hdd_stop_av_delivery();
    zel_dvr_subtitle_stop(&c.av);
    pvr_input_restore();
    if (tv(c) && mpeg_v_del_notify(hdd_vid_notify, VID_EVENT_PLAY) != 0) {
        kernel::printf("Vid_del_notify function failed\n");
        return 0;
    }
    mpeg_a_set_stream_mode(1);
    // Undoes the change of the playback by writing back the value that dvr_play_start saved.
    sysDcrSet(VID_REG_RATE_BUFF_SIZE, c.saved_vid_reg);
    sysDcrSet(AUD_REG_SEGMENT3, AUDIO_STREAM_CONFIG_STOP);
    if (tv(c)) {
        mpeg_v_clear_frame_buffers();
        play_video_command(VID_CMD_PLAY, 0, "dvr_play_stop() failed 1: rc = %d, CMD = 0x%04x\n");
        play_video_command(VID_CMD_RESET_RATE_BUFFER, RATE_BUFFER_ALL,
                           "dvr_play_stop() failed 2: rc = %d, CMD = 0x%04x\n");
        // The play command and the emptied buffer come first; the decoder is set running after
        // them, ready for the live channel.
        play_video_run();
    }
    hdd_restore_sync_pid(&c.av);
    if (mpeg_a_del_notify(hdd_aud_notify, AUD_EVENTS_PLAY) != 0)
        kernel::printf("mpeg_a_del_notify error: hdd_aud_notify\n");
    const uint16_t channel = get_cur_ch_index();
    const bool tv_channel = db_is_tv_channel(channel);
    // The still picture belongs to channels without video. If it is on, a TV channel turns it off
    // and a radio channel unblanks it, as the stop blanked the output above. If it is off, a radio
    // channel brings it up.
    if (drv_video_is_clip_on()) {
        if (tv_channel) {
            trace(" video clip off\n");
            drv_video_play_clip_off(0);
        } else {
            mpeg_v_hw_vid_unblank();
        }
    } else if (!tv_channel) {
        trace(" video clip on\n");
        drv_video_play_clip_off(0);
        dvr_ui_show_still_picture(1);
        mpeg_v_hw_vid_unblank();
    }
    // The demultiplexer must be back before the channel is started, as the live streams pass
    // through it.
    drv_demux_av_resume();
    drv_ci_dvr_play_stopped();
    mpeg_a_sync_on();
    mpeg_v_sync_on();
    zel_channel_si_all_init(0);
    zel_channel_start_live(channel, 0);
    return 0;
}

// ---- Set actions

void dvr_play_set_action(uint32_t action, dvr_play_ctrl *control, uint32_t p2, uint32_t p3)
{
    dvr_play_ctrl &c = *control;
    // Subtitles accompany normal play. The other actions stop them, even when no playback is
    // active, and hdd_play starts them again.
    if (action != PLAY_STATUS_PLAY)
        zel_dvr_subtitle_stop(&c.av);
    if (!playing(c))
        return;
    // The low four bits hold the speed and the next four the family. Speeds 1 to 4 are accepted: a
    // family code with speed 5 or 0 matches no family branch and, unless it equals another action,
    // ends in the invalid command message.
    const auto speed = static_cast<uint8_t>(action & 0x0F);
    const bool speed_ok = speed >= 1 && speed <= 4;
    const uint32_t family = action & 0xF0;
    if (action == PLAY_STATUS_PLAY) {
        cmd_hdd_av_play(&c);
    } else if (action == PLAY_STATUS_PAUSE || action == PLAY_STATUS_FRAME) {
        // A time shift just started is paused with a decoder that has not run yet. It runs for 100
        // ms to get a picture, and the pause then freezes that one instead of stepping on.
        if (c.mode == DVR_PLAY_TIME_SHIFT && play_just_started) {
            play_video_command(VID_CMD_PLAY, 0, "play_av_play() failed : rc = %d, CMD = 0x%04x\n");
            play_video_run();
            os_delay(100);
            cmd_hdd_av_pause(&c, 1);
        } else {
            cmd_hdd_av_pause(&c, 0);
        }
    } else if (family == PLAY_FAMILY_FF && speed_ok) {
        dvr_av_fast_forward(&c, speed);
    } else if (family == PLAY_FAMILY_REW && speed_ok) {
        dvr_av_rewind(&c, speed);
    } else if (family == PLAY_FAMILY_SLOW_FORWARD && speed_ok) {
        dvr_av_forward_slow(&c, speed);
    } else if (family == PLAY_FAMILY_SLOW_REVERSE && speed_ok) {
        dvr_av_reverse_slow(&c, speed);
    } else if (action == PLAY_ACTION_JUMP) {
        // For a jump, `p2` is the distance in milliseconds and `p3` the direction, with 1 for
        // forward.
        dvr_av_jump(&c, p2, static_cast<uint8_t>(p3));
    } else {
        kernel::printf(" \n\n\nInvalid PlayMode command(%x)\n\n", static_cast<unsigned>(action));
    }
    // Cleared after the operation has returned, and also when it failed or the action was invalid,
    // so a refused action does not stay pending.
    c.action_pending = 0;
}

int cmd_hdd_av_play(dvr_play_ctrl *control)
{
    dvr_play_ctrl &c = *control;
    trace(" cmd_hdd_av_play\n");
    zel_dvr_hdd_wakeup(0, 500);
    // Too little is recorded yet to play: at 4999 ms the playback stays paused and the UI is told
    // so, at 5000 ms it starts.
    if (c.mode == DVR_PLAY_TIME_SHIFT && duration_ms(c) < TIME_SHIFT_PLAYABLE_MS) {
        c.status = PLAY_STATUS_PAUSE;
        notice(c, 1);
        return 0;
    }
    c.status = PLAY_STATUS_PLAY;
    drv_front_send_display("PLAY");
    notice(c, 1);
    hdd_play(&c, 1);
    return 0;
}

// While paused, a call with `freeze` 0 steps one picture on and a call with 1 holds the present
// one. From another state the call freezes, whatever `freeze` says.
int cmd_hdd_av_pause(dvr_play_ctrl *control, uint8_t freeze)
{
    dvr_play_ctrl &c = *control;
    trace(" cmd_hdd_av_pause(play mode:0x%x, status:0x%x)\n", c.mode, c.status);
    zel_dvr_hdd_wakeup(0, 500);
    if (c.status == PLAY_STATUS_PAUSE) {
        notice(c, 1);
        hdd_pause_step(&c, freeze);
        return 0;
    }
    // A trick mode first returns to normal play without sound, which also ends the rewind task.
    // This sets the status to play, so the pause status has to be written afterwards.
    if (c.status != PLAY_STATUS_PLAY)
        hdd_play(&c, 0);
    c.status = PLAY_STATUS_PAUSE;
    notice(c, 1);
    hdd_pause_step(&c, 1);
    return 0;
}

int hdd_pause_step(dvr_play_ctrl *control, uint8_t freeze)
{
    dvr_play_ctrl &c = *control;
    if (freeze == 0) {
        // One more picture: the decoder clears the run bit once it has shown it. The wait sleeps,
        // so that the feeding tasks can bring the data of that picture.
        play_video_run();
        const uint32_t start = dvr_get_msec();
        // The limit of 1000 ms ends the wait when the picture does not come, for instance because
        // no more data arrives.
        while ((sysDcrGet(VID_REG_CONTROL) & RUN_BIT) && dvr_get_msec() - start < STEP_WAIT_MS)
            os_delay(10);
        return 0;
    }
    // Freezing stops the sound for radio and TV alike; a picture to hold exists just for TV.
    hdd_trick_reset(&c.av);
    if (tv(c)) {
        mpeg_v_hw_vid_unblank();
        Vid_freeze();
    }
    return 0;
}

// `with_av` 0 is the silent variant that a pause from a trick mode uses. Returns -1 when the disk
// is not ready, before anything has been changed.
int32_t hdd_play(dvr_play_ctrl *control, uint8_t with_av)
{
    dvr_play_ctrl &c = *control;
    dvr_play_av_info &av = c.av;
    if (!hdd_io_is_ready()) {
        kernel::printf("HDD NOT INITIALIZED: hdd_play()\n");
        return -1;
    }
    stop_start_timers();
    // Taken before the state is overwritten, as the video setup below still needs to know where
    // the playback came from.
    const bool from_backwards = backwards(c.play_engine_state);
    // Set before the wait, because the rewind task ends on seeing a state that is not a backwards
    // one.
    c.play_engine_state = PLAY_ENGINE_NORMAL;
    wait_rewind_end(c, PLAY_STUCK_SLEEPS, "### Warning stuck : play_av_play\n");
    wait_flush(c, true);
    if (tv(c)) {
        play_video_command(VID_CMD_PLAY, 0, "play_av_play() failed : rc = %d, CMD = 0x%04x\n");
        play_video_run();
        // After reverse play the video PID is set again and the buffer emptied, so that forward
        // play does not begin with leftovers of the rewind.
        if (from_backwards) {
            hdd_set_video_pid(av.video_pid);
            vid_resetrb(RESET_TRICK);
        }
        av.first_picture_shown = 0;
        c.picture_count = 0;
        play_video_control(0x21, 0x50);
    } else {
        play_video_control(0x41, 0x30);
    }
    // Stream mode, audio index and the running flags belong together. The critical section keeps
    // other tasks from seeing them half changed.
    const int key = os_enter_critical();
    if (with_av) {
        trace(" hdd_play (normal)\n");
        const uint32_t stream_mode = mpeg_a_get_stream_mode();
        // The track is chosen again only where the stream mode has to change, so a track picked by
        // the user survives a pause and play in the same mode.
        if (av.ac3_selected && av.ac3_count != 0) {
            if (stream_mode != 0) {
                av.audio_index = hdd_select_audio_index(&av, 0, 0);
                mpeg_a_set_stream_mode(0);
            }
        } else if (av.ac3_selected) {
            av.ac3_selected = 0;
            if (stream_mode != 1) {
                av.audio_index = hdd_select_audio_index(&av, 1, 0);
                mpeg_a_set_stream_mode(1);
            }
        } else if (stream_mode != 1) {
            mpeg_a_set_stream_mode(1);
            av.audio_index = hdd_select_audio_index(&av, 1, 1);
        }
        hdd_restart_audio(&av);
        av.audio_running = 1;
        hdd_aud_mute();
        hdd_audio_started = 1;
        av.sync_pending = 1;
    } else {
        trace(" hdd_play(NO_AV)\n");
        hdd_trick_reset(&av);
        av.sync_pending = 0;
        av.audio_running = 0;
    }
    os_exit_critical(key);
    // Restarts the timer stopped at the top, with a shorter time than a first start: 1500 ms
    // instead of 2500.
    hdd_io_timer_start(HDD_TIMER_PLAY, PLAY_TIMER_MS);
    dvr_play_check_audio(&c);
    zel_dvr_subtitle_start(&av);
    c.status = PLAY_STATUS_PLAY;
    return 0;
}

// Brings the sound in line with the selected track: a null PID stops running audio, and a real PID
// starts it if it is not running. In the other two cases nothing is done.
void dvr_play_check_audio(dvr_play_ctrl *control)
{
    dvr_play_av_info &av = control->av;
    const uint16_t pid = play_track_pid(av, av.ac3_selected != 0);
    if (pid == NO_PID && av.audio_running)
        hdd_trick_reset(&av);
    else if (pid != NO_PID && !av.audio_running)
        hdd_restart_audio(&av);
}

// ---- Trick families

int dvr_av_fast_forward(dvr_play_ctrl *control, uint8_t speed)
{
    return trick_family(*control, speed, PLAY_FAMILY_FF, hdd_ff,
                        " dvr_av_fast_forward: speed = %d\n",
                        " dvr_av_fast_forward fail: speed = %d, result = %d\n");
}

int dvr_av_rewind(dvr_play_ctrl *control, uint8_t speed)
{
    return trick_family(*control, speed, PLAY_FAMILY_REW, rewind_operation,
                        " dvr_av_rewind: speed = %d\n",
                        " dvr_av_rewind fail: speed = %d, result = %d\n");
}

int dvr_av_forward_slow(dvr_play_ctrl *control, uint8_t speed)
{
    return trick_family(*control, speed, PLAY_FAMILY_SLOW_FORWARD, hdd_slow_forward,
                        " cmd_hdd_av_forward_slow: speed = %d\n",
                        " dvr_av_forward_slow fail: speed = %d, result = %d\n");
}

int dvr_av_reverse_slow(dvr_play_ctrl *control, uint8_t speed)
{
    return trick_family(*control, speed, PLAY_FAMILY_SLOW_REVERSE, slow_reverse_operation,
                        " dvr_av_reverse_slow: speed = %d\n",
                        " dvr_av_reverse_slow fail: speed = %d, result = %d\n");
}

// Speed 2 gives 0xC000. Speed 4 gives 0, the same as a speed out of range, so a caller cannot
// recognise a bad speed by the result.
uint16_t hdd_ff_parameter(uint8_t speed)
{
    constexpr uint16_t PARAMETER[] = {0, 0x8000, 0xC000, 0xE000, 0x0000};
    return speed >= 1 && speed <= 4 ? PARAMETER[speed] : 0;
}

// Returns -1 when the disk is not ready, -2 when too near the end and -3 when the decoder refuses
// the command. The first two leave the engine state untouched.
int32_t hdd_ff(dvr_play_ctrl *control, uint8_t speed)
{
    dvr_play_ctrl &c = *control;
    if (!hdd_io_is_ready()) {
        kernel::printf("HDD NOT INITIALIZED: hdd_ff()\n");
        return -1;
    }
    const uint32_t duration = duration_ms(c);
    const uint32_t position = position_ms(c);
    // The first comparison guards the unsigned subtraction in the second. Of 60000 ms, position
    // 58500 is still accepted and 58501 refused. Without a file both values are 0, which also
    // gives -2.
    if (position >= duration || duration - position < FF_END_MARGIN_MS)
        return -2;
    mpeg_v_hw_vid_unblank();
    const bool from_backwards = backwards(c.play_engine_state);
    if (from_backwards)
        vid_resetrb(RESET_TRICK);
    // The new state must stand before end_rewind wakes the rewind task, or the task would find a
    // backwards state and carry on.
    c.play_engine_state = PLAY_ENGINE_FF;
    end_rewind(c, from_backwards, "### Warning stuck : play_av_fast_forward\n");
    if (play_video_command(VID_CMD_FAST_FORWARD, hdd_ff_parameter(speed),
                           "play_av_fast_forward() failed: rc = %d, CMD = 0x%04x\n") != 0)
        return -3;
    play_video_run();
    play_display_mode(DISPLAY_HOLD, 0);
    return 0;
}

// Unlike fast forward, this has no check for the distance to the end, and the speed goes to the
// decoder as it is, without a table.
int32_t hdd_slow_forward(dvr_play_ctrl *control, uint8_t speed)
{
    dvr_play_ctrl &c = *control;
    if (!hdd_io_is_ready()) {
        kernel::printf("HDD NOT INITIALIZED: hdd_rew()\n");
        return -1;
    }
    // Done here as well because trick_family resets the audio just when it comes from normal play.
    hdd_trick_reset(&c.av);
    mpeg_v_hw_vid_unblank();
    const bool from_backwards = backwards(c.play_engine_state);
    c.play_engine_state = PLAY_ENGINE_SLOW_FORWARD;
    if (from_backwards)
        vid_resetrb(RESET_TRICK);
    end_rewind(c, from_backwards, "### Warning stuck : play_av_slow_forward\n");
    if (play_video_command(VID_CMD_SLOW, speed,
                           "play_av_slow_forward() failed: rc = %d, CMD = 0x%04x\n") != 0)
        return -2;
    play_video_run();
    play_display_mode(DISPLAY_HOLD, 0);
    return 0;
}

// The speed is not handed to the rewind task here; trick_family puts it into the control block's
// status once the start has succeeded.
int32_t hdd_rew(dvr_play_ctrl *control, uint8_t)
{
    return start_rewind_task(*control, PLAY_ENGINE_REW);
}

int32_t hdd_slow_reverse(dvr_play_ctrl *control)
{
    return start_rewind_task(*control, PLAY_ENGINE_SLOW_REVERSE);
}

// ---- Jumps

int dvr_av_jump(dvr_play_ctrl *control, uint32_t ms, uint8_t direction)
{
    dvr_play_ctrl &c = *control;
    const uint32_t current = position_ms(c);
    const uint32_t duration = duration_ms(c);
    trace(" dvr_av_jump :: Direction = %d, jump: %d SEC, current : %d SEC,  file size : %d "
          "SEC)\n",
          direction, ms / 1000, current / 1000, duration / 1000);
    // Fast forward goes on across a jump. Other modes return to normal play first, which also
    // waits for a rewind task to end before the position moves.
    if (c.play_engine_state != PLAY_ENGINE_FF)
        hdd_play(&c, 1);
    // The target is worked out after hdd_play, since the conversion to a sector takes the status,
    // which hdd_play may have just changed.
    const play_ctrl_msg jump{PLAY_CMD_JUMP, dvr_av_jump_position(&c, ms, direction), 0};
    return os_send_msg(qid_dvr_play_control, &jump, sizeof jump, OS_WAIT_FOREVER, 0);
}

uint32_t dvr_av_jump_position(dvr_play_ctrl *control, uint32_t ms, uint8_t direction)
{
    const dvr_play_ctrl &c = *control;
    const uint32_t current = position_ms(c);
    const uint32_t duration = duration_ms(c);
    // The start of the recording is the fallback for both directions: for a forward jump in a
    // recording of 3000 ms or less, and for a backward jump past the beginning.
    uint32_t target = 0;
    if (direction == 1) {
        // The sum is made in 64 bits so that a huge distance cannot wrap round to a small target.
        // At 590000 of 600000 ms, a jump of 30000 would need 623000, so the target becomes 597000.
        if (static_cast<uint64_t>(current) + ms + JUMP_END_MARGIN_MS < duration)
            target = current + ms;
        else if (duration > JUMP_END_MARGIN_MS)
            target = duration - JUMP_END_MARGIN_MS;
    } else if (current > ms) {
        // Reached only when the distance is smaller than the position: 20000 back from 50000 gives
        // 30000, while 30000 back from 20000 stays at 0.
        target = current - ms;
    }
    // The result is a sector, not a time. Without a file there is no header to convert with, and
    // sector 0 is returned.
    return c.file ? dvr_time_to_sector(c.file->header, target, c.status) : 0;
}
