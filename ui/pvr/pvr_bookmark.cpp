// The bookmark pop-up "Marker Processing" over the playback screen: the open recording's
// bookmarks in slot order, OK jumps to the focused one, RED deletes it, digits pick one.
#include <cstdio>
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/common/util/endian.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/play/play.h"
#include "mw/pxf/pxf.h"
#include "platform/kernel/kernel.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/popup.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/live.h"
#include "ui/pvr/mini_menu.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/pvr_play.h"
#include "ui/vela/vela.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr int PAGE_ROWS = 5;
// Rows are 26 pixels high at a pitch of 30, so 4 pixels stay free between them. With five rows the
// last covers y 212 to 238, inside a frame that ends at 60 + 190 = 250.
constexpr int32_t X = 60, Y = 60, W = 270, ROW_H = 30, ITEM_H = 26, FIRST_ROW_Y = 92;
constexpr int32_t FRAME_DEPTH = 5, ITEM_DEPTH = 6;
constexpr int BANNER_PASSES = 25;
// The header holds a 32-bit big-endian count at FH_BOOKMARKS, followed by PVR_BOOKMARKS positions
// of 4 bytes; slot 2 is at FH_BOOKMARKS + 12. A position of 0 means an empty slot.
constexpr uint32_t FH_BOOKMARK_TABLE = FH_BOOKMARKS + 4;

constexpr uint16_t TEXT_TITLE = 476, TEXT_JUMP = 408, TEXT_DELETE = 195, TEXT_INDEX = 379;
constexpr uint8_t COLOUR_FOCUS = 248, COLOUR_ROW = 17, COLOUR_FOCUS_TEXT = 252, COLOUR_TEXT = 70,
                  COLOUR_TITLE = 100, COLOUR_LEGEND = 54;

// A non-null `items` is what makes the pop-up count as open. `marks` is all zero except while
// delete_focused() runs.
struct bookmark_popup {
    Vela_Region *frame;
    Vela_Region *legend;
    Vela_Region **items; ///< rows-per-page regions, from the heap
    int item_count;      ///< regions in `items`
    dvr_play_ctrl *control;
    uint32_t passes;
    uint8_t marks[PVR_BOOKMARKS];
};
bookmark_popup popup;

