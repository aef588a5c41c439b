// The MP3 playing overlay: the banner at the bottom of the picture with the controls, the file
// name and the clock, the repeat states with the next file, the progress line, and its handler
// with the player keys, the seek preview and the player's stop notice.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "mw/db/settings.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/time/time_manager.h"
#include "ui/fonts/vela_font.h"
#include "ui/framework/aspect_popup.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/live/livetv_channel.h"
#include "ui/live/osd_flags.h"
#include "ui/live/volume.h"
#include "ui/media/media.h"
#include "ui/media/mp3_pictures.h"
#include "ui/media/mp3_player.h"
#include "ui/media/mp3_screens.h"
#include "ui/media/mp3_table.h"
#include "ui/menu/init_list.h"
#include "ui/pvr/pvr_play.h"
#include "ui/vela/vela.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// Colours of the menu palette.
constexpr uint8_t BACKGROUND = 254;
constexpr uint8_t TRANSPARENT = 255;
constexpr uint8_t TITLE_TEXT = 27;
constexpr uint8_t NORMAL_TEXT = 70;
constexpr uint8_t AB_MARKER = 164;
constexpr uint8_t DOTS[6] = {214, 204, 124, 84, 48, 21};

constexpr int32_t BANNER_X = 70, BANNER_Y = 400, BANNER_W = 580, BANNER_H = 120;
constexpr int32_t BANNER_DEPTH = 5;
constexpr uint16_t NO_MARKER = 0xFFFF;
constexpr uint32_t REFRESH_PASSES = 4;
constexpr uint8_t PREVIEW_IDLE_LIMIT = 10;
constexpr uint32_t LONGEST_STEP = 5;
constexpr int16_t SKIP_SECONDS = 15;

enum icon : uint8_t {
    ICON_PLAY = 0,
    ICON_PAUSE = 1,
    ICON_FAST_FORWARD = 2,
    ICON_REWIND = 3,
    ICON_SKIP_FORWARD = 4,
    ICON_SKIP_BACK = 5,
};
enum skip : uint8_t { SKIP_NONE = 0, SKIP_PREVIOUS = 1, SKIP_NEXT = 2 };

struct placed_icon {
    int32_t x, y;
    const Vela_Bitmap *normal, *lit;
};
// By icon number: play, pause, fast forward, rewind, skip forward, skip back.
const placed_icon ICONS[6] = {
    {65, 9, &mp3_icon_play, &mp3_icon_play_lit},
    {62, 93, &mp3_icon_pause, &mp3_icon_pause_lit},
    {99, 33, &mp3_icon_fast_forward, &mp3_icon_fast_forward_lit},
    {22, 33, &mp3_icon_rewind, &mp3_icon_rewind_lit},
    {99, 76, &mp3_icon_skip_forward, &mp3_icon_skip_forward_lit},
    {23, 76, &mp3_icon_skip_back, &mp3_icon_skip_back_lit},
};

struct banner_state {
    Vela_Region *region;
    uint32_t refresh_counter;
    uint8_t last_key;
    uint8_t preview_on;
    uint16_t preview_time;
    uint32_t preview_step;
    uint8_t repeat_count;
    uint8_t preview_idle;
    uint8_t skip_direction;
    uint8_t stop_to_live;
    uint8_t icon;
    uint16_t a_marker, b_marker;
    uint16_t shown_time;
    int32_t activity;
};
banner_state banner = {nullptr,   0, RC_NONE,   0,         0,         0, 0, 0,
                       SKIP_NONE, 0, ICON_PLAY, NO_MARKER, NO_MARKER, 0, 0};

