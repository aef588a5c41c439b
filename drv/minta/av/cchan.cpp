// The channel-change control: XP0's decoder channels, their PID changes and the STC loads.
#include <iterator>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/minta/av/av.h"
#include "drv/minta/av/av_internal.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_config.h"
#include "drv/minta/xp/xp_interrupt.h"
#include "drv/minta/xp/xp_pcr.h"
#include "platform/chip_regs/audio.h"
#include "platform/chip_regs/video.h"
#include "platform/cpu/cpu.h"

namespace
{

constexpr uint16_t XP0 = XP_LIVE_CORE;
constexpr int16_t NO_CHANNEL = -10;
constexpr int ERROR_NO_SEMAPHORE = -3;
constexpr uint32_t STC_WRITE_POLLS = 50;

constexpr uint32_t VIDEO_CONTROL_STC_BITS = 0x30;
constexpr uint32_t DISPLAY_HOLD_BITS = 0x30;

/// One decoder channel: audio or video.
struct stream_path {
    uint32_t type;          ///< XP0 channel type
    uint16_t fixed_channel; ///< freed when no channel of the type is free
    uint16_t path_channel;  ///< the core's own PID register for the decoder
    uint32_t overflow_event;
    uint32_t core_event;
    int16_t channel;
    uint16_t pid;
    uint32_t change_pending;
    uint32_t core_change_pending;
    uint32_t overflows;
};

struct cchan_state {
    os_sem_id semaphore;
    stream_path audio;
    stream_path video;
    uint16_t pcr_pid;
    uint32_t audio_decoder_started;
    int16_t first_video;
    uint8_t video_retries;
    int32_t assist_state;
    uint32_t pcr_notify_registered;
    int32_t stc_offset;
    uint8_t audio_mode;
};

cchan_state cchan = {
    .semaphore = 0,
    .audio = {XP_TYPE_AUDIO, XP_AUDIO_CHANNEL, XP_AUDIO_PATH, XP_FRONTEND_AUDIO_OVERFLOW,
              XP_CORE_EVENT_AUDIO_CHANGED, NO_CHANNEL, AV_PID_NONE, 0, 0, 0},
    .video = {XP_TYPE_VIDEO, XP_VIDEO_CHANNEL, XP_VIDEO_PATH, XP_FRONTEND_VIDEO_OVERFLOW,
              XP_CORE_EVENT_VIDEO_CHANGED, NO_CHANNEL, AV_PID_NONE, 0, 0, 0},
    .pcr_pid = AV_PID_NONE,
    .audio_decoder_started = 0,
    .first_video = 1,
    .video_retries = 0,
    .assist_state = 0,
    .pcr_notify_registered = 0,
    .stc_offset = 0,
    .audio_mode = 0,
};

/// The interrupt lock for one scope.
using interrupt_lock = os_critical_guard;

/// The channel-change semaphore, then the interrupt lock, for one scope.
class change_lock
{
public:
    change_lock() { os_wait_semaphore(cchan.semaphore, OS_WAIT_FOREVER); }
    ~change_lock() { os_signal_semaphore(cchan.semaphore); }
    change_lock(const change_lock &) = delete;
    change_lock &operator=(const change_lock &) = delete;

private:
    interrupt_lock interrupts_;
};

void change_dcr(uint32_t reg, uint32_t clear, uint32_t set)
{
    const uint32_t msr = sysMsrGet();
    sysMsrSet(msr & ~MSR_EE);
    sysDcrSet(reg, (sysDcrGet(reg) & ~clear) | set);
    sysMsrSet(msr);
}

/// Continuity checks of both decoder streams off (while no stream is wanted) or on.
void set_continuity_check_disable(bool disable)
{
    constexpr uint32_t BITS = XP_CONFIG_ACCD | XP_CONFIG_VCCD;
    if (disable)
        xp_config[XP0][0] |= BITS;
    else
        xp_config[XP0][0] &= ~BITS;
    xp_dcr_set_config(XP0);
}

int enable_chan(stream_path &path)
{
    if (path.channel == NO_CHANNEL) {
        if (xp_channel_count_free(XP0, path.type) == 0)
            xp_channel_free(XP0, path.fixed_channel);
        const int channel = xp_channel_allocate(XP0, path.type);
        if (channel < 0)
            return channel;
        path.channel = static_cast<int16_t>(channel);
        const int error =
            xp_frontend_notify(XP0, XP_NOTIFY_ADD, path.overflow_event, 0, cchan_xp_error_notify);
        if (error != 0 && error != XP_ERR_NOTIFY_EXISTS)
            return error;
    }
    if (const int error = xp_channel_set_pid(XP0, path.channel, AV_PID_NONE))
        return error;
    if (const int error = xp_channel_control(XP0, path.channel, XP_ENABLE))
        return error;
    path.pid = AV_PID_NONE;
    return 0;
}

int disable_chan(stream_path &path)
{
    if (path.channel != NO_CHANNEL) {
        if (const int error = xp_channel_control(XP0, path.channel, XP_DISABLE))
            return error;
    }
    xp_channel_free(XP0, path.fixed_channel);
    if (const int error = xp_frontend_notify(XP0, XP_NOTIFY_REMOVE, path.overflow_event, 0,
                                             cchan_xp_error_notify))
        return error;
    path.pid = AV_PID_NONE;
    path.channel = NO_CHANNEL;
    return 0;
}

/// A core change finished: the decoder now gets the new PID's packets.
void core_change_done(stream_path &path, const char *trace)
{
    av_trace(0, trace, path.core_change_pending);
    if (path.core_change_pending) {
        path.core_change_pending = 0;
        cchan_update_stc();
    }
}

int set_pcr_pid(uint16_t pid)
{
    cchan.pcr_pid = pid;
    xp_set_pcr_pid(pid);
    return 0;
}

/// Whether audio may be unmuted: playing and no mute requested.
bool audio_may_unmute()
{
    return mpeg_a_state == 0 && mpeg_a_playing == 1;
}

} // namespace

