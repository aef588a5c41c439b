// Decoder control for playback: the small steps that cut and restore audio, hold, freeze and step
// the picture and reset the video rate buffer around every mode change, the decoder event
// callbacks of playback with the clock check that sets the clocks from the pictures' time stamps,
// and the start-up timers that show the picture and unmute once the stream runs.
#include "drv/common/os/os.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_dcr.h"
#include "mw/db/settings.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_dispatch.h"
#include "mw/dvr/play/play.h"
#include "platform/chip_regs/audio.h"
#include "platform/chip_regs/video.h"
#include "platform/chip_regs/xp.h"
#include "platform/cpu/cpu.h"

uint32_t hdd_audio_started;
uint16_t hdd_mute_flag;
uint16_t hdd_sync_flag;
uint16_t hdd_freeze_request;
uint16_t hdd_freeze_done;
uint8_t hdd_last_picture_type;
uint32_t hdd_pes_header_area;
uint32_t hdd_picture_info_area;

namespace
{

constexpr int VIDEO_POLLS = 25;
constexpr uint16_t NO_PID = 0x1FFF;
constexpr uint16_t AUDIO_CHANNEL = 30;
constexpr uint16_t VIDEO_CHANNEL = 31;
constexpr uint32_t RUN_BIT = 0x1;
constexpr uint32_t RESYNC_BIT = 0x10; ///< Video Control: the clock was just set from a picture
constexpr uint32_t DISPLAY_HOLD = 0x20;
constexpr uint32_t AUDIO_SYNC = 0x200;
constexpr uint32_t AUDIO_STREAM_WIDE = 0xF1405B00;
constexpr uint32_t AUDIO_STREAM_NARROW = 0x11405B00;
constexpr uint32_t PES_AREA_OFFSET = 0x180;
constexpr uint32_t PICTURE_AREA_OFFSET = 0x1F4;
constexpr uint32_t PICTURE_TYPE_BYTE = 6;
constexpr uint32_t RATE_BUFFER_CAP = 0x40000; ///< bytes
constexpr int64_t RESYNC_DISTANCE = 31500;    ///< 0.7 s in 45 kHz units
constexpr uint32_t AUDIO_CLOCK_SLACK = 512;
constexpr uint32_t CHECKED_FROM = 4;  ///< the clock is checked from the picture count 5 on
constexpr uint32_t TIMER_AT = 5;      ///< the sync event that starts dvr_video_timer
constexpr uint32_t COUNT_LIMIT = 104; ///< counted up to 105
constexpr uint32_t VIDEO_TIMER_MS = 2000;
constexpr uint32_t FREEZE_WAIT_MS = 700;
constexpr uint32_t HOLD_WAIT_MS = 1000;
constexpr uint32_t STEP_WAIT_MS = 1000;
constexpr uint8_t I_PICTURE = 1;
constexpr uint8_t B_PICTURE = 3;
constexpr uint32_t VID_EVENT_SYNC = VID_EVENT_SYNC_CHECK | VID_EVENT_STARTED;

/// The play-control block, as the video callback remembers it.
dvr_play_ctrl *notify_block;
uint32_t picture_events;

template <typename... Args>
void trace(const char *format, Args... args)
{
    if (dvr_trace_switch)
        kernel::printf(format, args...);
}

void change_dcr(uint32_t number, uint32_t set, uint32_t clear)
{
    sysDcrSet(number, (sysDcrGet(number) & ~clear) | set);
}

/// The rate-buffer reset of the clock check, from interrupt level, where nothing may wait: the
/// command is issued when the decoder is free and not waited for. 0, or -1 while it is busy.
int reset_rate_buffer_at_interrupt(uint32_t parameter)
{
    if (sysDcrGet(VID_REG_COMMAND_STATUS) & VID_COMMAND_BUSY)
        return -1;
    sysDcrSet(VID_REG_COMMAND_ADDRESS, 0);
    sysDcrSet(VID_REG_COMMAND_DATA, parameter & 0xFFFF);
    sysDcrSet(VID_REG_COMMAND_ADDRESS, 1);
    sysDcrSet(VID_REG_COMMAND_DATA, parameter >> 16);
    sysDcrSet(VID_REG_COMMAND, VID_CMD_RESET_RATE_BUFFER << 1);
    sysDcrSet(VID_REG_COMMAND_STATUS, VID_COMMAND_BUSY);
    return 0;
}

/// 1 while the audio decoder plays a clip of its own (a beep, a melody, a sound of the player),
/// which an unmute must not cut into.
bool audio_clip_playing()
{
    return (sysDcrGet(AUD_REG_CONTROL0) & AUD_CTL0_CLIP) != 0;
}

/// The PTS of the current picture as the top 32 of its 33 bits (45 kHz), from the PES-header area.
uint32_t picture_pts()
{
    if (!hdd_pes_header_area)
        return 0;
    const uint8_t *p = pointer_to(hdd_pes_header_area + 1);
    const uint64_t pts = uint64_t(p[0] >> 1 & 7) << 30 | uint64_t(p[1]) << 22 |
                         uint64_t(p[2] >> 1) << 15 | uint64_t(p[3]) << 7 | p[4] >> 1;
    return static_cast<uint32_t>(pts >> 1);
}

void hdd_av_sync_check(dvr_play_ctrl &c)
{
    if (c.play_engine_state != PLAY_ENGINE_NORMAL)
        return;
    if (sysDcrGet(VID_REG_CONTROL) & RESYNC_BIT)
        change_dcr(VID_REG_CONTROL, 0, RESYNC_BIT);
    const uint32_t pts = picture_pts();
    mpeg_v_clock stc;
    mpeg_v_hw_read_stc(&stc);
    dvr_play_av_info &av = c.av;
    if (c.picture_count > CHECKED_FROM && av.audio_running) {
        const int64_t distance = int64_t(pts) - int64_t(stc.high);
        if (distance > RESYNC_DISTANCE || distance < -RESYNC_DISTANCE) {
            sysDcrSet(VID_REG_COMMAND_STATUS, 0);
            const int key = os_enter_critical();
            sysDcrSet(VID_REG_ISTORE_ADDRESS, VID_ISTORE_RESET_ADDRESS);
            const int rc = reset_rate_buffer_at_interrupt(0xFFFF8000);
            os_exit_critical(key);
            if (rc != 0)
                kernel::printf("vid_resetrb() failed: rc = %d, CMD = 0x%04x\n", rc,
                               unsigned(VID_CMD_RESET_RATE_BUFFER));
            hdd_restore_sync_pid(&av);
            change_dcr(VID_REG_CONTROL, RESYNC_BIT, 0);
            hdd_sync_off();
            const mpeg_v_clock clock = {pts, 0};
            mpeg_v_hw_write_stc(&clock);
            av.sync_pending = 1;
            c.picture_count = 0;
        } else {
            mpeg_a_clock audio;
            if (mpeg_a_hw_read_stc(&audio, 50) != 0)
                audio.high = 0xFFFFFFFF;
            const uint32_t apart =
                audio.high > stc.high ? audio.high - stc.high : stc.high - audio.high;
            if (apart > AUDIO_CLOCK_SLACK) {
                const mpeg_a_clock value = {stc.high, stc.bit0};
                mpeg_a_hw_write_stc(&value, 50, 1);
            }
            if (av.sync_pending) {
                hdd_sync_on();
                av.sync_pending = 0;
            }
        }
    }
    if (c.picture_count == TIMER_AT) {
        hdd_io_timer_start(HDD_TIMER_VIDEO, VIDEO_TIMER_MS);
        trace(" HDD_video_start\n");
        ++c.picture_count;
    }
    if (c.picture_count <= COUNT_LIMIT)
        ++c.picture_count;
}

void show_and_unmute()
{
    hdd_aud_unmute();
    change_dcr(VID_REG_DISPLAY_MODE, 0, VID_MODE_HOLD);
    mpeg_v_hw_vid_unblank();
}

} // namespace

