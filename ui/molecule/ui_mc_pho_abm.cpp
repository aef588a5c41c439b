// The photo album object: its molecules and layout, showing, drawing, the thumbnail and the info
// area, the menus' contents, the reloads, opening and leaving.
#include "ui/molecule/ui_mc_pho_abm.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_monitor.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "drv/minta/osd/hal_osd.h"
#include "mw/appl_fs/appl_fs.h"
#include "mw/db/settings.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "platform/kernel/kernel.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/live.h"
#include "ui/live/livetv_channel.h"
#include "ui/live/osd_flags.h"
#include "ui/live/volume.h"
#include "ui/media/media.h"
#include "ui/molecule/pho_pictures.h"
#include "ui/molecule/ui_ev_selm_dlg.h"
#include "ui/molecule/ui_ev_txt_area.h"
#include "ui/molecule/ui_ev_txt_fld.h"
#include "ui/molecule/ui_ev_txt_list.h"
#include "ui/molecule/ui_ev_vsbar.h"
#include "ui/molecule/ui_mc_pho_abm_banner.h"
#include "ui/molecule/ui_mc_pho_abm_parts.h"
#include "ui/pvr/pvr.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

// Runs the photo album screen on two layers: lists, menus and frames go into the album's own
// region, while thumbnails go to a separate still plane that shows through a hole in it.
// pho_abm_open creates the object, fills it from the stored files, shows it and draws it;
// pho_abm_exit hides and destroys it and returns to live television. Showing creates the region
// that drawing needs, and nothing reaches the screen until pho_abm_update. Failures go through
// pho_abm_fail with a code for the step and a fixed line for the operation. This pointer is the
// open album, or null.
pho_abm_object *pho_abm_instance = nullptr;
// Created by the first pho_abm_show and kept afterwards: hiding only disables its plane, and
// destroying the album does not release it. A later album reuses it, old contents included, until
// it is filled again.
hal_osd_region *pho_still_region = nullptr;
// This and pho_last_sort live outside the album object, so a new album can start with them.
// pho_abm_populate replaces a value out of range with 0.
uint16_t pho_last_folder = 0;
uint16_t pho_last_sort = 0;