void update()
{
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void hide_volume_bar()
{
    if (osd_get_volume_bar_shown())
        osd_volume_bar_hide(0);
}

bool help_shown()
{
    return osd_help_popup_region() != nullptr;
}

void put_cut(int32_t x, int32_t y, const char *text, uint8_t colour, int32_t width)
{
    if (text && width > 0)
        Vela_GR_Put_Str_Align(x, y, text, colour, banner.region, VELA_DEFAULT_FONT, 0, width, 24);
}

// ---- Drawing

void draw_controls()
{
    Vela_Region *region = banner.region;
    Vela_GR_Put_Bitmap(0, 0, region, &mp3_banner_left);
    Vela_GR_Put_Horizontal_Bar(150, 0, 417, BANNER_H, region, &mp3_banner_middle,
                               &mp3_banner_middle);
    Vela_GR_Put_Bitmap(567, 0, region, &mp3_banner_right);
    for (const placed_icon &i : ICONS)
        Vela_GR_Put_Bitmap(i.x, i.y, region, i.normal);
    Vela_GR_Put_Bitmap(52, 51, region, &mp3_centre);
    const placed_icon &lit = ICONS[banner.icon < 6 ? banner.icon : 0];
    Vela_GR_Put_Bitmap(lit.x, lit.y, region, lit.lit);
}

/// What the banner's ground, controls, title line and repeat line show: drawn over the whole
/// region (its ground is opaque), they come out the same while this is the same.
struct static_part {
    uint8_t icon;
    char name[MP3_NAME_BYTES + 1];
    char clock[8];
    int repeat_one;
    int ab;
    int next_found;
    char next[MP3_NAME_BYTES + 1];

    bool operator==(const static_part &other) const
    {
        return icon == other.icon && std::strcmp(name, other.name) == 0 &&
               std::strcmp(clock, other.clock) == 0 && repeat_one == other.repeat_one &&
               (ab > 0) == (other.ab > 0) && next_found == other.next_found &&
               (next_found < 0 || std::strcmp(next, other.next) == 0);
    }
};

static_part static_part_now()
{
    static_part part{};
    part.icon = banner.icon;
    std::strncpy(part.name, get_cur_mp3_file_name(), MP3_NAME_BYTES);
    uint8_t hour = 0, minute = 0;
    if (time_get_local_date_time(nullptr, nullptr, nullptr, nullptr, &hour, &minute, nullptr,
                                 nullptr) == 0)
        std::snprintf(part.clock, sizeof part.clock, "%02d:%02d", hour % 24, minute % 60);
    else
        std::snprintf(part.clock, sizeof part.clock, "--:--");
    part.repeat_one = drv_mp3_get_repeat_one();
    part.ab = drv_mp3_get_repeat_ab_state();
    part.next_found = mp3_get_next_file(part.next, 0);
    return part;
}

void draw_title_line(const static_part &part)
{
    put_cut(153, 15, part.name, TITLE_TEXT, 518 - 153 - 8);
    Vela_GR_Put_Str(518, 15, part.clock, TITLE_TEXT, banner.region, VELA_DEFAULT_FONT);
}

void draw_repeat_line(const static_part &part)
{
    Vela_Region *region = banner.region;
    int32_t x = 154;
    if (part.repeat_one == 1) {
        Vela_GR_Put_Bitmap(154, 58, region, &mp3_repeat_frame);
        Vela_GR_Put_Bitmap(157, 61, region, &mp3_icon_repeat_one);
        x = 181;
    }
    if (part.ab > 0) {
        Vela_GR_Put_Bitmap(x, 58, region, &mp3_repeat_frame);
        Vela_GR_Put_Bitmap(x + 3, 61, region, &mp3_icon_ab);
        x += 27;
    }
    if (part.next_found >= 0)
        put_cut(x, 58, part.next, NORMAL_TEXT, 560 - x);
}

/// Whether every character of a text is printable ASCII, which the lower font holds: drawing or
/// measuring it prints nothing.
bool plain_text(const char *text)
{
    for (; *text; ++text) {
        const auto character = static_cast<uint8_t>(*text);
        if (character < 0x20 || character > 0x7E || character < vela_font_lower.first ||
            character > vela_font_lower.last)
            return false;
    }
    return true;
}

/// The banner's pixels as the static part left them at its last drawing, and what it showed.
struct kept_static_part {
    bool valid;
    static_part part;
    uint8_t pixels[BANNER_W * BANNER_H];
};
kept_static_part kept;

/// The ground, the controls, the title and the repeat line. They are drawn while what they show
/// changes; else the region gets the pixels they left the last time, which are the same. (Drawn
/// always while someone is told of each text drawn.)
void draw_static_part()
{
    Vela_Region *region = banner.region;
    const static_part part = static_part_now();
    const bool keepable = !vela_text_drawn_notify && region->w == BANNER_W &&
                          region->h == BANNER_H && plain_text(part.name) &&
                          plain_text(part.clock) && (part.next_found < 0 || plain_text(part.next));
    if (keepable && kept.valid && kept.part == part) {
        std::memcpy(region->pixels, kept.pixels, sizeof kept.pixels);
        return;
    }
    draw_controls();
    draw_title_line(part);
    draw_repeat_line(part);
    kept.valid = keepable;
    if (keepable) {
        kept.part = part;
        std::memcpy(kept.pixels, region->pixels, sizeof kept.pixels);
    }
}

void draw_activity()
{
    Vela_Region *region = banner.region;
    Vela_GR_Draw_Rectangle(region, 152, 48, 413, 5, TRANSPARENT);
    if (drv_mp3_get_state() == DRV_MP3P_STATE_PLAY) {
        banner.activity += 10;
        if (banner.activity + 45 > 412)
            banner.activity = 0;
    }
    for (int32_t k = 0; k < 6; ++k)
        Vela_GR_Draw_Rectangle(region, 152 + banner.activity + 8 * k, 48, 5, 5, DOTS[k]);
}

uint16_t marker_of(int seconds, int32_t total)
{
    if (total <= 0 || seconds < 0)
        return NO_MARKER;
    return uint16_t(3 * mp3_play_percent(uint32_t(seconds), total));
}

void draw_progress(int mode, uint32_t time)
{
    Vela_Region *region = banner.region;
    Vela_GR_Draw_Rectangle(region, 140, 88, 300, 22, BACKGROUND);
    draw_activity();
    if (mode == 0) {
        const int played = drv_mp3_get_play_time();
        banner.shown_time = uint16_t(played > 0 ? played : 0);
    } else if (mode == 2) {
        banner.shown_time = uint16_t(time);
    }
    const int32_t total = drv_mp3_get_total_time();
    char text[32];
    const uint32_t shown = banner.shown_time;
    if (total > 0)
        std::snprintf(text, sizeof text, "%02u:%02u/%02u:%02u", shown / 60 % 100, shown % 60,
                      unsigned(total) / 60 % 100, unsigned(total) % 60);
    else
        std::snprintf(text, sizeof text, "%02d:%02d/%02d:%02d", 0, 0, 0, 0);
    Vela_GR_Draw_Rectangle(region, 460, 86, 100, 20, BACKGROUND);
    Vela_GR_Put_Str(460, 86, text, NORMAL_TEXT, region, VELA_DEFAULT_FONT);
    const int32_t fill = int32_t(3 * mp3_play_percent(shown, total));
    Vela_GR_Put_Bitmap(140, 88, region, &mp3_bar_left);
    Vela_GR_Put_Horizontal_Bar(147, 91, 300, 15, region, &mp3_bar_track, &mp3_bar_track);
    if (fill > 2)
        Vela_GR_Put_Horizontal_Bar(147, 91, fill, 15, region, &mp3_bar_fill, &mp3_bar_fill);
    Vela_GR_Put_Bitmap(447, 88, region, &mp3_bar_right);
    const int ab = drv_mp3_get_repeat_ab_state();
    if (ab == 1 && banner.a_marker == NO_MARKER) {
        banner.a_marker = marker_of(drv_mp3_get_repeat_a_time(), total);
    } else if (ab == 2 && banner.b_marker == NO_MARKER) {
        // B set before A: the player swapped the points.
        if (banner.a_marker == NO_MARKER || fill < banner.a_marker)
            banner.a_marker = marker_of(drv_mp3_get_repeat_a_time(), total);
        banner.b_marker = marker_of(drv_mp3_get_repeat_b_time(), total);
    } else if (ab <= 0) {
        banner.a_marker = banner.b_marker = NO_MARKER;
    }
    for (uint16_t marker : {banner.a_marker, banner.b_marker})
        if (marker != NO_MARKER)
            Vela_GR_Draw_Rectangle(region, 147 + marker, 91, 2, 15, AB_MARKER);
}

// ---- Leaving

void back_to_browser()
{
    mp3_play_banner_close();
    open_init_list(br_region_chain_ptr, WM_MP3_LIST, INIT_LIST_EVENT_INIT);
    ui_switch_screen(mp3_list_handler, 1);
}

void back_to_live_tv()
{
    mp3_play_banner_close();
    drv_video_play_clip_off(0);
    drv_mp3_term();
    zel_dvr_set_ata_status_idle(get_hdd_idle_count());
    livetv_change_channel_ex(get_cur_ch_index(), 0);
    osd_set_tv_refresh(1);
    ui_switch_screen(livetv_handler, 1);
}

void play_current()
{
    drv_mp3_play(get_cur_mp3_file_name());
    mp3_play_banner_update(0, 1, 0, 0);
}

void stop_notice()
{
    if (mp3_get_switching()) {
        mp3_set_switching(0);
        play_current();
        return;
    }
    if (banner.skip_direction != SKIP_NONE) {
        const int found = banner.skip_direction == SKIP_PREVIOUS ? mp3_get_prev_file(nullptr, 1)
                                                                 : mp3_get_next_file(nullptr, 1);
        banner.skip_direction = SKIP_NONE;
        if (found >= 0) {
            play_current();
            return;
        }
        // No file to go to: the play ends as the stop key ends it.
        back_to_live_tv();
        return;
    }
    if (banner.stop_to_live) {
        banner.stop_to_live = 0;
        back_to_live_tv();
        return;
    }
    if (mp3_get_next_file(nullptr, 1) >= 0)
        play_current();
    else
        back_to_live_tv();
}

// ---- Keys

void start_preview(uint8_t key)
{
    hide_volume_bar();
    const int state = drv_mp3_get_state();
    if (state == DRV_MP3P_STATE_PLAY || state == DRV_MP3P_STATE_PAUSE) {
        const int played = drv_mp3_get_play_time();
        banner.preview_time = uint16_t(played > 0 ? played : 0);
        banner.preview_step = 1;
        banner.repeat_count = 0;
        banner.preview_on = 1;
    }
    mp3_play_banner_update(1, 1, 0, key == RC_FAST_FORWARD ? ICON_FAST_FORWARD : ICON_REWIND);
    update();
}

void repeat_key()
{
    if (banner.last_key == RC_REWIND || banner.last_key == RC_FAST_FORWARD) {
        if (!banner.preview_on)
            return;
        ++banner.repeat_count;
        banner.preview_step = mp3_play_preview_step(banner.repeat_count);
        const int32_t total = drv_mp3_get_total_time();
        if (banner.last_key == RC_FAST_FORWARD) {
            if (int32_t(banner.preview_time + banner.preview_step) < total)
                banner.preview_time = uint16_t(banner.preview_time + banner.preview_step);
        } else if (banner.preview_time > banner.preview_step) {
            banner.preview_time = uint16_t(banner.preview_time - banner.preview_step);
        }
        banner.preview_idle = 0;
        mp3_play_banner_update(2, 1, banner.preview_time, 0);
    } else if (banner.last_key == RC_LEFT || banner.last_key == RC_RIGHT) {
        osd_tv_screen_restore();
        osd_volume_bar_process(VOLUME_DRAW, banner.last_key);
    }
}

void release_key()
{
    if ((banner.last_key == RC_REWIND || banner.last_key == RC_FAST_FORWARD) && banner.preview_on) {
        const int played = drv_mp3_get_play_time();
        drv_mp3_seek(int16_t(int32_t(banner.preview_time) - (played > 0 ? played : 0)), 1);
        if (drv_mp3_get_state() == DRV_MP3P_STATE_PAUSE)
            drv_mp3_resume();
        banner.preview_time = 0;
    }
    banner.preview_idle = 0;
    banner.preview_on = 0;
    banner.repeat_count = 0;
    mp3_play_banner_update(3, 1, 0, 0);
}

void handle_key(uint8_t key)
{
    const int state = drv_mp3_get_state();
    switch (key) {
    case RC_REPEAT_ALL:
        hide_volume_bar();
        drv_mp3_set_repeat_one(drv_mp3_get_repeat_one() == 1 ? 0 : 1);
        mp3_play_banner_update(2, 0, banner.shown_time, 0);
        update();
        break;
    case 68: // the white key
        hide_volume_bar();
        if (state == DRV_MP3P_STATE_PLAY) {
            const int ab = drv_mp3_get_repeat_ab_state();
            if (ab == 0)
                drv_mp3_set_repeat_a();
            else if (ab == 1)
                drv_mp3_set_repeat_b();
            else
                drv_mp3_clear_repeat_ab();
        }
        mp3_play_banner_update(2, 0, banner.shown_time, 0);
        update();
        break;
    case RC_REWIND:
    case RC_FAST_FORWARD:
        start_preview(key);
        break;
    case RC_REPEAT:
        repeat_key();
        break;
    case RC_RELEASE:
        release_key();
        break;
    case RC_SLOW_FORWARD:
    case RC_SLOW_BACK: {
        hide_volume_bar();
        const bool forward = key == RC_SLOW_FORWARD;
        drv_mp3_seek(forward ? SKIP_SECONDS : int16_t(-SKIP_SECONDS), 1);
        mp3_play_banner_update(1, 1, 0, forward ? ICON_SKIP_FORWARD : ICON_SKIP_BACK);
        update();
        break;
    }
    case RC_JUMP_BACK:
    case RC_JUMP_FORWARD:
        hide_volume_bar();
        banner.skip_direction = key == RC_JUMP_BACK ? SKIP_PREVIOUS : SKIP_NEXT;
        drv_mp3_stop();
        break;
    case RC_PLAY:
        hide_volume_bar();
        if (state == DRV_MP3P_STATE_PAUSE)
            drv_mp3_resume();
        break;
    case RC_PAUSE:
        hide_volume_bar();
        if (state == DRV_MP3P_STATE_PLAY)
            drv_mp3_pause();
        else if (state == DRV_MP3P_STATE_PAUSE)
            drv_mp3_resume();
        break;
    case RC_STOP:
        banner.stop_to_live = 1;
        drv_mp3_stop();
        mp3_popup_message(MP3_POPUP_STOPPED);
        break;
    case RC_INFO:
        if (!help_shown()) {
            osd_help_popup_set_mode(HELP_MODE_MUSIC);
            osd_help_popup_create(HELP_MODE_MUSIC);
            osd_help_popup_draw();
            update();
        } else {
            osd_help_popup_delete(1);
        }
        break;
    case RC_OK:
    case RC_DVR:
        back_to_browser();
        break;
    case RC_MUTE:
    case RC_LEFT:
    case RC_RIGHT:
        osd_tv_screen_restore();
        osd_volume_bar_process(VOLUME_DRAW, key);
        break;
    case RC_EXIT:
        hide_volume_bar();
        break;
    case RC_CLOSE_ALL:
        // On the way to standby: the play ends and nothing of the screen stays.
        banner.stop_to_live = 0;
        back_to_live_tv();
        break;
    default:
        break;
    }
}

} // namespace

