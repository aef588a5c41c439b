// The photo album's full-picture view and slide show: the picture read from its file and shown by
// the video decoder's still player, zoom and pan through the decoder's window, and the banner's
// periodic work.
#include <cstdio>
#include <cstring>

#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "drv/minta/osd/hal_osd.h"
#include "mw/appl_fs/appl_fs.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/aspect_popup.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/molecule/ui_ev_txt_fld.h"
#include "ui/molecule/ui_ev_txt_list.h"
#include "ui/molecule/ui_mc_pho_abm.h"
#include "ui/molecule/ui_mc_pho_abm_banner.h"
#include "ui/molecule/ui_mc_pho_abm_parts.h"
#include "ui/vela/vela_screen.h"

namespace
{

// The operations' lines in their reports.
constexpr int LINE_SHOW_PICTURE = 3932;
constexpr int LINE_KEY_VIEW = 5092;
constexpr int LINE_VIEW_ENTER = 5309;
constexpr int LINE_VIEW_LEAVE = 5371;
constexpr int LINE_KEY_SLIDE = 8821;
constexpr int LINE_SLIDE_START = 8873;
constexpr int LINE_SLIDE_STOP = 8925;
constexpr int LINE_BANNER_TICK = 9085;
constexpr int LINE_BANNER_SHOW = 9141;
constexpr int LINE_BANNER_HIDE = 9187;
constexpr int LINE_ZOOM = 11339;

// The full picture is 720 by 576; both the source and the destination rectangle start from this
// size.
constexpr int16_t PICTURE_W = 720, PICTURE_H = 576;
// One key press asks for a step of this size. The limits are looser than the zoom window: at zoom
// 4 it stops the pan at 180 across and 144 down, so it is pho_abm_zoom_window that has the last
// word.
constexpr int16_t PAN_X_STEP = 144, PAN_X_LIMIT = 576;
constexpr int16_t PAN_Y_STEP = 115, PAN_Y_LIMIT = 460;
// Steps 1 to 4 cut a smaller part out of the source, 0 is the plain full picture, and -1 and -2
// shrink the destination instead.
constexpr int16_t ZOOM_MOST = 4, ZOOM_LEAST = -2;
constexpr int32_t MESSAGE_MS = 1000;

constexpr uint16_t TEXT_SECOND = 1139, TEXT_SLOWER = 1140, TEXT_FASTER = 1141;
constexpr uint16_t TEXT_START_SHOW = 1142, TEXT_STOP_SHOW = 1143;
constexpr uint16_t TEXT_ZOOM_IN = 1144, TEXT_ZOOM_OUT = 1145;

// The banner's items.
constexpr int16_t ICON_SLIDE_SHOW = 1, ICON_NEXT = 2, ICON_STILL = 4, ICON_PREVIOUS = 6;
// The pan arrows take 3 to 6 in the order left, right, up, down. The STEPS table in
// pho_abm_view_enter and the key arithmetic in pho_abm_key_view both count up from INDICATOR_LEFT,
// so this order must stay the same in all of them.
constexpr int16_t INDICATOR_ZOOM_IN = 1, INDICATOR_ZOOM_OUT = 2, INDICATOR_LEFT = 3;
// A third indicator value beside 0 (off) and 1 (on).
constexpr int16_t INDICATOR_PRESSED = 2;

// Takes an int so that the sum of a pan and a step is compared before it is narrowed to 16 bits.
int16_t clamp(int value, int low, int high)
{
    return int16_t(value < low ? low : value > high ? high : value);
}

// Run for its side effect on pan_x and pan_y, which it pulls back to what the zoom allows; the
// rectangles are dropped.
int zoom_window(pho_abm_object *a)
{
    int16_t sx, sy, sw, sh, dx, dy, dw, dh;
    return pho_abm_zoom_window(a, &sx, &sy, &sw, &sh, &dx, &dy, &dw, &dh);
}

/// Reads the picture of `entry` whole; a code on failure, the buffer the caller's to free.
int read_picture(const pho_list_entry &entry, uint8_t **data, uint32_t *length)
{
    // Nothing has been opened or allocated when this fails, so the function can return at once;
    // the later failures go through the shared close and free below.
    const appl_fs_handle handle = drv_fs_appl_open(entry.file_name, APPL_FS_READ, 0);
    if (handle == -1)
        return 9;
    // The store's size counts the header and the thumbnail in front of the picture.
    const uint32_t size = drv_fs_appl_get_file_size(handle);
    // A file no longer than the offset has no picture behind it. The test also keeps the unsigned
    // subtraction below from wrapping round.
    int code = size <= PHO_PICTURE_OFFSET ? 12 : 0;
    if (code == 0) {
        *length = size - PHO_PICTURE_OFFSET;
        *data = static_cast<uint8_t *>(kernel::malloc(*length));
        if (!*data)
            code = 15;
    }
    // Both calls are compared with the exact value expected, so a short read counts as a failure
    // and a partly filled buffer never reaches the decoder.
    if (code == 0 && (drv_fs_appl_seek(handle, int32_t(PHO_PICTURE_OFFSET), APPL_FS_SEEK_SET) !=
                          int(PHO_PICTURE_OFFSET) ||
                      drv_fs_appl_read(handle, *data, *length) != int(*length)))
        code = 21;
    drv_fs_appl_close(handle);
    // When the size check fails *data has not been written yet, so the caller must pass it in as
    // null; otherwise a stray pointer would be freed here.
    if (code != 0 && *data) {
        kernel::free(*data);
        *data = nullptr;
    }
    return code;
}

/// The banner's title "n/N  name" from the focused rows.
void set_title(pho_abm_object *a)
{
    // A negative row means no focused row on this page; the old title then stays.
    const int r = pho_abm_focus_on_page(a);
    if (r < 0)
        return;
    // The number is the text of the row and the count is pho_file_count, so the third of 27 files
    // reads "3/27  name". A missing row or text becomes an empty string, and an overlong name is
    // cut to the buffer.
    const ui_ev_txt_fld_object *number = ui_ev_txt_list_get_row(a->numbers, r);
    const ui_ev_txt_fld_object *name = ui_ev_txt_list_get_row(a->names, r);
    char title[128];
    std::snprintf(title, sizeof title, "%s/%d  %s", number && number->text ? number->text : "",
                  int(pho_file_count), name && name->text ? name->text : "");
    ui_mc_pho_abm_banner_set_title(a->banner, title);
    // The title is stored even while the banner is hidden; pho_abm_banner_show draws the banner
    // when it comes back.
    if (a->banner_hidden == 0)
        ui_mc_pho_abm_banner_draw(a->banner);
}

/// The full picture over the album: the still plane and the album's region out of sight.
void picture_planes(pho_abm_object *a)
{
    disable_osd_plane(HAL_OSD_KIND_STILL);
    if (a->region)
        a->region->visible = 0;
    pho_abm_update(a);
    enable_video_plane();
}

// The format must take a string and then a double, in that order, as it is handed straight to
// snprintf.
void message(pho_abm_object *a, uint16_t text, const char *format, double value)
{
    char word[128], line[192];
    pho_abm_text(text, word, sizeof word);
    std::snprintf(line, sizeof line, format, word, value);
    pho_abm_message(a, line, MESSAGE_MS);
}

// Shows the interval divided by PHO_SLIDE_STEP, so call it after slide_interval has been changed.
void speed_message(pho_abm_object *a, uint16_t text)
{
    char word[128], second[64], line[256];
    pho_abm_text(text, word, sizeof word);
    pho_abm_text(TEXT_SECOND, second, sizeof second);
    std::snprintf(line, sizeof line, "%s %1d %s", word, a->slide_interval / PHO_SLIDE_STEP, second);
    pho_abm_message(a, line, MESSAGE_MS);
}

// An existing popup region is the sign that help is open; no flag of its own is kept in the album
// object.
void toggle_help(pho_abm_object *a)
{
    if (osd_help_popup_region()) {
        osd_help_popup_delete(1);
        return;
    }
    osd_help_popup_set_mode(HELP_MODE_PHOTOS);
    osd_help_popup_create(HELP_MODE_PHOTOS);
    osd_help_popup_draw();
    pho_abm_update(a);
}

/// Pans by (dx, dy); whether the pan changed once the window kept it inside the picture.
bool pan(pho_abm_object *a, int dx, int dy)
{
    // The old pan is compared after both the clamp and the window correction, so a step against
    // the picture's edge returns false. At zoom 1 a step left from 0 asks for -144, ends at -45
    // and counts as a change; the next one ends at -45 again and does not.
    const int16_t x = a->pan_x, y = a->pan_y;
    a->pan_x = clamp(a->pan_x + dx, -PAN_X_LIMIT, PAN_X_LIMIT);
    a->pan_y = clamp(a->pan_y + dy, -PAN_Y_LIMIT, PAN_Y_LIMIT);
    zoom_window(a);
    return a->pan_x != x || a->pan_y != y;
}

// Moves to the neighbouring picture and shows it through pho_abm_view_enter. The icon stays lit
// while the picture is read and is put out afterwards; on failure the function returns early and
// the icon remains lit.
int change_picture(pho_abm_object *a, int16_t icon, bool forward, int *result)
{
    // The new picture starts unzoomed. This has to come before pho_abm_view_enter, which builds
    // the decoder's window from these fields.
    a->pan_x = a->pan_y = a->zoom = 0;
    ui_mc_pho_abm_banner_set_icon(a->banner, icon, 1);
    int moved = 0;
    const int ok =
        forward ? pho_abm_next_picture(a, &moved, 0) : pho_abm_prev_picture(a, &moved, 0);
    if (!ok)
        return pho_abm_fail(forward ? 11 : 6, LINE_KEY_VIEW);
    if (!pho_abm_view_enter(a, result))
        return pho_abm_fail(forward ? 12 : 10, LINE_KEY_VIEW);
    ui_mc_pho_abm_banner_set_icon(a->banner, icon, 0);
    if (a->banner_hidden == 0)
        ui_mc_pho_abm_banner_draw(a->banner);
    pho_abm_update(a);
    return 1;
}

// Tells which keys make the banner appear. During the slide show the set is much smaller, so that
// other keys leave the picture uncovered.
bool brings_banner(int key, bool slide_show)
{
    if (slide_show)
        return key == RC_INFO || key == RC_PAUSE;
    switch (key) {
    case RC_LEFT:
    case RC_RIGHT:
    case RC_UP:
    case RC_DOWN:
    case RC_INFO:
    case RC_RED:
    case RC_GREEN:
    case RC_PLAY:
    case RC_JUMP_BACK:
    case RC_JUMP_FORWARD:
        return true;
    default:
        return false;
    }
}

// Both key handlers return straight after this call and do not use the album object again.
void leave_album(pho_abm_object *a)
{
    pho_abm_exit(a, nullptr, 1);
    pho_abm_restore_mute();
}

} // namespace

