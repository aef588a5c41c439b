// The playback screen's start, its play banner and its play-state icon.
#include <cstdio>
#include <cstring>

#include "drv/common/util/endian.h"
#include "drv/minta/front/front.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/db/settings.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/pxf/pxf.h"
#include "mw/time/time_manager.h"
#include "platform/kernel/kernel.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/aspect_popup.h"
#include "ui/framework/ui.h"
#include "ui/live/banner.h"
#include "ui/live/live.h"
#include "ui/live/osd_flags.h"
#include "ui/live/volume.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/pvr_list.h"
#include "ui/pvr/pvr_play.h"
#include "ui/vela/vela.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

// Draws the playback banner and the small play-state icon into two overlay regions, and decides
// when each is refreshed or taken down. pvr_play_set_kind has to run before pvr_file_play_start,
// which creates the regions, copies the kind into pvr_play and makes the first draw. After that
// the two tick functions count passes: the banner tick redraws through pvr_play_banner_update or
// swaps the banner for the icon, and the icon tick erases the icon. The shared state is pvr_play,
// pvr_play_file_info and the banner and icon bits of osd_display_flags, which have to agree with
// what is in the regions.
pvr_play_state pvr_play = {
    nullptr,       nullptr,       0, 0,       0, 0,       0, 1, 1, 0, 0, 0, 0, 0, 0, 0,
    PVR_NO_MARKER, PVR_NO_MARKER, 0, RC_NONE, 0, nullptr, 0, 0};
pvr_play_file_info_t pvr_play_file_info;

namespace
{

// Colours of the menu palette.
constexpr uint8_t BACKGROUND = 254;
constexpr uint8_t TRANSPARENT = 255;
constexpr uint8_t TITLE = 54;
constexpr uint8_t TIMES = 70;
constexpr uint8_t AB_MARKER = 164;
constexpr uint8_t FRAME_EDGE = 70;
constexpr uint8_t SEGMENT = 150;
constexpr uint8_t SEGMENT_LIT = 54;
constexpr uint8_t INDICATOR[] = {214, 204, 124, 84, 48, 21};

constexpr int32_t BANNER_X = 70, BANNER_W = 580, BANNER_H = 120;
constexpr int32_t BANNER_Y_480 = 310, BANNER_Y_576 = 400;
constexpr int32_t ICON_X = 600, ICON_Y = 70, ICON_W = 68, ICON_H = 64;
constexpr int32_t BAR_W = 300;
constexpr int32_t PASSES_PER_SECOND = 50;
// The icon tick hides the icon once its counter exceeds this, so on the 50th pass of normal play,
// one second at PASSES_PER_SECOND.
constexpr int32_t ICON_PASSES = 49;

// Holds the kind chosen by pvr_play_set_kind until pvr_file_play_start copies it to pvr_play.kind.
// The drawing code reads only the copy.
uint8_t play_kind = 0;

struct box {
    int32_t x, y, w, h;
};
// The dial's segments: top, upper right, lower right, bottom, lower left, upper left.
constexpr box SEGMENTS[] = {{65, 9, 11, 16},  {99, 33, 17, 15}, {99, 76, 15, 15},
                            {62, 93, 12, 17}, {23, 76, 15, 15}, {22, 33, 17, 15}};
// The order has to match SEGMENTS, because draw_dial uses these values as indexes into it.
enum { SEG_TOP, SEG_UPPER_RIGHT, SEG_LOWER_RIGHT, SEG_BOTTOM, SEG_LOWER_LEFT, SEG_UPPER_LEFT };

const char *const SPEED_LABELS[] = {"2x", "4x", "6x", "8x"};

void put_text(Vela_Region *region, int32_t x, int32_t y, const char *text, uint8_t colour)
{
    Vela_GR_Put_Str(x, y, text, colour, region, VELA_DEFAULT_FONT);
}

/// Fills a box of the text's width, 20 high, and draws the text there.
void put_time(Vela_Region *region, int32_t x, int32_t y, uint32_t seconds)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(seconds / 3600),
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    // The old digits are cleared first because the progress is also redrawn without draw_dial
    // wiping the banner. 3725 seconds is drawn as 01:02:05.
    Vela_GR_Draw_Rectangle(region, x, y, dvb_text_get_width(text), 20, BACKGROUND);
    put_text(region, x, y, text, TIMES);
}

// Returns 0 when the clock cannot be read, which looks the same as midnight. A caller that must
// tell them apart passes `known`.
int32_t local_seconds_of_day(bool *known)
{
    uint8_t hour = 0, minute = 0, second = 0;
    const int rc = time_get_local_date_time(nullptr, nullptr, nullptr, nullptr, &hour, &minute,
                                            &second, nullptr);
    if (known)
        *known = rc == 0;
    return rc == 0 ? (hour % 24) * 3600 + (minute % 60) * 60 + second % 60 : 0;
}

