// The Timer Setup screen: the daily power-on and power-off times and the sleep timer, handed to
// the power timer when the screen is left.
#include <cstdio>

#include "drv/common/msg/msg.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/settings.h"
#include "mw/power/power_timer.h"
#include "platform/kernel/kernel.h"
#include "ui/menu/main_menu.h"
#include "ui/setup/setup.h"
#include "ui/setup/setup_list.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

namespace
{

// The row numbers index the list arrays directly. A daily timer's time row has to stay right after
// its on/off row, because timer_setup_apply_value() reaches it as row + 1.
constexpr int ROWS = 5;
constexpr int ROW_ON = 0, ROW_ON_TIME = 1, ROW_OFF = 2, ROW_OFF_TIME = 3, ROW_SLEEP = 4;
constexpr uint8_t SLEEP_STEPS = 12;
constexpr uint8_t SLEEP_STEP_MINUTES = 15;

/// One daily timer's fields and its digit entry.
struct timer_time {
    uint8_t enable;
    // Recomputed after every digit key with the digits not yet typed counted as 0, so in mid-entry
    // they hold a provisional time.
    uint8_t hour, minute;
    uint8_t count;     ///< digits typed so far, 0 to 3
    uint8_t digits[4]; ///< H H M M
};

// The state the keys edit. Nothing reaches the power timer or the settings until
// timer_setup_save() runs.
struct timer_screen {
    timer_time on, off;
    uint8_t sleep_step; ///< 0 off, n: 15 x n minutes
};

timer_screen screen;

// Null for a row that holds no time, which timer_setup_digit_key() and move_focus() use as their
// test. show_time() dereferences the result, so it must be given a time row.
timer_time *time_of_row(int row)
{
    return row == ROW_ON_TIME ? &screen.on : row == ROW_OFF_TIME ? &screen.off : nullptr;
}

void timer_setup_load_fields()
{
    screen.on.enable = get_on_timer_enable() ? 1 : 0;
    screen.off.enable = get_off_timer_enable() ? 1 : 0;
    // The stored time is in minutes since midnight: 1439 gives hour 1439 / 60 = 23 and minute 1439
    // % 60 = 59. For a disabled timer the hour and minute keep what they held.
    if (screen.on.enable) {
        const uint16_t minutes = get_on_timer_time();
        screen.on.hour = static_cast<uint8_t>(minutes / 60);
        screen.on.minute = static_cast<uint8_t>(minutes % 60);
    }
    if (screen.off.enable) {
        const uint16_t minutes = get_off_timer_time();
        screen.off.hour = static_cast<uint8_t>(minutes / 60);
        screen.off.minute = static_cast<uint8_t>(minutes % 60);
    }
    uint8_t hour, minute;
    if (pwrtmr_get_sleep_time(&hour, &minute) == 0) {
        // Rounds up to a whole step so that a few minutes do not show as off: 1 minute gives step
        // 1, and 31 gives (31 + 14) / 15 = 3, shown as 45. Steps beyond 12 are cut to 12.
        const int step = (minute + SLEEP_STEP_MINUTES - 1) / SLEEP_STEP_MINUTES;
        screen.sleep_step = static_cast<uint8_t>(step > SLEEP_STEPS ? SLEEP_STEPS : step);
    } else {
        screen.sleep_step = 0;
    }
}

void show_time(int row)
{
    const timer_time *t = time_of_row(row);
    char *out = init_list.value[row][0];
    if (t->enable)
        std::snprintf(out, INIT_LIST_VALUE_BYTES, "%02d : %02d", t->hour, t->minute);
    else
        std::snprintf(out, INIT_LIST_VALUE_BYTES, "-- : --");
}

// Drops the typed digits and shows dashes but leaves hour and minute to the caller:
// timer_setup_digit_key() recomputes them from the zeroed digits, move_focus() zeroes them itself.
void clear_entry(timer_time *t, char *out)
{
    t->count = 0;
    for (uint8_t &d : t->digits)
        d = 0;
    std::snprintf(out, INIT_LIST_VALUE_BYTES, "-- : --");
}

void send(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3)
{
    zel_send_msg_to_power_timer_manager(code, p1, p2, p3, 0);
}

void save_daily(timer_time *t, uint32_t slot)
{
    if (t->enable) {
        // An entry left after two digits has not met the check made at the third, so 2 9 followed
        // by RC_EXIT arrives here as hour 29 and becomes 0. The minute needs no such check, as a
        // third digit above 5 clears the entry.
        if (t->hour > 23)
            t->hour = 0;
        send(MSG_PWRTMR_SET, slot, t->hour, t->minute);
    } else {
        send(MSG_PWRTMR_CLEAR, slot, 0, 0);
    }
}

void change(int row, uint8_t key)
{
    Vela_List *list = init_list_object;
    if (!list)
        return;
    // 255 means the row takes no stepped value, as with the time rows. Otherwise the rows are
    // drawn from the focus down, because switching a timer also changes the time row below it.
    if (timer_setup_apply_value(row, setup_list::step_value(key)) != 255)
        setup_list::draw_rows_from_focus();
    setup_list::update();
}

void move_focus(int row, uint8_t key)
{
    // Leaving a time row with its entry unfinished abandons the entry.
    if (timer_time *t = time_of_row(row); t && t->count != 0) {
        clear_entry(t, init_list.value[row][0]);
        // Zeroed along with the digits, or timer_setup_save() would send and store the partly
        // typed time.
        t->hour = 0;
        t->minute = 0;
        setup_list::draw_row(row);
    }
    setup_list::move_focus(key);
}

} // namespace