// ---- PIDs and audio

uint8_t hdd_set_video_pid(uint16_t pid)
{
    return xp_channel_set_pid(0, VIDEO_CHANNEL, pid) == 0 ? 0 : 255;
}

uint8_t hdd_set_audio_pid(uint16_t pid)
{
    return xp_channel_set_pid(0, AUDIO_CHANNEL, pid) == 0 ? 0 : 255;
}

uint8_t hdd_restart_audio(dvr_play_av_info *av)
{
    trace(" hdd_restart_audio()\n");
    if (!av->has_video) {
        mpeg_a_hw_aud_resume();
        hdd_aud_unmute();
        return 0;
    }
    const bool ac3 = av->ac3_selected && av->ac3_count != 0;
    const uint16_t pid = play_track_pid(*av, ac3);
    if (hdd_set_audio_pid(pid) == 0) {
        av->audio_running = 1;
        hdd_audio_started = 1;
    }
    trace("hdd restart audio : PID = 0x%x(AC3 : %d)\n", pid, ac3 ? 1 : 0);
    return 0;
}

uint8_t hdd_restart_av(dvr_play_av_info *av)
{
    hdd_set_video_pid(av->video_pid);
    const bool ac3 = get_dolby_digital() && av->ac3_count != 0;
    const uint16_t pid = play_track_pid(*av, ac3);
    if (hdd_set_audio_pid(pid) == 0) {
        av->audio_running = 1;
        hdd_audio_started = 1;
    }
    trace(" hdd_restart_av(): V pid = 0x%x, A pid = 0x%x(AC3: %d)\n", av->video_pid, pid,
          ac3 ? 1 : 0);
    return 0;
}