// Returns 0 when there is no control block, open file or header, so a non-zero result also proves
// that all three pointers are set.
uint32_t header_duration_ms(const dvr_play_ctrl *control)
{
    if (!control || !control->file || !control->file->header)
        return 0;
    return be32(control->file->header + FH_DURATION_MS);
}

// The status for the dial is pvr_play.shown_status, not the live play status. When it is 0, kind 1
// falls back to play and kind 2 to pause, so the dial still has a segment to light.
uint8_t status_to_show()
{
    uint8_t status = pvr_play.shown_status;
    if (status == 0)
        status = pvr_play.kind == 1 ? PLAY_STATUS_PLAY : pvr_play.kind == 2 ? PLAY_STATUS_PAUSE : 0;
    return status;
}

// Repaints the whole banner, so it wipes title, icons and bar as well and must come before them.
// All segments are drawn dim first and at most one is then painted over in the lit colour.
void draw_dial()
{
    Vela_Region *region = pvr_play.banner;
    Vela_GR_Draw_Rectangle(region, 0, 0, BANNER_W, BANNER_H, BACKGROUND);
    Vela_GR_Draw_Rectangle(region, 0, 0, BANNER_W, 2, FRAME_EDGE);
    Vela_GR_Draw_Rectangle(region, 0, BANNER_H - 2, BANNER_W, 2, FRAME_EDGE);
    Vela_GR_Draw_Rectangle(region, 0, 0, 2, BANNER_H, FRAME_EDGE);
    Vela_GR_Draw_Rectangle(region, BANNER_W - 2, 0, 2, BANNER_H, FRAME_EDGE);
    for (const box &segment : SEGMENTS)
        Vela_GR_Draw_Rectangle(region, segment.x, segment.y, segment.w, segment.h, SEGMENT);
    const uint8_t status = status_to_show();
    int lit = -1;
    const char *centre = nullptr;
    int32_t centre_x = 52, centre_y = 45;
    const uint8_t speed = status & 0x0F;
    // The low four bits are a 1-based step into SPEED_LABELS: 1 gives "2x" and 4 gives "8x". A
    // step outside 1 to 4 leaves the label null, and the fast and slow branches below then light
    // nothing.
    const char *label = speed >= 1 && speed <= 4 ? SPEED_LABELS[speed - 1] : nullptr;
    if (status == PLAY_STATUS_PLAY || status == PLAY_STATUS_PAUSE || status == PLAY_STATUS_FRAME) {
        centre = pvr_play.kind == 1 ? "PVR" : pvr_play.kind == 2 ? "TS" : nullptr;
        lit = status == PLAY_STATUS_PLAY ? SEG_TOP : SEG_BOTTOM;
    } else if (label && (status & 0xF0) == PLAY_FAMILY_FF) {
        centre = label, centre_x = 58, centre_y = 51, lit = SEG_UPPER_RIGHT;
    } else if (label && (status & 0xF0) == PLAY_FAMILY_REW) {
        centre = label, centre_x = 58, centre_y = 51, lit = SEG_UPPER_LEFT;
    } else if (label && (status & 0xF0) == PLAY_FAMILY_SLOW_FORWARD) {
        centre = label, centre_x = 51, centre_y = 51, lit = SEG_LOWER_RIGHT;
    } else if (label && (status & 0xF0) == PLAY_FAMILY_SLOW_REVERSE) {
        centre = label, centre_x = 51, centre_y = 51, lit = SEG_LOWER_LEFT;
    }
    if (centre)
        put_text(region, centre_x, centre_y, centre, TITLE);
    if (lit >= 0) {
        const box &segment = SEGMENTS[lit];
        Vela_GR_Draw_Rectangle(region, segment.x, segment.y, segment.w, segment.h, SEGMENT_LIT);
    }
}

/// A framed symbol of the icon row at x; the next free x.
int32_t put_row_symbol(int32_t x, const char *symbol)
{
    Vela_Region *region = pvr_play.banner;
    Vela_GR_Draw_Rectangle(region, x, 58, 23, 23, SEGMENT);
    Vela_GR_Draw_Rectangle(region, x + 2, 60, 19, 19, BACKGROUND);
    put_text(region, x + 3, 59, symbol, TITLE);
    return x + 27;
}

