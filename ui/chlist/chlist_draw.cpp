// The channel list's drawing: the frame around the menu list, the five info boxes, the status
// line, the rows with their icons and edit marks, and the help line. Only paints; the screen
// composes.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mw/db/edit.h"
#include "mw/db/fields.h"
#include "mw/db/flash_records.h"
#include "mw/db/list_labels.h"
#include "mw/db/list_page.h"
#include "mw/db/list_view.h"
#include "mw/db/lookup.h"
#include "ui/chlist/chlist_internal.h"
#include "ui/chlist/chlist_pictures.h"
#include "ui/chlist/chlist_text.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/legend.h"
#include "ui/framework/popup_list.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/live.h"
#include "ui/menu/init_list.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr uint8_t BACKGROUND = 254;
constexpr uint8_t FOCUS_BAR = 248;
// Grey text has the same index as the focus bar, so it would vanish on a focused row. Both row
// painters therefore test the focus first and use FOCUS_TEXT there, whatever the skip flag says.
constexpr uint8_t GREY_TEXT = 248;
constexpr uint8_t FOCUS_TEXT = 252;
constexpr uint8_t NORMAL_TEXT = 70;
constexpr uint8_t BOX_VALUE = 100;
constexpr uint8_t DIMMED_TEXT = 150;
constexpr uint8_t STATUS_GROUND = 118;
constexpr uint8_t STATUS_TEXT = 86;
constexpr uint8_t BOX_HIGHLIGHT = 139;
constexpr uint8_t HELP_TEXT = 70;

// The regions around the list, kept between calls so that later repaints reach them. A pointer is
// null before creation, after deletion and when creation failed, so each painter tests its region
// before drawing into it.
struct frame_regions {
    Vela_Region *top, *bottom, *left, *right;
    Vela_Region *scroll_ground, *header, *status;
    Vela_Region *boxes[CHLIST_KINDS];
};
frame_regions regions;

struct box_place {
    int32_t x, y, w;
};
// Screen positions, whereas drawing inside a region counts from its own corner. The place above
// the fifth box, at 463 and 59, is where chlist_draw_title writes: the header starts at 93 and 52,
// and the title at 370 and 7 inside it.
constexpr box_place BOX_PLACES[CHLIST_KINDS] = {
    {123, 59, 132}, {293, 59, 132}, {123, 104, 132}, {293, 104, 132}, {463, 104, 148}};
constexpr int32_t BOX_H = 40;

// Puts the region on the chain in br_region_chain_ptr, visible and opaque, or returns null when it
// cannot be created. The boxes lie within the header's area, so they get depth 1 where the header
// has 0.
Vela_Region *make(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth)
{
    Vela_Region *r = Vela_GR_Create_Region(x, y, w, h, depth, 0, br_region_chain_ptr);
    if (r) {
        r->visible = 1;
        r->blend = VELA_BLEND_OPAQUE;
    }
    return r;
}

// Takes the pointer by reference so that the caller's own copy becomes null. Deleting the same
// region twice then does nothing, which lets chlist_close follow chlist_delete_info_boxes.
void drop(Vela_Region *&region, Vela_Region_Chain *chain)
{
    if (region)
        Vela_GR_Delete_Region(region, chain);
    region = nullptr;
}

void delete_frame_regions(Vela_Region_Chain *chain)
{
    for (Vela_Region *&r : regions.boxes)
        drop(r, chain);
    for (Vela_Region **r : {&regions.top, &regions.bottom, &regions.left, &regions.right,
                            &regions.scroll_ground, &regions.header, &regions.status})
        drop(*r, chain);
}

void put(Vela_Region *r, int32_t x, int32_t y, const char *text, uint8_t colour)
{
    if (r && text)
        Vela_GR_Put_Str(x, y, text, colour, r, VELA_DEFAULT_FONT);
}

int32_t width_of(const char *text)
{
    return text ? dvb_text_get_width(text) : 0;
}

const Vela_List_Object *row_object(Vela_List *list, int32_t row)
{
    return list && list->rows && row >= 0 && row < list->row_count ? list->rows[row] : nullptr;
}

bool skip_row(Vela_List *list, int32_t row)
{
    const Vela_List_Object *o = row_object(list, row);
    return o && o->skip;
}

Vela_Region *item_region(Vela_List *list, int32_t row)
{
    return list && list->items && row >= 0 && row < list->row_count ? list->items[row] : nullptr;
}

