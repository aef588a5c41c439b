// The aspect-ratio pop-up and its key handler, and the colour-key help pop-up's regions.
#include "ui/framework/aspect_popup.h"

#include <cstdio>
#include <cstring>

#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/db/settings.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/pxf/pxf.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/live.h"
#include "ui/pvr/pvr.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// Draws two pop-ups into the region chain br_region_chain_ptr and handles the keys of the first.
// The aspect pop-up copies the setting into `aspect` when it opens; each step left or right is
// applied at once, so closing it has nothing to store or undo, just regions to remove and a next
// screen to choose. The help pop-up takes its row codes from a mode, sizes its region by them and
// is painted by a separate call. Both record that they are open in osd_display_flags, which other
// code here tests in place of the regions.
constexpr uint32_t MSG_UI_PLAYBACK_ASPECT = 0x50a01;

// `choices` is 0 until the first opening, and `choice` stays below it afterwards. Both keep their
// last values once the pop-up is closed; the region pointers go back to null.
struct aspect_state {
    uint8_t choice, choices;
    Vela_Region *frame, *value;
};
aspect_state aspect;

// `codes` holds the row codes in display order, of which the first `rows` count. The longest list
// has 6.
struct help_state {
    uint8_t mode;
    int rows;
    uint8_t codes[8];
    Vela_Region *region;
};
help_state help;

// The choices' names: text ids of the menu language, and with the wide-screen TV setting one id
// and two names the text table has not.
constexpr uint16_t ASPECT_TEXTS[4] = {11, 13, 12, 8};
const char *aspect_wide_names[3] = {nullptr, "16:9 Pillarbox", "16:9 Zoom"};

const char *aspect_name(uint8_t choices, uint8_t choice)
{
    // The same number names different formats in the two sets. With 4 choices, 0 to 3 give texts
    // 11, 13, 12 and 8; with 3 choices, 0 gives text 8 and 1 and 2 the fixed names.
    if (choices == 3 && choice % 3 != 0)
        return aspect_wide_names[choice % 3];
    return ui_text_table(choices == 3 ? ASPECT_TEXTS[3] : ASPECT_TEXTS[choice % 4]);
}

Vela_Region *make(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth, int32_t blend)
{
    // A region that could not be created comes back as null, so the callers test it before
    // drawing.
    Vela_Region *region = Vela_GR_Create_Region(x, y, w, h, depth, 0, br_region_chain_ptr);
    if (region) {
        region->visible = 1;
        region->blend = blend;
    }
    return region;
}

void refresh()
{
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void draw_value()
{
    Vela_Region *region = aspect.value;
    if (!region)
        return;
    // The whole ground is repainted first, or a short name would leave the ends of a longer one
    // standing.
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, 248);
    Vela_GR_Put_Str_Width(0, 5, aspect_name(aspect.choices, aspect.choice), 252, region,
                          VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE, region->w);
    if (aspect.choices > 1) {
        Vela_GR_Put_Bitmap(10, 10, region, &list_arrow_left);
        Vela_GR_Put_Bitmap(210, 10, region, &list_arrow_right);
    }
}

void change(int step)
{
    // Before the first opening there are no choices, and the remainder below would divide by zero.
    if (aspect.choices == 0)
        return;
    // Adding the number of choices keeps the dividend from going negative: from 0 one step left
    // among 4 is (0 + 4 - 1) % 4 = 3.
    aspect.choice = static_cast<uint8_t>((aspect.choice + aspect.choices + step) % aspect.choices);
    draw_value();
    set_aspect_ratio(aspect.choice);
    osd_aspect_marker_update();
    refresh();
}

void remove_popup()
{
    // A second call finds the flag cleared and does nothing.
    if (!aspect_popup_is_open())
        return;
    Vela_Region **regions[] = {&aspect.frame, &aspect.value};
    for (Vela_Region **region : regions) {
        if (*region)
            Vela_GR_Delete_Region(*region, br_region_chain_ptr);
        *region = nullptr;
    }
    // Cleared before the two messages are brought back, so that aspect_popup_is_open() already
    // answers 0 while they are shown.
    osd_display_flags &= ~OSD_FLAG_ASPECT_POPUP;
    if (osd_display_flags & OSD_FLAG_NO_SIGNAL)
        osd_no_signal_region_show();
    if (osd_display_flags & OSD_FLAG_SCRAMBLED)
        osd_scrambled_region_show();
    refresh();
}

