// The video monitor task "mpeg_v": the output standard after a change of picture height, the
// output format and SCART aspect signal, the watchdogs' restarts, and the once-a-second repair
// of stalled video and of the audio decoder.
#include "drv/minta/mpeg_v/mpeg_v_monitor.h"

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/minta/av/av.h"
#include "drv/minta/avsw/avsw.h"
#include "drv/minta/denc/denc.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/decoder_mem_map.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_internal.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "platform/chip_regs/audio.h"
#include "platform/chip_regs/video.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

// Runs a loop that waits on the driver's queue for up to a second: a message changes the output
// standard or restarts a stream, while a wait that ends without one leads to the periodic checks.
// Those first compare the stream's shape and the user's setting with the cached values in monitor
// and send only what differs, then look for stalled video and failing audio. Some audio repairs
// take two passes, linked by audio_restart_pending. Clearing this variable stops the periodic
// checks, but not the message handling or the VCR poll.
uint32_t video_monitor_enabled = 1;

namespace
{

constexpr int RECEIVE_TIMEOUT_MS = 1000;
// Shares no bit with REFUSED_EVENTS; a single shared bit would make mpeg_v_add_notify() refuse the
// whole mask.
constexpr uint32_t EVENT_HANDLER_MASK = 0xC4001008;
// Lies outside the SCART cases 0 to 3, so a cache holding it differs from the next computed case
// and forces a new setup.
constexpr uint8_t UNKNOWN = 0xFF;
constexpr int FORMAT_CHANGE_PAUSE_MS = 1300;
constexpr uint16_t STALL_CHECKS = 4;
constexpr uint16_t NO_AUDIO_UNMUTE_TICK = 3;
constexpr uint16_t NO_AUDIO_RESET_TICK = 5;
constexpr uint32_t NO_PROGRAM = 0xFFFF;

// The values of the display format setting. Their order matters: range tests against
// FORMAT_WIDE_FULL take 0 to 3 as known settings.
constexpr uint8_t FORMAT_CENTER = 0;
constexpr uint8_t FORMAT_LETTERBOX = 1;
constexpr uint8_t FORMAT_FULL = 2;
constexpr uint8_t FORMAT_WIDE_FULL = 3;

constexpr uint8_t PLAY_NONE = 0;
constexpr uint8_t PLAY_FILE = 1;
constexpr uint8_t PLAY_TIME_SHIFT = 2;
constexpr uint8_t PLAY_STATUS_PLAY = 2;

constexpr uint32_t DELAY_NORMAL = 22;
constexpr uint32_t DELAY_LETTERBOX_PAL = 23;

constexpr uint32_t AUDIO_INTERFACE_BITS = 0x700; ///< Audio Control 0 bits 8-10
constexpr uint32_t ADC_CLOCK = 0x10;             ///< Audio Control 1 bit 4
constexpr uint32_t STALLED_STATUS = 0x100;

struct monitor_state {
    // Tested and set under the interrupt lock; a second switch is turned away with -1 instead of
    // waiting.
    uint8_t switch_busy = 0;
    uint8_t scart_case = UNKNOWN;
    uint8_t last_display_format = UNKNOWN;
    // Any nonzero value turns off the window branch of video_check_output_format();
    // drv_video_clear_format_state() sets it back to 0.
    uint8_t window_check = 0;
    // 0 is letterbox 4:3, 1 normal 4:3 and 3 normal 16:9; UNKNOWN makes the next choice send its
    // command.
    uint8_t output_format = 0;
    // Set after a decoder reset. The next repair pass then calls av_restart(), and restart
    // messages for audio are ignored until that is done.
    uint8_t audio_restart_pending = 0;
    uint16_t no_audio_ticks = 0;
    uint32_t last_fifo = 0;
    uint16_t stall_count = 0;
};

monitor_state monitor;

bool debug_audio()
{
    return audio_repair_debug != 0;
}

// ---- Output formats

/// Display Mode bits 1 and 0 and Transp Delay bits 0-7 of one format.
struct format_command {
    const char *name;
    uint32_t mode_bits;
    bool letterbox;
};

constexpr format_command NORMAL_4_3 = {"set_format_normal_monitor_4_3", 0, false};
constexpr format_command LETTERBOX_4_3 = {"set_format_letterbox_monitor_4_3", VID_MODE_LETTERBOX,
                                          true};
constexpr format_command NORMAL_16_9 = {"set_format_nomal_monitor_16_9", VID_MODE_16_9, false};
constexpr format_command LETTERBOX_16_9 = {"set_format_letterbox_monitor_16_9",
                                           VID_MODE_LETTERBOX | VID_MODE_16_9, true};

/// 0, or the failed command's result.
int set_format(const format_command &format, uint32_t display_mode, uint8_t send)
{
    const uint32_t delay =
        format.letterbox && mpeg_v_get_pal_mode() ? DELAY_LETTERBOX_PAL : DELAY_NORMAL;
    {
        const int key = os_enter_critical();
        // The window bit is cleared with the format bits, so choosing any format also leaves
        // window mode. The remaining bits come from the caller's display_mode, not from a fresh
        // read.
        sysDcrSet(VID_REG_DISPLAY_MODE,
                  (display_mode & ~(VID_MODE_LETTERBOX | VID_MODE_WINDOW | VID_MODE_16_9)) |
                      format.mode_bits);
        sysDcrSet(VID_REG_TRANSP_DELAY, (sysDcrGet(VID_REG_TRANSP_DELAY) & ~0xFFu) | delay);
        os_exit_critical(key);
    }
    // Without send the registers are already changed, but the decoder gets no command.
    if (!send)
        return 0;
    // The command sleeps while it waits for the decoder: under the command mutex, not the lock.
    const int rc = mpeg_v_command(VID_CMD_DISPLAY_FORMAT, 0, 0);
    if (rc != 0)
        kernel::printf("%s() failed 2: rc = %d, CMD = 0x%04x\n", format.name, rc,
                       VID_CMD_DISPLAY_FORMAT);
    return rc;
}

/// Trick play goes on in the new format.
void reissue_trick_play(uint8_t status)
{
    // The low digit is the speed: 0x13 resumes fast forward at 3, 0x22 rewind at 2. Any other
    // status just waits out the format change.
    if (status >= 0x11 && status <= 0x14) {
        mpeg_v_hdd_ff(status - 0x10);
    } else if (status >= 0x21 && status <= 0x24) {
        mpeg_v_hdd_rew(status - 0x20);
        mpeg_v_hw_vid_unblank();
    } else {
        os_delay(FORMAT_CHANGE_PAUSE_MS);
    }
}

// ---- Repair

void check_stall()
{
    uint32_t fifo = 0;
    mpeg_v_hw_access_reg(VID_REG_FIFO_DATA, &fifo, 1);
    fifo &= 0xFFFF;
    // Only the low 16 bits are compared. After a reading is stored, four equal ones are tolerated
    // and the fifth counts as a stall; any change starts the count again.
    if (fifo != monitor.last_fifo) {
        monitor.stall_count = 0;
    } else if (++monitor.stall_count > STALL_CHECKS) {
        monitor.stall_count = 0;
        // Only live video is restarted; during playback the count merely starts over.
        if (mpeg_v_play_mode() == PLAY_NONE) {
            if (mpeg_v_debug_level() != 0)
                kernel::printf(" restart MPEG\n");
            // With this at 0, video_audio_repair() and the height announcements do nothing until
            // video is marked as running again.
            av_video_running = 0;
            const uint32_t index = mpeg_v_current_program_index();
            if (index != NO_PROGRAM)
                mpeg_v_restart_program(uint16_t(index));
        }
    }
    monitor.last_fifo = fifo;
}

void check_running_audio()
{
    monitor.no_audio_ticks = 0;
    cchan_update_audio_mode();
    const uint8_t mode = mpeg_v_play_mode();
    // Pause and trick play are left alone; the registers are only judged in normal play or live.
    if (mode != PLAY_NONE && mpeg_v_play_status() != PLAY_STATUS_PLAY)
        return;
    // Compared with the full mask, so one missing bit out of the three is enough to set them all
    // again.
    if ((sysDcrGet(AUD_REG_CONTROL0) & AUDIO_INTERFACE_BITS) != AUDIO_INTERFACE_BITS) {
        if (debug_audio())
            kernel::printf("Enable Audio Interface...\n");
        mpeg_v_change_bits(AUD_REG_CONTROL0, 0, AUDIO_INTERFACE_BITS);
    }
    if (!(sysDcrGet(AUD_REG_CONTROL1) & ADC_CLOCK)) {
        if (debug_audio())
            kernel::printf("ADC Clock Disabled[In Normal Condition]\n");
        mpeg_v_change_bits(AUD_REG_CONTROL1, 0, ADC_CLOCK);
    }
    const uint32_t status = sysDcrGet(AUD_REG_INT_STAT);
    // Repair needs all the error bits at once, or a status of exactly 0x100; a single error bit
    // among several is not enough.
    if ((status & AUD_EVENT_ERRORS) != AUD_EVENT_ERRORS && status != STALLED_STATUS)
        return;
    if (mode != PLAY_NONE) {
        if (debug_audio())
            kernel::printf("PLAY: Audio Repair aud0_isr=0x%08x\n", status);
        mpeg_a_error_reset();
        // Playback needs a second step: the next pass restarts the audio, while live audio gets
        // only the decoder reset.
        monitor.audio_restart_pending = 1;
    } else {
        if (debug_audio())
            kernel::printf("LIVE: Audio Repair aud0_isr=0x%08x\n", status);
        mpeg_a_error_reset();
    }
}

void check_missing_audio()
{
    if (++monitor.no_audio_ticks > NO_AUDIO_RESET_TICK)
        monitor.no_audio_ticks = 0;
    // Counted in passes without audio: 1 and 2 do nothing, 3 tries the clock or the mute, 5 resets
    // the decoder and asks for a restart.
    if (monitor.no_audio_ticks == NO_AUDIO_UNMUTE_TICK && mpeg_a_state == 0) {
        const uint32_t control1 = sysDcrGet(AUD_REG_CONTROL1);
        // One cure per round: with the clock off and the output muted, only the clock is enabled
        // now, and the mute is left for a later round.
        if (!(control1 & ADC_CLOCK)) {
            if (debug_audio())
                kernel::printf("ADC Clock Enable\n");
            mpeg_v_change_bits(AUD_REG_CONTROL1, 0, ADC_CLOCK);
        } else if (control1 & AUD_CTL1_MUTE) {
            if (debug_audio())
                kernel::printf("UnMute\n");
            mpeg_v_change_bits(AUD_REG_CONTROL1, AUD_CTL1_MUTE, 0);
        }
    } else if (monitor.no_audio_ticks == NO_AUDIO_RESET_TICK) {
        monitor.no_audio_ticks = 0;
        if (debug_audio())
            kernel::printf("Audio Repair audio_check_count=%d\n", monitor.no_audio_ticks);
        mpeg_a_error_reset();
        monitor.audio_restart_pending = 1;
    }
}

void handle(const manager_msg &message)
{
    switch (message.code) {
    case MSG_MPEG_V_SIZE_CHANGED:
        // The sender chose this delay: 20 ms after a sequence event, 50 ms after a display
        // extension. The task handles nothing else meanwhile.
        os_delay(int(message.p2));
        if (!mpeg_v_still_shown()) {
            mpeg_v_set_output_standard(int32_t(message.p1));
            mpeg_v_tell_ui_size_changed();
        }
        break;
    case MSG_MPEG_V_RESTART_VIDEO: {
        const uint8_t mode = mpeg_v_play_mode();
        // File and time shift playback feed the decoder themselves, so the live video PID is not
        // started over them.
        if (mode != PLAY_FILE && mode != PLAY_TIME_SHIFT)
            drv_demux_start_video(0, cchan_get_video_pid());
        break;
    }
    case MSG_MPEG_V_RESTART_AUDIO:
        // A pending restart is already due from video_audio_repair(), so a separate start is left
        // out.
        if (!monitor.audio_restart_pending)
            drv_demux_start_audio(0, cchan_get_audio_pid());
        break;
    default:
        break;
    }
}

} // namespace