void pho_abm_message(pho_abm_object *a, const char *text, int32_t time_out_ms)
{
    // The handler travels as a 32-bit number, which needs code addresses of that width. Without an
    // album object the popup goes on the global region chain.
    osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(pho_abm_handler), time_out_ms,
                   a ? a->chain : br_region_chain_ptr, 200, 1, text, nullptr, 0,
                   VELA_POPUP_CENTRED);
}

int pho_abm_zoom_window(pho_abm_object *a, int16_t *sx, int16_t *sy, int16_t *sw, int16_t *sh,
                        int16_t *dx, int16_t *dy, int16_t *dw, int16_t *dh)
{
    // Each output is required, even by callers that want just the pan corrected.
    if (!a || !sx || !sy || !sw || !sh || !dx || !dy || !dw || !dh)
        return pho_abm_fail(0, LINE_ZOOM);
    *sx = *sy = *dx = *dy = 0;
    *sw = *dw = PICTURE_W;
    *sh = *dh = PICTURE_H;
    const int16_t z = a->zoom;
    if (z >= 1) {
        // Each zoom step trims 45 from the left and right, and the pan shifts what is left. At
        // zoom 2 with pan 144 the window would be 234 to 774; it is moved back to 180 to 720 and
        // pan_x becomes 90. Writing the correction back keeps the next step from starting beyond
        // the edge.
        int16_t left = int16_t(45 * z + a->pan_x), right = int16_t(left + PICTURE_W - 90 * z);
        if (left < 0) {
            right = int16_t(right - left);
            a->pan_x = int16_t(a->pan_x - left);
            left = 0;
        } else if (right > PICTURE_W) {
            left = int16_t(left + PICTURE_W - right);
            a->pan_x = int16_t(a->pan_x + PICTURE_W - right);
            right = PICTURE_W;
        }
        // The same for height, with 36 trimmed at top and bottom per step; 90 to 72 keeps the 720
        // to 576 proportion. At zoom 2 with pan 115 the window 187 to 619 becomes 144 to 576 and
        // pan_y becomes 72.
        int16_t top = int16_t(36 * z + a->pan_y), bottom = int16_t(top + PICTURE_H - 72 * z);
        if (top < 0) {
            bottom = int16_t(bottom - top);
            a->pan_y = int16_t(a->pan_y - top);
            top = 0;
        } else if (bottom > PICTURE_H) {
            top = int16_t(top + PICTURE_H - bottom);
            a->pan_y = int16_t(a->pan_y + PICTURE_H - bottom);
            bottom = PICTURE_H;
        }
        *sx = left;
        *sy = top;
        *sw = int16_t(right - left);
        *sh = int16_t(bottom - top);
        return 1;
    }
    // From zoom 0 down the whole source is visible, so there is nothing to pan. The destination
    // shrinks around the centre: -1 gives 540 by 432 at (90, 72), -2 gives 360 by 288 at (180,
    // 144), and 0 gives the full size at the origin.
    a->pan_x = a->pan_y = 0;
    *dx = int16_t(-PICTURE_W * z / 8);
    *dy = int16_t(-PICTURE_H * z / 8);
    *dw = int16_t(PICTURE_W - (-PICTURE_W * z / 4));
    *dh = int16_t(PICTURE_H - (-PICTURE_H * z / 4));
    return 1;
}

