// The Auto Search screen: a range of cable channels, up to three symbol rates and the modulations
// to try; "Start Search" saves them, builds the search list and starts the search.
#include <cstdio>

#include "drv/minta/front/front_key.h"
#include "mw/db/fields.h"
#include "mw/db/search.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui_text.h"
#include "ui/menu/main_menu.h"
#include "ui/setup/search.h"
#include "ui/setup/setup.h"
#include "ui/setup/setup_list.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

search_context_t search_context{};

const char *const SEARCH_QAM_NAMES[5] = {"16 QAM", "32 QAM", "64 QAM", "128 QAM", "256 QAM"};

void search_list_header(ui_init_list *list, uint16_t title)
{
    list->group_title = 390;
    list->title = title;
    list->help1 = setup_list::HELP_MENU;
    list->help2 = setup_list::HELP_MENU;
}

void search_fill_action_row(ui_init_list *list, int item)
{
    std::snprintf(list->value[item][0], INIT_LIST_VALUE_BYTES, " ");
    list->value_count[item] = 1;
    list->value_kind[item] = INIT_LIST_PLAIN;
    list->word_a[item] = 8;
    list->current[item] = 0;
}

namespace
{

constexpr int ROWS = 11;
constexpr int ROW_START = 0, ROW_STOP = 1, ROW_RATE1 = 2, ROW_RATE3 = 4, ROW_QAM16 = 5,
              ROW_QAM256 = 9, ROW_SEARCH = 10;
constexpr int RATES = 3, MODULATIONS = 5;
constexpr uint8_t DIGITS = 4;
constexpr uint16_t TEXT_ERROR = 276;
constexpr int32_t ERROR_DEPTH = 200;
constexpr int32_t ERROR_SHOWN_MS = 2000;

struct auto_screen {
    uint8_t start, stop;
    uint16_t rate[RATES];
    uint8_t qam[MODULATIONS];
    uint16_t entry; ///< digits typed so far as a number
    uint8_t count;  ///< digits typed so far, 0 to 3
};

auto_screen screen;

void load_params()
{
    get_auto_search_param(&screen.start, &screen.stop, &screen.rate[0], &screen.rate[1],
                          &screen.rate[2], &screen.qam[0], &screen.qam[1], &screen.qam[2],
                          &screen.qam[3], &screen.qam[4]);
    for (uint8_t &q : screen.qam)
        q = q ? 1 : 0;
    if (screen.start >= CABLE_CHANNEL_COUNT)
        screen.start = 0;
    if (screen.stop >= CABLE_CHANNEL_COUNT)
        screen.stop = CABLE_CHANNEL_COUNT - 1;
}

void show_rate(int row)
{
    std::snprintf(init_list.value[row][0], INIT_LIST_VALUE_BYTES, "%d",
                  screen.rate[row - ROW_RATE1]);
}

void drop_entry()
{
    screen.count = 0;
    screen.entry = 0;
    for (int row = ROW_RATE1; row <= ROW_RATE3; ++row)
        show_rate(row);
}

void digit(uint8_t d, int row)
{
    if (row < ROW_RATE1 || row > ROW_RATE3 || screen.count >= DIGITS)
        return;
    ++screen.count;
    screen.entry = static_cast<uint16_t>(screen.entry * 10 + d);
    std::snprintf(init_list.value[row][0], INIT_LIST_VALUE_BYTES, "%d", screen.entry);
    if (screen.count == DIGITS) {
        if (screen.entry <= SEARCH_RATE_MAX)
            screen.rate[row - ROW_RATE1] = screen.entry;
        screen.count = 0;
        screen.entry = 0;
        show_rate(row);
    }
    setup_list::draw_row(row);
    setup_list::update();
}

void store_choice(int row, uint32_t value)
{
    if (row == ROW_START)
        screen.start = static_cast<uint8_t>(value);
    else if (row == ROW_STOP)
        screen.stop = static_cast<uint8_t>(value);
    else if (row >= ROW_QAM16 && row <= ROW_QAM256)
        screen.qam[row - ROW_QAM16] = value ? 1 : 0;
}

bool params_can_search()
{
    if (screen.start > screen.stop)
        return false;
    bool rate = false, qam = false;
    for (uint16_t r : screen.rate)
        rate = rate || r != 0;
    for (uint8_t q : screen.qam)
        qam = qam || q != 0;
    return rate && qam;
}

void start_search()
{
    if (!params_can_search()) {
        const char *text = ui_text_table(TEXT_ERROR);
        osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(auto_search_handler),
                       ERROR_SHOWN_MS, br_region_chain_ptr, ERROR_DEPTH, 1, text ? text : "",
                       nullptr, 0, VELA_POPUP_CENTRED);
        return;
    }
    const uint16_t *r = screen.rate;
    const uint8_t *q = screen.qam;
    set_auto_search_param(screen.start, screen.stop, r[0], r[1], r[2], q[0], q[1], q[2], q[3],
                          q[4]);
    search_list_make_auto(screen.start, screen.stop, r[0], r[1], r[2], q[0], q[1], q[2], q[3],
                          q[4]);
    search_context.satellite = db_get_cable_sat_index();
    search_context.mode = SEARCH_MODE_LIST;
    search_context.fta_cas = SEARCH_STORE_ALL;
    close_init_list(br_region_chain_ptr);
    setup_list::update();
    search_progress_open(br_region_chain_ptr, WM_AUTO_SEARCH, INIT_LIST_EVENT_INIT);
    ui_switch_screen(search_progress_handler, 1);
}

