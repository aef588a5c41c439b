// The User Profile screen (banner time-out, DVB subtitles) and the STB Version screen.
#include <cstdio>

#include "drv/minta/front/front_key.h"
#include "mw/db/ota_block.h"
#include "mw/db/settings.h"
#include "platform/kernel/kernel.h"
#include "ui/menu/main_menu.h"
#include "ui/setup/setup.h"
#include "ui/setup/setup_list.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

namespace
{

// Both screens in this file have two rows, so this also bounds set_ABOUT_COMPANY_item_and_value().
constexpr int ROWS = 2;
constexpr uint8_t BANNER_TIMEOUTS = 10;
constexpr char HW_VERSION[] = "03-32CC-10";
constexpr char BUILD_DATE[] = "Nov 26 2007";
constexpr uint16_t TEXT_STB_VERSION = 820;

uint8_t last_key;

// Stores the value index, not the number on the screen: a banner time-out stored as 4 is the entry
// that reads 5.
void save(int row, uint32_t value)
{
    if (row == 0)
        set_banner_timeout(static_cast<uint8_t>(value));
    else
        set_dvb_subtitling(static_cast<uint8_t>(value));
}

} // namespace

// The init event sets the row up and takes its selection from the settings. Another event rewrites
// only the value texts and leaves the selection alone. A row other than 0 or 1 is ignored.
void set_user_profile_item_and_value(ui_init_list *list, int item, uint8_t event)
{
    if (item < 0 || item >= ROWS)
        return;
    if (event == INIT_LIST_EVENT_INIT) {
        setup_list::set_title(list, item, item == 0 ? 76 : 237);
        list->skip[item] = 0;
        list->value_kind[item] = INIT_LIST_ARROWS;
        if (item == 0) {
            const uint8_t timeout = get_banner_timeout();
            list->value_count[item] = BANNER_TIMEOUTS;
            // A stored time-out of 10 or more has no entry in the list, so entry 0 is selected;
            // the setting itself is not changed.
            list->current[item] = timeout < BANNER_TIMEOUTS ? timeout : 0;
        } else {
            list->value_count[item] = 2;
            // The mask keeps the index within the two entries: a stored 3 selects 3 & 1 = 1.
            list->current[item] = get_dvb_subtitling() & 1;
        }
    }
    if (item == 0) {
        for (int i = 0; i < BANNER_TIMEOUTS; ++i)
            std::snprintf(list->value[item][i], INIT_LIST_VALUE_BYTES, "%d", i + 1);
    } else {
        setup_list::set_values(list, item, setup_list::OFF_ON, 2);
    }
}

void user_profile_list_init(ui_init_list *list, uint8_t event)
{
    if (event != INIT_LIST_EVENT_INIT)
        return;
    list->group_title = 927;
    list->title = 926;
    list->help1 = setup_list::HELP_MENU;
    list->help2 = setup_list::HELP_MENU;
    list->item_count = ROWS;
    list->initial_focus = 0;
    for (int item = 0; item < ROWS; ++item)
        set_user_profile_item_and_value(list, item, event);
    // Repeats are requested for the four arrow keys; the handler turns the resulting RC_REPEAT
    // back into the key it stands for.
    static constexpr remote_key_code REPEATING[] = {RC_LEFT, RC_RIGHT, RC_UP, RC_DOWN};
    drv_front_register_repeat_keys(REPEATING, 4);
}

namespace
{

void popup_answered()
{
    // The value is drawn only while a list object exists, but the update below happens in either
    // case.
    if (init_list_object)
        Vela_List_Draw_Value(init_list_object, setup_list::focused_row(), 1);
    setup_list::update();
}

} // namespace

void user_profile_handler()
{
    uint8_t key;
    if (!setup_list::next_key({save, popup_answered}, &key))
        return;
    // RC_REPEAT itself is never remembered, so a held key keeps its meaning: RC_DOWN, RC_REPEAT,
    // RC_REPEAT counts as three times down.
    if (key == RC_REPEAT)
        key = last_key;
    else
        last_key = key;
    setup_list::list_key(key, save);
}

// Both rows are for reading only, with a single value each. The event is not looked at, so an init
// and a refresh fill them the same way.
void set_ABOUT_COMPANY_item_and_value(ui_init_list *list, int item, uint8_t)
{
    if (item < 0 || item >= ROWS) {
        kernel::printf("\n... Error ....set_ABOUT_COMPANY_item_and_value()...");
        return;
    }
    list->skip[item] = 0;
    list->value_kind[item] = INIT_LIST_ARROWS;
    list->value_count[item] = 1;
    list->current[item] = 0;
    if (item == 0) {
        setup_list::set_title(list, item, 352);
        std::snprintf(list->value[item][0], INIT_LIST_VALUE_BYTES, "%s", HW_VERSION);
    } else {
        setup_list::set_title(list, item, 709);
        const uint16_t version = ota_get_sw_version();
        // The high byte comes before the point and the low byte after it, both in hex: 0x0205
        // reads V2.05.
        std::snprintf(list->value[item][0], INIT_LIST_VALUE_BYTES, "V%x.%02x (%s)", version >> 8,
                      version & 0xFF, BUILD_DATE);
    }
}

void about_list_init(ui_init_list *list, uint8_t event)
{
    // A refresh is treated like an init, so it also reads the software version again and asks for
    // focus on row 0.
    if (event != INIT_LIST_EVENT_INIT && event != INIT_LIST_EVENT_REFRESH) {
        kernel::printf("\r\n*(dlw) Error..about_list_init() unknown event %d", event);
        return;
    }
    list->group_title = 844;
    list->title = TEXT_STB_VERSION;
    list->help1 = TEXT_STB_VERSION;
    list->help2 = TEXT_STB_VERSION;
    list->item_count = ROWS;
    list->initial_focus = 0;
    for (int item = 0; item < ROWS; ++item)
        set_ABOUT_COMPANY_item_and_value(list, item, event);
}

// Works on raw messages from take_message() instead of next_key(), since no value can be changed
// here.
void about_handler()
{
    ui_msg message;
    if (!setup_list::take_message(&message))
        return;
    // Answer 0 leaves as RC_EXIT does. Other answers go on to the key check below and are dropped
    // there.
    if (message.code == MSG_UI_POPUP_ANSWER && message.p1 == 0) {
        setup_list::leave(RC_EXIT);
        return;
    }
    if (message.code != MSG_UI_KEY)
        return;
    const auto key = static_cast<uint8_t>(message.p1 & 0xFF);
    // With nothing to open on this screen, OK leaves the same way as MENU.
    if (key == RC_OK || key == RC_MENU)
        setup_list::leave(RC_MENU);
    else if (key == RC_EXIT)
        setup_list::leave(RC_EXIT);
}
