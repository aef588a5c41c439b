// The MP3 browser's drawing: the colour-key boxes, the rows, the frame, the information panel,
// the edit marks and the closing of everything the screen made.
#include <cstdio>
#include <cstring>

#include "mw/db/settings.h"
#include "mw/dvr/dvr.h"
#include "ui/chlist/chlist_pictures.h"
#include "ui/framework/popup_list.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/media/media.h"
#include "ui/media/mp3_player.h"
#include "ui/media/mp3_screens.h"
#include "ui/media/mp3_table.h"
#include "ui/menu/init_list.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/pvr_pictures.h"
#include "ui/pvr/pvr_regions.h"
#include "ui/pvr/pvr_text.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// Colours of the menu palette.
constexpr uint8_t BACKGROUND = 254;
// Doubles as the text colour of a skipped row that has no focus, see row_colour.
constexpr uint8_t FOCUS_BAR = 248;
constexpr uint8_t FOCUS_TEXT = 252;
constexpr uint8_t NORMAL_TEXT = 70;
constexpr uint8_t DISABLED_TEXT = 150;
constexpr uint8_t PLAYING_TEXT = 102;
/// The playing file on the focus bar, dark so that it reads there.
constexpr uint8_t PLAYING_FOCUS_TEXT = 183;
constexpr uint8_t CHOICE_TEXT = 100;
constexpr uint8_t BOX_OPEN = 139;
constexpr uint8_t LINE = 105;

// The boxes are 129 apart and 127 wide, which leaves a gap of 2. The last one ends at 502 + 127 =
// 629, the same right edge as the panel (115 + 514), so a change to one set of numbers needs the
// other changed too.
constexpr int32_t BOX_X[4] = {115, 244, 373, 502};
constexpr int32_t BOX_Y = 131, BOX_W = 127, BOX_H = 50;
constexpr int32_t PANEL_X = 115, PANEL_Y = 409, PANEL_W = 514, PANEL_H = 50;
// Right end of the title while groups are being assigned: it stays clear of the marks, which
// mp3_draw_edit_marks starts at x 270.
constexpr int32_t MOVE_CUT = 250;
constexpr int32_t LABEL_X = 28;
constexpr int TEXT_BYTES = 128;

// Texts.
constexpr uint16_t BOX_LABELS[4] = {494, 288, 801, 247};
constexpr uint16_t MODE_TEXTS[3] = {238, 1066, 607};
// Indexed by mp3_fav_view up to and including MP3_GROUPS, so the table needs MP3_GROUPS + 1
// entries. Entry 0 also serves a view beyond that range.
constexpr uint16_t FAV_TEXTS[9] = {33, 289, 290, 291, 292, 293, 294, 295, 296};
constexpr uint16_t SORT_TEXTS[7] = {563, 17, 1122, 50, 32, 960, 340};
constexpr uint16_t EDIT_TEXTS[4] = {563, 682, 195, 513};
constexpr uint16_t TEXT_TITLE = 1122;
constexpr uint16_t TEXT_ARTIST = 50;
constexpr uint16_t TEXT_ALBUM = 32;
constexpr uint16_t TEXT_YEAR = 960;
constexpr uint16_t TEXT_GENRE = 340;
constexpr uint16_t TEXT_SIZE = 785;
constexpr uint16_t TEXT_KBYTES = 413;

/// Entry 0 "unknown", then the names of the ID3v1 genres 0 to 144.
constexpr uint16_t mp3_genre_texts[MP3_GENRES] = {
    1128, 901,  902,  904,  905,  906,  909,  910,  912,  913,  915,  917,  918,  919,  920,
    921,  922,  923,  925,  929,  930,  931,  933,  934,  935,  936,  937,  938,  939,  941,
    942,  943,  944,  946,  947,  948,  952,  953,  955,  957,  958,  959,  963,  983,  985,
    994,  995,  996,  997,  998,  999,  1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008,
    1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1025,
    1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039, 1040,
    1041, 1042, 1043, 1044, 1045, 1046, 1047, 1048, 1049, 1050, 1051, 1052, 1053, 1054, 1055,
    1056, 1057, 1058, 1059, 1060, 1061, 1062, 1063, 1064, 1065, 1067, 1068, 1069, 1070, 1071,
    1072, 1073, 1074, 1075, 1076, 1077, 1078, 1079, 1080, 1081, 1082, 1083, 1084, 1085, 1086,
    1087, 1088, 1089, 1090, 1091, 1092, 1093, 1094, 1095, 1096, 1097,
};