void hdd_trick_reset(dvr_play_av_info *av)
{
    hdd_aud_mute();
    if (av->has_video) {
        hdd_sync_off();
        xp_dcr_write(0, XP_REG_AUDIO_PID, NO_PID);
    } else {
        mpeg_a_hw_aud_pause();
    }
    av->audio_running = 0;
    hdd_audio_started = 0;
}

uint8_t hdd_audio_cut()
{
    hdd_aud_mute();
    hdd_sync_off();
    xp_dcr_write(0, XP_REG_AUDIO_PID, NO_PID);
    return 0;
}

void hdd_aud_set_stream_mode(dvr_play_av_info *av)
{
    mpeg_a_sync_off();
    sysDcrSet(AUD_REG_SEGMENT3, av->has_video ? AUDIO_STREAM_WIDE : AUDIO_STREAM_NARROW);
}

uint16_t play_track_pid(const dvr_play_av_info &av, bool ac3)
{
    const uint16_t count = ac3 ? av.ac3_count : av.mpeg_audio_count;
    const uint16_t limit = ac3 ? PLAY_AC3_MAX : PLAY_MPEG_AUDIO_MAX;
    uint16_t index = av.audio_index;
    if (index >= count || index >= limit)
        index = 0;
    return ac3 ? av.ac3_pid[index] : av.mpeg_audio_pid[index];
}

uint8_t hdd_sync_on()
{
    trace("-sync on-\n");
    change_dcr(AUD_REG_CONTROL0, AUDIO_SYNC, 0);
    hdd_sync_flag = 1;
    return 0;
}

uint8_t hdd_sync_off()
{
    trace("-sync off-\n");
    hdd_sync_flag = 0;
    mpeg_a_sync_off();
    return 0;
}

uint8_t hdd_aud_mute()
{
    hdd_mute_flag = 1;
    change_dcr(AUD_REG_CONTROL1, AUD_CTL1_MUTE, 0);
    change_dcr(AUD_REG_CONTROL2, AUD_CTL2_MUTE, 0);
    return 0;
}

void hdd_aud_unmute()
{
    if (mpeg_a_get_stream_mode() == 1 && dvr_ui_muted())
        return;
    if (audio_clip_playing())
        return;
    hdd_mute_flag = 0;
    change_dcr(AUD_REG_CONTROL1, 0, AUD_CTL1_MUTE);
    change_dcr(AUD_REG_CONTROL2, 0, AUD_CTL2_MUTE);
}

void hdd_restore_sync_pid(dvr_play_av_info *)
{
    mpeg_a_restore_pid();
}

