// The recorded-file list's table: loading, sorting, paging and the focus, and the accessors other
// screens read the list's state by.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drv/minta/front/front_key.h"
#include "mw/db/settings.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/pxf/pxf.h"
#include "mw/usb/usb_file.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/popup.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/ui.h"
#include "ui/menu/init_list.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/pvr_list.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

pvr_file_entry pvr_file_table[PVR_LIST_FILES];
pvr_file_entry pvr_page_table[PVR_LIST_PAGE_ROWS];
pvr_list_option pvr_list_options[4];
pvr_list_state pvr_list = [] {
    pvr_list_state s{};
    s.tv_flag = 1;
    s.delete_after_play = DVR_NO_FILE;
    return s;
}();

namespace
{

constexpr int32_t SCROLL_X = 612;
constexpr int32_t SCROLL_Y = 168;
constexpr int32_t SCROLL_H = 207;
constexpr int32_t SCROLL_DEPTH = 10;
constexpr uint8_t SCROLL_COLOUR = 254;
constexpr uint16_t TEXT_USB_BUSY = 107;
constexpr uint16_t NO_VIDEO_PID = 0x1FFF;

uint32_t volume_file_count()
{
    uint32_t count = 0;
    if (drv_fs_get_total_file_num(&count) != 0)
        return 0;
    return count > PVR_LIST_FILES ? PVR_LIST_FILES : count;
}

/// Entry `i` of the table from the volume's file `i`; the two marks start clear.
void read_entry(uint32_t i)
{
    pvr_file_entry &e = pvr_file_table[i];
    char name[64] = {};
    uint32_t start_time = 0, start_date = 0, seconds = 0;
    uint8_t lock = 0, flag = 0;
    drv_fs_get_file_info(static_cast<uint16_t>(i), name, &start_time, &start_date, &seconds, &lock,
                         &flag);
    e = pvr_file_entry{};
    e.file_index = static_cast<uint16_t>(i);
    pvr_copy_name(e.name, name);
    e.start_date = start_date;
    e.start_time = start_time;
    e.duration = seconds;
    e.second_flag = flag;
    e.lock = lock;
}

int pvr_list_cmp_index(const void *a, const void *b)
{
    const auto &x = *static_cast<const pvr_file_entry *>(a);
    const auto &y = *static_cast<const pvr_file_entry *>(b);
    return int(x.file_index) - int(y.file_index);
}

uint8_t fold(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : static_cast<uint8_t>(c);
}

/// Byte by byte over the name, the first character of each folded to a capital only.
int pvr_list_cmp_name(const void *a, const void *b)
{
    const auto &x = *static_cast<const pvr_file_entry *>(a);
    const auto &y = *static_cast<const pvr_file_entry *>(b);
    for (int i = 0; i < PVR_NAME_BYTES; ++i) {
        const uint8_t cx = i == 0 ? fold(x.name[0]) : static_cast<uint8_t>(x.name[i]);
        const uint8_t cy = i == 0 ? fold(y.name[0]) : static_cast<uint8_t>(y.name[i]);
        if (cx != cy)
            return int(cx) - int(cy);
        if (cx == 0)
            return 0;
    }
    return 0;
}

int pvr_list_cmp_date(const void *a, const void *b)
{
    const auto &x = *static_cast<const pvr_file_entry *>(a);
    const auto &y = *static_cast<const pvr_file_entry *>(b);
    const uint32_t dx = x.start_date & 0xFFFF, dy = y.start_date & 0xFFFF;
    if (dx != dy)
        return dx < dy ? -1 : 1;
    if (x.start_time != y.start_time)
        return x.start_time < y.start_time ? -1 : 1;
    return 0;
}

int pvr_list_cmp_duration(const void *a, const void *b)
{
    const auto &x = *static_cast<const pvr_file_entry *>(a);
    const auto &y = *static_cast<const pvr_file_entry *>(b);
    if (x.duration != y.duration)
        return x.duration < y.duration ? -1 : 1;
    return 0;
}

/// The focus on the Vela list and in the structure; 255 leaves the list without one.
void set_list_focus(ui_init_list *list)
{
    if (list)
        list->initial_focus = pvr_list.focus_row;
    if (init_list_object)
        init_list_object->focus = pvr_list.focus_row;
}

void clamp_focus()
{
    if (pvr_list.focus_row != PVR_LIST_NO_FOCUS && pvr_list.focus_row >= pvr_list.rows_on_page)
        pvr_list.focus_row = pvr_list.rows_on_page ? pvr_list.rows_on_page - 1 : 0;
    if (pvr_list.file_count == 0 || pvr_list.rows_on_page == 0)
        pvr_list.focus_row = PVR_LIST_NO_FOCUS;
}

/// Texts, focus, the panel: what follows every change of page or focus.
void show_page(ui_init_list *list)
{
    clamp_focus();
    set_list_focus(list);
    pvr_list_fill_rows(list, pvr_list.rows_on_page);
    update_init_list(INIT_LIST_UPDATE_ALL);
    pvr_list_draw_info();
}

} // namespace

