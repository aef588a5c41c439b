// Still pictures and clips: the clip buffer and queue, the clip player, the one-shot player and
// the decoder's still plane.
#include "drv/minta/mpeg_v/mpeg_v_still.h"

#include <cstring>
#include <initializer_list>

#include "drv/common/os/os.h"
#include "drv/minta/av/av.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_internal.h"
#include "platform/chip_regs/video.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

// The queue length register carries flags in its top bits and the byte count below them. A last
// part of 1000 bytes is written as 0xC00003E8.
constexpr uint32_t QUEUE_VALID = 0x80000000;
constexpr uint32_t QUEUE_LAST = 0x40000000;
constexpr uint32_t QUEUE_BUSY = 0x20000000;
constexpr uint32_t QUEUE_END = QUEUE_VALID | QUEUE_LAST;
constexpr uint32_t CLIP_RUN = VID_CONTROL_CLIP | VID_CONTROL_RUN;
// Parameter of the rate-buffer reset on the way back to live video in mpeg_v_play_clip_off(); the
// other resets here pass 0.
constexpr uint16_t RESET_LIVE = 0x8000;
constexpr int IDLE_POLL_MS = 2;
// 250 polls 2 ms apart give the queue about half a second; the 100 state polls of 10 ms below give
// a still-plane command about one second.
constexpr int IDLE_POLLS = 250;
constexpr int STATE_POLL_MS = 10;
constexpr int STATE_POLLS = 100;
constexpr int MODE_RETRY_MS = 50;
constexpr int SETTLE_MS = 100;
constexpr uint32_t CLIP_LINES = 576;
constexpr int32_t NO_ENTRY = -1;
constexpr uint16_t NO_CHANNEL_VIDEO_PID = 0x100;

// The still plane goes from SP_OFF to SP_STARTING and, for each picture, from SP_READY through
// SP_DISPLAYING and SP_DISPLAYED back to SP_READY. The task sets the state before it waits; the
// completion event makes the steps to SP_READY after a start and to SP_DISPLAYED.
enum sp_state : int32_t { SP_OFF, SP_STARTING, SP_READY, SP_DISPLAYING, SP_DISPLAYED };

// The rectangle a picture covers, as the decoder reported it, kept so that mpeg_v_delete_sp() can
// clear just that area. `free` 0 means taken, and a zeroed record therefore counts as taken until
// free_entries() has run.
struct sp_entry {
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
    uint8_t free;
};

struct still_state {
    // Bytes now in the clip buffer; also the offset at which the next push without reset
    // continues.
    uint32_t fill = 0;
    int32_t clip_on = 0;
    // The control register as it was before the clip bits went in; mpeg_v_play_clip_off() writes
    // it back.
    uint32_t saved_control = 0;
    uint32_t saved_display_mode = 0;
    uint32_t saved_playing = 0;
    uint8_t clip_setup = 0;
    // Volatile because the completion event changes it at interrupt level while wait_state() polls
    // it from a task.
    volatile int32_t sp_state = SP_OFF;
    int32_t sp_current = NO_ENTRY;
    sp_entry entries[16] = {};
};

still_state still;

/// A command with up to four parameters, under the decoder command mutex.
int command(uint32_t number, std::initializer_list<uint16_t> parameters, int flag)
{
    // Held over the parameters and the command word together, so that no other user of the lock
    // can put its own parameters in between.
    os_wait_semaphore(mpeg_v.command_lock, OS_WAIT_FOREVER);
    int rc = 0;
    uint16_t index = 0;
    for (const uint16_t value : parameters) {
        // A parameter that is not taken ends the loop with -2, and the command is then not sent,
        // as it would run with incomplete parameters. The lock is released in either case.
        if (mpeg_v_hw_set_cmd_param(index++, value, MPEG_V_POLLS) != 0) {
            rc = -2;
            break;
        }
    }
    if (rc == 0)
        rc = mpeg_v_hw_send_cmd(uint16_t(number << 1), MPEG_V_POLLS, flag);
    os_signal_semaphore(mpeg_v.command_lock);
    return rc;
}