// Shows the focused file at the current zoom and pan. The checks and the reading come before the
// decoder is touched, so a failure there leaves the previous picture on the screen.
int pho_abm_show_picture(pho_abm_object *a)
{
    if (!a)
        return pho_abm_fail(0, LINE_SHOW_PICTURE);
    const int r = pho_abm_focus_on_page(a);
    if (r < 0)
        return pho_abm_fail(500, LINE_SHOW_PICTURE);
    if (pho_abm_folder_focused(a))
        return pho_abm_fail(501, LINE_SHOW_PICTURE);
    const uint32_t item = a->names->rows[r]->item_id;
    // The item id indexes pho_file_list, so it is held against both the PHO_FILES limit and the
    // number of files currently listed.
    if (item >= PHO_FILES || item >= pho_file_count)
        return pho_abm_fail(6, LINE_SHOW_PICTURE);
    if (!pho_abm_enter_folder(&a->files))
        return pho_abm_fail(7, LINE_SHOW_PICTURE);
    uint8_t *data = nullptr;
    uint32_t length = 0;
    // read_picture frees its own buffer on failure, so its code can be passed on without any
    // clean-up.
    const int code = read_picture(pho_file_list[item], &data, &length);
    if (code)
        return pho_abm_fail(code, LINE_SHOW_PICTURE);
    // The old still is stopped first, then the window is set, and then the new picture starts, so
    // it appears with its own window.
    drv_video_play_clip_off(0);
    if (a->zoom == 0) {
        mpeg_v_reset_window();
    } else {
        int16_t sx, sy, sw, sh, dx, dy, dw, dh;
        if (!pho_abm_zoom_window(a, &sx, &sy, &sw, &sh, &dx, &dy, &dw, &dh)) {
            kernel::free(data);
            return pho_abm_fail(14, LINE_SHOW_PICTURE);
        }
        // None of the eight values is negative: the source is kept inside the picture and the
        // destination offsets come from a zoom of 0 or less. The casts therefore keep them as they
        // are.
        mpeg_v_set_window(uint32_t(sx), uint32_t(sy), uint32_t(sw), uint32_t(sh), uint32_t(dx),
                          uint32_t(dy), uint32_t(dw), uint32_t(dh));
    }
    drv_video_play_clip_on(data, length, 0);
    // Freed as soon as the call returns, which relies on the decoder needing nothing more from the
    // buffer by then.
    kernel::free(data);
    return 1;
}

