// The channel list's model: the page of ten rows over the database's list view, the focus on it,
// the scroll bar and the row texts of the menu list, with paging, group jumps and rebuilds.
#include <cstdio>
#include <cstring>

#include "drv/minta/front/front_key.h"
#include "mw/db/fields.h"
#include "mw/db/list_labels.h"
#include "mw/db/list_page.h"
#include "mw/db/list_view.h"
#include "mw/db/lookup.h"
#include "mw/db/zapping.h"
#include "ui/chlist/chlist_internal.h"
#include "ui/framework/scroll_bar.h"
#include "ui/live/live_zap.h"
#include "ui/menu/init_list.h"

display_mode_rec UI_global_display_mode;
uint8_t db_access_index = 1;
chlist_page_state chlist_page;

namespace
{

/// The screen the last paging operation worked for: the guide never skips a row.
uint8_t model_where = CHLIST_WHERE_LIST;
chlist_epg_page_fill epg_fill;

uint8_t clamp_rows(uint8_t rows)
{
    return rows > CHLIST_ROWS ? CHLIST_ROWS : rows;
}

/// Reads the page at page_start_index into the row table and the menu list.
void read_page(ui_init_list *list, uint8_t rows)
{
    rows = clamp_rows(rows);
    uint8_t kinds[CHLIST_ROWS] = {};
    uint8_t expanded[CHLIST_ROWS] = {};
    uint16_t items[CHLIST_ROWS];
    for (uint16_t &item : items)
        item = CHLIST_NO_ITEM;
    chlist_page.total_list_number = db_get_list_row_count(UI_global_display_mode.sort);
    uint16_t filled = 0;
    if (chlist_page.total_list_number > 0)
        filled = db_get_list_page(UI_global_display_mode.sort, chlist_page.page_start_index, rows,
                                  kinds, expanded, items);
    if (filled > rows)
        filled = rows;
    chlist_page.list_fill_count = static_cast<uint8_t>(filled);
    for (uint8_t i = 0; i < CHLIST_ROWS; ++i) {
        if (i < filled)
            chlist_page.rows[i] = chlist_row{kinds[i], expanded[i], items[i]};
        else
            chlist_page.rows[i] = chlist_row{0, 0, CHLIST_NO_ITEM};
    }
    chlist_fill_rows(list, static_cast<uint8_t>(filled), kinds, expanded, items, rows);
}

void renew_scroll_bar(uint8_t where, uint8_t rows)
{
    if (where == CHLIST_WHERE_LIST) {
        init_osd_scroll_bar(615, 174, 264, rows, chlist_page.total_list_number, 10);
    } else if (where == CHLIST_WHERE_GUIDE) {
        init_osd_scroll_bar(250, 124, 246, rows, chlist_page.total_list_number, 10);
    } else {
        return;
    }
    update_osd_scroll_bar(chlist_page.page_start_index);
}

/// The focus after a rebuild: the row the position query gave, none on an empty page.
void focus_on_current(ui_init_list *list)
{
    uint8_t focus = CHLIST_NO_FOCUS;
    if (chlist_page.list_fill_count > 0) {
        focus = static_cast<uint8_t>(chlist_page.current_index);
        if (focus >= chlist_page.list_fill_count)
            focus = static_cast<uint8_t>(chlist_page.list_fill_count - 1);
    }
    list->initial_focus = focus;
    chlist_set_focus(focus);
}

bool row_selectable(const ui_init_list *list, int row)
{
    return row >= 0 && row < CHLIST_ROWS && list->skip[row] == 0;
}

void place(uint8_t sort, uint16_t channel, uint8_t rows)
{
    uint16_t start = 0, row = 0;
    db_get_list_position(sort, channel, rows, &start, &row);
    chlist_page.page_start_index = start;
    chlist_page.current_index = row;
}

void draw_row(int32_t row, int32_t focused)
{
    if (init_list_object && row >= 0 && row < init_list_object->row_count)
        Vela_List_Draw_Row(init_list_object, row, focused);
}

} // namespace

void chlist_renew_scroll_bar()
{
    renew_scroll_bar(CHLIST_WHERE_LIST, CHLIST_ROWS);
}

uint8_t chlist_focus()
{
    if (!init_list_object)
        return init_list.initial_focus;
    const int32_t focus = init_list_object->focus;
    return focus < 0 || focus >= CHLIST_ROWS ? CHLIST_NO_FOCUS : static_cast<uint8_t>(focus);
}

void chlist_set_focus(uint8_t row)
{
    init_list.initial_focus = row;
    if (init_list_object)
        init_list_object->focus = row == CHLIST_NO_FOCUS ? CHLIST_NO_FOCUS : row;
}