// Hands `rc` through unchanged, so a command can be sent, reported and tested in one expression.
// It knows no quiet mode: a failed command is printed even when the caller asked for silence.
int reported(const char *what, int rc, uint32_t number)
{
    if (rc != 0)
        kernel::printf("%s: rc = %d, CMD = 0x%04x\n", what, rc, unsigned(number));
    return rc;
}

void clear_queue()
{
    sysDcrSet(VID_REG_CLIP_QUEUE_ADDR, 0);
    sysDcrSet(VID_REG_CLIP_QUEUE_LEN, 0);
}

/// 0 once the queue is idle, -1 after 250 polls.
int wait_idle()
{
    for (int poll = 0; poll < IDLE_POLLS; ++poll) {
        if (mpeg_v_clip_done())
            return 0;
        os_task_delay(IDLE_POLL_MS);
    }
    // One more look after the last delay, as the queue may have become idle during it.
    return mpeg_v_clip_done() ? 0 : -1;
}

/// 0 once the completion event has set the state, -1 after 100 polls.
int wait_state(int32_t wanted)
{
    for (int poll = 0; poll < STATE_POLLS; ++poll) {
        if (still.sp_state == wanted)
            return 0;
        os_task_delay(STATE_POLL_MS);
    }
    return still.sp_state == wanted ? 0 : -1;
}

// Taken from the output mode now set in the decoder, not from the stream's height.
uint32_t screen_lines()
{
    return (sysDcrGet(VID_REG_DISPLAY_MODE) & VID_MODE_PAL) ? 576 : 480;
}

void free_entries()
{
    for (sp_entry &entry : still.entries)
        entry.free = 1;
}

// Records a failed step without ending the sequence. `result` becomes -1 even when nothing is
// printed, and replaces an earlier command result such as -2.
void note(int quiet, const char *text, int &result)
{
    if (!quiet)
        kernel::printf("%s", text);
    result = -1;
}

} // namespace

// ---- What the rest of the driver asks

void mpeg_v_still_reset()
{
    free_entries();
    still.sp_state = SP_OFF;
    still.sp_current = NO_ENTRY;
}

// Follows the clip player alone; pictures on the still plane and the one-shot player do not set
// clip_on.
uint8_t mpeg_v_still_mode()
{
    return still.clip_on ? 1 : 0;
}

uint8_t mpeg_v_still_shown()
{
    return still.clip_on ? 1 : 0;
}

// The event does not say which command ended, so the state decides; in states other than the two
// waiting ones it is ignored. The upper halves hold x and width, the lower ones y and height:
// position 0x00F00020 is x 240, y 32.
void mpeg_v_still_command_done(uint32_t size, uint32_t position)
{
    if (still.sp_state == SP_STARTING) {
        still.sp_state = SP_READY;
    } else if (still.sp_state == SP_DISPLAYING) {
        if (still.sp_current >= 0 && still.sp_current < 16) {
            sp_entry &entry = still.entries[still.sp_current];
            entry = {uint16_t(position >> 16), uint16_t(position), uint16_t(size >> 16),
                     uint16_t(size), 0};
        }
        // Set after the record is filled, because mpeg_v_display_sp() goes on as soon as it sees
        // this state.
        still.sp_state = SP_DISPLAYED;
    }
}

int32_t mpeg_v_is_clip_on()
{
    return still.clip_on;
}

void mpeg_v_set_clip_setup(uint8_t setup)
{
    still.clip_setup = setup;
}

// ---- Clip primitives

int mpeg_v_push_clip_data(const uint8_t *data, uint32_t length, int reset)
{
    if (length == 0)
        return -1;
    // The old content is given up before the size check, so a push with reset that is too long
    // leaves the buffer empty. A push of length 0 returns earlier and leaves it as it was.
    if (reset)
        still.fill = 0;
    if (still.fill + length > mpeg_v.rate_buffer.size)
        return -1;
    std::memmove(pointer_to<uint8_t>(mpeg_v.rate_buffer.address + still.fill), data, length);
    still.fill += length;
    return 0;
}

