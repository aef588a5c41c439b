// The channel search: its parameter screens (Auto Search, Manual Search) and the search screen
// that walks the search transponder list, stores the services found and shows the result. All of
// it runs in UI_mgr.
#pragma once

#include <cstdint>

#include "ui/vela/vela.h"

struct ui_init_list;

/// Search modes of search_context.
constexpr uint8_t SEARCH_MODE_LIST = 0;  ///< every entry of the search list in order
constexpr uint8_t SEARCH_MODE_FIRST = 1; ///< only the first entry
constexpr uint8_t SEARCH_MODE_NIT = 2;   ///< every entry, each first read with its NIT

/// FTA/CAS types: which services a search stores.
constexpr uint8_t SEARCH_STORE_ALL = 0;
constexpr uint8_t SEARCH_STORE_FREE = 1;
constexpr uint8_t SEARCH_STORE_SCRAMBLED = 2;

/// What the parameter screens hand to the search, filled just before it starts.
struct search_context_t {
    uint8_t satellite; ///< db_get_cable_sat_index()
    uint8_t mode;      ///< a SEARCH_MODE_
    uint8_t fta_cas;   ///< a SEARCH_STORE_
};
extern search_context_t search_context;

// ---- Parameter screens (where_menu 70 and 73)

/// Fill one item from the screen's working values; an item beyond the screen prints an error line
/// and changes nothing.
void set_auto_search_item_and_value(ui_init_list *list, int item, uint8_t event);
void set_qam_search_item_and_value(ui_init_list *list, int item, uint8_t event);
/// search_context from the Manual Search's values: mode = search type + 1, its FTA/CAS type.
void manual_search_set_context();

/// Symbol-rate limits of the digit entry, kS/s; Auto Search takes 0 (none) up to the maximum.
constexpr uint16_t SEARCH_RATE_MIN = 1000;
constexpr uint16_t SEARCH_RATE_MAX = 7500;
/// Frequency limits of the Manual Search's entry, in units of 100 kHz.
constexpr uint32_t SEARCH_FREQ_MIN_100KHZ = 400;
constexpr uint32_t SEARCH_FREQ_MAX_100KHZ = 8700;
/// Idle passes between two refreshes of the Manual Search's signal box.
constexpr uint32_t SEARCH_SIGNAL_BOX_PASSES = 20;

// ---- What the two parameter screens share

/// The modulations' names by index 0-4.
extern const char *const SEARCH_QAM_NAMES[5];
/// The list header of both screens: group "Installation", the title, the legend 0x8000.
void search_list_header(ui_init_list *list, uint16_t title);
/// "Start Search": one blank value, acting on OK.
void search_fill_action_row(ui_init_list *list, int item);

// ---- The search screen

/// Starts a search over the search list as search_context says and draws its screen; `origin` is
/// the where_menu of the parameter screen (70 or 73) that Menu returns to at the end.
void search_progress_open(Vela_Region_Chain *chain, uint8_t origin, uint8_t event);
