// The main menu: its item tree, the sliding columns, the master code and its key handler.
#include "ui/menu/main_menu.h"

#include <algorithm>

#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "mw/channel/channel.h"
#include "mw/ci/ci.h"
#include "mw/db/display_mode.h"
#include "mw/db/fields.h"
#include "mw/db/settings.h"
#include "mw/db/zapping.h"
#include "mw/ota/ota.h"
#include "mw/power/power_manager.h"
#include "mw/si/si.h"
#include "platform/kernel/kernel.h"
#include "ui/ci/ci_menu_screen.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/master_code.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/framework/ui_text.h"
#include "ui/live/live.h"
#include "ui/menu/init_list.h"
#include "ui/ota/upgrade.h"
#include "ui/pvr/pvr.h"
#include "ui/service/dump_status.h"
#include "ui/service/service_menu.h"
#include "ui/setup/setup.h"
#include "ui/vela/vela_scene.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

// Runs the main menu from a flat table: level 0 rows are groups, the level 1 rows after them their
// items, and an end row closes it. main_menu_create builds the regions hidden, main_menu_enter
// shows them, and main_menu_handler then takes messages off the UI ring and passes keys to
// handle_key. The position lives in the one menu object as group, item and focused column; drawing
// reads it from there, so it must change before a redraw. Opening an ordinary item hides the menu
// and hands over to that row's handler, and main_menu_exit(2) returns to live TV.
main_menu_row main_menu_table[MAIN_MENU_ROWS] = {
    {WM_USER_SETTING, 927, main_menu_handler, nullptr, 0, 0},
    {WM_LANGUAGE, 421, language_setup_handler, nullptr, 1, 0},
    {WM_PARENTAL_LOCK, 595, parental_lock_handler, nullptr, 1, 0},
    {WM_USER_PROFILE, 926, user_profile_handler, nullptr, 1, 0},
    {WM_TV_OUTPUT, 903, tv_output_handler, nullptr, 1, 0},
    {WM_LOCAL_TIME, 447, time_setup_handler, nullptr, 1, 0},
    {WM_TIMER_SETUP, 871, timer_setup_handler, nullptr, 1, 0},
    {WM_INSTALLATION, 390, main_menu_handler, nullptr, 0, 0},
    {WM_AUTO_SEARCH, 64, auto_search_handler, nullptr, 1, 0},
    {WM_MANUAL_SEARCH, 469, manual_search_handler, nullptr, 1, 0},
    {WM_EDIT, 247, main_menu_handler, nullptr, 0, 0},
    {WM_MOVE_CHANNEL, 511, channel_color_key_real_action, nullptr, 1, 0},
    {WM_DELETE_ALL_CHANNELS, 196, delete_all_channels_handler, nullptr, 1, 0},
    {WM_DVR_SETUP, 244, main_menu_handler, nullptr, 0, 0},
    {WM_REC_TIMERS, 668, rec_timer_list_handler, nullptr, 1, 0},
    {WM_DVR_PROFILE, 241, pvr_profile_handler, nullptr, 1, 0},
    {WM_HDD_INFO, 360, hdd_info_handler, nullptr, 1, 0},
    {WM_HDD_FORMAT, 357, hdd_format_handler, nullptr, 1, 0},
    {WM_SYSTEM_INFO, 844, main_menu_handler, nullptr, 0, 0},
    {WM_SOFTWARE_UPGRADE, 799, ota_upgrade_handler, nullptr, 1, 0},
    {WM_FACTORY_RESET, 287, factory_reset_handler, nullptr, 1, 0},
    {WM_STB_VERSION, 820, about_handler, nullptr, 1, 0},
    {WM_CONDITIONAL_ACCESS, TEXT_CONDITIONAL_ACCESS, main_menu_handler, nullptr, 0, 0},
    {WM_NO_CI_MODULE, TEXT_NO_CI_MODULE, nullptr, nullptr, 1, 0},
    {WM_END, TEXT_END_OF_TEXT, nullptr, nullptr, MAIN_MENU_LEVEL_END, 255},
};

uint8_t main_menu_active;

