// The photo album's rows on the screen: the page of ten display rows in the number list, the
// name list and the Move FAV dialog, the focus and its moves by rows, pages and pictures, and the
// page bar.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ui/molecule/pho_pictures.h"
#include "ui/molecule/ui_ev_selm_dlg.h"
#include "ui/molecule/ui_ev_txt_fld.h"
#include "ui/molecule/ui_ev_txt_list.h"
#include "ui/molecule/ui_ev_vsbar.h"
#include "ui/molecule/ui_mc_pho_abm.h"
#include "ui/molecule/ui_mc_pho_abm_parts.h"

namespace
{

// The screen shows one page cut out of the flat table pho_view_rows: pho_view_first is the table
// index of the page's top row and pho_view_shown the number of rows on it. Filling copies that
// slice into the two lists and the dialog and stamps every row with its kind and its index, which
// the focus queries read back later. A move inside a page shifts only the focus; a move across a
// page edge changes pho_view_first, refills and then sets the focus, in that order. The LINE_
// numbers are what pho_abm_fail gets as its line.
constexpr int LINE_FILL = 10086;
constexpr int LINE_FOCUS_UP = 10293;
constexpr int LINE_FOCUS_DOWN = 10474;
constexpr int LINE_PREV = 10552;
constexpr int LINE_NEXT = 10630;
constexpr int LINE_PAGE_BAR = 10681;
constexpr int LINE_PAGE_UP = 10810;
constexpr int LINE_PAGE_DOWN = 10898;

constexpr int TEXT_BYTES = 1024;
/// "FAV 1" to "FAV 8".
constexpr uint16_t TEXT_FAV_1 = 289;

// Counts at most 1023 bytes, so the result fits int16_t even when no zero byte ends the text.
int16_t text_length(const char *text)
{
    return int16_t(strnlen(text, TEXT_BYTES - 1));
}

/// The row of the page with the focus in the name list, or -1.
int page_focus(const pho_abm_object *a)
{
    if (!a || !a->names || a->names->row_count == 0)
        return -1;
    const int f = a->names->focus;
    return f >= 0 && f < a->names->row_count ? f : -1;
}

// One of four bitmaps, by open or closed and by focused or plain.
const Vela_Bitmap *folder_icon(bool expanded, bool focused)
{
    if (expanded)
        return focused ? &pho_folder_open_focused : &pho_folder_open;
    return focused ? &pho_folder_closed_focused : &pho_folder_closed;
}

/// The folder icon of page row `r` in its plain or focused form.
void set_folder_icon(pho_abm_object *a, int r, bool focused)
{
    ui_ev_txt_fld_object *row = ui_ev_txt_list_get_row(a->numbers, r);
    ui_ev_txt_fld_object *name = ui_ev_txt_list_get_row(a->names, r);
    // The kind is read from the name row while the icon sits in the number row, so both must
    // exist. A picture row is left alone.
    if (!row || !name || name->item_flag != PHO_ROW_FOLDER)
        return;
    const uint32_t folder = name->item_id;
    // For a folder row item_id is the index into pho_fav_folders. An index at or past
    // pho_fav_count is not looked up and counts as closed.
    const bool expanded = folder < pho_fav_count && pho_fav_folders[folder].expanded;
    ui_ev_txt_fld_set_left_icon(row, 20, 0, 4, 0, folder_icon(expanded, focused));
    ui_ev_txt_fld_show_left_icon(row);
}

/// The focus on page row `r` in both lists and the dialog, the folder icons following it.
void focus_row(pho_abm_object *a, int r)
{
    // The old focus has to be read before the lists change, because page_focus takes it from the
    // name list; otherwise the row being left would keep its focused icon.
    const int before = page_focus(a);
    if (before >= 0)
        set_folder_icon(a, before, false);
    ui_ev_txt_list_set_focus(a->numbers, int16_t(r));
    ui_ev_txt_list_set_focus(a->names, int16_t(r));
    ui_ev_selm_dlg_set_focus_row(a->move_dialog, int16_t(r));
    // The focus is read back instead of using `r`, so an `r` outside the page's rows gets no icon.
    if (page_focus(a) >= 0)
        set_folder_icon(a, page_focus(a), true);
}

// The division drops the remainder: 11 rows give 10 / 10 * 10 = 10, and 10 rows give 9 / 10 * 10 =
// 0. An empty view is handled apart, as 0 - 1 would wrap in unsigned arithmetic.
uint32_t last_page_first()
{
    return pho_view_row_count == 0 ? 0 : (pho_view_row_count - 1) / PHO_PAGE_ROWS * PHO_PAGE_ROWS;
}

/// One row up or down with the pages wrapping.
void step_focus(pho_abm_object *a, int step)
{
    // Without a focus this is -1, and either direction then goes to another page as if the page's
    // edge had been reached.
    const int f = page_focus(a);
    if (step < 0) {
        if (f > 0) {
            focus_row(a, f - 1);
            return;
        }
        pho_view_first =
            pho_view_first >= PHO_PAGE_ROWS ? pho_view_first - PHO_PAGE_ROWS : last_page_first();
        pho_abm_fill_rows(a, 0);
        // The bottom row is known only now, because the refill sets pho_view_shown for the new
        // page and puts the focus on row 0.
        focus_row(a, int(pho_view_shown) - 1);
        return;
    }
    if (f >= 0 && uint32_t(f) + 1 < pho_view_shown) {
        focus_row(a, f + 1);
        return;
    }
    // With 11 rows, Down on row 9 of the first page finds 0 + 10 < 11 and shows the page from 10;
    // Down on its single row finds 20 < 11 false and returns to 0.
    pho_view_first =
        pho_view_first + PHO_PAGE_ROWS < pho_view_row_count ? pho_view_first + PHO_PAGE_ROWS : 0;
    pho_abm_fill_rows(a, 0);
    focus_row(a, 0);
}

// Shared by Up and Down. `*result` is 1 until the focus has moved, then 0. A null argument returns
// 0 and leaves `*result` unwritten; an empty view uses the silent code 500 and so returns 1 with
// `*result` still 1.
int focus_move(pho_abm_object *a, int *result, int redraw, int step, int line)
{
    if (!a || !result)
        return pho_abm_fail(0, line);
    *result = 1;
    if (pho_view_row_count == 0)
        return pho_abm_fail(500, line);
    step_focus(a, step);
    *result = 0;
    if (redraw && !pho_abm_draw_lists(a))
        return pho_abm_fail(3, line);
    return 1;
}

// Shared by Page Up and Page Down, with the same meaning of `*result` as in focus_move. A view
// that fits on one page is refused with the silent code 500.
int page_move(pho_abm_object *a, int *result, int redraw, int step, int line)
{
    if (!a || !result)
        return pho_abm_fail(0, line);
    *result = 1;
    if (pho_view_row_count <= PHO_PAGE_ROWS)
        return pho_abm_fail(500, line);
    // Taken before the refill, which resets the focus to row 0.
    const int at = page_focus(a) < 0 ? 0 : page_focus(a);
    if (step < 0)
        pho_view_first =
            pho_view_first >= PHO_PAGE_ROWS ? pho_view_first - PHO_PAGE_ROWS : last_page_first();
    else
        pho_view_first = pho_view_first + PHO_PAGE_ROWS < pho_view_row_count
                             ? pho_view_first + PHO_PAGE_ROWS
                             : 0;
    pho_abm_fill_rows(a, 0);
    // The focus keeps its place on the page where the new page is long enough. From row 3 of a
    // full page to a page of one row it lands on row 0.
    focus_row(a, at < int(pho_view_shown) ? at : int(pho_view_shown) - 1);
    *result = 0;
    if (redraw && !pho_abm_draw_lists(a))
        return pho_abm_fail(3, line);
    return 1;
}

// Steps row by row, crossing pages as step_focus does, until a picture has the focus. The drawing
// waits until the search is over, so the folder rows passed on the way are not shown focused.
int picture_move(pho_abm_object *a, int *result, int redraw, int step, int line)
{
    if (!a || !result)
        return pho_abm_fail(0, line);
    *result = 1;
    if (pho_view_row_count == 0)
        return pho_abm_fail(500, line);
    const int start = pho_abm_focused_row(a);
    // With folder rows alone the search ends when the focus is back on `start`. The count bounds
    // the loop as well, for the case that `start` is -1 and is not met again.
    for (uint32_t i = 0; i <= pho_view_row_count; ++i) {
        step_focus(a, step);
        if (!pho_abm_folder_focused(a) || pho_abm_focused_row(a) == start)
            break;
    }
    *result = 0;
    if (redraw && !pho_abm_draw_lists(a))
        return pho_abm_fail(3, line);
    return 1;
}

} // namespace

