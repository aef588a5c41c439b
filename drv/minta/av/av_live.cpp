// Live A/V control: starts and stops of live video, audio and PCR, the no-stream watchdogs, and the
// suspension while a recording plays.
#include <cstdarg>
#include <cstdio>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/av/av.h"
#include "drv/minta/av/av_internal.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_monitor.h"
#include "platform/chip_regs/audio.h"

// Starts, stops and restarts live streams through the channel-change control, with a started flag
// and a one-shot watchdog each for video and audio. A start runs the matching stop, sets the PID
// under the live semaphore and arms the watchdog; audio in stream mode 0 needs none and counts as
// started. When a watchdog expires, its callback can tell the UI and post a restart to the video
// task, whose new start arms the timer again. Video, audio and PCR requests return early while
// av_suspended is set, so suspending and resuming call the channel-change control directly.
uint8_t av_suspended = 0;
uint8_t av_blank_on_stop = 1;
uint8_t av_video_running = 0;
uint8_t av_audio_started = 0;

namespace
{

constexpr uint32_t VIDEO_TIMEOUT_MS = 4000;
constexpr uint32_t NO_VIDEO_PID_TIMEOUT_MS = 10000;
constexpr uint32_t AUDIO_TIMEOUT_MS = 2500;
constexpr int RESTART_PAUSE_WITH_VIDEO_MS = 50;
constexpr int RESTART_PAUSE_MS = 100;
constexpr uint32_t STREAM_MODE_AC3 = 0;
constexpr uint32_t STREAM_MODE_MPEG = 1;

struct watchdog {
    timer_handle handle;
    // False until the timer exists. Starting and stopping then skip the handle, so a failed
    // creation costs only this watchdog and live A/V still works.
    bool created;
};

watchdog video_watchdog = {0, false};
watchdog audio_watchdog = {0, false};

void start_watchdog(watchdog &dog, uint32_t ms)
{
    if (dog.created)
        os_timer_start(dog.handle, ms);
}

void stop_watchdog(watchdog &dog)
{
    if (dog.created)
        os_timer_stop(dog.handle);
}

void create_watchdog(watchdog &dog, timer_callback callback, const char *name, const char *failure)
{
    // One-shot: once expired, the watchdog stays idle until another start arms it.
    dog.created = os_timer_create(&dog.handle, TIMER_ONE_SHOT, callback, name) == 0;
    if (!dog.created)
        os_report(failure, reinterpret_cast<void *>(callback));
}

/// The live A/V semaphore for one scope.
class live_lock
{
public:
    live_lock() { os_wait_semaphore(mpeg_v_live_av_sem, OS_WAIT_FOREVER); }
    ~live_lock() { os_signal_semaphore(mpeg_v_live_av_sem); }
    // A copy would signal the semaphore a second time for a single wait.
    live_lock(const live_lock &) = delete;
    live_lock &operator=(const live_lock &) = delete;
};

// Called from the watchdog callbacks in the software-timer task, so it hands the work over and
// does not wait for room in the queue.
void post_to_video_task(uint32_t code)
{
    const manager_msg message = {code, 0, 0, 0, 0, 0};
    os_send_msg(qid_mpeg_v, &message, sizeof message, OS_NO_WAIT, 0);
}

int stop_video(bool blank)
{
    if (av_suspended)
        return 0;
    const live_lock lock;
    // Stopped before the PID goes, so that a deliberate stop does not end in a no-stream report.
    stop_watchdog(video_watchdog);
    av_video_running = 0;
    // All three must agree: the caller wants a blank, the setting is 0 and the flag is 1. After
    // av_set_blank_on_stop(0), for example, even av_stop_video() leaves the picture alone.
    if (blank && av_stop_flag_setting() == 0 && av_blank_on_stop == 1)
        mpeg_v_hw_vid_blank();
    cchan_stop_video();
    // Pairs with the registration in av_start_video(), which adds the handler anew for each start.
    mpeg_v_del_notify(cchan_video_started, CCHAN_VIDEO_STARTED_EVENT);
    return 0;
}

uint32_t dsp_status()
{
    return mpeg_a_hw_read_reg(AUD_REG_DSP_STATUS);
}

} // namespace

void av_trace(int32_t level, const char *format, ...)
{
    // A message of level 0 prints from debug level 1 upwards. The test precedes the formatting, so
    // a silent trace costs little.
    if (av_debug_level() <= level)
        return;
    char text[160];
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut to 159 characters and the terminator.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // Passed as an argument, so that a percent sign in the finished text is not taken for a
    // conversion.
    os_report("%s", text);
}

