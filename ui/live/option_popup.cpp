// The option pop-up of the WHITE key and its hot-key router.
#include "ui/live/option_popup.h"

#include "drv/minta/front/front_key.h"
#include "mw/db/fields.h"
#include "mw/db/zapping.h"
#include "mw/subtitle/subtitle.h"
#include "ui/framework/aspect_popup.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/live.h"
#include "ui/live/live_draw.h"
#include "ui/live/live_text.h"
#include "ui/live/multi_audio.h"
#include "ui/live/volume.h"
#include "ui/setup/setup.h"
#include "ui/teletext/ttxt_screen.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// Shows a list of live TV options and routes the chosen one to its own selector. Opening fills the
// item codes and draws them; the handler moves the focus and passes the code under it to
// option_menu_item_action(), which also accepts a code directly from other callers. An item that
// opens a selector usually sets the origin flag and hands the screen to that selector's handler,
// while the pop-up may stay up beneath it. Closing depends on the shown flag, not on the region
// pointers.
constexpr int MAX_ITEMS = 10;

// key is the remote key that opened the pop-up, and pressing it again closes it. origin is 1 once
// a selector has been started from an item and returns to 0 at the next opening. All rows share
// the single region in rows, unlike the multi-video list with its region per row.
struct option_state {
    uint8_t codes[MAX_ITEMS] = {};
    uint8_t count = 0;
    uint8_t focus = 0;
    uint8_t key = 0;
    uint8_t origin = 0;
    Vela_Region *frame = nullptr;
    Vela_Region *rows = nullptr;
};
option_state option;

uint16_t item_text(uint8_t code)
{
    switch (code) {
    case OPTION_AUDIO:
        return LTEXT_AUDIO;
    case OPTION_VIDEO:
        return LTEXT_VIDEO;
    case OPTION_VOLUME_OFFSET:
        return LTEXT_VOLUME_OFFSET;
    case OPTION_ASPECT_RATIO:
        return LTEXT_ASPECT_RATIO;
    case OPTION_SLEEP_TIMER:
        return LTEXT_SLEEP_TIMER;
    case OPTION_TELETEXT:
        return LTEXT_TELETEXT;
    case OPTION_NVOD:
        return LTEXT_NVOD;
    case OPTION_MULTIFEED:
        return LTEXT_MULTIFEED;
    // Catches OPTION_SUBTITLE and also any code without a case of its own.
    default:
        return LTEXT_SUBTITLE;
    }
}

// Paints one 30-pixel strip of the shared region, so row 3 begins at y = 90. The fill covers the
// old highlight, which lets a focus move repaint just two rows. Without a region nothing is drawn.
void draw_row(int i)
{
    Vela_Region *r = option.rows;
    if (!r)
        return;
    const bool focused = i == option.focus;
    Vela_GR_Draw_Rectangle(r, 0, 30 * i, 230, 30, focused ? 248 : 254);
    Vela_GR_Put_Str_Width(0, 30 * i + 5, ui_text_table(item_text(option.codes[i])),
                          focused ? 252 : 54, r, VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE, 230);
}

void close_to_live()
{
    // Closes without composing, so the pop-up's removal reaches the screen in the single update
    // below.
    option_popup_close(0);
    osd_set_tv_refresh(1);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    ui_switch_screen(livetv_handler, 0);
}

void open_multi_video(int mode)
{
    // Modes 1 and 2 are turned down by multi_video_prepare(), so NVOD and Multifeed end here. The
    // overlays are cleared only after this check, and a refusal leaves the screen as it was.
    if (osd_get_multi_video_shown() || multi_video_prepare(mode) != 1)
        return;
    osd_clear_tv_overlays(0);
    if (multi_video_open()) {
        set_option_menu_origin(1);
        ui_switch_screen(multi_video_handler, 1);
    }
}

} // namespace

int option_popup_items(uint8_t *codes)
{
    // NVOD and Multifeed are left out: no path selects those title variants.
    static constexpr uint8_t items[] = {
        OPTION_AUDIO,       OPTION_VIDEO,    OPTION_VOLUME_OFFSET, OPTION_ASPECT_RATIO,
        OPTION_SLEEP_TIMER, OPTION_TELETEXT, OPTION_SUBTITLE};
    // The size in bytes serves as the item count because each code is one byte.
    for (size_t i = 0; i < sizeof items; ++i)
        codes[i] = items[i];
    return sizeof items;
}