namespace
{

// The operations' lines in their reports.
constexpr int LINE_CREATE = 2613;
constexpr int LINE_DESTROY = 2794;
constexpr int LINE_SHOW = 3091;
constexpr int LINE_HIDE = 3287;
constexpr int LINE_OPEN = 3348;
constexpr int LINE_REDRAW = 3348;
constexpr int LINE_CLEAR = 3451;
constexpr int LINE_DRAW = 3725;
constexpr int LINE_THUMBNAIL = 3830;
constexpr int LINE_INFO = 4079;
constexpr int LINE_LEGEND = 4221;
constexpr int LINE_EXIT = 4316;
constexpr int LINE_EDIT_MENU = 11120;
constexpr int LINE_POPULATE = 11644;
constexpr int LINE_RELOAD = 11694;

// Colours of the layout.
constexpr uint8_t FIELD = 254;
// Besides clearing the region, this colour cuts the hole through which the thumbnail on the still
// plane is seen.
constexpr uint8_t TRANSPARENT = 255;
constexpr uint8_t TAB_TEXT = 70;
constexpr uint8_t VALUE_TEXT = 100;
constexpr uint8_t ROW_TEXT = 70;
constexpr uint8_t FOCUS_BAR = 248;
constexpr uint8_t FOCUS_TEXT = 252;
constexpr uint8_t TITLE_TEXT = 53;
constexpr uint8_t FRAME_CENTRE = 127;
constexpr uint8_t LEGEND_TEXT = 50;
constexpr uint8_t GRID_FOCUS = 139;

constexpr int32_t ALBUM_DEPTH = 2;
constexpr int32_t POPUP_DEPTH = 200;
constexpr int16_t ROW_HEIGHT = 29;
constexpr int16_t MENU_ROW_HEIGHT = 28;
// The tallest menu view has 5 rows of 28, which take 140 of the 144 pixels.
constexpr int16_t MENU_Y = 187, MENU_W = 129, MENU_H = 144, MENU_BAR_W = 12;
// The columns are MENU_W apart (98 + 129 = 227, and so on), so the menus stand edge to edge.
// Change the two together.
constexpr int16_t TAB_X[PHO_TABS] = {98, 227, 356, 485};
constexpr int16_t VALUE_X[PHO_TABS] = {125, 254, 384, 514};
constexpr int16_t VALUE_W[PHO_TABS] = {108, 102, 102, 102};
constexpr uint16_t TAB_TEXTS[PHO_TABS] = {494, 288, 801, 247};
const Vela_Bitmap *const TAB_KEYS[PHO_TABS] = {&pho_key_red, &pho_key_green, &pho_key_yellow,
                                               &pho_key_blue};

// The menus' rows.
constexpr uint16_t MODE_TEXTS[] = {238, 1066, 607};
// Row 0 stands for fav_choice 0, where no favourites folder is chosen; the rows after it are the
// folders from 1.
constexpr uint16_t FAV_TEXTS[] = {33, 289, 290, 291, 292, 293, 294, 295, 296};
// Indexed by sort_mode, so the order has to follow the sort constants. Rows 2 to 4 reuse the
// title, photographer and album labels of the info area.
constexpr uint16_t SORT_TEXTS[] = {563, 17, 1122, 1137, 32};
// Indexed by the PHO_EDIT_ constants as well as by menu row, so the order matters in both uses.
// The last row has to stay last, because pho_abm_fill_edit_menu drops it by passing a smaller
// count.
constexpr uint16_t EDIT_TEXTS[] = {563, 682, 195, 513, 1132};
constexpr uint16_t TEXT_PHOTOS = 607;
constexpr uint16_t TEXT_PLEASE_WAIT = 615;
constexpr uint16_t TEXT_TITLE = 1122, TEXT_PHOTOGRAPHER = 1137, TEXT_ALBUM = 32;
constexpr uint16_t TEXT_NAVIGATE = 526, TEXT_SELECT = 748, TEXT_QUIT = 649;

constexpr int TEXT_BYTES = 1024;
constexpr uint16_t MODE_PHOTOS = 2;

// The rectangle takes its edges as left, right, top, bottom, not as a corner and a size.
hal_osd_rect thumbnail_rect()
{
    return {PHO_THUMB_X, PHO_THUMB_X + PHO_THUMB_W, PHO_THUMB_Y, PHO_THUMB_Y + PHO_THUMB_H};
}

ui_ev_txt_fld_object *field(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t colour,
                            int16_t left, uint16_t id)
{
    return ui_ev_txt_fld_create(x, y, w, h, left, 4, 2, 0, VELA_DEFAULT_FONT, colour, 0, 1, FIELD,
                                nullptr, nullptr, nullptr, 0, 0, 0, 0, id);
}

ui_ev_txt_list_style row_style(uint8_t colour, uint8_t background, int16_t left, int16_t top)
{
    ui_ev_txt_list_style s{};
    s.margins[0] = left;
    s.margins[1] = 4;
    s.margins[2] = top;
    s.colour = colour;
    s.background_style = 1;
    s.background = background;
    return s;
}

// The total and the view both start at the visible row count; fill_menu later sets the real ones
// for the menus.
ui_ev_txt_list_object *list(int16_t x, int16_t y, int16_t w, int16_t h, int16_t row_height,
                            int16_t rows, int16_t left, uint16_t id)
{
    ui_ev_txt_list_params p{};
    p.x = x;
    p.y = y;
    p.w = w;
    p.h = h;
    p.margins[2] = 2;
    p.background_style = 1;
    p.background = FIELD;
    p.row_height = row_height;
    p.scroll_mode = 1;
    p.ac = rows;
    p.vc = rows;
    p.bar_background = FIELD;
    p.font = VELA_DEFAULT_FONT;
    // The top margin comes to 4 for both row heights in use, 28 and 29. The plain and the focused
    // style share their margins, so text does not shift when the focus moves over it.
    p.row_style = row_style(ROW_TEXT, FIELD, left, int16_t((row_height - 20) / 2));
    p.focus_style = row_style(FOCUS_TEXT, FOCUS_BAR, left, int16_t((row_height - 20) / 2));
    p.id = id;
    return ui_ev_txt_list_create(&p);
}

// The limit of 1,023 keeps the length within int16_t and leaves the terminator out of the count.
int16_t text_length(const char *text)
{
    return int16_t(strnlen(text, TEXT_BYTES - 1));
}

void set_field_text(ui_ev_txt_fld_object *f, const char *text)
{
    ui_ev_txt_fld_set_text(f, text, text_length(text));
}

// Replaces the whole menu and puts the focus on row 0, so a caller that wants another row has to
// choose it afterwards. The count must not exceed the length of the text table.
void fill_menu(ui_ev_txt_list_object *menu, const uint16_t *texts, int count, int view)
{
    ui_ev_txt_list_clear(menu);
    ui_ev_txt_list_set_total(menu, 0, int16_t(count));
    ui_ev_txt_list_set_view(menu, 0, int16_t(view));
    char text[TEXT_BYTES];
    for (int i = 0; i < count; ++i) {
        pho_abm_text(texts[i], text, sizeof text);
        ui_ev_txt_list_add_row(menu, text, text_length(text));
    }
    ui_ev_txt_list_set_focus(menu, 0);
}

/// The menu's scroll bar from its total and view; shown only when some rows do not fit.
void set_menu_bar(pho_abm_object *a, int tab)
{
    ui_ev_txt_list_object *menu = a->menus[tab];
    ui_ev_vsbar_object *bar = a->menu_bars[tab];
    const bool fits = menu->row_count <= menu->vc;
    ui_ev_txt_list_set_size(menu, int16_t(fits ? MENU_W : MENU_W - MENU_BAR_W), MENU_H);
    ui_ev_vsbar_set_total(bar, menu->at, menu->ac);
    ui_ev_vsbar_set_view(bar, menu->vt, menu->vc);
    ui_ev_vsbar_set_auto_hide(bar, 1);
}

// Moves the focus and copies that row's text into the value field under the tab. If the menu has
// no such row, the field keeps its old text.
void choose_row(ui_ev_txt_list_object *menu, ui_ev_txt_fld_object *value, int row)
{
    ui_ev_txt_list_set_focus(menu, int16_t(row));
    if (ui_ev_txt_fld_object *f = ui_ev_txt_list_get_row(menu, row))
        set_field_text(value, f->text ? f->text : "");
}

/// Reads the two thumbnail planes of `entry` and blits them; a code on failure.
int read_thumbnail(const pho_list_entry &entry)
{
    // The name is opened as it stands, so pho_abm_draw_thumbnail enters the album's folder before
    // coming here.
    const appl_fs_handle handle = drv_fs_appl_open(entry.file_name, APPL_FS_READ, 0);
    if (handle == -1)
        return 9;
    // The store's size counts the header: the planes end at 51,200.
    int code = drv_fs_appl_get_file_size(handle) < PHO_PICTURE_OFFSET ? 12 : 0;
    // From here the first failure sets the code and each later step is skipped, so one cleanup at
    // the end serves every outcome. A plane that was never allocated reaches kernel::free as null.
    uint8_t *planes[2] = {};
    if (code == 0 && !(planes[0] = static_cast<uint8_t *>(kernel::malloc(PHO_THUMB_PLANE_BYTES))))
        code = 15;
    if (code == 0 && !(planes[1] = static_cast<uint8_t *>(kernel::malloc(PHO_THUMB_PLANE_BYTES))))
        code = 18;
    if (code == 0 && drv_fs_appl_seek(handle, PHO_HEADER_BYTES, APPL_FS_SEEK_SET) < 0)
        code = 21;
    // A short read fails as well: half a plane would leave the rest of the buffer undefined on
    // screen.
    if (code == 0 &&
        drv_fs_appl_read(handle, planes[0], PHO_THUMB_PLANE_BYTES) != int(PHO_THUMB_PLANE_BYTES))
        code = 21;
    if (code == 0 &&
        drv_fs_appl_read(handle, planes[1], PHO_THUMB_PLANE_BYTES) != int(PHO_THUMB_PLANE_BYTES))
        code = 24;
    // Both planes are in memory by now, so the file is closed before the blit, whatever the code
    // is.
    drv_fs_appl_close(handle);
    if (code == 0) {
        const hal_osd_rect rect = thumbnail_rect();
        const void *const sources[2] = {planes[0], planes[1]};
        // This call signals failure by bit 0x8000 of its result, unlike hal_osd_fill_region, which
        // is compared with 0.
        if (uint32_t(hal_osd_blit_m2s(pho_still_region, PHO_THUMB_W, &rect, sources)) & 0x8000)
            code = 27;
    }
    kernel::free(planes[0]);
    kernel::free(planes[1]);
    return code;
}

// Goes through all the menus, relying on the hidden ones to draw nothing; pho_abm_show leaves at
// most one of them shown.
void draw_menus(pho_abm_object *a)
{
    for (int t = 0; t < PHO_TABS; ++t) {
        ui_ev_txt_list_draw(a->menus[t], a->region);
        ui_ev_vsbar_draw(a->menu_bars[t], a->region);
    }
}

// The checks for null let it clean up after make_molecules stopped half way. The pointers are not
// reset, so the album has to be freed straight afterwards, as both callers do.
void destroy_molecules(pho_abm_object *a)
{
    for (int t = 0; t < PHO_TABS; ++t) {
        if (a->tabs[t])
            ui_ev_txt_fld_destroy(a->tabs[t]);
        if (a->values[t])
            ui_ev_txt_fld_destroy(a->values[t]);
        if (a->menus[t])
            ui_ev_txt_list_destroy(a->menus[t]);
        if (a->menu_bars[t])
            ui_ev_vsbar_destroy(a->menu_bars[t]);
    }
    if (a->banner)
        ui_mc_pho_abm_banner_destroy(a->banner);
    if (a->move_dialog)
        ui_ev_selm_dlg_destroy(a->move_dialog);
    if (a->page_bar)
        ui_ev_vsbar_destroy(a->page_bar);
    if (a->numbers)
        ui_ev_txt_list_destroy(a->numbers);
    if (a->names)
        ui_ev_txt_list_destroy(a->names);
    if (a->info)
        ui_ev_txt_area_destroy(a->info);
}

/// Makes every molecule; the code of the first that cannot be made, or 0.
int make_molecules(pho_abm_object *a)
{
    // The codes tell which molecule failed: 10 to 13 are tabs, 20 to 23 values, and from 30 on
    // menus and bars alternate, so the third tab gives 34 for its menu and 35 for its bar. What
    // was already made stays in the album for destroy_molecules.
    const uint16_t id = a->id;
    for (int t = 0; t < PHO_TABS; ++t) {
        // The text begins after the key icon's room.
        a->tabs[t] = field(TAB_X[t], 131, 129, 26, TAB_TEXT, 2, id);
        if (!a->tabs[t])
            return 10 + t;
        ui_ev_txt_fld_set_left_icon(a->tabs[t], 6, 6, 4, 2, TAB_KEYS[t]);
        ui_ev_txt_fld_show_left_icon(a->tabs[t]);
    }
    for (int t = 0; t < PHO_TABS; ++t)
        if (!(a->values[t] = field(VALUE_X[t], 157, VALUE_W[t], 22, VALUE_TEXT, 2, id)))
            return 20 + t;
    // These must match the views that the fill_menu calls pass later: 3 rows for the mode menu and
    // 5 for the others.
    static constexpr int16_t VIEWS[PHO_TABS] = {3, 5, 5, 5};
    for (int t = 0; t < PHO_TABS; ++t) {
        a->menus[t] = list(TAB_X[t], MENU_Y, MENU_W, MENU_H, MENU_ROW_HEIGHT, VIEWS[t], 6, id);
        if (!a->menus[t])
            return 30 + 2 * t;
        // The bar lies over the menu's right edge, where set_menu_bar makes room when needed. Its
        // range of 1 in 1 only serves until then. The second and third colours are both 70, so the
        // three bands show as two tones.
        a->menu_bars[t] =
            ui_ev_vsbar_create(int16_t(TAB_X[t] + MENU_W - MENU_BAR_W), MENU_Y, MENU_BAR_W, MENU_H,
                               0, 1, 0, 1, FIELD, 150, 70, 70, id);
        if (!a->menu_bars[t])
            return 31 + 2 * t;
    }
    a->banner = ui_mc_pho_abm_banner_create(80, 400, a->font, a->chain, id);
    if (!a->banner)
        return 100;
    // The dialog shares its top, height and row height with the two lists, and it covers the
    // thumbnail and info columns. pho_abm_draw therefore skips the thumbnail while it is open.
    a->move_dialog =
        ui_ev_selm_dlg_create(393, 187, 224, 310, 0, 0, 10, 10, 28, ROW_HEIGHT, FIELD, GRID_FOCUS,
                              &pho_box_empty, &pho_box_ticked, &pho_grid_focus, a->chain, id);
    if (!a->move_dialog)
        return 110;
    ui_ev_selm_dlg_set_grid(a->move_dialog, int16_t(PHO_PAGE_ROWS), int16_t(pho_fav_count));
    a->page_bar = ui_ev_vsbar_create(418, 187, 12, 310, 0, 1, 0, 1, FIELD, 150, 70, 70, id);
    if (!a->page_bar)
        return 120;
    // The lower area is laid out in columns 2 pixels apart: numbers from 98 to 158, names from 160
    // to 416, the page bar from 418 to 430 and the info area from 432 to 616.
    a->numbers = list(98, 187, 60, 310, ROW_HEIGHT, int16_t(PHO_PAGE_ROWS), 4, id);
    if (!a->numbers)
        return 200;
    a->names = list(160, 187, 256, 310, ROW_HEIGHT, int16_t(PHO_PAGE_ROWS), 6, id);
    if (!a->names)
        return 210;
    ui_ev_txt_area_params p{};
    p.x = 432;
    p.y = 341;
    p.w = 184;
    p.h = 156;
    for (int16_t &m : p.margins)
        m = 6;
    p.font = a->font;
    p.colour = ROW_TEXT;
    p.background_style = 1;
    p.background = FIELD;
    p.line_height = 20;
    p.bar_background = FIELD;
    p.id = id;
    a->info = ui_ev_txt_area_create(&p);
    if (!a->info)
        return 230;
    return 0;
}

// Advances x by the width of the text, so the next piece follows directly whatever the language.
void draw_legend_text(Vela_Region *r, int32_t &x, const char *text)
{
    Vela_GR_Put_Str(x, 511, text, LEGEND_TEXT, r, VELA_DEFAULT_FONT);
    x += dvb_text_get_width(text);
}

} // namespace