void av_stop_video_watchdog()
{
    stop_watchdog(video_watchdog);
}

void av_stop_audio_watchdog()
{
    stop_watchdog(audio_watchdog);
}

// ---- Board-level operations

int drv_demux_start_video(uint8_t, uint16_t pid)
{
    return av_start_video(pid);
}

int drv_demux_start_video(uint8_t demux, uint8_t, uint16_t pid)
{
    return drv_demux_start_video(demux, pid);
}

int drv_demux_stop_video(uint8_t)
{
    return av_stop_video();
}

int drv_demux_stop_video_noblank(uint8_t)
{
    return av_stop_video_noblank();
}

int drv_demux_start_audio(uint8_t, uint16_t pid)
{
    return av_start_audio(pid);
}

int drv_demux_stop_audio(uint8_t)
{
    return av_stop_audio();
}

void drv_demux_start_pcr(uint8_t, uint16_t pid)
{
    av_start_pcr(pid);
}

void drv_demux_stop_pcr(uint8_t)
{
    av_stop_pcr();
}

int drv_demux_start_ttx(uint8_t demux, uint16_t pid)
{
    return av_teletext_start(demux, pid);
}

int drv_demux_stop_ttx(uint8_t)
{
    return av_teletext_stop();
}

int drv_demux_av_suspend()
{
    return av_suspend_live();
}

int drv_demux_av_resume()
{
    return av_resume_live();
}

// ---- Video

int av_start_video(uint16_t pid)
{
    // Returns before the stop, so a refused start leaves the current PID, flag and watchdog as
    // they are.
    if (av_suspended || drv_video_is_clip_on() == 1)
        return 0;
    // Takes and releases the live semaphore itself, so it comes before the lock below.
    av_stop_video();
    const live_lock lock;
    cchan_set_video_pid(pid);
    // The first start after power-on shows the plane and lets the sound out at once, but no
    // picture has come yet: the decoder's start event tells that, as for every later start, and
    // until then a scrambled service is not taken for a running one.
    av_video_running = 0;
    // A failed registration is only reported; the watchdog is still armed.
    if (const int result = mpeg_v_add_notify(cchan_video_started, CCHAN_VIDEO_STARTED_EVENT))
        os_report(" mpeg_v_add_notify error (%x)\n", result);
    cchan_video_event_assist(1);
    // The short time applies to every real PID, even one the stream lacks. With 0x1FFF no picture
    // can come, so the report and restart recur less often.
    start_watchdog(video_watchdog, pid == AV_PID_NONE ? NO_VIDEO_PID_TIMEOUT_MS : VIDEO_TIMEOUT_MS);
    return 0;
}

int av_stop_video()
{
    return stop_video(true);
}

int av_stop_video_noblank()
{
    return stop_video(false);
}

void av_set_blank_on_stop(uint8_t flag)
{
    av_blank_on_stop = flag;
}

void av_start_video_watchdog(uint32_t timeout_ms)
{
    if (!av_suspended)
        start_watchdog(video_watchdog, timeout_ms);
}

// ---- Audio and PCR

int av_start_audio(uint16_t pid)
{
    if (av_suspended)
        return 0;
    av_stop_audio();
    const live_lock lock;
    // Cleared before the PID goes in, so that a start noted from then on is not wiped out.
    av_audio_started = 0;
    cchan_set_audio_pid(pid);
    if (mpeg_a_get_stream_mode() == STREAM_MODE_AC3)
        av_audio_started = 1;
    else
        start_watchdog(audio_watchdog, AUDIO_TIMEOUT_MS);
    return 0;
}

int av_stop_audio()
{
    if (av_suspended)
        return 0;
    const live_lock lock;
    stop_watchdog(audio_watchdog);
    cchan_stop_audio();
    return 0;
}

void av_start_pcr(uint16_t pid)
{
    if (!av_suspended)
        cchan_start_pcr(pid);
}

void av_stop_pcr()
{
    if (!av_suspended)
        cchan_stop_pcr();
}