int mpeg_v_flush_clip_data(int last)
{
    // With nothing in the buffer no queue word is written and decoding is not started, yet the
    // result is 0.
    if (still.fill == 0)
        return 0;
    const uint32_t word = still.fill | QUEUE_VALID | (last ? QUEUE_LAST : 0);
    sysDcrSet(VID_REG_CLIP_QUEUE_ADDR, 0);
    // The word is written again until the register reads back with QUEUE_VALID; decoding is
    // switched on after that, when the queue has data. `fill` stays as it is, so the next part
    // needs a push with reset.
    do
        sysDcrSet(VID_REG_CLIP_QUEUE_LEN, word);
    while (!(sysDcrGet(VID_REG_CLIP_QUEUE_LEN) & QUEUE_VALID));
    mpeg_v_change_bits(VID_REG_CONTROL, 0, CLIP_RUN);
    return 0;
}

int mpeg_v_clip_done()
{
    return (sysDcrGet(VID_REG_CLIP_QUEUE_LEN) & QUEUE_BUSY) ? 0 : 1;
}

// ---- The clip player

int mpeg_v_play_clip_on(const uint8_t *data, uint32_t length, int quiet)
{
    if (length == 0 || still.clip_on)
        return -1;
    if (mpeg_v_channel_count() == 0)
        av_start_video(NO_CHANNEL_VIDEO_PID);
    still.clip_on = 1;
    av_stop_video();
    os_wait_semaphore(mpeg_v_live_av_sem, OS_WAIT_FOREVER);

    if (mpeg_v.vertical_size != CLIP_LINES) {
        mpeg_v.vertical_size = mpeg_v.announced_size = CLIP_LINES;
        // Tried again every 50 ms until it succeeds, so the clip is not loaded before the output
        // has 576 lines.
        while (mpeg_v_set_output_standard(CLIP_LINES) != 0) {
            if (!quiet)
                kernel::printf("video mode change fail retry\n");
            os_delay(MODE_RETRY_MS);
        }
    }

    still.saved_playing = uint32_t(mpeg_v.playing);
    clear_queue();
    const uint32_t control = sysDcrGet(VID_REG_CONTROL);
    sysDcrSet(VID_REG_CONTROL, (control | CLIP_RUN) & ~VID_CONTROL_PLANE);

    int result = 0;
    if (still.clip_setup == 1) {
        result = reported("mpeg_v_play_clip_on() failed",
                          command(VID_CMD_RESET_RATE_BUFFER, {0}, 1), VID_CMD_RESET_RATE_BUFFER);
        result =
            reported("mpeg_v_play_clip_on() failed", command(VID_CMD_CLIP, {0}, 0), VID_CMD_CLIP);
    }
    // The buffer must not be overwritten while the decoder is still reading queued data from it.
    if (wait_idle() != 0)
        note(quiet, "mpeg_v_clip_done() timeout\r\n", result);

    const uint32_t part_size = mpeg_v.rate_buffer.size;
    // Before the decoder's start-up there is no rate buffer to take the clip in.
    if (part_size == 0) {
        note(quiet, "mpeg_v_push_clip_data() failed\r\n", result);
        // Skips the loop below, which could never advance with parts of size 0.
        length = 0;
    }
    // Feeds the clip in parts of at most the buffer's size. With a buffer of 1000 bytes, 2500
    // bytes go as 1000, 1000 and 500. Exactly 2000 bytes go as two parts, the second already
    // marked last, so no empty part follows.
    for (uint32_t offset = 0; length > 0;) {
        const bool last = offset + part_size >= length;
        const uint32_t part = last ? length - offset : part_size;
        if (mpeg_v_push_clip_data(data + offset, part, 1) != 0)
            note(quiet, "mpeg_v_push_clip_data() failed\r\n", result);
        if (mpeg_v_flush_clip_data(last ? 1 : 0) != 0)
            note(quiet, "mpeg_v_flush_clip_data() failed\r\n", result);
        // Each part is copied over the one before it, so the queue has to be idle before the next
        // pass.
        if (wait_idle() != 0)
            note(quiet, "mpeg_v_clip_done() timeout\r\n", result);
        if (last)
            break;
        offset += part;
    }

    mpeg_v_hw_vid_unblank();
    os_delay(SETTLE_MS);
    mpeg_v_change_bits(VID_REG_DISPLAY_MODE, 0, VID_MODE_HOLD);
    still.saved_display_mode = sysDcrGet(VID_REG_DISPLAY_MODE);
    still.saved_control = control;
    os_signal_semaphore(mpeg_v_live_av_sem);
    return result;
}

