// The teletext screen, its keys and the pump that feeds the decoder. UI_mgr only.
#include <cstring>

#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/db/settings.h"
#include "mw/dvr/dvr.h"
#include "mw/subtitle/subtitle.h"
#include "mw/teletext/teletext.h"
#include "mw/teletext/ttx_insert.h"
#include "mw/teletext/ttxt_decode.h"
#include "mw/teletext/ttxt_national.h"
#include "mw/teletext/ttxt_state.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/live/osd_flags.h"
#include "ui/live/volume.h"
#include "ui/pvr/pvr.h"
#include "ui/teletext/ttxt_render.h"
#include "ui/teletext/ttxt_screen.h"

namespace
{

// The same code is matched when the notice arrives and sent again by osd_ttxt_handler, so both
// uses must keep one value.
constexpr uint32_t MSG_PLAY_NOTICE = 0x50A01;
constexpr int PUMP_ROWS = 5;     ///< the pump stops after more drawn rows than this
constexpr int FLASH_PASSES = 50; ///< about a second of 20 ms passes

// Set by osd_ttxt_start_page and read by leave() to choose the screen to return to; 1 means
// recorded playback, other values mean live TV.
uint8_t open_mode;
uint8_t subtitles_at_open;
bool entering;
// The number typed so far, meaningful while `entering` is set; both are reset together.
uint32_t entered;
int pump_calls;

// Writes just the first eight bytes of the header row and draws nothing, so the caller follows it
// with a draw of row 0. The number is zero padded to three digits: page 57 gives '0', '5', '7'.
void header_number(uint32_t page, bool unknown)
{
    ttxt_header_row[0] = ' ';
    ttxt_header_row[1] = 0x03;
    ttxt_header_row[2] = 'P';
    if (unknown) {
        std::memset(ttxt_header_row + 3, '?', 3);
    } else {
        ttxt_header_row[3] = uint8_t('0' + page / 100 % 10);
        ttxt_header_row[4] = uint8_t('0' + page / 10 % 10);
        ttxt_header_row[5] = uint8_t('0' + page % 10);
    }
    ttxt_header_row[6] = 0x00;
    ttxt_header_row[7] = 0x07;
}

void clear_page_state()
{
    osd_ttxt_clear_osd();
    osd_ttxt_pagenum_clear();
    // Clears from overlay row 1 to the end, hence the size less one row; overlay row 0 keeps its
    // contents.
    std::memset(ttxt_overlay[1], 0, sizeof ttxt_overlay - sizeof ttxt_overlay[0]);
    std::memset(ttxt_row_state, 0, sizeof ttxt_row_state);
}

void leave()
{
    // Closing comes before the screen switch because it gives the video plane back and may restart
    // teletext subtitles.
    osd_ttxt_close();
    if (open_mode == 1) {
        ui_switch_screen(pvr_play_handler, 0);
    } else {
        osd_set_tv_refresh();
        ui_switch_screen(livetv_handler, 1);
    }
}

void digit(uint8_t key)
{
    // A number cannot begin with 0 or 9, so three accepted digits always give 100 to 899. Such a
    // first key shows question marks and leaves `entering` false, so the next digit is again a
    // first one.
    if (!entering && (key == 0 || key == 9)) {
        header_number(0, true);
        osd_ttxt_draw_row(0);
        return;
    }
    entering = true;
    entered = entered * 10 + key;
    header_number(entered, false);
    // Keys 1, 2, 3 make `entered` 1, 12 and 123; the third passes 99 and starts the jump. The
    // entry state is cleared first, so the next digit begins a new number.
    if (entered > 99) {
        const uint32_t page = entered;
        entering = false;
        entered = 0;
        osd_ttxt_goto_page(page, 1);
        return;
    }
    osd_ttxt_draw_row(0);
}

void colour_key(int i)
{
    osd_ttxt_goto_page(color_key_page[i], color_key_subpage[i]);
}

void key(uint8_t code)
{
    if (code <= 9) {
        digit(code);
        return;
    }
    // A key other than a digit abandons a half-typed number, even one that has no effect of its
    // own.
    entering = false;
    entered = 0;
    switch (code) {
    case RC_LEFT:
        if (osd_ttxt_pagenum_cursor > 0)
            --osd_ttxt_pagenum_cursor;
        osd_ttxt_pagenum_draw_cursor();
        break;
    case RC_RIGHT: {
        const int last = osd_ttxt_pagenum_last();
        if (osd_ttxt_pagenum_cursor < last)
            ++osd_ttxt_pagenum_cursor;
        osd_ttxt_pagenum_draw_cursor();
        break;
    }
    case RC_UP:
        osd_ttxt_goto_page(txt_cur_page + 1, 1);
        break;
    case RC_DOWN:
        osd_ttxt_goto_page(txt_cur_page - 1, 1);
        break;
    case RC_MUTE:
        osd_volume_bar_process(VOLUME_MUTE_ONLY, code);
        break;
    case RC_OK:
        // The cursor may be negative when nothing is selected, so it is tested before it indexes
        // the list; row 0 marks a free entry.
        if (osd_ttxt_pagenum_cursor >= 0 && osd_ttxt_pagenums[osd_ttxt_pagenum_cursor].row != 0)
            osd_ttxt_goto_page(osd_ttxt_pagenums[osd_ttxt_pagenum_cursor].page, 1);
        break;
    case RC_MENU:
    case RC_EXIT:
    case RC_TELETEXT:
    case RC_CLOSE_ALL:
        leave();
        break;
    case RC_CHANNEL_UP:
    case RC_PAGE_UP:
        // The step changes txt_cur_subpage and osd_ttxt_goto_page then redraws; an unchanged
        // subpage skips the redraw.
        if (osd_ttxt_step_subpage(1))
            osd_ttxt_goto_page(txt_cur_page, txt_cur_subpage);
        break;
    case RC_CHANNEL_DOWN:
    case RC_PAGE_DOWN:
        if (osd_ttxt_step_subpage(0))
            osd_ttxt_goto_page(txt_cur_page, txt_cur_subpage);
        break;
    case RC_RED:
        colour_key(0);
        break;
    case RC_GREEN:
        colour_key(1);
        break;
    case RC_YELLOW:
        colour_key(2);
        break;
    case RC_BLUE:
        colour_key(3);
        break;
    case RC_RECALL:
        osd_ttxt_goto_page(txt_prev_page, 1);
        break;
    case RC_WHITE:
        osd_ttxt_set_mix_mode((ttxt_mix_mode + 1) % 3);
        break;
    default:
        break;
    }
}

} // namespace