void pvr_copy_name(char (&out)[PVR_NAME_BYTES], const char *name)
{
    std::memset(out, 0, sizeof out);
    const size_t length = name ? strnlen(name, sizeof out - 1) : 0;
    if (length)
        std::memcpy(out, name, length);
}

// ---- Loading, sorting and paging

uint8_t pvr_list_sort_order()
{
    return pvr_list_options[PVR_OPTION_SORT].selected;
}

void pvr_list_load_and_sort(uint8_t order)
{
    const uint32_t count = volume_file_count();
    for (uint32_t i = 0; i < count; ++i)
        read_entry(i);
    using comparator = int (*)(const void *, const void *);
    static constexpr comparator COMPARATORS[] = {pvr_list_cmp_index, pvr_list_cmp_name,
                                                 pvr_list_cmp_date, pvr_list_cmp_duration};
    const uint32_t valid = pvr_list.file_count < count ? pvr_list.file_count : count;
    if (order < 4)
        std::qsort(pvr_file_table, valid, sizeof(pvr_file_entry), COMPARATORS[order]);
}

void pvr_list_page_copy()
{
    if (pvr_list.page_start >= pvr_list.file_count)
        pvr_list.page_start = 0;
    const uint32_t left = pvr_list.file_count - pvr_list.page_start;
    pvr_list.rows_on_page = static_cast<uint8_t>(left < PVR_LIST_PAGE_ROWS ? left : 8);
    for (int r = 0; r < pvr_list.rows_on_page; ++r)
        pvr_page_table[r] = pvr_file_table[pvr_list.page_start + r];
}

void pvr_list_fill_rows(ui_init_list *list, uint8_t rows_on_page)
{
    if (!list)
        return;
    for (int r = 0; r < PVR_LIST_PAGE_ROWS; ++r) {
        list->value_kind[r] = INIT_LIST_PLAIN;
        list->value_count[r] = 1;
        list->current[r] = 0;
        if (r < rows_on_page) {
            std::snprintf(list->item_title[r], INIT_LIST_TITLE_BYTES, "%s", pvr_page_table[r].name);
            std::snprintf(list->value[r][0], INIT_LIST_VALUE_BYTES, "%u",
                          static_cast<unsigned>(pvr_list.page_start + r + 1));
            list->skip[r] = 0;
        } else {
            std::snprintf(list->item_title[r], INIT_LIST_TITLE_BYTES, " ");
            std::snprintf(list->value[r][0], INIT_LIST_VALUE_BYTES, " ");
            list->skip[r] = 1;
        }
    }
}

void pvr_list_rebuild_scroll_bar()
{
    delete_osd_scroll_bar();
    init_osd_scroll_bar(SCROLL_X, SCROLL_Y, SCROLL_H, PVR_LIST_PAGE_ROWS,
                        static_cast<int32_t>(pvr_list.file_count), SCROLL_DEPTH, SCROLL_COLOUR);
    update_osd_scroll_bar(static_cast<int32_t>(pvr_list.page_start));
}

