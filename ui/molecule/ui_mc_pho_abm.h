// The photo album screen: one object of the widget set's molecules over a full-screen region of
// the main chain, the thumbnail of the focused picture on the OSD still plane under a hole of the
// region, the tab bar with its four drop-down menus (Mode, FAV, Sort, Edit), the Edit actions on
// the store's pictures, and the full-picture view with zoom, pan and slide show under the photo
// album banner. Everything runs in the UI task; operations return 1, or 0 after an EXCEPTION line
// with the album's source file and the operation's line (codes of 500 and more print nothing).
#pragma once

#include <cstdint>

#include "ui/molecule/ui_mc_pho_abm_files.h"

struct Vela_Font;
struct Vela_Region;
struct hal_osd_region;
struct ui_ev_txt_fld_object;
struct ui_ev_txt_list_object;
struct ui_ev_vsbar_object;
struct ui_ev_selm_dlg_object;
struct ui_ev_txt_area_object;
struct ui_mc_pho_abm_banner_object;

/// The album's states.
enum pho_abm_state : int16_t {
    PHO_STATE_LIST = 0,
    PHO_STATE_MODE_MENU = 1,
    PHO_STATE_FAV_MENU = 2,
    PHO_STATE_SORT_MENU = 3,
    PHO_STATE_EDIT_MENU = 4,
    PHO_STATE_RENAME = 5,
    PHO_STATE_DELETE = 6,
    PHO_STATE_DELETE_ALL = 7,
    PHO_STATE_MOVE_FAV = 8,
    PHO_STATE_VIEW = 10,
    PHO_STATE_SLIDE_SHOW = 11,
};

/// The tabs (and their menus) in their ring order.
enum : int { PHO_TAB_MODE = 0, PHO_TAB_FAV = 1, PHO_TAB_SORT = 2, PHO_TAB_EDIT = 3, PHO_TABS = 4 };

/// Rows of the Edit menu.
enum : uint16_t {
    PHO_EDIT_NONE = 0,
    PHO_EDIT_RENAME = 1,
    PHO_EDIT_DELETE = 2,
    PHO_EDIT_MOVE_FAV = 3,
    PHO_EDIT_DELETE_ALL = 4,
};

/// The slide interval's range and step, in idle passes.
constexpr int16_t PHO_SLIDE_INTERVAL = 120;
constexpr int16_t PHO_SLIDE_STEP = 30;
constexpr int16_t PHO_SLIDE_FASTEST = 30;
constexpr int16_t PHO_SLIDE_SLOWEST = 240;

struct pho_abm_object {
    uint16_t id;
    int32_t shown;
    int16_t state;         ///< pho_abm_state
    int16_t banner_hidden; ///< 0 while the banner is on screen
    const Vela_Font *font;
    ui_ev_txt_fld_object *tabs[PHO_TABS];   ///< titles: Mode, FAV, Sort, Edit
    ui_ev_txt_fld_object *values[PHO_TABS]; ///< the current choice of each
    ui_ev_txt_list_object *menus[PHO_TABS];
    ui_ev_vsbar_object *menu_bars[PHO_TABS];
    ui_mc_pho_abm_banner_object *banner;
    ui_ev_selm_dlg_object *move_dialog; ///< 10 rows x 8 folders
    uint16_t mode_choice;
    /// The FAV choice (0 All, 1-8) and the sort mode (0-4) live here, with what the list
    /// operations read of the album.
    pho_abm_files_view files;
    uint16_t edit_choice;
    ui_ev_vsbar_object *page_bar;
    ui_ev_txt_list_object *numbers, *names;
    ui_ev_txt_area_object *info;
    Vela_Region *region; ///< 720 x 576 at depth 2, while shown
    Vela_Region_Chain *chain;
    int16_t pan_x, pan_y, zoom;
    int16_t slide_interval, slide_counter; ///< idle passes
    int16_t banner_time, banner_idle;      ///< idle passes
    int16_t banner_refresh_period, banner_refresh_counter;
};

/// The album while it is open; null when closed.
extern pho_abm_object *pho_abm_instance;
/// The still plane's region (720 x 576), made by the first show and kept.
extern hal_osd_region *pho_still_region;
/// The FAV and sort choices, kept from one opening to the next.
extern uint16_t pho_last_folder;
extern uint16_t pho_last_sort;

