// The DVB subtitle list over live TV and over a playing recording: "None" and the DVB subtitle
// tracks by language in a window of at most five rows that scrolls by one row, with the note
// "Hard of hearing" under it while such a track has the focus. "None", or the subtitle key
// without a change, goes on into the teletext subtitle list. Also whether DVB subtitles decode,
// and showing them.
#include "drv/common/os/os.h"
#include "drv/minta/front/front_key.h"
#include "mw/channel/channel.h"
#include "mw/db/fields.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/play/play.h"
#include "mw/si/si.h"
#include "mw/subtitle/subtitle.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/live.h"
#include "ui/live/osd_flags.h"
#include "ui/pvr/pvr.h"
#include "ui/setup/setup.h"
#include "ui/setup/subtitle_rows.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr int PAGE_ROWS = 5;
/// The channel record keeps the chosen track in 3 bits: tracks 1-7.
constexpr int LIVE_TRACKS_MAX = 7;
constexpr uint16_t TEXT_DVB_SUBTITLING = 237;
constexpr uint16_t TEXT_HARD_OF_HEARING = 353;
constexpr uint16_t TEXT_NONE = 564;
/// The note's text: light, as on every other box of the pop-up frame.
constexpr uint8_t NOTE_TEXT = 70;

/// One list at a time; UI task only.
struct dvb_list_state {
    int mode = 0; ///< 0 live TV, 1 playback
    uint16_t channel = 0xFFFF;
    uint16_t program = 0;
    uint8_t stored = 0; ///< the channel's DVB subtitle index
    uint16_t program_index = 0;
    int rows = 1;
    int shown_rows = 1;
    int selection = 0;
    int initial = 0;
    int focus = 0;
    int first = 0;
    dvr_play_av_info *av = nullptr;
    subtitle_window window; ///< its rows: DVBSubtitleLang_Item_Region_ptr
    Vela_Region *note = nullptr;
};
dvb_list_state dl;

const char *row_text(int row, char *letters)
{
    if (row == 0)
        return ui_text_table(TEXT_NONE);
    const int track = row - 1;
    if (dl.mode == 1)
        return subtitle_row_text(dl.av && track < static_cast<int>(PLAY_SUBTITLE_MAX)
                                     ? dl.av->subt_language[track]
                                     : 0xFFFF);
    si_dvb_subtitle_entry e{};
    if (!si_get_dvb_subtitle_info(dl.program_index, static_cast<uint16_t>(track), &e))
        return "";
    return subtitle_code_text(e.language, letters);
}

bool hard_of_hearing(int row)
{
    if (row == 0)
        return false;
    if (dl.mode == 0)
        return drv_subt_get_kind(dl.program_index, static_cast<uint16_t>(row)) == 1;
    if (!dl.av || row > static_cast<int>(PLAY_SUBTITLE_MAX))
        return false;
    const uint8_t type = dl.av->subt_type[row - 1];
    return type >= 0x20 && type <= 0x23;
}

void draw_row(int i)
{
    if (!dl.window.rows || i < 0 || i >= dl.shown_rows)
        return;
    char letters[4];
    subtitle_row_clear(dl.window.rows[i]);
    subtitle_row_draw(dl.window.rows[i], row_text(dl.first + i, letters), i == dl.focus);
}

void draw_rows()
{
    for (int i = 0; i < dl.shown_rows; ++i)
        draw_row(i);
}

void draw_note()
{
    Vela_Region *n = dl.note;
    if (!n)
        return;
    if (!hard_of_hearing(dl.selection)) {
        Vela_GR_Draw_Rectangle(n, 0, 0, n->w, n->h, VELA_TRANSPARENT);
        return;
    }
    Vela_GR_Draw_Bitmap_Rectangle(0, 0, n->w, n->h, n, &popup_frame_top_left,
                                  &popup_frame_top_right, &popup_frame_bottom_left,
                                  &popup_frame_bottom_right);
    const char *text = ui_text_table(TEXT_HARD_OF_HEARING);
    Vela_GR_Put_Str_Width(10, 2, text ? text : "", NOTE_TEXT, n, VELA_DEFAULT_FONT,
                          VELA_ALIGN_CENTRE, n->w - 20);
}