// ---- Shared inside the album

int pho_abm_fail(int code, int line)
{
    EXCEPTION(1, code, PHO_ABM_SOURCE, line);
    return code >= UI_EV_RANGE ? 1 : 0;
}

// Accepts a null album, or one without a chain, and then updates the common chain.
void pho_abm_update(const pho_abm_object *album)
{
    Vela_OSD_Update_Screen(album && album->chain ? album->chain : br_region_chain_ptr);
}

// The charset prefix is stripped from a full-size copy before the text is cut to the caller's
// buffer, so a small buffer does not lose room to it. An id without text, or a prefix that cannot
// be stripped, gives an empty string.
void pho_abm_text(uint16_t id, char *out, int size)
{
    const char *text = ui_text_table(id);
    if (!text)
        text = "";
    char copy[TEXT_BYTES];
    std::snprintf(copy, sizeof copy, "%s", text);
    if (ui_ev_strip_charset_prefix(copy, copy, int(strnlen(copy, sizeof copy - 1))) < 0)
        copy[0] = 0;
    std::snprintf(out, size_t(size), "%s", copy);
}

// The light redraw for when only the rows change: it leaves out the frame, tabs, menus and
// thumbnail. It returns 0 without a report when there is no region, and the caller still has to
// call pho_abm_update.
int pho_abm_draw_lists(pho_abm_object *a)
{
    if (!a || !a->region)
        return 0;
    ui_ev_txt_list_draw(a->numbers, a->region);
    ui_ev_txt_list_draw(a->names, a->region);
    ui_ev_vsbar_draw(a->page_bar, a->region);
    pho_abm_draw_info(a);
    if (a->state == PHO_STATE_MOVE_FAV)
        ui_ev_selm_dlg_draw(a->move_dialog);
    return 1;
}