void av_restart(uint8_t with_video)
{
    if (av_suspended)
        return;
    // Read before the stops, which replace all three PIDs with 0x1FFF.
    const uint16_t video = cchan_get_video_pid();
    const uint16_t audio = cchan_get_audio_pid();
    const uint16_t pcr = cchan_get_pcr_pid();
    av_trace(0, " restart av (%x, %x, %x, %d)\n", video, audio, pcr, with_video);
    drv_demux_stop_pcr();
    drv_demux_stop_audio();
    if (with_video) {
        drv_demux_stop_video();
        os_delay(RESTART_PAUSE_WITH_VIDEO_MS);
    } else {
        os_delay(RESTART_PAUSE_MS);
    }
    // Checked after the pause, as the channels may have gone meanwhile; the streams then stay
    // stopped.
    if (!av_channels_exist())
        return;
    // PCR returns first: audio started without it would play unsynchronised and unmute at once.
    drv_demux_start_pcr(0, pcr);
    if (with_video)
        drv_demux_start_video(0, video);
    drv_demux_start_audio(0, audio);
}

// ---- Suspension

int av_suspend_live()
{
    const live_lock lock;
    // From here the av_stop functions would return without effect, hence the direct calls below.
    // None of them goes through the blanking in stop_video().
    av_suspended = 1;
    stop_watchdog(video_watchdog);
    stop_watchdog(audio_watchdog);
    cchan_stop_video();
    cchan_stop_audio();
    cchan_stop_pcr();
    mpeg_v_del_notify(cchan_video_started, CCHAN_VIDEO_STARTED_EVENT);
    // Nothing waits for live streams during playback.
    av_video_running = 1;
    av_audio_started = 1;
    return 0;
}

int av_resume_live()
{
    const live_lock lock;
    // The PIDs from before the suspension were not kept, so the caller must start its streams
    // again.
    cchan_set_video_pid(AV_PID_NONE);
    cchan_set_audio_pid(AV_PID_NONE);
    av_video_running = 0;
    av_audio_started = 0;
    av_suspended = 0;
    return 0;
}

// ---- Watchdogs

void av_timer_init()
{
    create_watchdog(audio_watchdog, audio_time_out_notify, "audio_time_out_notify",
                    "audio timer_create fail (%p)\r\n");
    create_watchdog(video_watchdog, video_time_out_notify, "video_time_out_notify",
                    "video timer_create fail (%p)\r\n");
}

void video_time_out_notify()
{
    if (av_suspended)
        return;
    av_trace(0, " mpeg no video stream message(%d)\n", av_video_running);
    cchan_video_event_assist(0);
    zel_send_msg_to_ui_manager(MSG_UI_AV_NO_STREAM, 0, 0, 0, 0, OS_NO_WAIT);
    stop_watchdog(video_watchdog);
    av_trace(0, " video restart\n");
    // The restart arms the watchdog again, so a missing stream gives one report and one restart
    // about every 4 s.
    post_to_video_task(MSG_MPEG_V_RESTART_VIDEO);
}

void audio_time_out_notify()
{
    if (av_suspended)
        return;
    // Read once, so that both halves of the function act on the same mode. In modes other than 1
    // the expiry has no effect beyond stopping the timer.
    const bool mpeg = mpeg_a_get_stream_mode() == STREAM_MODE_MPEG;
    if (mpeg) {
        av_trace(0, " mpeg no audio stream message(%d)\n", av_audio_started);
        // One read serves both bits, so they describe the same moment.
        const uint32_t status = dsp_status();
        const bool frames = status & AUD_DSP_FRAMES;
        const bool locked = status & AUD_DSP_LOCKED;
        if (av_current_channel_is_tv()) {
            // Needs a running picture: with frames but neither lock nor video, synchronisation
            // stays on and only the unmute at the end applies. A service that is not TV never gets
            // this step.
            if (frames && !locked && av_video_running == 1) {
                // Frames arrive but never lock to the clock: play them unsynchronised.
                mpeg_a_sync_off();
                mpeg_a_hw_aud_unmute();
                av_audio_started = 1;
            } else if (!frames) {
                zel_send_msg_to_ui_manager(MSG_UI_AV_NO_STREAM, 1, 0, 0, 0, OS_NO_WAIT);
            }
        } else if (!frames) {
            zel_send_msg_to_ui_manager(MSG_UI_AV_NO_STREAM, 1, 0, 0, 0, OS_NO_WAIT);
        }
    }
    stop_watchdog(audio_watchdog);
    if (!mpeg)
        return;
    // Read afresh: frames that arrived since the first read spare the stream a restart and get the
    // sound unmuted instead.
    if (!(dsp_status() & AUD_DSP_FRAMES)) {
        av_trace(0, " audio restart\n");
        post_to_video_task(MSG_MPEG_V_RESTART_AUDIO);
    } else {
        mpeg_a_hw_aud_unmute();
    }
}