// A null slot means that the region has not been made. mp3_create_regions fills such slots, and
// the drawing functions pass over them.
struct browser_regions {
    Vela_Region *boxes[4];
    Vela_Region *panel;
};
browser_regions regions;

using pvr_regions::delete_region;
using pvr_regions::make_region;
using pvr_regions::text_of;

// Gives the region of a row in the value column or the item column, or null when the list, the
// column or the row does not exist. The row drawers call it first, so its range check also covers
// their later use of the row number.
Vela_Region *cell(Vela_List *list, int32_t row, bool value)
{
    if (!list || row < 0 || row >= list->row_count)
        return nullptr;
    Vela_Region **cells = value ? list->values : list->items;
    return cells ? cells[row] : nullptr;
}

// Does not check the row against row_count; the row must already have passed cell().
bool row_skipped(Vela_List *list, int32_t row)
{
    return list && list->rows && list->rows[row] && list->rows[row]->skip;
}

// Maps a row of the visible page to its file record. Null covers a row off the page, a group or
// empty row, an index past the recorded files and a table that is not there, so a non-null result
// also proves that the row's index may be used on mp3_file_table.
const mp3_file_info *record_of_row(int32_t row)
{
    if (row < 0 || row >= int32_t(MP3_PAGE_ROWS))
        return nullptr;
    const mp3_view_row &r = mp3_file_display_buf[row];
    if (r.kind != MP3_ROW_FILE || r.index >= mp3_record_file_num || !mp3_file_table)
        return nullptr;
    return &mp3_file_table[r.index];
}

// Compares names rather than table positions, so the answer does not depend on how the table is
// ordered. Records with equal names all count as playing.
bool is_playing(const mp3_file_info &record)
{
    return !mp3_player_stopped() &&
           std::strncmp(record.name, get_cur_mp3_file_name(), MP3_NAME_BYTES) == 0;
}

// The playing file comes first, then focus, then the skipped state: a focused row that is skipped
// still gets FOCUS_TEXT.
uint8_t row_colour(Vela_List *list, int32_t row, int32_t focus)
{
    const mp3_file_info *record = record_of_row(row);
    if (record && is_playing(*record))
        return focus ? PLAYING_FOCUS_TEXT : PLAYING_TEXT;
    return focus ? FOCUS_TEXT : (row_skipped(list, row) ? FOCUS_BAR : NORMAL_TEXT);
}

// Takes a null region or text and a width of zero or less as nothing to draw, so callers can pass
// on what they were given.
void put_cut(Vela_Region *region, int32_t x, int32_t y, const char *text, uint8_t colour,
             int32_t width)
{
    if (region && text && width > 0)
        Vela_GR_Put_Str_Align(x, y, text, colour, region, VELA_DEFAULT_FONT, 0, width, 24);
}

const Vela_Bitmap *key_icon(int box)
{
    static const Vela_Bitmap *const ICONS[4] = {&keyboard_key_red, &keyboard_key_green,
                                                &keyboard_key_yellow, &pvr_key_blue};
    return ICONS[box];
}

// Picks the text of the current setting for a box's second line. A setting outside its table falls
// back to entry 0, except the mode, which falls back to entry 1. Any box number not named here is
// treated as the edit box.
uint16_t choice_text(int box)
{
    switch (box) {
    case MP3_LIST_MODE:
        return MODE_TEXTS[mp3_browser.mode < 3 ? mp3_browser.mode : 1];
    case MP3_LIST_FAV:
        return FAV_TEXTS[mp3_fav_view <= MP3_GROUPS ? mp3_fav_view : 0];
    case MP3_LIST_SORT:
        return SORT_TEXTS[mp3_browser.sort_selection < 7 ? mp3_browser.sort_selection : 0];
    default:
        return EDIT_TEXTS[mp3_display_mode.Edit < 4 ? mp3_display_mode.Edit : 0];
    }
}

} // namespace

// The raw genre byte must not index the table itself, because entry 0 is taken by "unknown": ID3v1
// genre 0 has its name in entry 1, text 901.
uint16_t mp3_genre_text(uint8_t genre)
{
    return mp3_genre_texts[mp3_genre_entry(genre)];
}

// ---- Texts