/// Where the window stands over the list when it opens.
void place_window()
{
    if (dl.rows <= 4) {
        dl.shown_rows = dl.rows;
        dl.first = 0;
        dl.focus = dl.selection;
        return;
    }
    dl.shown_rows = PAGE_ROWS;
    if (dl.selection <= 4) {
        dl.first = 0;
        dl.focus = dl.selection;
    } else if (dl.rows - 1 - dl.selection >= 2) {
        dl.focus = 2;
        dl.first = dl.selection - 2;
    } else {
        dl.first = dl.rows - PAGE_ROWS;
        dl.focus = PAGE_ROWS - (dl.rows - dl.selection);
    }
}

/// dvb_subtitle_list_create: window, rows, scroll bar and note.
void create()
{
    if (!subtitle_window_create(dl.window, 200, TEXT_DVB_SUBTITLING, dl.rows, dl.shown_rows,
                                dl.first, "malloc error in DVBSubtitleLang_Item_Region_ptr\n"))
        return;
    dl.note =
        Vela_GR_Create_Region(60, 30 * dl.shown_rows + 102, 200, 30, 5, 0, br_region_chain_ptr);
    if (dl.note) {
        dl.note->visible = 1;
        dl.note->blend = VELA_BLEND_OPAQUE;
    }
}

