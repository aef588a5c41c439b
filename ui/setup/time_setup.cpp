// The Local Time Setup screen: whether the clock follows the broadcast time, the time zone, and the
// local time; the third step of the first installation.
#include <cstdio>

#include "drv/minta/front/front_key.h"
#include "mw/db/settings.h"
#include "mw/time/time_manager.h"
#include "platform/kernel/kernel.h"
#include "ui/menu/main_menu.h"
#include "ui/setup/setup.h"
#include "ui/setup/setup_list.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

namespace
{

// Lets the user edit the time settings in `screen`, a working copy that is written back on
// leaving, except the zone, which is stored as soon as it is chosen. Opening the list runs
// time_setup_list_init, which loads the copy and fills the rows; GMT usage decides through LAYOUT
// what the third row is. time_setup_handler then turns keys into changes, while popup choices and
// time notices arrive through callbacks given to setup_list::next_key. Leaving goes on to the
// manual search, the main menu or live TV.
enum time_item_kind : uint8_t { KIND_ZONE, KIND_LOCAL_TIME, KIND_GMT_USAGE, KIND_SUMMER };

constexpr int ITEMS = 3;
// The first index is the GMT usage, the second the row. Code asks kind_of for a row's kind instead
// of relying on its number, since row 2 changes its meaning.
constexpr uint8_t LAYOUT[2][ITEMS] = {
    {KIND_ZONE, KIND_LOCAL_TIME, KIND_GMT_USAGE}, // GMT usage 0
    {KIND_ZONE, KIND_LOCAL_TIME, KIND_SUMMER},    // GMT usage 1
};
// Makes a row renew its value only. It must differ from the INIT and REFRESH events, which also
// fill titles, counts and skip marks.
constexpr uint8_t EVENT_VALUES = 129;

/// What the fields hold while the time manager knows no local time: 26.11.2007 12:00.
constexpr uint8_t UNKNOWN_YEAR = 7, UNKNOWN_MONTH = 11, UNKNOWN_DAY = 26, UNKNOWN_HOUR = 12;

struct time_screen {
    uint8_t gmt_usage;
    uint8_t zone;
    uint8_t summer;
    int8_t offset;
    uint8_t year, month, day, hour, minute;
    // 1 while the fields hold a time that the time manager knew, 0 while they hold the fixed date.
    uint8_t valid;
    uint8_t last_key;
    uint8_t digits[4];
    uint8_t digit_count;
};

// Outlives the closing of the list: opening reloads the usage and the date and time, while
// last_key and the digits carry over.
time_screen screen;

uint8_t kind_of(int item)
{
    return LAYOUT[screen.gmt_usage ? 1 : 0][item];
}

void time_setup_load_fields()
{
    // With usage off the three keep what they held, which does no harm to the settings because
    // store_and_leave writes them only with usage on.
    if (screen.gmt_usage) {
        screen.zone = get_time_zone();
        screen.offset = get_time_offset();
        screen.summer = get_summer_time();
    }
    uint8_t year, month, day, hour, minute;
    if (time_get_local_date_time(nullptr, &year, &month, &day, &hour, &minute, nullptr, nullptr) ==
        0) {
        screen.year = year;
        screen.month = month;
        screen.day = day;
        screen.hour = hour;
        screen.minute = minute;
        screen.valid = 1;
    } else {
        screen.year = UNKNOWN_YEAR;
        screen.month = UNKNOWN_MONTH;
        screen.day = UNKNOWN_DAY;
        screen.hour = UNKNOWN_HOUR;
        screen.minute = 0;
        screen.valid = 0;
    }
}

// Gives -1 for a kind that the present layout lacks, such as KIND_SUMMER with usage 0.
int item_of_kind(uint8_t kind)
{
    for (int item = 0; item < ITEMS; ++item)
        if (kind_of(item) == kind)
            return item;
    return -1;
}

// The time manager recomputes the local time; its hour and minute come into the fields.
void refresh_local_time(uint8_t event)
{
    // Must come before the read, or the row would show the hour from before the change. When no
    // time is known, the fields stay as they are.
    time_apply_local_offset();
    uint8_t hour, minute;
    if (time_get_local_date_time(nullptr, nullptr, nullptr, nullptr, &hour, &minute, nullptr,
                                 nullptr) == 0) {
        screen.hour = hour;
        screen.minute = minute;
    }
    const int item = item_of_kind(KIND_LOCAL_TIME);
    if (item >= 0)
        set_time_setup_item_and_value(&init_list, item, event);
}

void store_and_leave(uint8_t key)
{
    set_gmt_usage(screen.gmt_usage);
    if (screen.gmt_usage) {
        set_time_zone(screen.zone);
        set_time_offset(screen.offset);
        set_summer_time(screen.summer);
    }
    // The call takes no arguments, so the new settings have to be stored before it.
    time_apply_local_offset();
    if (screen.gmt_usage)
        time_start_minute_align_timer(time_get_seconds());
    // The fields become the clock only when they hold a time that was known: with none, the
    // clock stays unknown (and timer recordings wait) instead of taking 26.11.2007 12:00.
    const uint8_t flag = screen.gmt_usage == 0 && screen.valid ? 0 : 1;
    // Only usage 0 with a valid time gives flag 0; the other three combinations give 1.
    time_set_local_date_time(flag, screen.year, screen.month, screen.day, screen.hour,
                             screen.minute);
    close_init_list(br_region_chain_ptr);
    setup_list::update();
    // In the first installation both keys lead on to the manual search, and MENU also marks the
    // main menu as entered. The state is set before the next list opens, since a list's init may
    // read it, as time_setup_list_init does.
    if (ui_get_state() == setup_list::STATE_AFTER_TV_OUTPUT) {
        if (key == RC_MENU)
            main_menu_active = 1;
        delete_help_line_region();
        settings_time_hook(0);
        ui_set_state(setup_list::STATE_AFTER_TIME);
        open_init_list(br_region_chain_ptr, WM_MANUAL_SEARCH, INIT_LIST_EVENT_INIT);
        ui_switch_screen(manual_search_handler, 1);
        return;
    }
    if (key == RC_MENU && main_menu_active) {
        setup_list::back_to_main_menu();
        return;
    }
    // Reached by EXIT, and by MENU when the main menu was not entered; both are handled as EXIT.
    main_menu_check_exit_key(RC_EXIT);
}

void zone_chosen(uint32_t zone, bool from_popup)
{
    screen.zone = static_cast<uint8_t>(zone);
    set_time_zone(screen.zone);
    // A step with the arrow keys while no time is known stores the zone but has no time to
    // recompute. A choice from the popup refreshes the rows in either case.
    if (!from_popup && !screen.valid)
        return;
    refresh_local_time(INIT_LIST_EVENT_REFRESH);
    update_init_list(INIT_LIST_UPDATE_FROM_FOCUS);
}

} // namespace