// ---- Start-up and channels

int cchan_init()
{
    cchan.audio.change_pending = cchan.audio.core_change_pending = 0;
    cchan.video.change_pending = cchan.video.core_change_pending = 0;
    cchan.semaphore = os_create_semaphore(1);
    if (!cchan.semaphore)
        return ERROR_NO_SEMAPHORE;

    int error = xp_interrupt_notify(XP0, XP_NOTIFY_ADD, XP_CORE_EVENT_AUDIO_CHANGED, 0,
                                    cchan_xpaud_cc_done);
    if (!error)
        error = xp_interrupt_notify(XP0, XP_NOTIFY_ADD, XP_CORE_EVENT_VIDEO_CHANGED, 0,
                                    cchan_xpvid_cc_done);
    if (!error)
        error = mpeg_v_add_notify(cchan_video_started, CCHAN_VIDEO_STARTED_EVENT);
    if (error)
        return static_cast<int16_t>(error);

    if (const int audio = cchan_enable_audio_chan())
        os_report("cchan_enable_audio_chan =%d\n", audio);
    const int video = cchan_enable_video_chan();
    if (video)
        os_report("cchan_enable_video_chan =%d\n", video);
    return video;
}

int cchan_enable_audio_chan()
{
    if (const int error = enable_chan(cchan.audio))
        return error;
    const interrupt_lock lock;
    if (!cchan.audio_decoder_started) {
        mpeg_a_hw_aud_play();
        cchan.audio_decoder_started = 1;
    }
    return 0;
}

int cchan_enable_video_chan()
{
    if (const int error = enable_chan(cchan.video))
        return error;
    mpeg_v_hw_vid_play();
    return 0;
}

int cchan_disable_audio_chan()
{
    return disable_chan(cchan.audio);
}

int cchan_disable_video_chan()
{
    return disable_chan(cchan.video);
}

