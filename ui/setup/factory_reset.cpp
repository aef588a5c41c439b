// The Factory Reset screen and the reset itself: the default database and settings, a few
// installation settings kept, no reserved recordings; then the first installation begins.
#include "drv/common/os/os.h"
#include "drv/minta/denc/denc.h"
#include "drv/minta/front/front.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/defaults.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/rec_timer/rec_timer.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui_text.h"
#include "ui/menu/main_menu.h"
#include "ui/setup/setup.h"
#include "ui/setup/setup_list.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

namespace
{

constexpr int ROWS = 2;
constexpr uint8_t ROW_TYPE_ACTION = 8;
constexpr uint16_t TEXT_WAIT = 945;
constexpr uint16_t TEXT_ERROR = 276;
constexpr int32_t POPUP_DEPTH = 200;
constexpr int ERROR_SHOWN_MS = 2000;

/// 1 once "Reset" reads "Yes"; "Start" can take the focus only then.
uint8_t reset_flag;

void fill_rows(uint8_t event)
{
    for (int row = 0; row < ROWS; ++row)
        set_RESET_item_and_value(&init_list, row, event);
    update_init_list(INIT_LIST_UPDATE_ALL);
}

void flag_changed(uint32_t value)
{
    reset_flag = value ? 1 : 0;
    fill_rows(INIT_LIST_EVENT_REFRESH);
    setup_list::draw_all_rows();
    setup_list::update();
}

void start()
{
    if (!reset_flag)
        return;
    factory_reset_do();
    ui_set_state(setup_list::STATE_AFTER_RESET);
    close_init_list(br_region_chain_ptr);
    setup_list::update();
    open_init_list(br_region_chain_ptr, WM_LANGUAGE, INIT_LIST_EVENT_INIT);
    ui_switch_screen(language_setup_handler, 1);
}

void show_error()
{
    const char *text = ui_text_table(TEXT_ERROR);
    osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(factory_reset_handler), -1,
                   br_region_chain_ptr, POPUP_DEPTH, 1, text ? text : "", nullptr, 0,
                   VELA_POPUP_CENTRED);
    os_delay(ERROR_SHOWN_MS);
    osd_popup_close();
}

} // namespace

void reset_popup_message(int kind)
{
    if (kind == 0) {
        const char *text = ui_text_table(TEXT_WAIT);
        osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(factory_reset_handler), -1,
                       br_region_chain_ptr, POPUP_DEPTH, 1, text ? text : "", nullptr, 0,
                       VELA_POPUP_CENTRED);
    } else if (kind == 1) {
        osd_popup_close();
    }
}

void factory_reset_do()
{
    reset_popup_message(0);
    drv_front_send_display("wwww");
    const uint8_t cfg_a = get_power_on_cfg_a();
    const uint8_t cfg_b = get_power_on_cfg_b();
    const uint8_t video_output = get_video_output();
    const uint16_t pin = get_pin_code();

    // Every step runs even when one before it failed: RAM holds the defaults either way, and the
    // user is told once all is done.
    bool failed = false;
    if (db_make_default_db(1) == 0) {
        db_load_system_data();
    } else {
        kernel::printf("factory reset: the default database could not be stored\n");
        failed = true;
        // The flash may still hold the old tables: loading them would bring back what the
        // reset removed. The default tables stay in RAM; only the settings are read back.
        db_recount();
        settings_load();
    }
    db_init_channel_list_view(get_cur_ch_index());

    set_power_state(1);
    set_power_on_cfg_a(cfg_a);
    set_power_on_cfg_b(cfg_b);
    set_video_output(video_output);
    set_pin_code(pin);

    drv_denc_picture_control(get_contrast());

    ui_text_select_column(get_menu_language());
    ui_set_menu_language_texts();
    main_menu_redraw();
    ui_text_select_column(get_menu_language());

    if (reserved_rec_clear_all() != 0) {
        kernel::printf("factory reset: the reserved recordings could not be cleared on the disk\n");
        failed = true;
    }
    zel_dvr_set_ata_status_idle(get_hdd_idle_count());
    settings_time_hook(1);
    reset_popup_message(1);
    if (failed)
        show_error();
}

void set_RESET_item_and_value(ui_init_list *list, int item, uint8_t event)
{
    switch (item) {
    case 0:
        setup_list::set_title(list, 0, 695);
        if (event == INIT_LIST_EVENT_INIT)
            reset_flag = 0;
        setup_list::fill_choice(list, 0, setup_list::NO_YES, 2, reset_flag);
        list->skip[0] = 0;
        break;
    case 1:
        setup_list::set_title(list, 1, 810);
        list->value[1][0][0] = 0;
        list->value_count[1] = 1;
        list->value_kind[1] = INIT_LIST_PLAIN;
        list->word_a[1] = ROW_TYPE_ACTION;
        list->skip[1] = reset_flag ? 0 : 1;
        list->current[1] = 0;
        break;
    default:
        kernel::printf("\n... Error ....set_RESET_item_and_value()...");
        break;
    }
}

void factory_reset_list_init(ui_init_list *list, uint8_t event)
{
    if (event != INIT_LIST_EVENT_INIT && event != INIT_LIST_EVENT_REFRESH2) {
        kernel::printf("\r\n*(dlw) Error..factory_reset_list_init() unknown event %d", event);
        return;
    }
    if (event == INIT_LIST_EVENT_INIT) {
        list->group_title = 844;
        list->title = 287;
    }
    list->help1 = setup_list::HELP_MENU;
    list->help2 = setup_list::HELP_MENU;
    list->item_count = ROWS;
    list->initial_focus = 0;
    for (int row = 0; row < ROWS; ++row)
        set_RESET_item_and_value(list, row, event);
}

namespace
{

void value_chosen(int, uint32_t value)
{
    flag_changed(value);
}

/// Only the reserved-record prompt's answer counts here (its "Yes" or time-out leaves).
int other_questions(const ui_msg &message)
{
    if (message.code == MSG_UI_POPUP_ANSWER && ui_popup_question != UI_QUESTION_RESERVED_RECORD)
        return setup_list::NOTHING;
    return setup_list::COMMON;
}

} // namespace

void factory_reset_handler()
{
    uint8_t key;
    if (!setup_list::next_key({value_chosen, nullptr, other_questions}, &key))
        return;
    Vela_List *list = init_list_object;
    switch (key) {
    case RC_LEFT:
    case RC_RIGHT:
        if (!list)
            break;
        if (setup_list::focused_row() == 0) {
            flag_changed(setup_list::step_value(key));
        } else {
            setup_list::update();
        }
        break;
    case RC_UP:
    case RC_DOWN:
        setup_list::move_focus(key);
        break;
    case RC_OK:
        if (setup_list::focused_row() == 0)
            setup_list::open_value_popup();
        else
            start();
        break;
    case RC_MENU:
    case RC_EXIT:
        setup_list::leave(key);
        break;
    default:
        break;
    }
}