int mpeg_v_play_clip_off(int quiet)
{
    if (!still.clip_on)
        return -1;
    os_wait_semaphore(mpeg_v_live_av_sem, OS_WAIT_FOREVER);
    // Two writes: the first leaves out the clip, free-run and plane bits, the second puts back
    // those that the saved word contains.
    sysDcrSet(VID_REG_CONTROL,
              still.saved_control & ~(VID_CONTROL_CLIP | VID_CONTROL_FREE_RUN | VID_CONTROL_PLANE));
    sysDcrSet(VID_REG_CONTROL, still.saved_control);
    // If video was not playing when the clip came on, the registers are restored but no decoding
    // is started.
    if (still.saved_playing) {
        mpeg_v.playing = 0;
        if (mpeg_v_hw_vid_play() != 0 && !quiet)
            kernel::printf("mpeg_v_hw_vid_play() failed\r\n");
        // The still stays in the frame buffer until the next service's picture is shown: the
        // plane stays blanked until the live video's start shows that picture, not from the first
        // picture decoded on, which would bring the still back under the new banner for a while.
        mpeg_v_del_notify(mpeg_v_event_handler, VID_EVENT_FIRST_PICTURE);
        mpeg_v_hw_vid_blank();
    }
    mpeg_v_change_bits(VID_REG_DISPLAY_MODE, VID_MODE_HOLD,
                       still.saved_display_mode & VID_MODE_HOLD);
    const int rc =
        reported("mpeg_v_play_clip_off() failed",
                 command(VID_CMD_RESET_RATE_BUFFER, {RESET_LIVE}, 0), VID_CMD_RESET_RATE_BUFFER);
    os_signal_semaphore(mpeg_v_live_av_sem);
    // Cleared last, so until live video is back a new clip is refused and still mode is reported.
    still.clip_on = 0;
    return rc;
}

// ---- The one-shot player

