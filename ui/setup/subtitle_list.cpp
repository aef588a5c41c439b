// The teletext subtitle list over live TV and over a playing recording: "None" and the teletext
// subtitle pages of the service or recording, five rows a page. Moving switches the subtitles at
// once; on live TV the choice is stored in the channel record and saved when it changed.
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/fields.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/play/play.h"
#include "mw/lang/iso639.h"
#include "mw/si/si.h"
#include "mw/subtitle/subtitle.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/live/option_popup.h"
#include "ui/live/osd_flags.h"
#include "ui/pvr/pvr.h"
#include "ui/setup/setup.h"
#include "ui/setup/subtitle_rows.h"
#include "ui/subtitle/stosd.h"
#include "ui/vela/vela_screen.h"

namespace
{

constexpr int PAGE_ROWS = 5;
constexpr uint16_t TEXT_NONE = 564;
constexpr uint16_t TEXT_SUBTITLE = 831;

/// One list at a time; UI task only.
struct ttx_list_state {
    int mode = 0; ///< 0 live TV, 1 playback
    // 0xFFFF stands for no channel; close_live() then neither reads nor writes a channel record.
    uint16_t channel = 0xFFFF;
    uint16_t program = 0;
    uint8_t stored = 0;     ///< the channel's teletext subtitle index
    uint8_t dvb_stored = 0; ///< the channel's DVB subtitle index
    uint16_t program_index = 0;
    // Counts the "None" row too, so it is at least 1 and the wrap in move() has a row to land on.
    int rows = 1;
    int page_rows = 1;
    // 0 is "None" and n is subtitle entry n - 1. The stored channel index and the recording's
    // ttx_index use the same numbering. After set_page(), first + focus equals selection.
    int selection = 0;
    int focus = 0;
    int first = 0;
    // Borrowed from the caller of osd_subtitle_list_open_play(), so the record must outlive the
    // open list; null for live TV.
    dvr_play_av_info *av = nullptr;
    subtitle_window window; ///< its rows: SubTitle_Lang_Item_Region_ptr
};
ttx_list_state tl;

// Places the page holding the selection. With 8 rows, selection 6 gives focus 1, first 5 and 8 % 5
// = 3 rows. With 10 rows, selection 9 is on page 1 while 10 / 5 is 2, so the page is full with 5
// rows instead of 10 % 5 = 0.
void set_page()
{
    tl.focus = tl.selection % PAGE_ROWS;
    tl.first = tl.selection - tl.focus;
    tl.page_rows =
        tl.selection / PAGE_ROWS == tl.rows / PAGE_ROWS ? tl.rows % PAGE_ROWS : PAGE_ROWS;
}

/// The text of list row `row`; `letters` holds a code shown as broadcast.
const char *row_text(int row, char *letters)
{
    if (row == 0)
        return ui_text_table(TEXT_NONE);
    const int entry = row - 1;
    // An entry beyond the record's arrays, or a missing record, is looked up as 0xFFFF instead of
    // reading past the end.
    if (tl.mode == 1)
        return subtitle_row_text(
            tl.av && entry < static_cast<int>(PLAY_TTX_MAX) ? tl.av->ttx_language[entry] : 0xFFFF);
    si_ttx_subtitle_entry e{};
    if (!si_get_ttx_subtitle_info(tl.program_index, static_cast<uint16_t>(entry), &e))
        return "";
    return subtitle_code_text(e.language, letters);
}

void draw_page()
{
    // The row array is null when its allocation failed; the list then has no picture, but its keys
    // still work.
    Vela_Region **rows = tl.window.rows;
    if (!rows)
        return;
    // Every line of the window is cleared first, since the last page may fill fewer: with 8 rows
    // the second page draws 3 lines and the other 2 must lose their old text.
    for (int i = 0; i < tl.window.shown_rows; ++i)
        subtitle_row_clear(rows[i]);
    for (int i = 0; i < tl.page_rows; ++i) {
        // Four bytes hold a three-letter code and its closing zero. The buffer lasts for one row,
        // so the text has to be drawn within the same pass.
        char letters[4];
        subtitle_row_draw(rows[i], row_text(tl.first + i, letters), i == tl.focus);
    }
}

void open_list()
{
    // The stored index may be older than the present subtitle pages: index 4 with only 3 rows
    // falls back to "None".
    if (tl.selection >= tl.rows)
        tl.selection = 0;
    set_page();
    os_debug_print(" _UI_ST_> view=%d, start=%d\n", tl.focus, tl.first);
    // subtitle_list_create
    subtitle_window_create(tl.window, 150, TEXT_SUBTITLE, tl.rows,
                           tl.rows < PAGE_ROWS ? tl.rows : PAGE_ROWS, tl.first,
                           "malloc error in SubTitle_Lang_Item_Region_ptr\n");
    draw_page();
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

/// subtitle_list_destroy
void destroy()
{
    // Makes a second call harmless, and keeps a window that never came up from being deleted.
    if (!osd_get_subtitle_list_shown())
        return;
    subtitle_window_delete(tl.window);
    osd_set_subtitle_list_shown(0);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

/// Starts the teletext subtitles of entry `entry` of the live program.
void start_live_entry(int entry)
{
    si_ttx_subtitle_entry e{};
    if (!si_get_ttx_subtitle_info(tl.program_index, static_cast<uint16_t>(entry), &e))
        return;
    // The broadcast code has three letters and no closing zero, which is added here for the table
    // lookup.
    char code[4] = {e.language[0], e.language[1], e.language[2], 0};
    osd_ttxt_subtitle_start(iso639_code_index(code), e.magazine, e.page);
}

/// Starts the teletext subtitles of entry `entry` of the recording.
void start_play_entry(int entry)
{
    if (!tl.av || entry >= static_cast<int>(PLAY_TTX_MAX))
        return;
    osd_ttxt_subtitle_start(tl.av->ttx_language[entry], tl.av->ttx_magazine[entry],
                            tl.av->ttx_page[entry]);
}

/// subtitle_list_key
void move(uint8_t key)
{
    // Wraps at both ends: with 3 rows, up from 0 goes to 2 and down from 2 goes to 0. Any key but
    // Up moves down.
    if (key == RC_UP)
        tl.selection = tl.selection == 0 ? tl.rows - 1 : tl.selection - 1;
    else
        tl.selection = tl.selection + 1 >= tl.rows ? 0 : tl.selection + 1;
    set_page();
    os_debug_print(" _UI_ST_> view=%d, start=%d\n", tl.focus, tl.first);
    // The running subtitles stop before the new entry starts; for "None" on live TV this stop is
    // all that happens.
    osd_ttxt_subtitle_stop();
    if (tl.selection >= 1) {
        if (tl.mode == 0) {
            start_live_entry(tl.selection - 1);
        } else if (tl.av) {
            // The index is written first because the start call is handed only the record and no
            // entry number.
            tl.av->ttx_index = static_cast<uint16_t>(tl.selection);
            zel_dvr_subtitle_start(tl.av);
        }
    } else if (tl.mode == 1 && tl.av) {
        tl.av->ttx_index = 0;
        zel_dvr_subtitle_stop(tl.av);
    }
    draw_page();
    // Only a list with a scroll bar has one to move.
    if (tl.window.scroll)
        update_osd_scroll(static_cast<uint8_t>(tl.first));
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

/// subtitle_list_close_live
void close_live()
{
    // Nothing is written when the selection is back on the stored row. Exit, Menu and the subtitle
    // key store a changed selection just as OK does; no key cancels it.
    if (tl.selection != tl.stored && tl.channel != 0xFFFF) {
        db_set_channel_sub_sel(tl.channel, DB_SELECT_BY_USER, static_cast<uint8_t>(tl.selection));
        osd_set_subtitle_changed(1);
    }
    destroy();
    uint8_t dvb = 0, stored = 0;
    if (tl.channel != 0xFFFF) {
        // Read again after the write above, so `stored` is the new choice. The teletext entry is
        // started only when the channel's DVB subtitle index is 0.
        db_get_channel_dvbsub_sel(tl.channel, nullptr, &dvb);
        db_get_channel_sub_sel(tl.channel, nullptr, &stored);
    }
    if (dvb == 0 && stored != 0)
        start_live_entry(stored - 1);
    // The flag may already be set when this list opens, by a change made in the DVB subtitle list,
    // so it is tested even if nothing changed here and one save covers both.
    if (osd_get_subtitle_changed()) {
        osd_set_subtitle_changed(0);
        subtitle_save_choice();
    }
    subtitle_list_return_live();
    if (drv_subt_is_shown())
        STOSD_EnableDisplay(1);
}

/// subtitle_list_close_play
void close_play()
{
    // The list goes first, then the chosen entry is started; for "None" nothing is started and
    // ttx_index stays as move() left it.
    destroy();
    if (tl.av && tl.selection >= 1) {
        start_play_entry(tl.selection - 1);
        tl.av->ttx_index = static_cast<uint16_t>(tl.selection);
    }
    // Applies only to a recording with neither video nor any DVB or teletext subtitle entry.
    if (tl.av && tl.av->has_video == 0 && tl.av->subt_count == 0 && tl.av->ttx_count == 0)
        pvr_play_banner_update(1, 1, zel_dvr_get_play_control());
    if (osd_get_option_menu_shown()) {
        set_option_menu_origin(0);
        option_popup_close(0);
    }
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    ui_switch_screen(pvr_play_handler, 0);
}

} // namespace

// Has to succeed before osd_subtitle_language_initialize(), which builds the list from the mode,
// program index and stored choice left here. Returns 0 when there is no current channel or its
// program is not parsed yet.
int subtitle_info_load(int mode)
{
    tl.mode = mode;
    if (mode != 0) {
        tl.program_index = 0;
        return 1;
    }
    tl.channel = get_cur_ch_index();
    if (tl.channel == 0xFFFF)
        return 0;
    db_get_channel_info(tl.channel, nullptr, &tl.program, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, &tl.stored, &tl.dvb_stored,
                        nullptr, nullptr, nullptr);
    if (!si_is_program_parsed(tl.program))
        return 0;
    tl.program_index = si_get_program_index(tl.program);
    return 1;
}

void osd_subtitle_language_initialize(int)
{
    const int count = tl.mode == 0 ? si_get_ttx_subtitle_count(tl.program_index) : 0;
    // A count of zero or below leaves the single row "None".
    tl.rows = (count > 0 ? count : 0) + 1;
    tl.selection = tl.mode == 0 ? tl.stored : 0;
    tl.av = nullptr;
    open_list();
}

// Sets up the state for playback by itself, without subtitle_info_load(). With a null record it
// returns 0 and opens no window.
int osd_subtitle_list_open_play(dvr_play_av_info *av)
{
    tl.mode = 1;
    tl.program_index = 0;
    tl.av = av;
    if (!av)
        return 0;
    // The count comes from a disk: no more entries than the record holds.
    const int count = av->ttx_count < PLAY_TTX_MAX ? av->ttx_count : PLAY_TTX_MAX;
    tl.rows = count + 1;
    tl.selection = av->ttx_index;
    open_list();
    return 1;
}

void osd_subtitle_language_handler()
{
    uint8_t key = 0;
    const uint32_t taken = subtitle_list_take(&key);
    if (taken == MSG_UI_PLAY_STATE) {
        if (tl.mode == 1) {
            destroy();
            ui_switch_screen(pvr_play_handler, 0);
            // The notice was taken from the ring by this list, so it is posted again for the
            // playback screen that has just been switched in, with p1 0 and p2 1 whatever it
            // carried before.
            ui_post_message(MSG_UI_PLAY_STATE, 0, 1, 0, 0);
        } else {
            // No playback screen is open over live TV: the notice closes the list as Exit.
            close_live();
        }
        return;
    }
    if (taken != MSG_UI_KEY)
        return;
    switch (key) {
    case RC_UP:
    case RC_DOWN:
        move(key);
        break;
    case RC_OK:
    case RC_MENU:
    case RC_EXIT:
    // The key that asks for subtitles closes the list as well, in the same way as OK.
    case RC_SUBTITLE:
        if (tl.mode == 0)
            close_live();
        else
            close_play();
        break;
    default:
        break;
    }
}