namespace
{

// Index of the WM_NO_CI_MODULE row in main_menu_table, counted from 0. Rows added or removed above
// it shift it, and the module's label would then land on another row.
constexpr int CI_ROW = 23;
// Position among the level 0 rows, not a table index: they stand at 0, 7, 10, 13, 18 and 22, so
// the last is number 5.
constexpr int CI_GROUP = 5;
constexpr int32_t ITEMS_HOME_X = 154;
constexpr int32_t ITEMS_OPEN_X = 331;
constexpr uint8_t FOCUS_BACK = 58;
constexpr uint8_t BACK = 254;
constexpr uint8_t FOCUS_LABEL = 252;
constexpr uint8_t OPEN_GROUP_LABEL = 61;
constexpr uint8_t GROUP_LABEL = 117;
constexpr uint8_t ITEM_LABEL = 73;
// Labels start 10 pixels into the group column and 60 into the item column, 5 right of the item's
// band. A label that would run past the column's edge is cut and ends in "."; the band under it
// then reaches the edge.
constexpr int32_t GROUP_LABEL_X = 10;
constexpr int32_t GROUP_LABEL_ROOM = 214 - GROUP_LABEL_X;
constexpr int32_t ITEM_BAND_X = 55;
constexpr int32_t ITEM_LABEL_X = 60;
constexpr int32_t ITEM_LABEL_ROOM = 300 - ITEM_LABEL_X;

// The values double as indexes into the scene's regions: main_menu_create draws page n into region
// n, and show_page selects by the same number.
enum slide_page { PAGE_STILL, PAGE_UP, PAGE_DOWN, PAGE_CLOSING, PAGE_OPENING };

// groups and items hold indexes into main_menu_table, while group and item are positions within
// those two arrays. Entries of items from item_count on are not valid. The region pointers can be
// null, which the drawing and sliding code tests for.
struct menu_state {
    int group;
    int item;
    int item_count;
    int groups[MAIN_MENU_GROUPS];
    int items[MAIN_MENU_ROWS];
    int column; // 0 groups, 1 items
    uint8_t code_count;
    uint32_t code_number;
    Vela_Region *title, *left, *right, *group_column, *item_column;
    Vela_Scene *slide;
};

menu_state menu;

Vela_Region_Chain *chain()
{
    return br_region_chain_ptr;
}

void update()
{
    Vela_OSD_Update_Screen(chain());
}

Vela_Region *make(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth, int32_t blend)
{
    Vela_Region *region = Vela_GR_Create_Region(x, y, w, h, depth, 0, chain());
    if (region)
        region->blend = blend;
    return region;
}

void set_visible(Vela_Region *region, int visible)
{
    if (region)
        region->visible = visible;
}

void draw_edge(Vela_Region *region, const Vela_Bitmap &top, const Vela_Bitmap &piece,
               const Vela_Bitmap &bottom)
{
    if (!region)
        return;
    Vela_GR_Put_Bitmap(0, 0, region, &top);
    for (int i = 0; i < 5; ++i)
        Vela_GR_Put_Bitmap(0, 100 + 10 * i, region, &piece);
    Vela_GR_Put_Bitmap(0, 145, region, &bottom);
}

// The slide graphic: a bar with an arrow that shows where the menu moves.
void draw_slide_page(Vela_Region *region, int page)
{
    if (!region)
        return;
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, BACK);
    Vela_GR_Draw_Rectangle(region, 0, region->h - 2, region->w, 2, 105);
    const int32_t cx = region->w / 2;
    for (int32_t i = 0; i < 8; ++i) {
        // For up, half runs from 0 to 7, so widths of 1, 3 and on to 15 put the tip at the top;
        // for down the same rows run from 15 to 1.
        const int32_t half = page == PAGE_UP ? i : 7 - i;
        switch (page) {
        case PAGE_UP:
        case PAGE_DOWN:
            Vela_GR_Draw_Rectangle(region, cx - half, 24 + i, 2 * half + 1, 1, FOCUS_BACK);
            break;
        case PAGE_CLOSING:
        case PAGE_OPENING: {
            const int32_t len = page == PAGE_OPENING ? i : 7 - i;
            Vela_GR_Draw_Rectangle(region, cx - 4, 24 + i, len + 1, 1, FOCUS_BACK);
            break;
        }
        default:
            break;
        }
    }
}

// The width a label takes in `room`: its own, or all of the room when it is cut.
int32_t label_width(const char *text, int32_t room)
{
    return std::min(dvb_text_get_width(text), room);
}