// Draws a left-to-right row in which each present item pushes the next one along, so nothing
// leaves a hole. It relies on draw_dial having cleared the banner, since it erases nothing itself.
void draw_icons(dvr_play_ctrl *control)
{
    if (pvr_play.kind != 1 || zel_dvr_get_play_mode() == DVR_PLAY_NONE)
        return;
    int32_t x = 165;
    if (control && control->file && control->file->header) {
        const uint8_t *header = control->file->header;
        if (be16(header + RH_AUDIO_COUNT) > 1) {
            put_text(pvr_play.banner, 168, 58, "A", TITLE);
            x = 192;
        }
        if (be16(header + RH_AC3_COUNT) != 0) {
            put_text(pvr_play.banner, x + 5, 58, "D", TITLE);
            x += 27;
        }
        // 0x1FFF is the null-packet PID of an MPEG transport stream, so here it means there is no
        // teletext.
        if (be16(header + RH_TTX_PID) != 0x1FFF) {
            put_text(pvr_play.banner, x + 3, 58, "T", TITLE);
            x += 27;
        }
        if (be16(header + RH_SUBTITLE_COUNT) != 0) {
            put_text(pvr_play.banner, x + 3, 58, "S", TITLE);
            x += 27;
        }
    }
    // The 20-pixel gap separates the letters from the framed symbols and is added only when a
    // letter was drawn. With "A" and "T", x goes 165, 192, 219 and the first frame starts at 239;
    // with no letters it starts at 165.
    int32_t x2 = x < 166 ? x : x + 20;
    if (zel_dvr_get_repeat_state())
        x2 = put_row_symbol(x2, "R");
    if (zel_dvr_get_repeat_ab_state() != PLAY_AB_NONE)
        x2 = put_row_symbol(x2, "AB");
    if (pvr_play_file_info.lock)
        put_row_symbol(x2, "L");
}

// Clears its own strip because it runs on every progress refresh, not only after draw_dial. An
// unreadable clock shows as "--:--".
void draw_title()
{
    Vela_Region *region = pvr_play.banner;
    Vela_GR_Draw_Rectangle(region, 138, 10, 399, 28, BACKGROUND);
    bool known = false;
    const int32_t now = local_seconds_of_day(&known);
    char text[64];
    if (known)
        std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(now / 3600),
                      static_cast<int>(now / 60 % 60));
    else
        std::snprintf(text, sizeof text, "--:--");
    put_text(region, 518, 15, text, TITLE);
    if (pvr_play.kind == 1) {
        std::snprintf(text, sizeof text, "%d %s", pvr_play_get_display_number() + 1,
                      pvr_play_get_file_name());
    } else if (pvr_play.kind == 2) {
        // In time shift the title comes from the current channel, since that is what is being
        // buffered. A null name is replaced because "%s" must not be given a null pointer.
        const uint16_t channel = get_cur_ch_index();
        const char *name = db_get_channel_name(channel);
        std::snprintf(text, sizeof text, "%d %s", db_get_channel_number(channel), name ? name : "");
    } else {
        text[0] = 0;
    }
    Vela_GR_Put_Str_Align(153, 15, text, TITLE, region, VELA_DEFAULT_FONT, 0, 355, 24);
}

uint32_t play_seconds()
{
    uint32_t minutes = 0, seconds = 0;
    zel_dvr_get_play_time(&minutes, &seconds);
    return minutes * 60 + seconds;
}

