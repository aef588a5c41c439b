// Video decoding modes: play, stop, blank, hold and release, enable and disable, sync, status.
#include "drv/minta/av/av.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_internal.h"
#include "drv/minta/sys/sys.h"
#include "platform/chip_regs/video.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

// Starts and stops the decoder by pairing its commands with register bits, and marks it as playing
// only after a play command succeeded. Stopping holds the display; starting arms a countdown in
// release_count, which the picture interrupt runs down before it lifts the hold. A play also
// registers for the first picture, whose event handler shows the blanked plane again. The
// countdown is set under os_enter_critical(), because the interrupt routine's callbacks change it
// too.
constexpr uint16_t RESET_ALL = 0xF000;
constexpr int STOP_CHECKS = 9;
/// One tick between checks, about 90 ms in all. (os_sleep would make each at least a tick and a
/// millisecond, two ticks, and the wait 180 ms.)
constexpr uint32_t STOP_CHECK_MS = 9;

int command(const char *operation, const char *step, uint32_t number, uint16_t parameter,
            int flag = 0)
{
    const int rc = mpeg_v_command(number, parameter, flag);
    if (rc != 0)
        kernel::printf("%s() failed%s: rc = %d, CMD = 0x%04x\n", operation, step, rc,
                       unsigned(number));
    return rc;
}

} // namespace

// The event handler's unblank writes VID_REG_CONTROL from the interrupt, so an unmasked read and
// write here could undo its change. A bit in both clear and set ends up set.
void mpeg_v_change_bits(uint32_t number, uint32_t clear, uint32_t set)
{
    sys_ext_int_guard masked;
    sysDcrSet(number, (sysDcrGet(number) & ~clear) | set);
}

int mpeg_v_hw_vid_play()
{
    if (mpeg_v.playing)
        return 0;
    // A failure here returns before the run bit or the playing flag is touched.
    if (command("mpeg_v_hw_vid_play", " 1", VID_CMD_RESET_RATE_BUFFER, RESET_ALL) != 0)
        return -1;
    mpeg_v_change_bits(VID_REG_CONTROL, 0, VID_CONTROL_RUN);
    if (command("mpeg_v_hw_vid_play", " 2", VID_CMD_PLAY, 0) != 0)
        return -2; // still stopped: the next play tries again
    mpeg_v.playing = 1;
    mpeg_v_arm_display_release();
    mpeg_v_add_notify(mpeg_v_event_handler, VID_EVENT_FIRST_PICTURE);
    return 0;
}

int mpeg_v_hw_vid_stop()
{
    // Blanked before the command, so the plane is already off if the stop fails; playing then
    // keeps its value.
    mpeg_v_hw_vid_blank();
    if (command("mpeg_v_hw_vid_stop", " ", VID_CMD_STOP, 0) != 0)
        return -1;
    mpeg_v.playing = 0;
    mpeg_v_set_display_hold(VID_MODE_HOLD);
    return 0;
}

int mpeg_v_hw_vid_abort()
{
    // The result is ignored on purpose of the sequence: the run bit is cleared even when the stop
    // command failed.
    mpeg_v_hw_vid_stop();
    mpeg_v_change_bits(VID_REG_CONTROL, VID_CONTROL_RUN, 0);
    return 0;
}

void mpeg_v_hw_vid_blank()
{
    const uint32_t control = sysDcrGet(VID_REG_CONTROL);
    const uint32_t display = sysDcrGet(VID_REG_DISPLAY_CONTROL);
    sysDcrSet(VID_REG_CONTROL, control & ~VID_CONTROL_PLANE);
    sysDcrSet(VID_REG_DISPLAY_CONTROL, display & ~VID_DISPLAY_SHOWN);
}

void mpeg_v_hw_vid_unblank()
{
    const uint32_t control = sysDcrGet(VID_REG_CONTROL);
    const uint32_t display = sysDcrGet(VID_REG_DISPLAY_CONTROL);
    sysDcrSet(VID_REG_CONTROL, control | VID_CONTROL_PLANE);
    sysDcrSet(VID_REG_DISPLAY_CONTROL, display | VID_DISPLAY_SHOWN);
}

void mpeg_v_set_display_hold(uint32_t mask)
{
    if (mask != 0x10 && mask != 0x20 && mask != 0x30)
        return;
    const int key = os_enter_critical();
    mpeg_v.release_count = -1;
    sysDcrSet(VID_REG_DISPLAY_MODE, sysDcrGet(VID_REG_DISPLAY_MODE) | mask);
    os_exit_critical(key);
}