int mpeg_v_play_clip(const uint8_t *data, uint32_t length, uint32_t seconds, int quiet)
{
    if (length == 0)
        return -1;
    const bool decoding = mpeg_v.playing;
    clear_queue();
    const uint32_t control = sysDcrGet(VID_REG_CONTROL);
    int result = 0;
    if (decoding) {
        // Cleared before the stop command, so that the wait below ends on this stop and not on an
        // earlier one.
        mpeg_v_clear_stop_done();
        reported("mpeg_v_play_clip() failed 1", command(VID_CMD_STOP, {0}, 0), VID_CMD_STOP);
        if (mpeg_v_hw_ff_wait() != 0) {
            if (!quiet)
                kernel::printf("mpeg_v_hw_ff_wait() #2 failed\n");
            result = -1;
        }
    }
    sysDcrSet(VID_REG_CONTROL, (control | CLIP_RUN) & ~VID_CONTROL_PLANE);
    // Failures of these commands are printed but do not change the returned result.
    reported("mpeg_v_play_clip() failed 2", command(VID_CMD_RESET_RATE_BUFFER, {0}, 1),
             VID_CMD_RESET_RATE_BUFFER);
    reported("mpeg_v_play_clip() failed 3", command(VID_CMD_CLIP, {0}, 0), VID_CMD_CLIP);

    if (mpeg_v_push_clip_data(data, length, 1) != 0)
        note(quiet, "mpeg_v_push_clip_data() failed\n", result);
    clear_queue();
    mpeg_v_flush_clip_data(1);
    if (wait_idle() != 0)
        note(quiet, "mpeg_v_clip_done() timeout\n", result);

    // The plane bit was taken out before loading and returns only now, so the loading itself is
    // not shown.
    sysDcrSet(VID_REG_CONTROL, control | VID_CONTROL_CLIP | VID_CONTROL_PLANE);
    os_delay(SETTLE_MS);
    // Read before the hold bit goes in, so that the last write of the function also ends the hold.
    const uint32_t display_mode = sysDcrGet(VID_REG_DISPLAY_MODE);
    sysDcrSet(VID_REG_DISPLAY_MODE, display_mode | VID_MODE_HOLD);
    os_delay(int(seconds * 1000));

    mpeg_v_clear_stop_done();
    reported("mpeg_v_play_clip() failed 4", command(VID_CMD_STOP, {0}, 1), VID_CMD_STOP);
    mpeg_v_hw_ff_wait();
    reported("mpeg_v_play_clip() failed 5", command(VID_CMD_RESET_RATE_BUFFER, {0}, 0),
             VID_CMD_RESET_RATE_BUFFER);
    sysDcrSet(VID_REG_CONTROL, control);
    if (decoding) {
        mpeg_v.playing = 0;
        if (mpeg_v_hw_vid_play() != 0) {
            if (!quiet)
                kernel::printf("mpeg_v_hw_vid_play() failed\n");
            result = -1;
        }
    }
    sysDcrSet(VID_REG_DISPLAY_MODE, display_mode);
    return result;
}

// ---- The still plane

int mpeg_v_init_sp()
{
    // In any state but SP_OFF the call returns at once and sends nothing, so the pictures already
    // placed stay.
    if (still.sp_state != SP_OFF)
        return 0;
    mpeg_v_clear_stop_done();
    if (reported("mpeg_v_init_sp() failed 1", command(VID_CMD_STOP, {0}, 0), VID_CMD_STOP))
        return -1;
    mpeg_v_hw_ff_wait();
    mpeg_v_change_bits(VID_REG_CONTROL, 0, CLIP_RUN);
    mpeg_v_change_bits(VID_REG_DISPLAY_MODE, VID_MODE_HOLD, 0);
    if (reported("mpeg_v_init_sp() failed 2", command(VID_CMD_RESET_RATE_BUFFER, {0}, 1),
                 VID_CMD_RESET_RATE_BUFFER))
        return -2;
    mpeg_v_clear_all_buffers();
    // Set before the command goes out, because the completion can arrive before command() returns.
    // In state SP_OFF the event would be ignored and the wait below would time out.
    still.sp_state = SP_STARTING;
    if (reported("mpeg_v_init_sp() failed 3", command(VID_CMD_STILL_START, {0}, 0),
                 VID_CMD_STILL_START))
        return -3;
    return wait_state(SP_READY);
}