void put_group_label(int g, uint8_t colour)
{
    Vela_GR_Put_Str_Width(GROUP_LABEL_X, 15 + 30 * g, main_menu_table[menu.groups[g]].text, colour,
                          menu.group_column, VELA_DEFAULT_FONT, 0, GROUP_LABEL_ROOM);
}

void draw_groups()
{
    Vela_Region *region = menu.group_column;
    if (!region)
        return;
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, BACK);
    for (int g = 0; g < MAIN_MENU_GROUPS; ++g) {
        const char *text = main_menu_table[menu.groups[g]].text;
        const int32_t top = 10 + 30 * g;
        uint8_t colour = GROUP_LABEL;
        // The focus band is drawn only while column is 0; once the items have the focus, the same
        // group gets a label colour of its own and no band. A label 100 wide starts at x 10 and
        // gets a band of 120, which leaves 10 pixels on both sides.
        if (g == menu.group && menu.column == 0) {
            Vela_GR_Draw_Rectangle(region, 0, top, label_width(text, GROUP_LABEL_ROOM) + 20, 30,
                                   FOCUS_BACK);
            colour = FOCUS_LABEL;
        } else if (g == menu.group) {
            colour = OPEN_GROUP_LABEL;
        }
        put_group_label(g, colour);
    }
}

// The open group's row while its items have the focus.
void draw_open_group_row()
{
    Vela_Region *region = menu.group_column;
    if (!region)
        return;
    const int g = menu.group;
    // Wipes the row's full width, because the old focus band is as long as its label. open_group
    // calls this while column is still 0, so the function does not look at column.
    Vela_GR_Draw_Rectangle(region, 0, 10 + 30 * g, region->w, 30, BACK);
    put_group_label(g, OPEN_GROUP_LABEL);
}

void draw_items()
{
    Vela_Region *region = menu.item_column;
    if (!region)
        return;
    // Wipes the previous group's list to transparent before the frame and its corner pictures go
    // on.
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, VELA_TRANSPARENT);
    Vela_GR_Draw_Bitmap_Rectangle_with_center_color(
        0, 0, region->w, region->h, BACK, region, &list_frame_top_left, &list_frame_top_right,
        &list_frame_bottom_left, &list_frame_bottom_right);
    for (int i = 0; i < menu.item_count; ++i) {
        const char *text = main_menu_table[menu.items[i]].text;
        const bool focused = i == menu.item && menu.column == 1;
        Vela_GR_Draw_Rectangle(region, ITEM_BAND_X, 16 + 30 * i,
                               label_width(text, ITEM_LABEL_ROOM) + 10, 30,
                               focused ? FOCUS_BACK : BACK);
        Vela_GR_Put_Str_Width(ITEM_LABEL_X, 21 + 30 * i, text, focused ? FOCUS_LABEL : ITEM_LABEL,
                              region, VELA_DEFAULT_FONT, 0, ITEM_LABEL_ROOM);
    }
}

void build_items()
{
    // The row after the group is taken as its first item, so a group needs at least one. Group 1
    // is row 7: the listing from row 8 gives 8 and 9 and stops at row 10, which has a lower level.
    // menu.item is left alone, so callers set it.
    menu.item_count =
        Vela_GR_Tree_List_Siblings(menu.groups[menu.group] + 1, menu.items, main_menu_table);
}

void show_page(int page)
{
    if (menu.slide)
        Vela_Scene_Select(menu.slide, page);
}

void slide_in()
{
    if (!menu.item_column)
        return;
    menu.item_column->x = ITEMS_HOME_X;
    menu.item_column->visible = 1;
    Vela_GR_Clear_Back_Flag(chain());
    show_page(PAGE_OPENING);
    // Two steps of 105 go from 154 to 259 and 364, and the column then settles back at 331. The
    // update in the loop puts both steps on the screen.
    for (int i = 0; i < 2; ++i) {
        menu.item_column->x += 105;
        update();
    }
    menu.item_column->x = ITEMS_OPEN_X;
    show_page(PAGE_STILL);
    update();
}