void set_timer_setup_item_and_value(ui_init_list *list, int row, uint8_t)
{
    static constexpr uint16_t TITLES[ROWS] = {899, 900, 897, 898, 789};
    if (row < 0 || row >= ROWS)
        return;
    setup_list::set_title(list, row, TITLES[row]);
    list->skip[row] = 0;
    list->word_b[row] = 0;
    switch (row) {
    case ROW_ON:
    case ROW_OFF:
        setup_list::fill_choice(list, row, setup_list::NO_YES, 2,
                                row == ROW_ON ? screen.on.enable : screen.off.enable);
        break;
    case ROW_ON_TIME:
    case ROW_OFF_TIME:
        list->value_count[row] = 1;
        list->value_kind[row] = INIT_LIST_DIGITS;
        list->current[row] = 0;
        // The time row is marked to be skipped while its timer is off; timer_setup_apply_value()
        // flips the mark together with the switch.
        list->skip[row] = time_of_row(row)->enable ? 0 : 1;
        show_time(row);
        break;
    default:
        // Value 0 is the text for off, so the value index equals sleep_step: value 3 reads 3 x 15
        // = 45, and 12 steps make 13 values.
        setup_list::set_value(list, row, 0, 578);
        for (int n = 1; n <= SLEEP_STEPS; ++n)
            std::snprintf(list->value[row][n], INIT_LIST_VALUE_BYTES, "%d", n * SLEEP_STEP_MINUTES);
        list->value_count[row] = SLEEP_STEPS + 1;
        list->value_kind[row] = INIT_LIST_ARROWS;
        list->current[row] = screen.sleep_step;
        break;
    }
}

void timer_setup_list_init(ui_init_list *list, uint8_t event)
{
    if (event != INIT_LIST_EVENT_INIT) {
        kernel::printf("\r\n*(dlw) Error..timer_setup_list_init() unknown event %d", event);
        return;
    }
    list->group_title = 927;
    list->title = 871;
    list->help1 = setup_list::HELP_NO_SELECT;
    list->help2 = setup_list::HELP_MENU;
    list->item_count = ROWS;
    list->initial_focus = 0;
    // Has to come before the rows are filled, since they are built from the screen fields.
    timer_setup_load_fields();
    for (int row = 0; row < ROWS; ++row)
        set_timer_setup_item_and_value(list, row, event);
}

// Takes a value from the arrow keys or the pop-up and updates the screen fields and the list
// together. Returns 0x83 when rows must be drawn again and 255 when the row takes no such value.
int timer_setup_apply_value(int row, uint32_t value)
{
    switch (row) {
    case ROW_ON:
    case ROW_OFF: {
        timer_time *t = row == ROW_ON ? &screen.on : &screen.off;
        t->enable = value == 1 ? 1 : 0;
        init_list.current[row] = t->enable;
        init_list.skip[row + 1] = t->enable ? 0 : 1;
        // Shows the kept time, or dashes if the timer is now off. Switching does not touch hour
        // and minute, so off and on again brings the same time back.
        show_time(row + 1);
        update_init_list(INIT_LIST_UPDATE_FROM_FOCUS);
        return 0x83;
    }
    case ROW_SLEEP:
        screen.sleep_step = static_cast<uint8_t>(value <= SLEEP_STEPS ? value : 0);
        init_list.current[row] = screen.sleep_step;
        return 0x83;
    default:
        return 255;
    }
}