int cchan_reset_audio_chan()
{
    int first = xp_interrupt_notify(XP0, XP_NOTIFY_REMOVE, XP_CORE_EVENT_AUDIO_CHANGED, 0,
                                    cchan_xpaud_cc_done);
    cchan.audio.change_pending = cchan.audio.core_change_pending = 0;
    cchan_disable_audio_chan();
    const int added = xp_interrupt_notify(XP0, XP_NOTIFY_ADD, XP_CORE_EVENT_AUDIO_CHANGED, 0,
                                          cchan_xpaud_cc_done);
    if (!first)
        first = added;
    cchan_enable_audio_chan();
    return first;
}

int cchan_reset_video_chan()
{
    int first = xp_interrupt_notify(XP0, XP_NOTIFY_REMOVE, XP_CORE_EVENT_VIDEO_CHANGED, 0,
                                    cchan_xpvid_cc_done);
    mpeg_v_del_notify(cchan_video_started, CCHAN_VIDEO_STARTED_EVENT);
    cchan.video.change_pending = cchan.video.core_change_pending = 0;
    cchan_disable_video_chan();
    const int added = xp_interrupt_notify(XP0, XP_NOTIFY_ADD, XP_CORE_EVENT_VIDEO_CHANGED, 0,
                                          cchan_xpvid_cc_done);
    if (!first)
        first = added;
    const int video_added = mpeg_v_add_notify(cchan_video_started, CCHAN_VIDEO_STARTED_EVENT);
    if (!first)
        first = video_added;
    cchan_enable_video_chan();
    return first;
}

// ---- PID changes

int cchan_set_audio_pid(uint16_t pid)
{
    stream_path &audio = cchan.audio;
    audio.core_change_pending = 1;
    if (pid != AV_PID_NONE)
        audio.change_pending = 1;
    audio.pid = pid;
    // Silent from the change on: the first frames of the new stream would otherwise play before
    // the starts below unmute, at the later of the audio lock and the video start.
    if (pid != AV_PID_NONE)
        mpeg_a_mute_for_change();

    int error = 0;
    if (mpeg_a_sync == 0) {
        error = xp_channel_set_pid(XP0, static_cast<uint16_t>(audio.channel), pid);
        cchan_xpaud_cc_done(0, 0, 0);
        if (pid != AV_PID_NONE)
            cchan_aud_cc_done(0);
    } else {
        error = xp_channel_set_pid(XP0, audio.path_channel, pid);
        if (mpeg_a_add_notify(cchan_audio_started, CCHAN_AUDIO_START_EVENTS) == -1)
            os_report("mpeg_a_add_notify error\n");
    }

    if (cchan.pcr_pid != AV_PID_NONE)
        mpeg_a_sync_on();
    else
        mpeg_a_sync_off();
    return error;
}

int cchan_set_video_pid(uint16_t pid)
{
    stream_path &video = cchan.video;
    set_continuity_check_disable(false);
    video.core_change_pending = 1;
    if (pid != AV_PID_NONE)
        video.change_pending = 1;
    video.pid = pid;

    int error = 0;
    if (cchan.first_video == 1) {
        error = xp_channel_set_pid(XP0, static_cast<uint16_t>(video.channel), pid);
        cchan_xpvid_cc_done(0, 0, 0);
        if (pid != AV_PID_NONE) {
            cchan.first_video = 0;
            cchan_video_started(0);
        }
    } else {
        mpeg_v_set_display_hold(DISPLAY_HOLD_BITS);
        cchan.video_retries = 0;
        error = xp_channel_set_pid(XP0, video.path_channel, pid);
        if (error != 0 && cchan.video_retries == 0) {
            cchan.video_retries = 1;
            cchan_reset_video_chan();
            os_report(" xp video start fail\n");
            error = xp_channel_set_pid(XP0, video.path_channel, pid);
        }
    }

    if (cchan.pcr_pid != AV_PID_NONE)
        mpeg_v_sync_on();
    else
        mpeg_v_sync_off();
    return error;
}

int cchan_stop_video()
{
    set_continuity_check_disable(true);
    const change_lock lock;
    cchan_set_video_pid(AV_PID_NONE);
    return 0;
}

