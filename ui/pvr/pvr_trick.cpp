// Trick play, jumps and the seek preview of the playback screen.
#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "drv/minta/front/front_key.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/play/play.h"
#include "mw/pxf/pxf.h"
#include "mw/time/time_manager.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/pvr_play.h"
#include "ui/vela/vela_screen.h"

namespace
{

constexpr uint32_t JUMP_SECONDS = 15;
constexpr int32_t JUMP_WAIT_PASSES = 20;
constexpr int32_t NO_BASE = 0x0F0F0F0F;
constexpr uint32_t AFTER_JUMP_MS = 100;

// Columns: play, pause, fast forward, rewind, slow forward, slow reverse.
constexpr uint8_t TRICK_TABLE[21][6] = {
    {2, 0, 0, 0, 0, 0},
    {0, 3, 0x11, 0x21, 0x41, 0x81},
    {2, 4, 0x11, 0x21, 0x41, 0x81},
    // Rows 3 and 4 belong to no status.
    {0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0},
    {2, 3, 0x12, 0x21, 0x41, 0x81},
    {2, 3, 0x13, 0x21, 0x41, 0x81},
    {2, 3, 0x14, 0x21, 0x41, 0x81},
    {2, 3, 0x11, 0x21, 0x41, 0x81},
    {2, 3, 0x11, 0x22, 0x41, 0x81},
    {2, 3, 0x11, 0x23, 0x41, 0x81},
    {2, 3, 0x11, 0x24, 0x41, 0x81},
    {2, 3, 0x11, 0x21, 0x41, 0x81},
    {2, 3, 0x11, 0x21, 0x42, 0x81},
    {2, 3, 0x11, 0x21, 0x43, 0x81},
    {2, 3, 0x11, 0x21, 0x44, 0x81},
    {2, 3, 0x11, 0x21, 0x41, 0x81},
    {2, 3, 0x11, 0x21, 0x41, 0x82},
    {2, 3, 0x11, 0x21, 0x41, 0x83},
    {2, 3, 0x11, 0x21, 0x41, 0x84},
    {2, 3, 0x11, 0x21, 0x41, 0x81},
};

int column_of_key(uint8_t key)
{
    switch (key) {
    case RC_PLAY:
        return 0;
    case RC_PAUSE:
        return 1;
    case RC_FAST_FORWARD:
        return 2;
    case RC_REWIND:
        return 3;
    case RC_SLOW_FORWARD:
        return 4;
    case RC_SLOW_BACK:
        return 5;
    default:
        return -1;
    }
}

struct seek_state {
    int32_t steps = 0;
    int32_t base = NO_BASE;
    int32_t previewed = 0;
};
seek_state seek;

bool playing_file_or_time_shift()
{
    const uint8_t mode = zel_dvr_get_play_mode();
    return mode == DVR_PLAY_FILE || mode == DVR_PLAY_TIME_SHIFT;
}

uint32_t header_duration_seconds(const dvr_play_ctrl *control)
{
    if (!control || !control->file || !control->file->header)
        return 0;
    return be32(control->file->header + FH_DURATION_MS) / 1000;
}

void jump_by(int32_t offset)
{
    if (offset > 0)
        zel_dvr_jump_forward(static_cast<uint32_t>(offset));
    else if (offset < 0)
        zel_dvr_jump_backward(static_cast<uint32_t>(-offset));
}

/// One step of a held key's preview.
void preview_step(bool back, dvr_play_ctrl *control)
{
    pvr_play.seek_preview = 1;
    if (playing_file_or_time_shift())
        pvr_seek_preview(back ? PVR_SEEK_BACK : PVR_SEEK_FORWARD, 0, control);
}

/// The release of a held key jumps by the previewed offset.
void preview_release(dvr_play_ctrl *control)
{
    if (!playing_file_or_time_shift())
        return;
    jump_by(pvr_seek_preview(PVR_SEEK_END, 0, control));
    os_delay(AFTER_JUMP_MS);
}

} // namespace

uint8_t pvr_play_map_colour_key(uint8_t key)
{
    switch (key) {
    case RC_RED:
        return RC_REWIND;
    case RC_GREEN:
        return RC_FAST_FORWARD;
    case RC_YELLOW:
        return RC_SLOW_BACK;
    case RC_BLUE:
        return RC_SLOW_FORWARD;
    case RC_WHITE:
        return PVR_KEY_AB;
    default:
        return key;
    }
}

int pvr_trick_row_of_status(uint8_t status)
{
    if (status == 0)
        return 0;
    if (status == PLAY_STATUS_PLAY)
        return 1;
    if (status == PLAY_STATUS_PAUSE)
        return 2;
    const uint8_t speed = status & 0x0F;
    if (speed < 1 || speed > 4)
        return -1;
    switch (status & 0xF0) {
    case PLAY_FAMILY_FF:
        return 4 + speed;
    case PLAY_FAMILY_REW:
        return 8 + speed;
    case PLAY_FAMILY_SLOW_FORWARD:
        return 12 + speed;
    case PLAY_FAMILY_SLOW_REVERSE:
        return 16 + speed;
    default:
        return -1;
    }
}

uint8_t pvr_trick_next_status(uint8_t key)
{
    if (!playing_file_or_time_shift())
        return 0;
    const int row = pvr_trick_row_of_status(zel_dvr_get_play_status());
    const int column = column_of_key(key);
    if (row < 0 || column < 0)
        return 0;
    return TRICK_TABLE[row][column];
}