void pho_abm_restore_mute()
{
    osd_volume_bar_process(VOLUME_MUTE_ONLY, RC_MUTE);
    osd_volume_bar_process(VOLUME_MUTE_ONLY, RC_MUTE);
}

// Undoes what opening changed: the disk's idle setting that pho_abm_open set to 0, and the video
// monitor that pho_abm_populate switched off. Without restart the channel is not tuned again. The
// screen switch comes last, when the video is ready for the live handler.
void pho_abm_back_to_live_tv(int restart)
{
    zel_dvr_set_ata_status_idle(get_hdd_idle_count());
    drv_video_play_clip_off(0);
    mpeg_v_reset_window();
    video_monitor_enabled = 1;
    drv_video_refresh_format();
    if (restart)
        livetv_change_channel_ex(get_cur_ch_index(), 0);
    ui_back_screen();
    osd_set_tv_refresh(1);
    ui_switch_screen(livetv_handler, 0);
}

// ---- The object

pho_abm_object *pho_abm_create(Vela_Region_Chain *chain, uint16_t id)
{
    auto *a = static_cast<pho_abm_object *>(kernel::calloc(1, sizeof(pho_abm_object)));
    if (!a) {
        pho_abm_fail(1, LINE_CREATE);
        return nullptr;
    }
    a->id = id;
    a->banner_hidden = 1;
    a->font = VELA_DEFAULT_FONT;
    a->chain = chain;
    a->files = {0, 0, 0, chain};
    a->slide_interval = PHO_SLIDE_INTERVAL;
    // A timeout of 3 gives 200. The result has to fit int16_t, which holds for timeouts up to 654.
    a->banner_time = int16_t((get_banner_timeout() + 1) * 50);
    a->banner_refresh_period = 10;
    // A missing chain is treated like a molecule that could not be made, so it takes the same
    // cleanup, with no molecules to destroy.
    const int code = chain ? make_molecules(a) : 2;
    if (code) {
        pho_abm_fail(code, LINE_CREATE);
        destroy_molecules(a);
        kernel::free(a);
        return nullptr;
    }
    return a;
}