int mpeg_v_display_sp(int32_t x, int32_t y, const uint8_t *data, uint32_t length, int32_t *index,
                      int check)
{
    if (still.sp_state != SP_READY)
        return -1;
    // The limits themselves are allowed: x 720 passes and 721 does not. Without `check` the
    // coordinates are just cut to 16 bits for the command.
    if (check && (x < 0 || x > 720 || y < 0 || uint32_t(y) > screen_lines()))
        return -1;
    // Takes the lowest free record. It is not marked taken here but in
    // mpeg_v_still_command_done(), so a show command that fails leaves it free.
    int32_t found = NO_ENTRY;
    for (int32_t i = 0; i < 16 && found == NO_ENTRY; ++i) {
        if (still.entries[i].free)
            found = i;
    }
    if (found == NO_ENTRY)
        return -1;
    *index = found;
    clear_queue();
    if (reported("mpeg_v_display_sp() failed",
                 command(VID_CMD_STILL_SHOW, {uint16_t(x), uint16_t(y)}, 0), VID_CMD_STILL_SHOW))
        return -2;
    // Set before the data is queued, so that the completion event finds the state and the record
    // it has to fill.
    still.sp_current = found;
    still.sp_state = SP_DISPLAYING;
    clear_queue();
    if (mpeg_v_push_clip_data(data, length, 1) != 0)
        return -1;
    // Not marked as the last part; the end word is written by mpeg_v_sp_off() when the plane is
    // left.
    mpeg_v_flush_clip_data(0);
    if (wait_state(SP_DISPLAYED) != 0)
        return -1;
    still.sp_state = SP_READY;
    return 0;
}

int mpeg_v_delete_sp(int32_t index)
{
    if (still.sp_state != SP_READY)
        return -1;
    // Starts as the whole screen, which is what index -1 deletes: 0, 0, 720, 576 on a 576-line
    // output. An index narrows it to that picture's record.
    uint16_t x = 0, y = 0, width = 720, height = uint16_t(screen_lines());
    if (index != -1) {
        if (index < 0 || index >= 16 || still.entries[index].free)
            return -1;
        const sp_entry &entry = still.entries[index];
        x = entry.x;
        y = entry.y;
        width = entry.width;
        height = entry.height;
    }
    if (reported("mpeg_v_delete_sp() failed 2",
                 command(VID_CMD_STILL_DELETE, {x, y, width, height}, 0), VID_CMD_STILL_DELETE))
        return -2;
    // Records are given back only after the decoder took the command; on failure they still
    // describe what is on the screen.
    if (index == -1)
        free_entries();
    else
        still.entries[index].free = 1;
    return 0;
}

int mpeg_v_sp_off()
{
    // A length of 0 with the valid and last flags ends the queue without adding data.
    sysDcrSet(VID_REG_CLIP_QUEUE_LEN, QUEUE_END);
    free_entries();
    reported("mpeg_v_sp_off() failed 1", command(VID_CMD_RESET_RATE_BUFFER, {0}, 1),
             VID_CMD_RESET_RATE_BUFFER);
    reported("mpeg_v_sp_off() failed 2", command(VID_CMD_STOP, {0}, 0), VID_CMD_STOP);
    mpeg_v_change_bits(VID_REG_CONTROL, VID_CONTROL_CLIP, 0);
    still.sp_state = SP_OFF;
    reported("mpeg_v_sp_off() failed 3", command(VID_CMD_PLAY, {0}, 0), VID_CMD_PLAY);
    return 0;
}

// Places the pictures on a diagonal, the last at (240, 240). It needs all sixteen records free,
// and leaves the plane on for the caller to end with mpeg_v_sp_off().
int mpeg_v_sp_test(const uint8_t *data, uint32_t length)
{
    if (mpeg_v_init_sp() != 0) {
        kernel::printf("mpeg_v_init_sp() failed\r\n");
        return -1;
    }
    for (int32_t i = 0; i < 16; ++i) {
        int32_t index = 0;
        if (mpeg_v_display_sp(16 * i, 16 * i, data, length, &index, 1) != 0) {
            kernel::printf("mpeg_v_display_sp() failed\r\n");
            return -1;
        }
    }
    return 0;
}

// ---- Video API

int drv_video_play_clip_on(const uint8_t *data, uint32_t length, int mode)
{
    // The flag is not cleared after the clip, so later direct calls of mpeg_v_play_clip_on() get
    // the set-up too.
    mpeg_v_set_clip_setup(1);
    return mpeg_v_play_clip_on(data, length, mode);
}

int drv_video_play_clip_off(uint32_t quiet)
{
    return mpeg_v_play_clip_off(int(quiet));
}