// The help rows' texts, with the mode for the rows that differ by mode.
void row_text(uint8_t code, char *out, size_t size)
{
    switch (code) {
    case 0:
        std::snprintf(out, size, "Return to list");
        break;
    case 1:
        std::snprintf(out, size, "Return to live");
        break;
    case 2:
        if (help.mode == HELP_MODE_PHOTOS)
            std::snprintf(out, size, "%s / %s", ui_text_table(1144), ui_text_table(1145));
        else
            std::snprintf(out, size, "Random Access");
        break;
    case 6:
        // Takes in the music and the photo mode, numbers 2 and 3.
        if (help.mode >= HELP_MODE_MUSIC)
            std::snprintf(out, size, "%s/%s", "Next", "Previous");
        else
            std::snprintf(out, size, "Random Access / Jump");
        break;
    case 7:
        std::snprintf(out, size, "%s", ui_text_table(408));
        break;
    case 8:
        std::snprintf(out, size, "%s", ui_text_table(1142));
        break;
    case 9:
        std::snprintf(out, size, "%s", ui_text_table(1143));
        break;
    default:
        // The caller's buffer is not initialised, so a code without a text must still end in an
        // empty string.
        out[0] = 0;
        break;
    }
}

bool two_bitmaps(uint8_t code)
{
    return code == 2 || code == 5 || code == 6 || code == 7;
}

} // namespace

// Goes by the flag and not by the regions, so the pop-up counts as open, and its keys can close
// it, even when a region could not be created.
int aspect_popup_is_open()
{
    return (osd_display_flags & OSD_FLAG_ASPECT_POPUP) != 0;
}

uint8_t aspect_popup_choice()
{
    return aspect.choice;
}

uint8_t aspect_popup_choices()
{
    return aspect.choices;
}

void aspect_popup_open()
{
    aspect.choices = get_aspect_tv_wide() ? 3 : 4;
    // A setting from the four-choice set may lie outside the three: 3 then shows as 0. The setting
    // itself stays as it is until a step is made.
    aspect.choice = static_cast<uint8_t>(get_aspect_ratio() % aspect.choices);
    aspect.frame = make(60, 60, 240, 75, 5, VELA_BLEND_OPAQUE);
    if (aspect.frame) {
        Vela_GR_Draw_Bitmap_Rectangle(0, 0, 240, 75, aspect.frame, &popup_frame_top_left,
                                      &popup_frame_top_right, &popup_frame_bottom_left,
                                      &popup_frame_bottom_right);
        Vela_GR_Put_Str_Width(0, 10, ui_text_table(53), 100, aspect.frame, VELA_DEFAULT_FONT,
                              VELA_ALIGN_CENTRE, 240);
    }
    // The value has a region of its own over the frame, so a step repaints this strip and not the
    // frame.
    aspect.value = make(65, 94, 230, 30, 6, VELA_BLEND_OPAQUE);
    osd_display_flags |= OSD_FLAG_ASPECT_POPUP;
    draw_value();
    refresh();
}

void aspect_popup_close()
{
    remove_popup();
}

void aspect_popup_follow_stream()
{
    const uint8_t wide = mpeg_v_get_wide_flag();
    const uint8_t current = get_aspect_ratio();
    // A wide picture on a wide TV gets 2 and a normal one on a normal TV gets 0; in the two mixed
    // cases the setting is left alone. The comparison with the current value avoids setting it
    // again.
    if (!get_aspect_tv_wide() && !wide && current != 0)
        set_aspect_ratio(0);
    else if (get_aspect_tv_wide() && wide && current != 2)
        set_aspect_ratio(2);
}

int osd_find_recording_file(uint16_t *index, char *name)
{
    uint32_t count = 0;
    if (drv_fs_get_total_file_num(&count) != 0)
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const auto table_index = static_cast<uint16_t>(i);
        if (!dvr_is_file_recording(table_index))
            continue;
        char stored[PXF_NAME_MAX + 1] = {};
        // An entry whose name cannot be read is passed over and the search goes on. The outputs
        // are written just for the entry found.
        if (file_get_file_name(table_index, stored) != 0)
            continue;
        std::memcpy(name, stored, sizeof stored);
        name[RECORDING_NAME_MAX] = '\0';
        *index = table_index;
        return 1;
    }
    return 0;
}

void aspect_popup_handler()
{
    if (ui_ring_count() == 0)
        return;
    ui_msg message;
    ui_ring_get(&message);
    if (message.code == MSG_UI_PLAYBACK_ASPECT) {
        remove_popup();
        ui_switch_screen(pvr_play_handler, 0);
        // Posted again, unchanged, after the switch, so that the playback handler, by then
        // current, takes it from the ring.
        ui_post_message(message.code, message.p1, message.p2, message.p3, message.p4);
        return;
    }
    if (message.code != MSG_UI_KEY)
        return;
    const uint8_t key = static_cast<uint8_t>(message.p1 & 0xFF);
    switch (key) {
    case RC_LEFT:
        change(-1);
        break;
    case RC_RIGHT:
    case RC_ASPECT:
        change(1);
        break;
    case RC_MUTE:
        osd_volume_mute_toggle();
        break;
    case RC_OK:
    case RC_MENU:
    case RC_EXIT: {
        remove_popup();
        const bool playing = zel_dvr_get_play_mode() != 0;
        if (playing)
            pvr_play_banner_update(1, 1, zel_dvr_get_play_control());
        refresh();
        // An opening from the option menu goes back there even during playback. The mark is
        // cleared first, or the next closing would return to the menu too.
        if (osd_option_menu_origin()) {
            osd_option_menu_origin_clear();
            ui_switch_screen(osd_option_popup_handler, 0);
        } else if (playing) {
            ui_switch_screen(pvr_play_handler, 0);
        } else {
            ui_switch_screen(livetv_handler, 0);
            osd_display_flags |= OSD_FLAG_TV_REFRESH;
        }
        break;
    }
    default:
        break;
    }
}

