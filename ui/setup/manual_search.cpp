// The Manual Search screen: one transponder by frequency, modulation and symbol rate, tuned on the
// live tuner while it is entered, with the signal box below; the search type chooses between this
// transponder alone and the transponders its NIT lists.
#include <cstdio>

#include "drv/minta/front/front_key.h"
#include "mw/channel/channel.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/search.h"
#include "mw/tuner/tuner.h"
#include "platform/kernel/kernel.h"
#include "ui/live/live.h"
#include "ui/menu/main_menu.h"
#include "ui/setup/search.h"
#include "ui/setup/setup.h"
#include "ui/setup/setup_list.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

namespace
{

constexpr int ROWS = 6;
constexpr int ROW_FREQUENCY = 0, ROW_MODULATION = 1, ROW_RATE = 2, ROW_TYPE = 3, ROW_FTA_CAS = 4,
              ROW_SEARCH = 5;
// Both numbers are typed with up to four digits: the frequency in steps of 100 kHz, the symbol
// rate in kS/s.
constexpr uint8_t DIGITS = 4;
constexpr uint8_t MODULATIONS = 5;
constexpr uint8_t TYPE_NETWORK = 1;
constexpr int SIGNAL_BOTH = 2;

// The first three fields hold the last accepted values, which are tuned and searched. The entry
// and its digit count describe a number still being typed and are both 0 when none is.
struct manual_screen {
    uint32_t frequency; ///< kHz
    uint16_t rate;      ///< kS/s
    uint8_t modulation; ///< 0-4
    uint32_t entry;     ///< digits typed so far as a number
    uint8_t count;      ///< digits typed so far, 0 to 3
    // Counts the calls of idle_pass() and so sets the pace of the signal box.
    uint32_t idle_passes;
};

manual_screen screen;
// These two live in RAM only and keep their value until the next start of the system.
uint8_t search_type = TYPE_NETWORK;
uint8_t fta_cas_type = SEARCH_STORE_ALL;

// The transponder data must be set before the tune is requested. Every change of an accepted value
// comes through here, so the tuner follows the screen.
void tune()
{
    drv_tmgr_set_manual_tp(db_get_cable_sat_index(), screen.frequency, screen.rate, 0,
                           screen.modulation);
    zel_channel_request_tune(0, 0x1FFF, 0, 1);
}

// 474500 kHz is shown as "474.5 MHz": 474500 / 1000 is 474, and 474500 / 100 % 10 is 5. Anything
// below 100 kHz is cut off.
void show_frequency()
{
    std::snprintf(init_list.value[ROW_FREQUENCY][0], INIT_LIST_VALUE_BYTES, "%3d.%01d MHz",
                  static_cast<int>(screen.frequency / 1000),
                  static_cast<int>(screen.frequency / 100 % 10));
}

void show_rate()
{
    std::snprintf(init_list.value[ROW_RATE][0], INIT_LIST_VALUE_BYTES, "%d", screen.rate);
}

// Abandons a half-typed number. Both rows get their accepted values back as text, but the caller
// has to draw them.
void drop_entry()
{
    screen.count = 0;
    screen.entry = 0;
    show_frequency();
    show_rate();
    tune();
}

// The last digit typed is always the tenth of a MHz. 4, 7, 4, 0 shows "0.4", "4.7", "47.4" and
// "474.0", and the entry 4740 becomes 474000 kHz.
void frequency_digit(uint8_t d)
{
    ++screen.count;
    screen.entry = screen.entry * 10 + d;
    std::snprintf(init_list.value[ROW_FREQUENCY][0], INIT_LIST_VALUE_BYTES, "%d.%01d MHz",
                  static_cast<int>(screen.entry / 10), static_cast<int>(screen.entry % 10));
    bool refused = false;
    // Three digits may already be a complete frequency, such as 50.0 MHz, so the value is tried
    // after the third digit and again after the fourth.
    if (screen.count >= 3) {
        if (screen.entry >= SEARCH_FREQ_MIN_100KHZ && screen.entry <= SEARCH_FREQ_MAX_100KHZ) {
            screen.frequency = screen.entry * 100;
            tune();
        } else {
            refused = true;
        }
    }
    if (screen.count == DIGITS) {
        screen.count = 0;
        screen.entry = 0;
        // Only a refusal at the fourth digit brings the old text back; after three the user can
        // still go on typing. The frequency shown is the last accepted one, which may be the value
        // taken at the third digit.
        if (refused)
            show_frequency();
    }
}

// Unlike the frequency, the rate is judged only when all four digits are there: 6, 8, 7, 5 gives
// 6875, which is kept if it lies within the limits.
void rate_digit(uint8_t d)
{
    ++screen.count;
    screen.entry = screen.entry * 10 + d;
    std::snprintf(init_list.value[ROW_RATE][0], INIT_LIST_VALUE_BYTES, "%d",
                  static_cast<int>(screen.entry));
    if (screen.count < DIGITS)
        return;
    if (screen.entry >= SEARCH_RATE_MIN && screen.entry <= SEARCH_RATE_MAX)
        screen.rate = static_cast<uint16_t>(screen.entry);
    else
        show_rate();
    screen.count = 0;
    screen.entry = 0;
    // Tunes after every fourth digit; when the entry was refused this repeats the request with the
    // old rate.
    tune();
}

void digit(uint8_t d, int row)
{
    if ((row != ROW_FREQUENCY && row != ROW_RATE) || screen.count >= DIGITS)
        return;
    if (row == ROW_FREQUENCY)
        frequency_digit(d);
    else
        rate_digit(d);
    setup_list::draw_row(row);
    setup_list::update();
}

// Values outside a row's choices become 0. Only the modulation is tuned at once, as the other two
// rows matter to the search alone.
void store_choice(int row, uint32_t value)
{
    switch (row) {
    case ROW_MODULATION:
        screen.modulation = static_cast<uint8_t>(value < MODULATIONS ? value : 0);
        tune();
        break;
    case ROW_TYPE:
    case ROW_FTA_CAS:
        if (row == ROW_TYPE)
            search_type = value ? 1 : 0;
        else
            fta_cas_type = static_cast<uint8_t>(value <= SEARCH_STORE_SCRAMBLED ? value : 0);
        // The row is filled again from the variable just stored, so the list shows the value after
        // the range check.
        set_qam_search_item_and_value(&init_list, row, INIT_LIST_EVENT_INIT);
        update_init_list(row);
        break;
    default:
        break;
    }
}

bool is_choice_row(int row)
{
    return row == ROW_MODULATION || row == ROW_TYPE || row == ROW_FTA_CAS;
}

// key() has dropped any unfinished number before this runs, so the search gets accepted values
// only.
void start_search()
{
    set_manual_search_param(screen.frequency, screen.rate, screen.modulation);
    search_list_make_manual(screen.frequency, screen.rate, screen.modulation);
    osd_signal_box_delete(br_region_chain_ptr);
    // The context was also set when the list was opened, but the search type or the FTA/CAS choice
    // may have changed since, so it is set again before the search begins.
    manual_search_set_context();
    close_init_list(br_region_chain_ptr);
    setup_list::update();
    search_progress_open(br_region_chain_ptr, WM_MANUAL_SEARCH, INIT_LIST_EVENT_INIT);
    ui_switch_screen(search_progress_handler, 1);
}

void leave(uint8_t k)
{
    // The signal box is drawn apart from the list, so closing the list is not relied on to remove
    // it.
    osd_signal_box_delete(br_region_chain_ptr);
    if (k == RC_MENU) {
        close_init_list(br_region_chain_ptr);
        setup_list::update();
        // From the first installation, the main menu opens on Auto Search.
        if (ui_get_state() == setup_list::STATE_AFTER_TIME)
            main_menu_set_focus(1, 0);
        setup_list::back_to_main_menu();
    } else {
        setup_list::leave(k);
    }
}

void key(uint8_t k)
{
    const int row = setup_list::focused_row();
    // Key codes 0 to 9 are the digits themselves and need no conversion.
    if (k <= 9) {
        digit(k, row);
        return;
    }
    // Keys that do not end a digit entry are ignored altogether, so they leave a half-typed number
    // as it is.
    if (!setup_list::ends_digit_entry(k))
        return;
    // An unfinished number is dropped before the key does its own work. After 6 and 8 on the rate
    // row, Down first restores the old rate and then moves the focus.
    if (screen.count != 0) {
        drop_entry();
        setup_list::draw_row(ROW_FREQUENCY);
        setup_list::draw_row(ROW_RATE);
    }
    switch (k) {
    case RC_LEFT:
    case RC_RIGHT:
        if (is_choice_row(row))
            store_choice(row, setup_list::step_value(k));
        setup_list::draw_row(row);
        setup_list::update();
        break;
    case RC_UP:
    case RC_DOWN:
        setup_list::move_focus(k);
        break;
    case RC_OK:
        if (row == ROW_SEARCH)
            start_search();
        else if (is_choice_row(row))
            setup_list::open_value_popup();
        break;
    // The remaining keys that end a digit entry, such as Menu, leave the screen.
    default:
        leave(k);
        break;
    }
}

void idle_pass()
{
    // The count starts at 0 when the list is opened, so the first idle pass draws the box at once
    // and later ones do so every SEARCH_SIGNAL_BOX_PASSES passes.
    if (screen.idle_passes % SEARCH_SIGNAL_BOX_PASSES == 0) {
        const uint8_t tuner = DB_GET_LIVE_TUNER_ID();
        osd_signal_box_draw(br_region_chain_ptr, drv_tmgr_get_signal_level(tuner),
                            drv_tmgr_get_signal_quality(tuner), SIGNAL_BOTH);
    }
    ++screen.idle_passes;
}

} // namespace

