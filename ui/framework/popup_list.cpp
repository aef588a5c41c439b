// The selection pop-up list: its pages, the colour-key cycle, its key handler and its answers.
#include "ui/framework/popup_list.h"

#include <cstring>

#include "drv/minta/front/front_key.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/scroll_bar.h"
#include "ui/menu/init_list.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

// Shows the strings of popup_list in a framed box and turns remote-control keys into one answer
// message for the opener. popup_list_open() copies the count and focus into the shared state pl,
// builds the regions and stores the current screen's handler in the return slot.
// popup_list_handler() then takes one ring message per call, and either moves the focus or posts
// an answer and closes, which switches back to the stored handler. Texts and answer values are
// read from popup_list while the list is open, so they must stay unchanged until it closes.
popup_list_items popup_list;

namespace
{

constexpr int PAGE = 5;
// Result of cycle() for a key that is not in the context's cycle; it goes out in the answer like a
// colour.
constexpr uint8_t NO_COLOUR = 255;
// The frame and, above it, the item area; the scroll bar (track and thumb) lies above both, since
// the frame's filled inside would hide anything below it.
constexpr int32_t FRAME_DEPTH = 250;
constexpr int32_t SCROLL_BAR_DEPTH = FRAME_DEPTH + 2;

// State of the one open list. saved_focus is the focus at opening, put back on cancel; context_key
// is the colour the left and right keys step from; return_slot holds one handler, so lists cannot
// be nested.
struct list_state {
    int focus, saved_focus;
    int count;
    uint8_t colour;
    uint8_t last_key;
    uint8_t context;
    uint8_t context_key;
    bool scroll_bar;
    Vela_Region *frame, *area;
    ui_screen_handler return_slot;
    bool slot_full;
};

list_state pl;

// Gives null when no region could be created, so callers test the result before drawing.
Vela_Region *make(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth)
{
    Vela_Region *region = Vela_GR_Create_Region(x, y, w, h, depth, 0, br_region_chain_ptr);
    if (region) {
        region->visible = 1;
        region->blend = VELA_BLEND_OPAQUE;
    }
    return region;
}

void draw_page()
{
    Vela_Region *area = pl.area;
    if (!area)
        return;
    const int32_t row_height = area->h / PAGE;
    // Integer division gives the first item of the focused page: focus 7 gives first 5, and the
    // highlight lies on row 7 % 5 = 2.
    const int first = pl.focus / PAGE * PAGE;
    Vela_GR_Draw_Rectangle(area, 0, 0, area->w, area->h, 254);
    Vela_GR_Draw_Rectangle(area, 0, (pl.focus % PAGE) * row_height + 2, area->w, row_height, 139);
    for (int k = 0; k < PAGE && first + k < pl.count; ++k) {
        const bool focused = first + k == pl.focus;
        Vela_GR_Put_Str_Width(0, k * row_height + 4, popup_list.text[first + k], focused ? 252 : 70,
                              area, VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE, area->w);
    }
}

// Removes the list and hands the keys back to the opener. It pops the return slot, so it must run
// once for each popup_list_open().
void close()
{
    if (pl.scroll_bar)
        delete_osd_scroll_bar();
    pl.scroll_bar = false;
    Vela_Region **regions[] = {&pl.frame, &pl.area};
    for (Vela_Region **region : regions) {
        if (*region)
            Vela_GR_Delete_Region(*region, br_region_chain_ptr);
        *region = nullptr;
    }
    Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    ui_switch_screen(help_pop_process_function_ptr(), 0);
}

// The colour key that follows (step 1) or precedes (step -1) `key` in the context's cycle.
uint8_t cycle(uint8_t key, int step)
{
    static const uint8_t channel_list[] = {RC_BLUE, RC_WHITE, RC_RED, RC_GREEN};
    static const uint8_t recordings[] = {RC_RED, RC_YELLOW, RC_BLUE};
    static const uint8_t mp3[] = {RC_RED, RC_GREEN, RC_YELLOW, RC_BLUE};
    const uint8_t *keys = channel_list;
    int n = 4;
    if (pl.context == WM_PVR_LIST) {
        keys = recordings;
        n = 3;
    } else if (pl.context == WM_MP3_LIST) {
        keys = mp3;
    }
    // Adding n keeps the index from going negative: in the channel list, one step back from
    // RC_BLUE (index 0) gives (0 - 1 + 4) % 4 = 3, RC_GREEN.
    for (int i = 0; i < n; ++i)
        if (keys[i] == key)
            return keys[(i + step + n) % n];
    return NO_COLOUR;
}

bool colour_context()
{
    return pl.context == WM_CHANNEL_LIST || pl.context == WM_PVR_LIST || pl.context == WM_MP3_LIST;
}

bool ignored_colour(uint8_t key)
{
    if (pl.context == WM_PVR_LIST)
        return key == RC_GREEN || key == RC_WHITE;
    if (pl.context == WM_MP3_LIST)
        return key == RC_WHITE;
    return false;
}

// Takes 1, -1, PAGE or -PAGE; any other value would act as PAGE. Needs at least one item, which
// the handler checks before calling.
void move(int step_rows)
{
    const int last = pl.count - 1;
    int f = pl.focus;
    if (step_rows == -1) {
        f = f == 0 ? last : f - 1;
    } else if (step_rows == 1) {
        f = f == last ? 0 : f + 1;
    } else if (step_rows == -PAGE) {
        f -= PAGE;
        if (f < 0) {
            // Paging back from the first page goes to the same row of the last page, or to the
            // last item if that row is empty. With 12 items, focus 1 goes to 10 + 1 = 11, and
            // focus 3 would give 13, so it also becomes 11.
            const int row = pl.focus % PAGE;
            f = last / PAGE * PAGE + row;
            if (f > last)
                f = last;
        }
    } else {
        f += PAGE;
        // Past the end, a short last page takes the focus to its last item; from the last page it
        // wraps to the same row of the first. With 12 items, 8 goes to 13, which lies on the last
        // page, so 11; 11 goes to 16, beyond it, so 1.
        if (f > last)
            f = f / PAGE == last / PAGE ? last : pl.focus % PAGE;
    }
    pl.focus = f;
    draw_page();
    if (pl.scroll_bar)
        update_osd_scroll_bar(pl.focus);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

} // namespace

int popup_list_fill_from_item(int item)
{
    if (item < 0 || item >= init_list.item_count || item >= INIT_LIST_ITEMS ||
        init_list.value_count[item] == 0)
        return 0;
    // A longer value list is cut to what popup_list can hold. The early return above leaves the
    // old contents in place.
    const int count = init_list.value_count[item] > POPUP_LIST_ITEMS ? POPUP_LIST_ITEMS
                                                                     : init_list.value_count[item];
    for (int i = 0; i < count; ++i) {
        std::memcpy(popup_list.text[i], init_list.value[item][i], POPUP_LIST_ITEM_BYTES);
        // The copy takes a fixed number of bytes, so the last one is forced to zero: at most 29
        // characters remain.
        popup_list.text[i][POPUP_LIST_ITEM_BYTES - 1] = 0;
        popup_list.value[i] = static_cast<uint32_t>(i);
    }
    popup_list.count = static_cast<uint32_t>(count);
    return 1;
}

void popup_list_set_context(uint8_t where_menu, uint8_t colour_key)
{
    pl.context = where_menu;
    // Other contexts leave the old colour key standing; it is not read there.
    if (colour_context())
        pl.context_key = colour_key;
}

void popup_list_open(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t placement, int initial,
                     uint8_t colour)
{
    pl.count =
        static_cast<int>(popup_list.count > POPUP_LIST_ITEMS ? POPUP_LIST_ITEMS : popup_list.count);
    // An initial index outside the list falls back to the first item, also when the list is empty.
    pl.focus = pl.saved_focus = initial < 0 || initial >= pl.count ? 0 : initial;
    pl.colour = colour;
    switch (placement) {
    case 0:
        y += 34;
        break;
    case 1:
        y = y - 38 - h;
        break;
    case 2:
        x = x - 8 - w;
        break;
    case 3:
        x = x + 4 + w;
        break;
    case 4:
        x = (712 - w) / 2;
        y = (568 - h) / 2;
        break;
    default:
        break;
    }
    pl.scroll_bar = pl.count > PAGE;
    // The box loses two pixels on the left and keeps its right edge. The bar is 10 wide and starts
    // 14 before that edge, which leaves the frame's 4-pixel border free; the item area, 18
    // narrower than the box, ends where the bar begins.
    if (pl.scroll_bar) {
        x += 2;
        w -= 2;
        init_osd_scroll_bar(x + w - 14, y + 4, h - 8, PAGE, pl.count, SCROLL_BAR_DEPTH);
        // A new bar stands on page 0, so the thumb has to be moved to the page of the initial
        // item.
        update_osd_scroll_bar(pl.focus);
    }
    pl.frame = make(x, y, w, h, FRAME_DEPTH);
    pl.area = make(x + 4, y + 4, pl.scroll_bar ? w - 18 : w - 8, h - 8, FRAME_DEPTH + 1);
    if (pl.frame) {
        Vela_GR_Draw_Rectangle(pl.frame, 0, 0, w, h, colour);
        Vela_GR_Draw_Rectangle(pl.frame, 4, 4, w - 8, h - 8, 249);
    }
    draw_page();
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    static const remote_key_code repeating[] = {RC_UP,    RC_DOWN,      RC_LEFT,
                                                RC_RIGHT, RC_PAGE_DOWN, RC_PAGE_UP};
    drv_front_register_repeat_keys(repeating, 6);
    // Must run while the opener's handler is still current. After a switch to popup_list_handler()
    // the list would store itself and return to itself.
    help_push_process_function_ptr(ui_current_screen());
}

int popup_list_focus()
{
    return pl.focus;
}

void popup_list_handler()
{
    if (ui_ring_count() == 0)
        return;
    ui_msg message;
    ui_ring_get(&message);
    if (message.code != MSG_UI_KEY) {
        // p1 0 is the "yes" answer of a message box. It closes the list with
        // MSG_UI_POPUP_LIST_CLOSED instead of a list answer; other messages that are not keys are
        // dropped.
        if (message.code == MSG_UI_POPUP_ANSWER && message.p1 == 0) {
            close();
            ui_post_message(MSG_UI_POPUP_LIST_CLOSED, 0, 0, 0, 0);
        }
        return;
    }
    uint8_t key = static_cast<uint8_t>(message.p1 & 0xFF);
    // A repeat code carries no key of its own, so it stands for the last real key.
    if (key == RC_REPEAT)
        key = pl.last_key;
    else
        pl.last_key = key;
    if (key == RC_EXIT || key == RC_MENU) {
        // popup_list_focus() then gives the opener the item it started with.
        pl.focus = pl.saved_focus;
        popup_list_answer_cancelled();
        close();
        return;
    }
    if (key == RC_OK) {
        popup_list_answer_chosen(pl.focus);
        close();
        return;
    }
    if (colour_context()) {
        // In these contexts left and right change the colour and close the list, so they do not
        // reach the paging below. The answer carries the new colour and the key pressed.
        if (key == RC_LEFT || key == RC_RIGHT) {
            popup_list_answer_colour_key(cycle(pl.context_key, key == RC_RIGHT ? 1 : -1), key);
            close();
            return;
        }
        if ((key == RC_BLUE || (key >= RC_RED && key <= RC_WHITE)) && !ignored_colour(key)) {
            popup_list_answer_colour_key(key, key);
            close();
            return;
        }
    }
    if (pl.count <= 0)
        return;
    switch (key) {
    case RC_UP:
        move(-1);
        break;
    case RC_DOWN:
        move(1);
        break;
    case RC_LEFT:
    case RC_PAGE_DOWN:
        move(-PAGE);
        break;
    case RC_RIGHT:
    case RC_PAGE_UP:
        move(PAGE);
        break;
    default:
        break;
    }
}

void help_push_process_function_ptr(ui_screen_handler handler)
{
    // The slot holds one handler: a second push prints the message and still overwrites the first.
    if (pl.slot_full)
        kernel::printf("\n help_push_process_function_ptr - Overflow");
    pl.return_slot = handler;
    pl.slot_full = true;
}

ui_screen_handler help_pop_process_function_ptr()
{
    pl.slot_full = false;
    return pl.return_slot;
}

void popup_list_answer_chosen(int index)
{
    ui_post_message(MSG_UI_POPUP_LIST_ANSWER, POPUP_LIST_CHOSEN,
                    popup_list.value[index < 0 ? 0 : index], static_cast<uint32_t>(index), 0);
}

void popup_list_answer_colour_key(uint32_t colour_key, uint32_t key)
{
    ui_post_message(MSG_UI_POPUP_LIST_ANSWER, POPUP_LIST_COLOUR_KEY, colour_key, key, 0);
}

void popup_list_answer_cancelled()
{
    ui_post_message(MSG_UI_POPUP_LIST_ANSWER, POPUP_LIST_CANCELLED, 0, 0, 0);
}