void osd_help_popup_set_mode(uint8_t mode)
{
    // The region's height was computed from the row count, so the rows may not change while the
    // pop-up is up.
    if (osd_display_flags & OSD_FLAG_HELP_POPUP)
        return;
    static const uint8_t dvr[] = {0, 1, 6}, timeshift[] = {1, 6}, music[] = {0, 1, 6, 2, 7},
                         photos[] = {0, 1, 8, 9, 6, 2};
    const uint8_t *rows = dvr;
    int count = 3;
    switch (mode) {
    case HELP_MODE_TIMESHIFT:
        rows = timeshift;
        count = 2;
        break;
    case HELP_MODE_MUSIC:
        rows = music;
        count = 5;
        break;
    case HELP_MODE_PHOTOS:
        rows = photos;
        count = 6;
        break;
    default:
        // An unknown mode becomes the DVR one, whose rows are the defaults above.
        mode = HELP_MODE_DVR;
        break;
    }
    help.mode = mode;
    help.rows = count;
    for (int i = 0; i < count; ++i)
        help.codes[i] = rows[i];
}

void osd_help_popup_create(uint8_t mode)
{
    if (help.region || (osd_display_flags & OSD_FLAG_HELP_POPUP))
        return;
    // Must run before the flag is set, since it does nothing afterwards, and before the region is
    // made, since the height needs the row count.
    osd_help_popup_set_mode(mode);
    const int32_t y = help.mode == HELP_MODE_PHOTOS ? 185 : 200;
    // 25 pixels a row and 55 for title and border: 3 rows make 130, the 6 photo rows 205. The
    // photo pop-up starts 15 higher and so ends at 185 + 205 = 390.
    help.region = make(185, y, 350, 25 * help.rows + 55, 10, VELA_BLEND_TRANSPARENT);
    osd_display_flags |= OSD_FLAG_HELP_POPUP;
}

// Paints the region that osd_help_popup_create() made, but does not refresh the screen; that is
// left to the caller.
void osd_help_popup_draw()
{
    Vela_Region *region = help.region;
    if (!region)
        return;
    // The titles the text table holds are in the menu language.
    const char *const titles[] = {ui_text_table(238), "Timeshift", ui_text_table(1066),
                                  ui_text_table(607)};
    Vela_GR_Draw_Bitmap_Rectangle(0, 0, region->w, region->h, region, &popup_frame_top_left,
                                  &popup_frame_top_right, &popup_frame_bottom_left,
                                  &popup_frame_bottom_right);
    char title[64];
    std::snprintf(title, sizeof title, "%s Help", titles[help.mode & 3]);
    Vela_GR_Put_Str_Width(10, 7, title, 54, region, VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE, 330);
    for (int i = 0; i < help.rows; ++i) {
        const uint8_t code = help.codes[i];
        Vela_GR_Put_Bitmap(10, 45 + 25 * i, region, &legend_key_button);
        // A second key picture goes 25 pixels to the right of the first. The text starts at 65
        // either way, so the column stays aligned.
        if (two_bitmaps(code))
            Vela_GR_Put_Bitmap(35, 45 + 25 * i, region, &legend_key_button);
        char text[80];
        row_text(code, text, sizeof text);
        Vela_GR_Put_Str_Width(65, 42 + 25 * i, text, 42, region, VELA_DEFAULT_FONT, 2, 275);
    }
}

void osd_help_popup_delete(uint8_t refresh_chain)
{
    // Tests the flag as well as the region, because creation sets the flag even when it got no
    // region.
    if (help.region || (osd_display_flags & OSD_FLAG_HELP_POPUP)) {
        if (help.region)
            Vela_GR_Delete_Region(help.region, br_region_chain_ptr);
        help.region = nullptr;
        osd_display_flags &= ~OSD_FLAG_HELP_POPUP;
    }
    // Without the refresh a caller can make more changes to the chain and update the screen once.
    if (refresh_chain == 1)
        refresh();
}

Vela_Region *osd_help_popup_region()
{
    return help.region;
}