// Draws position, length, bar, A-B marks and bookmarks for a recording. The entry is reloaded on
// each call, so its length and lock follow changes made during play.
void draw_file_progress(dvr_play_ctrl *control)
{
    if (!control || control->mode == DVR_PLAY_NONE)
        return;
    Vela_Region *region = pvr_play.banner;
    pvr_play_load_file_info();
    const int32_t now = static_cast<int32_t>(play_seconds());
    int32_t shown = pvr_play.seek_preview ? pvr_seek_preview(PVR_SEEK_POSITION, now, control) : now;
    // The first draw after a start shows position 0 and drops the fill and markers of the previous
    // playback. It also returns before the bookmarks, which appear from the second draw on.
    if (pvr_play.first_draw) {
        shown = 0;
        pvr_play.last_fill = 0;
        pvr_play.a_marker = pvr_play.b_marker = PVR_NO_MARKER;
    }
    pvr_play.file_position = shown;
    put_time(region, 483, 58, static_cast<uint32_t>(shown));
    const uint32_t duration = pvr_play_file_info.seconds;
    put_time(region, 483, 86, duration);
    // A recording that reads 0 seconds draws an empty bar and no marks.
    const uint16_t fill =
        duration == 0
            ? 0
            : static_cast<uint16_t>(static_cast<uint64_t>(shown) * BAR_W / duration % BAR_W);
    pvr_list_progress_bar_draw(165, 86, BAR_W, 15, fill, region);
    const uint8_t ab = zel_dvr_get_repeat_ab_state();
    // Each marker is taken once, when the repeat state is first seen to have changed, and then
    // kept as a bar pixel. It uses last_fill, the fill of the previous draw, so last_fill may only
    // be overwritten after this step. Leaving A-B repeat clears both.
    if (ab == PLAY_AB_A && pvr_play.a_marker == PVR_NO_MARKER)
        pvr_play.a_marker = pvr_play.last_fill;
    else if (ab == PLAY_AB_AB && pvr_play.b_marker == PVR_NO_MARKER)
        pvr_play.b_marker = pvr_play.last_fill;
    else if (ab == PLAY_AB_NONE)
        pvr_play.a_marker = pvr_play.b_marker = PVR_NO_MARKER;
    // 172 is the bar's x of 165 plus the 7 pixels of its left cap, so marker 0 lies on the first
    // column of the track.
    for (uint16_t marker : {pvr_play.a_marker, pvr_play.b_marker})
        if (marker != PVR_NO_MARKER)
            Vela_GR_Draw_Rectangle(region, 172 + marker, 89, 2, 15, AB_MARKER);
    pvr_play.last_fill = fill;
    if (pvr_play.first_draw) {
        pvr_play.first_draw = 0;
        return;
    }
    // This length comes from the recording's header, while the bar above uses the entry in
    // pvr_play_file_info. A non-zero total means that the header read below exists.
    const uint32_t total = header_duration_ms(control) / 1000;
    if (total == 0 || !control->file)
        return;
    for (int i = 0; i < PVR_BOOKMARKS; ++i) {
        // The positions are big-endian 32-bit milliseconds that start 4 bytes into the table. Zero
        // marks a free slot, and free slots are skipped rather than ending the loop.
        const uint32_t ms = be32(control->file->header + FH_BOOKMARKS + 4 + 4 * i);
        if (ms == 0)
            continue;
        // A bookmark at 600000 ms in a 3600-second recording gives 600 * 300 / 3600 = 50. The
        // 10-pixel mark is then centred there, from x 217.
        const int32_t m =
            static_cast<int32_t>(static_cast<uint64_t>(ms / 1000) * BAR_W / total % BAR_W);
        Vela_GR_Draw_Rectangle(region, 172 + m - 5, 86, 10, 8, AB_MARKER);
    }
}

// Accepts seconds beyond one day, as a window may end after midnight: 88200 is drawn as 00:30.
void draw_clock(Vela_Region *region, int32_t x, int32_t y, int32_t seconds)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                  static_cast<int>(seconds / 60 % 60));
    put_text(region, x, y, text, TIMES);
}

// Places the buffer on a time-of-day axis: its start is the clock time minus the buffered length,
// and the window's end comes from pvr_time_shift_window_end. Start, position and end may run past
// 86400 and are wrapped only when they are printed.
void draw_time_shift_progress(dvr_play_ctrl *control)
{
    if (!control || control->mode == DVR_PLAY_NONE)
        return;
    Vela_Region *region = pvr_play.banner;
    if (pvr_play.first_draw) {
        pvr_play.first_draw = 0;
        pvr_play.time_shift_position = 0;
    }
    int32_t now = local_seconds_of_day(nullptr);
    const int32_t duration = static_cast<int32_t>(header_duration_ms(control) / 1000);
    // A clock time smaller than the buffered length means the buffer began before midnight. At
    // 00:10 (600) with 1800 seconds buffered, now becomes 87000 and start 85200, which is 23:40.
    // Without this, start would be negative.
    if (now < duration)
        now += 86400;
    const int32_t start = now - duration;
    const int32_t played = static_cast<int32_t>(play_seconds());
    // While paused, this step keeps the later of the stored and the computed position, so the mark
    // does not step back between draws. In other states the position simply follows the play time.
    if (zel_dvr_get_play_status() == PLAY_STATUS_PAUSE)
        pvr_play.time_shift_position = pvr_play.time_shift_position > start + played
                                           ? pvr_play.time_shift_position
                                           : start + played;
    else
        pvr_play.time_shift_position = start + played;
    const int32_t end = pvr_time_shift_window_end(start, now);
    draw_clock(region, 143, 86, start);
    draw_clock(region, 516, 86, end);
    const int32_t window = end - start;
    // The window is at least 5400 seconds, so the division cannot be by zero. 6000 seconds
    // buffered in a 7200-second window fill 250 pixels; the clamp matters once the buffer outgrows
    // the longest window of four hours.
    int32_t fill = pvr_seconds_since(now, start) * BAR_W / window;
    if (fill > BAR_W)
        fill = BAR_W;
    pvr_list_progress_bar_draw(198, 86, BAR_W, 15, static_cast<uint16_t>(fill), region);
    if (pvr_play.seek_preview) {
        const int32_t buffer = pvr_seconds_since(now, start);
        int32_t p = pvr_seek_preview(
            PVR_SEEK_POSITION, pvr_seconds_since(pvr_play.time_shift_position, start), control);
        // Keeps the previewed position at least 10 seconds behind the end of the buffer: with 600
        // seconds buffered, 595 becomes 590. A buffer shorter than 10 seconds gives 0.
        if (p + 10 >= buffer)
            p = buffer >= 10 ? buffer - 10 : 0;
        pvr_play.time_shift_position = start + p;
    }
    int32_t c = pvr_seconds_since(pvr_play.time_shift_position, start) * BAR_W / window;
    if (c > BAR_W - 1)
        c = BAR_W;
    // 205 is the bar's x of 198 plus its 7-pixel left cap, and the mark is centred on the
    // position.
    Vela_GR_Draw_Rectangle(region, 205 + c - 5, 86, 10, 8, AB_MARKER);
    char text[16];
    const int32_t position = pvr_play.time_shift_position % 86400;
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(position / 3600),
                  static_cast<int>(position / 60 % 60), static_cast<int>(position % 60));
    const int32_t w = dvb_text_get_width(text);
    // The time text moves along with the mark, so the strip it travels in is cleared, not just its
    // new place. The left edge allows for half the text at position 0, and the right edge stays at
    // 558 whatever the text's width.
    Vela_GR_Draw_Rectangle(region, 188 - w / 2, 63, w / 2 + 370, 20, BACKGROUND);
    put_text(region, 198 + c - w / 2 + 8, 63, text, TIMES);
}