void pvr_list_reload(ui_init_list *list, uint8_t order, int create)
{
    pvr_list_load_and_sort(order);
    pvr_list_page_copy();
    if (list)
        list->item_count = PVR_LIST_PAGE_ROWS;
    if (pvr_list.file_count == 0 || pvr_list.rows_on_page == 0) {
        pvr_list.focus_row = PVR_LIST_NO_FOCUS;
        pvr_list.rows_on_page = 0;
        pvr_list.page_start = 0;
    }
    set_list_focus(list);
    pvr_list_fill_rows(list, pvr_list.rows_on_page);
    if (create)
        pvr_list_create_regions(br_region_chain_ptr);
    pvr_list_rebuild_scroll_bar();
}

void pvr_list_page_turn(ui_init_list *list, uint8_t key)
{
    const uint32_t count = pvr_list.file_count;
    if (key == RC_DOWN || key == RC_PAGE_UP) {
        pvr_list.page_start += PVR_LIST_PAGE_ROWS;
        if (count <= pvr_list.page_start)
            pvr_list.page_start = 0;
    } else if (pvr_list.page_start >= PVR_LIST_PAGE_ROWS) {
        pvr_list.page_start -= PVR_LIST_PAGE_ROWS;
    } else {
        // Back from the first page: the last one, which a whole count of pages makes full.
        const uint32_t last = count / PVR_LIST_PAGE_ROWS * PVR_LIST_PAGE_ROWS;
        pvr_list.page_start = count % PVR_LIST_PAGE_ROWS == 0 && count >= PVR_LIST_PAGE_ROWS
                                  ? count - PVR_LIST_PAGE_ROWS
                                  : last;
    }
    pvr_list_page_copy();
    pvr_list_rebuild_scroll_bar();
    if (key == RC_DOWN)
        pvr_list.focus_row = 0;
    else if (key == RC_UP)
        pvr_list.focus_row = pvr_list.rows_on_page ? pvr_list.rows_on_page - 1 : 0;
    show_page(list);
}

namespace
{

int move_focus(Vela_List *list, int step)
{
    if (!list || pvr_list.focus_row == PVR_LIST_NO_FOCUS)
        return PVR_LIST_NO_FOCUS;
    const int from = pvr_list.focus_row;
    Vela_List_Draw_Row(list, from, 0);
    for (int row = from + step; row >= 0 && row < list->row_count; row += step) {
        if (list->rows[row] && list->rows[row]->skip == 0) {
            pvr_list.focus_row = static_cast<uint8_t>(row);
            list->focus = row;
            Vela_List_Draw_Row(list, row, 1);
            return 0;
        }
    }
    pvr_list.focus_row = static_cast<uint8_t>(step < 0 ? list->row_count - 1 : 0);
    list->focus = pvr_list.focus_row;
    return 1;
}

} // namespace

int pvr_list_focus_up(Vela_List *list)
{
    return move_focus(list, -1);
}

int pvr_list_focus_down(Vela_List *list)
{
    return move_focus(list, 1);
}

void pvr_list_refresh_count(ui_init_list *list)
{
    const uint32_t count = volume_file_count();
    const uint32_t old = pvr_list.file_count;
    if (count != old) {
        pvr_list.file_count = count;
        pvr_list_load_and_sort(PVR_SORT_NONE);
        const uint32_t focused = pvr_list.page_start +
                                 (pvr_list.focus_row == PVR_LIST_NO_FOCUS ? 0 : pvr_list.focus_row);
        if (count + 1 == old) {
            if (pvr_list.page_start > 0 && pvr_list.focus_row == 0) {
                pvr_list.page_start -= PVR_LIST_PAGE_ROWS;
                pvr_list.focus_row = PVR_LIST_PAGE_ROWS - 1;
            } else if (focused == count && pvr_list.focus_row != PVR_LIST_NO_FOCUS &&
                       pvr_list.focus_row > 0) {
                --pvr_list.focus_row;
            }
        } else if (count < old && focused >= count && count > 0) {
            pvr_list.page_start = (count - 1) / PVR_LIST_PAGE_ROWS * PVR_LIST_PAGE_ROWS;
            pvr_list.focus_row = static_cast<uint8_t>((count - 1) % PVR_LIST_PAGE_ROWS);
        }
    }
    // The first recording that appears in an empty list takes the focus.
    if (pvr_list.file_count != 0 && pvr_list.focus_row == PVR_LIST_NO_FOCUS)
        pvr_list.focus_row = 0;
    set_list_focus(list);
    pvr_list_reload(list, pvr_list_sort_order(), 0);
    clamp_focus();
    set_list_focus(list);
}