void pvr_jump_key_tick(uint8_t key, uint8_t previous, dvr_play_ctrl *)
{
    if (key == RC_REPEAT) {
        pvr_play.jump_pending = 0;
        pvr_play.jump_wait = 0;
        return;
    }
    if (!pvr_play.jump_pending)
        return;
    if (key != RC_NONE && key != previous) {
        pvr_play.jump_pending = 0;
        pvr_play.jump_wait = 0;
        return;
    }
    if (key != RC_NONE)
        return;
    if (++pvr_play.jump_wait < JUMP_WAIT_PASSES)
        return;
    const uint8_t status = zel_dvr_get_play_status();
    if (status == PLAY_STATUS_PLAY || status == PLAY_STATUS_PAUSE) {
        if (previous == RC_JUMP_BACK)
            zel_dvr_jump_backward(JUMP_SECONDS);
        else if (previous == RC_JUMP_FORWARD)
            zel_dvr_jump_forward(JUMP_SECONDS);
        pvr_play_draw_banner();
    }
    pvr_play.jump_pending = 0;
    pvr_play.jump_wait = 0;
}

int32_t pvr_seek_preview(uint8_t command, int32_t base, dvr_play_ctrl *control)
{
    const uint8_t mode = zel_dvr_get_play_mode();
    if (mode == DVR_PLAY_NONE)
        return 0;
    switch (command) {
    case PVR_SEEK_BACK:
        seek.steps--;
        return seek.previewed;
    case PVR_SEEK_FORWARD:
        seek.steps++;
        return seek.previewed;
    case PVR_SEEK_END: {
        seek.steps = 0;
        pvr_play.seek_preview = 0;
        const int32_t offset = seek.base == NO_BASE ? 0 : seek.previewed - seek.base;
        seek.base = NO_BASE;
        return offset;
    }
    case PVR_SEEK_POSITION:
        break;
    default:
        return seek.previewed;
    }
    if (mode != DVR_PLAY_FILE && mode != DVR_PLAY_TIME_SHIFT)
        return seek.previewed;
    if (seek.base == NO_BASE)
        seek.base = base;
    int32_t limit = 0;
    int32_t step = 0;
    if (mode == DVR_PLAY_FILE) {
        limit = static_cast<int32_t>(pvr_play_file_info.seconds);
        step = limit / 100;
    } else {
        limit = static_cast<int32_t>(header_duration_seconds(control));
        uint8_t hour = 0, minute = 0, second = 0;
        time_get_local_date_time(nullptr, nullptr, nullptr, nullptr, &hour, &minute, &second,
                                 nullptr);
        int32_t now = hour * 3600 + minute * 60 + second;
        if (now < limit)
            now += 86400;
        const int32_t start = now - limit;
        step = (pvr_time_shift_window_end(start, now) - start) / 100;
    }
    if (step < 1)
        step = 1;
    int32_t position = seek.base + seek.steps * step;
    if (position < 1)
        position = 0;
    if (position >= limit)
        position = limit - 10 > 0 ? limit - 10 : 0;
    seek.previewed = position;
    return position;
}

void pvr_play_trick_key(uint8_t key, uint8_t repeat)
{
    dvr_play_ctrl *control = pvr_play.control;
    const uint8_t ab_state = zel_dvr_get_repeat_ab_state();
    if (pvr_play_get_tv_flag() == 0 && key != RC_PLAY && key != RC_PAUSE) {
        const uint8_t status = zel_dvr_get_play_status();
        if (key == RC_SLOW_FORWARD || key == RC_SLOW_BACK) {
            if (status != PLAY_STATUS_PLAY && status != PLAY_STATUS_PAUSE)
                return;
            if (key == RC_SLOW_FORWARD)
                zel_dvr_jump_forward(JUMP_SECONDS);
            else
                zel_dvr_jump_backward(JUMP_SECONDS);
            pvr_play_draw_banner();
            return;
        }
        if (ab_state == PLAY_AB_AB)
            return;
        pvr_play.banner_counter = 0;
        if (repeat == 1) {
            preview_step(key == RC_REWIND, control);
            pvr_play_banner_draw_progress(control);
            Vela_OSD_Update_Screen(br_region_chain_ptr);
        } else if (repeat == 2) {
            preview_release(control);
        }
        return;
    }
    if (ab_state == PLAY_AB_AB && key != RC_PLAY && key != RC_PAUSE)
        return;
    const uint8_t next = pvr_trick_next_status(key);
    if (next == 0) {
        pvr_play.shown_status = zel_dvr_get_play_status();
        return;
    }
    pvr_play.shown_status = next;
    pvr_play_draw_banner();
    zel_dvr_set_play_action(next, 0, 0);
}

void pvr_play_jump_key(uint8_t key, uint8_t repeat)
{
    dvr_play_ctrl *control = pvr_play.control;
    if (zel_dvr_get_repeat_ab_state() == PLAY_AB_AB)
        return;
    if (repeat == 0) {
        if (pvr_play_get_tv_flag() == 0)
            return;
        pvr_play.banner_counter = 0;
        pvr_play.jump_pending = 1;
        pvr_play.jump_wait = 0;
        return;
    }
    if (zel_dvr_get_play_status() != PLAY_STATUS_PLAY)
        return;
    pvr_play.banner_counter = 0;
    if (repeat == 1) {
        preview_step(key == RC_JUMP_BACK, control);
        if (!pvr_play_banner_shown())
            pvr_play_banner_update(1, 1, control);
        else
            pvr_play_banner_draw_progress(control);
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        return;
    }
    preview_release(control);
}