void mp3_group_row_text(uint8_t group, char *out, int size)
{
    const auto room = static_cast<size_t>(size);
    // Groups count from 1, while mp3_groups counts from 0, hence the group - 1 below. A number out
    // of range gives an empty string.
    if (group < 1 || group > MP3_GROUPS) {
        std::snprintf(out, room, "%s", "");
        return;
    }
    // Zeroed and one byte longer than a name, so a name that fills all MP3_GROUP_NAME_BYTES still
    // ends in a zero, and name[0] stays 0 if nothing is written.
    char name[MP3_GROUP_NAME_BYTES + 1] = {};
    mp3_fav_name_get(group, name);
    const unsigned count = mp3_groups[group - 1].count;
    // Group 3 with 12 files reads "FAV 3 - Jazz (12)" when it is named Jazz, and "FAV 3 (12)" when
    // it has no name.
    if (name[0])
        std::snprintf(out, room, "FAV %u - %s (%u)", unsigned(group), name, count);
    else
        std::snprintf(out, room, "FAV %u (%u)", unsigned(group), count);
    // Works on the finished line, so it has to follow the snprintf that fills it.
    pvr_text_selector_first(out);
}

// Shows the field that the list is sorted by, so the panel explains the row's place in the order.
// Sort orders without a case of their own show the title. A record that does not exist gives an
// empty string.
void mp3_info_line(uint32_t record, char *out, int size)
{
    const auto room = static_cast<size_t>(size);
    if (!mp3_file_table || record >= mp3_record_file_num) {
        std::snprintf(out, room, "%s", "");
        return;
    }
    const mp3_file_info &r = mp3_file_table[record];
    switch (mp3_browser.sort_selection) {
    case MP3_SORT_ARTIST:
        std::snprintf(out, room, "%s : %s", text_of(TEXT_ARTIST), r.artist);
        break;
    case MP3_SORT_ALBUM:
        std::snprintf(out, room, "%s : %s", text_of(TEXT_ALBUM), r.album);
        break;
    case MP3_SORT_YEAR:
        std::snprintf(out, room, "%s : %s", text_of(TEXT_YEAR), r.year);
        break;
    case MP3_SORT_GENRE:
        std::snprintf(out, room, "%s : %s", text_of(TEXT_GENRE), text_of(mp3_genre_text(r.genre)));
        break;
    default:
        std::snprintf(out, room, "%s : %s", text_of(TEXT_TITLE), r.title);
        break;
    }
    pvr_text_selector_first(out);
}

void mp3_size_line(uint32_t bytes, char *out, int size)
{
    char number[32];
    // The division drops the remainder: 5000000 bytes give 4882, and a file under 1024 bytes gives
    // 0.
    format_thousands(bytes / 1024, number, sizeof number);
    std::snprintf(out, static_cast<size_t>(size), "%s : %s %s", text_of(TEXT_SIZE), number,
                  text_of(TEXT_KBYTES));
    pvr_text_selector_first(out);
}

// ---- Regions

void mp3_create_regions(Vela_Region_Chain *chain)
{
    // Only null slots are filled, so calling this again while the regions exist makes no second
    // set.
    for (int box = 0; box < 4; ++box)
        if (!regions.boxes[box])
            regions.boxes[box] = make_region(BOX_X[box], BOX_Y, BOX_W, BOX_H, chain);
    if (!regions.panel)
        regions.panel = make_region(PANEL_X, PANEL_Y, PANEL_W, PANEL_H, chain);
}

void mp3_list_close(Vela_Region_Chain *chain)
{
    delete_osd_scroll_bar();
    // The loop variable refers to the slot in regions, not to a copy. The slots have to be null
    // again before the browser reopens, or mp3_create_regions would keep the old pointers.
    for (Vela_Region *&box : regions.boxes)
        delete_region(box, chain);
    delete_region(regions.panel, chain);
    zel_dvr_set_ata_status_idle(get_hdd_idle_count());
    close_init_list(chain);
    popup_list_set_context(255, 255);
    // Comes last so that the update takes in all the removals above.
    Vela_OSD_Update_Screen(chain);
}