int osd_ttxt_open(uint32_t page)
{
    if (osd_ttxt_start)
        return 1;
    // Allocation precedes all state changes, so a failure returns 0 with subtitles and picture
    // untouched.
    if (!osd_ttxt_store_alloc())
        return 0;
    std::memset(ttxt_header_row, 0, sizeof ttxt_header_row);
    std::memset(ttxt_overlay[1], 0, sizeof ttxt_overlay - sizeof ttxt_overlay[0]);
    std::memset(ttxt_row_state, 0, sizeof ttxt_row_state);
    subtitles_at_open = osd_subtitle_start;
    if (osd_subtitle_start) {
        // Saved before txt_cur_page is overwritten below; osd_ttxt_close puts it back when it
        // restarts the subtitles.
        txt_cur_page_bak = txt_cur_page;
        osd_ttxt_subtitle_stop();
    }
    txt_prev_page = 100;
    txt_cur_subpage = 1;
    osd_ttxt_start = 1;
    page_searching = 1;
    video_display = 0;
    txt_cur_page = page >= TTXT_FIRST_PAGE && page <= TTXT_LAST_PAGE ? page : 100;
    entering = false;
    entered = 0;
    pump_calls = 0;
    drv_video_plane_off();
    osd_ttxt_clear_osd();
    osd_ttxt_set_national(get_teletext_lang());
    osd_ttxt_set_mix_mode(0);
    osd_ttxt_pagenum_clear();
    header_number(txt_cur_page, false);
    ttxt_displayed = osd_ttxt_page_buffer(txt_cur_page, 1);
    osd_ttxt_draw_row(0);
    osd_ttxt_draw_nav_row(0);
    return 1;
}

void osd_ttxt_close()
{
    if (!osd_ttxt_start)
        return;
    osd_ttxt_store_free();
    osd_ttxt_clear_osd();
    osd_ttxt_set_mix_mode(0);
    drv_video_plane_on();
    osd_ttxt_start = 0;
    nation_option = 0;
    // Teletext subtitles come back only when they were on at opening.
    if (subtitles_at_open && !osd_subtitle_start && !drv_subt_is_running()) {
        osd_subtitle_start = 1;
        txt_cur_subpage = 1;
        txt_cur_page = txt_cur_page_bak;
        osd_ttxt_set_national(uint8_t(ttxt_subtitle_language));
        video_display = 1;
        osd_ttxt_subtitles_began();
    }
    subtitles_at_open = 0;
    drv_subt_resume();
}

int osd_ttxt_start_page(int mode)
{
    // Remembers whether this call suspended the subtitles, so that a failed opening resumes just
    // what it stopped. After a successful one the resume is left to osd_ttxt_close.
    const int suspended = drv_subt_is_running();
    if (suspended)
        drv_subt_suspend();
    open_mode = uint8_t(mode);
    const int opened = osd_ttxt_open(100);
    if (!opened && suspended)
        drv_subt_resume(); // nothing opened, so nothing keeps them suspended
    return opened;
}