// Also serves as the refresh after a zoom, a pan or a change of picture, so it must work when the
// view is already open.
int pho_abm_view_enter(pho_abm_object *a, int *result)
{
    if (!a)
        return pho_abm_fail(0, LINE_VIEW_ENTER);
    if (result)
        *result = 0;
    // Corrects the pan for the current zoom before anything is shown; zooming out from 4 to 3, for
    // example, lowers the sideways limit from 180 to 135.
    if (!zoom_window(a))
        return pho_abm_fail(14, LINE_VIEW_ENTER);
    ui_mc_pho_abm_banner_set_icon(a->banner, ICON_SLIDE_SHOW, 0);
    ui_mc_pho_abm_banner_set_icon(a->banner, ICON_STILL, 1);
    set_title(a);
    picture_planes(a);
    // A picture that cannot be shown leaves the last one on the screen; its title is shown all
    // the same.
    if (!pho_abm_show_picture(a))
        pho_abm_fail(9, LINE_VIEW_ENTER);
    ui_mc_pho_abm_banner_set_indicator(a->banner, INDICATOR_ZOOM_IN, a->zoom >= ZOOM_MOST ? 0 : 1);
    ui_mc_pho_abm_banner_set_indicator(a->banner, INDICATOR_ZOOM_OUT,
                                       a->zoom <= ZOOM_LEAST ? 0 : 1);
    static constexpr int16_t STEPS[4][2] = {
        {-PAN_X_STEP, 0}, {PAN_X_STEP, 0}, {0, -PAN_Y_STEP}, {0, PAN_Y_STEP}};
    // Tries a step in each direction and takes it back, lighting an arrow just where the pan would
    // really move. At zoom 0 or less the window forces the pan to zero, so the four arrows go
    // dark.
    for (int k = 0; k < 4; ++k) {
        const int16_t x = a->pan_x, y = a->pan_y;
        const bool moved = pan(a, STEPS[k][0], STEPS[k][1]);
        a->pan_x = x;
        a->pan_y = y;
        ui_mc_pho_abm_banner_set_indicator(a->banner, int16_t(INDICATOR_LEFT + k), moved ? 1 : 0);
    }
    set_title(a);
    a->state = PHO_STATE_VIEW;
    return 1;
}

