// The reserved-recording editor: a two-column mini menu over the list in which a timer recording
// is added or changed, checked and sent to the record-timer manager.
#include <cstdio>
#include <cstring>

#include "drv/common/calendar/calendar.h"
#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/edit.h"
#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/db/zapping.h"
#include "mw/dvr/rec_name.h"
#include "mw/rec_timer/rec_timer_msg.h"
#include "mw/time/time_manager.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/calendar.h"
#include "ui/framework/keyboard.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_text.h"
#include "ui/menu/init_list.h"
#include "ui/pvr/mini_menu.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/rec_timer_list.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

rec_timer_edit_record rec_timer_edit_form;

namespace
{

constexpr uint8_t EVENT_FILL = 132;
constexpr uint8_t EVENT_TEXT = 130;
constexpr int REDRAW_ALL = 128;
constexpr int REDRAW_FOCUS = 129;
constexpr int REDRAW_NONE = 255;

constexpr uint16_t TEXT_EDIT = 247;
constexpr uint16_t TEXT_ADD = 23;
constexpr uint16_t TEXT_CHANNEL = 125;
constexpr uint16_t TEXT_SAVING = 722;
constexpr uint16_t TEXT_ERROR = 276;
constexpr uint16_t TEXT_OVERLAPS = 870;
constexpr uint16_t TEXT_EDIT_FAILED = 691;
constexpr uint16_t TEXT_INVALID_WEEKDAYS = 399;
constexpr uint16_t TEXT_INVALID_WEEKENDS = 400;
constexpr uint16_t ROW_TITLES[9] = {125, 811, 815, 234, 826, 907, 448, 309, 827};
constexpr uint16_t TYPE_TEXTS[5] = {583, 178, 951, 949, 950};
constexpr uint16_t LOCK_TEXTS[2] = {578, 582};

constexpr int MENU_STYLE = 77;
constexpr int32_t MENU_Y = 150;
constexpr int32_t TITLE_W = 150;
constexpr int32_t VALUE_W = 220;
constexpr int32_t MESSAGE_DEPTH = 150;
constexpr int32_t WEEKDAY_DEPTH = 200;
constexpr int32_t CALENDAR_DEPTH = 110;
constexpr int32_t KEYBOARD_Y = 210;
constexpr int32_t KEYBOARD_DEPTH = 210;
constexpr uint8_t KEYBOARD_MAXIMUM = 31;
constexpr int ANSWER_WAIT_MS = 1000;
constexpr int SAVING_MS = 1500;
constexpr int ERROR_MS = 1000;
constexpr int WEEKDAY_MS = 2000;
constexpr int CLOSE_REQUEST_TICKS = 17;
constexpr uint32_t MSG_UI_CLOSE_REQUEST = 0x51102;
constexpr uint16_t MAX_DURATION = 1000;
constexpr uint16_t NO_CHANNEL = 0xFFFF;

rec_timer_edit_record &form = rec_timer_edit_form;

void update()
{
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

/// At most size - 1 characters of `text` and a zero; the rest of `out` cleared.
void copy_text(char *out, size_t size, const char *text)
{
    std::memset(out, 0, size);
    for (size_t i = 0; text && text[i] && i + 1 < size; ++i)
        out[i] = text[i];
}

int month_length(int year, int month)
{
    static constexpr uint8_t DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 31;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

void message(uint32_t kind, int32_t ms, int32_t depth, const char *text)
{
    osd_popup_open(kind, reinterpret_cast<uint32_t>(rec_timer_edit_handler), ms,
                   br_region_chain_ptr, depth, 1, text, nullptr, 0, VELA_POPUP_CENTRED);
}

/// The row of a kind in the open form; -1 when the form has none.
int row_of(uint8_t kind)
{
    for (int row = 0; row < form.row_count; ++row)
        if (form.kinds[row] == kind)
            return row;
    return -1;
}

uint8_t focused_kind()
{
    return form.focus >= 0 && form.focus < form.row_count ? form.kinds[form.focus] : 255;
}

void set_kind(uint8_t kind, uint8_t event)
{
    const int row = row_of(kind);
    if (row >= 0)
        rec_timer_edit_set_row(kind, row, event);
}

void draw_row(int row, bool focused)
{
    if (row < 0 || row >= form.row_count)
        return;
    mini_menu_draw_item(row, focused);
    mini_menu_draw_value(row, focused);
}

void draw_kind(uint8_t kind, bool focused)
{
    draw_row(row_of(kind), focused);
}

void draw_result(int result)
{
    if (result == REDRAW_ALL)
        for (int row = 0; row < form.row_count; ++row)
            draw_row(row, row == form.focus);
    else if (result == REDRAW_FOCUS)
        draw_row(form.focus, true);
}

/// The stop follows from the start and the duration.
void derive_stop()
{
    int hour = form.start_hour + form.duration / 60;
    int minute = form.start_minute + form.duration % 60;
    if (minute > 59) {
        minute -= 60;
        ++hour;
    }
    form.stop_year = form.start_year;
    form.stop_month = form.start_month;
    form.stop_day = form.start_day;
    if (hour > 23) {
        hour -= 24;
        if (form.stop_day >= month_length(form.stop_year, form.stop_month)) {
            form.stop_day = 1;
            if (++form.stop_month > 12) {
                form.stop_month = 1;
                ++form.stop_year;
            }
        } else {
            ++form.stop_day;
        }
    }
    form.stop_hour = static_cast<uint8_t>(hour);
    form.stop_minute = static_cast<uint8_t>(minute);
}

void end_digits()
{
    form.digits_active = 0;
    form.digit_count = 0;
}

/// The channel of the form becomes `channel`: its number, its lock and a name made from it.
void take_channel(uint16_t channel, uint16_t number)
{
    form.channel = channel;
    form.current_channel = channel;
    form.channel_number = number;
    form.lock = db_get_channel_lock(channel) ? 1 : 0;
    // The form's earlier name is given up for this one: its number is free again.
    rec_name_release(form.name);
    char name[REC_NAME_BYTES] = {};
    if (make_unique_rec_file_name(db_get_channel_name(channel), name, RR_NAME_BYTES, 1000) != 1)
        name[0] = 0;
    copy_text(form.name, sizeof form.name, name);
    set_kind(RT_FIELD_CHANNEL, EVENT_FILL);
    set_kind(RT_FIELD_LOCK, EVENT_FILL);
    set_kind(RT_FIELD_FILE_NAME, EVENT_FILL);
}

void load_add()
{
    form.channel = get_cur_ch_index();
    form.current_channel = form.channel;
    form.channel_number = db_get_channel_number(form.channel);
    uint8_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    if (time_get_local_date_time(nullptr, &year, &month, &day, &hour, &minute, nullptr, nullptr) !=
        0) {
        year = 3;
        month = 12;
        day = 1;
        hour = 12;
        minute = 0;
    }
    minute = static_cast<uint8_t>(minute + 5);
    rec_timer_normalize_datetime(&year, &month, &day, &hour, &minute);
    form.start_year = year;
    form.start_month = month;
    form.start_day = day;
    form.start_hour = hour;
    form.start_minute = minute;
    form.repeat = RR_ONCE;
    form.lock = db_get_channel_lock(form.channel) ? 1 : 0;
    form.duration = 90;
    // The name of a form that closed without a store is free again; a stored one is in the list.
    rec_name_release(form.name);
    char name[REC_NAME_BYTES] = {};
    if (make_unique_rec_file_name(db_get_channel_name(form.channel), name, RR_NAME_BYTES, 1000) !=
        1)
        name[0] = 0;
    copy_text(form.name, sizeof form.name, name);
}

void load_edit()
{
    const int entry =
        (rec_timer_page_start + (init_list_object ? init_list_object->focus : 0)) & 0xFF;
    const uint8_t *item = rec_timer_list_copy + (entry % RR_MAX_ITEMS) * RR_ITEM_BYTES;
    form.lock = rr_get_lock(item);
    form.repeat = rr_get_update_type(item);
    form.channel = rr_get_channel(item);
    form.current_channel = form.channel;
    form.channel_number = db_get_channel_number(form.channel);
    const uint32_t start = rr_get_start(item), end = rr_get_end(item);
    date_ymd date;
    mjd_to_ymd(&date, static_cast<uint16_t>(start >> 16));
    form.start_year = date.year;
    form.start_month = date.month;
    form.start_day = date.day;
    form.start_hour = static_cast<uint8_t>((start & 0xFFFF) / 60);
    form.start_minute = static_cast<uint8_t>((start & 0xFFFF) % 60);
    mjd_to_ymd(&date, static_cast<uint16_t>(end >> 16));
    form.stop_year = date.year;
    form.stop_month = date.month;
    form.stop_day = date.day;
    form.stop_hour = static_cast<uint8_t>((end & 0xFFFF) / 60);
    form.stop_minute = static_cast<uint8_t>((end & 0xFFFF) % 60);
    const int s = static_cast<int>(start & 0xFFFF), e = static_cast<int>(end & 0xFFFF);
    form.duration = static_cast<uint16_t>((start >> 16) == (end >> 16) ? e - s : e + 1440 - s);
    std::memcpy(form.name, rr_get_name(item), RR_NAME_BYTES);
    form.name[RR_NAME_BYTES - 1] = 0;
}

void close_to_list()
{
    rec_timer_list_mode = REC_TIMER_BROWSE;
    rec_timer_edit_close();
}

/// The minute of a date and time, as the manager keeps it.
uint32_t packed(uint8_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute)
{
    const date_ymd date{year, month, day, 0};
    return static_cast<uint32_t>(ymd_to_mjd(&date)) << 16 | (hour * 60u + minute);
}

void store_key()
{
    const int w = rec_timer_weekday(form.start_year, form.start_month, form.start_day);
    uint16_t refusal = 0;
    if (form.repeat == RR_MONDAY_FRIDAY && (w == 0 || w == 6))
        refusal = TEXT_INVALID_WEEKDAYS;
    else if (form.repeat == RR_WEEKENDS && w >= 1 && w <= 5)
        refusal = TEXT_INVALID_WEEKENDS;
    if (refusal) {
        message(OSD_POPUP_ICON_MESSAGE, WEEKDAY_MS, WEEKDAY_DEPTH, ui_text_table(refusal));
        close_to_list();
        return;
    }
    rec_timer_edit_store();
}

/// After a manager's answer: the pop-up and the editor close.
void answered()
{
    os_delay(ANSWER_WAIT_MS);
    osd_popup_close();
    rec_timer_edit_close();
}

void added()
{
    rec_timer_list_mode = REC_TIMER_BROWSE;
    answered();
    const int count = reserved_rec_get_count();
    rec_timer_page_start = count >= RR_MAX_ITEMS ? 121
                           : count > 0           ? (count - 1) / REC_TIMER_ROWS * REC_TIMER_ROWS
                                                 : 0;
    rec_timer_list_refresh(count > 0 ? count - rec_timer_page_start - 1 : 255);
}

void refused(uint16_t text)
{
    rec_timer_list_mode = REC_TIMER_BROWSE;
    answered();
    osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(rec_timer_list_handler), ERROR_MS,
                   br_region_chain_ptr, MESSAGE_DEPTH, 1, ui_text_table(text), nullptr, 0,
                   VELA_POPUP_CENTRED);
}

void keyboard_answer(uint32_t answer)
{
    if (answer != 0)
        return;
    char text[OSD_KEYBOARD_TEXT_BYTES + 2] = {};
    osd_keyboard_get_text(text, sizeof text);
    std::memcpy(form.name, text, RR_NAME_BYTES);
    form.name[RR_NAME_BYTES - 1] = 0;
    if (form.focus >= 0 && form.focus < MINI_MENU_ROWS) {
        copy_text(mini_menu_struct.value_text[form.focus][0], MINI_MENU_VALUE_BYTES, form.name);
        draw_row(form.focus, true);
        update();
    }
}

void calendar_answer(uint32_t year, uint32_t month, uint32_t day)
{
    form.start_year = static_cast<uint8_t>(year);
    form.start_month = static_cast<uint8_t>(month);
    form.start_day = static_cast<uint8_t>(day);
    set_kind(RT_FIELD_START_DATE, EVENT_TEXT);
    set_kind(RT_FIELD_STOP_TIME, EVENT_TEXT);
    draw_kind(RT_FIELD_START_DATE, focused_kind() == RT_FIELD_START_DATE);
    draw_kind(RT_FIELD_STOP_TIME, false);
    update();
}

void key_message(uint8_t key)
{
    if (key == RC_REPEAT)
        key = form.last_key;
    else
        form.last_key = key;
    if (form.digits_active && key > 9) {
        if (focused_kind() == RT_FIELD_START_TIME) {
            rec_timer_edit_apply_time_digits();
            end_digits();
            set_kind(RT_FIELD_START_TIME, EVENT_TEXT);
            set_kind(RT_FIELD_STOP_TIME, EVENT_TEXT);
            draw_row(form.focus, true);
            draw_kind(RT_FIELD_STOP_TIME, false);
            update();
        }
        end_digits();
    }
    const uint8_t kind = focused_kind();
    if (key <= 9) {
        const int result = rec_timer_edit_digit(form.focus, key);
        if (kind == RT_FIELD_DURATION) {
            set_kind(RT_FIELD_DURATION, EVENT_TEXT);
            set_kind(RT_FIELD_STOP_TIME, EVENT_TEXT);
            draw_row(form.focus + 1, false);
        }
        draw_result(result);
        update();
        return;
    }
    switch (key) {
    case RC_UP:
    case RC_DOWN:
        form.focus = mini_menu_move_focus(form.focus, key);
        break;
    case RC_LEFT:
    case RC_RIGHT: {
        const int result = key == RC_LEFT ? rec_timer_edit_key_left(kind, form.focus)
                                          : rec_timer_edit_key_right(kind, form.focus);
        draw_result(result);
        draw_row(form.focus, true);
        update();
        break;
    }
    case RC_OK:
        if (kind == RT_FIELD_FILE_NAME)
            osd_keyboard_open(KEYBOARD_Y, KEYBOARD_DEPTH, form.name, KEYBOARD_MAXIMUM, nullptr);
        else if (kind == RT_FIELD_START_DATE)
            calendar_popup_open(br_region_chain_ptr, CALENDAR_DEPTH, form.start_year,
                                form.start_month, form.start_day);
        else if (kind == RT_FIELD_STORE)
            store_key();
        break;
    case RC_GREEN:
        if (rec_timer_list_mode == REC_TIMER_EDITING)
            close_to_list();
        break;
    case RC_YELLOW:
        if (rec_timer_list_mode == REC_TIMER_ADDING)
            close_to_list();
        break;
    case RC_MENU:
    case RC_EXIT:
    case RC_CLOSE_ALL:
        close_to_list();
        break;
    default:
        break;
    }
}

void handle(const ui_msg &m)
{
    switch (m.code) {
    case MSG_UI_KEY:
        key_message(static_cast<uint8_t>(m.p1 & 0xFF));
        break;
    case MSG_UI_RTM_ADDED:
        added();
        break;
    case MSG_UI_RTM_CHANGED:
        rec_timer_list_mode = REC_TIMER_BROWSE;
        answered();
        rec_timer_list_refresh(255);
        break;
    case MSG_UI_RTM_ADD_REFUSED:
        refused(TEXT_OVERLAPS);
        break;
    case MSG_UI_RTM_CHANGE_REFUSED:
        // p1 1: the entry was gone from the manager's list by the time it came to it.
        refused(m.p1 == 1 ? TEXT_EDIT_FAILED : TEXT_OVERLAPS);
        break;
    case MSG_UI_RTM_LIST_FULL:
        refused(TEXT_RESERVED_LIST_FULL);
        break;
    case MSG_UI_TEXT_ENTRY_ANSWER:
        keyboard_answer(m.p1);
        break;
    case MSG_UI_CALENDAR_ANSWER:
        calendar_answer(m.p1, m.p2, m.p3);
        break;
    case MSG_UI_POPUP_ANSWER:
        if (m.p1 == OSD_ANSWER_YES) {
            rec_timer_edit_close();
            zel_send_msg_to_ui_manager(MSG_UI_CLOSE_REQUEST, 0, 0, 0, 0, CLOSE_REQUEST_TICKS);
        }
        break;
    default:
        break;
    }
}

} // namespace

void rec_timer_edit_open(uint8_t key)
{
    // The legend shows the editor's key before the list's picture is frozen.
    rec_timer_list_mode = key == RC_GREEN ? REC_TIMER_EDITING : REC_TIMER_ADDING;
    rec_timer_legend_draw();
    Vela_GR_Set_Back_Flag(br_region_chain_ptr);
    rec_timer_edit_fill(rec_timer_list_mode);
    mini_menu_open(MENU_STYLE, 1, 0, 255, MENU_Y, TITLE_W, VALUE_W,
                   Vela_GR_Get_Top_Depth(br_region_chain_ptr) + 1,
                   key == RC_GREEN ? TEXT_EDIT : TEXT_ADD);
    ui_switch_screen(rec_timer_edit_handler, 1);
}

void rec_timer_edit_fill(uint8_t mode)
{
    rec_timer_list_mode = mode;
    form.focus = 0;
    mini_menu_struct.focus = 0;
    end_digits();
    const bool add = mode == REC_TIMER_ADDING;
    form.row_count = add ? 9 : 8;
    for (int row = 0; row < form.row_count; ++row)
        form.kinds[row] = static_cast<uint8_t>(add ? row : row + 1);
    mini_menu_struct.count = form.row_count;
    if (add)
        load_add();
    else
        load_edit();
    for (int row = 0; row < form.row_count; ++row)
        rec_timer_edit_set_row(form.kinds[row], row, EVENT_FILL);
}

void rec_timer_edit_set_row(uint8_t kind, int row, uint8_t event)
{
    if (kind > RT_FIELD_STORE || row < 0 || row >= MINI_MENU_ROWS)
        return;
    mini_menu_record &m = mini_menu_struct;
    if (event == EVENT_FILL) {
        static constexpr uint8_t FLAGS[9] = {MINI_MENU_ARROWS,
                                             0,
                                             MINI_MENU_ARROWS | MINI_MENU_DIGITS,
                                             MINI_MENU_ARROWS | MINI_MENU_DIGITS,
                                             MINI_MENU_NO_FOCUS,
                                             MINI_MENU_ARROWS,
                                             MINI_MENU_ARROWS,
                                             0,
                                             0};
        m.mini_menu_row_flag[row] = FLAGS[kind];
        m.value_count[row] = 1;
        m.value_index[row] = 0;
        if (kind == RT_FIELD_CHANNEL)
            std::snprintf(m.title[row], MINI_MENU_TITLE_BYTES, "%s %d", ui_text_table(TEXT_CHANNEL),
                          form.channel_number);
        else
            std::snprintf(m.title[row], MINI_MENU_TITLE_BYTES, "%s",
                          ui_text_table(ROW_TITLES[kind]));
        if (kind == RT_FIELD_TYPE || kind == RT_FIELD_LOCK) {
            const uint16_t *texts = kind == RT_FIELD_TYPE ? TYPE_TEXTS : LOCK_TEXTS;
            const int n = kind == RT_FIELD_TYPE ? 5 : 2;
            m.value_count[row] = static_cast<uint8_t>(n);
            for (int i = 0; i < n; ++i)
                std::snprintf(m.value_text[row][i], MINI_MENU_VALUE_BYTES, "%s",
                              ui_text_table(texts[i]));
            const uint8_t value = kind == RT_FIELD_TYPE ? form.repeat : form.lock;
            m.value_index[row] = static_cast<uint8_t>(value < n ? value : 0);
            return;
        }
    }
    char *value = m.value_text[row][0];
    switch (kind) {
    case RT_FIELD_CHANNEL: {
        const char *name = db_get_channel_name(form.channel);
        std::snprintf(value, MINI_MENU_VALUE_BYTES, "%s", name ? name : "");
        std::snprintf(m.title[row], MINI_MENU_TITLE_BYTES, "%s %d", ui_text_table(TEXT_CHANNEL),
                      form.channel_number);
        break;
    }
    case RT_FIELD_START_DATE:
        std::snprintf(value, MINI_MENU_VALUE_BYTES, "%d.%d.%d", form.start_day, form.start_month,
                      form.start_year + 2000);
        break;
    case RT_FIELD_START_TIME:
        if (form.digits_active && form.kinds[form.focus] == RT_FIELD_START_TIME)
            std::snprintf(value, MINI_MENU_VALUE_BYTES, "%02d : %02d", form.typed_time / 100,
                          form.typed_time % 100);
        else
            std::snprintf(value, MINI_MENU_VALUE_BYTES, "%02d : %02d", form.start_hour,
                          form.start_minute);
        break;
    case RT_FIELD_DURATION:
        std::snprintf(value, MINI_MENU_VALUE_BYTES, "%d", form.duration);
        break;
    case RT_FIELD_STOP_TIME:
        derive_stop();
        if (form.stop_day != form.start_day || form.stop_month != form.start_month)
            std::snprintf(value, MINI_MENU_VALUE_BYTES, "%02d : %02d(%02d/%02d)", form.stop_hour,
                          form.stop_minute, form.stop_month, form.stop_day);
        else
            std::snprintf(value, MINI_MENU_VALUE_BYTES, "%02d : %02d", form.stop_hour,
                          form.stop_minute);
        break;
    case RT_FIELD_TYPE:
        form.repeat = m.value_index[row];
        break;
    case RT_FIELD_LOCK:
        form.lock = m.value_index[row];
        break;
    case RT_FIELD_FILE_NAME:
        copy_text(value, MINI_MENU_VALUE_BYTES, form.name);
        break;
    default:
        value[0] = 0;
        break;
    }
}

void rec_timer_edit_handler()
{
    if (ui_ring_count() == 0)
        return;
    ui_msg m;
    ui_ring_get(&m);
    handle(m);
}

int rec_timer_edit_digit(int row, uint8_t digit)
{
    const uint8_t kind = row >= 0 && row < form.row_count ? form.kinds[row] : 255;
    if (!form.digits_active) {
        form.digits_active = 1;
        form.digit_count = 0;
        switch (kind) {
        case RT_FIELD_CHANNEL: {
            const uint16_t channel = db_find_list_channel_by_number(digit);
            if (channel != NO_CHANNEL) {
                set_cur_ch_index_temp(channel);
                take_channel(channel, digit);
            }
            return REDRAW_ALL;
        }
        case RT_FIELD_START_TIME:
            form.typed_time = digit;
            rec_timer_edit_set_row(kind, row, EVENT_TEXT);
            return REDRAW_FOCUS;
        case RT_FIELD_DURATION:
            form.typed_duration = digit;
            form.duration = digit;
            rec_timer_edit_set_row(kind, row, EVENT_TEXT);
            return REDRAW_FOCUS;
        default:
            return REDRAW_FOCUS;
        }
    }
    ++form.digit_count;
    if (kind == RT_FIELD_START_TIME) {
        if (form.digit_count <= 3) {
            form.typed_time = static_cast<uint16_t>(form.typed_time * 10 + digit);
        } else {
            rec_timer_edit_apply_time_digits();
            set_kind(RT_FIELD_STOP_TIME, EVENT_TEXT);
            draw_kind(RT_FIELD_STOP_TIME, false);
            form.typed_time = digit;
            form.digit_count = 0;
        }
        rec_timer_edit_set_row(kind, row, EVENT_TEXT);
    } else if (kind == RT_FIELD_DURATION) {
        if (form.digit_count <= 2) {
            form.typed_duration = static_cast<uint16_t>(form.typed_duration * 10 + digit);
        } else {
            form.typed_duration = digit;
            form.digit_count = 0;
        }
        form.duration = form.typed_duration;
        rec_timer_edit_set_row(kind, row, EVENT_TEXT);
    }
    return REDRAW_FOCUS;
}

void rec_timer_edit_apply_time_digits()
{
    int hour = form.typed_time / 100, minute = form.typed_time % 100;
    if (hour > 23)
        hour = 0;
    if (minute > 59)
        minute = 0;
    form.start_hour = static_cast<uint8_t>(hour);
    form.start_minute = static_cast<uint8_t>(minute);
}

namespace
{

int step(uint8_t kind, int row, int direction)
{
    switch (kind) {
    case RT_FIELD_CHANNEL: {
        const uint16_t channel = direction < 0 ? db_get_prev_list_channel_of(form.current_channel)
                                               : db_get_next_list_channel_of(form.current_channel);
        if (channel != NO_CHANNEL)
            take_channel(channel, db_get_channel_number(channel));
        return REDRAW_ALL;
    }
    case RT_FIELD_START_TIME: {
        int minutes = form.start_hour * 60 + form.start_minute + direction;
        minutes = (minutes + 1440) % 1440;
        form.start_hour = static_cast<uint8_t>(minutes / 60);
        form.start_minute = static_cast<uint8_t>(minutes % 60);
        rec_timer_edit_set_row(kind, row, EVENT_TEXT);
        set_kind(RT_FIELD_STOP_TIME, EVENT_TEXT);
        draw_kind(RT_FIELD_STOP_TIME, false);
        return REDRAW_FOCUS;
    }
    case RT_FIELD_DURATION:
        if (direction < 0)
            form.duration = form.duration > 0 ? form.duration - 1 : 0;
        else
            form.duration = form.duration >= MAX_DURATION ? 0
                            : form.duration + 1 > 999     ? MAX_DURATION
                                                          : form.duration + 1;
        rec_timer_edit_set_row(kind, row, EVENT_TEXT);
        set_kind(RT_FIELD_STOP_TIME, EVENT_TEXT);
        draw_kind(RT_FIELD_STOP_TIME, false);
        return REDRAW_FOCUS;
    case RT_FIELD_TYPE:
    case RT_FIELD_LOCK:
        mini_menu_redraw_focus(row, direction < 0 ? RC_LEFT : RC_RIGHT);
        rec_timer_edit_set_row(kind, row, EVENT_TEXT);
        return REDRAW_FOCUS;
    default:
        return REDRAW_NONE;
    }
}

} // namespace

int rec_timer_edit_key_left(uint8_t kind, int row)
{
    return step(kind, row, -1);
}

int rec_timer_edit_key_right(uint8_t kind, int row)
{
    return step(kind, row, 1);
}

void rec_timer_edit_store()
{
    if (rec_timer_list_mode != REC_TIMER_EDITING && rec_timer_list_mode != REC_TIMER_ADDING)
        return;
    derive_stop();
    const uint32_t start = packed(form.start_year, form.start_month, form.start_day,
                                  form.start_hour, form.start_minute);
    const uint32_t end =
        packed(form.stop_year, form.stop_month, form.stop_day, form.stop_hour, form.stop_minute);
    const uint32_t now = rec_timer_now();
    const bool clock = now != 0xFFFF;
    const bool refused = start >= end || (clock && start <= now && form.repeat == RR_ONCE) ||
                         !db_get_channel_name(form.channel);
    if (refused) {
        message(OSD_POPUP_MESSAGE, ERROR_MS, MESSAGE_DEPTH, ui_text_table(TEXT_ERROR));
        close_to_list();
        return;
    }
    uint8_t *item = static_cast<uint8_t *>(kernel::malloc(RR_ITEM_BYTES));
    int sent = -1;
    if (item) {
        // Bytes 12-31 stay 0, as in the guide's reservations.
        std::memset(item, 0, RR_ITEM_BYTES);
        rr_set_lock(item, form.lock);
        rr_set_update_type(item, form.repeat);
        rr_set_channel(item, form.channel);
        rr_set_start(item, start);
        rr_set_end(item, end);
        rr_set_name(item, form.name);
        if (rec_timer_list_mode == REC_TIMER_ADDING) {
            sent = zel_send_msg_to_rec_timer_manager(MSG_RTM_ADD_ITEM, address_of(item), 0, 0, 0);
        } else {
            // The old item goes along, so that the manager finds the entry even when its list
            // has changed since the screen's copy was taken.
            const int entry =
                (rec_timer_page_start + (init_list_object ? init_list_object->focus : 0)) & 0xFF;
            const uint8_t *old = rec_timer_list_copy + (entry % RR_MAX_ITEMS) * RR_ITEM_BYTES;
            sent =
                zel_send_msg_to_rec_timer_manager(MSG_RTM_EDIT_ITEM, address_of(item),
                                                  static_cast<uint32_t>(entry), address_of(old), 0);
        }
    }
    if (sent != 0) {
        // Nothing will answer: the item is not the manager's, and the editor does not wait.
        kernel::free(item);
        osd_popup_close();
        message(OSD_POPUP_MESSAGE, ERROR_MS, MESSAGE_DEPTH, ui_text_table(TEXT_ERROR));
        close_to_list();
        return;
    }
    message(OSD_POPUP_MESSAGE, SAVING_MS, MESSAGE_DEPTH, ui_text_table(TEXT_SAVING));
}

void rec_timer_edit_close()
{
    Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
    mini_menu_close();
    rec_timer_legend_draw();
    update();
    ui_switch_screen(rec_timer_list_handler, 0);
}

void rec_timer_normalize_datetime(uint8_t *year, uint8_t *month, uint8_t *day, uint8_t *hour,
                                  uint8_t *minute)
{
    if (*minute > 59) {
        *minute = static_cast<uint8_t>(*minute - 60);
        ++*hour;
    }
    if (*hour > 23) {
        *hour = static_cast<uint8_t>(*hour - 24);
        ++*day;
    }
    if (*day > month_length(*year, *month)) {
        *day = 1;
        ++*month;
    }
    if (*month > 12) {
        *month = 1;
        ++*year;
    }
}

int rec_timer_weekday(int year, int month, int day)
{
    // (weekday of the 1st + day - 1) mod 7, with operands that are never negative.
    return (weekday_of_month_start(2000 + year, month) + day - 1) % 7;
}