bool pho_abm_folder_focused(const pho_abm_object *a)
{
    const int r = page_focus(a);
    if (r < 0)
        return false;
    const ui_ev_txt_fld_object *name = a->names->rows[r];
    return name && name->item_flag == PHO_ROW_FOLDER;
}

// The index into pho_view_rows, not the place on the page: row 3 of the page that starts at 10
// gives 13. It is -1 without a focus.
int pho_abm_focused_row(const pho_abm_object *a)
{
    const int r = page_focus(a);
    return r < 0 ? -1 : int(pho_view_first) + r;
}

int pho_abm_focus_on_page(const pho_abm_object *a)
{
    return page_focus(a);
}

// Points into pho_file_list itself, so a write through it changes the list's entry. Null without a
// focus, on a folder row, and for an id at or past pho_file_count.
pho_list_entry *pho_abm_focused_picture(const pho_abm_object *a)
{
    const int r = page_focus(a);
    if (r < 0)
        return nullptr;
    const ui_ev_txt_fld_object *name = a->names->rows[r];
    if (!name || name->item_flag != PHO_ROW_PICTURE || name->item_id >= pho_file_count)
        return nullptr;
    return &pho_file_list[name->item_id];
}

void pho_abm_focus_page_row(pho_abm_object *a, int r)
{
    focus_row(a, r);
}