// Draws one box, or all four for MP3_ALL_BOXES. Form 0 is the closed box, any other form the open
// one. While the player is running, label and choice are both drawn in the disabled colour, so the
// boxes need redrawing when it starts or stops.
void mp3_draw_color_key_region(int form, int box)
{
    const bool stopped = mp3_player_stopped();
    for (int b = 0; b < 4; ++b) {
        if (box != MP3_ALL_BOXES && box != b)
            continue;
        Vela_Region *region = regions.boxes[b];
        if (!region)
            continue;
        // The open form's bar is 25 high and covers just the label's half; the choice text at y 26
        // lies below it.
        if (form == 0)
            Vela_GR_Draw_Rectangle(region, 0, 0, BOX_W, BOX_H, BACKGROUND);
        else
            Vela_GR_Draw_Rectangle(region, 0, 0, BOX_W, 25, BOX_OPEN);
        Vela_GR_Put_Bitmap(10, 5, region, key_icon(b));
        // The label lies on the open form's light bar: dark there.
        const uint8_t label = !stopped ? DISABLED_TEXT : form == 0 ? NORMAL_TEXT : FOCUS_TEXT;
        // The label runs to the box's edge: the longest one ("Bearbeiten") needs it all.
        put_cut(region, LABEL_X, 2, text_of(BOX_LABELS[b]), label, BOX_W - LABEL_X);
        put_cut(region, LABEL_X, 26, text_of(choice_text(b)), stopped ? CHOICE_TEXT : DISABLED_TEXT,
                BOX_W - LABEL_X);
    }
}

// ---- The information panel

void draw_file_info_mp3_play_list(uint8_t row)
{
    Vela_Region *panel = regions.panel;
    if (!panel)
        return;
    // Cleared before the row is looked at, so moving the focus from a file to a group or an empty
    // row removes the old file's details.
    Vela_GR_Draw_Rectangle(panel, 0, 0, PANEL_W, PANEL_H, BACKGROUND);
    if (row == MP3_NO_FOCUS || !record_of_row(row))
        return;
    // The record_of_row test above has checked both the row and this index, so the buffer and the
    // table can be read directly from here on.
    const uint32_t index = mp3_file_display_buf[row].index;
    char text[TEXT_BYTES];
    mp3_info_line(index, text, sizeof text);
    put_cut(panel, 10, 2, text, NORMAL_TEXT, PANEL_W - 20);
    mp3_size_line(mp3_file_table[index].size, text, sizeof text);
    put_cut(panel, 10, 25, text, NORMAL_TEXT, PANEL_W - 20);
}

// ---- Rows

void mp3_draw_edit_marks(Vela_Region *region, uint8_t row, uint8_t edit, int focused)
{
    // Group and empty rows have no record and get no marks. Delete mode draws one tick box, move
    // mode one box for each group, and other modes nothing.
    const mp3_file_info *record = record_of_row(row);
    if (!region || !record)
        return;
    if (edit == MP3_EDIT_DELETE) {
        Vela_GR_Put_Bitmap(432, 3, region,
                           record->delete_mark ? &chlist_box_ticked : &chlist_box_empty);
        return;
    }
    if (edit != MP3_EDIT_MOVE)
        return;
    // Wipes the whole strip of marks first, so that an earlier focus frame does not remain when
    // the target moves to another group.
    Vela_GR_Draw_Rectangle(region, 270, 0, region->w - 270, region->h,
                           focused ? FOCUS_BAR : BACKGROUND);
    // Boxes stand 25 apart: group 3 has k = 2 and x = 320. The record's folder counts from 1, so a
    // folder of 0 matches no box and all of them stay empty.
    for (uint32_t k = 0; k < MP3_GROUPS; ++k) {
        const int32_t x = 270 + 25 * int32_t(k);
        if (record->folder == k + 1)
            Vela_GR_Put_Bitmap(x, 5, region, &pvr_key_blue);
        else
            Vela_GR_Put_Bitmap(x, 5, region, &chlist_box_empty);
    }
    // Drawn after the boxes, 3 left of and 3 above its box: target 3 puts the frame at x 317, y 2
    // around the box at x 320, y 5.
    if (focused && mp3_browser.move_target >= 1 && mp3_browser.move_target <= MP3_GROUPS)
        Vela_GR_Put_Bitmap(267 + 25 * (mp3_browser.move_target - 1), 2, region,
                           &chlist_focus_frame);
}