uint16_t chlist_row_channel(uint8_t row)
{
    if (row >= CHLIST_ROWS || row >= chlist_page.list_fill_count)
        return 0xFFFF;
    const chlist_row &r = chlist_page.rows[row];
    if (r.item == CHLIST_NO_ITEM)
        return 0xFFFF;
    if (r.kind == 0) {
        const uint16_t found = db_find_list_channel_by_number(db_get_channel_number(r.item));
        return found == 0xFFFF ? r.item : found;
    }
    uint16_t channel = 0xFFFF;
    if (db_get_tp_channel_list(0, r.item, &channel, 1) == 0)
        return 0xFFFF;
    return channel;
}

void chlist_fill_rows(ui_init_list *list, uint8_t count, const uint8_t *kinds,
                      const uint8_t * /*expanded*/, const uint16_t *items, uint8_t rows)
{
    rows = clamp_rows(rows);
    for (uint8_t i = 0; i < rows; ++i) {
        list->value_kind[i] = 1;
        list->value_count[i] = 1;
        list->current[i] = 0;
        if (i >= count) {
            list->skip[i] = 1;
            std::strcpy(list->item_title[i], " ");
            for (auto &value : list->value[i])
                std::strcpy(value, " ");
            continue;
        }
        const uint16_t channel = chlist_row_channel(i);
        list->skip[i] =
            model_where == CHLIST_WHERE_LIST && channel != 0xFFFF && !ui_channel_tunable(channel)
                ? 1
                : 0;
        char label[DB_LABEL_BYTES] = {};
        if (db_get_list_group_label(kinds[i], items[i], label) != 0)
            label[0] = '\0';
        std::snprintf(list->item_title[i], INIT_LIST_TITLE_BYTES, "%s", label);
        const unsigned number = kinds[i] == 0 ? db_get_channel_number(items[i]) : items[i];
        std::snprintf(list->value[i][0], INIT_LIST_VALUE_BYTES, "%u", number);
    }
}

void chlist_build_around_current(ui_init_list *list, uint8_t rows)
{
    rows = clamp_rows(rows);
    model_where = CHLIST_WHERE_LIST;
    const uint16_t current = get_cur_ch_index();
    db_get_display_mode(db_is_tv_channel(current) ? 1 : 0, &UI_global_display_mode);
    const display_mode_rec &m = UI_global_display_mode;
    color_key_info.init_index[CHLIST_KIND_MODE] =
        m.premier == 1 ? static_cast<uint8_t>(m.mode + 4) : m.mode;
    color_key_info.init_index[CHLIST_KIND_FAV] = m.fav;
    color_key_info.init_index[CHLIST_KIND_SAT] = m.sat;
    color_key_info.init_index[CHLIST_KIND_GROUP] = m.sort;
    place(m.sort, current, rows);
    read_page(list, rows);
    renew_scroll_bar(CHLIST_WHERE_LIST, rows);
    list->item_count = rows;
    focus_on_current(list);
}

void chlist_rebuild_view(ui_init_list *list, uint8_t kind, uint8_t rows)
{
    rows = clamp_rows(rows);
    model_where = CHLIST_WHERE_LIST;
    const display_mode_rec &m = UI_global_display_mode;
    db_make_list_view(m.mode, m.fav, m.tuner, m.digital, m.lock, m.cas, m.sat, m.tp, m.name,
                      m.sort);
    uint16_t channel;
    if (kind == 0) {
        channel = m.mode == 1 ? db_get_last_tv_ch() : db_get_last_radio_ch();
    } else if (kind == 2 && m.sat != DB_ANY) {
        set_cur_sat(m.sat);
        channel = m.mode == 1 ? get_sat_last_tv_ch() : get_sat_last_radio_ch();
    } else {
        channel = get_cur_ch_index();
    }
    place(m.sort, channel, rows);
    if (chlist_move.after_deletion) {
        chlist_move.after_deletion = 0;
        if (chlist_page.page_start_index == 0 && chlist_page.current_index == 0) {
            const uint16_t nearest = db_nearest_channel_of_kind(channel);
            if (nearest != 0xFFFF) {
                set_cur_ch_index(nearest);
                place(m.sort, nearest, rows);
            }
        }
    }
    read_page(list, rows);
    renew_scroll_bar(CHLIST_WHERE_LIST, rows);
    list->item_count = rows;
    focus_on_current(list);
}