int pho_abm_destroy(pho_abm_object *a)
{
    if (!a)
        return pho_abm_fail(0, LINE_DESTROY);
    // Hiding has to come first: it uses the molecules, deletes the region and turns the video
    // plane back on. pho_abm_instance is not touched, so whoever destroys the open album must
    // clear it.
    if (a->shown)
        pho_abm_hide(a);
    destroy_molecules(a);
    kernel::free(a);
    return 1;
}

// Can be called again on a shown album, for instance after a state change: regions are created
// only if missing, and the visibility of every molecule is set afresh from the state. It draws
// nothing into the album's region.
int pho_abm_show(pho_abm_object *a)
{
    if (!a)
        return pho_abm_fail(0, LINE_SHOW);
    if (!a->region) {
        a->region = Vela_GR_Create_Region(0, 0, 720, 576, ALBUM_DEPTH, 0, a->chain);
        if (!a->region)
            return pho_abm_fail(3, LINE_SHOW);
        a->region->visible = 1;
        a->region->blend = VELA_BLEND_OPAQUE;
    }
    if (!pho_still_region) {
        const hal_osd_rect all{0, 720, 0, 576};
        pho_still_region = hal_osd_create_region(HAL_OSD_KIND_STILL, &all, 64, nullptr);
        if (!pho_still_region) {
            // The album's region already exists but shown is not set yet, so pho_abm_destroy would
            // not delete it. Hiding here does.
            pho_abm_hide(a);
            return pho_abm_fail(6, LINE_SHOW);
        }
        hal_osd_activate_region(pho_still_region);
    }
    // The region may still hold a picture from an earlier album, so it is filled before its plane
    // is enabled.
    hal_osd_fill_region(pho_still_region, PHO_STILL_OPENING, nullptr);
    enable_osd_plane(HAL_OSD_KIND_STILL);
    for (int t = 0; t < PHO_TABS; ++t) {
        ui_ev_txt_fld_show(a->tabs[t]);
        ui_ev_txt_fld_show(a->values[t]);
        ui_ev_txt_list_hide(a->menus[t]);
        ui_ev_vsbar_hide(a->menu_bars[t]);
    }
    // The menu states must be consecutive and in tab order, with the first equal to 1, because
    // state - 1 is used as the tab index.
    if (a->state >= PHO_STATE_MODE_MENU && a->state <= PHO_STATE_EDIT_MENU) {
        ui_ev_txt_list_show(a->menus[a->state - 1]);
        ui_ev_vsbar_show(a->menu_bars[a->state - 1]);
    }
    ui_ev_vsbar_show(a->page_bar);
    ui_ev_txt_list_show(a->numbers);
    ui_ev_txt_list_show(a->names);
    ui_ev_txt_area_show(a->info);
    // While a picture is viewed or a slide show runs, the album's region is made invisible so that
    // the still plane can be seen whole.
    a->region->visible = a->state == PHO_STATE_VIEW || a->state == PHO_STATE_SLIDE_SHOW ? 0 : 1;
    if (a->state == PHO_STATE_MOVE_FAV)
        ui_ev_selm_dlg_show(a->move_dialog);
    if (a->banner_hidden == 0)
        ui_mc_pho_abm_banner_show(a->banner);
    else
        ui_mc_pho_abm_banner_hide(a->banner);
    disable_video_plane();
    // Set only after every step has succeeded; pho_abm_redraw and pho_abm_destroy rely on it. The
    // copy in files has to change with it.
    a->shown = 1;
    a->files.shown = 1;
    return 1;
}

// Also works on an album that is only partly shown. The region is deleted, so the next show
// creates a new one that has to be drawn in full, while the still region is kept and just its
// plane goes off. The caller updates the screen.
int pho_abm_hide(pho_abm_object *a)
{
    if (!a)
        return pho_abm_fail(0, LINE_HIDE);
    a->shown = 0;
    a->files.shown = 0;
    enable_video_plane();
    for (int t = 0; t < PHO_TABS; ++t) {
        ui_ev_txt_fld_hide(a->tabs[t]);
        ui_ev_txt_fld_hide(a->values[t]);
        ui_ev_txt_list_hide(a->menus[t]);
        ui_ev_vsbar_hide(a->menu_bars[t]);
    }
    ui_ev_vsbar_hide(a->page_bar);
    ui_ev_txt_list_hide(a->numbers);
    ui_ev_txt_list_hide(a->names);
    ui_ev_txt_area_hide(a->info);
    ui_ev_selm_dlg_hide(a->move_dialog);
    ui_mc_pho_abm_banner_hide(a->banner);
    if (a->region) {
        Vela_GR_Delete_Region(a->region, a->chain);
        a->region = nullptr;
    }
    disable_osd_plane(HAL_OSD_KIND_STILL);
    return 1;
}

