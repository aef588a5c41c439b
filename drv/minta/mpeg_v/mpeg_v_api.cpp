// The video API: the scaled video window, background colour, wide-screen code, display delay and
// the small operations that screens and managers call.
#include <cstring>

#include "drv/minta/av/av.h"
#include "drv/minta/mpeg_v/decoder_mem_map.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_internal.h"
#include "drv/minta/mpeg_v/mpeg_v_monitor.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "platform/chip_regs/osd.h"
#include "platform/chip_regs/video.h"
#include "platform/cpu/cpu.h"

// Storage for a record of the type that mpeg_v.h calls mpeg_dec_config.
decoder_memory decoder_mem_map;

namespace
{

constexpr uint32_t SCREEN_WIDTH = 720;
constexpr uint32_t BORDER_ON = 0x40000000;
constexpr uint32_t STREAM_BUFFER = 0x80E00000;
constexpr uint8_t FORMAT_LETTERBOX = 1; ///< "4:3 LetterBox"

// Packs two window values into one register word. The mask cuts a negative, wrapped offset down to
// the field's width, so mpeg_v_set_window can pass its differences as they are.
uint32_t fields(uint32_t high, uint32_t low)
{
    return (high & VID_WINDOW_FIELD) << 16 | (low & VID_WINDOW_FIELD);
}

/// x rounded half up, as (x * 10 + 5) / 10 truncated.
uint32_t rounded(double x)
{
    return static_cast<uint32_t>((x * 10 + 5) / 10);
}

void write_window(uint32_t crop, uint32_t offset, uint32_t border, uint32_t scale)
{
    sysDcrSet(VID_REG_CROP_SIZE, crop);
    sysDcrSet(VID_REG_CROP_OFFSET, offset);
    sysDcrSet(VID_REG_SCALE_BORDER, border);
    sysDcrSet(VID_REG_SCALE_SIZE, scale);
}

// Goes through mpeg_v_hw_access_reg, so a number refused there leaves the register as it was.
// Clearing comes before setting: a bit in both masks ends up set.
void change_by_number(uint32_t number, uint32_t clear, uint32_t set)
{
    uint32_t value;
    if (mpeg_v_hw_access_reg(number, &value, 1) != 0)
        return;
    value = (value & ~clear) | set;
    mpeg_v_hw_access_reg(number, &value, 0);
}

/// Clips a source or destination extent to the screen; true when it was clipped.
bool clip(uint32_t position, uint32_t &size, uint32_t screen)
{
    // Testing the size alone first keeps a huge size from wrapping the sum. Position 700 with size
    // 100 on 720 is cut to 20. A position beyond the screen gives a wrapped size, which
    // mpeg_v_set_window discards by its position check.
    if (size <= screen && position + size <= screen)
        return false;
    size = screen - position;
    return true;
}

} // namespace

int mpeg_v_set_window(uint32_t sx, uint32_t sy, uint32_t sw, uint32_t sh, uint32_t dx, uint32_t dy,
                      uint32_t dw, uint32_t dh)
{
    // The scale comes from the requested sizes, before clipping, so a clipped window keeps its
    // magnification. A zero source size with a non-zero destination gives infinity and is refused;
    // 0 by 0 gives NaN, which passes both comparisons and is dealt with by the zero check before
    // the write.
    const double hs = double(dw) / sw;
    const double vs = double(dh) / sh;
    if (hs < 0.0625 || hs > 16 || vs < 0.0625 || vs > 16)
        return -1;
    const uint32_t W = SCREEN_WIDTH;
    const uint32_t H = (sysDcrGet(VID_REG_DISPLAY_MODE) & VID_MODE_PAL) ? 576 : 480;

    // The single | is needed: both calls must run because each may shorten its own extent.
    const bool clipped_h = clip(sx, sw, W) | clip(dx, dw, W);
    const bool clipped_v = clip(sy, sh, H) | clip(dy, dh, H);
    // Offsets count from a centred crop. On 720 pixels a crop of 360 at x 180 gives 0, at x 0
    // gives 180, and further right gives a negative value that fields() masks.
    const uint32_t ox = ((W - sw) >> 1) - sx;
    const uint32_t oy = ((H - sh) >> 1) - sy;
    if (clipped_h) {
        // Refits the pair to the scale after clipping. At scale 1, a source of 720 against a
        // destination cut to 360 is reduced to 360; a source cut to 360 against a destination of
        // 720 shrinks the destination to 360 instead.
        const uint32_t s = rounded(sw * hs);
        if (s > dw)
            sw = rounded(dw / hs);
        else
            dw = s;
    }
    if (clipped_v) {
        const uint32_t s = rounded(sh * vs);
        if (s > dh)
            sh = rounded(dh / vs);
        else
            dh = s;
    }

    // The four registers describe one window, so they are changed within one critical section.
    const int key = os_enter_critical();
    // A start outside the screen or an empty extent is no error: the registers are zeroed, the
    // window bit is still set below and the result is 0.
    if (sx >= W || sy >= H || dx >= W || dy >= H || !sw || !sh || !dw || !dh)
        write_window(0, 0, 0, 0);
    else
        write_window(fields(sw, sh), fields(ox, oy), BORDER_ON | fields(dx, dy), fields(dw, dh));
    os_exit_critical(key);
    mpeg_v_scaling_on();
    return 0;
}