void mpeg_v_monitor_task(uint32_t)
{
    for (;;) {
        manager_msg message{};
        // Each message begins a new wait, so the checks below run only after a full timeout
        // without one; steady traffic postpones them.
        if (os_receive_msg(qid_mpeg_v, &message, sizeof message, RECEIVE_TIMEOUT_MS) < 0) {
            AK4702_PollVcr();
            if (!mpeg_v_still_shown() && video_monitor_enabled) {
                video_check_output_format(0);
                video_audio_repair();
            }
            continue;
        }
        handle(message);
    }
}

int mpeg_v_set_output_standard(int32_t height)
{
    {
        const int key = os_enter_critical();
        const bool busy = monitor.switch_busy;
        monitor.switch_busy = 1;
        os_exit_critical(key);
        if (busy)
            return -1;
    }
    // Heights 240 and 480 select NTSC; every other value, 288 and 576 among them, selects PAL.
    const bool ntsc = height == 240 || height == 480;
    if (mpeg_v.config) {
        mpeg_v.config->pal_mode = ntsc ? 0 : 1;
        mpeg_v.config->vbi_lines = ntsc ? 0 : 1;
    }
    // The encoder and decoder commands sleep; each takes its own mutex, so the interrupt lock is
    // not held over them.
    denc_init();
    // A failure is only printed. The switch goes on, so the busy flag is still released at the
    // end.
    if (denc_setstat(ntsc ? DENC_NTSC : DENC_PAL) != 0)
        kernel::printf(ntsc ? "denc_setstat() for NTSC mode failed(int denc)\n"
                            : "denc_setstat() for PAL mode failed(int denc)\n\r");
    mpeg_v_hw_reinit();
    {
        const uint32_t msr = sysMsrGet();
        // The saved MSR is written back rather than EE simply set, so interrupts stay off for a
        // caller that had them off. Adding the handler again merges its mask into the existing
        // row, so repeated switches create no duplicates.
        sysMsrSet(msr & ~MSR_EE);
        mpeg_v_add_notify(mpeg_v_event_handler, EVENT_HANDLER_MASK);
        sysMsrSet(msr);
    }
    const int key = os_enter_critical();
    // Recording the height keeps announce() from reporting the same one again.
    mpeg_v.announced_size = uint32_t(height);
    monitor.switch_busy = 0;
    os_exit_critical(key);
    mpeg_v_hw_vid_unblank();
    mpeg_v_update_main_screen();
    return 0;
}