void open_list()
{
    if (dl.selection >= dl.rows)
        dl.selection = 0;
    dl.initial = dl.selection;
    place_window();
    create();
    draw_rows();
    draw_note();
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

/// dvb_subtitle_list_destroy
void destroy()
{
    if (!osd_get_subtitle_list_shown())
        return;
    subtitle_window_delete(dl.window);
    if (dl.note)
        Vela_GR_Delete_Region(dl.note, br_region_chain_ptr);
    dl.note = nullptr;
    osd_set_subtitle_list_shown(0);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

/// Moves the focus; true when the window scrolled or wrapped.
bool step(uint8_t key)
{
    const int last = dl.shown_rows - 1;
    if (key == RC_UP) {
        if (dl.focus > 0) {
            --dl.focus;
            return false;
        }
        if (dl.first > 0)
            --dl.first;
        else
            dl.first = dl.rows - dl.shown_rows, dl.focus = last;
        return true;
    }
    if (dl.focus < last) {
        ++dl.focus;
        return false;
    }
    if (dl.first + dl.shown_rows < dl.rows)
        ++dl.first;
    else
        dl.first = 0, dl.focus = 0;
    return true;
}

void move(uint8_t key)
{
    const int old_focus = dl.focus;
    const bool whole = step(key);
    dl.selection = dl.first + dl.focus;
    if (dl.mode == 0) {
        if (dl.selection == 0)
            drv_subt_stop();
    } else if (dl.av) {
        dl.av->subt_index = static_cast<uint16_t>(dl.selection);
        if (dl.selection != 0)
            zel_dvr_subtitle_start(dl.av);
        else
            zel_dvr_subtitle_stop(dl.av);
    }
    draw_note();
    if (whole) {
        draw_rows();
        if (dl.window.scroll)
            update_osd_scroll(static_cast<uint8_t>(dl.first));
    } else {
        draw_row(old_focus);
        draw_row(dl.focus);
    }
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

/// Into the teletext subtitle list of the live service, when its program is parsed.
bool open_teletext_live()
{
    if (subtitle_info_load(dl.mode) != 1)
        return false;
    osd_clear_tv_overlays(0);
    osd_subtitle_language_initialize(0);
    ui_switch_screen(osd_subtitle_language_handler, 1);
    return true;
}

void close_live(uint8_t key)
{
    if (dl.selection == dl.initial) {
        zel_channel_start_dvb_subtitle(dl.program_index);
        destroy();
        if (key == RC_SUBTITLE && open_teletext_live())
            return;
    } else if (dl.selection >= 1) {
        db_set_channel_dvbsub_sel(dl.channel, DB_SELECT_BY_USER,
                                  static_cast<uint8_t>(dl.selection));
        zel_channel_start_dvb_subtitle(dl.program_index);
        destroy();
        // The choice is kept over a restart only once the database is written.
        subtitle_save_choice();
    } else {
        db_set_channel_dvbsub_sel(dl.channel, DB_SELECT_BY_USER, 0);
        destroy();
        osd_set_subtitle_changed(1);
        if (open_teletext_live())
            return;
        // The teletext list, which would save the choice, cannot open: save it here.
        osd_set_subtitle_changed(0);
        subtitle_save_choice();
    }
    subtitle_list_return_live();
}

void close_play(uint8_t key)
{
    destroy();
    if ((key == RC_SUBTITLE && dl.selection == dl.initial) || dl.selection == 0) {
        osd_subtitle_list_open_play(dl.av);
        ui_switch_screen(osd_subtitle_language_handler, 1);
        return;
    }
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    ui_switch_screen(pvr_play_handler, 0);
}

} // namespace

int osd_dvb_subtitle_is_running()
{
    return drv_subt_is_running();
}

void osd_dvb_subtitle_show()
{
    if (!drv_subt_is_shown())
        drv_subt_show();
}

int dvb_subtitle_info_load(int mode)
{
    dl.mode = mode;
    if (mode != 0) {
        dl.program_index = 0;
        return si_get_dvb_subtitle_count(0) > 0 ? 1 : 0;
    }
    dl.channel = get_cur_ch_index();
    if (dl.channel == 0xFFFF)
        return 0;
    db_get_channel_info(dl.channel, nullptr, &dl.program, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr);
    db_get_channel_dvbsub_sel(dl.channel, nullptr, &dl.stored);
    if (!si_is_program_parsed(dl.program))
        return 0;
    dl.program_index = si_get_program_index(dl.program);
    return si_get_dvb_subtitle_count(dl.program_index) > 0 ? 1 : 0;
}

void dvb_subtitle_list_open()
{
    dl.mode = 0;
    dl.av = nullptr;
    int tracks = si_get_dvb_subtitle_count(dl.program_index);
    if (tracks < 0)
        tracks = 0;
    if (tracks > LIVE_TRACKS_MAX) {
        os_debug_print(" _UI_DS_> %d subtitle tracks, %d offered\n", tracks, LIVE_TRACKS_MAX);
        tracks = LIVE_TRACKS_MAX;
    }
    dl.rows = tracks + 1;
    dl.selection = dl.stored;
    open_list();
}

int dvb_subtitle_list_open_play(dvr_play_av_info *av)
{
    dl.mode = 1;
    dl.program_index = 0;
    dl.av = av;
    if (!av)
        return 0;
    // The count comes from a disk: no more tracks than the record holds.
    const int tracks = av->subt_count < PLAY_SUBTITLE_MAX ? av->subt_count : PLAY_SUBTITLE_MAX;
    dl.rows = tracks + 1;
    dl.selection = av->subt_index;
    open_list();
    return 1;
}

int dvb_subtitle_list_row()
{
    return dl.selection;
}

void dvb_subtitle_language_handler()
{
    uint8_t key = 0;
    const uint32_t taken = subtitle_list_take(&key);
    if (taken == MSG_UI_PLAY_STATE) {
        if (dl.mode == 1) {
            destroy();
            ui_switch_screen(pvr_play_handler, 0);
            ui_post_message(MSG_UI_PLAY_STATE, 0, 1, 0, 0);
        } else {
            // No playback screen is open over live TV: the notice closes the list as Exit.
            close_live(RC_EXIT);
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
    case RC_SUBTITLE:
        if (dl.mode == 0)
            close_live(key);
        else
            close_play(key);
        break;
    default:
        break;
    }
}