// Undoes picture_planes: video off, still plane on, album region visible. A failed redraw is
// reported but does not stop the rest, since stopping there would leave the video plane over the
// list.
int pho_abm_view_leave(pho_abm_object *a, int *result)
{
    if (!a)
        return pho_abm_fail(0, LINE_VIEW_LEAVE);
    if (result)
        *result = 0;
    a->state = PHO_STATE_LIST;
    if (!pho_abm_draw(a))
        pho_abm_fail(3, LINE_VIEW_LEAVE);
    drv_video_play_clip_off(0);
    mpeg_v_reset_window();
    disable_video_plane();
    enable_osd_plane(HAL_OSD_KIND_STILL);
    if (a->region)
        a->region->visible = 1;
    pho_abm_update(a);
    // Cleared so that the next picture opened from the list starts at full size.
    a->pan_x = a->pan_y = a->zoom = 0;
    int hidden = 0;
    if (!pho_abm_banner_hide(a, &hidden))
        return pho_abm_fail(15, LINE_VIEW_LEAVE);
    return 1;
}

// *result becomes 1 for a key that no case takes and is otherwise 0; the return value tells
// failure (0) from success.
int pho_abm_key_view(pho_abm_object *a, int key, int *result)
{
    if (!a || !result)
        return pho_abm_fail(0, LINE_KEY_VIEW);
    *result = 0;
    int banner = 0;
    // With the banner up, this key opens or closes the help; with it hidden, the code below brings
    // the banner up instead.
    if (key == RC_INFO && a->banner_hidden == 0) {
        toggle_help(a);
        return 1;
    }
    if (brings_banner(key, false) && !pho_abm_banner_show(a, &banner))
        return pho_abm_fail(1, LINE_KEY_VIEW);
    switch (key) {
    case RC_LEFT:
    case RC_RIGHT:
    case RC_UP:
    case RC_DOWN: {
        // Without magnification the arrows do no more than bring up the banner.
        if (a->zoom < 1)
            break;
        const bool across = key == RC_LEFT || key == RC_RIGHT;
        const int sign = key == RC_LEFT || key == RC_UP ? -1 : 1;
        if (pan(a, across ? sign * PAN_X_STEP : 0, across ? 0 : sign * PAN_Y_STEP)) {
            // This relies on the four arrow key codes being consecutive in the order left, right,
            // up, down. The pressed look lasts until pho_abm_view_enter works out the arrows
            // again.
            ui_mc_pho_abm_banner_set_indicator(a->banner, int16_t(INDICATOR_LEFT + key - RC_LEFT),
                                               INDICATOR_PRESSED);
            if (!pho_abm_view_enter(a, result))
                return pho_abm_fail(across ? 16 : 18, LINE_KEY_VIEW);
        }
        break;
    }
    case RC_OK:
    case RC_DVR:
        if (a->banner_hidden == 0 && !pho_abm_banner_hide(a, &banner))
            return pho_abm_fail(2, LINE_KEY_VIEW);
        return pho_abm_view_leave(a, result) ? 1 : pho_abm_fail(3, LINE_KEY_VIEW);
    case RC_EXIT:
        if (a->banner_hidden == 0)
            pho_abm_banner_hide(a, &banner);
        return 1;
    case RC_RED:
    case RC_GREEN: {
        const bool in = key == RC_RED;
        // At either end of the range the key changes nothing and shows no message.
        if (in ? a->zoom >= ZOOM_MOST : a->zoom <= ZOOM_LEAST)
            break;
        a->zoom = int16_t(a->zoom + (in ? 1 : -1));
        // Each step counts as a quarter: zoom 4 is shown as 2.00 and -2 as 0.50.
        message(a, in ? TEXT_ZOOM_IN : TEXT_ZOOM_OUT, "%s (%1.2f)", 1 + a->zoom / 4.0);
        if (!pho_abm_view_enter(a, result))
            return pho_abm_fail(in ? 13 : 14, LINE_KEY_VIEW);
        break;
    }
    case RC_PLAY: {
        char text[128];
        pho_abm_text(TEXT_START_SHOW, text, sizeof text);
        pho_abm_message(a, text, MESSAGE_MS);
        if (!pho_abm_slide_show_start(a, result))
            return pho_abm_fail(21, LINE_KEY_VIEW);
        break;
    }
    case RC_JUMP_BACK:
    case RC_JUMP_FORWARD:
        if (!change_picture(a, key == RC_JUMP_BACK ? ICON_PREVIOUS : ICON_NEXT,
                            key == RC_JUMP_FORWARD, result))
            return 0;
        break;
    case RC_STOP:
        leave_album(a);
        return 1;
    default:
        *result = 1;
        return 1;
    }
    // The second call sets the idle count back to zero after the work is done, so the banner's
    // full time runs from the end of the action.
    if (brings_banner(key, false) && !pho_abm_banner_show(a, &banner))
        return pho_abm_fail(50, LINE_KEY_VIEW);
    return 1;
}