// ---- The rows of the page

int pho_abm_fill_rows(pho_abm_object *a, int keep_focus)
{
    if (!a)
        return pho_abm_fail(0, LINE_FILL);
    uint32_t focus = 0;
    if (keep_focus) {
        // The focused item as the rows showed it: a folder by its index, a picture by its name.
        const int r = page_focus(a);
        // Stays 0 when the item is no longer in the view, which puts the focus on the first row.
        uint32_t found = 0;
        if (r >= 0) {
            const ui_ev_txt_fld_object *name = a->names->rows[r];
            char file[PHO_NAME_BYTES + 8];
            // The picture row's text is the file name without its ending, so the ending is put
            // back for the comparison. A picture's index is no use here, as a reload may have
            // given it to another file.
            std::snprintf(file, sizeof file, "%s.%s", name->text ? name->text : "", "pta");
            for (uint32_t d = 0; d < pho_view_row_count; ++d) {
                const pho_view_row &v = pho_view_rows[d];
                const bool same = name->item_flag == PHO_ROW_FOLDER
                                      ? v.kind == PHO_ROW_FOLDER && v.index == name->item_id
                                      : v.kind == PHO_ROW_PICTURE && v.index < pho_file_count &&
                                            std::strncmp(pho_file_list[v.index].file_name, file,
                                                         PHO_NAME_BYTES) == 0;
                if (same) {
                    found = d;
                    break;
                }
            }
        }
        // An item found at 13 gives the page from 10 and the focus on row 3.
        pho_view_first = found / PHO_PAGE_ROWS * PHO_PAGE_ROWS;
        focus = found - pho_view_first;
    }
    // After the view has shrunk the old page may start past its end. Going back to the first page
    // also keeps the subtraction below from wrapping.
    if (pho_view_first >= pho_view_row_count)
        pho_view_first = 0;
    const uint32_t left = pho_view_row_count - pho_view_first;
    pho_view_shown = left < PHO_PAGE_ROWS ? left : PHO_PAGE_ROWS;
    if (!ui_ev_txt_list_clear(a->numbers))
        return pho_abm_fail(6, LINE_FILL);
    if (!ui_ev_txt_list_clear(a->names))
        return pho_abm_fail(9, LINE_FILL);
    for (ui_ev_txt_list_object *l : {a->numbers, a->names}) {
        ui_ev_txt_list_set_view(l, 0, int16_t(PHO_PAGE_ROWS));
        ui_ev_txt_list_set_total(l, 0, int16_t(PHO_PAGE_ROWS));
    }
    ui_ev_selm_dlg_set_rows_shown(a->move_dialog, 0, int16_t(pho_view_shown));
    char folder_text[64];
    for (uint32_t r = 0; r < pho_view_shown; ++r) {
        const pho_view_row &v = pho_view_rows[pho_view_first + r];
        char number[16], name[TEXT_BYTES];
        uint32_t flag = PHO_ROW_PICTURE;
        if (v.kind == PHO_ROW_PICTURE) {
            const pho_list_entry &e = pho_file_list[v.index < PHO_FILES ? v.index : 0];
            const size_t n = strnlen(e.file_name, PHO_NAME_BYTES);
            // The last four characters are cut off below, and with fewer than four `n - 4` would
            // wrap.
            if (n < 4)
                return pho_abm_fail(501, LINE_FILL);
            // The number is the picture's place in pho_file_list plus one, so folder rows do not
            // count.
            std::snprintf(number, sizeof number, "%u", unsigned(v.index) + 1);
            std::snprintf(name, sizeof name, "%.*s", int(n - 4), e.file_name);
        } else {
            flag = PHO_ROW_FOLDER;
            const pho_fav_folder &f = pho_fav_folders[v.index < pho_fav_count ? v.index : 0];
            pho_abm_text(uint16_t(TEXT_FAV_1 + (v.index < pho_fav_count ? v.index : 0)),
                         folder_text, sizeof folder_text);
            std::snprintf(number, sizeof number, " ");
            char folder_name[PHO_NAME_BYTES + 1];
            // The stored name may fill its field without a closing zero, hence the bounded length.
            // If stripping fails the folder counts as unnamed: "FAV 3 (1)" instead of "FAV 3 -
            // Beach (1)".
            if (ui_ev_strip_charset_prefix(f.name, folder_name,
                                           int(strnlen(f.name, PHO_NAME_BYTES))) < 0)
                folder_name[0] = 0;
            if (folder_name[0])
                std::snprintf(name, sizeof name, "%s - %s (%d)", folder_text, folder_name,
                              int(f.picture_count));
            else
                std::snprintf(name, sizeof name, "%s (%d)", folder_text, int(f.picture_count));
        }
        ui_ev_txt_list_add_row_align(a->numbers, number, text_length(number), 1);
        ui_ev_txt_list_add_row(a->names, name, text_length(name));
        ui_ev_txt_fld_object *num = ui_ev_txt_list_get_row(a->numbers, int(r));
        ui_ev_txt_fld_object *nam = ui_ev_txt_list_get_row(a->names, int(r));
        if (!num || !nam)
            return pho_abm_fail(20, LINE_FILL);
        const uint32_t id = v.index;
        ui_ev_txt_fld_set_item_id(nam, id);
        ui_ev_txt_fld_set_item_flag(nam, flag);
        ui_ev_txt_fld_set_item_id(num, id);
        ui_ev_txt_fld_set_item_flag(num, flag);
        if (flag == PHO_ROW_FOLDER) {
            // The number field's text is a blank beside the folder's icon.
            ui_ev_txt_fld_set_left_icon(num, 20, 0, 4, 0, folder_icon(v.expanded, false));
            ui_ev_txt_fld_show_left_icon(num);
            // Folder rows carry -1 in the dialog, picture rows their index in the view.
            ui_ev_selm_dlg_set_row_flag(a->move_dialog, int16_t(r), -1);
        } else {
            const pho_list_entry &e = pho_file_list[v.index];
            ui_ev_txt_fld_set_right_icon(nam, 4, 4, 7, 2,
                                         e.marked ? &pho_box_ticked : &pho_box_empty);
            ui_ev_selm_dlg_set_row_flag(a->move_dialog, int16_t(r), int16_t(pho_view_first + r));
            // One cell for each folder. target_folder counts from 1 and the columns from 0, so
            // target 3 ticks column 2.
            for (uint32_t c = 0; c < pho_fav_count; ++c)
                ui_ev_selm_dlg_set_cell(a->move_dialog, int16_t(r), int16_t(c),
                                        int32_t(c + 1) == e.target_folder ? 1 : 0);
        }
    }
    const int at = pho_view_shown == 0 ? 0 : focus < pho_view_shown ? int(focus) : 0;
    ui_ev_txt_list_set_focus(a->numbers, int16_t(at));
    ui_ev_txt_list_set_focus(a->names, int16_t(at));
    ui_ev_selm_dlg_set_focus_row(a->move_dialog, int16_t(at));
    if (!pho_abm_update_page_bar(a))
        return pho_abm_fail(66, LINE_FILL);
    // Folder icons were set plain above; the focused form can follow only now that the lists have
    // their focus.
    if (page_focus(a) >= 0)
        set_folder_icon(a, page_focus(a), true);
    // Pictures got their tick box above in whatever state the album is; here it is shown in the
    // delete state and hidden otherwise.
    for (uint32_t r = 0; r < pho_view_shown; ++r) {
        ui_ev_txt_fld_object *nam = ui_ev_txt_list_get_row(a->names, int(r));
        if (a->state == PHO_STATE_DELETE && nam->item_flag == PHO_ROW_PICTURE)
            ui_ev_txt_fld_show_right_icon(nam);
        else
            ui_ev_txt_fld_hide_right_icon(nam);
    }
    return 1;
}