// The order matters: draw_dial fills the whole banner and would erase the icons and the progress
// if it came later.
void draw_frame_and_all(dvr_play_ctrl *control)
{
    draw_dial();
    draw_icons(control);
    pvr_play_banner_draw_progress(control);
}

// Play and pause are compared as whole values before the families are tested as single bits.
// Returns null when nothing matches, and the caller then draws no symbol.
const char *icon_symbol(uint8_t status)
{
    if (status == PLAY_STATUS_PLAY)
        return ">";
    if (status == PLAY_STATUS_PAUSE)
        return "||";
    if (status & PLAY_FAMILY_SLOW_REVERSE)
        return "<|";
    if (status & PLAY_FAMILY_SLOW_FORWARD)
        return "|>";
    if (status & PLAY_FAMILY_REW)
        return "<<";
    if (status & PLAY_FAMILY_FF)
        return ">>";
    return nullptr;
}

} // namespace

// Both values are seconds of the day, and at most one midnight may lie between them: t = 600 with
// start = 85200 gives 1800. A t already carried past 86400 also works, because it is then not
// below start.
int32_t pvr_seconds_since(int32_t t, int32_t start)
{
    return t >= start ? t - start : t + 86400 - start;
}

// Picks the shortest window, in half-hour steps from 90 minutes to 4 hours, that leaves 5 minutes
// free after `now`; beyond that it stays at 4 hours. For 6000 seconds buffered, k = 5 is the first
// match (6000 > 5100) and the end is start + 7200.
int32_t pvr_time_shift_window_end(int32_t start, int32_t now)
{
    if (now - start <= 5100)
        return start + 5400;
    // The loop always ends: the early return has dealt with 5100 seconds or less, and at k = 5 the
    // limit is exactly start + 5100.
    for (int32_t k = 1;; ++k)
        if (now > start + (240 - 30 * k) * 60 - 300)
            return start + (240 - 30 * (k - 1)) * 60;
}

// Reads pvr_play.kind and pvr_play.control, so both must be set before the entry is loaded. Time
// shift takes the index from the control block, everything else from the list.
uint16_t pvr_play_file_index()
{
    if (pvr_play.kind == 2 && pvr_play.control)
        return pvr_play.control->table_index;
    return pvr_play_get_file_index();
}

void pvr_play_load_file_info()
{
    pvr_play_file_info_t &info = pvr_play_file_info;
    info.file_index = pvr_play_file_index();
    // On failure the length is set to 0, which the file progress draws as an empty bar instead of
    // dividing by a stale value.
    if (drv_fs_get_file_info(info.file_index, info.name, &info.start_time, &info.start_mjd,
                             &info.seconds, &info.lock, &info.scrambled) < 0)
        info.seconds = 0;
}