void video_check_output_format(uint32_t)
{
    const uint8_t ar = mpeg_v_display_format_setting();
    const uint8_t st = mpeg_v.stream_16_9;
    if (AK4702_GetVcrStatus() != 0) {
        // While the VCR is active nothing is sent; forgetting the case makes the first check
        // afterwards set up the signal and format again.
        monitor.scart_case = UNKNOWN;
        return;
    }
    if (monitor.window_check == 0 &&
        (sysDcrGet(VID_REG_DISPLAY_MODE) & VID_MODE_WINDOW) == VID_MODE_WINDOW &&
        mpeg_v_play_mode() == PLAY_NONE) {
        // Live video in a window keeps its size. The caches are cleared so that the format is
        // applied anew once the window bit is gone, and a change of aspect only needs the plane
        // shown.
        drv_video_clear_format_state();
        if (mpeg_v.aspect_changed && av_is_stream_running()) {
            kernel::printf("video show :: aspect in zoom\n");
            mpeg_v_hw_vid_unblank();
        }
        mpeg_v.aspect_changed = 0;
        return;
    }
    if (mpeg_v.aspect_changed)
        monitor.scart_case = UNKNOWN;

    uint8_t scart_case = 0;
    uint8_t signal = 0;
    if (st) {
        if (mpeg_v_tv_is_wide())
            return;
        // For a 16:9 stream on a 4:3 TV, setting 3 gives case 3 with signal 1, setting 2 gives
        // case 2 with signal 0, and a setting above 3 counts as 0.
        scart_case = ar <= FORMAT_WIDE_FULL ? ar : FORMAT_CENTER;
        signal = ar == FORMAT_WIDE_FULL ? 1 : 0;
    }
    if (monitor.scart_case == scart_case)
        return;
    monitor.scart_case = scart_case;
    AK4702_SetSlowBlanking(signal);
    video_apply_output_format();
}