int pho_abm_focus_up(pho_abm_object *a, int *result, int redraw)
{
    return focus_move(a, result, redraw, -1, LINE_FOCUS_UP);
}

int pho_abm_focus_down(pho_abm_object *a, int *result, int redraw)
{
    return focus_move(a, result, redraw, 1, LINE_FOCUS_DOWN);
}

int pho_abm_page_up(pho_abm_object *a, int *result, int redraw)
{
    return page_move(a, result, redraw, -1, LINE_PAGE_UP);
}

int pho_abm_page_down(pho_abm_object *a, int *result, int redraw)
{
    return page_move(a, result, redraw, 1, LINE_PAGE_DOWN);
}

int pho_abm_prev_picture(pho_abm_object *a, int *result, int redraw)
{
    return picture_move(a, result, redraw, -1, LINE_PREV);
}

int pho_abm_next_picture(pho_abm_object *a, int *result, int redraw)
{
    return picture_move(a, result, redraw, 1, LINE_NEXT);
}

int pho_abm_update_page_bar(pho_abm_object *a)
{
    if (!a)
        return pho_abm_fail(0, LINE_PAGE_BAR);
    // Rounded up: 10 rows make one page, 11 make two, none make 0.
    const int pages = int((pho_view_row_count + PHO_PAGE_ROWS - 1) / PHO_PAGE_ROWS);
    ui_ev_vsbar_set_total(a->page_bar, 0, int16_t(pages));
    ui_ev_vsbar_set_view(a->page_bar, int16_t(pho_view_first / PHO_PAGE_ROWS), 1);
    return 1;
}