int pho_abm_clear_still_plane(pho_abm_object *a)
{
    if (!a)
        return pho_abm_fail(0, LINE_CLEAR);
    if (!pho_still_region || hal_osd_fill_region(pho_still_region, PHO_STILL_CLEAR, nullptr) != 0)
        return pho_abm_fail(3, LINE_CLEAR);
    return 1;
}

int pho_abm_redraw(pho_abm_object *a)
{
    if (!a)
        return pho_abm_fail(0, LINE_REDRAW);
    // A hidden album has no region to draw into, so this counts as success.
    if (!a->shown)
        return 1;
    // The still plane is wiped first because pho_abm_draw puts the thumbnail back on it; the other
    // way round would erase it.
    pho_abm_clear_still_plane(a);
    if (!pho_abm_draw(a))
        return pho_abm_fail(3, LINE_REDRAW);
    if (a->banner_hidden == 0)
        ui_mc_pho_abm_banner_draw(a->banner);
    pho_abm_update(a);
    return 1;
}

// Paints from back to front: background and frames, then tabs and lists, then the info area, the
// dialog and the menus. It needs the region made by pho_abm_show and leaves the banner and the
// screen update to the caller.
int pho_abm_draw(pho_abm_object *a)
{
    if (!a)
        return pho_abm_fail(0, LINE_DRAW);
    Vela_Region *r = a->region;
    if (!r)
        return pho_abm_fail(3, LINE_DRAW);
    Vela_GR_Draw_Rectangle(r, 0, 0, r->w, r->h, TRANSPARENT);
    Vela_GR_Put_Horizontal_Bar(96, 74, 250, 50, r, &list_title_left, &list_title_right);
    char text[TEXT_BYTES];
    pho_abm_text(TEXT_PHOTOS, text, sizeof text);
    // The title is centred over the bar's inside, so that each language's word fits.
    Vela_GR_Put_Str_Align(113, 94, text, TITLE_TEXT, r, a->font, VELA_ALIGN_CENTRE, 216, 26);
    Vela_GR_Draw_Bitmap_Rectangle_with_center_color(
        90, 123, 535, 382, FRAME_CENTRE, r, &list_frame_top_left, &list_frame_top_right,
        &list_frame_bottom_left, &list_frame_bottom_right);
    pho_abm_draw_key_legend(a);
    // One field lies behind both the tab labels and their values. It ends at 131 + 54 = 185, 2
    // pixels above the lists.
    Vela_GR_Draw_Rectangle(r, 98, 131, 519, 54, FIELD);
    for (int t = 0; t < PHO_TABS; ++t) {
        ui_ev_txt_fld_draw(a->tabs[t], r);
        ui_ev_txt_fld_draw(a->values[t], r);
    }
    ui_ev_vsbar_draw(a->page_bar, r);
    ui_ev_txt_list_draw(a->numbers, r);
    ui_ev_txt_list_draw(a->names, r);
    if (a->state != PHO_STATE_MOVE_FAV) {
        Vela_GR_Draw_Rectangle(r, 432, 187, 184, 152, FIELD);
        // The hole is cut on every draw, even if the thumbnail then fails, so the still plane
        // always shows here.
        Vela_GR_Draw_Rectangle(r, PHO_THUMB_X, PHO_THUMB_Y, PHO_THUMB_W, PHO_THUMB_H, TRANSPARENT);
        // A picture file too short for its thumbnail is reported; the rest of the album is
        // drawn all the same.
        if (!pho_abm_draw_thumbnail(a))
            pho_abm_fail(100, LINE_DRAW);
    }
    if (!pho_abm_draw_info(a))
        return pho_abm_fail(110, LINE_DRAW);
    if (a->state == PHO_STATE_MOVE_FAV && !ui_ev_selm_dlg_draw(a->move_dialog))
        return pho_abm_fail(130, LINE_DRAW);
    // An open menu starts at the same height as the lists, so it is drawn last to lie over them.
    draw_menus(a);
    return 1;
}

// Finds the picture of the focused row and sends it to the still plane, not to the album's region.
// It therefore works without that region but not without the still one.
int pho_abm_draw_thumbnail(pho_abm_object *a)
{
    if (!a)
        return pho_abm_fail(0, LINE_THUMBNAIL);
    if (!pho_still_region)
        return pho_abm_fail(3, LINE_THUMBNAIL);
    const int r = pho_abm_focus_on_page(a);
    // With no row or a folder in focus there is no picture, and the black fill removes the one
    // shown before. The later failures leave the plane as it is.
    if (r < 0 || pho_abm_folder_focused(a)) {
        const hal_osd_rect rect = thumbnail_rect();
        hal_osd_fill_region(pho_still_region, PHO_STILL_BLACK, &rect);
        return pho_abm_fail(500, LINE_THUMBNAIL);
    }
    const uint32_t item = a->names->rows[r]->item_id;
    // The row's id is used as an index into pho_file_list, so it is held both to the table's size
    // and to the number of files now listed.
    if (item >= PHO_FILES || item >= pho_file_count)
        return pho_abm_fail(6, LINE_THUMBNAIL);
    if (!pho_abm_enter_folder(&a->files))
        return pho_abm_fail(7, LINE_THUMBNAIL);
    const int code = read_thumbnail(pho_file_list[item]);
    return code ? pho_abm_fail(code, LINE_THUMBNAIL) : 1;
}

