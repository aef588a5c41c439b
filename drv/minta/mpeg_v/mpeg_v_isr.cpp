// Video events: the notify rows, the interrupt routine and the driver's own event handler.
#include "drv/common/msg/msg.h"
#include "drv/minta/av/av.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_internal.h"
#include "drv/minta/mpeg_v/mpeg_v_monitor.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "platform/chip_regs/uic.h"
#include "platform/chip_regs/video.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint32_t REFUSED_EVENTS = 0x223F4000;
constexpr uint32_t LEVEL3_BIT = 0x80000000u >> mpeg_v_state::INT_LEVEL;
constexpr uint32_t ASPECT_16_9 = 3;
constexpr uint32_t SEQUENCE_DELAY_MS = 20;
constexpr uint32_t EXTENSION_DELAY_MS = 50;

uint32_t rows_mask()
{
    uint32_t mask = 0;
    for (uint32_t i = 0; i < mpeg_v.row_count; ++i)
        mask |= mpeg_v.rows[i].mask;
    return mask;
}

/// The events the callback is registered for; 0 without a row.
uint32_t row_mask(mpeg_v_notify_fn callback)
{
    for (uint32_t i = 0; i < mpeg_v.row_count; ++i)
        if (mpeg_v.rows[i].callback == callback)
            return mpeg_v.rows[i].mask;
    return 0;
}

/// Field heights count as frame heights.
uint32_t normalised(uint32_t height)
{
    return height == 240 ? 480 : height == 288 ? 576 : height;
}

/// Reads the picture height; false when the user data cannot be read.
bool read_height(uint32_t *height)
{
    uint32_t word;
    if (mpeg_v_read_user_word(VID_USER_HEIGHT, &word) != 0)
        return false;
    *height = normalised((word & 0x3FF00000) >> 20);
    mpeg_v.vertical_size = *height;
    return true;
}

/// Hands a new height to the video task while live video runs.
void announce(uint32_t height, uint32_t delay_ms, int step)
{
    if (av_video_running != 1)
        return;
    if (mpeg_v_debug_level() > 1)
        kernel::printf(" vertical_size %d = %ld, %ld\n", step, static_cast<long>(height),
                       static_cast<long>(mpeg_v.announced_size));
    if (height == mpeg_v.announced_size || height == 0)
        return;
    const manager_msg message = {MSG_MPEG_V_SIZE_CHANGED, height, delay_ms, 0, 0, 0};
    os_send_msg(qid_mpeg_v, &message, sizeof message, 0, 0);
    mpeg_v.announced_size = height;
}

} // namespace

int mpeg_v_add_notify(mpeg_v_notify_fn callback, uint32_t mask)
{
    if (!callback || (mask & REFUSED_EVENTS))
        return -1;
    const int key = os_enter_critical();
    uint32_t i = 0;
    while (i < mpeg_v.row_count && mpeg_v.rows[i].callback != callback)
        ++i;
    if (i < mpeg_v.row_count) {
        mpeg_v.rows[i].mask |= mask;
    } else if (mpeg_v.row_count == mpeg_v_state::NOTIFY_ROWS) {
        os_exit_critical(key);
        return -1;
    } else {
        mpeg_v.rows[mpeg_v.row_count++] = {callback, mask};
    }
    sysDcrSet(VID_REG_INT_MASK, sysDcrGet(VID_REG_INT_MASK) | mask);
    os_exit_critical(key);
    return 0;
}

int mpeg_v_del_notify(mpeg_v_notify_fn callback, uint32_t mask)
{
    const int key = os_enter_critical();
    uint32_t i = 0;
    while (i < mpeg_v.row_count && mpeg_v.rows[i].callback != callback)
        ++i;
    if (i == mpeg_v.row_count) {
        os_exit_critical(key);
        return -1;
    }
    mpeg_v.rows[i].mask &= ~mask;
    if (mpeg_v.rows[i].mask == 0) {
        for (; i + 1 < mpeg_v.row_count; ++i)
            mpeg_v.rows[i] = mpeg_v.rows[i + 1];
        mpeg_v.rows[--mpeg_v.row_count] = {};
    }
    sysDcrSet(VID_REG_INT_MASK, rows_mask());
    os_exit_critical(key);
    return 0;
}

const mpeg_v_notify_row *mpeg_v_notify_rows(uint32_t *count)
{
    *count = mpeg_v.row_count;
    return mpeg_v.rows;
}

void mpeg_v_isr(uint32_t)
{
    os_int_enter();
    const uint32_t status = sysDcrGet(VID_REG_INT_STAT);
    // Callbacks may add and delete rows, so the count is read afresh at each step.
    for (uint32_t i = 0; i < mpeg_v.row_count; ++i) {
        const mpeg_v_notify_row row = mpeg_v.rows[i];
        if ((row.mask & status) && row.callback)
            row.callback(status);
    }
    sysDcrSet(UIC_STATUS, LEVEL3_BIT);
    os_int_exit();
}

void mpeg_v_event_handler(uint32_t status)
{
    uint32_t height;
    if (status & VID_EVENT_SEQUENCE) {
        uint32_t word;
        if (!read_height(&height) || mpeg_v_read_user_word(VID_USER_ASPECT, &word) != 0)
            return;
        if (!mpeg_v_still_mode()) {
            const uint32_t code = (word & 0x0F000000) >> 24;
            const uint8_t wide = code == ASPECT_16_9;
            if (wide != mpeg_v.stream_16_9) {
                mpeg_v.aspect_changed = 1;
                mpeg_v_set_aspect_delay(wide);
            }
            mpeg_v.stream_16_9 = wide;
        }
        announce(height, SEQUENCE_DELAY_MS, 1);
    }
    if (status & VID_EVENT_DISPLAY_EXTENSION) {
        if (!read_height(&height))
            return;
        announce(height, EXTENSION_DELAY_MS, 2);
    }
    if (status & VID_EVENT_STILL_DONE) {
        uint32_t size = 0, position = 0;
        mpeg_v_read_user_word(0x100, &size);
        mpeg_v_read_user_word(0x104, &position);
        mpeg_v_still_command_done(size, position);
    }
    if (status & VID_EVENT_PICTURE) {
        if (mpeg_v.release_count == 0) {
            sysDcrSet(VID_REG_DISPLAY_MODE, sysDcrGet(VID_REG_DISPLAY_MODE) & ~VID_MODE_HOLD);
            sysDcrSet(VID_REG_INT_MASK, rows_mask());
        }
        if (mpeg_v.release_count >= 0)
            --mpeg_v.release_count;
    }
    if (status & VID_EVENT_PTS_FAR)
        cchan_update_stc();
    if (status & VID_EVENT_STOP_DONE)
        mpeg_v.stop_done = 1;
    // Only a play's first picture shows the plane: the status that calls the handler for its
    // other events may carry the first picture after a start that is not the driver's (a
    // playback, which keeps the plane blanked until its own timers show it).
    if ((status & VID_EVENT_FIRST_PICTURE) &&
        (row_mask(mpeg_v_event_handler) & VID_EVENT_FIRST_PICTURE)) {
        mpeg_v_hw_vid_unblank();
        mpeg_v_del_notify(mpeg_v_event_handler, VID_EVENT_FIRST_PICTURE);
    }
}

uint32_t mpeg_v_get_announced_size()
{
    return mpeg_v.announced_size;
}

uint8_t mpeg_v_aspect_changed_flag()
{
    return mpeg_v.aspect_changed;
}
