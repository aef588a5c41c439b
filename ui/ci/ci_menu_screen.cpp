// The CA menu screen: a module's menu, list or enquiry from the MMI store, four rows a page, and
// the way back to the screen it was opened from (the main menu, live TV or playback).
#include "ui/ci/ci_menu_screen.h"

#include <cstring>
#include <initializer_list>

#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/ci/ci.h"
#include "mw/db/zapping.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/ui.h"
#include "ui/live/list_focus.h"
#include "ui/live/live.h"
#include "ui/live/live_zap.h"
#include "ui/live/livetv_channel.h"
#include "ui/live/osd_flags.h"
#include "ui/menu/init_list.h"
#include "ui/menu/main_menu.h"
#include "ui/pvr/pvr.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr int ROW_BYTES = CI_MENU_ROW_BYTES;
constexpr int ROWS_PER_PAGE = 4;
constexpr int32_t DEPTH = 100;
constexpr int32_t WIDTH = 533;
constexpr int32_t ROW_HEIGHT = 30;
constexpr int32_t ROW_TOP = 10;
constexpr int32_t BAR_WIDTH = 505; // left of the scroll bar
constexpr int32_t LINE_HEIGHT = 20;
/// Header texts are drawn from a copy of at most this many bytes.
constexpr int HEADER_BYTES = 256;

constexpr uint8_t GROUND = 17;
constexpr uint8_t FOCUS_BAR = 139;
constexpr uint8_t ROW_TEXT = 70;
constexpr uint8_t FOCUS_TEXT = 252;
constexpr uint8_t TITLE_TEXT = 100;
constexpr uint8_t BOTTOM_TEXT = 150;

constexpr uint8_t FROM_MAIN_MENU = UI_STATE_MAIN_MENU;
constexpr uint8_t FROM_LIVE = UI_STATE_LIVE;
constexpr uint8_t FROM_PLAYBACK = 44;
constexpr uint8_t FROM_KEPT = UI_STATE_CI_MENU;

constexpr uint32_t NOTICE_MENU = 0x50506;
constexpr uint32_t NOTICE_LIST = 0x50507;
constexpr uint32_t NOTICE_ENQUIRY = 0x50508;
constexpr uint32_t NOTICE_CLOSED = 0x5050A;
constexpr uint32_t NOTICE_REMOVED = 0x50505;

struct ci_menu_state {
    bool open;
    uint32_t mmi_slot;
    uint8_t from;
    uint8_t enquiry;
    uint8_t kind; ///< 1 menu, 0 list
    uint8_t blind;
    uint8_t answer_length;
    uint8_t typed;
    uint8_t *answer;
    uint16_t item_count;
    uint16_t focus;
    char *rows; ///< item_count x ROW_BYTES
    uint8_t last_key;
    Vela_Region *title;
    Vela_Region *subtitle;
    Vela_Region *list;
    Vela_Region *bottom;
    Vela_Region *extra;
    bool scroll_bar;
};
ci_menu_state screen{};

/// A display line from stored text: the first byte as it is (it may choose a character table),
/// control bytes and 0x8A after it as blanks, at most `capacity` - 1 bytes.
void display_line(char *out, int capacity, const uint8_t *text, int length)
{
    const int n = length < capacity - 1 ? length : capacity - 1;
    for (int i = 0; i < n; ++i) {
        const uint8_t c = text[i];
        out[i] = char(i > 0 && (c < 0x20 || c == 0x8A) ? ' ' : c);
    }
    out[n < 0 ? 0 : n] = 0;
}

/// A stored block {u16 length, text} as a display line; false when there is none or it is empty.
bool block_line(const uint8_t *block, char *out, int capacity)
{
    out[0] = 0;
    if (!block)
        return false;
    const int length = block[0] << 8 | block[1];
    display_line(out, capacity, block + 2, length);
    return length > 0;
}

char *row(uint16_t index)
{
    return screen.rows + index * ROW_BYTES;
}

bool build_rows()
{
    kernel::free(screen.rows);
    screen.rows = nullptr;
    const uint16_t count = screen.item_count;
    if (count == 0)
        return true;
    screen.rows = static_cast<char *>(kernel::malloc(size_t(count) * ROW_BYTES));
    if (!screen.rows)
        return false;
    if (screen.enquiry) {
        const int shown =
            screen.answer_length < ROW_BYTES - 1 ? screen.answer_length : ROW_BYTES - 1;
        std::memset(row(0), '?', size_t(shown));
        row(0)[shown] = 0;
        return true;
    }
    const uint8_t *at = drv_ci_mmi_items();
    const uint8_t *end = at ? at + drv_ci_mmi_items_bytes() : nullptr;
    for (uint16_t i = 0; i < count; ++i) {
        row(i)[0] = 0;
        if (!at || at + 2 > end)
            continue;
        const int length = at[0] << 8 | at[1];
        if (at + 2 + length > end)
            continue;
        display_line(row(i), ROW_BYTES, at + 2, length);
        at += 2 + length;
    }
    return true;
}