void mpeg_v_reset_window()
{
    // The window is switched off before its registers are zeroed, so the zeros are not applied as
    // a window.
    sysDcrSet(VID_REG_DISPLAY_MODE,
              sysDcrGet(VID_REG_DISPLAY_MODE) & ~(VID_MODE_LETTERBOX | VID_MODE_WINDOW));
    write_window(0, 0, 0, 0);
}

// Window and letterbox exclude each other here. mpeg_v_scaling_off does not bring the letterbox
// bit back.
void mpeg_v_scaling_on()
{
    sysDcrSet(VID_REG_DISPLAY_MODE,
              (sysDcrGet(VID_REG_DISPLAY_MODE) & ~VID_MODE_LETTERBOX) | VID_MODE_WINDOW);
}

void mpeg_v_scaling_off()
{
    sysDcrSet(VID_REG_DISPLAY_MODE, sysDcrGet(VID_REG_DISPLAY_MODE) & ~VID_MODE_WINDOW);
}

void drv_video_set_background(uint8_t y, uint8_t cb, uint8_t cr)
{
    uint32_t mode;
    if (mpeg_v_hw_access_reg(VID_REG_DISPLAY_MODE, &mode, 1) != 0)
        return;
    // Rebuilds the whole upper half word and keeps the mode bits below it. Only the low 4 bits of
    // cb and cr count, the form that mpeg_v_rgb_to_ycbcr delivers.
    mode = (mode & 0xFFFF) | uint32_t(y) << VID_MODE_BACKGROUND_Y_SHIFT |
           uint32_t(cr & 0xF) << VID_MODE_BACKGROUND_CR_SHIFT |
           uint32_t(cb & 0xF) << VID_MODE_BACKGROUND_CB_SHIFT;
    mpeg_v_hw_access_reg(VID_REG_DISPLAY_MODE, &mode, 0);
}

uint8_t drv_video_get_wss_mode()
{
    const uint8_t format = mpeg_v_display_format_setting();
    const bool wide_stream = mpeg_v.stream_16_9;
    // A 4:3 set gets a non-zero code only for a 16:9 stream in a format other than 0. On a wide
    // set a 4:3 stream in format 1 gives 5. Code 3 is not produced.
    if (!mpeg_v_tv_is_wide())
        return wide_stream ? (format == 0 ? 0 : format == 1 ? 1 : 2) : 0;
    if (wide_stream)
        return 4;
    return format == 0 ? 6 : format == 1 ? 5 : 4;
}

// PAL with a non-zero output gives 71 - 8 = 63, written as 0x3F00. The low byte belongs to
// mpeg_v_set_aspect_delay and is kept. mpeg_v_hw_init rewrites the whole register from the record,
// so both bytes last only until the next initialisation.
void mpeg_v_set_display_delay(int video_output)
{
    uint32_t value = mpeg_v_get_pal_mode() ? 71 : 63;
    if (video_output != 0)
        value -= 8;
    sysDcrSet(VID_REG_TRANSP_DELAY, (sysDcrGet(VID_REG_TRANSP_DELAY) & ~0xFF00u) | value << 8);
}

