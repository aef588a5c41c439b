// HDD Format and HDD Information: formatting the recording volume and the music and photo store,
// and the disk's model, capacity and the use of both areas.
#include <cstdio>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/minta/front/front_key.h"
#include "mw/appl_fs/appl_fs.h"
#include "mw/dvr/dvr.h"
#include "mw/pxf/pxf.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/usb/usb_file.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/menu/init_list.h"
#include "ui/menu/main_menu.h"
#include "ui/pvr/disk_menus.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/pvr_text.h"
#include "ui/setup/setup_list.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

namespace
{

// Results of a format, posted to UI_mgr.
constexpr uint32_t MSG_UI_FORMAT_DONE = 0x50a05;
constexpr uint32_t MSG_UI_FORMAT_FAILED = 0x50a06;

enum format_row : int { ROW_WHOLE_DISK = 0, ROW_RECORDINGS = 1, ROW_MEDIA = 2, ROW_START = 3 };
constexpr int FORMAT_ROWS = 4;
constexpr int SELECTIONS = 3;
constexpr int INFO_ROWS = 6;
constexpr uint16_t DVR_SETUP = 244;
constexpr uint16_t NO_LEGEND = 0xFFFF;

// Texts.
constexpr uint16_t TEXT_HDD_FORMAT = 357;
constexpr uint16_t TEXT_DELETE_RECORDINGS = 35;
constexpr uint16_t TEXT_DELETE_MEDIA = 197;
constexpr uint16_t TEXT_START = 810;
constexpr uint16_t TEXT_HDD_INFORMATION = 360;
constexpr uint16_t TEXT_NO_HDD = 355;
constexpr uint16_t TEXT_NO_ACCESS = 548;
constexpr uint16_t TEXT_NOW_RECORDING = 574;
constexpr uint16_t TEXT_DVR_BUSY = 239;
constexpr uint16_t TEXT_NOT_APPLICABLE = 568;
constexpr uint16_t TEXT_USB_BUSY = 107;
constexpr uint16_t TEXT_HOUR = 371;
constexpr uint16_t TEXT_MINUTE = 492;

constexpr int32_t POPUP_DEPTH = 150;
constexpr int32_t NO_HDD_MS = 1500;
constexpr int32_t FAILED_MS = 1000;
constexpr int32_t REFUSED_MS = 3000;
constexpr int32_t NO_TIME_OUT = -1;
constexpr int NUMBER_BYTES = 40;

/// 0 Off, 1 On, per selectable row; Off at every opening.
uint8_t hdd_format_selection[SELECTIONS];
/// 1 from the start of a format until its result has come; keys are dropped meanwhile.
uint8_t hdd_format_busy;

bool nothing_selected()
{
    for (uint8_t selected : hdd_format_selection)
        if (selected)
            return false;
    return true;
}

/// A pop-up over the list of one line, or of two with `text2`.
void message_popup(uint32_t kind, int32_t time_out, uint16_t text1, uint16_t text2 = 0)
{
    osd_popup_open(kind, reinterpret_cast<uint32_t>(hdd_format_handler), time_out,
                   br_region_chain_ptr, POPUP_DEPTH, text2 ? 2 : 1, ui_text_table(text1),
                   text2 ? ui_text_table(text2) : nullptr, 0, VELA_POPUP_CENTRED);
}

/// Formatting while the disk is in use would take the recordings from under the recorder, the
/// player or the USB transfer; the format is refused with the reason.
bool refused_while_in_use()
{
    if (zel_dvr_is_recording()) {
        message_popup(OSD_POPUP_ICON_MESSAGE, REFUSED_MS, TEXT_NOW_RECORDING, TEXT_NOT_APPLICABLE);
        return true;
    }
    if (zel_dvr_get_play_mode() != DVR_PLAY_NONE) {
        message_popup(OSD_POPUP_ICON_MESSAGE, REFUSED_MS, TEXT_DVR_BUSY, TEXT_NOT_APPLICABLE);
        return true;
    }
    if (usb_is_hdd_busy()) {
        message_popup(OSD_POPUP_ICON_MESSAGE, REFUSED_MS, TEXT_USB_BUSY);
        return true;
    }
    return false;
}

/// The store first, then the recording volume unless the store's format failed; success when the
/// volume's format succeeded.
bool format_both()
{
    if (drv_fs_appl_format() == -1)
        return false;
    return drv_fs_format() == 0;
}

void post_result(bool done)
{
    zel_send_msg_to_ui_manager(done ? MSG_UI_FORMAT_DONE : MSG_UI_FORMAT_FAILED, 0, 0, 0, 0,
                               OS_WAIT_FOREVER);
}

void format_result(const ui_msg &message)
{
    hdd_format_busy = 0;
    // The format emptied the reserved-recording sectors; the list in memory goes back to them.
    reserved_rec_save();
    osd_popup_close();
    if (message.code == MSG_UI_FORMAT_DONE) {
        close_init_list(br_region_chain_ptr);
        setup_list::update();
        open_init_list(br_region_chain_ptr, WM_HDD_INFO, INIT_LIST_EVENT_INIT);
        ui_switch_screen(hdd_info_handler, 1);
        return;
    }
    message_popup(OSD_POPUP_MESSAGE, FAILED_MS, TEXT_NO_ACCESS);
}

void format_value_chosen(int row, uint32_t value)
{
    if (ui_act_Format_LR_key(row, value) == INIT_LIST_UPDATE_ALL)
        setup_list::draw_all_rows();
    setup_list::update();
}

void format_key(uint8_t key)
{
    if (key != RC_OK || setup_list::focused_row() != ROW_START) {
        setup_list::list_key(key, format_value_chosen);
        return;
    }
    if (hdd_format_start()) {
        hdd_format_busy = 1;
        pvr_list_set_focus_row(0);
        pvr_list_set_page_start(0);
    }
}

/// A format's message, or a key dropped while one runs.
int format_own(const ui_msg &message)
{
    if (message.code == MSG_UI_FORMAT_DONE || message.code == MSG_UI_FORMAT_FAILED) {
        format_result(message);
        return setup_list::NOTHING;
    }
    if (message.code == MSG_UI_KEY && hdd_format_busy)
        return setup_list::NOTHING;
    return setup_list::COMMON;
}

// ---- HDD Information

void set_number(char *out, uint32_t value)
{
    char grouped[NUMBER_BYTES];
    format_thousands(value, grouped, NUMBER_BYTES);
    if (std::snprintf(out, INIT_LIST_VALUE_BYTES, "%s", grouped) < 0)
        out[0] = 0;
}

int percent_of(uint32_t used, uint32_t total)
{
    return total == 0 ? 0 : static_cast<int>(uint64_t{used} * 100 / total);
}

void set_use(char *out, uint32_t used, uint32_t total)
{
    char used_text[NUMBER_BYTES];
    char total_text[NUMBER_BYTES];
    format_thousands(used, used_text, NUMBER_BYTES);
    format_thousands(total, total_text, NUMBER_BYTES);
    if (std::snprintf(out, INIT_LIST_VALUE_BYTES, "%s / %s (%d%%)", used_text, total_text,
                      percent_of(used, total)) < 0)
        out[0] = 0;
}

/// Free recording space, with a failed query taken as none.
uint32_t free_recording_mb()
{
    uint32_t free_mb = 0;
    if (drv_fs_get_total_remain_space(&free_mb) != 0)
        return 0;
    return free_mb;
}

void info_leave_to_menu()
{
    close_init_list(br_region_chain_ptr);
    setup_list::update();
    setup_list::back_to_main_menu();
}

} // namespace