int pho_abm_draw_info(pho_abm_object *a)
{
    if (!a)
        return pho_abm_fail(0, LINE_INFO);
    // 408 bytes hold three labels and three values of up to 63 characters with their brackets and
    // line breaks; snprintf cuts anything longer.
    char text[3 * 8 + 6 * 64];
    const pho_list_entry *e = pho_abm_focused_picture(a);
    if (!e) {
        std::snprintf(text, sizeof text, " ");
    } else {
        char title[64], photographer[64], album[64];
        pho_abm_text(TEXT_TITLE, title, sizeof title);
        pho_abm_text(TEXT_PHOTOGRAPHER, photographer, sizeof photographer);
        pho_abm_text(TEXT_ALBUM, album, sizeof album);
        std::snprintf(text, sizeof text, "[%s] %s\n[%s] %s\n[%s] %s", title, e->title, photographer,
                      e->photographer, album, e->album);
    }
    // The text is stored even without a region and only the drawing is skipped, so the info area
    // can be prepared before the album is shown.
    if (!ui_ev_txt_area_set_text(a->info, text, text_length(text)))
        return pho_abm_fail(3, LINE_INFO);
    if (a->region && !ui_ev_txt_area_draw(a->info, a->region))
        return pho_abm_fail(6, LINE_INFO);
    return 1;
}

int pho_abm_draw_key_legend(pho_abm_object *a)
{
    if (!a || !a->region)
        return pho_abm_fail(0, LINE_LEGEND);
    Vela_Region *r = a->region;
    Vela_GR_Put_Bitmap(113, 517, r, &legend_arrow_up);
    Vela_GR_Put_Bitmap(125, 517, r, &legend_arrow_down);
    char text[TEXT_BYTES];
    // From here x runs along the line, since the words differ in width between languages. 20
    // pixels separate one key's entry from the next.
    int32_t x = 145;
    draw_legend_text(r, x, "-");
    pho_abm_text(TEXT_NAVIGATE, text, sizeof text);
    draw_legend_text(r, x, text);
    x += 20;
    draw_legend_text(r, x, "OK");
    draw_legend_text(r, x, "-");
    pho_abm_text(TEXT_SELECT, text, sizeof text);
    draw_legend_text(r, x, text);
    x += 20;
    draw_legend_text(r, x, "Exit");
    draw_legend_text(r, x, "-");
    pho_abm_text(TEXT_QUIT, text, sizeof text);
    draw_legend_text(r, x, text);
    return 1;
}

int pho_abm_fill_edit_menu(pho_abm_object *a)
{
    if (!a)
        return pho_abm_fail(0, LINE_EDIT_MENU);
    // The last row is offered only while a favourites folder is chosen. The view stays at 5, so
    // either count fits and the bar stays hidden. Refill the menu whenever fav_choice changes.
    const int rows = a->files.fav_choice == 0 ? 4 : 5;
    fill_menu(a->menus[PHO_TAB_EDIT], EDIT_TEXTS, rows, 5);
    set_menu_bar(a, PHO_TAB_EDIT);
    a->edit_choice = 0;
    // The value field names the operation in progress, taken from the state and not from the
    // focused row, which fill_menu has just put back to 0.
    const int shown = a->state == PHO_STATE_RENAME       ? PHO_EDIT_RENAME
                      : a->state == PHO_STATE_DELETE     ? PHO_EDIT_DELETE
                      : a->state == PHO_STATE_DELETE_ALL ? PHO_EDIT_DELETE_ALL
                      : a->state == PHO_STATE_MOVE_FAV   ? PHO_EDIT_MOVE_FAV
                                                         : PHO_EDIT_NONE;
    char text[TEXT_BYTES];
    pho_abm_text(EDIT_TEXTS[shown], text, sizeof text);
    set_field_text(a->values[PHO_TAB_EDIT], text);
    return 1;
}

// Fills the album before it is shown: video off, menus and remembered choices first, then the
// files, favourites and rows that depend on those choices. A failure stops at that step and leaves
// the earlier ones in place.
int pho_abm_populate(pho_abm_object *a)
{
    if (!a)
        return pho_abm_fail(0, LINE_POPULATE);
    video_monitor_enabled = 0;
    drv_video_play_clip_off(0);
    mpeg_v_reset_window();
    fill_menu(a->menus[PHO_TAB_MODE], MODE_TEXTS, 3, 3);
    a->mode_choice = MODE_PHOTOS;
    choose_row(a->menus[PHO_TAB_MODE], a->values[PHO_TAB_MODE], a->mode_choice);
    fill_menu(a->menus[PHO_TAB_FAV], FAV_TEXTS, 9, 5);
    // The count itself is a valid choice, because 0 means no folder and the folders are numbered
    // from 1.
    a->files.fav_choice = pho_last_folder <= pho_fav_count ? pho_last_folder : 0;
    choose_row(a->menus[PHO_TAB_FAV], a->values[PHO_TAB_FAV], a->files.fav_choice);
    fill_menu(a->menus[PHO_TAB_SORT], SORT_TEXTS, 5, 5);
    a->files.sort_mode = pho_last_sort <= PHO_SORT_ALBUM ? pho_last_sort : 0;
    choose_row(a->menus[PHO_TAB_SORT], a->values[PHO_TAB_SORT], a->files.sort_mode);
    // The edit tab is left out here because pho_abm_fill_edit_menu fills its menu and sets its bar
    // later on.
    for (int t = 0; t < PHO_TABS - 1; ++t)
        set_menu_bar(a, t);
    char text[TEXT_BYTES];
    for (int t = 0; t < PHO_TABS; ++t) {
        pho_abm_text(TAB_TEXTS[t], text, sizeof text);
        set_field_text(a->tabs[t], text);
    }
    pho_abm_text(TEXT_PHOTOS, text, sizeof text);
    set_field_text(a->values[PHO_TAB_MODE], text);
    if (!pho_abm_build_file_list(&a->files))
        return pho_abm_fail(3, LINE_POPULATE);
    if (!pho_abm_load_favourites(&a->files))
        return pho_abm_fail(5, LINE_POPULATE);
    if (!pho_abm_build_rows(&a->files))
        return pho_abm_fail(9, LINE_POPULATE);
    if (!pho_abm_fill_rows(a, 0))
        return pho_abm_fail(13, LINE_POPULATE);
    if (!pho_abm_fill_edit_menu(a))
        return pho_abm_fail(3, LINE_POPULATE);
    if (!pho_abm_expand_folder_and_focus(a))
        return pho_abm_fail(19, LINE_POPULATE);
    return 1;
}