void slide_out()
{
    if (!menu.item_column)
        return;
    menu.item_column->x = ITEMS_OPEN_X;
    Vela_GR_Clear_Back_Flag(chain());
    show_page(PAGE_CLOSING);
    // Moves from 331 to 251 and 171. The column is hidden before it goes back to 154, so that last
    // jump is not seen.
    for (int i = 0; i < 2; ++i) {
        menu.item_column->x -= 80;
        update();
    }
    menu.item_column->visible = 0;
    menu.item_column->x = ITEMS_HOME_X;
    show_page(PAGE_STILL);
    update();
}

void open_group()
{
    draw_open_group_row();
    build_items();
    menu.item = 0;
    // Set before draw_items, which marks an item only when column is 1. The column is still hidden
    // while it is drawn, so slide_in brings in a finished picture.
    menu.column = 1;
    draw_items();
    slide_in();
    update();
}

void close_group()
{
    slide_out();
    // Changed before draw_groups, which needs column 0 to give the group its focus band back.
    menu.column = 0;
    draw_groups();
    update();
}

void clear_code()
{
    menu.code_count = 0;
    menu.code_number = 0;
}

bool digit_in_master_code(uint8_t key)
{
    if (key > 9)
        return false;
    // Splits off four decimal digits from the right, leading zeros included: a code of 120 gives
    // 0, 2, 1 and 0, so 0, 1 and 2 are accepted.
    for (uint32_t code = ui_master_code, n = 0; n < 4; ++n, code /= 10)
        if (code % 10 == key)
            return true;
    return false;
}

// The Move Channel row: the channel list in edit mode.
void open_move_channel()
{
    // Has to come first: exit with 2 installs livetv_handler, and the ui_switch_screen further
    // down must be the last to choose the handler.
    main_menu_exit(2);
    ui_set_state(UI_STATE_LIVE);
    set_tv_palette();
    osd_clear_tv_overlays(0);
    osd_tv_screen_restore();
    chlist_display_mode_reset();
    const uint16_t channel = get_cur_ch_index();
    const int tv = db_is_tv_channel(channel) ? 1 : 0;
    chlist_set_tv_kind(tv);
    open_init_list(chain(), WM_CHANNEL_LIST, INIT_LIST_EVENT_INIT);
    chlist_set_open_mode(4);
    display_mode_rec mode{};
    db_get_display_mode(static_cast<uint8_t>(tv), &mode);
    uint32_t answer_mode;
    if (mode.fav == 0xFF) {
        chlist_set_edit_function(243);
        answer_mode = 3;
    } else {
        chlist_set_edit_function(251);
        answer_mode = 11;
    }
    ui_post_message(MSG_UI_POPUP_LIST_ANSWER, 2, answer_mode, 0, 0);
    chlist_set_mode_byte(1);
    ui_switch_screen(channel_color_key_real_action, 1);
    chlist_reset_key_counter(1);
}

void open_item()
{
    const int row = Vela_GR_Tree_Nth_Child(menu.groups[menu.group] + 1, menu.item, main_menu_table);
    const main_menu_row &entry = main_menu_table[row];
    if (entry.id == WM_MOVE_CHANNEL) {
        open_move_channel();
        return;
    }
    // This row has no handler of its own. The state changes only when the call returns 0.
    if (entry.id == WM_NO_CI_MODULE) {
        if (ci_menu_enter_slot1() == 0)
            ui_set_state(WM_NO_CI_MODULE);
        return;
    }
    // The row's id serves both as UI state and as list id. The menu is hidden before the palette
    // changes, so it is not shown in the TV colours.
    ui_set_state(entry.id);
    main_menu_hide();
    set_tv_palette();
    open_init_list(chain(), entry.id, INIT_LIST_EVENT_INIT);
    if (entry.handler)
        ui_switch_screen(entry.handler, 1);
}