void osd_ttxt_goto_page(uint32_t page, uint32_t subpage)
{
    if (!osd_ttxt_start)
        return;
    // Wraps the page at both ends: stepping down from 100 gives 99 and lands on the last page,
    // stepping up from 899 gives 900 and lands on the first.
    if (page <= 99)
        page = TTXT_LAST_PAGE;
    else if (page >= 900)
        page = TTXT_FIRST_PAGE;
    txt_cur_page = page;
    // `subpage` counts only when the page is the one last gone to, which is what lets subpage
    // stepping redraw the same page. For another page, subpage 1 is taken if received, else the
    // first received slot; slots start at subpage 2, so slot 0 becomes 2.
    if (page == txt_prev_page) {
        txt_cur_subpage = subpage;
    } else {
        txt_prev_page = page;
        if (osd_ttxt_page_received(1, page, 1)) {
            txt_cur_subpage = 1;
        } else {
            const int slot = osd_ttxt_first_received_slot(page);
            txt_cur_subpage = slot >= 0 ? uint32_t(slot + 2) : 1;
        }
    }
    if (video_display == 1) {
        drv_video_plane_off();
        video_display = 0;
    }
    // The old drawing, page numbers and row states go before the new buffer is drawn, so rows of
    // the previous page don't linger.
    clear_page_state();
    ttxt_displayed = osd_ttxt_page_buffer(page, txt_cur_subpage);
    if (!osd_ttxt_page_received(1, page, txt_cur_subpage)) {
        // With the page not yet received, just the header with its number is drawn and the search
        // flag is left set.
        page_searching = 1;
        header_number(page, false);
        osd_ttxt_draw_row(0);
    } else {
        page_searching = 0;
        // A stored page is drawn in the set of its own header, not in that of the page before.
        nation_option = uint8_t(osd_ttxt_page_national(page, txt_cur_subpage));
        // Blanks the whole header first, since header_number fills only its start.
        std::memset(ttxt_header_row, ' ', sizeof ttxt_header_row);
        header_number(page, false);
        for (int row = 0; row <= 23; ++row)
            osd_ttxt_draw_row(row);
    }
    osd_ttxt_draw_nav_row(0);
}

int osd_ttxt_step_subpage(int up)
{
    // Subpages run from 1 to count + 1 and wrap. With a count of 3, up from 4 gives 1 and down
    // from 1 gives 4. With a count of 0 the subpage is forced to 1. Nothing is drawn here; the
    // result tells the caller whether to.
    const uint32_t count = osd_ttxt_version_count(txt_cur_page);
    const uint32_t before = txt_cur_subpage;
    if (count == 0) {
        txt_cur_subpage = 1;
    } else if (up) {
        txt_cur_subpage = txt_cur_subpage + 1 > count + 1 ? 1 : txt_cur_subpage + 1;
    } else {
        txt_cur_subpage = txt_cur_subpage <= 1 ? count + 1 : txt_cur_subpage - 1;
    }
    return txt_cur_subpage != before;
}

void osd_ttxt_process()
{
    if (!osd_ttxt_start && !osd_subtitle_start)
        return;
    // On these early returns no packet is fetched and pump_calls stands still, so flashing pauses
    // too.
    if (!osd_no_overlay_shown() && zel_dvr_get_play_mode() != DVR_PLAY_TIME_SHIFT)
        return;
    if (osd_get_banner_shown() || osd_get_play_banner_shown())
        return;
    if (++pump_calls >= FLASH_PASSES) {
        pump_calls = 0;
        osd_ttxt_set_mix_mode(ttxt_mix_mode);
        osd_ttxt_flash_toggle();
    }
    int drawn = 0;
    // The limit is tested between packets, so one packet may carry the total past it. Packets that
    // draw nothing don't count, and an empty queue ends the loop.
    while (drawn <= PUMP_ROWS) {
        const uint8_t *packet = ttx_get_packet();
        if (!packet)
            break;
        drawn += osd_ttxt_decode_packet(packet);
    }
}

void osd_ttxt_handler()
{
    // The decoder is fed before the message check, so pages keep arriving while no key is pressed;
    // at most one message is taken per pass.
    osd_ttxt_process();
    if (ui_ring_count() == 0)
        return;
    ui_msg message;
    ui_ring_get(&message);
    if (message.code == MSG_PLAY_NOTICE) {
        ui_switch_screen(pvr_play_handler, 0);
        // The notice has already been taken off the ring, so it is posted again for the play
        // handler to receive.
        ui_post_message(MSG_PLAY_NOTICE, 0, 1, 0, 0);
        return;
    }
    if (message.code == MSG_UI_KEY)
        key(uint8_t(message.p1));
}