int option_popup_open(uint8_t key)
{
    option.origin = 0;
    option.count = static_cast<uint8_t>(option_popup_items(option.codes));
    option.focus = 0;
    option.key = key;
    const int32_t count = option.count;
    // Seven items give a frame of 8 * 30 + 20 = 260, from y = 60 to 320. The rows take 210 from y
    // = 98 and end at 308, inside it.
    option.frame = live_framed_region(420, 60, 240, (count + 1) * 30 + 20, 5, LTEXT_SELECT, 100);
    option.rows = Vela_GR_Create_Region(425, 98, 230, count * 30, 6, 0, br_region_chain_ptr);
    if (option.rows) {
        option.rows->visible = 1;
        option.rows->blend = VELA_BLEND_OPAQUE;
    }
    for (int i = 0; i < count; ++i)
        draw_row(i);
    // Must be set even when a region could not be created, since option_popup_close() does nothing
    // while this flag is 0.
    osd_set_option_menu_shown(1);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    return 1;
}

// Does nothing when the pop-up is not shown, so selectors can call it on their way out without
// asking first. Pass 0 when the caller composes the screen itself.
void option_popup_close(int update)
{
    if (!osd_get_option_menu_shown())
        return;
    if (option.rows)
        Vela_GR_Delete_Region(option.rows, br_region_chain_ptr);
    if (option.frame)
        Vela_GR_Delete_Region(option.frame, br_region_chain_ptr);
    option.rows = option.frame = nullptr;
    osd_set_option_menu_shown(0);
    if (update)
        Vela_OSD_Update_Screen(br_region_chain_ptr);
}

uint8_t option_popup_is_shown()
{
    return osd_get_option_menu_shown();
}

void set_option_menu_origin(uint8_t flag)
{
    option.origin = flag;
}

uint8_t get_option_menu_origin()
{
    return option.origin;
}

void option_menu_item_action(uint8_t code)
{
    switch (code) {
    case OPTION_AUDIO:
        // The order of the conditions matters: a selector already on screen is not prepared again,
        // and opening needs the state left by a successful prepare. Overlays go only once the
        // selector is open.
        if (!osd_get_multi_audio_shown() && multi_audio_prepare(0) == 1 &&
            multi_audio_open() == 1) {
            osd_clear_tv_overlays(0);
            set_option_menu_origin(1);
            ui_switch_screen(multi_audio_handler, 1);
        }
        break;
    case OPTION_VIDEO:
        open_multi_video(3);
        break;
    case OPTION_NVOD:
        open_multi_video(1);
        break;
    case OPTION_MULTIFEED:
        open_multi_video(2);
        break;
    case OPTION_VOLUME_OFFSET:
        volume_offset_popup_open();
        set_option_menu_origin(1);
        ui_switch_screen(volume_offset_popup_handler, 0);
        break;
    case OPTION_ASPECT_RATIO:
        if (!aspect_popup_is_open()) {
            osd_clear_tv_overlays(0);
            aspect_popup_open();
            set_option_menu_origin(1);
            ui_switch_screen(aspect_popup_handler, 1);
        }
        break;
    case OPTION_SLEEP_TIMER:
        osd_clear_tv_overlays(0);
        set_option_menu_origin(1);
        sleep_timer_popup_open(br_region_chain_ptr, 200);
        break;
    case OPTION_TELETEXT: {
        // The pop-up goes before it is known whether teletext can start, so every way out of this
        // case must switch to another screen.
        option_popup_close(1);
        const uint16_t current = get_cur_ch_index();
        if (current != 0xFFFF && db_is_tv_channel(current)) {
            osd_clear_tv_overlays(0);
            if (osd_ttxt_start_page(0) == 1) {
                ui_switch_screen(osd_ttxt_handler, 0);
                return;
            }
        }
        // Nothing opened: back to live TV rather than to a pop-up that is gone.
        osd_set_tv_refresh(1);
        ui_switch_screen(livetv_handler, 0);
        break;
    }
    case OPTION_SUBTITLE:
        // The subtitle data is loaded first; the list is set up and given the screen only when
        // that returns 1.
        if (!osd_get_subtitle_list_shown() && subtitle_info_load(0) == 1) {
            set_option_menu_origin(1);
            osd_subtitle_language_initialize(1);
            ui_switch_screen(osd_subtitle_language_handler, 1);
        }
        break;
    default:
        break;
    }
}

void option_popup_handler()
{
    uint8_t key;
    if (!live_take_key(&key))
        return;
    // Tested before the switch because the opening key is known only at run time and cannot be a
    // case label.
    if (key == option.key || key == RC_MENU || key == RC_EXIT) {
        close_to_live();
        return;
    }
    switch (key) {
    case RC_UP:
    case RC_DOWN: {
        const int old = option.focus;
        // The focus wraps at both ends: with seven items, up from 0 goes to 6 and down from 6 goes
        // to 0.
        if (key == RC_UP)
            option.focus = option.focus == 0 ? option.count - 1 : option.focus - 1;
        else
            option.focus = option.focus + 1 >= option.count ? 0 : option.focus + 1;
        draw_row(old);
        draw_row(option.focus);
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        break;
    }
    case RC_MUTE:
        osd_volume_mute_toggle();
        break;
    case RC_OK:
        option_menu_item_action(option.codes[option.focus]);
        break;
    default:
        break;
    }
}