Vela_Region *value_region(Vela_List *list, int32_t row)
{
    return list && list->values && row >= 0 && row < list->row_count ? list->values[row] : nullptr;
}

// Either mark may be absent. Callers choose the x positions by what else the row carries: 390 and
// 420 on a plain row, 340 and 370 beside the volume figure or a tick box, 190 and 220 before the
// eight favourite boxes. The region must not be null.
void lock_and_scrambled(Vela_Region *r, uint16_t channel, int32_t lock_x, int32_t scrambled_x)
{
    if (db_get_channel_lock(channel))
        Vela_GR_Put_Bitmap(lock_x, 0, r, &chlist_lock);
    if (db_is_scrambled(channel))
        Vela_GR_Put_Bitmap(scrambled_x, 2, r, &chlist_scrambled);
}

/// The value text of a box.
void box_value(int box, char *out, size_t size)
{
    const uint8_t position =
        chlist_choice_position(static_cast<uint8_t>(box), color_key_info.init_index[box]);
    out[0] = '\0';
    switch (box) {
    case CHLIST_KIND_MODE:
        std::snprintf(out, size, "%s", chlist_text(position == 1 ? CTEXT_RADIO : CTEXT_TV));
        break;
    case CHLIST_KIND_FAV:
        // Position 0 stands for all channels, so the groups start one later: position 3 is group
        // 2.
        if (position == 0)
            std::snprintf(out, size, "%s", chlist_text(CTEXT_ALL));
        else
            chlist_fav_group_name(UI_global_display_mode.mode, static_cast<uint8_t>(position - 1),
                                  out, size);
        break;
    case CHLIST_KIND_GROUP: {
        static constexpr uint16_t NAMES[] = {CTEXT_NONE, CTEXT_TP, CTEXT_CAS, CTEXT_LOCK,
                                             CTEXT_A_TO_Z};
        std::snprintf(out, size, "%s", chlist_text(NAMES[position < 5 ? position : 0]));
        break;
    }
    default:
        break;
    }
}

} // namespace

// A missing text becomes an empty string, so the result can go into %s or a width calculation
// without a test.
const char *chlist_text(uint16_t id)
{
    const char *text = ui_text_table(id);
    return text ? text : "";
}

// Reads the whole channel record for its last field. The offset starts at 7, the neutral value
// that chlist_draw_edit_marks shows as 0, and stays so if the database call does not write it.
uint8_t chlist_stored_vol_offset(uint16_t channel)
{
    uint16_t tp, program, video, audio, pcr;
    uint8_t digital, tv, audio_by_user, audio_index, video_index, sub_by_user, sub_index,
        dvbsub_index, stereo, service_type, offset = 7;
    db_get_channel_info(channel, &tp, &program, &video, &audio, &pcr, &digital, &tv, &audio_by_user,
                        &audio_index, &video_index, &sub_by_user, &sub_index, &dvbsub_index,
                        &stereo, &service_type, &offset);
    return offset;
}