uint8_t mp3_play_map_key(uint8_t key)
{
    // The colour keys act as in the recordings' playback.
    return pvr_play_map_colour_key(key);
}

uint32_t mp3_play_percent(uint32_t shown, int32_t total)
{
    if (total <= 0)
        return 0;
    return uint32_t(uint8_t(uint64_t(shown) * 100 / uint32_t(total))) % 100;
}

uint32_t mp3_play_preview_step(uint32_t repeats)
{
    const uint32_t step = repeats / 10 + 1;
    return step < LONGEST_STEP ? step : LONGEST_STEP;
}

uint16_t mp3_play_marker(int b)
{
    return b ? banner.b_marker : banner.a_marker;
}

void mp3_play_banner_open()
{
    static constexpr remote_key_code REPEATING[] = {RC_LEFT, RC_RIGHT, RC_RED, RC_GREEN};
    drv_front_register_repeat_keys(REPEATING, 4);
    if (!banner.region) {
        banner.region = Vela_GR_Create_Region(BANNER_X, BANNER_Y, BANNER_W, BANNER_H, BANNER_DEPTH,
                                              0, br_region_chain_ptr);
        if (!banner.region)
            return;
        banner.region->visible = 1;
        banner.region->blend = VELA_BLEND_OPAQUE;
        banner.region->colour_key = TRANSPARENT;
        kept.valid = false;
    }
    banner.refresh_counter = 0;
    banner.preview_on = 0;
    banner.skip_direction = SKIP_NONE;
    banner.stop_to_live = 0;
    mp3_play_banner_update(0, 1, 0, 0);
}