void chlist_page_move(ui_init_list *list, uint8_t direction, uint8_t where, uint8_t rows)
{
    rows = clamp_rows(rows);
    model_where = where;
    const int32_t total = db_get_list_row_count(UI_global_display_mode.sort);
    int32_t start = chlist_page.page_start_index;
    if (direction == CHLIST_PAGE_DOWN_EDGE || direction == CHLIST_PAGE_FORWARD) {
        start = total > start + rows ? start + rows : 0;
    } else if (direction == CHLIST_PAGE_UP_EDGE || direction == CHLIST_PAGE_BACK) {
        if (start - rows >= 0) {
            start -= rows;
        } else {
            const int32_t remainder = total % rows;
            start = remainder != 0 ? total - remainder : total - rows;
            if (start < 0)
                start = 0;
        }
    }
    chlist_page.page_start_index = static_cast<uint16_t>(start);
    read_page(list, rows);
    renew_scroll_bar(where, rows);

    const int fill = chlist_page.list_fill_count;
    int focus = chlist_focus() == CHLIST_NO_FOCUS ? 0 : chlist_focus();
    if (direction == CHLIST_PAGE_DOWN_EDGE) {
        focus = 0;
        for (int i = 0; i < fill; ++i)
            if (row_selectable(list, i)) {
                focus = i;
                break;
            }
    } else if (direction == CHLIST_PAGE_UP_EDGE) {
        focus = fill - 1;
        for (int i = fill - 1; i >= 0; --i)
            if (row_selectable(list, i)) {
                focus = i;
                break;
            }
    } else if (focus >= fill) {
        focus = fill - 1;
    }
    if (focus < 0)
        focus = 0;
    if (focus >= fill)
        focus = fill - 1;
    chlist_set_focus(fill == 0 ? CHLIST_NO_FOCUS : static_cast<uint8_t>(focus));
    if (where == CHLIST_WHERE_GUIDE)
        chlist_epg_page_hook(0, 5, 0, where);
}

void chlist_page_refresh(ui_init_list *list, uint8_t where, uint8_t rows)
{
    model_where = where;
    read_page(list, rows);
    const uint8_t focus = chlist_focus();
    const uint8_t fill = chlist_page.list_fill_count;
    if (fill == 0)
        chlist_set_focus(CHLIST_NO_FOCUS);
    else if (focus == CHLIST_NO_FOCUS || focus >= fill)
        chlist_set_focus(static_cast<uint8_t>(fill - 1));
}

void chlist_group_jump(ui_init_list *list, uint8_t where, uint8_t rows, uint8_t key,
                       uint8_t row_kind)
{
    rows = clamp_rows(rows);
    const uint8_t focus = chlist_focus();
    if (where == CHLIST_WHERE_JUMP) {
        if (focus == CHLIST_NO_FOCUS)
            return;
        uint16_t start = chlist_page.page_start_index;
        uint16_t row = focus;
        db_get_list_row_position(UI_global_display_mode.sort, chlist_page.rows[focus].item, rows,
                                 key == RC_RIGHT ? 1 : 0, row_kind != 0 ? 1 : 0,
                                 static_cast<uint16_t>(chlist_page.page_start_index + focus),
                                 &start, &row);
        chlist_page.page_start_index = start;
        chlist_page.current_index = row;
        read_page(list, rows);
        renew_scroll_bar(CHLIST_WHERE_LIST, rows);
        focus_on_current(list);
        return;
    }
    model_where = where;
    read_page(list, rows);
    renew_scroll_bar(where, rows);
    const uint8_t fill = chlist_page.list_fill_count;
    if (fill == 0)
        chlist_set_focus(CHLIST_NO_FOCUS);
    else if (focus == CHLIST_NO_FOCUS || focus >= fill)
        chlist_set_focus(static_cast<uint8_t>(fill - 1));
}

int chlist_focus_up(ui_init_list *list)
{
    const uint8_t focus = chlist_focus();
    if (focus == CHLIST_NO_FOCUS)
        return 255;
    draw_row(focus, 0);
    for (int row = focus - 1; row >= 0; --row)
        if (row_selectable(list, row)) {
            chlist_set_focus(static_cast<uint8_t>(row));
            draw_row(row, 1);
            return 0;
        }
    chlist_set_focus(static_cast<uint8_t>(list->item_count > 0 ? list->item_count - 1 : 0));
    return 1;
}

int chlist_focus_down(ui_init_list *list)
{
    const uint8_t focus = chlist_focus();
    if (focus == CHLIST_NO_FOCUS)
        return 255;
    draw_row(focus, 0);
    for (int row = focus + 1; row < list->item_count && row < CHLIST_ROWS; ++row)
        if (row_selectable(list, row)) {
            chlist_set_focus(static_cast<uint8_t>(row));
            draw_row(row, 1);
            return 0;
        }
    chlist_set_focus(0);
    return 1;
}

void chlist_set_current_from_row(uint8_t row, uint8_t mode)
{
    if (row >= CHLIST_ROWS || row >= chlist_page.list_fill_count || chlist_page.rows[row].kind != 0)
        return;
    const uint16_t channel = chlist_row_channel(row);
    if (channel == 0xFFFF)
        return;
    set_cur_ch_index(channel);
    if (mode == 1)
        db_set_last_tv_ch(channel);
    else
        db_set_last_radio_ch(channel);
}

void chlist_set_epg_page_fill(chlist_epg_page_fill fill)
{
    epg_fill = fill;
}

void chlist_epg_page_hook(uint32_t /*unused*/, uint8_t count, uint32_t /*arg*/, uint8_t where)
{
    if (where == CHLIST_WHERE_GUIDE && epg_fill)
        epg_fill(chlist_page.rows, chlist_page.list_fill_count, count);
}