void key(uint8_t k)
{
    const int row = setup_list::focused_row();
    if (k <= 9) {
        digit(k, row);
        return;
    }
    switch (k) {
    case RC_LEFT:
    case RC_RIGHT:
    case RC_OK:
    case RC_MENU:
    case RC_EXIT:
        if (screen.count != 0)
            drop_entry();
        break;
    case RC_UP:
    case RC_DOWN:
        if (screen.count != 0) {
            // Zeros alone mean "no symbol rate" on this row.
            if (screen.entry == 0 && row >= ROW_RATE1 && row <= ROW_RATE3)
                screen.rate[row - ROW_RATE1] = 0;
            drop_entry();
        }
        setup_list::move_focus(k);
        return;
    default:
        return;
    }
    switch (k) {
    case RC_LEFT:
    case RC_RIGHT:
        if (row == ROW_START || row == ROW_STOP || (row >= ROW_QAM16 && row <= ROW_QAM256))
            store_choice(row, setup_list::step_value(k));
        setup_list::draw_row(row);
        setup_list::update();
        break;
    case RC_OK:
        if (row == ROW_SEARCH)
            start_search();
        else if (row == ROW_START || row == ROW_STOP || (row >= ROW_QAM16 && row <= ROW_QAM256))
            setup_list::open_value_popup();
        break;
    default:
        setup_list::leave(k);
        break;
    }
}

} // namespace

void set_auto_search_item_and_value(ui_init_list *list, int item, uint8_t)
{
    if (item < 0 || item >= ROWS) {
        kernel::printf("\n... Error ....");
        return;
    }
    list->item_count = ROWS;
    list->initial_focus = 0;
    list->skip[item] = 0;
    list->word_a[item] = 0;
    if (item == ROW_START || item == ROW_STOP) {
        setup_list::set_title(list, item, item == ROW_START ? 812 : 824);
        for (unsigned n = 0; n < CABLE_CHANNEL_COUNT; ++n)
            std::snprintf(list->value[item][n], INIT_LIST_VALUE_BYTES, "%d MHz",
                          static_cast<int>(get_cable_channel_freq(n) / 1000));
        list->value_count[item] = CABLE_CHANNEL_COUNT;
        list->value_kind[item] = INIT_LIST_ARROWS;
        list->current[item] = item == ROW_START ? screen.start : screen.stop;
    } else if (item <= ROW_RATE3) {
        char title[INIT_LIST_TITLE_BYTES - 4];
        setup_list::copy_text(title, sizeof title, 842);
        std::snprintf(list->item_title[item], INIT_LIST_TITLE_BYTES, "%s %d", title,
                      item - ROW_RATE1 + 1);
        list->value_count[item] = 1;
        list->value_kind[item] = INIT_LIST_DIGITS;
        list->current[item] = 0;
        std::snprintf(list->value[item][0], INIT_LIST_VALUE_BYTES, "%d",
                      screen.rate[item - ROW_RATE1]);
    } else if (item <= ROW_QAM256) {
        std::snprintf(list->item_title[item], INIT_LIST_TITLE_BYTES, "%s",
                      SEARCH_QAM_NAMES[item - ROW_QAM16]);
        setup_list::fill_choice(list, item, setup_list::OFF_ON, 2, screen.qam[item - ROW_QAM16]);
    } else {
        setup_list::set_title(list, item, 814);
        search_fill_action_row(list, item);
    }
}

void auto_search_list_init(ui_init_list *list, uint8_t event)
{
    if (event != INIT_LIST_EVENT_INIT) {
        kernel::printf("\r\n*(dlw) Error..auto_search_list_init() unknown event %d", event);
        return;
    }
    search_list_header(list, 64);
    screen.count = 0;
    screen.entry = 0;
    load_params();
    for (int item = 0; item < ROWS; ++item)
        set_auto_search_item_and_value(list, item, event);
}

void auto_search_handler()
{
    setup_list::value_list_pass(store_choice, key);
}