void mp3_play_banner_close()
{
    hide_volume_bar();
    if (banner.region)
        Vela_GR_Delete_Region(banner.region, br_region_chain_ptr);
    banner.region = nullptr;
    update();
}

void mp3_play_banner_update(int form, int flush, uint32_t time, int icon)
{
    if (!banner.region)
        return;
    if (form == 0 || form == 3) {
        const int state = drv_mp3_get_state();
        if (state == DRV_MP3P_STATE_PLAY)
            banner.icon = ICON_PLAY;
        else if (state == DRV_MP3P_STATE_PAUSE)
            banner.icon = ICON_PAUSE;
    } else if (form == 1 && icon >= 0 && icon < 6) {
        banner.icon = uint8_t(icon);
    }
    draw_static_part();
    draw_progress(form == 0 ? 0 : form == 2 ? 2 : 1, time);
    if (flush)
        update();
}

void mp3_play_handler()
{
    if (++banner.refresh_counter >= REFRESH_PASSES) {
        banner.refresh_counter = 0;
        if (!banner.preview_on) {
            mp3_play_banner_update(0, 1, 0, 0);
        } else if (++banner.preview_idle > PREVIEW_IDLE_LIMIT) {
            banner.preview_on = 0;
            banner.preview_idle = 0;
            mp3_play_banner_update(0, 1, 0, 0);
        } else {
            mp3_play_banner_update(2, 1, banner.preview_time, 0);
        }
    }
    if (ui_ring_count() == 0) {
        if (osd_get_volume_bar_shown())
            osd_volume_bar_process(VOLUME_DRAW, RC_NONE);
        return;
    }
    ui_msg message{};
    ui_ring_get(&message);
    if (message.code == MSG_UI_MP3_PLAY_STOPPED) {
        stop_notice();
        return;
    }
    if (message.code != MSG_UI_KEY)
        return;
    uint8_t key = uint8_t(message.p1 & 0xFF);
    if (help_shown() && key != RC_INFO)
        osd_help_popup_delete(1);
    key = mp3_play_map_key(key);
    if (key != RC_REPEAT && key != RC_RELEASE)
        banner.last_key = key;
    handle_key(key);
}