int cchan_stop_audio()
{
    cchan.audio_mode = 0;
    const change_lock lock;
    cchan_set_audio_pid(AV_PID_NONE);
    return 0;
}

int cchan_start_pcr(uint16_t pid)
{
    const change_lock lock;
    if (pid != AV_PID_NONE) {
        mpeg_a_sync_on();
        mpeg_v_sync_on();
    } else {
        mpeg_a_sync_off();
        mpeg_v_sync_off();
    }
    return set_pcr_pid(pid);
}

int cchan_stop_pcr()
{
    const change_lock lock;
    mpeg_a_sync_off();
    mpeg_v_sync_off();
    return set_pcr_pid(AV_PID_NONE);
}

int cchan_stop_all()
{
    const change_lock lock;
    set_pcr_pid(AV_PID_NONE);
    cchan_set_audio_pid(AV_PID_NONE);
    cchan_set_video_pid(AV_PID_NONE);
    return 0;
}

int cchan_change_audio_pid(uint16_t pid)
{
    cchan.audio_mode = 0;
    if (pid == AV_PID_NONE)
        return 0;
    const change_lock lock;
    cchan.audio.pid = pid;
    cchan.audio.change_pending = 1;
    xp_channel_set_pid(XP0, static_cast<uint16_t>(cchan.audio.channel), pid);
    if (mpeg_a_sync == 0)
        cchan_aud_cc_done(0);
    return 0;
}

uint16_t cchan_get_video_pid()
{
    return cchan.video.pid;
}

uint16_t cchan_get_audio_pid()
{
    return cchan.audio.pid;
}

uint16_t cchan_get_pcr_pid()
{
    return cchan.pcr_pid;
}

int16_t cchan_get_audio_xp_channel()
{
    return cchan.audio.channel;
}

uint8_t cchan_get_audio_mode()
{
    return cchan.audio_mode;
}

void cchan_update_audio_mode()
{
    uint32_t header = 0;
    mpeg_a_read_frame_header(&header);
    const auto mode = static_cast<uint8_t>(header >> 6 & 3);
    if (mode != cchan.audio_mode) {
        cchan.audio_mode = mode;
        av_audio_mode_changed(mode);
    }
}

// ---- Events

void cchan_xpaud_cc_done(uint16_t, uint32_t, uint32_t)
{
    core_change_done(cchan.audio, "cchan_xpaud_cc_done(%d)\n");
}

void cchan_xpvid_cc_done(uint16_t, uint32_t, uint32_t)
{
    core_change_done(cchan.video, "cchan_xpvid_cc_done(%d)\n");
}

void cchan_xp_error_notify(uint16_t, uint32_t, uint32_t status)
{
    if (status & XP_FRONTEND_AUDIO_OVERFLOW)
        ++cchan.audio.overflows;
    else
        ++cchan.video.overflows;
}

void cchan_get_overflow_counts(uint32_t *audio, uint32_t *video)
{
    *audio = cchan.audio.overflows;
    *video = cchan.video.overflows;
}

void cchan_audio_started(uint32_t)
{
    const interrupt_lock lock;
    if (!(sysDcrGet(AUD_REG_DSP_STATUS) & AUD_DSP_LOCKED))
        return;
    if (!cchan.audio.change_pending) {
        av_trace(2, " audio start2\n");
        return;
    }
    av_trace(0, " audio start1\n");
    av_stop_audio_watchdog();
    av_audio_started = 1;
    zel_send_msg_to_ui_manager(MSG_UI_AV_STREAM_STARTED, 1, 0, 0, 0, OS_NO_WAIT);
    mpeg_a_del_notify(cchan_audio_started, CCHAN_AUDIO_LOCK_EVENT);
    cchan_aud_cc_done(0);
}

void cchan_aud_cc_done(uint32_t)
{
    const interrupt_lock lock;
    av_trace(0, " cchan_aud_cc_done(%d)\n", cchan.audio.change_pending);
    if (!cchan.audio.change_pending)
        return;
    cchan.audio.change_pending = 0;
    // While a video change is pending the video start unmutes.
    if (!cchan.video.change_pending && audio_may_unmute()) {
        av_trace(0, " aud_unmute 2\n");
        cchan_update_audio_mode();
        mpeg_a_hw_aud_unmute();
    }
}