// Opens the first folder and turns to the page with the row to focus. Only the unfiltered list,
// fav_choice 0, is moved; a favourites folder keeps its view.
int pho_abm_expand_folder_and_focus(pho_abm_object *a)
{
    uint32_t focus = 0;
    if (!pho_abm_expand_first_folder(&a->files, &focus))
        return 0;
    if (a->files.fav_choice != 0)
        return 1;
    // Whole division rounds down to the start of a page: with pages of 10 rows, focus 23 gives a
    // first row of 20, and the row on the page is 23 - 20 = 3.
    pho_view_first = focus / PHO_PAGE_ROWS * PHO_PAGE_ROWS;
    if (!pho_abm_fill_rows(a, 0))
        return pho_abm_fail(59, 11226);
    // An empty page has no row that could take the focus.
    if (pho_view_shown > 0)
        pho_abm_focus_page_row(a, int(focus - pho_view_first));
    return 1;
}

// Rebuilds the lists from the stored files while the menus' choices stay, keeping the order of
// pho_abm_populate but sorting the files before favourites and rows are built. It does not draw,
// so pho_abm_redraw has to follow for the change to be seen.
int pho_abm_reload(pho_abm_object *a)
{
    if (!a)
        return pho_abm_fail(0, LINE_RELOAD);
    if (!pho_abm_build_file_list(&a->files))
        return pho_abm_fail(3, LINE_RELOAD);
    if (!pho_abm_sort_file_list(&a->files))
        return pho_abm_fail(5, LINE_RELOAD);
    if (!pho_abm_load_favourites(&a->files))
        return pho_abm_fail(7, LINE_RELOAD);
    if (!pho_abm_build_rows(&a->files))
        return pho_abm_fail(9, LINE_RELOAD);
    if (!pho_abm_fill_rows(a, 1))
        return pho_abm_fail(11, LINE_RELOAD);
    if (!pho_abm_fill_edit_menu(a))
        return pho_abm_fail(13, LINE_RELOAD);
    return 1;
}

// ---- Opening and leaving

void pho_abm_open()
{
    // An album that is still open is reused and filled again. If creation fails, the popup is
    // still opened and closed and the sound still muted, but nothing is shown.
    if (!pho_abm_instance)
        pho_abm_instance = pho_abm_create(br_region_chain_ptr, 0);
    pho_abm_object *a = pho_abm_instance;
    osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(pho_abm_handler), -1,
                   a ? a->chain : br_region_chain_ptr, POPUP_DEPTH, 1,
                   ui_text_table(TEXT_PLEASE_WAIT), nullptr, 0, VELA_POPUP_CENTRED);
    zel_dvr_set_ata_status_idle(0);
    if (a) {
        // A failed fill is reported but does not stop the album from being shown with what it has.
        if (!pho_abm_populate(a))
            pho_abm_fail(3, LINE_OPEN);
        if (!pho_abm_show(a))
            pho_abm_fail(5, LINE_OPEN);
        // Drawing needs the region, which exists only if pho_abm_show succeeded.
        if (a->shown) {
            pho_abm_clear_still_plane(a);
            pho_abm_draw(a);
            if (a->banner_hidden == 0)
                ui_mc_pho_abm_banner_draw(a->banner);
            pho_abm_update(a);
        }
    }
    ui_audio_mute(1);
    osd_popup_close();
}

int pho_abm_exit(pho_abm_object *a, int *result, int restart)
{
    if (!a)
        return pho_abm_fail(0, LINE_EXIT);
    if (result)
        *result = 0;
    if (!pho_abm_hide(a))
        return pho_abm_fail(1, LINE_EXIT);
    // The region has just been taken from the chain, and this update removes it from the screen.
    // It has to run before the album is freed, since it reads the album's chain.
    pho_abm_update(a);
    a->state = PHO_STATE_LIST;
    // Cleared before the album is freed, so the global never points at released memory.
    // pho_abm_destroy finds shown at 0 and does not hide a second time.
    pho_abm_instance = nullptr;
    if (!pho_abm_destroy(a))
        return pho_abm_fail(3, LINE_EXIT);
    pho_abm_back_to_live_tv(restart);
    return 1;
}