/// Colour words of the still plane (Y << 16 | Cr << 8 | Cb).
constexpr uint32_t PHO_STILL_OPENING = 0x515BEF;
constexpr uint32_t PHO_STILL_CLEAR = 0x415DA0;
constexpr uint32_t PHO_STILL_BLACK = 0x108080;
/// Where the thumbnail lies on the still plane.
constexpr int32_t PHO_THUMB_X = 436, PHO_THUMB_Y = 191, PHO_THUMB_W = 176, PHO_THUMB_H = 144;

// ---- The object and its drawing (ui_mc_pho_abm.cpp); the rows (ui_mc_pho_abm_rows.cpp)

/// The entry point of the screens that open the album; they install pho_abm_handler after it.
void pho_abm_open();
/// Null, with the failing molecule's code, when something cannot be made.
pho_abm_object *pho_abm_create(Vela_Region_Chain *chain, uint16_t id);
int pho_abm_destroy(pho_abm_object *album);
int pho_abm_show(pho_abm_object *album);
int pho_abm_hide(pho_abm_object *album);
int pho_abm_clear_still_plane(pho_abm_object *album);
int pho_abm_redraw(pho_abm_object *album);
int pho_abm_draw(pho_abm_object *album);
int pho_abm_draw_thumbnail(pho_abm_object *album);
int pho_abm_draw_info(pho_abm_object *album);
int pho_abm_draw_key_legend(pho_abm_object *album);
int pho_abm_fill_rows(pho_abm_object *album, int keep_focus);
/// The navigation writes its key result (0 used, 1 not) into `result`; with `redraw` the lists,
/// the page bar, the info area and the dialog are drawn (the caller updates the chain).
int pho_abm_focus_up(pho_abm_object *album, int *result, int redraw);
int pho_abm_focus_down(pho_abm_object *album, int *result, int redraw);
int pho_abm_page_up(pho_abm_object *album, int *result, int redraw);
int pho_abm_page_down(pho_abm_object *album, int *result, int redraw);
int pho_abm_prev_picture(pho_abm_object *album, int *result, int redraw);
int pho_abm_next_picture(pho_abm_object *album, int *result, int redraw);
int pho_abm_update_page_bar(pho_abm_object *album);
int pho_abm_fill_edit_menu(pho_abm_object *album);
int pho_abm_populate(pho_abm_object *album);
int pho_abm_reload(pho_abm_object *album);
/// Back to live TV: the object goes, the channel restarts (skip 0) unless `restart` is 0.
int pho_abm_exit(pho_abm_object *album, int *result, int restart = 1);
/// The focused display row (pho_view_rows index), or -1.
int pho_abm_focused_row(const pho_abm_object *album);
/// The row of the page that has the focus, or -1.
int pho_abm_focus_on_page(const pho_abm_object *album);
/// The focused picture's entry in pho_file_list, or null (no row, a folder row).
pho_list_entry *pho_abm_focused_picture(const pho_abm_object *album);

// ---- The handler, the menus and the Edit actions (ui_mc_pho_abm_handler.cpp)

void pho_abm_handler();
int pho_abm_key_list(pho_abm_object *album, int key, int *result);
int pho_abm_menu_open(pho_abm_object *album, int tab, int *result);
int pho_abm_menu_close(pho_abm_object *album, int tab, int *result);

// ---- The full picture and the slide show (ui_mc_pho_abm_view.cpp)

int pho_abm_key_view(pho_abm_object *album, int key, int *result);
int pho_abm_key_slide_show(pho_abm_object *album, int key, int *result);
int pho_abm_view_enter(pho_abm_object *album, int *result);
int pho_abm_view_leave(pho_abm_object *album, int *result);
int pho_abm_show_picture(pho_abm_object *album);
/// The video window for the album's zoom and pan (corrected in place), for a 720 x 576 picture.
int pho_abm_zoom_window(pho_abm_object *album, int16_t *sx, int16_t *sy, int16_t *sw, int16_t *sh,
                        int16_t *dx, int16_t *dy, int16_t *dw, int16_t *dh);
int pho_abm_slide_show_start(pho_abm_object *album, int *result);
int pho_abm_slide_show_stop(pho_abm_object *album, int *result);
void pho_abm_slide_show_next();
int pho_abm_banner_tick(pho_abm_object *album, int key, int *result);
int pho_abm_banner_show(pho_abm_object *album, int *result);
int pho_abm_banner_hide(pho_abm_object *album, int *result);
/// Shows a message pop-up of kind 1 on the album's chain (depth 200, one line, centred).
void pho_abm_message(pho_abm_object *album, const char *text, int32_t time_out_ms);