void mpeg_v_arm_display_release()
{
    const int key = os_enter_critical();
    // The count and the row are set under one lock, so no picture event sees the row with an old
    // count. The hold itself is not set here; it comes from the preceding stop or disable.
    mpeg_v.release_count = 1;
    mpeg_v_add_notify(mpeg_v_display_release_event, VID_EVENT_PICTURE);
    os_exit_critical(key);
}

void mpeg_v_display_release_event(uint32_t status)
{
    if (!(status & VID_EVENT_PICTURE) || (status & VID_EVENT_STOP_DONE))
        return;
    // Armed with 1, the first picture handled here only takes the count to 0; the second removes
    // the row, lifts the hold and leaves -1, the idle value.
    if (mpeg_v.release_count == 0) {
        mpeg_v_del_notify(mpeg_v_display_release_event, VID_EVENT_PICTURE);
        sysDcrSet(VID_REG_DISPLAY_MODE, sysDcrGet(VID_REG_DISPLAY_MODE) & ~VID_MODE_HOLD);
    }
    if (mpeg_v.release_count >= 0)
        --mpeg_v.release_count;
}

void mpeg_v_hw_vid_enable()
{
    mpeg_v_change_bits(VID_REG_CONTROL, VID_CONTROL_CLIP, VID_CONTROL_RUN);
    // A nonzero first_enable skips the rate buffer reset once and is used up by it; later calls
    // reset again. A failed reset is only printed, and the play command still follows.
    if (mpeg_v.first_enable == 0)
        command("mpeg_v_hw_vid_enable", " 1", VID_CMD_RESET_RATE_BUFFER, RESET_ALL, 1);
    else
        mpeg_v.first_enable = 0;
    if (command("mpeg_v_hw_vid_enable", " 2", VID_CMD_PLAY, 0) != 0)
        return;
    const int key = os_enter_critical();
    mpeg_v.playing = 1;
    mpeg_v_arm_display_release();
    os_exit_critical(key);
}

void mpeg_v_hw_vid_disable()
{
    mpeg_v_change_bits(VID_REG_CONTROL, 0, VID_CONTROL_FREE_RUN);
    // The result is not checked: playing is cleared and the display held either way. Unlike
    // mpeg_v_hw_vid_stop(), this does not blank the plane.
    command("mpeg_v_hw_vid_disable", " ", VID_CMD_STOP, 0);
    const int key = os_enter_critical();
    mpeg_v.playing = 0;
    sysDcrSet(VID_REG_DISPLAY_MODE, sysDcrGet(VID_REG_DISPLAY_MODE) | VID_MODE_HOLD);
    os_exit_critical(key);
}

void mpeg_v_sync_on()
{
    mpeg_v.sync = 1;
    cchan_pcr_notify_on();
}

void mpeg_v_sync_off()
{
    mpeg_v.sync = 0;
    mpeg_v_change_bits(VID_REG_CONTROL, 0, VID_CONTROL_FREE_RUN);
}

int32_t mpeg_v_is_synced()
{
    return mpeg_v.sync;
}

void mpeg_v_clear_stop_done()
{
    mpeg_v.stop_done = 0;
}

int mpeg_v_hw_ff_wait()
{
    // stop_done is set by the event handler in the interrupt, so call mpeg_v_clear_stop_done()
    // before the stop is requested; a flag left from an earlier stop would end the wait at once.
    for (int check = 0; check < STOP_CHECKS; ++check) {
        if (mpeg_v.stop_done)
            return 0;
        os_task_delay(STOP_CHECK_MS);
    }
    kernel::printf("ff error\n");
    return -1;
}

uint32_t mpeg_v_get_vertical_size()
{
    return mpeg_v.vertical_size;
}

uint8_t mpeg_v_is_stream_16_9()
{
    return mpeg_v.stream_16_9;
}

uint8_t mpeg_v_get_wide_flag()
{
    return mpeg_v.wide_flag;
}

int32_t mpeg_v_is_playing()
{
    return mpeg_v.playing;
}

uint8_t av_is_stream_running()
{
    const int tv = mpeg_v_current_channel_is_tv();
    if (tv < 0)
        return 0;
    // A TV channel is judged by its video and a radio channel by its audio, since radio has no
    // video to run.
    return tv ? av_video_running : av_audio_started;
}