void handle_key(uint8_t key)
{
    osd_moving_popup_close();
    if (drv_ci_get_menu_state() != 0)
        return;
    // Digits that occur in the code are collected and end here, so they do not reach the switch.
    // With a code of 1234 the number grows from 1 to 12, 123 and 1234, and the fourth digit opens
    // the service download list. Another key goes on to clear_code, which starts the entry over.
    if (digit_in_master_code(key)) {
        menu.code_number = menu.code_number * 10 + key;
        ++menu.code_count;
        if (menu.code_count == 4 && menu.code_number == ui_master_code) {
            clear_code();
            main_menu_hide();
            set_tv_palette();
            open_init_list(chain(), WM_SERVICE_DOWNLOAD, INIT_LIST_EVENT_INIT);
            serial_dl_fp_status(0, 255);
            ui_switch_screen(service_download_handler, 1);
        }
        return;
    }
    clear_code();
    switch (key) {
    case RC_UP:
    case RC_DOWN:
        if (menu.column == 0) {
            // Going up adds the count less one, so the sum cannot go negative: with six groups, up
            // from 0 gives (0 + 5) % 6 = 5, and down from 5 gives 0.
            menu.group =
                (menu.group + (key == RC_UP ? MAIN_MENU_GROUPS - 1 : 1)) % MAIN_MENU_GROUPS;
            show_page(key == RC_UP ? PAGE_UP : PAGE_DOWN);
            update();
            draw_groups();
            update();
            show_page(PAGE_STILL);
            update();
        } else if (menu.item_count > 0) {
            // The count test above keeps this from dividing by zero when no items are listed.
            menu.item = (menu.item + (key == RC_UP ? menu.item_count - 1 : 1)) % menu.item_count;
            draw_items();
            update();
        }
        break;
    case RC_RIGHT:
        if (menu.column == 0)
            open_group();
        break;
    case RC_OK:
        if (menu.column == 0)
            open_group();
        else
            open_item();
        break;
    case RC_LEFT:
        if (menu.column == 1)
            close_group();
        break;
    case RC_MENU:
        if (menu.column == 1) {
            close_group();
        } else {
            set_tv_palette();
            main_menu_exit(2);
        }
        break;
    case RC_EXIT:
        set_tv_palette();
        main_menu_exit(2);
        break;
    default:
        break;
    }
}

} // namespace

int main_menu_focused_group()
{
    return menu.group;
}

int main_menu_focused_item()
{
    // Keeps its last value when the focus returns to the groups; main_menu_focus_column tells
    // whether it applies.
    return menu.item;
}

int main_menu_focus_column()
{
    return menu.column;
}

// Returns the first row of the run that row belongs to, not the parent itself: it searches upwards
// for a lower level and steps one down again. Row 9 finds the group at 7 and gives 8. A level 0
// row finds nothing lower and gives 0.
int Vela_GR_Tree_Parent(int row, const main_menu_row *table)
{
    const uint8_t level = table[row].level;
    for (int i = row - 1; i >= 0; --i)
        if (table[i].level < level)
            return i + 1;
    return 0;
}

// Deeper rows are passed over; a lower level or the end row stops the walk. For row 0 the result
// is 0, 7, 10, 13, 18 and 22, a count of 6. output may be null for counting alone; otherwise it
// needs room for all the siblings.
int Vela_GR_Tree_List_Siblings(int row, int *output, const main_menu_row *table)
{
    const uint8_t level = table[row].level;
    int count = 0;
    for (int i = Vela_GR_Tree_Parent(row, table); table[i].level != MAIN_MENU_LEVEL_END; ++i) {
        if (table[i].level < level)
            break;
        if (table[i].level == level) {
            if (output)
                output[count] = i;
            ++count;
        }
    }
    return count;
}

int Vela_GR_Tree_Count_Siblings(int row, const main_menu_row *table)
{
    return Vela_GR_Tree_List_Siblings(row, nullptr, table);
}

// The starting row counts as child 0 when its level is 1. The walk does not stop where a group
// ends: from row 8, n = 2 passes row 10 and gives 11, so n must stay below the group's item count.
// Reaching the end row prints an error and returns that row's index.
int Vela_GR_Tree_Nth_Child(int row, int n, const main_menu_row *table)
{
    int i = row;
    for (;; ++i) {
        if (table[i].level == MAIN_MENU_LEVEL_END) {
            kernel::printf("\r\n*(dlw) ERROR i=%d..", i);
            return i;
        }
        if (table[i].level == 1 && n-- == 0)
            return i;
    }
}

void ui_set_menu_language_texts()
{
    const uint8_t language = get_menu_language();
    ui_text_select_column(language);
    for (main_menu_row &row : main_menu_table) {
        // Another text id on the CI row means that it holds a module's name, set by
        // main_menu_ci_status. That name has no entry in the text table and must survive a change
        // of language.
        if (row.id == WM_NO_CI_MODULE && row.text_id != TEXT_NO_CI_MODULE &&
            row.text_id != TEXT_INITIALIZING)
            continue;
        row.text = ui_text_table(static_cast<uint16_t>(row.text_id));
        // Drawing measures and prints the text without a null test, so a missing one becomes
        // empty.
        if (!row.text)
            row.text = "";
    }
}