int pho_abm_slide_show_start(pho_abm_object *a, int *result)
{
    if (!a)
        return pho_abm_fail(0, LINE_SLIDE_START);
    if (result)
        *result = 0;
    // Gives the picture already on the screen a full interval before the first change.
    a->slide_counter = 0;
    a->state = PHO_STATE_SLIDE_SHOW;
    ui_mc_pho_abm_banner_set_icon(a->banner, ICON_SLIDE_SHOW, 1);
    ui_mc_pho_abm_banner_set_icon(a->banner, ICON_STILL, 0);
    if (!ui_mc_pho_abm_banner_draw(a->banner))
        return pho_abm_fail(33, LINE_SLIDE_START);
    pho_abm_update(a);
    return 1;
}

int pho_abm_slide_show_stop(pho_abm_object *a, int *result)
{
    if (!a)
        return pho_abm_fail(0, LINE_SLIDE_STOP);
    if (result)
        *result = 0;
    a->state = PHO_STATE_VIEW;
    ui_mc_pho_abm_banner_set_icon(a->banner, ICON_SLIDE_SHOW, 0);
    ui_mc_pho_abm_banner_set_icon(a->banner, ICON_STILL, 1);
    if (!ui_mc_pho_abm_banner_set_progress(a->banner, 0))
        return pho_abm_fail(10, LINE_SLIDE_STOP);
    ui_mc_pho_abm_banner_draw(a->banner);
    pho_abm_update(a);
    return 1;
}