void update()
{
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

uint8_t *header()
{
    pxf_file_handle *file = popup.control ? popup.control->file : nullptr;
    return file ? file->header : nullptr;
}

// Milliseconds, on the same scale as the file's cur_ms. 0 stands both for an empty slot and for a
// slot or header that does not exist.
uint32_t position_of(int slot)
{
    const uint8_t *h = header();
    return h && slot >= 0 && slot < PVR_BOOKMARKS ? be32(h + FH_BOOKMARK_TABLE + 4 * slot) : 0;
}

// A failed write is only reported; the changed header stays in memory.
void write_header()
{
    if (popup.control && popup.control->file && drv_fs_fwrite_header(popup.control->file) != 0)
        kernel::printf("Error: play index: drv_fs_fwrite_header() \n");
}

Vela_Region *make(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth)
{
    Vela_Region *r = Vela_GR_Create_Region(x, y, w, h, depth, 0, br_region_chain_ptr);
    if (r) {
        r->visible = 1;
        r->blend = VELA_BLEND_OPAQUE;
    }
    return r;
}

void framed(Vela_Region *r)
{
    Vela_GR_Draw_Bitmap_Rectangle(0, 0, r->w, r->h, r, &popup_corner_top_left,
                                  &popup_corner_top_right, &popup_corner_bottom_left,
                                  &popup_corner_bottom_right);
}

bool scrolls()
{
    return mini_menu_page.total > PAGE_ROWS;
}

void draw_rows()
{
    for (int row = 0; row < mini_menu_page.per_page; ++row)
        osd_index_draw_row(row, row == mini_menu_page.row ? 1 : 0);
}

// The deletion packs the table, so the next bookmark slides into the focused slot and the index
// can stay. The rest repairs the page: the index steps back if the last bookmark went, then the
// pop-up is either rebuilt at another size or redrawn in place.
void delete_focused()
{
    mini_menu_paging &page = mini_menu_page;
    popup.marks[page.index] = 1;
    osd_index_delete_marked(popup.marks, popup.control);
    // back_to_playback() deletes by the same marks, so a mark left here would also take the
    // bookmark that has just moved into this slot.
    popup.marks[page.index] = 0;
    --page.total;
    if (page.total == 0) {
        // The next pass closes the pop-up.
        ui_ring_put_key(RC_EXIT);
        return;
    }
    if (page.index == page.total)
        --page.index;
    // From six bookmarks to five the scroll bar goes and the rows widen; below five a row goes and
    // the frame gets shorter. Both change region sizes, so the regions are made anew.
    if (page.total < PAGE_ROWS + 1) {
        osd_index_popup_close();
        // Five bookmarks still fill five rows; with four left, per_page drops to 4 and equals the
        // total.
        if (page.total != PAGE_ROWS)
            --page.per_page;
        page.top = 0;
        page.row = page.index % page.per_page;
        osd_index_popup_draw();
        return;
    }
    // The window moves up only when it would pass the last bookmark; the focus stays on the
    // bookmark that took the deleted one's place.
    if (page.top > 0 && page.top + page.per_page > page.total)
        --page.top;
    // Example: 7 bookmarks, top 2, the last one (index 6) deleted. Total is 6, index 5 and top 1,
    // so the focus is on row 4 again.
    page.row = page.index - page.top;
    draw_rows();
    update_osd_scroll(static_cast<uint8_t>(page.top));
    update();
}

// The jump is relative: a distance in milliseconds and a direction, 1 forward and 0 back. A
// bookmark at 90000 with playback at 60000 gives 30000 forward.
void jump_to_focused()
{
    pxf_file_handle *file = popup.control ? popup.control->file : nullptr;
    if (!file)
        return;
    const uint32_t t = position_of(mini_menu_page.index), p = file->cur_ms;
    if (t == p)
        return;
    // Both values are unsigned, so the smaller is taken from the larger and the sign travels as
    // the flag.
    if (t > p)
        zel_dvr_set_play_action(PLAY_ACTION_JUMP, t - p, 1);
    else
        zel_dvr_set_play_action(PLAY_ACTION_JUMP, p - t, 0);
    pvr_play_banner_update(1, 1, popup.control);
}

void pick(uint8_t key)
{
    mini_menu_paging &page = mini_menu_page;
    // per_page is the divisor below and must not be 0.
    if (page.total == 0 || page.per_page == 0)
        return;
    // Keys 1 to 9 mean index 0 to 8 and key 0 means the tenth bookmark. A number past the end
    // picks the last one.
    int index = key == 0 ? 9 : key - 1;
    if (index >= page.total)
        index = page.total - 1;
    // The window snaps to a multiple of per_page: with 10 bookmarks, key 7 gives index 6, row 1
    // and top 5.
    page.index = index;
    page.row = index % page.per_page;
    page.top = index - page.row;
    // The jump follows on the next pass.
    ui_ring_put_key(RC_OK);
    draw_rows();
    if (scrolls())
        update_osd_scroll(static_cast<uint8_t>(page.top));
    update();
}

void page_key(uint8_t key)
{
    // Read before the key is applied, because the row that loses the focus has to be redrawn
    // plain.
    const int before = mini_menu_page.row;
    const int result = mini_menu_page_key(key);
    // 128 means the window moved and its rows need new text; 130 means the focus moved inside it,
    // so two rows are enough. Other results draw nothing.
    if (result == 128) {
        draw_rows();
        update_osd_scroll(static_cast<uint8_t>(mini_menu_page.top));
    } else if (result == 130) {
        osd_index_draw_row(before, 0);
        osd_index_draw_row(mini_menu_page.row, 1);
    }
    update();
}

void back_to_playback()
{
    // With no mark set this returns without writing the header.
    osd_index_delete_marked(popup.marks, popup.control);
    std::memset(popup.marks, 0, sizeof popup.marks);
    osd_index_popup_close();
    update();
    ui_switch_screen(pvr_play_handler, 0);
}

} // namespace

// Counts the non-zero slots and ignores the stored count, so gaps in the table do no harm. A null
// header gives 0.
int pvr_bookmark_count(const uint8_t *file_header)
{
    int n = 0;
    for (int slot = 0; file_header && slot < PVR_BOOKMARKS; ++slot)
        if (be32(file_header + FH_BOOKMARK_TABLE + 4 * slot) != 0)
            ++n;
    return n;
}