// Takes one digit of the entry. Keys 2, 3, 5, 9 show "2- : --", "23 : --", "23 : 5-" and "23 : 59"
// while count runs 1, 2, 3, 0, so a fifth digit begins a new entry. The result is 255 on every
// path, and the handler draws the row itself.
int timer_setup_digit_key(uint8_t digit, int row, uint32_t)
{
    timer_time *t = time_of_row(row);
    if (!t)
        return 255;
    char *out = init_list.value[row][0];
    if (t->count == 0)
        for (uint8_t &d : t->digits)
            d = 0;
    t->digits[t->count] = digit;
    const uint8_t *d = t->digits;
    switch (t->count) {
    case 0:
        std::snprintf(out, INIT_LIST_VALUE_BYTES, "%d- : --", d[0]);
        break;
    case 1:
        std::snprintf(out, INIT_LIST_VALUE_BYTES, "%d%d : --", d[0], d[1]);
        break;
    case 2:
        std::snprintf(out, INIT_LIST_VALUE_BYTES, "%d%d : %d-", d[0], d[1], d[2]);
        break;
    default:
        std::snprintf(out, INIT_LIST_VALUE_BYTES, "%d%d : %d%d", d[0], d[1], d[2], d[3]);
        break;
    }
    t->count = static_cast<uint8_t>((t->count + 1) % 4);
    // count has just become 3, so the first three digits are in: 2 4 0 fails on the hour and 1 2 6
    // on the minute. The fourth may be any digit and needs no check.
    if (t->count == 3 && (d[0] > 2 || (d[0] == 2 && d[1] > 3) || d[2] > 5))
        clear_entry(t, out);
    t->hour = static_cast<uint8_t>(10 * t->digits[0] + t->digits[1]);
    t->minute = static_cast<uint8_t>(10 * t->digits[2] + t->digits[3]);
    return 255;
}

// The messages go first because save_daily() may still reset an hour, and the stored time has to
// match the one sent. The sleep time is sent but not stored here.
void timer_setup_save()
{
    save_daily(&screen.on, PWRTMR_SLOT_ON);
    save_daily(&screen.off, PWRTMR_SLOT_OFF);
    if (screen.sleep_step > 0)
        send(MSG_PWRTMR_SET, PWRTMR_SLOT_SLEEP, 0, SLEEP_STEP_MINUTES * screen.sleep_step);
    else
        send(MSG_PWRTMR_CLEAR, PWRTMR_SLOT_SLEEP, 0, 0);
    set_on_timer_enable(screen.on.enable);
    set_off_timer_enable(screen.off.enable);
    set_on_timer_time(static_cast<uint16_t>(60 * screen.on.hour + screen.on.minute));
    set_off_timer_time(static_cast<uint16_t>(60 * screen.off.hour + screen.off.minute));
}

namespace
{

void value_chosen(int row, uint32_t value)
{
    if (timer_setup_apply_value(row, value) == 0x83)
        setup_list::draw_rows_from_focus();
    setup_list::update();
}

} // namespace

void timer_setup_handler()
{
    uint8_t key;
    if (!setup_list::next_key({value_chosen}, &key))
        return;
    const int row = setup_list::focused_row();
    switch (key) {
    // The digit keys carry the codes 0 to 9, so the key itself is passed on as the digit.
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        timer_setup_digit_key(key, row, setup_list::focused_value());
        setup_list::draw_row(row);
        setup_list::update();
        break;
    case RC_LEFT:
    case RC_RIGHT:
        change(row, key);
        break;
    case RC_UP:
    case RC_DOWN:
        move_focus(row, key);
        break;
    case RC_OK:
        // A time row has a single value and is edited with the digit keys, so it opens no pop-up.
        if (row == ROW_ON || row == ROW_OFF || row == ROW_SLEEP)
            setup_list::open_value_popup();
        break;
    case RC_MENU:
    case RC_EXIT:
        // Both keys save, so there is no way to leave through this handler and discard the edits.
        timer_setup_save();
        setup_list::leave(key);
        break;
    default:
        break;
    }
}