// Works on the global instance, so it checks that an album exists and that the show is still
// running. A picture that fails to show is passed over, and the show goes on with the next
// interval.
void pho_abm_slide_show_next()
{
    pho_abm_object *a = pho_abm_instance;
    if (!a || a->state != PHO_STATE_SLIDE_SHOW)
        return;
    // Reset before pho_abm_show_picture, which takes its window from these fields.
    a->pan_x = a->pan_y = a->zoom = 0;
    int moved = 0;
    pho_abm_next_picture(a, &moved, 0);
    picture_planes(a);
    pho_abm_show_picture(a);
    set_title(a);
    pho_abm_update(a);
}

int pho_abm_key_slide_show(pho_abm_object *a, int key, int *result)
{
    if (!a || !result)
        return pho_abm_fail(0, LINE_KEY_SLIDE);
    *result = 0;
    // A negative key is the periodic tick. The change comes on the tick after the counter has
    // reached the interval: with an interval of 50, fifty ticks count up and the fifty-first moves
    // on.
    if (key < 0) {
        if (a->slide_counter < a->slide_interval) {
            ++a->slide_counter;
        } else {
            a->slide_counter = 0;
            pho_abm_slide_show_next();
        }
        return 1;
    }
    int banner = 0;
    if (key == RC_INFO && a->banner_hidden == 0) {
        toggle_help(a);
        return 1;
    }
    if (brings_banner(key, true) && !pho_abm_banner_show(a, &banner))
        return pho_abm_fail(1, LINE_KEY_SLIDE);
    switch (key) {
    case RC_OK:
    case RC_DVR:
        // Stopping must come before leaving: the stop sets PHO_STATE_VIEW and the leave then sets
        // PHO_STATE_LIST. The other way round the album would end up in the view state with the
        // list on the screen.
        if (!pho_abm_slide_show_stop(a, result))
            return pho_abm_fail(3, LINE_KEY_SLIDE);
        if (a->banner_hidden == 0 && !pho_abm_banner_hide(a, &banner))
            return pho_abm_fail(2, LINE_KEY_SLIDE);
        if (!pho_abm_view_leave(a, result))
            return pho_abm_fail(6, LINE_KEY_SLIDE);
        // A speed chosen during this show is dropped here, while pausing keeps it for the next
        // start.
        a->slide_interval = PHO_SLIDE_INTERVAL;
        return 1;
    case RC_EXIT:
        if (a->banner_hidden == 0)
            pho_abm_banner_hide(a, &banner);
        return 1;
    case RC_BLUE:
        // At the fastest speed the value is just held and no message appears. In either case the
        // counter restarts, so the new interval is counted from the key press.
        if (a->slide_interval < PHO_SLIDE_FASTEST + 1) {
            a->slide_interval = PHO_SLIDE_FASTEST;
        } else {
            a->slide_interval = int16_t(a->slide_interval - PHO_SLIDE_STEP);
            speed_message(a, TEXT_FASTER);
        }
        a->slide_counter = 0;
        return 1;
    case RC_YELLOW:
        if (a->slide_interval > PHO_SLIDE_SLOWEST - 1) {
            a->slide_interval = PHO_SLIDE_SLOWEST;
        } else {
            a->slide_interval = int16_t(a->slide_interval + PHO_SLIDE_STEP);
            speed_message(a, TEXT_SLOWER);
        }
        a->slide_counter = 0;
        return 1;
    case RC_STOP:
        leave_album(a);
        return 1;
    case RC_PAUSE: {
        char text[128];
        pho_abm_text(TEXT_STOP_SHOW, text, sizeof text);
        pho_abm_message(a, text, MESSAGE_MS);
        // Pausing ends the show but keeps the picture, as the state goes back to the view.
        if (!pho_abm_slide_show_stop(a, result))
            return pho_abm_fail(9, LINE_KEY_SLIDE);
        break;
    }
    default:
        *result = 1;
        return 1;
    }
    if (brings_banner(key, true) && !pho_abm_banner_show(a, &banner))
        return pho_abm_fail(12, LINE_KEY_SLIDE);
    return 1;
}

