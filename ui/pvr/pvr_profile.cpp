// DVR Profile: the record duration in steps of 15 minutes and the HDD sleep time, each stored and
// applied as soon as it changes.
#include <cstdio>

#include "drv/minta/front/front_key.h"
#include "mw/db/settings.h"
#include "mw/dvr/dvr.h"
#include "platform/kernel/kernel.h"
#include "ui/menu/init_list.h"
#include "ui/pvr/disk_menus.h"
#include "ui/pvr/pvr.h"
#include "ui/setup/setup_list.h"
#include "ui/vela/vela_list.h"

namespace
{

enum profile_row : int { ROW_DURATION = 0, ROW_SLEEP = 1 };
constexpr int ROWS = 2;

constexpr int DURATION_STEPS = 12;
constexpr uint32_t DURATION_STEP_MINUTES = 15;
/// A stored record duration of 254 shows as the longest one.
constexpr uint8_t DURATION_LONGEST = 254;

constexpr uint8_t SLEEP_STEPS[] = {0, 2, 3, 4, 6, 12, 18, 24, 30, 36};
constexpr int SLEEP_COUNT = sizeof SLEEP_STEPS;
constexpr uint32_t SLEEP_STEP_MINUTES = 5;
constexpr uint16_t TEXT_ALWAYS_ON = 41;

uint8_t last_key;

uint32_t duration_minutes(uint32_t value)
{
    return (value + 1) * DURATION_STEP_MINUTES;
}

uint32_t sleep_minutes(uint32_t value)
{
    return SLEEP_STEPS[value < SLEEP_COUNT ? value : 0] * SLEEP_STEP_MINUTES;
}

void fill_duration(ui_init_list *list)
{
    const uint8_t stored = get_timeshift_len();
    uint8_t current = 0;
    for (int i = 0; i < DURATION_STEPS; ++i)
        if (duration_minutes(i) == stored) {
            current = static_cast<uint8_t>(i);
            break;
        }
    if (stored == DURATION_LONGEST)
        current = DURATION_STEPS - 1;
    for (int i = 0; i < DURATION_STEPS; ++i)
        std::snprintf(list->value[ROW_DURATION][i], INIT_LIST_VALUE_BYTES, "%u min.",
                      duration_minutes(i));
    list->value_count[ROW_DURATION] = DURATION_STEPS;
    list->current[ROW_DURATION] = current;
}

void fill_sleep(ui_init_list *list)
{
    const uint16_t stored = get_hdd_sleep_time();
    uint8_t current = 0;
    for (int i = 0; i < SLEEP_COUNT; ++i)
        if (sleep_minutes(i) == stored) {
            current = static_cast<uint8_t>(i);
            break;
        }
    setup_list::set_value(list, ROW_SLEEP, 0, TEXT_ALWAYS_ON);
    for (int i = 1; i < SLEEP_COUNT; ++i)
        std::snprintf(list->value[ROW_SLEEP][i], INIT_LIST_VALUE_BYTES, "%u min.",
                      sleep_minutes(i));
    list->value_count[ROW_SLEEP] = SLEEP_COUNT;
    list->current[ROW_SLEEP] = current;
}

uint32_t value_of(int row)
{
    if (!init_list_object || row >= init_list_object->row_count)
        return 0;
    return init_list_object->rows[row]->current;
}

void apply(int row, uint32_t)
{
    ui_act_PVR_profile_LR_key(row);
}

void popup_answered()
{
    if (init_list_object)
        Vela_List_Draw_Value(init_list_object, setup_list::focused_row(), 1);
    setup_list::update();
}

} // namespace

void set_PVR_profile_item_and_value(ui_init_list *list, int row)
{
    static constexpr uint16_t TITLES[ROWS] = {664, 363};
    if (row < 0 || row >= ROWS) {
        kernel::printf("\n... Error ....set_PVR_profile_item_and_value()...");
        return;
    }
    if (row == ROW_DURATION) {
        list->item_count = ROWS;
        list->initial_focus = 0;
    }
    setup_list::set_title(list, row, TITLES[row]);
    list->skip[row] = 0;
    list->value_kind[row] = INIT_LIST_ARROWS;
    if (row == ROW_DURATION)
        fill_duration(list);
    else
        fill_sleep(list);
}

int ui_act_PVR_profile_LR_key(int row)
{
    switch (row) {
    case ROW_DURATION:
        set_timeshift_len(static_cast<uint8_t>(duration_minutes(value_of(row))));
        break;
    case ROW_SLEEP:
        set_hdd_sleep_time(static_cast<uint16_t>(sleep_minutes(value_of(row))));
        zel_dvr_set_ata_status_idle(get_hdd_idle_count());
        break;
    default:
        kernel::printf("\n... Error ....ui_act_PVR_profile_LR_key()...");
        break;
    }
    return 255;
}

void pvr_profile_list_init(ui_init_list *list, uint8_t event)
{
    if (event != INIT_LIST_EVENT_INIT) {
        kernel::printf("\r\n pvr_profile_list_init() unknown event %d", event);
        return;
    }
    list->group_title = 244;
    list->title = 241;
    list->help1 = setup_list::HELP_MENU;
    list->help2 = setup_list::HELP_MENU;
    for (int row = 0; row < ROWS; ++row)
        set_PVR_profile_item_and_value(list, row);
}

void pvr_profile_handler()
{
    uint8_t key;
    if (!setup_list::next_key({apply, popup_answered}, &key))
        return;
    if (key == RC_REPEAT)
        key = last_key;
    else
        last_key = key;
    setup_list::list_key(key, apply);
}
