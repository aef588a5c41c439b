// The programme guide: a page of eight services of the current channel list as lines of a time
// grid of three columns, the reservation of events for recording and the extended view of one
// event. One screen of the UI framework (menu id 28); UI task only.
#pragma once

#include <cstdint>

#include "ui/chlist/chlist.h"
#include "ui/live/live.h"

struct ui_init_list;

/// The guide's menu id; callers open the guide only when epg_get_menu_id() gives it.
constexpr uint32_t EPG_MENU_ID = 28;
/// Lines of the grid, services on a page.
constexpr int EPG_LINES = 8;
/// Events a line holds.
constexpr int EPG_LINE_EVENTS = 100;

/// Opens the guide over the current screen: the list of the current channel's kind, the page
/// around the current channel, epg_handler installed remembering the current screen. Live TV, the
/// channel list and the main menu (after epg_set_mode(1)) open it so. 1 when it opened.
int epg_guide_open();

/// The screen's handler.
void epg_handler();
/// The guide's initialiser in the menu list framework (event 132).
void epg_list_init(ui_init_list *list, uint8_t event);
/// 1 while the guide was opened from the main menu; set by the main menu, cleared at closing.
uint8_t epg_get_mode();
void epg_set_mode(uint8_t mode);
uint32_t epg_get_menu_id();

/// Reasons of epg_fetch_events().
enum : uint8_t {
    EPG_FETCH_OPEN = 0,        ///< opening, current-time key, clock step
    EPG_FETCH_FORWARD = 1,     ///< window one step or one day forward
    EPG_FETCH_BACK = 2,        ///< window one step or one day back
    EPG_FETCH_PAGE = 5,        ///< page change or refresh by the channel list's page functions
    EPG_FETCH_CHANGED = 6,     ///< the EPG store has new events
    EPG_FETCH_STEP_CHANGE = 7, ///< the time step changed
};

/// Computes the window when needed and loads the events of the `rows` lines of the page from the
/// row table. The channel list's page functions call it with EPG_FETCH_PAGE for menu id 28.
void epg_fetch_events(uint8_t rows, const chlist_row *table, uint8_t max_rows, uint8_t reason);
/// Loads the page that holds the current channel, then its events.
void epg_get_data_at_all_screen_list(ui_init_list *list, uint8_t rows);

/// Redraws the eight lines and the time axis.
void epg_redraw_lines();

// The channel column's callbacks in the menu list framework.
struct Vela_List;
struct Vela_List_Object;
void epg_draw_channel_item(Vela_List *list, int32_t row, int32_t state, const char *text, uint32_t,
                           uint32_t, Vela_List_Object *, Vela_List_Object **);
void epg_draw_channel_value(Vela_List *list, int32_t row, int32_t state, const char *text, uint32_t,
                            uint32_t, Vela_List_Object *, Vela_List_Object **);
void epg_draw_clear(Vela_List *list, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