// Opens the pop-up on the first bookmark. Returns 0 when there is no header or the row array could
// not be allocated.
int osd_index_delete_action(dvr_play_ctrl *control)
{
    popup.control = control;
    popup.passes = 0;
    uint8_t *h = header();
    if (!h)
        return 0;
    const uint32_t count = be32(h + FH_BOOKMARKS);
    const int n = pvr_bookmark_count(h);
    // The stored count is brought in line with the slots, for example 4 stored but 3 filled
    // becomes 3. osd_index_delete_marked() counts this field down and stops at 0, so it relies on
    // the match.
    if (count != static_cast<uint32_t>(n)) {
        kernel::printf("warning : osd_index_delete_action: index num mismatch: %d, %d\n",
                       static_cast<int>(count), n);
        put_be32(h + FH_BOOKMARKS, static_cast<uint32_t>(n));
        write_header();
    }
    mini_menu_page.total = static_cast<uint8_t>(n);
    mini_menu_page.per_page = static_cast<uint8_t>(n < PAGE_ROWS ? n : PAGE_ROWS);
    mini_menu_page.index = mini_menu_page.row = mini_menu_page.top = 0;
    osd_index_popup_draw();
    return popup.items ? 1 : 0;
}

// Needs mini_menu_page filled in beforehand. It overwrites the region pointers, so an open pop-up
// must be closed first, as delete_focused() does.
void osd_index_popup_draw()
{
    const int rows = mini_menu_page.per_page;
    popup.frame = make(X, Y, W, ROW_H * rows + 40, FRAME_DEPTH);
    popup.legend = make(X, ROW_H * rows + 102, W, 30, FRAME_DEPTH);
    const bool bar = scrolls();
    // The bar spans the rows exactly: from 92, 146 pixels for five rows, to the last row's lower
    // edge at 238.
    if (bar)
        init_osd_scroll(66, FIRST_ROW_Y, 12, ROW_H * rows - 4, ITEM_DEPTH, mini_menu_page.total,
                        PAGE_ROWS);
    popup.items = static_cast<Vela_Region **>(kernel::malloc(rows * sizeof(Vela_Region *)));
    // Closing removes the frame and legend made above. `items` stays null, which the handler
    // answers by going back on the next key.
    if (!popup.items) {
        kernel::printf("malloc error in Index_Del_Item_Region_ptr\n");
        osd_index_popup_close();
        return;
    }
    popup.item_count = rows;
    // The scroll bar takes 14 pixels on the left; the right edge stays at 318 either way (84 + 234
    // or 70 + 248).
    for (int i = 0; i < rows; ++i)
        popup.items[i] =
            make(bar ? 84 : 70, FIRST_ROW_Y + ROW_H * i, bar ? 234 : 248, ITEM_H, ITEM_DEPTH);
    if (popup.frame) {
        framed(popup.frame);
        Vela_GR_Put_Str_Width(0, 5, ui_text_table(TEXT_TITLE), COLOUR_TITLE, popup.frame,
                              VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE, W);
    }
    if (bar)
        update_osd_scroll(static_cast<uint8_t>(mini_menu_page.top));
    draw_rows();
    if (popup.legend) {
        framed(popup.legend);
        char text[64];
        std::snprintf(text, sizeof text, "OK - %s  ", ui_text_table(TEXT_JUMP));
        Vela_GR_Put_Str(10, 2, text, COLOUR_LEGEND, popup.legend, VELA_DEFAULT_FONT);
        // The label's width depends on the language, so the red key and its text are placed after
        // the measured width.
        const int32_t w = dvb_text_get_width(text);
        Vela_GR_Put_Bitmap(w + 20, 7, popup.legend, &keyboard_key_red);
        std::snprintf(text, sizeof text, "- %s", ui_text_table(TEXT_DELETE));
        Vela_GR_Put_Str(w + 41, 2, text, COLOUR_LEGEND, popup.legend, VELA_DEFAULT_FONT);
    }
    update();
}

// Rows that do not exist or got no region are skipped, so callers need not check. The fill wipes
// the old text before the new is drawn.
void osd_index_draw_row(int row, uint8_t focused)
{
    if (!popup.items || row < 0 || row >= popup.item_count || !popup.items[row])
        return;
    Vela_Region *r = popup.items[row];
    Vela_GR_Draw_Rectangle(r, 0, 0, r->w, ITEM_H, focused ? COLOUR_FOCUS : COLOUR_ROW);
    const int slot = mini_menu_page.top + row;
    // 3725000 ms is 3725 s, shown as 01:02:05.
    const uint32_t seconds = position_of(slot) / 1000;
    char text[64];
    std::snprintf(text, sizeof text, "%d. %s - %02u:%02u:%02u", slot + 1, ui_text_table(TEXT_INDEX),
                  static_cast<unsigned>(seconds / 3600), static_cast<unsigned>(seconds / 60 % 60),
                  static_cast<unsigned>(seconds % 60));
    Vela_GR_Put_Str(10, 3, text, focused ? COLOUR_FOCUS_TEXT : COLOUR_TEXT, r, VELA_DEFAULT_FONT);
}