// For a recording the TV flag is the video PID when the radio/TV value reads 0, otherwise 0; time
// shift sets it to 0. The flag later selects the repeat keys and lets the banner time out. The
// kind reaches the drawing code only at the next pvr_file_play_start.
void pvr_play_set_kind(int kind)
{
    drv_front_send_display("PLAY");
    if (kind == 1) {
        uint16_t pid = 0x1FFF;
        uint8_t video = 0;
        drv_fs_get_file_video_pid(pvr_play_get_file_index(), &pid);
        drv_fs_get_file_radio_tv(pvr_play_get_file_index(), &video);
        pvr_play_set_tv_flag(video == 0 ? pid : 0);
    } else if (kind == 2) {
        pvr_play_set_tv_flag(0);
    }
    play_kind = static_cast<uint8_t>(kind);
}

uint8_t pvr_play_get_kind()
{
    return play_kind;
}

// Returns 1 only when both regions were created. After a 0 one of them may still exist, and
// pvr_play_delete_regions copes with either case.
int pvr_file_play_start(int, int first, dvr_play_ctrl *control)
{
    static const remote_key_code TV_KEYS[] = {RC_LEFT,        RC_RIGHT,     RC_VOLUME_UP,
                                              RC_VOLUME_DOWN, RC_JUMP_BACK, RC_JUMP_FORWARD};
    static const remote_key_code RADIO_KEYS[] = {RC_LEFT, RC_RIGHT, RC_VOLUME_UP, RC_VOLUME_DOWN,
                                                 RC_RED,  RC_GREEN, RC_JUMP_BACK, RC_JUMP_FORWARD};
    // With the flag at 0 the red and green keys repeat too. The counts 6 and 8 are written out and
    // must change together with the arrays.
    if (pvr_play_get_tv_flag())
        drv_front_register_repeat_keys(TV_KEYS, 6);
    else
        drv_front_register_repeat_keys(RADIO_KEYS, 8);
    pvr_play.control = control;
    // Deletes the regions of an earlier start before the pointers are overwritten, so that
    // starting again does not leak them.
    pvr_play_delete_regions();
    const uint32_t lines = mpeg_v_get_vertical_size();
    // The banner is 120 high, so it ends at 430 on a 240- or 480-line picture and at 520 on any
    // other.
    const int32_t y = lines == 240 || lines == 480 ? BANNER_Y_480 : BANNER_Y_576;
    pvr_play.banner =
        Vela_GR_Create_Region(BANNER_X, y, BANNER_W, BANNER_H, 5, 0, br_region_chain_ptr);
    pvr_play.icon =
        Vela_GR_Create_Region(ICON_X, ICON_Y, ICON_W, ICON_H, 0, 0, br_region_chain_ptr);
    for (Vela_Region *region : {pvr_play.banner, pvr_play.icon}) {
        if (!region)
            continue;
        region->visible = 1;
        region->blend = VELA_BLEND_OPAQUE;
        region->colour_key = VELA_TRANSPARENT;
        Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, TRANSPARENT);
    }
    osd_display_flags &= ~OSD_FLAG_PLAY_ICON;
    if (first) {
        pvr_play.first_draw = 1;
        pvr_play.shown_status = 1;
    }
    // The kind must be copied before the entry is loaded, because pvr_play_file_index chooses its
    // source by it.
    pvr_play.kind = play_kind;
    if (pvr_play.kind == 1 || pvr_play.kind == 2)
        pvr_play_load_file_info();
    pvr_play_banner_update(1, 1, control);
    return pvr_play.banner && pvr_play.icon ? 1 : 0;
}

uint8_t pvr_play_banner_shown()
{
    return (osd_display_flags & OSD_FLAG_PLAY_BANNER) ? 1 : 0;
}