void hdd_stop_av_delivery()
{
    const int key = os_enter_critical();
    xp_dcr_write(0, XP_REG_AUDIO_PID, NO_PID);
    xp_dcr_write(0, XP_REG_VIDEO_PID, NO_PID);
    os_exit_critical(key);
}

// ---- Video

uint8_t Vid_freeze()
{
    change_dcr(VID_REG_DISPLAY_MODE, DISPLAY_HOLD, 0);
    const int rc =
        play_video_command(VID_CMD_FREEZE, 0, "Vid_freeze() failed: rc = %d, CMD = 0x%04x\n");
    const uint32_t start = dvr_get_msec();
    while (sysDcrGet(VID_REG_CONTROL) & RUN_BIT) {
        const uint32_t elapsed = dvr_get_msec() - start;
        if (elapsed >= FREEZE_WAIT_MS) {
            kernel::printf("video freeze failed(%d)\n\r", static_cast<int>(elapsed));
            return 255;
        }
        os_delay(10);
    }
    return static_cast<uint8_t>(rc);
}

uint8_t hdd_step_to_reference_picture()
{
    const uint32_t start = dvr_get_msec();
    while (dvr_get_msec() - start < STEP_WAIT_MS) {
        if (sysDcrGet(VID_REG_CONTROL) & RUN_BIT) {
            os_delay(10);
            continue;
        }
        if (hdd_last_picture_type != B_PICTURE)
            return 0;
        const int key = os_enter_critical();
        change_dcr(VID_REG_CONTROL, RUN_BIT, 0);
        os_exit_critical(key);
    }
    return 255;
}

uint8_t hdd_video_sync_setup(dvr_play_av_info *)
{
    mpeg_v_sync_off();
    const uint32_t segment = sysDcrGet(VID_REG_USER_DATA_BASE);
    uint32_t address = 0;
    hdd_pes_header_area =
        mpeg_v_hw_read_segments(segment * 128 + PES_AREA_OFFSET, &address) == 0 ? address : 0;
    hdd_picture_info_area =
        mpeg_v_hw_read_segments(segment * 128 + PICTURE_AREA_OFFSET, &address) == 0 ? address : 0;
    if (sysDcrGet(VID_REG_RATE_BUFF_SIZE) * 32 > RATE_BUFFER_CAP)
        sysDcrSet(VID_REG_RATE_BUFF_SIZE, RATE_BUFFER_CAP / 32);
    return 0;
}

int vid_resetrb(uint16_t parameter)
{
    sysDcrSet(VID_REG_COMMAND_STATUS, 0);
    const int key = os_enter_critical();
    sysDcrSet(VID_REG_ISTORE_ADDRESS, VID_ISTORE_RESET_ADDRESS);
    const int rc = play_video_command(VID_CMD_RESET_RATE_BUFFER, parameter,
                                      "vid_resetrb() failed: rc = %d, CMD = 0x%04x\n");
    os_exit_critical(key);
    return rc;
}

uint8_t hdd_video_flag4_clear()
{
    change_dcr(VID_REG_CONTROL, 0, RESYNC_BIT);
    return 0;
}

uint8_t hdd_video_flag4_set()
{
    change_dcr(VID_REG_CONTROL, RESYNC_BIT, 0);
    return 0;
}

void hdd_vid_unblank()
{
    drv_video_unblank();
}

int force_normal_play()
{
    const int rc = play_video_command(VID_CMD_PLAY, 0, nullptr);
    change_dcr(VID_REG_CONTROL, RUN_BIT, 0);
    if (rc != 0) {
        kernel::printf("force_normal_play() failed : rc = %d, CMD = 0x%04x\n", rc,
                       unsigned(VID_CMD_PLAY));
        return -1;
    }
    return 0;
}

int hdd_vid_freeze()
{
    // The request is up before the stop is given: its completion may come at once.
    hdd_freeze_done = 0;
    hdd_freeze_request = 1;
    const int rc =
        play_video_command(VID_CMD_STOP, 0, "hdd_vid_freeze() failed : rc = %d, CMD = 0x%04x\n");
    const uint32_t start = dvr_get_msec();
    while (!hdd_freeze_done) {
        if (dvr_get_msec() - start >= HOLD_WAIT_MS) {
            hdd_freeze_request = 0;
            return -1;
        }
        os_delay(10);
    }
    return rc;
}