// ---- HDD Format

void set_HDD_Format_item_and_value(ui_init_list *list, int row, uint8_t event)
{
    static constexpr uint16_t TITLES[FORMAT_ROWS] = {TEXT_HDD_FORMAT, TEXT_DELETE_RECORDINGS,
                                                     TEXT_DELETE_MEDIA, TEXT_START};
    if (row < 0 || row >= FORMAT_ROWS) {
        kernel::printf("\n... Error ....set_HDD_Format_item_and_value()...");
        return;
    }
    setup_list::set_title(list, row, TITLES[row]);
    if (row == ROW_START) {
        list->value_kind[row] = INIT_LIST_PLAIN;
        list->value_count[row] = 1;
        list->current[row] = 0;
        list->value[row][0][0] = 0;
        list->skip[row] = nothing_selected() ? 1 : 0;
        return;
    }
    if (event == INIT_LIST_EVENT_INIT)
        hdd_format_selection[row] = 0;
    list->skip[row] = 0;
    setup_list::fill_choice(list, row, setup_list::OFF_ON, 2, hdd_format_selection[row]);
}

int ui_act_Format_LR_key(int row, uint32_t value)
{
    if (row == ROW_START)
        return 255;
    if (row < 0 || row >= FORMAT_ROWS) {
        kernel::printf("\n... Error ....ui_act_Format_LR_key()...");
        return 255;
    }
    hdd_format_selection[row] = value ? 1 : 0;
    for (int r = 0; r < FORMAT_ROWS; ++r)
        set_HDD_Format_item_and_value(&init_list, r, INIT_LIST_EVENT_REFRESH);
    update_init_list(INIT_LIST_UPDATE_ALL);
    return INIT_LIST_UPDATE_ALL;
}

void hdd_format_list_init(ui_init_list *list, uint8_t event)
{
    if (event != INIT_LIST_EVENT_INIT) {
        kernel::printf("\r\n hdd_format_list_init() unknown event %d", event);
        return;
    }
    list->group_title = DVR_SETUP;
    list->title = TEXT_HDD_FORMAT;
    list->help1 = setup_list::HELP_MENU;
    list->help2 = setup_list::HELP_MENU;
    list->item_count = FORMAT_ROWS;
    list->initial_focus = 0;
    // The Start row's skip flag follows the selections, so they are cleared first.
    for (int row = 0; row < FORMAT_ROWS; ++row)
        set_HDD_Format_item_and_value(list, row, event);
}