void manual_search_set_context()
{
    search_context.satellite = db_get_cable_sat_index();
    // The context counts its modes from 1: search type 0 becomes mode 1, and type 1, the network
    // search, becomes mode 2.
    search_context.mode = static_cast<uint8_t>(search_type + 1);
    search_context.fta_cas = fta_cas_type;
}

// Fills one row from the screen's current values, whatever the event. It serves the opening of the
// list as well as the refresh of a single row after a choice.
void set_qam_search_item_and_value(ui_init_list *list, int item, uint8_t)
{
    if (item < 0 || item >= ROWS) {
        kernel::printf("\n... Error ....set_qam_search_item_and_value()...");
        return;
    }
    static constexpr uint16_t TITLES[ROWS] = {330, 497, 842, 741, 335, 814};
    list->item_count = ROWS;
    list->initial_focus = 0;
    setup_list::set_title(list, item, TITLES[item]);
    list->skip[item] = 0;
    list->word_a[item] = 0;
    list->word_b[item] = 0;
    switch (item) {
    case ROW_FREQUENCY:
    case ROW_RATE:
        list->value_count[item] = 1;
        list->value_kind[item] = INIT_LIST_DIGITS;
        list->current[item] = 0;
        if (item == ROW_FREQUENCY)
            show_frequency();
        else
            show_rate();
        // The show functions write into init_list only, so any other list needs its own copy of
        // the text.
        if (list != &init_list)
            std::snprintf(list->value[item][0], INIT_LIST_VALUE_BYTES, "%s",
                          init_list.value[item][0]);
        break;
    case ROW_MODULATION:
        setup_list::fill_names(list, item, SEARCH_QAM_NAMES, MODULATIONS, screen.modulation);
        break;
    case ROW_TYPE: {
        static constexpr uint16_t TYPES[] = {700, 534};
        setup_list::fill_choice(list, item, TYPES, 2, search_type);
        break;
    }
    case ROW_FTA_CAS: {
        static constexpr uint16_t KINDS[] = {33, 333, 110};
        setup_list::fill_choice(list, item, KINDS, 3, fta_cas_type);
        break;
    }
    default:
        search_fill_action_row(list, item);
        break;
    }
}

void manual_search_list_init(ui_init_list *list, uint8_t event)
{
    if (event != INIT_LIST_EVENT_INIT) {
        kernel::printf("\r\n*(dlw) Error..manual_search_list_init() unknown event %d", event);
        return;
    }
    search_list_header(list, 469);
    // An entry left from an earlier visit must not run on into the first digits typed now.
    screen.count = 0;
    screen.entry = 0;
    screen.idle_passes = 0;
    // Read before the rows are filled, because they show these values. The modulation is then
    // limited to 0 to 4, as it selects one of the five names.
    get_manual_search_param(&screen.frequency, &screen.rate, &screen.modulation);
    if (screen.modulation >= MODULATIONS)
        screen.modulation = 0;
    for (int item = 0; item < ROWS; ++item)
        set_qam_search_item_and_value(list, item, event);
    // Tuning on opening gives the signal box a reading for the stored transponder before any key
    // is pressed.
    tune();
    manual_search_set_context();
}

void manual_search_handler()
{
    // The shared pass is given the three callbacks of this screen: one stores a chosen value, one
    // handles keys and one does the idle work.
    setup_list::value_list_pass(store_choice, key, idle_pass);
}