void video_apply_output_format()
{
    const uint8_t ar = mpeg_v_display_format_setting();
    const uint8_t st = mpeg_v.stream_16_9;
    if (!mpeg_v.aspect_changed) {
        if (ar == monitor.last_display_format)
            return;
        mpeg_v_hw_vid_blank();
    }

    const uint32_t display_mode = sysDcrGet(VID_REG_DISPLAY_MODE);
    bool changed = false;
    if (!mpeg_v_tv_is_wide()) {
        const format_command *format = nullptr;
        uint8_t output = monitor.output_format;
        // Setting 1 letterboxes either kind of stream. Setting 2 gives normal 16:9 for a 16:9
        // stream but normal 4:3 for a 4:3 one. A setting above 3 picks no format and keeps the
        // current output.
        if (ar == FORMAT_LETTERBOX) {
            format = &LETTERBOX_4_3;
            output = 0;
        } else if (st && (ar == FORMAT_FULL || ar == FORMAT_WIDE_FULL)) {
            format = &NORMAL_16_9;
            output = 3;
        } else if (ar == FORMAT_CENTER || (!st && ar <= FORMAT_WIDE_FULL)) {
            format = &NORMAL_4_3;
            output = 1;
        }
        if (format && output != monitor.output_format) {
            // Remembered only once its command took effect, so a failed one is tried again.
            if (set_format(*format, display_mode, 1) == 0) {
                monitor.output_format = output;
                changed = true;
            }
        } else if (output == 3 && ar != monitor.last_display_format) {
            // Moving between settings 2 and 3 keeps output 3, so no command is sent, but it still
            // counts as a change and gets the pause below.
            changed = true;
        }
    }
    mpeg_v.aspect_changed = 0;
    monitor.last_display_format = ar;

    const uint8_t mode = mpeg_v_play_mode();
    if (changed) {
        if (mode != PLAY_NONE)
            reissue_trick_play(mpeg_v_play_status());
        else
            os_delay(FORMAT_CHANGE_PAUSE_MS);
    }
    // Live video is shown again here; in playback the plane is left to the playback side, apart
    // from the rewind case above.
    if (mode == PLAY_NONE)
        mpeg_v_hw_vid_unblank();
}

