// The pieces the two subtitle lists share.
#include "ui/setup/subtitle_rows.h"

#include <cstring>

#include "mw/db/storage.h"
#include "mw/lang/iso639.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/popup.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/live/live_draw.h"
#include "ui/live/option_popup.h"
#include "ui/live/osd_flags.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// Builds and tears down the framed window of a subtitle list, draws its rows, finds the text of a
// language and saves a changed choice. A list creates the window, draws its rows one by one and
// polls subtitle_list_take for keys and play-state notices. It then deletes the window and goes
// back through subtitle_list_return_live. The caller's subtitle_window owns the regions and the
// row array, while every region hangs on the shared br_region_chain_ptr.
constexpr uint16_t TEXT_ERROR = 276;
constexpr uint16_t TEXT_SAVING_INFORMATION = 722;
constexpr uint16_t TEXT_WAIT_FOR_A_MOMENT = 945;
constexpr uint16_t TEXT_UNKNOWN = 1128;
constexpr int32_t POPUP_DEPTH = 200;
constexpr int32_t ERROR_SHOWN_MS = 1000;
constexpr int PAGE_ROWS = 5;
/// The text's top in its 26-pixel row: lower, the descenders of the default font fall outside.
constexpr int32_t TEXT_Y = 2;

// An id without a text gives an empty string, so the popups and subtitle_row_text never pass on
// null.
const char *text_or_empty(uint16_t id)
{
    const char *text = ui_text_table(id);
    return text ? text : "";
}

} // namespace

void subtitle_row_draw(Vela_Region *row, const char *text, bool focused)
{
    if (!row)
        return;
    // The box covers the whole row and so wipes the previous text; it has to come before the
    // string.
    Vela_GR_Draw_Rectangle(row, 0, 0, row->w, row->h, focused ? 248 : 17);
    Vela_GR_Put_Str_Width(0, TEXT_Y, text ? text : "", focused ? 252 : 70, row, VELA_DEFAULT_FONT,
                          VELA_ALIGN_CENTRE, row->w);
}

void subtitle_row_clear(Vela_Region *row)
{
    if (row)
        Vela_GR_Draw_Rectangle(row, 0, 0, row->w, row->h, VELA_TRANSPARENT);
}

bool subtitle_window_create(subtitle_window &w, int32_t width, uint16_t title, int list_rows,
                            int shown_rows, int first, const char *malloc_error)
{
    w.shown_rows = shown_rows;
    // Five rows give a height of 30 * 5 + 40 = 190.
    w.frame = live_framed_region(60, 60, width, 30 * shown_rows + 40, 5, title, 100);
    osd_set_subtitle_list_shown(1);
    if (!w.frame)
        return false;
    w.rows = static_cast<Vela_Region **>(kernel::calloc(size_t(shown_rows), sizeof(Vela_Region *)));
    if (!w.rows) {
        kernel::printf("%s", malloc_error);
        // The frame is released and nulled here, so a later subtitle_window_delete does not delete
        // it twice.
        Vela_GR_Delete_Region(w.frame, br_region_chain_ptr);
        w.frame = nullptr;
        return false;
    }
    // The length of the list decides, not the rows shown: 5 entries get no bar, 6 do.
    w.scroll = list_rows > PAGE_ROWS;
    if (w.scroll) {
        init_osd_scroll(66, 92, 12, 30 * shown_rows - 4, 6, list_rows, PAGE_ROWS);
        update_osd_scroll(static_cast<uint8_t>(first));
    }
    // The rows fill the window's inside, right of the scroll bar when there is one.
    const int32_t x = w.scroll ? 84 : 70, row_width = width - (w.scroll ? 36 : 22);
    // Rows are 26 high at a pitch of 30, which leaves 4 between them. Both layouts end at the same
    // right edge: for a width of 300, 84 + 264 and 70 + 278 are both 348.
    for (int i = 0; i < shown_rows; ++i) {
        Vela_Region *r =
            Vela_GR_Create_Region(x, 92 + 30 * i, row_width, 26, 6, 0, br_region_chain_ptr);
        if (r) {
            r->visible = 1;
            r->blend = VELA_BLEND_OPAQUE;
        }
        // A region that could not be created stays in the array as null; drawing, clearing and
        // deleting all skip it, and the window still counts as created.
        w.rows[i] = r;
    }
    return true;
}

