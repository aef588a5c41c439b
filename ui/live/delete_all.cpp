// The Delete All Channels screen of the main menu's edit group.
#include <cstdio>

#include "drv/common/os/os.h"
#include "drv/minta/front/front.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/defaults.h"
#include "mw/db/storage.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/rec_timer/rec_timer.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/legend.h"
#include "ui/framework/popup.h"
#include "ui/framework/popup_list.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/live/live_text.h"
#include "ui/menu/init_list.h"
#include "ui/menu/main_menu.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

namespace
{

// Shows a two-row list, a yes/no choice and a start row, and deletes the whole channel list once
// the start row is confirmed. delete_choice holds the answer between calls: the rows are filled
// from it, and each change refills them so that the start row's skip mark follows the choice. The
// handler takes one message a call and either changes the choice, moves the focus, runs the
// deletion or leaves the screen. The paths that leave close the list and compose the chain before
// the main menu takes over.
constexpr uint16_t LEGEND_EMPTY = 0x8000;
constexpr int ROW_DELETE = 0;
constexpr int ROW_START = 1;

// 0 for No, 1 for Yes. It is also the index into the delete row's value texts, so it must stay
// within 0..1.
uint8_t delete_choice;

void fill_rows(ui_init_list *list, uint8_t event)
{
    delete_all_row_fill(list, ROW_DELETE, event);
    delete_all_row_fill(list, ROW_START, event);
}

// Uses the refresh event because the init event would put the choice back to No.
void refill_and_update()
{
    fill_rows(&init_list, INIT_LIST_EVENT_REFRESH);
    update_init_list(INIT_LIST_UPDATE_ALL);
}

void redraw_focused_row()
{
    if (init_list_object)
        Vela_List_Draw_Row(init_list_object, init_list_object->focus, 1);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

// Folds any non-zero value to 1, as the row has just two texts. The refill must follow, since the
// start row's skip mark depends on the new choice.
void set_choice(uint8_t value)
{
    delete_choice = value ? 1 : 0;
    init_list.current[ROW_DELETE] = delete_choice;
    refill_and_update();
}

// Does not look at delete_choice itself; the start row's skip mark is what ties this step to a
// Yes.
void run_deletion()
{
    // Opened before the work starts, so that the message stands on the screen while the deletion
    // runs.
    osd_popup_open(OSD_POPUP_MESSAGE, 0, -1, br_region_chain_ptr, 200, 1,
                   ui_text_table(LTEXT_WAIT_FOR_A_MOMENT), nullptr, 0, VELA_POPUP_CENTRED);
    db_delete_all_channels();
    reserved_rec_clear_all();
    // The system data is loaded again before the list view is built, and the current index is read
    // only after that load, so the view starts from the new state.
    db_load_system_data();
    db_init_channel_list_view(get_cur_ch_index());
    // The same text that the front display gets for an empty list view.
    drv_front_send_display("wwww");
    osd_popup_close();
    close_init_list(br_region_chain_ptr);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    set_menu_palette();
    main_menu_show();
    ui_switch_screen(main_menu_handler, 0);
}

void close_to_menu()
{
    close_init_list(br_region_chain_ptr);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    main_menu_show();
    ui_switch_screen(main_menu_handler, 0);
}

// Unlike close_to_menu, this does not show the menu itself; it hands the main menu's exit check an
// EXIT key and leaves the next step to it.
void exit_screen()
{
    close_init_list(br_region_chain_ptr);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    main_menu_check_exit_key(RC_EXIT);
}

} // namespace

void delete_all_row_fill(ui_init_list *list, int row, uint8_t event)
{
    // The reset comes before either row is filled, so an opened list starts at No with the start
    // row skipped. A refresh keeps the choice: after a Yes it fills current 1 and skip 0.
    if (event == INIT_LIST_EVENT_INIT)
        delete_choice = 0;
    if (row == ROW_DELETE) {
        std::snprintf(list->item_title[ROW_DELETE], INIT_LIST_TITLE_BYTES, "%s",
                      ui_text_table(LTEXT_DELETE));
        // Two values, in the order of delete_choice: text 0 is No and text 1 is Yes.
        list->value_count[ROW_DELETE] = 2;
        list->current[ROW_DELETE] = delete_choice;
        list->skip[ROW_DELETE] = 0;
        std::snprintf(list->value[ROW_DELETE][0], INIT_LIST_VALUE_BYTES, "%s",
                      ui_text_table(LTEXT_NO));
        std::snprintf(list->value[ROW_DELETE][1], INIT_LIST_VALUE_BYTES, "%s",
                      ui_text_table(LTEXT_YES));
    } else if (row == ROW_START) {
        std::snprintf(list->item_title[ROW_START], INIT_LIST_TITLE_BYTES, "%s",
                      ui_text_table(LTEXT_START));
        list->value_count[ROW_START] = 0;
        // Inverts the choice: No gives skip 1, Yes gives skip 0.
        list->skip[ROW_START] = delete_choice ? 0 : 1;
    }
}

void delete_all_channels_list_init(ui_init_list *list, uint8_t event)
{
    // Only the init event fills the list here; later refills go straight to fill_rows through
    // refill_and_update.
    if (event != INIT_LIST_EVENT_INIT) {
        os_debug_print("delete all channels: event %d\n", event);
        return;
    }
    list->group_title = LTEXT_EDIT;
    list->title = LTEXT_DELETE_ALL_CHANNELS;
    list->help1 = LEGEND_EMPTY;
    list->help2 = LEGEND_EMPTY;
    list->item_count = 2;
    list->initial_focus = 0;
    fill_rows(list, event);
}

void delete_all_channels_handler()
{
    if (ui_ring_count() == 0)
        return;
    ui_msg message;
    ui_ring_get(&message);
    // Without a list object the focus counts as row 0, the delete row.
    const int focus = init_list_object ? init_list_object->focus : 0;
    if (message.code == MSG_UI_POPUP_LIST_ANSWER) {
        // Only an answer with p1 equal to 2 brings a value, in p2; any other answer just redraws
        // the row that the pop-up was opened from.
        if (message.p1 == 2) {
            init_list.current[focus] = static_cast<uint8_t>(message.p2);
            if (focus == ROW_DELETE)
                set_choice(static_cast<uint8_t>(message.p2));
        }
        redraw_focused_row();
        return;
    }
    if (message.code == MSG_UI_POPUP_ANSWER) {
        if (message.p1 == OSD_ANSWER_YES && ui_popup_question == UI_QUESTION_RESERVED_RECORD)
            exit_screen();
        return;
    }
    if (message.code != MSG_UI_KEY)
        return;
    switch (message.p1 & 0xFF) {
    case RC_LEFT:
    case RC_RIGHT:
        if (focus == ROW_DELETE) {
            // Both keys toggle, since with two values a step either way ends at the other one.
            set_choice(delete_choice ? 0 : 1);
            redraw_focused_row();
        }
        break;
    case RC_UP:
        if (init_list_object)
            Vela_List_Focus_Up(init_list_object);
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        break;
    case RC_DOWN:
        if (init_list_object)
            Vela_List_Focus_Down(init_list_object);
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        break;
    case RC_OK:
        // The pop-up opens only when its entries could be filled from the row; its answer returns
        // later as MSG_UI_POPUP_LIST_ANSWER.
        if (focus == ROW_DELETE && popup_list_fill_from_item(ROW_DELETE)) {
            popup_list_open(397, init_list_object ? init_list_object->y : 150, 232, 150, 0,
                            delete_choice, 204);
            ui_switch_screen(popup_list_handler, 1);
        } else if (focus == ROW_START) {
            run_deletion();
        }
        break;
    case RC_MENU:
        close_to_menu();
        break;
    case RC_EXIT:
        exit_screen();
        break;
    default:
        break;
    }
}