void main_menu_create()
{
    // Comes first, because the table starts with null texts and draw_groups below uses them.
    ui_set_menu_language_texts();
    menu.title = make(138, 98, 214, 26, 100, VELA_BLEND_OPAQUE);
    menu.left = make(106, 97, 32, 298, 21, VELA_BLEND_OPAQUE);
    menu.right = make(352, 97, 34, 298, 25, VELA_BLEND_TRANSPARENT);
    menu.group_column = make(138, 123, 214, 213, 20, VELA_BLEND_OPAQUE);
    menu.item_column = make(ITEMS_HOME_X, 116, 300, 268, 5, VELA_BLEND_TRANSPARENT);
    menu.slide = Vela_Scene_Create(138, 334, 214, 61, 5, 26, chain());
    if (menu.title)
        Vela_GR_Put_Bitmap(0, 0, menu.title, &menu_title_bar);
    draw_edge(menu.left, menu_edge_left_top, menu_edge_left_piece, menu_edge_left_bottom);
    draw_edge(menu.right, menu_edge_right_top, menu_edge_right_piece, menu_edge_right_bottom);
    if (menu.slide)
        for (int page = 0; page < menu.slide->count; ++page)
            draw_slide_page(menu.slide->regions[page], page);
    int g = 0;
    // Both limits are needed: the end row for the table, MAIN_MENU_GROUPS for the groups array.
    // build_items reads groups, so it has to follow.
    for (int i = 0; main_menu_table[i].level != MAIN_MENU_LEVEL_END && g < MAIN_MENU_GROUPS; ++i)
        if (main_menu_table[i].level == 0)
            menu.groups[g++] = i;
    menu.group = 0;
    build_items();
    menu.column = 0;
    draw_groups();
    Vela_GR_Set_Back_Flag(chain());
    main_menu_hide();
}

void main_menu_set_ci_label()
{
    main_menu_row &row = main_menu_table[CI_ROW];
    row.text_id = TEXT_NO_CI_MODULE;
    row.text = ui_text_table(TEXT_NO_CI_MODULE);
}

void main_menu_ci_status(uint32_t code, uint32_t p1, uint32_t p2)
{
    if (p1 != 1)
        return;
    main_menu_row &row = main_menu_table[CI_ROW];
    if (code == 0x50502) {
        row.text_id = TEXT_INITIALIZING;
        row.text = ui_text_table(TEXT_INITIALIZING);
    } else if (code == 0x50504) {
        const char *name = drv_ci_get_module_info(p2);
        // The pointer is stored, not the characters, so the driver's string has to stay valid
        // while the row shows it.
        row.text = name ? name : "";
        // Differs from both CI text ids, so ui_set_menu_language_texts leaves the name alone.
        row.text_id = 0xFFFF;
    } else if (code == 0x50505) {
        row.text_id = TEXT_NO_CI_MODULE;
        row.text = ui_text_table(TEXT_NO_CI_MODULE);
    }
}

// Leaves group, item and column as they are, so main_menu_show can bring back the same view.
void main_menu_hide()
{
    Vela_GR_Clear_Back_Flag(chain());
    if (menu.slide)
        Vela_Scene_Hide(menu.slide);
    set_visible(menu.title, 0);
    set_visible(menu.left, 0);
    set_visible(menu.right, 0);
    set_visible(menu.group_column, 0);
    set_visible(menu.item_column, 0);
    update();
}

void main_menu_show()
{
    if (menu.slide)
        Vela_Scene_Show(menu.slide);
    set_visible(menu.title, 1);
    set_visible(menu.left, 1);
    set_visible(menu.right, 1);
    set_visible(menu.group_column, 1);
    if (menu.column == 1)
        set_visible(menu.item_column, 1);
    update();
}