void mpeg_v_set_aspect_delay(uint8_t stream_16_9)
{
    // All three conditions must hold for 23; NTSC gets 22 even with a letterboxed 16:9 stream.
    const bool letterbox = mpeg_v_display_format_setting() == FORMAT_LETTERBOX &&
                           stream_16_9 == 1 && mpeg_v_get_pal_mode();
    sysDcrSet(VID_REG_TRANSP_DELAY,
              (sysDcrGet(VID_REG_TRANSP_DELAY) & ~0xFFu) | (letterbox ? 23 : 22));
}

// Before the first mpeg_v_hw_init there is no record and the answer is 0, the same as for NTSC.
uint32_t mpeg_v_get_pal_mode()
{
    return mpeg_v.config ? mpeg_v.config->pal_mode : 0;
}

void drv_video_unblank()
{
    mpeg_v_hw_vid_unblank();
}

void drv_video_blank(uint32_t)
{
    mpeg_v_hw_vid_blank();
}

void drv_video_clear_still()
{
    // Buffers 0 and 1, each part over its own size.
    for (int i = 0; i < 4; ++i) {
        // Even parts are luma and get 0, odd parts are chroma and get the neutral 128, which
        // together make black. Parts without an address are skipped. Buffer 2 stays untouched,
        // unlike in mpeg_v_clear_frame_buffers.
        if (mpeg_v.frame_parts[i].address)
            std::memset(pointer_to(mpeg_v.frame_parts[i].address), i % 2 ? 128 : 0,
                        mpeg_v.frame_parts[i].size);
    }
}

void drv_video_plane_on()
{
    change_by_number(VID_REG_CONTROL, 0, VID_CONTROL_PLANE);
}

void drv_video_plane_off()
{
    change_by_number(VID_REG_CONTROL, VID_CONTROL_PLANE, 0);
}

void drv_video_cursor_on()
{
    change_by_number(OSD_REG_CURSOR_CONTROL, 0, OSD_GRAPHICS_SHOWN);
}

void drv_video_cursor_off()
{
    change_by_number(OSD_REG_CURSOR_CONTROL, OSD_GRAPHICS_SHOWN, 0);
}

uint8_t drv_video_get_aspect_ratio()
{
    // While a still is shown the stream's aspect does not apply, so the answer is 0 even if the
    // stream is 16:9.
    return mpeg_v_still_shown() ? 0 : mpeg_v.stream_16_9;
}

uint32_t drv_video_get_stream_buffer()
{
    // The buffer is the frame buffers' memory: the decoder must no longer write there.
    mpeg_v_hw_vid_abort();
    return STREAM_BUFFER;
}

void drv_video_restart_av(uint8_t argument)
{
    av_restart(argument);
}

int32_t drv_video_is_clip_on()
{
    return mpeg_v_is_clip_on();
}

void drv_video_window_off(uint8_t)
{
    mpeg_v_reset_window();
    drv_video_clear_format_state();
}

void drv_video_refresh_format()
{
    drv_video_clear_format_state();
}

// ---- Operations without callers in the system

namespace
{

/// Pan offsets in steps of 4 pixels, and Display Mode bits 1-3 before zoom mode.
struct zoom_state {
    int32_t x = 0;
    int32_t y = 0;
    uint8_t saved_mode = 0;
};
zoom_state zoom;

// Goes by the stream's height, not by pal_mode; any height other than 480 is treated as 576 lines.
bool picture_is_ntsc()
{
    return mpeg_v_get_vertical_size() == 480;
}

/// The 2x window over a quarter of the picture, moved by the pan offsets.
int set_zoom_window()
{
    const bool ntsc = picture_is_ntsc();
    const uint32_t height = ntsc ? 480 : 576;
    // For 576 lines and no offset the source is 360 x 288 at (180, 144), scaled by 2 both ways.
    return mpeg_v_set_window(uint32_t(180 + 4 * zoom.x), uint32_t(height / 4 + 4 * zoom.y), 360,
                             height / 2, 0, 0, SCREEN_WIDTH, height);
}

int pan(int32_t dx, int32_t dy)
{
    const int32_t y_limit = picture_is_ntsc() ? 30 : 36;
    const int32_t x = zoom.x + dx, y = zoom.y + dy;
    // The limits are where the quarter meets the picture's edge: 45 * 4 = 180, 36 * 4 = 144 and 30
    // * 4 = 120. A refused step leaves the offsets unchanged.
    if (x < -45 || x > 45 || y < -y_limit || y > y_limit)
        return -1;
    zoom.x = x;
    zoom.y = y;
    return set_zoom_window();
}

} // namespace