// With show 1 it draws the banner and hides the icon; otherwise it erases the banner and, if icon
// is 1 and playback is not stopped, shows the icon instead. A null control means the last one
// given. Only hiding resets banner_counter: the banner tick redraws through the show path, and a
// reset there would stop the timeout from ever being reached.
void pvr_play_banner_update(int show, int icon, dvr_play_ctrl *control)
{
    if (!pvr_play.banner)
        return;
    if (control)
        pvr_play.control = control;
    control = pvr_play.control;
    if (show == 1) {
        pvr_play.status_at_draw = pvr_play.shown_status;
        // Going into or out of single-frame status leaves the banner's contents as they are and
        // only updates the screen, unless force_redraw is set.
        if ((pvr_play.previous_status == PLAY_STATUS_FRAME ||
             pvr_play.shown_status == PLAY_STATUS_FRAME) &&
            !pvr_play.force_redraw) {
            Vela_OSD_Update_Screen(br_region_chain_ptr);
            return;
        }
        draw_frame_and_all(control);
        osd_display_flags |= OSD_FLAG_PLAY_BANNER;
        pvr_play_icon_update(0);
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        return;
    }
    if (pvr_play_banner_shown()) {
        Vela_GR_Draw_Rectangle(pvr_play.banner, 0, 0, BANNER_W, BANNER_H, TRANSPARENT);
        osd_display_flags &= ~OSD_FLAG_PLAY_BANNER;
    }
    if (zel_dvr_get_play_status() != PLAY_STATUS_STOP && icon == 1)
        pvr_play_icon_update(1);
    pvr_play.banner_counter = 0;
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void pvr_play_draw_banner()
{
    pvr_play.banner_counter = 0;
    pvr_play_banner_update(1, 1, pvr_play.control);
}

// Refreshes the moving parts of the banner without redrawing the dial. The bar's area is cleared
// first, with a width that suits the play mode.
void pvr_play_banner_draw_progress(dvr_play_ctrl *control)
{
    if (!pvr_play.banner)
        return;
    Vela_Region *region = pvr_play.banner;
    draw_title();
    const uint8_t mode = zel_dvr_get_play_mode();
    if (mode == DVR_PLAY_FILE) {
        Vela_GR_Draw_Rectangle(region, 165, 86, 398, 22, BACKGROUND);
        draw_file_progress(control);
    } else if (mode == DVR_PLAY_TIME_SHIFT) {
        Vela_GR_Draw_Rectangle(region, 143, 86, 428, 22, BACKGROUND);
        draw_time_shift_progress(control);
    }
    Vela_GR_Draw_Rectangle(region, 152, 48, 416, 5, TRANSPARENT);
    // Six 5-pixel squares at a pitch of 8 span 45 pixels. The offset grows by 10 per draw up to
    // 370, where the last square ends at 567, inside the strip that ends at 568; the next draw
    // starts again from 0.
    if (pvr_play.indicator_offset + 45 > 413)
        pvr_play.indicator_offset = 0;
    else if (zel_dvr_get_play_status() != PLAY_STATUS_PAUSE)
        pvr_play.indicator_offset += 10;
    for (int i = 0; i < 6; ++i)
        Vela_GR_Draw_Rectangle(region, 152 + pvr_play.indicator_offset + 8 * i, 48, 5, 5,
                               INDICATOR[i]);
}

// Draws from the live play status, unlike the dial, which uses shown_status. Both paths reset
// icon_counter, so a newly drawn icon gets its full time. The caller has to update the screen.
void pvr_play_icon_update(uint8_t show)
{
    Vela_Region *region = pvr_play.icon;
    if (!region) {
        kernel::printf("play icon banner is destroy\n");
        return;
    }
    if (!show) {
        Vela_GR_Draw_Rectangle(region, 0, 0, ICON_W, ICON_H, TRANSPARENT);
        pvr_play.icon_counter = 0;
        osd_display_flags &= ~OSD_FLAG_PLAY_ICON;
        return;
    }
    osd_display_flags |= OSD_FLAG_PLAY_ICON;
    Vela_GR_Draw_Rectangle(region, 0, 0, ICON_W, ICON_H, FRAME_EDGE);
    Vela_GR_Draw_Rectangle(region, 2, 2, ICON_W - 4, ICON_H - 4, BACKGROUND);
    const uint8_t mode = zel_dvr_get_play_mode();
    const bool recording = zel_dvr_is_recording() != 0;
    if (mode == DVR_PLAY_FILE || mode == DVR_PLAY_TIME_SHIFT) {
        put_text(region, 7, 23, mode == DVR_PLAY_FILE ? "PVR" : "TS", TITLE);
        // During playback a running recording is only a small square beside the label; "REC" takes
        // the label's place when nothing is played.
        if (recording)
            Vela_GR_Draw_Rectangle(region, 48, 27, 10, 10, 21);
    } else if (recording) {
        put_text(region, 7, 23, "REC", TITLE);
    }
    if (mode != DVR_PLAY_NONE) {
        const uint8_t status = zel_dvr_get_play_status();
        const char *symbol = icon_symbol(status);
        if (symbol) {
            const int32_t w = dvb_text_get_width(symbol);
            put_text(region, (ICON_W - w) / 2 + 3, 3, symbol, TITLE);
        }
        const uint8_t speed = status & 0x0F;
        if ((status & 0xF0) && speed >= 1 && speed <= 4)
            put_text(region,
                     (status & (PLAY_FAMILY_SLOW_FORWARD | PLAY_FAMILY_SLOW_REVERSE)) ? 21 : 26, 40,
                     SPEED_LABELS[speed - 1], TITLE);
    }
    pvr_play.icon_counter = 0;
}

// Counts only in normal play. Any other status holds the counter at 0, so the icon stays up
// through pause and trick play and gets its full time once play resumes.
void pvr_play_icon_tick()
{
    if (!(osd_display_flags & OSD_FLAG_PLAY_ICON) ||
        zel_dvr_get_play_status() != PLAY_STATUS_PLAY) {
        pvr_play.icon_counter = 0;
        return;
    }
    if (++pvr_play.icon_counter <= ICON_PASSES)
        return;
    pvr_play.icon_counter = 0;
    if (osd_get_volume_bar_shown())
        Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
    pvr_play_icon_update(0);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

// Runs once per pass and uses one counter for both the redraw interval and the timeout. The
// counter stands still during pause, so a paused banner does not time out.
void pvr_play_banner_tick(dvr_play_ctrl *control)
{
    if (!pvr_play_banner_shown()) {
        pvr_play.banner_counter = 0;
        return;
    }
    const uint8_t status = zel_dvr_get_play_status();
    if (status != PLAY_STATUS_PAUSE)
        pvr_play.banner_counter++;
    const uint8_t family = status & 0xF0;
    // Passes between redraws: at 50 passes a second, 7 is about 0.14 s for fast play, 15 is 0.3 s
    // and 30 is 0.6 s for slow play, where the position changes least.
    const int32_t interval =
        family == PLAY_FAMILY_FF || family == PLAY_FAMILY_REW                      ? 7
        : family == PLAY_FAMILY_SLOW_FORWARD || family == PLAY_FAMILY_SLOW_REVERSE ? 30
                                                                                   : 15;
    // Only a non-zero TV flag lets the banner time out; radio and time shift keep it up. A timeout
    // setting of 4 gives (4 + 1) * 50 = 250 passes.
    if (pvr_play_get_tv_flag() &&
        pvr_play.banner_counter >= (get_banner_timeout() + 1) * PASSES_PER_SECOND) {
        pvr_play.banner_counter = 0;
        if (osd_get_volume_bar_shown())
            Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
        pvr_play_banner_update(0, 1, control);
        return;
    }
    if (pvr_play.banner_counter % interval != 0)
        return;
    if (zel_dvr_get_repeat_state() && status == PLAY_STATUS_PLAY)
        pvr_play.shown_status = status;
    pvr_play_banner_update(1, 1, control);
}

// May be called with either region missing or twice in a row, since the pointers are set to null.
// Clearing both bits matters because other functions take the banner bit as proof that the region
// exists. The screen is not updated here.
void pvr_play_delete_regions()
{
    for (Vela_Region **region : {&pvr_play.banner, &pvr_play.icon}) {
        if (*region)
            Vela_GR_Delete_Region(*region, br_region_chain_ptr);
        *region = nullptr;
    }
    osd_display_flags &= ~(OSD_FLAG_PLAY_BANNER | OSD_FLAG_PLAY_ICON);
}

void pvr_play_banner_destroy(dvr_play_ctrl *control)
{
    // The seek preview is ended first, while the regions still exist.
    pvr_seek_preview(PVR_SEEK_END, 0, control);
    pvr_play_delete_regions();
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void pvr_play_hide_overlays(uint8_t update, dvr_play_ctrl *control)
{
    // Taken before anything is hidden, as it decides about both the erasing and the screen update
    // below. A set bit also means pvr_play.banner is not null, because the bit is set only after
    // that check and cleared with the regions.
    const bool was_shown = pvr_play_banner_shown();
    osd_rec_mark_hide();
    osd_volume_bar_hide(1);
    if (pvr_play.icon)
        pvr_play_icon_update(0);
    osd_help_popup_delete(0);
    if (was_shown) {
        Vela_GR_Draw_Rectangle(pvr_play.banner, 0, 0, BANNER_W, BANNER_H, TRANSPARENT);
        osd_display_flags &= ~OSD_FLAG_PLAY_BANNER;
    }
    (void)control;
    if (update == 1 && !was_shown)
        Vela_OSD_Update_Screen(br_region_chain_ptr);
}

// One set bit is enough for 0, and the play banner and icon count as well. A new overlay flag has
// to be added to this mask to be noticed here.
uint8_t pvr_no_overlay_shown()
{
    constexpr uint32_t OVERLAYS = OSD_FLAG_BANNER | OSD_FLAG_NO_SIGNAL | OSD_FLAG_SCRAMBLED |
                                  OSD_FLAG_INFO_BOX | OSD_FLAG_REC_MARK | OSD_FLAG_MOVING_POPUP |
                                  OSD_FLAG_MESSAGE_LINE | OSD_FLAG_REC_ICON | OSD_FLAG_PLAY_BANNER |
                                  OSD_FLAG_PLAY_ICON | OSD_FLAG_HELP_POPUP | OSD_FLAG_POPUP;
    return (osd_display_flags & OVERLAYS) ? 0 : 1;
}