void chlist_fav_group_name(uint8_t kind, uint8_t group, char *out, size_t size)
{
    if (size == 0)
        return;
    out[0] = '\0';
    const db_fav_group *fav = db_get_fav_group(kind, group);
    if (!fav)
        return;
    const std::string_view name = fav->get(db_fav::NAME);
    // name is a view with a length and need not end in a zero byte, so the bytes are copied by
    // count and the terminator is added here. A size of 20 keeps at most 19 bytes.
    const size_t n = std::min(name.size(), size - 1);
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

void chlist_draw_frame(Vela_List *list, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    if (list && list->frame) {
        Vela_GR_Draw_Rectangle(list->frame, 0, 0, 50, 288, BACKGROUND);
        Vela_GR_Draw_Rectangle(list->frame, 52, 0, 469, 288, BACKGROUND);
    }
    chlist_create_frame_regions();
}

// Can be called again while a frame exists: the old regions are deleted first, so none is left on
// the chain without a pointer to it. The regions are all made before painting starts, because
// drawing one box also repaints the status line.
void chlist_create_frame_regions()
{
    delete_frame_regions(br_region_chain_ptr);
    // The borders enclose x 93 to 627 and y 150 to 438. The status line takes the first 24 lines
    // of that, and the scroll bar's ground the remaining 264 at the right edge.
    regions.top = make(89, 146, 542, 4, 1);
    regions.bottom = make(89, 438, 542, 4, 1);
    regions.left = make(89, 146, 4, 296, 1);
    regions.right = make(627, 146, 4, 296, 1);
    regions.scroll_ground = make(617, 174, 10, 264, 0);
    regions.header = make(93, 52, 534, 94, 0);
    regions.status = make(93, 150, 534, 24, 0);
    for (int box = 0; box < CHLIST_KINDS; ++box)
        regions.boxes[box] =
            make(BOX_PLACES[box].x, BOX_PLACES[box].y, BOX_PLACES[box].w, BOX_H, 1);

    if (regions.top)
        Vela_GR_Put_Horizontal_Bar(0, 0, 542, 4, regions.top, &chlist_corner_top_left,
                                   &chlist_corner_top_right);
    if (regions.bottom)
        Vela_GR_Put_Horizontal_Bar(0, 0, 542, 4, regions.bottom, &chlist_corner_bottom_left,
                                   &chlist_corner_bottom_right);
    if (regions.left)
        Vela_GR_Put_Vertical_Bar(0, 0, 4, 296, regions.left, &chlist_corner_top_left,
                                 &chlist_corner_bottom_left);
    if (regions.right)
        Vela_GR_Put_Vertical_Bar(0, 0, 4, 296, regions.right, &chlist_corner_top_right,
                                 &chlist_corner_bottom_right);
    if (regions.scroll_ground)
        Vela_GR_Draw_Rectangle(regions.scroll_ground, 0, 0, 10, 264, BACKGROUND);
    if (regions.header)
        Vela_GR_Put_Bitmap(0, 0, regions.header, &chlist_header);
    chlist_draw_title();
    if (regions.status)
        Vela_GR_Draw_Rectangle(regions.status, 0, 0, 534, 24, STATUS_GROUND);
    for (int box = 0; box < CHLIST_KINDS; ++box)
        chlist_draw_info_box(box, 0);
    chlist_show_info_boxes();
    // Each box drawn above has already repainted the status line in mode 1, from the current
    // focus. This last call replaces that with the row in init_list.initial_focus, so it has to
    // stay after the boxes.
    chlist_tenkey_process(0, 0);
}

// Clears its rectangle before writing, as the title changes while the header picture stays; a
// shorter title would otherwise leave the ends of the old one.
void chlist_draw_title()
{
    Vela_Region *r = regions.header;
    if (!r)
        return;
    // The title sits in the header's free place above the Edit box.
    Vela_GR_Draw_Rectangle(r, 370, 7, 148, 40, BACKGROUND);
    Vela_GR_Put_Str_Align(370, 17, chlist_text(init_list.title), NORMAL_TEXT, r, VELA_DEFAULT_FONT,
                          VELA_ALIGN_CENTRE, 148, 20);
}

// The status line is repainted even when the box has no region, since it shows the edit mode as
// well. An index out of range does nothing at all. The result is 0 in either case.
int chlist_draw_info_box(int box, int highlight)
{
    if (box < 0 || box >= CHLIST_KINDS)
        return 0;
    Vela_Region *r = regions.boxes[box];
    if (r) {
        // Every box has the list's ground, the reserved one too, so that its label does not lie
        // on the bare picture.
        Vela_GR_Draw_Rectangle(r, 0, 0, r->w, r->h, BACKGROUND);
        if (highlight && box != CHLIST_KIND_SAT)
            Vela_GR_Draw_Rectangle(r, 0, 0, r->w, 22, BOX_HIGHLIGHT);
        // A label on the light highlight is drawn dark, as focused text is.
        const uint8_t label = highlight && box != CHLIST_KIND_SAT ? FOCUS_TEXT : NORMAL_TEXT;
        char value[32];
        switch (box) {
        case CHLIST_KIND_MODE:
        case CHLIST_KIND_FAV:
        case CHLIST_KIND_GROUP: {
            static constexpr uint16_t LABELS[] = {CTEXT_MODE, CTEXT_FAV, 0, CTEXT_GROUP};
            put(r, 2, 0, chlist_text(LABELS[box]), label);
            box_value(box, value, sizeof value);
            put(r, 2, 20, value, BOX_VALUE);
            break;
        }
        case CHLIST_KIND_SAT:
            put(r, 2, 0, chlist_text(CTEXT_RESERVED), DIMMED_TEXT);
            break;
        case CHLIST_KIND_EDIT:
            if (chlist_edit_active()) {
                put(r, 2, 0, chlist_text(CTEXT_SAVE_EDIT), label);
                put(r, 2, 20, chlist_edit_title(chlist_edit_index()), BOX_VALUE);
            } else {
                put(r, 2, 0,
                    chlist_text(UI_global_display_mode.fav == DB_ANY ? CTEXT_EDIT : CTEXT_FAV_EDIT),
                    label);
            }
            break;
        default:
            break;
        }
    }
    chlist_tenkey_process(1, 0);
    return 0;
}

void chlist_show_info_boxes()
{
    for (Vela_Region *r : regions.boxes)
        if (r)
            r->visible = 1;
}

// Leaves the rest of the frame in place. The cleared pointers make chlist_draw_info_box skip the
// painting until chlist_create_frame_regions makes new boxes.
void chlist_delete_info_boxes(Vela_Region_Chain *chain)
{
    for (Vela_Region *&r : regions.boxes)
        drop(r, chain);
}

// Paints in layers: ground, text, then edit marks. The ground comes before the checks for empty
// rows so that a row which has lost its entry is wiped too. Group headings, whose kind is not 0,
// get text alone.
void chlist_draw_item(Vela_List *list, int32_t row, int32_t focus, const char *text, uint32_t,
                      uint32_t, Vela_List_Object *, Vela_List_Object **)
{
    Vela_Region *r = item_region(list, row);
    if (!r)
        return;
    uint8_t colour;
    if (focus) {
        Vela_GR_Draw_Rectangle(r, 0, 0, r->w, r->h, FOCUS_BAR);
        colour = FOCUS_TEXT;
    } else {
        Vela_GR_Draw_Rectangle(r, 0, 0, r->w, r->h, BACKGROUND);
        colour = skip_row(list, row) ? GREY_TEXT : NORMAL_TEXT;
    }
    if (row < 0 || row >= CHLIST_ROWS)
        return;
    const chlist_row &page_row = chlist_page.rows[row];
    const bool filled = row < chlist_page.list_fill_count && page_row.item != CHLIST_NO_ITEM;
    if (filled && page_row.kind != 0) {
        put(r, 10, 1, text, colour);
        return;
    }
    if (!filled)
        return;
    const uint16_t channel = chlist_row_channel(static_cast<uint8_t>(row));
    int32_t x = 25, width = 390;
    if (!chlist_edit_active()) {
        lock_and_scrambled(r, channel, 390, 420);
    } else {
        const uint8_t fn = chlist_edit_index();
        // The name ends where the next mark begins. From x 25, a width of 245 reaches the first
        // favourite box at 270, 195 the scrambled mark at 220, and 165 the lock at 190. The lock
        // is tested first because it stands further left.
        width = 245;
        if (fn == CHLIST_FN_FAV || fn == CHLIST_FN_GROUP_FAV) {
            if (db_get_channel_lock(channel))
                width = 165;
            else if (db_is_scrambled(channel))
                width = 195;
        }
        // The row being carried is indented from 25 to 50, so that a picked channel can be told
        // from a mere focus.
        if ((fn == CHLIST_FN_MOVE || fn == CHLIST_FN_GROUP_MOVE) && focus &&
            chlist_move.from_ch_index != 0xFFFF)
            x = 50;
    }
    // colour is passed by address and may come back changed, so this has to run before the text is
    // drawn.
    get_record_mark_icon(channel, &colour);
    Vela_GR_Put_Str_Align(x, 1, text, colour, r, VELA_DEFAULT_FONT, 2, width, r->h - 1);
    chlist_draw_edit_marks(r, static_cast<uint8_t>(row), focus);
}

void chlist_draw_edit_marks(Vela_Region *r, uint8_t row, int focused)
{
    if (!chlist_edit_active() || row >= chlist_page.list_fill_count ||
        chlist_page.rows[row].kind != 0)
        return;
    const uint16_t channel = chlist_row_channel(row);
    switch (chlist_edit_index()) {
    case CHLIST_FN_FAV:
    case CHLIST_FN_GROUP_FAV: {
        lock_and_scrambled(r, channel, 190, 220);
        // Bit k of the mask belongs to favourite group k and to the box at 270 + 25 * k: a mask of
        // 0x05 ticks the boxes at 270 and 320.
        const uint8_t mask = db_get_channel_fav_mask(channel);
        for (int k = 0; k < 8; ++k)
            Vela_GR_Put_Bitmap(270 + 25 * k, 5, r,
                               mask & (1u << k) ? &chlist_box_ticked : &chlist_box_empty);
        if (focused)
            Vela_GR_Put_Bitmap(267 + 25 * static_cast<int32_t>(chlist_move.fav_pointer), 2, r,
                               &chlist_focus_frame);
        break;
    }
    case CHLIST_FN_LOCK:
    case CHLIST_FN_GROUP_LOCK:
    case CHLIST_FN_MOVE:
    case CHLIST_FN_GROUP_MOVE:
        lock_and_scrambled(r, channel, 390, 420);
        break;
    case CHLIST_FN_VOLUME:
    case CHLIST_FN_GROUP_VOLUME: {
        // The stored 0 to 15 is shown around its neutral 7, so 5 reads -2 and 15 reads 8.
        const int offset = chlist_stored_vol_offset(channel) - 7;
        char text[8];
        std::snprintf(text, sizeof text, "%d", offset);
        // A negative number starts 7 pixels further left to make room for the minus sign.
        put(r, offset < 0 ? 413 : 420, 0, text, focused ? FOCUS_TEXT : NORMAL_TEXT);
        lock_and_scrambled(r, channel, 340, 370);
        Vela_GR_Put_Bitmap(395, 7, r, focused ? &chlist_arrow_left_focused : &chlist_arrow_left);
        Vela_GR_Put_Bitmap(445, 7, r, focused ? &chlist_arrow_right_focused : &chlist_arrow_right);
        break;
    }
    case CHLIST_FN_DELETE:
    case CHLIST_FN_SKIP: {
        // A channel marked for deletion stays in the list with its valid flag cleared, so the tick
        // is the reverse of that flag. The skip flag is shown as it is.
        const bool marked = chlist_edit_index() == CHLIST_FN_DELETE
                                ? db_get_channel_valid(DB_GET_LIVE_TUNER_ID(), channel) == 0
                                : db_get_channel_skip(channel) != 0;
        Vela_GR_Put_Bitmap(420, 5, r, marked ? &chlist_box_ticked : &chlist_box_empty);
        if (focused)
            Vela_GR_Put_Bitmap(417, 2, r, &chlist_focus_frame);
        lock_and_scrambled(r, channel, 340, 370);
        break;
    }
    default:
        break;
    }
}

void chlist_draw_value(Vela_List *list, int32_t row, int32_t focus, const char *text, uint32_t,
                       uint32_t, Vela_List_Object *, Vela_List_Object **)
{
    Vela_Region *r = value_region(list, row);
    if (!r)
        return;
    Vela_GR_Draw_Rectangle(r, 0, 0, r->w, r->h, focus ? FOCUS_BAR : BACKGROUND);
    if (row < 0 || row >= CHLIST_ROWS || row >= chlist_page.list_fill_count ||
        chlist_page.rows[row].item == CHLIST_NO_ITEM)
        return;
    const chlist_row &page_row = chlist_page.rows[row];
    if (page_row.kind != 0) {
        const Vela_Bitmap *icon =
            page_row.expanded ? (focus ? &chlist_group_open_focused : &chlist_group_open)
                              : (focus ? &chlist_group_closed_focused : &chlist_group_closed);
        Vela_GR_Put_Bitmap(r->w / 2 - 10, 2, r, icon);
        return;
    }
    uint8_t colour = focus ? FOCUS_TEXT : (skip_row(list, row) ? GREY_TEXT : NORMAL_TEXT);
    get_record_mark_icon(chlist_row_channel(static_cast<uint8_t>(row)), &colour);
    Vela_GR_Put_Str_Align(0, 1, text, colour, r, VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE, r->w,
                          r->h - 1);
    const Vela_List_Object *o = row_object(list, row);
    if (focus && o && o->value_kind != 1) {
        // The arrows follow the width of the text. In a region 60 wide a text of 20 starts at 20,
        // which puts the arrows at 5 and 45.
        const int32_t w = width_of(text);
        const int32_t left = (r->w - w) / 2;
        Vela_GR_Put_Bitmap(left - 15, 7, r, &chlist_arrow_left_focused);
        Vela_GR_Put_Bitmap(left + w + 5, 7, r, &chlist_arrow_right_focused);
    }
}

// Mode 2 leaves the line untouched and mode 3 shows the number being typed with its channel.
// Otherwise a running edit comes first and the focused row's group last. Mode 0 takes the focus
// from init_list, the remaining modes from chlist_focus().
void chlist_tenkey_process(int mode, int number)
{
    Vela_Region *r = regions.status;
    if (!r || mode == 2)
        return;
    Vela_GR_Draw_Rectangle(r, 0, 0, r->w, r->h, STATUS_GROUND);
    if (mode == 3) {
        const char *label = chlist_text(CTEXT_CHANNEL);
        put(r, 10, 0, label, STATUS_TEXT);
        char digits[8];
        std::snprintf(digits, sizeof digits, "%d", number);
        const int32_t x = 10 + width_of(label) + 15;
        put(r, x, 0, digits, STATUS_TEXT);
        const uint16_t channel = db_find_list_channel_by_number(static_cast<uint16_t>(number));
        const char *name =
            channel == 0xFFFF ? chlist_text(CTEXT_NO_CHANNEL) : db_get_channel_name(channel);
        put(r, x + width_of(digits) + 18, 0, name, STATUS_TEXT);
        return;
    }
    if (chlist_edit_active()) {
        const char *label = chlist_text(CTEXT_EDIT_MODE);
        put(r, 10, 0, label, STATUS_TEXT);
        const int32_t colon = 10 + width_of(label) + 15;
        put(r, colon, 0, ":", STATUS_TEXT);
        put(r, colon + width_of(":") + 12, 0, chlist_edit_title(chlist_edit_index()), STATUS_TEXT);
        const uint8_t fn = chlist_edit_index();
        if (fn == CHLIST_FN_FAV || fn == CHLIST_FN_GROUP_FAV) {
            char name[32];
            // The pointer among the eight boxes is also the group number, so the name at the right
            // follows the box under the frame.
            chlist_fav_group_name(UI_global_display_mode.mode,
                                  static_cast<uint8_t>(chlist_move.fav_pointer), name, sizeof name);
            Vela_GR_Put_Str_Align(0, 0, name, STATUS_TEXT, r, VELA_DEFAULT_FONT, VELA_ALIGN_RIGHT,
                                  524, 20);
        }
        return;
    }
    const uint8_t row = mode == 0 ? init_list.initial_focus : chlist_focus();
    if (row == CHLIST_NO_FOCUS || row >= chlist_page.list_fill_count) {
        put(r, 10, 0, chlist_text(CTEXT_NO_CHANNEL), STATUS_TEXT);
        return;
    }
    char label[DB_LABEL_BYTES + 8] = {};
    const chlist_row &page_row = chlist_page.rows[row];
    if (db_get_list_item_label(page_row.kind, page_row.item, label, db_get_page_row_key(row)) ==
        0) {
        const char *group = chlist_text(CTEXT_GROUP);
        put(r, 10, 0, group, STATUS_TEXT);
        const int32_t colon = 10 + width_of(group) + 15;
        put(r, colon, 0, ":", STATUS_TEXT);
        // A sort outside 1 to 15 has no grouping to name, so None replaces the label.
        const uint8_t sort = UI_global_display_mode.sort;
        put(r, colon + width_of(":") + 12, 0,
            sort >= 1 && sort <= 15 ? label : chlist_text(CTEXT_NONE), STATUS_TEXT);
    }
}

// Mode 0 returns title and help to those of the plain list, unless main_menu_edit is set. Other
// modes paint what init_list holds, so chlist_edit_start fills in help1 before it calls here.
void chlist_draw_help_line(int mode)
{
    if (mode == 0 && !chlist_state.main_menu_edit) {
        init_list.title = CTEXT_CHANNEL_LIST;
        init_list.help1 = 0x8000;
        init_list.help2 = 0x8000;
        chlist_draw_title();
    }
    Vela_Region *r = init_list_help_region;
    if (!r)
        return;
    Vela_GR_Draw_Bitmap_Rectangle_with_center_color(
        0, 0, r->w, r->h, BACKGROUND, r, &help_frame_top_left, &help_frame_top_right,
        &help_frame_bottom_left, &help_frame_bottom_right);
    write_Text_Info(15, init_list.help1, HELP_TEXT, r, VELA_DEFAULT_FONT);
}

// chain must be the one the regions were made on. Both edit flags are cleared last, so that the
// next opening starts as a plain list.
void chlist_close(Vela_Region_Chain *chain)
{
    close_init_list(chain);
    delete_frame_regions(chain);
    delete_osd_scroll_bar();
    popup_list_set_context(255, 255);
    chlist_state.main_menu_edit = 0;
    // An edit the list was left in (a refusal that returns to live TV) does not outlive it.
    chlist_state.edit_function = 0;
}