uint8_t dvr_play_nop()
{
    return 0;
}

// ---- Callbacks

void hdd_aud_notify(uint32_t)
{
    if (hdd_sync_flag == 0)
        hdd_sync_on();
}

void hdd_vid_notify(uint32_t events)
{
    if (!notify_block)
        notify_block = zel_dvr_get_play_control();
    if (!notify_block)
        return;
    dvr_play_ctrl &c = *notify_block;
    if (events & VID_EVENT_SYNC)
        hdd_av_sync_check(c);
    if (!(events & VID_EVENT_PICTURE))
        return;
    mpeg_v_clock stc;
    mpeg_v_hw_read_stc(&stc);
    ++picture_events;
    if (hdd_picture_info_area)
        hdd_last_picture_type = pointer_to(hdd_picture_info_area)[PICTURE_TYPE_BYTE] >> 5 & 7;
    if (!(events & VID_EVENT_STOP_DONE)) {
        // Only a playback's first picture releases its hold: live video keeps its own.
        if (!c.av.first_picture_shown && c.play_engine_state != PLAY_ENGINE_STOPPED) {
            change_dcr(VID_REG_DISPLAY_MODE, 0, DISPLAY_HOLD);
            c.av.first_picture_shown = 1;
        }
    } else if (hdd_freeze_request) {
        change_dcr(VID_REG_DISPLAY_MODE, DISPLAY_HOLD, 0);
        hdd_freeze_done = 1;
        hdd_freeze_request = 0;
    }
}

namespace
{

/// What the picture handlers share: the new picture's type stored, a reference before it traced,
/// and the waiting task woken.
void picture_int_notify(const char *before, os_sem_id waiting)
{
    uint32_t area = 0;
    const uint32_t segment = sysDcrGet(VID_REG_USER_DATA_BASE);
    if (mpeg_v_hw_read_segments(segment * 128 + PICTURE_AREA_OFFSET, &area) != 0)
        return;
    const auto type = static_cast<uint8_t>(pointer_to(area)[PICTURE_TYPE_BYTE] >> 5 & 7);
    if (hdd_last_picture_type != I_PICTURE) {
        trace("%s", before);
        trace("ff int err pic type %d\n", type);
    }
    hdd_last_picture_type = type;
    if (waiting)
        os_signal_semaphore(waiting);
}

} // namespace

os_sem_id hdd_ff_sem;
os_sem_id hdd_iframe_sem;

void hdd_ff_int_notify(uint32_t)
{
    picture_int_notify("", hdd_ff_sem);
}

void hdd_iframe_int_notify(uint32_t)
{
    picture_int_notify(" [I picture]", hdd_iframe_sem);
}

void hdd_play_time_out_notify()
{
    show_and_unmute();
}

void hdd_pts_time_out_notify()
{
    show_and_unmute();
    const play_ctrl_msg message = {PLAY_CMD_SUBTITLE, 0, 0};
    os_send_msg(qid_dvr_play_control, &message, sizeof message, OS_WAIT_FOREVER, 0);
}

void hdd_freeze_time_out_notify()
{
    // A jump in fast forward goes on in fast forward from the new position: normal play under
    // the full hold would freeze the picture with nothing left to release it.
    dvr_play_ctrl *c = zel_dvr_get_play_control();
    if (c && c->play_engine_state == PLAY_ENGINE_FF && hdd_ff(c, c->status & 0x0F) == 0) {
        trace(" hdd_freeze_time_out_notify : fast forward\n");
        return;
    }
    change_dcr(VID_REG_DISPLAY_MODE, VID_MODE_HOLD, 0);
    if (mpeg_v_hw_set_cmd_param(0, 0, VIDEO_POLLS) == 0)
        mpeg_v_hw_send_cmd(VID_CMD_PLAY << 1, VIDEO_POLLS, 0);
    trace(" hdd_freeze_time_out_notify : video show\n");
}