void set_time_setup_item_and_value(ui_init_list *list, int item, uint8_t event)
{
    if (item < 0 || item >= ITEMS)
        return;
    const uint8_t kind = kind_of(item);
    const bool fill = event == INIT_LIST_EVENT_INIT || event == INIT_LIST_EVENT_REFRESH;
    switch (kind) {
    case KIND_ZONE:
        if (fill) {
            setup_list::set_title(list, item, 865);
            const char *city = ui_text_table(624);
            std::snprintf(list->value[item][0], INIT_LIST_VALUE_BYTES, "%s,%s", city ? city : "",
                          "Bratislava");
            list->value_count[item] = 1;
            list->skip[item] = 0;
        }
        // There is one city, so a stored zone of 3 becomes 0 here, and leaving with usage on saves
        // that 0.
        if (screen.zone >= list->value_count[item])
            screen.zone = 0;
        list->current[item] = screen.zone;
        break;
    case KIND_LOCAL_TIME:
        if (fill) {
            setup_list::set_title(list, item, 446);
            list->value_count[item] = 1;
            // Keeps the focus off this row, which only displays.
            list->skip[item] = 1;
            list->value_kind[item] = INIT_LIST_PLAIN;
        }
        // Dashes appear only with usage on. With usage off the row shows the fields even when no
        // time is known, so 12:00 at first; 21 and 7 give " 21 : 07 ".
        if (!screen.valid && screen.gmt_usage)
            std::snprintf(list->value[item][0], INIT_LIST_VALUE_BYTES, " -- : -- ");
        else
            std::snprintf(list->value[item][0], INIT_LIST_VALUE_BYTES, " %02d : %02d ", screen.hour,
                          screen.minute);
        list->current[item] = 0;
        break;
    case KIND_GMT_USAGE:
        if (fill) {
            setup_list::set_title(list, item, 346);
            setup_list::set_value(list, item, 0, 547);
            setup_list::set_value(list, item, 1, 961);
            list->value_count[item] = 2;
            list->skip[item] = 0;
        }
        // Position 0 is usage off and 1 is on, so the setting serves directly as the index.
        list->current[item] = screen.gmt_usage;
        break;
    // The summer time row has one fixed text and is skipped, so screen.summer goes from loading to
    // saving unchanged.
    default:
        if (fill) {
            setup_list::set_title(list, item, 833);
            setup_list::set_value(list, item, 0, 68);
            list->value_count[item] = 1;
            list->skip[item] = 1;
            list->value_kind[item] = INIT_LIST_PLAIN;
        }
        list->current[item] = 0;
        break;
    }
}