// Paints from back to front: background, focus bar, title, then the play time or the edit marks.
// The title has to be cut to a width that suits the mode, because the right part of the row is
// shared.
void mp3_list_draw_item_title(Vela_List *list, int32_t row, int32_t focus, const char *text,
                              uint32_t, uint32_t, Vela_List_Object *, Vela_List_Object **)
{
    Vela_Region *region = cell(list, row, false);
    if (!region)
        return;
    const uint8_t colour = row_colour(list, row, focus);
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, BACKGROUND);
    if (focus)
        Vela_GR_Draw_Rectangle(region, 0, 0, region->w - 13, region->h, FOCUS_BAR);
    // A row past the page buffer reads entry 0 instead of running off the end of the array.
    const mp3_view_row &r = mp3_file_display_buf[row < int32_t(MP3_PAGE_ROWS) ? row : 0];
    const uint8_t edit = mp3_display_mode.Edit;
    if (r.kind == MP3_ROW_FILE || r.kind == MP3_ROW_GROUP) {
        // These are right edges, as the text starts at 10 and gets width - 10. A file's title ends
        // at 370, before the time at 390; a group has no time and may run to 440.
        const int32_t width =
            edit == MP3_EDIT_MOVE ? MOVE_CUT : (r.kind == MP3_ROW_FILE ? 370 : 440);
        put_cut(region, 10, 2, text, colour, width - 10);
    }
    if (const mp3_file_info *record = record_of_row(row)) {
        // The marks take the place of the play time, as both use the right part of the row.
        if (edit == MP3_EDIT_DELETE || edit == MP3_EDIT_MOVE) {
            mp3_draw_edit_marks(region, uint8_t(row), edit, focus);
        } else {
            char time[24];
            // Minutes are not split into hours and wrap at 100 to keep two digits: 3725 seconds
            // show as 62:05, 6000 seconds as 00:00.
            std::snprintf(time, sizeof time, "%02u:%02u", record->play_time / 60 % 100,
                          record->play_time % 60);
            Vela_GR_Put_Str(390, 2, time, colour, region, VELA_DEFAULT_FONT);
        }
    }
    // Ties the panel to the focus: drawing a row as focused also refreshes the panel, and a
    // focused group row empties it.
    if (focus)
        draw_file_info_mp3_play_list(uint8_t(row));
}

// Fills the value column: a group row gets an open or closed icon in its focused or normal form, a
// file row its centred text. An empty row shows no focus bar here even when it has the focus.
void mp3_list_draw_item_value(Vela_List *list, int32_t row, int32_t focus, const char *text,
                              uint32_t, uint32_t, Vela_List_Object *, Vela_List_Object **)
{
    Vela_Region *region = cell(list, row, true);
    if (!region)
        return;
    const mp3_view_row &r = mp3_file_display_buf[row < int32_t(MP3_PAGE_ROWS) ? row : 0];
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h,
                           focus && r.kind != MP3_ROW_NONE ? FOCUS_BAR : BACKGROUND);
    if (r.kind == MP3_ROW_GROUP) {
        const Vela_Bitmap *icon =
            r.open ? (focus ? &chlist_group_open_focused : &chlist_group_open)
                   : (focus ? &chlist_group_closed_focused : &chlist_group_closed);
        Vela_GR_Put_Bitmap(region->w / 2 - 10, 3, region, icon);
    } else if (r.kind == MP3_ROW_FILE && text) {
        Vela_GR_Put_Str_Align(0, 2, text, row_colour(list, row, focus), region, VELA_DEFAULT_FONT,
                              VELA_ALIGN_CENTRE, region->w, region->h - 2);
    }
}

// Adds the browser's own lines over the general list frame, so that frame must be drawn first. The
// colour boxes are then redrawn in closed form, which means that a frame redraw also ends the open
// look of a box.
void mp3_list_draw_frame(Vela_List *list, int32_t rows, int32_t h, int32_t item_x, int32_t value_x,
                         int32_t item_w, int32_t value_w)
{
    draw_info_list_frame(list, rows, h, item_x, value_x, item_w, value_w);
    if (list && list->frame) {
        Vela_Region *frame = list->frame;
        Vela_GR_Draw_Rectangle(frame, 8, 58, frame->w - 16, 2, LINE);
        // The column divider runs from the lower edge of the top line (58 + 2) to the bottom line
        // at 60 + 222 = 282; the three rectangles have to be changed together.
        Vela_GR_Draw_Rectangle(frame, 61, 60, 2, 222, LINE);
        Vela_GR_Draw_Rectangle(frame, 8, 282, frame->w - 16, 2, LINE);
    }
    mp3_draw_color_key_region(0, MP3_ALL_BOXES);
}