void main_menu_enter()
{
    zel_channel_stop_eit();
    zel_channel_stop_av_keep_subtitle();
    osd_moving_popup_close();
    ui_set_state(UI_STATE_MAIN_MENU);
    drv_video_play_clip_off();
    video_show_still_picture(0);
    main_menu_show();
    Vela_GR_Enable_Region_Chain(chain());
    update();
    // Digits left from an earlier visit must not count towards a new entry.
    clear_code();
}

// A how of 2 goes back to live TV with its handler and refresh; with other values the caller has
// to choose the next handler. The EIT and TDT start at the end does not depend on how.
void main_menu_exit(int how)
{
    main_menu_hide();
    Vela_GR_Clear_Back_Flag(chain());
    update();
    main_menu_active = 0;
    if (how == 2)
        ui_switch_screen(livetv_handler, 1);
    drv_video_play_clip_off();
    // Closes the open group without a slide, so the next main_menu_show starts on the group
    // column. The group itself stays selected.
    if (menu.column == 1) {
        menu.column = 0;
        draw_groups();
    }
    const uint16_t channel = get_cur_ch_index();
    if (how == 2) {
        if (pwr_get_saved_power_state() != 0)
            livetv_change_channel_ex(channel, 0);
        osd_set_tv_refresh();
    }
    // 0xFFFF means that the channel has no such index; neither EIT nor TDT is started then.
    if (db_get_channel_tp_index(channel) != 0xFFFF) {
        zel_channel_start_eit_live(db_get_channel_tp_index(channel), 0, 0);
        si_request_start_tdt(0);
    }
}

uint8_t main_menu_check_exit_key(uint8_t key)
{
    if (key == RC_EXIT)
        main_menu_exit(2);
    return key;
}

// Jumps straight to an open group, without the slide. item is taken as given and must be below the
// group's item count. Nothing here calls update(), so the caller has to put the change on the
// screen.
void main_menu_set_focus(int group, int item)
{
    menu.group = group;
    build_items();
    menu.item = item;
    menu.column = 1;
    if (menu.item_column) {
        menu.item_column->x = ITEMS_OPEN_X;
        menu.item_column->visible = 1;
    }
    draw_groups();
    draw_items();
}

void main_menu_redraw()
{
    draw_groups();
    draw_items();
}

void menu_idle_hook() {}

void main_menu_handler()
{
    if (ui_ring_count() == 0)
        return;
    ui_msg message;
    ui_ring_get(&message);
    switch (message.code) {
    case MSG_UI_POPUP_ANSWER:
        // Sent as a key message, so the menu is left through handle_key, as with a press of the
        // Exit key.
        if (message.p1 == 0 && ui_popup_question == UI_QUESTION_RESERVED_RECORD)
            ui_post_message(MSG_UI_KEY, RC_EXIT, 0, 0, 0);
        return;
    case 0x50502:
    case 0x50504:
    case 0x50505:
        // The CI row can be seen in this position alone, so other views need no redraw. Its text
        // is changed by main_menu_ci_status, not here.
        if (menu.group == CI_GROUP && menu.column == 1) {
            draw_items();
            update();
        }
        return;
    case 0x50506:
    case 0x50507:
    case 0x50508:
        // With no menu requested, the message is answered at once with 28 and the screen stays as
        // it is.
        if (drv_ci_get_menu_requested() == 0) {
            if (message.code == 0x50508)
                drv_ci_enq_answer(message.p1, 28);
            else
                drv_ci_menu_answer(message.p1, 28);
            return;
        }
        // The main menu makes room before the module's menu is tried; a result other than 1 puts
        // back the state, the palette and the regions in turn.
        ui_set_state(UI_STATE_CI_MENU);
        main_menu_hide();
        set_tv_palette();
        if (ci_mmi_menu_open(message.code, message.p1, message.p2, message.p3,
                             UI_STATE_MAIN_MENU) == 1) {
            ui_switch_screen(ci_mmi_menu_handler, 0);
            return;
        }
        // Nothing to show: the menu again.
        ui_set_state(UI_STATE_MAIN_MENU);
        set_menu_palette();
        main_menu_show();
        return;
    case 0x5050a:
        set_menu_palette();
        main_menu_show();
        ui_switch_screen(main_menu_handler, 1);
        ui_post_message(0x5050b, 0, 0, 0, 0);
        return;
    case MSG_UI_KEY:
        handle_key(static_cast<uint8_t>(message.p1 & 0xFF));
        return;
    default:
        return;
    }
}