void time_setup_list_init(ui_init_list *list, uint8_t event)
{
    if (event == INIT_LIST_EVENT_INIT) {
        const bool installation = ui_get_state() == setup_list::STATE_AFTER_TV_OUTPUT;
        list->group_title = 927;
        list->title = 447;
        list->help1 = installation ? setup_list::HELP_INSTALLATION : setup_list::HELP_MENU;
        list->help2 = setup_list::HELP_MENU;
        if (installation) {
            create_help_line_region();
            draw_help_line_menu_exit();
        }
        // Read from the settings on INIT only. A REFRESH follows a change of usage that is not
        // saved yet, and reading again would undo it.
        screen.gmt_usage = get_gmt_usage() ? 1 : 0;
    } else if (event != INIT_LIST_EVENT_REFRESH) {
        kernel::printf("\r\n*(dlw) Error..time_setup_list_init() unknown event %d", event);
        return;
    }
    // Needs screen.gmt_usage to be set already, as do the rows filled below, whose kinds depend on
    // it.
    time_setup_load_fields();
    list->item_count = ITEMS;
    list->initial_focus = 0;
    for (int item = 0; item < ITEMS; ++item)
        set_time_setup_item_and_value(list, item, event);
}

// Returns 0x83 when the rows from the focus on must be redrawn, and 255 when a screen update is
// enough.
int time_setup_apply_value(uint8_t, int item, uint32_t position)
{
    switch (kind_of(item)) {
    case KIND_GMT_USAGE:
        screen.gmt_usage = position ? 1 : 0;
        // The third row changes its kind, so the rows are closed and built anew from the other
        // layout. The new usage must be in `screen` before that.
        close_init_list_items(br_region_chain_ptr);
        open_init_list_items(br_region_chain_ptr, WM_LOCAL_TIME, INIT_LIST_EVENT_REFRESH);
        return 255;
    case KIND_ZONE:
        init_list.current[item] = static_cast<uint8_t>(position);
        zone_chosen(position, false);
        return 0x83;
    default:
        return 255;
    }
}

void time_setup_open_popup_list()
{
    setup_list::open_value_popup();
}

namespace
{

/// A new time: every row shows it.
int time_update(const ui_msg &message)
{
    if (message.code != MSG_UI_TIME_UPDATE)
        return setup_list::COMMON;
    // Set before the refresh, so that the row changes from dashes to digits.
    screen.valid = 1;
    refresh_local_time(EVENT_VALUES);
    update_init_list(INIT_LIST_UPDATE_ALL);
    setup_list::draw_all_rows();
    setup_list::update();
    return setup_list::NOTHING;
}

// Called for a choice in the popup, outside the handler's key path, so it does the drawing and the
// update itself.
void value_chosen(int row, uint32_t value)
{
    switch (kind_of(row)) {
    case KIND_GMT_USAGE:
        time_setup_apply_value(0, row, value);
        setup_list::update();
        break;
    case KIND_ZONE:
        zone_chosen(value, true);
        setup_list::draw_rows_from_focus();
        setup_list::update();
        break;
    default:
        break;
    }
}

} // namespace

void time_setup_handler()
{
    uint8_t key;
    // False means there is no key for this screen to handle in this call.
    if (!setup_list::next_key({value_chosen, nullptr, time_update}, &key))
        return;
    int result = 255;
    // A repeat stands for the last real key and is not stored itself, so holding RIGHT keeps
    // stepping.
    if (key == RC_REPEAT)
        key = screen.last_key;
    else
        screen.last_key = key;
    switch (key) {
    case RC_LEFT:
    case RC_RIGHT:
        if (!init_list_object)
            break;
        result =
            time_setup_apply_value(key, setup_list::focused_row(), setup_list::step_value(key));
        // A new usage has already rebuilt its rows and needs only the update; a new zone returns
        // 0x83 and is drawn at the end.
        if (result == 255)
            setup_list::update();
        break;
    case RC_UP:
    case RC_DOWN:
        setup_list::move_focus(key);
        break;
    case RC_OK:
        time_setup_open_popup_list();
        break;
    case RC_MENU:
    case RC_EXIT:
        store_and_leave(key);
        // The list is closed and another screen may be current, so the drawing below must not run.
        return;
    default:
        // Key codes 0 to 9 are the digits. The count is checked before the write, so a fifth digit
        // goes to slot 0 instead of past the array.
        if (key <= 9 && screen.gmt_usage) {
            // Kept but not shown.
            if (screen.digit_count >= 4)
                screen.digit_count = 0;
            screen.digits[screen.digit_count++] = key;
            setup_list::draw_row(setup_list::focused_row());
            setup_list::update();
        }
        break;
    }
    if (result == 0x83) {
        setup_list::draw_rows_from_focus();
        setup_list::update();
    }
}