// Also works on a half-built or already closed pop-up, since the pointers are tested here and
// cleared afterwards.
void osd_index_popup_close()
{
    if (popup.items) {
        for (int i = 0; i < popup.item_count; ++i)
            if (popup.items[i])
                Vela_GR_Delete_Region(popup.items[i], br_region_chain_ptr);
        kernel::free(popup.items);
        popup.items = nullptr;
    }
    popup.item_count = 0;
    // Not tied to scrolls(): delete_focused() has lowered the total by now, so scrolls() may say
    // no while the bar is still there.
    delete_osd_scroll();
    if (popup.frame)
        Vela_GR_Delete_Region(popup.frame, br_region_chain_ptr);
    if (popup.legend)
        Vela_GR_Delete_Region(popup.legend, br_region_chain_ptr);
    popup.frame = popup.legend = nullptr;
    update();
}

int osd_index_popup_is_open()
{
    return popup.items ? 1 : 0;
}

// Works in two steps, clearing the marked slots and then closing the gaps, and writes the header
// once at the end. The marks are left for the caller to clear.
void osd_index_delete_marked(uint8_t marks[PVR_BOOKMARKS], dvr_play_ctrl *control)
{
    pxf_file_handle *file = control ? control->file : nullptr;
    uint8_t *h = file ? file->header : nullptr;
    if (!h)
        return;
    uint8_t *table = h + FH_BOOKMARK_TABLE;
    int deleted = 0;
    for (int slot = 0; slot < PVR_BOOKMARKS; ++slot) {
        const uint32_t count = be32(h + FH_BOOKMARKS);
        // Stops before the count could wrap below 0.
        if (count == 0)
            break;
        if (marks[slot] != 1 || be32(table + 4 * slot) == 0)
            continue;
        put_be32(table + 4 * slot, 0);
        put_be32(h + FH_BOOKMARKS, count - 1);
        ++deleted;
        kernel::printf("play index delete %d th, remain index num = %d\n", slot,
                       static_cast<int>(count - 1));
    }
    if (deleted == 0)
        return;
    kernel::printf("save index information delete cnt = %d\n", deleted);
    // The rows read slots 0 to total - 1 directly, so the table must have no gaps. Pulling up the
    // nearest later position keeps the order: 10, 0, 30, 40 becomes 10, 30, 40, 0.
    for (int slot = 0; slot < PVR_BOOKMARKS; ++slot) {
        if (be32(table + 4 * slot) != 0)
            continue;
        for (int later = slot + 1; later < PVR_BOOKMARKS; ++later) {
            const uint32_t position = be32(table + 4 * later);
            if (position != 0) {
                put_be32(table + 4 * slot, position);
                put_be32(table + 4 * later, 0);
                break;
            }
        }
    }
    if (drv_fs_fwrite_header(file) != 0)
        kernel::printf("Error: play index: drv_fs_fwrite_header() \n");
}

// Handles at most one message a pass; keys that delete_focused() and pick() queue are therefore
// handled on a later pass.
void osd_index_popup_handler()
{
    if (!popup.control)
        popup.control = zel_dvr_get_play_control();
    // Tested before the keys, because they act on a playback that may have ended since the last
    // pass.
    if (zel_dvr_get_play_mode() == DVR_PLAY_NONE) {
        pvr_popup_message(PVR_POPUP_PLAYBACK_STOPPED, 0);
        pvr_play_banner_destroy(popup.control);
        osd_index_popup_close();
        update();
        osd_set_tv_refresh(1);
        ui_switch_screen(livetv_handler, 0);
        return;
    }
    // Placed before the queue test so that the banner keeps refreshing while no key arrives.
    if (++popup.passes % BANNER_PASSES == 0)
        pvr_play_banner_update(1, 1, popup.control);
    if (ui_ring_count() == 0)
        return;
    ui_msg message;
    ui_ring_get(&message);
    // Other messages are taken off the queue and dropped.
    if (message.code != MSG_UI_KEY)
        return;
    const uint8_t key = static_cast<uint8_t>(message.p1 & 0xFF);
    if (!popup.items) {
        // Without its rows the pop-up cannot work: any key goes back.
        back_to_playback();
        return;
    }
    switch (key) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        pick(key);
        break;
    case RC_UP:
    case RC_DOWN:
        page_key(key);
        break;
    case RC_OK:
        jump_to_focused();
        break;
    case RC_RED:
        delete_focused();
        break;
    case RC_EXIT:
    case RC_PAGE_UP:
        back_to_playback();
        break;
    default:
        break;
    }
}