// This and the three setters below drop the command's result and do not record the format in
// monitor, so video_apply_output_format() still compares with its own last choice.
void set_format_normal_monitor_4_3(uint32_t display_mode, uint8_t send)
{
    set_format(NORMAL_4_3, display_mode, send);
}

void set_format_letterbox_monitor_4_3(uint32_t display_mode, uint8_t send)
{
    set_format(LETTERBOX_4_3, display_mode, send);
}

void set_format_nomal_monitor_16_9(uint32_t display_mode, uint8_t send)
{
    set_format(NORMAL_16_9, display_mode, send);
}

void set_format_letterbox_monitor_16_9(uint32_t display_mode, uint8_t send)
{
    set_format(LETTERBOX_16_9, display_mode, send);
}

void video_audio_repair()
{
    if (av_video_running != 1)
        return;
    check_stall();
    // Handled before the audio checks and ends the pass, so audio that is just restarting is not
    // judged until the next one.
    if (monitor.audio_restart_pending) {
        if (debug_audio())
            kernel::printf("Restart Audio\n");
        av_restart(0);
        monitor.audio_restart_pending = 0;
        return;
    }
    if (av_audio_started == 1)
        check_running_audio();
    else
        check_missing_audio();
}

void drv_video_clear_format_state()
{
    // Forgetting output_format as well makes the next known choice send its command, even for the
    // format used last.
    monitor.scart_case = UNKNOWN;
    monitor.last_display_format = UNKNOWN;
    monitor.output_format = UNKNOWN;
    monitor.window_check = 0;
}

void drv_video_reset_format_cache()
{
    // Unlike the function above, this keeps output_format, so a format already in effect is not
    // sent again, and it turns the window branch off instead of on.
    monitor.scart_case = UNKNOWN;
    monitor.last_display_format = UNKNOWN;
    monitor.window_check = UNKNOWN;
}