// Has the parameters of the key handlers, but ignores the key. It runs three separate counts: idle
// time until hiding, the title's refresh, and the progress of the slide.
int pho_abm_banner_tick(pho_abm_object *a, int, int *result)
{
    if (!a)
        return pho_abm_fail(0, LINE_BANNER_TICK);
    if (result)
        *result = 0;
    bool update = false;
    // Hiding is not conditional on the banner being visible, so a hidden banner is hidden again
    // each time the idle count runs out.
    if (a->banner_idle >= a->banner_time) {
        a->banner_idle = 0;
        int hidden = 0;
        if (!pho_abm_banner_hide(a, &hidden))
            return pho_abm_fail(9, LINE_BANNER_TICK);
    } else {
        ++a->banner_idle;
    }
    if (a->banner_refresh_counter >= a->banner_refresh_period) {
        a->banner_refresh_counter = 0;
        if (!ui_mc_pho_abm_banner_refresh_title(a->banner))
            return pho_abm_fail(12, LINE_BANNER_TICK);
        update = true;
    } else {
        ++a->banner_refresh_counter;
    }
    // Progress is redrawn at every tenth count. A counter resting at a multiple of ten, such as 0,
    // comes through here on each call.
    if (a->slide_counter % 10 == 0) {
        // A percentage of the interval: counter 20 of 50 gives 40. The zero case avoids a division
        // by zero, and an interval of -1 yields a negative number instead of a percentage.
        const int progress = a->slide_interval == -1  ? -(a->slide_counter * 100)
                             : a->slide_interval != 0 ? a->slide_counter * 100 / a->slide_interval
                                                      : 0;
        if (!ui_mc_pho_abm_banner_set_progress(a->banner, int16_t(progress)))
            return pho_abm_fail(10, LINE_BANNER_TICK);
        if (a->banner_hidden == 0 && !ui_mc_pho_abm_banner_refresh_progress(a->banner))
            return pho_abm_fail(12, LINE_BANNER_TICK);
        update = true;
    }
    // Title and progress share one screen update, so a tick that changes both costs a single pass.
    if (update)
        pho_abm_update(a);
    return 1;
}

int pho_abm_banner_show(pho_abm_object *a, int *result)
{
    if (!a)
        return pho_abm_fail(0, LINE_BANNER_SHOW);
    if (result)
        *result = 0;
    // Reset even when the banner is already up, so each key that brings the banner also prolongs
    // it.
    a->banner_idle = 0;
    if (a->banner_hidden) {
        a->banner_hidden = 0;
        if (!ui_mc_pho_abm_banner_show(a->banner))
            return pho_abm_fail(10, LINE_BANNER_SHOW);
        if (!ui_mc_pho_abm_banner_draw(a->banner))
            return pho_abm_fail(13, LINE_BANNER_SHOW);
        pho_abm_update(a);
    }
    return 1;
}

int pho_abm_banner_hide(pho_abm_object *a, int *result)
{
    if (!a)
        return pho_abm_fail(0, LINE_BANNER_HIDE);
    if (result)
        *result = 0;
    // Set before the call, so the album treats the banner as hidden even if hiding it reports a
    // failure.
    a->banner_hidden = 1;
    if (!ui_mc_pho_abm_banner_hide(a->banner))
        return pho_abm_fail(10, LINE_BANNER_HIDE);
    pho_abm_update(a);
    return 1;
}