// Each part is reset after its release, so a second call, or one after a failed creation, finds
// nothing left to delete.
void subtitle_window_delete(subtitle_window &w)
{
    if (w.rows) {
        for (int i = 0; i < w.shown_rows; ++i)
            if (w.rows[i])
                Vela_GR_Delete_Region(w.rows[i], br_region_chain_ptr);
        kernel::free(w.rows);
    }
    w.rows = nullptr;
    if (w.scroll)
        delete_osd_scroll();
    w.scroll = false;
    if (w.frame)
        Vela_GR_Delete_Region(w.frame, br_region_chain_ptr);
    w.frame = nullptr;
}

// Takes at most one message a call, and one with any other code is dropped. `key` is written only
// when MSG_UI_KEY is returned.
uint32_t subtitle_list_take(uint8_t *key)
{
    if (ui_ring_count() == 0)
        return 0;
    ui_msg message;
    ui_ring_get(&message);
    if (message.code == MSG_UI_PLAY_STATE)
        return MSG_UI_PLAY_STATE;
    if (message.code != MSG_UI_KEY)
        return 0;
    *key = message.p1 & 0xFF;
    return MSG_UI_KEY;
}

// The result may point into `letters`, so that buffer must live as long as the text is used.
// `code` needs no terminating zero.
const char *subtitle_code_text(const char code[3], char *letters)
{
    std::memcpy(letters, code, 3);
    letters[3] = 0;
    const uint16_t row = iso639_code_index(letters);
    if (row != ISO639_NOT_FOUND) {
        const uint16_t name = iso639_name_text(static_cast<uint8_t>(row));
        const char *text = name != 0xFFFF ? ui_text_table(name) : nullptr;
        if (text && text[0])
            return text;
    }
    return letters;
}

const char *subtitle_row_text(uint16_t row)
{
    // The range is checked before the cast, which would otherwise turn row 256 into row 0.
    const uint16_t name = row < ISO639_ROWS ? iso639_name_text(static_cast<uint8_t>(row)) : 0xFFFF;
    const char *text = name != 0xFFFF ? ui_text_table(name) : nullptr;
    return text && text[0] ? text : text_or_empty(TEXT_UNKNOWN);
}

int subtitle_save_choice()
{
    osd_popup_open(OSD_POPUP_MESSAGE, 0, -1, br_region_chain_ptr, POPUP_DEPTH, 2,
                   text_or_empty(TEXT_SAVING_INFORMATION), text_or_empty(TEXT_WAIT_FOR_A_MOMENT), 0,
                   VELA_POPUP_CENTRED);
    const int saved = db_save_to_flash();
    // Closed whatever the result, so the error popup never opens over the waiting message.
    osd_popup_close();
    if (saved != 0) {
        kernel::printf("subtitle: saving the choice to flash failed (%d), kept in RAM\n", saved);
        osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(livetv_handler),
                       ERROR_SHOWN_MS, br_region_chain_ptr, POPUP_DEPTH, 1,
                       text_or_empty(TEXT_ERROR), nullptr, 0, VELA_POPUP_CENTRED);
    }
    return saved;
}

// Releases no subtitle window; the list deletes its own with subtitle_window_delete.
void subtitle_list_return_live()
{
    osd_set_tv_refresh(1);
    if (osd_get_option_menu_shown()) {
        set_option_menu_origin(0);
        option_popup_close(0);
    }
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    ui_switch_screen(livetv_handler, 0);
}