Vela_Region *make_region(int32_t x, int32_t y, int32_t w, int32_t h)
{
    Vela_Region *region = Vela_GR_Create_Region(x, y, w, h, DEPTH, 0, br_region_chain_ptr);
    if (region)
        Vela_GR_Draw_Rectangle(region, 0, 0, w, h, GROUND);
    return region;
}

void draw_title()
{
    if (!screen.title)
        return;
    Vela_GR_Draw_Rectangle(screen.title, 0, 0, WIDTH, screen.title->h, GROUND);
    char line[ROW_BYTES];
    block_line(drv_ci_mmi_title(screen.enquiry), line, sizeof line);
    Vela_GR_Put_Str_Align(5, 9, line, TITLE_TEXT, screen.title, VELA_DEFAULT_FONT, 0, WIDTH - 10,
                          LINE_HEIGHT);
}

void draw_multiline(Vela_Region *region, const char *text, uint8_t colour)
{
    Vela_GR_Draw_Rectangle(region, 0, 0, WIDTH, region->h, GROUND);
    Vela_GR_Put_Multiline_Str(region, text, LINE_HEIGHT, 30, 15, WIDTH - 60, region->h - 15, colour,
                              0, VELA_DEFAULT_FONT);
}

void draw_subtitle()
{
    if (!screen.subtitle)
        return;
    char text[HEADER_BYTES];
    if (screen.enquiry) {
        const auto *enquiry = reinterpret_cast<const char *>(drv_ci_mmi_subtitle(1));
        const int length = enquiry ? int(std::strlen(enquiry)) : 0;
        display_line(text, sizeof text, reinterpret_cast<const uint8_t *>(enquiry ? enquiry : ""),
                     length);
    } else {
        block_line(drv_ci_mmi_subtitle(0), text, sizeof text);
    }
    draw_multiline(screen.subtitle, text, ROW_TEXT);
}

void draw_bottom()
{
    if (!screen.bottom)
        return;
    char text[HEADER_BYTES];
    block_line(drv_ci_mmi_bottom(), text, sizeof text);
    draw_multiline(screen.bottom, text, BOTTOM_TEXT);
}

void draw_row(uint16_t index)
{
    if (!screen.list || index >= screen.item_count)
        return;
    const int32_t y = ROW_TOP + ROW_HEIGHT * (index % ROWS_PER_PAGE);
    const bool focus = index == screen.focus;
    Vela_GR_Draw_Rectangle(screen.list, 0, y, BAR_WIDTH, ROW_HEIGHT, focus ? FOCUS_BAR : GROUND);
    Vela_GR_Put_Str_Align(4, y + 5, row(index), focus ? FOCUS_TEXT : ROW_TEXT, screen.list,
                          VELA_DEFAULT_FONT, 0, BAR_WIDTH - 8, LINE_HEIGHT);
}

void draw_page()
{
    if (!screen.list)
        return;
    Vela_GR_Draw_Rectangle(screen.list, 0, 0, WIDTH, screen.list->h, GROUND);
    const uint16_t first = uint16_t(screen.focus - screen.focus % ROWS_PER_PAGE);
    for (uint16_t i = first; i < first + ROWS_PER_PAGE && i < screen.item_count; ++i)
        draw_row(i);
    if (screen.scroll_bar)
        update_osd_scroll_bar(screen.focus);
}

void draw_all()
{
    draw_title();
    draw_subtitle();
    draw_page();
    draw_bottom();
}

void delete_region(Vela_Region *&region)
{
    if (region)
        Vela_GR_Delete_Region(region, br_region_chain_ptr);
    region = nullptr;
}

void close_screen()
{
    if (!screen.open)
        return;
    if (screen.scroll_bar)
        delete_osd_scroll_bar();
    screen.scroll_bar = false;
    delete_region(screen.title);
    delete_region(screen.subtitle);
    delete_region(screen.list);
    delete_region(screen.bottom);
    delete_region(screen.extra);
    close_init_list_stub(br_region_chain_ptr);
    Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    kernel::free(screen.rows);
    kernel::free(screen.answer);
    screen.rows = nullptr;
    screen.answer = nullptr;
    screen.open = false;
}

void to_live(bool restart)
{
    ui_set_state(UI_STATE_LIVE);
    ui_switch_screen(livetv_handler, 0);
    if (restart) {
        livetv_change_channel_ex(get_cur_ch_index(), 0);
        osd_set_tv_refresh();
    }
}