void cchan_video_started(uint32_t)
{
    const interrupt_lock lock;
    av_stop_video_watchdog();
    av_video_running = 1;
    zel_send_msg_to_ui_manager(MSG_UI_AV_STREAM_STARTED, 0, 0, 0, 0, OS_NO_WAIT);
    // A changed stream aspect is the live-TV screens' to show, on the message above; the aspect
    // marker is a UI region, so it is not drawn here at interrupt level.
    if (!mpeg_v_aspect_changed_flag())
        mpeg_v_hw_vid_unblank();
    if (cchan.video.change_pending) {
        cchan.video.change_pending = 0;
        mpeg_v_arm_display_release();
    }
    // Sound comes with whichever start is the later one: while the audio decoder has not started
    // on its new PID, its own start unmutes.
    if (!cchan.audio.change_pending && audio_may_unmute()) {
        mpeg_a_hw_aud_unmute();
        av_trace(0, "aud_unmute 1\n");
    }
    cchan_video_event_assist(0);
}

void cchan_video_event_assist(int32_t mode)
{
    if (cchan.assist_state == -2)
        return;
    if (mode == 1) {
        cchan.assist_state = 1;
        mpeg_v_add_notify(cchan_video_started, CCHAN_VIDEO_ASSIST_EVENT);
    } else if (mode == 0 && cchan.assist_state == 1) {
        cchan.assist_state = -1;
    } else if (mode == 0 && cchan.assist_state == -1) {
        mpeg_v_del_notify(cchan_video_started, CCHAN_VIDEO_ASSIST_EVENT);
        cchan.assist_state = -2;
    }
}

void cchan_video_event_assist_reset()
{
    cchan.assist_state = 0;
}

// ---- Clocks

void cchan_set_stc_offset(int32_t offset)
{
    cchan.stc_offset = offset;
}

int cchan_update_stc()
{
    const interrupt_lock lock;
    uint32_t pcr = 0;
    if (xp_read_pcr(&pcr) == 0)
        cchan_load_stc(pcr + static_cast<uint32_t>(cchan.stc_offset), 0);
    return 0;
}

void cchan_load_stc(uint32_t high, uint32_t bit0)
{
    const bool audio = mpeg_a_sync != 0;
    const bool video = mpeg_v_is_synced() != 0;
    if (audio) {
        change_dcr(AUD_REG_CONTROL0, AUD_CTL0_SYNC, 0);
        const mpeg_a_clock value = {high, bit0};
        // A failed load leaves synchronisation off until the next one succeeds.
        if (mpeg_a_hw_write_stc(&value, STC_WRITE_POLLS, 1) == 0)
            change_dcr(AUD_REG_CONTROL0, 0, AUD_CTL0_SYNC);
    }
    if (video) {
        const mpeg_v_clock value = {high, bit0};
        mpeg_v_hw_write_stc(&value);
        change_dcr(VID_REG_CONTROL, VIDEO_CONTROL_STC_BITS, 0);
    }
    if (!audio && !video)
        cchan_pcr_notify_off();
}

int cchan_pcr_notify_on()
{
    const interrupt_lock lock;
    cchan_update_stc();
    if (!cchan.pcr_notify_registered) {
        xp_interrupt_notify(XP0, XP_NOTIFY_ADD, XP_CORE_EVENT_STC_LOADED, 0, cchan_pcr_event);
        cchan.pcr_notify_registered = 1;
    }
    return 0;
}

int cchan_pcr_notify_off()
{
    const interrupt_lock lock;
    if (cchan.pcr_notify_registered) {
        xp_interrupt_notify(XP0, XP_NOTIFY_REMOVE, XP_CORE_EVENT_STC_LOADED, 0, cchan_pcr_event);
        cchan.pcr_notify_registered = 0;
    }
    return 0;
}

void cchan_pcr_event(uint16_t, uint32_t, uint32_t)
{
    cchan_update_stc();
}