int mpeg_v_zoom_pan_up()
{
    return pan(0, -1);
}

int mpeg_v_zoom_pan_down()
{
    return pan(0, 1);
}

int mpeg_v_zoom_pan_left()
{
    return pan(-1, 0);
}

int mpeg_v_zoom_pan_right()
{
    return pan(1, 0);
}

int mpeg_v_zoom_center()
{
    mpeg_v_zoom_reset_offsets();
    return set_zoom_window();
}

void mpeg_v_zoom_get_offsets(int32_t *x, int32_t *y)
{
    *x = zoom.x;
    *y = zoom.y;
}

void mpeg_v_zoom_reset_offsets()
{
    zoom.x = zoom.y = 0;
}

void mpeg_v_zoom_mode_on()
{
    mpeg_v_zoom_reset_offsets();
    const uint32_t mode = sysDcrGet(VID_REG_DISPLAY_MODE);
    // Saved before the window bit is set. A second call without mpeg_v_zoom_mode_off in between
    // saves the bits as they stand by then.
    zoom.saved_mode = uint8_t(mode & 0xE);
    sysDcrSet(VID_REG_DISPLAY_MODE, (mode & ~VID_MODE_LETTERBOX) | VID_MODE_WINDOW);
    sysDcrSet(VID_REG_SCALE_SIZE, sysDcrGet(VID_REG_SCALE_SIZE) & ~0x2u);
    // Clears the low ten bits of each half, where write_window puts dx and dy, and keeps
    // BORDER_ON.
    sysDcrSet(VID_REG_SCALE_BORDER, sysDcrGet(VID_REG_SCALE_BORDER) & 0xFC00FC00);
}

void mpeg_v_zoom_mode_off()
{
    // Restores the mode bits alone; the crop and scale registers keep the last zoom window.
    sysDcrSet(VID_REG_DISPLAY_MODE, (sysDcrGet(VID_REG_DISPLAY_MODE) & ~0xEu) | zoom.saved_mode);
}

int mpeg_v_full_picture_window(uint32_t dx, uint32_t dy, uint32_t dw, uint32_t dh)
{
    // The scale limit of 1/16 makes the smallest accepted destination 45 pixels wide and 36 lines
    // high, or 30 for 480 lines.
    return mpeg_v_set_window(0, 0, SCREEN_WIDTH, picture_is_ntsc() ? 480 : 576, dx, dy, dw, dh);
}

void drv_video_sync_on()
{
    mpeg_v_sync_on();
}

void drv_video_sync_off()
{
    mpeg_v_sync_off();
}

int drv_video_decoder_play()
{
    return mpeg_v_hw_vid_play();
}

int drv_video_decoder_stop()
{
    return mpeg_v_hw_vid_stop();
}

void drv_video_display_control_on()
{
    sysDcrSet(VID_REG_DISPLAY_CONTROL, sysDcrGet(VID_REG_DISPLAY_CONTROL) | 0x6000);
}

void drv_video_display_control_off()
{
    sysDcrSet(VID_REG_DISPLAY_CONTROL, sysDcrGet(VID_REG_DISPLAY_CONTROL) & ~0x6000u);
}

void drv_video_pts_control(uint32_t on)
{
    // Off also clears the other bits: after the 0x30 of mpeg_v_hw_init, off and on again leaves
    // 0x20.
    sysDcrSet(VID_REG_PTS_CONTROL, on ? sysDcrGet(VID_REG_PTS_CONTROL) | 0x20 : 0);
}