/// Back to the screen the menu was opened from; the screen is closed already.
void leave()
{
    switch (screen.from) {
    case FROM_MAIN_MENU:
        ui_set_state(UI_STATE_MAIN_MENU);
        set_menu_palette();
        main_menu_show();
        ui_switch_screen(main_menu_handler, 1);
        break;
    case FROM_PLAYBACK:
        ui_set_state(FROM_PLAYBACK);
        ui_switch_screen(pvr_play_handler, 0);
        ui_post_message(MSG_UI_KEY, RC_OK, 0, 0, 0);
        break;
    default:
        to_live(true);
        break;
    }
}

/// Live TV takes over with `key` (RC_NONE for none) as its next key.
void hand_to_live(uint8_t key)
{
    close_screen();
    to_live(false);
    if (key != RC_NONE)
        ui_post_message(MSG_UI_KEY, key, 0, 0, 0);
}

/// Answers exit to what is shown.
void answer_exit()
{
    if (screen.enquiry)
        drv_ci_enq_answer(screen.mmi_slot, RC_EXIT);
    else
        drv_ci_menu_answer(screen.mmi_slot, RC_EXIT);
}

bool without_items()
{
    return !screen.enquiry && (screen.kind == 0 || screen.item_count == 0);
}

void type_digit(uint8_t digit)
{
    if (screen.typed >= screen.answer_length || !screen.answer)
        return; // digits beyond the answer length are ignored
    screen.answer[screen.typed] = uint8_t('0' + digit);
    if (screen.typed < ROW_BYTES - 1 && screen.rows)
        row(0)[screen.typed] = screen.blind ? '*' : char('0' + digit);
    ++screen.typed;
    draw_row(0);
    if (screen.typed == screen.answer_length)
        drv_ci_enq_answer_text(screen.answer_length, screen.answer, screen.mmi_slot);
}

void move_focus(uint8_t key)
{
    if (screen.item_count == 0)
        return;
    uint8_t redraw = 255;
    const uint16_t old = screen.focus;
    screen.focus = list_move_focus(screen.focus, screen.item_count, ROWS_PER_PAGE, key, &redraw);
    if (redraw == 128) {
        draw_page();
    } else if (redraw == 130) {
        draw_row(old);
        draw_row(screen.focus);
    }
}

/// One key; false when the screen was left.
bool handle_key(uint8_t key)
{
    if (key == RC_REPEAT) {
        if (screen.last_key != RC_UP && screen.last_key != RC_DOWN)
            return true;
        key = screen.last_key;
    }
    screen.last_key = key;
    const bool live = screen.from == FROM_LIVE;
    switch (key) {
    case RC_UP:
    case RC_DOWN:
        if (live && (screen.enquiry || without_items())) {
            answer_exit();
            hand_to_live(key);
            return false;
        }
        move_focus(key);
        return true;
    case RC_OK:
        if (screen.enquiry) {
            if (screen.from == FROM_PLAYBACK) {
                close_screen();
                leave();
                return false;
            }
        } else if (screen.kind == 1) {
            if (screen.item_count > 0)
                drv_ci_menu_select(screen.mmi_slot, uint8_t(screen.focus));
        } else {
            drv_ci_menu_answer(screen.mmi_slot, RC_OK);
        }
        return true;
    case RC_MENU:
        if (screen.enquiry)
            drv_ci_enq_answer(screen.mmi_slot, RC_MENU);
        else
            drv_ci_menu_answer(screen.mmi_slot, RC_MENU);
        return true;
    case RC_GUIDE:
    case RC_INFO:
    case RC_YELLOW:
        if (live) {
            hand_to_live(key);
            return false;
        }
        return true;
    case RC_EXIT:
    case RC_CLOSE_ALL:
        answer_exit();
        close_screen();
        leave();
        return false;
    case RC_REPEAT_ALL:
    case RC_DVR:
        if (key == RC_DVR && screen.from == FROM_PLAYBACK) {
            close_screen();
            leave();
            return false;
        }
        if (live && screen.kind == 0) {
            hand_to_live(key);
            return false;
        }
        return true;
    default:
        if (key <= 9) {
            if (screen.enquiry) {
                type_digit(key);
            } else if (live && without_items()) {
                drv_ci_menu_answer(screen.mmi_slot, RC_EXIT);
                hand_to_live(key);
                return false;
            }
        }
        return true;
    }
}

/// In live TV a list or an enquiry gives way once the picture is there; a menu stays.
bool idle_check()
{
    if (screen.from != FROM_LIVE || !av_is_stream_running())
        return true;
    if (!screen.enquiry && screen.kind == 1)
        return true;
    answer_exit();
    hand_to_live(RC_NONE);
    return false;
}

} // namespace