int hdd_format_start()
{
    const bool whole = hdd_format_selection[ROW_WHOLE_DISK] ||
                       (hdd_format_selection[ROW_RECORDINGS] && hdd_format_selection[ROW_MEDIA]);
    const uint16_t progress = whole                                  ? TEXT_HDD_FORMAT
                              : hdd_format_selection[ROW_RECORDINGS] ? TEXT_DELETE_RECORDINGS
                                                                     : TEXT_DELETE_MEDIA;
    if (!zel_dvr_hdd_spin_up()) {
        message_popup(OSD_POPUP_MESSAGE, NO_HDD_MS, TEXT_NO_HDD);
        return 0;
    }
    if (refused_while_in_use())
        return 0;
    message_popup(OSD_POPUP_MESSAGE, NO_TIME_OUT, progress);
    bool done;
    if (whole)
        done = format_both();
    else if (hdd_format_selection[ROW_RECORDINGS])
        done = drv_fs_format() == 0;
    else
        done = drv_fs_appl_format() == 0;
    post_result(done);
    return 1;
}

void hdd_format_handler()
{
    uint8_t key;
    if (setup_list::next_key({format_value_chosen, nullptr, format_own}, &key))
        format_key(key);
}

void hdd_format_execute()
{
    const bool done = format_both();
    kernel::printf("hdd_format_execute: %s\n", done ? "done" : "failed");
    post_result(done);
    pvr_list_set_focus_row(0);
    pvr_list_set_page_start(0);
}

// ---- HDD Information

void set_HDD_Information_item_and_value(ui_init_list *list, int row, uint8_t)
{
    static constexpr uint16_t TITLES[INFO_ROWS] = {496, 881, 845, 245, 678, 521};
    if (row < 0 || row >= INFO_ROWS) {
        kernel::printf("\n... Error ....set_HDD_Information_item_and_value()...");
        return;
    }
    if (row == 0) {
        list->item_count = INFO_ROWS;
        list->initial_focus = 0;
    }
    setup_list::set_title(list, row, TITLES[row]);
    list->skip[row] = 0;
    list->value_kind[row] = INIT_LIST_PLAIN;
    list->value_count[row] = 1;
    list->current[row] = 0;
    char *out = list->value[row][0];
    uint32_t store_total = 0;
    uint32_t store_free = 0;
    drv_fs_appl_get_space(&store_total, &store_free);
    const uint32_t area = drv_fs_get_total_space();
    switch (row) {
    case 0: {
        char model[64] = {};
        if (zel_dvr_get_model_number(model) != 0)
            model[0] = 0;
        if (std::snprintf(out, INIT_LIST_VALUE_BYTES, "%s", model) < 0)
            out[0] = 0;
        break;
    }
    case 1:
        set_number(out, drv_fs_get_disk_size());
        break;
    case 2: {
        // A disk smaller than its two areas (none at all) reserves nothing.
        const uint64_t areas = uint64_t{area} + store_total;
        const uint32_t disk = drv_fs_get_disk_size();
        set_number(out, disk > areas ? static_cast<uint32_t>(disk - areas) : 0);
        break;
    }
    case 3: {
        const uint32_t free_mb = free_recording_mb();
        set_use(out, area > free_mb ? area - free_mb : 0, area);
        break;
    }
    case 4: {
        // Two seconds of recording to the megabyte.
        const uint64_t seconds = uint64_t{free_recording_mb()} * 2;
        if (std::snprintf(out, INIT_LIST_VALUE_BYTES, "%02u %s %02u %s",
                          static_cast<unsigned>(seconds / 3600), ui_text_table(TEXT_HOUR),
                          static_cast<unsigned>(seconds % 3600 / 60),
                          ui_text_table(TEXT_MINUTE)) < 0)
            out[0] = 0;
        pvr_text_selector_first(out);
        break;
    }
    default:
        set_use(out, store_total > store_free ? store_total - store_free : 0, store_total);
        break;
    }
}

void hdd_info_list_init(ui_init_list *list, uint8_t event)
{
    if (event != INIT_LIST_EVENT_INIT) {
        kernel::printf("\r\n hdd_info_list_init() unknown event %d", event);
        return;
    }
    list->group_title = DVR_SETUP;
    list->title = TEXT_HDD_INFORMATION;
    list->help1 = NO_LEGEND;
    list->help2 = NO_LEGEND;
    for (int row = 0; row < INFO_ROWS; ++row)
        set_HDD_Information_item_and_value(list, row, event);
}

void hdd_info_handler()
{
    ui_msg message;
    if (!setup_list::take_message(&message))
        return;
    const uint8_t key = setup_list::key_of(message);
    switch (key) {
    case RC_OK:
        info_leave_to_menu();
        break;
    case RC_EXIT:
        setup_list::leave(RC_EXIT);
        break;
    case RC_MENU:
        if (main_menu_active) {
            info_leave_to_menu();
            ui_ring_put_key(setup_list::NO_KEY);
        } else {
            setup_list::leave(RC_EXIT);
        }
        break;
    default:
        break;
    }
}
