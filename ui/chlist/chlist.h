// The channel list: browsing, zapping and digit entry over the services of the TV or radio list,
// the colour-key pop-ups that change the display mode, the edit functions and the record keys.
//
// The screen is channel_color_key_real_action() (declared with the other screens in
// ui/live/live.h) over the menu list of where_menu 7. Its paging operations also serve the
// programme guide's channel column (where_menu 28). Everything runs in UI_mgr.
#pragma once

#include <cstdint>

#include "mw/db/display_mode.h"

struct ui_init_list;
struct Vela_Region_Chain;

/// Rows of a channel-list page.
constexpr uint8_t CHLIST_ROWS = 10;
/// The item of an empty row.
constexpr uint16_t CHLIST_NO_ITEM = 0x1FFF;
/// The focus of an empty page.
constexpr uint8_t CHLIST_NO_FOCUS = 255;

/// Values of `where`, the screen a paging operation works for.
constexpr uint8_t CHLIST_WHERE_LIST = 7;
constexpr uint8_t CHLIST_WHERE_GUIDE = 28;
constexpr uint8_t CHLIST_WHERE_JUMP = 255;

/// Directions of chlist_page_move().
enum : uint8_t {
    CHLIST_PAGE_STAY = 0,
    CHLIST_PAGE_DOWN_EDGE = 1, ///< down past the last row
    CHLIST_PAGE_UP_EDGE = 2,   ///< up past the first row
    CHLIST_PAGE_BACK = 4,
    CHLIST_PAGE_FORWARD = 5,
};

/// One page row: a channel (kind 0) or a group header of a grouped view.
struct chlist_row {
    uint8_t kind;
    uint8_t expanded;
    uint16_t item; ///< channel or group key; CHLIST_NO_ITEM for an empty row
};

/// The page the list (or the guide's channel column) shows.
struct chlist_page_state {
    chlist_row rows[CHLIST_ROWS];
    uint16_t page_start_index;
    uint16_t total_list_number;
    uint8_t list_fill_count;
    uint16_t current_index;
};

/// The display mode of the list being shown, shared with the programme guide.
extern display_mode_rec UI_global_display_mode;
/// The display-mode record shown: 1 TV, 0 radio.
extern uint8_t db_access_index;
extern chlist_page_state chlist_page;

// ---- Opening

/// Opens the list as live TV does for a key (OK, a colour key, ALL); the key, unless OK, is
/// posted to the list so that it acts on it at once. 1 when the list opened.
int chlist_open_from_live(uint8_t key);

// ---- The model and paging (the guide uses these for its channel column too)

/// Builds the page around the current channel.
void chlist_build_around_current(ui_init_list *list, uint8_t rows);
/// Rebuilds the view from UI_global_display_mode; `kind` chooses the channel whose page is shown:
/// 0 the last channel of the kind, 2 the satellite's last, otherwise the current one.
void chlist_rebuild_view(ui_init_list *list, uint8_t kind, uint8_t rows);
void chlist_page_move(ui_init_list *list, uint8_t direction, uint8_t where, uint8_t rows);
void chlist_page_refresh(ui_init_list *list, uint8_t where, uint8_t rows);
void chlist_group_jump(ui_init_list *list, uint8_t where, uint8_t rows, uint8_t key,
                       uint8_t row_kind);
/// 0 moved, 1 the page edge was passed, 255 no focus.
int chlist_focus_up(ui_init_list *list);
int chlist_focus_down(ui_init_list *list);
void chlist_set_current_from_row(uint8_t row, uint8_t mode);
void chlist_fill_rows(ui_init_list *list, uint8_t count, const uint8_t *kinds,
                      const uint8_t *expanded, const uint16_t *items, uint8_t rows);
/// The channel of a filled page row (the first of a group for a header); 0xFFFF for none.
uint16_t chlist_row_channel(uint8_t row);
/// The Vela list's focus; CHLIST_NO_FOCUS without one.
uint8_t chlist_focus();
void chlist_set_focus(uint8_t row);
/// The guide's page fill, called after its paging operations (where_menu 28).
void chlist_epg_page_hook(uint32_t unused, uint8_t count, uint32_t arg, uint8_t where);
/// Set by the guide: called by chlist_epg_page_hook with the page (rows, fill count, count).
using chlist_epg_page_fill = void (*)(const chlist_row *rows, uint8_t fill_count, uint8_t count);
void chlist_set_epg_page_fill(chlist_epg_page_fill fill);

// ---- Drawing

void chlist_create_frame_regions();
int chlist_draw_info_box(int box, int highlight);
void chlist_show_info_boxes();
void chlist_delete_info_boxes(Vela_Region_Chain *chain);
void chlist_draw_help_line(int mode);
void chlist_close(Vela_Region_Chain *chain);

// ---- Small accessors

uint8_t chlist_edit_active();
uint8_t chlist_edit_index();
uint8_t chlist_get_zap_done();
void chlist_set_zap_done(uint8_t value);
uint16_t chlist_get_last_zapped();
void chlist_set_last_zapped(uint16_t channel);
/// Live TV's channel change calls it: the radio still picture on and off.
void chlist_radio_still_update(uint16_t channel);