int ci_mmi_menu_open(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint8_t from)
{
    close_screen();
    kernel::free(screen.answer);
    screen.answer = nullptr;
    if (code == NOTICE_ENQUIRY) {
        screen.enquiry = 1;
        screen.blind = uint8_t(p2 & 1);
        screen.answer_length = uint8_t(p3);
        screen.typed = 0;
        screen.answer = static_cast<uint8_t *>(kernel::malloc(screen.answer_length + 1u));
    } else if (code == NOTICE_MENU || code == NOTICE_LIST) {
        screen.enquiry = 0;
        screen.kind = code == NOTICE_MENU ? 1 : 0;
    } else {
        return 0;
    }
    screen.mmi_slot = p1;
    if (from != FROM_KEPT)
        screen.from = from;
    screen.item_count = uint16_t(drv_ci_mmi_item_count(screen.enquiry));
    if (!build_rows())
        screen.item_count = 0;
    char probe[ROW_BYTES];
    const bool title = block_line(drv_ci_mmi_title(screen.enquiry), probe, sizeof probe);
    const uint8_t *sub = drv_ci_mmi_subtitle(screen.enquiry);
    const bool subtitle =
        screen.enquiry ? sub && sub[0] != 0 : block_line(sub, probe, sizeof probe);
    const bool bottom = !screen.enquiry && block_line(drv_ci_mmi_bottom(), probe, sizeof probe);
    const bool nothing =
        screen.enquiry ? screen.answer_length == 0 : screen.item_count == 0 && !title;
    if ((nothing && !subtitle && !bottom) || (screen.enquiry && !screen.answer)) {
        kernel::free(screen.answer);
        screen.answer = nullptr;
        return 0;
    }
    screen.focus = 0;
    screen.title = make_region(101, 107, WIDTH, 38);
    screen.subtitle = make_region(101, 180, WIDTH, 70);
    screen.list = make_region(101, 255, WIDTH, 140);
    screen.bottom = make_region(101, 400, WIDTH, 70);
    screen.extra = Vela_GR_Create_Region(10, 10, 10, 10, DEPTH, 0, br_region_chain_ptr);
    screen.open = true;
    for (Vela_Region *region : {screen.title, screen.subtitle, screen.list, screen.bottom}) {
        if (!region) {
            // Short of memory: nothing is shown.
            close_screen();
            return 0;
        }
    }
    screen.title->visible = 1;
    screen.subtitle->visible = 1;
    screen.list->visible = screen.item_count > 0 ? 1 : 0;
    screen.bottom->visible = screen.enquiry ? 0 : 1;
    if (screen.item_count > 0) {
        init_osd_scroll_bar(616, 263, 124, ROWS_PER_PAGE, screen.item_count, DEPTH + 1);
        screen.scroll_bar = true;
    }
    draw_all();
    open_init_list_stub(where_menu(84), br_region_chain_ptr);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    return 1;
}

void ci_mmi_menu_handler()
{
    livetv_zap_key(LIVE_NO_KEY);
    if (!screen.open)
        return;
    if (ui_ring_count() == 0) {
        idle_check();
        return;
    }
    ui_msg message{};
    ui_ring_get(&message);
    switch (message.code) {
    case MSG_UI_KEY:
        if (!handle_key(uint8_t(message.p1 & 0xFF)))
            return;
        break;
    case NOTICE_MENU:
    case NOTICE_LIST:
    case NOTICE_ENQUIRY:
        // The module sent its next object.
        if (ci_mmi_menu_open(message.code, message.p1, message.p2, message.p3, FROM_KEPT) == 0)
            leave();
        return;
    case NOTICE_CLOSED:
    case NOTICE_REMOVED:
        if (screen.from == FROM_PLAYBACK)
            break; // the screen stays until exit
        close_screen();
        leave();
        if (screen.from == FROM_MAIN_MENU) {
            ui_post_message(MSG_UI_POPUP_LIST_ANSWER, 0, 0, 0, 0);
            ui_post_message(0x5050B, 0, 0, 0, 0);
            // The main menu redraws its Common Interface row on the removal, which it did not see.
            if (message.code == NOTICE_REMOVED)
                ui_post_message(NOTICE_REMOVED, message.p1, message.p2, message.p3, message.p4);
        }
        return;
    case MSG_UI_POPUP_ANSWER:
        if (message.p1 == 0) {
            close_screen();
            to_live(true);
            return;
        }
        break;
    default:
        break;
    }
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void ci_mmi_list_init_stub(ui_init_list *, uint8_t) {}

ci_menu_view ci_menu_view_state()
{
    return {screen.open, screen.enquiry, screen.item_count, screen.focus,
            screen.rows, screen.from,    screen.typed};
}
