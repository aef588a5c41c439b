// The service menu screen.
#include "ui/service/service_menu.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "drv/minta/front/front.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/defaults.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/zapping.h"
#include "mw/ota/ota.h"
#include "ui/framework/legend.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_text.h"
#include "ui/live/live_text.h"
#include "ui/menu/init_list.h"
#include "ui/menu/main_menu.h"
#include "ui/service/dump_status.h"
#include "ui/service/serial_dump.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr int ROW_PROGRAM = 0;
constexpr int ROW_DATA = 1;
constexpr int ROW_FACTORY = 2;
constexpr int ROW_OTA_CLEAR = 3;

/// The rows and the word each shows on the front display while it has the focus.
constexpr struct {
    const char *text;
    int status;
} ROWS[] = {
    {"Program Download", SERIAL_DL_STATUS_PROGRAM},
    {"Data Download", SERIAL_DL_STATUS_DATA},
    {"Factory Data", SERIAL_DL_STATUS_FACTORY},
    {"OTA Clear", SERIAL_DL_STATUS_OTA},
};

constexpr uint16_t NO_TEXT = 0xFFFF;

int focused_row()
{
    return init_list_object ? init_list_object->focus : 0;
}

void show_focus_word()
{
    const int row = focused_row();
    if (row >= 0 && row < static_cast<int>(std::size(ROWS)))
        serial_dl_fp_status(ROWS[row].status, 0);
}

void back_to_main_menu()
{
    menu_idle_hook();
    set_menu_palette();
    main_menu_show();
    ui_switch_screen(main_menu_handler, 0);
}

void make_factory_data()
{
    osd_popup_open(OSD_POPUP_MESSAGE, 0, -1, br_region_chain_ptr, 200, 1,
                   ui_text_table(LTEXT_PLEASE_WAIT), nullptr, 0, VELA_POPUP_CENTRED);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    db_make_default_db(0);
    db_make_factory_test_db();
    db_load_system_data();
    db_init_channel_list_view(get_cur_ch_index());
    ui_text_select_column(get_menu_language());
    osd_popup_close();
    close_init_list(br_region_chain_ptr);
    back_to_main_menu();
}

void close_to_main_menu()
{
    close_init_list(br_region_chain_ptr);
    drv_front_send_display("wwww");
    back_to_main_menu();
}

void exit_screen()
{
    close_init_list(br_region_chain_ptr);
    main_menu_check_exit_key(RC_EXIT);
}

void handle_key(uint8_t key)
{
    switch (key) {
    case RC_UP:
        if (init_list_object)
            Vela_List_Focus_Up(init_list_object);
        show_focus_word();
        break;
    case RC_DOWN:
        if (init_list_object)
            Vela_List_Focus_Down(init_list_object);
        show_focus_word();
        break;
    case RC_OK:
        switch (focused_row()) {
        case ROW_PROGRAM:
            serial_dl_start(SERIAL_DL_PROGRAM);
            break;
        case ROW_DATA:
            serial_dl_start(SERIAL_DL_DATA);
            break;
        case ROW_FACTORY:
            make_factory_data();
            break;
        case ROW_OTA_CLEAR:
            ota_version_clear();
            break;
        default:
            break;
        }
        break;
    case RC_MENU:
        close_to_main_menu();
        break;
    case RC_EXIT:
        exit_screen();
        break;
    default:
        break;
    }
}

} // namespace

void service_download_list_init(ui_init_list *list, uint8_t event)
{
    if (event != INIT_LIST_EVENT_INIT)
        return;
    list->group_title = NO_TEXT;
    list->title = NO_TEXT;
    list->help1 = LEGEND_NONE;
    list->help2 = LEGEND_NONE;
    list->item_count = static_cast<uint8_t>(std::size(ROWS));
    list->initial_focus = 0;
    for (size_t row = 0; row < std::size(ROWS); ++row) {
        // The list shows values only: each row's text is its one value, without arrows.
        std::snprintf(list->item_title[row], INIT_LIST_TITLE_BYTES, "%s", ROWS[row].text);
        std::snprintf(list->value[row][0], INIT_LIST_VALUE_BYTES, "%s", ROWS[row].text);
        list->value_count[row] = 1;
        list->current[row] = 0;
        list->value_kind[row] = INIT_LIST_PLAIN;
        list->skip[row] = 0;
    }
}

void service_download_handler()
{
    if (ui_ring_count() == 0)
        return;
    ui_msg message;
    ui_ring_get(&message);
    if (message.code == MSG_UI_KEY)
        handle_key(static_cast<uint8_t>(message.p1 & 0xFF));
    else if (message.code == MSG_UI_POPUP_ANSWER && message.p1 == 0)
        exit_screen();
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}