void pvr_list_resort_keep_focus(ui_init_list *list, uint8_t order)
{
    const pvr_file_entry *focused = pvr_list_focused();
    const bool had_focus = focused != nullptr;
    pvr_file_entry kept{};
    if (focused)
        kept = *focused;
    pvr_list_load_and_sort(order);
    if (had_focus) {
        for (uint32_t i = 0; i < pvr_list.file_count; ++i) {
            const pvr_file_entry &e = pvr_file_table[i];
            if (e.start_time == kept.start_time && e.start_date == kept.start_date &&
                e.duration == kept.duration) {
                pvr_list.page_start = i / PVR_LIST_PAGE_ROWS * PVR_LIST_PAGE_ROWS;
                pvr_list.focus_row = static_cast<uint8_t>(i % PVR_LIST_PAGE_ROWS);
                break;
            }
        }
    }
    pvr_list_page_copy();
    pvr_list_rebuild_scroll_bar();
    show_page(list);
}

pvr_file_entry *pvr_list_focused()
{
    if (pvr_list.focus_row >= pvr_list.rows_on_page)
        return nullptr;
    return &pvr_page_table[pvr_list.focus_row];
}

uint32_t pvr_list_focused_index()
{
    return pvr_list.page_start + (pvr_list.focus_row == PVR_LIST_NO_FOCUS ? 0 : pvr_list.focus_row);
}

int pvr_list_resume_possible()
{
    return pvr_list.last_play_minutes != pvr_list.focused_duration ? 1 : 0;
}

int pvr_usb_busy_check()
{
    if (!usb_is_hdd_busy())
        return 0;
    kernel::printf("can't play , because usb used by hdd\n");
    osd_popup_open(OSD_POPUP_ICON_MESSAGE, reinterpret_cast<uint32_t>(pvr_list_handler), 3000,
                   br_region_chain_ptr, 200, 1, ui_text_table(TEXT_USB_BUSY), nullptr, 0,
                   VELA_POPUP_CENTRED);
    return 1;
}

// ---- The accessors

int media_list_get_type()
{
    return pvr_list_options[PVR_OPTION_MODE].selected;
}

void media_list_set_type(int type)
{
    pvr_list_options[PVR_OPTION_MODE].selected = static_cast<uint8_t>(type);
}

uint32_t pvr_list_get_file_count()
{
    return pvr_list.file_count;
}

void pvr_play_set_file_name(const char *name)
{
    pvr_copy_name(pvr_list.play_name, name);
}

const char *pvr_play_get_file_name()
{
    return pvr_list.play_name;
}

void pvr_play_set_file_index(uint16_t index)
{
    pvr_list.play_file_index = index;
}

uint16_t pvr_play_get_file_index()
{
    return pvr_list.play_file_index;
}

void pvr_play_set_tv_flag(uint16_t video_pid)
{
    pvr_list.tv_flag = video_pid == NO_VIDEO_PID ? 0 : 1;
}

uint8_t pvr_play_get_tv_flag()
{
    return pvr_list.tv_flag;
}

void pvr_list_set_replay_flag(uint8_t flag)
{
    pvr_list.replay_flag = flag;
}

uint8_t pvr_list_get_replay_flag()
{
    return pvr_list.replay_flag;
}

uint16_t pvr_play_get_display_number()
{
    if (pvr_list_sort_order() != PVR_SORT_NONE)
        return static_cast<uint16_t>(pvr_list_focused_index());
    return pvr_list.play_file_index;
}

void pvr_list_set_focus_row(int row)
{
    pvr_list.focus_row = static_cast<uint8_t>(row);
}

void pvr_list_set_page_start(int start)
{
    pvr_list.page_start = static_cast<uint8_t>(start);
}
