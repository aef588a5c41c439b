// The playback screen's handler: keys, play-manager notices and the answers of its questions.
#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/ci/ci.h"
#include "mw/db/settings.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play.h"
#include "mw/pxf/pxf.h"
#include "mw/subtitle/subtitle.h"
#include "platform/kernel/kernel.h"
#include "ui/ci/ci_menu_screen.h"
#include "ui/framework/aspect_popup.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/live/banner.h"
#include "ui/live/live.h"
#include "ui/live/multi_audio.h"
#include "ui/live/osd_flags.h"
#include "ui/live/volume.h"
#include "ui/menu/init_list.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/pvr_play.h"
#include "ui/setup/setup.h"
#include "ui/subtitle/stosd.h"
#include "ui/teletext/ttxt_screen.h"
#include "ui/vela/vela_screen.h"

namespace
{

constexpr uint32_t MSG_UI_REC_STATE = 0x50a02;
constexpr uint32_t MSG_UI_CI_MENU = 0x50508;
constexpr uint32_t MSG_UI_CI_ENQUIRY = 0x50513;
// A key in this message goes to handle_key() as it stands: it skips the replay check, the closing
// of the help pop-up and the repeat translation, and it does not become last_key.
constexpr uint32_t MSG_UI_KEY_AS_IS = 0x60005;
constexpr uint32_t MSG_POWER_STANDBY = 0x90202;
constexpr uint8_t CI_FROM_PLAYBACK = 44;
constexpr uint8_t KEY_NOT_SERVED = 104;
// Compared after the colour keys are mapped; a higher code is dropped without any effect on the
// screen.
constexpr uint8_t KEY_HIGHEST = 105;
constexpr int32_t MESSAGE_DEPTH = 200;
constexpr uint32_t REPLAY_DELAY_MS = 400;
constexpr int32_t FULL_MS = 1500, TOO_SHORT_MS = 3000, SCRAMBLED_MS = 4000;
// The four bytes before the table hold the number of bookmarks. The table itself is PVR_BOOKMARKS
// big-endian positions in milliseconds, 0 marking a free place.
constexpr uint32_t FH_BOOKMARK_TABLE = FH_BOOKMARKS + 4;

// The number of lines follows from text2: null gives a pop-up of one line, anything else one of
// two.
void text_popup(const char *text1, const char *text2, int32_t timeout_ms)
{
    osd_popup_open(OSD_POPUP_MESSAGE, 0, timeout_ms, br_region_chain_ptr, MESSAGE_DEPTH,
                   text2 ? 2 : 1, text1, text2, 0, VELA_POPUP_CENTRED);
}

// Asks for the mode at the moment of the call. pvr_play.kind is this screen's own record and
// outlives the mode, so playback_ended() can still tell what has just ended.
bool file_play()
{
    return zel_dvr_get_play_mode() == DVR_PLAY_FILE;
}

bool time_shift_play()
{
    return zel_dvr_get_play_mode() == DVR_PLAY_TIME_SHIFT;
}

// Without a control block the answer is no. Callers use it to hide the banner only over a picture;
// on a recording without video the banner stays up.
bool stream_has_video()
{
    return pvr_play.control && pvr_play.control->av.has_video == 1;
}

// Null without a control block and also when the block holds no file, so callers test the one
// result for both.
pxf_file_handle *open_file()
{
    return pvr_play.control ? pvr_play.control->file : nullptr;
}

// Clears only the seconds this screen keeps. The repeat state itself is changed through
// zel_dvr_set_repeat_ab(), which callers that end the repeat call as well.
void clear_ab_bookkeeping()
{
    pvr_play.a_seconds = pvr_play.b_seconds = 0;
}

// Whole seconds, cut off and not rounded: cur_ms of 10999 gives 10. Without a file the position is
// 0.
uint32_t position_seconds()
{
    const pxf_file_handle *file = open_file();
    return file ? file->cur_ms / 1000 : 0;
}

// The banner goes and the play icon takes over, which tells the viewer that a recording is still
// playing.
void hide_banner_with_icon()
{
    pvr_play_banner_update(0, 1, pvr_play.control);
}

// For the moments when a list, a selector or another screen takes the place of the banner.
void hide_banner_without_icon()
{
    pvr_play_banner_update(0, 0, pvr_play.control);
}

void send_standby_request()
{
    zel_send_msg_to_power_manager(MSG_POWER_STANDBY, 0, 0, 0, 0);
}

/// The time-shift questions (stop, standby, sleep timer) are answered where they were asked, by
/// the opening of the pop-up, whatever screen reads the answer.
uint32_t time_shift_question_opening = 0;
/// A "Save" or "Discard" of the standby question was sent: standby follows the time shift's end.
bool standby_pending = false;

void stop_time_shift(bool discard)
{
    // Only a stop that answers the standby question arms the flag. The question is left set here;
    // standby_after_stop() clears it when the time shift has ended.
    if (ui_popup_question == PVR_POPUP_STANDBY_TIME_SHIFT)
        standby_pending = true;
    zel_send_msg_to_dvr_manager(MSG_DVR_TSHIFT_STOP, pvr_play_file_index(), discard ? 1 : 0, 0, 0);
}

/// At the end of a time shift that the standby question stopped, the standby that waited for it
/// goes on.
void standby_after_stop()
{
    // An ordinary end of playback gets here too and must not send the box to standby.
    if (!standby_pending)
        return;
    // Cleared before the request goes out, so that a second end notice does not ask for standby
    // again.
    standby_pending = false;
    // Another question may have been opened since; only the standby question is ended here.
    if (ui_popup_question == PVR_POPUP_STANDBY_TIME_SHIFT)
        ui_popup_question = 0;
    send_standby_request();
}

void open_help_popup()
{
    // The pop-up takes its rows from the mode it is created with.
    osd_help_popup_create(pvr_play.kind == 2 ? HELP_MODE_TIMESHIFT : HELP_MODE_DVR);
    osd_help_popup_draw();
}

// Shows the banner from any state with its display count started anew. force_redraw is raised for
// this one update and lowered straight after it.
void force_banner()
{
    osd_volume_bar_hide(1);
    pvr_play.banner_counter = 0;
    pvr_play.force_redraw = 1;
    pvr_play_banner_update(1, 1, pvr_play.control);
    pvr_play.force_redraw = 0;
}

/// The bookmark of PAGE DOWN: the position in the first free place of the table, on the disk at
/// once so that a power cut keeps it.
void add_bookmark()
{
    pxf_file_handle *file = open_file();
    // The table lives in the file's header, so an open file without a loaded header takes no
    // bookmark.
    if (!file || !file->header)
        return;
    uint8_t *table = file->header + FH_BOOKMARK_TABLE;
    for (int i = 0; i < PVR_BOOKMARKS; ++i) {
        // A gap left in the table is filled before the places behind it: with 10 s, free, 30 s,
        // the new bookmark goes second.
        if (be32(table + 4 * i) != 0)
            continue;
        put_be32(table + 4 * i, file->cur_ms);
        // The count changes together with the entry, so that the one header write below stores
        // both.
        put_be32(file->header + FH_BOOKMARKS, be32(file->header + FH_BOOKMARKS) + 1);
        // A failed write is only logged: the bookmark stays in the header in memory and the banner
        // is drawn all the same.
        if (drv_fs_fwrite_header(file) != 0)
            kernel::printf("Error: play bookmark: drv_fs_fwrite_header() \n");
        pvr_play_draw_banner();
        return;
    }
    // Reached when no place in the table was 0; nothing has been changed by then.
    text_popup("BookMark IS FULL", nullptr, FULL_MS);
}

// Takes the playback overlays down before the list is opened over the picture. Unlike
// leave_to_live_tv(), it sends no stop request itself.
void back_to_list()
{
    osd_volume_bar_hide(1);
    clear_ab_bookkeeping();
    hide_banner_without_icon();
    pvr_seek_preview(PVR_SEEK_END, 0, pvr_play.control);
    pvr_play_delete_regions();
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    open_init_list(br_region_chain_ptr, WM_PVR_LIST, 132);
    ui_switch_screen(pvr_list_handler, 1);
}

void close_event_panel()
{
    osd_rec_mark_hide();
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void ok_or_dvr(uint8_t key)
{
    // Closing the event panel does not use up the key: the rest of the function still serves it.
    if (osd_get_rec_mark_shown())
        close_event_panel();
    if (file_play()) {
        // With both points set OK asks about the cut, while the DVR key goes back to the list even
        // then.
        if (key == RC_OK && zel_dvr_get_repeat_ab_state() == PLAY_AB_AB) {
            // A scrambled recording gets a message in place of the question, so no answer can
            // start a cut.
            if (pvr_play_file_info.scrambled)
                osd_popup_open(OSD_POPUP_MESSAGE, 0, SCRAMBLED_MS, br_region_chain_ptr,
                               MESSAGE_DEPTH, 1, ui_text_table(730), nullptr, 0,
                               VELA_POPUP_CENTRED);
            else
                pvr_popup_message(PVR_POPUP_CUT_AB, 0);
            return;
        }
        back_to_list();
        return;
    }
    // In a time shift repeated presses go round: the first shows the banner, the next opens the
    // help, the one after closes it.
    if (time_shift_play()) {
        if (!pvr_play_banner_shown())
            force_banner();
        else if (osd_get_help_popup_shown())
            osd_help_popup_delete(1);
        else
            open_help_popup();
        return;
    }
    // Neither a file nor a time shift is playing here.
    osd_volume_bar_hide(1);
    if (zel_dvr_is_recording())
        mini_rec_banner_create(0);
    pvr_play_draw_banner();
}

void ab_key()
{
    // The points can be changed only in a file play at normal speed, and not while that file is
    // still being recorded.
    if (dvr_is_file_recording(pvr_play_file_index()) || !file_play() ||
        zel_dvr_get_play_status() != PLAY_STATUS_PLAY)
        return;
    pvr_play.banner_counter = 0;
    // One key goes round three states: set A, set B, off. The state is read from the play side,
    // and the seconds noted here serve the length test in cut_chosen().
    switch (zel_dvr_get_repeat_ab_state()) {
    case PLAY_AB_NONE:
        zel_dvr_set_repeat_ab(1);
        pvr_play.a_seconds = position_seconds();
        break;
    case PLAY_AB_A:
        zel_dvr_set_repeat_ab(2);
        pvr_play.b_seconds = position_seconds();
        break;
    default:
        zel_dvr_set_repeat_ab(0);
        clear_ab_bookkeeping();
        break;
    }
    pvr_play_draw_banner();
}

void bookmark_key()
{
    const pxf_file_handle *file = open_file();
    // The list needs at least one bookmark and no A or B point set; otherwise the key is ignored.
    if (!file_play() || zel_dvr_get_repeat_ab_state() != PLAY_AB_NONE || !file ||
        pvr_bookmark_count(file->header) == 0)
        return;
    osd_clear_tv_overlays(0);
    // Despite its name, this call opens the bookmark list. The screen changes only when it reports
    // success, so a failed opening leaves the keys with this handler.
    if (osd_index_delete_action(pvr_play.control))
        ui_switch_screen(osd_index_popup_handler, 1);
}

void subtitle_key()
{
    dvr_play_ctrl *control = pvr_play.control;
    const uint8_t status = zel_dvr_get_play_status();
    if (!control || zel_dvr_get_play_mode() == DVR_PLAY_NONE ||
        (status != PLAY_STATUS_PLAY && status != PLAY_STATUS_PAUSE) ||
        osd_get_subtitle_list_shown())
        return;
    // The DVB list needs both the setting and a recorded DVB track; in the other cases the
    // teletext subtitle list is tried.
    if (get_dvb_subtitling() && control->av.subt_count > 0) {
        hide_banner_without_icon();
        if (dvb_subtitle_list_open_play(&control->av) == 1)
            ui_switch_screen(dvb_subtitle_language_handler, 1);
        // Returns even if the DVB list did not open, so the teletext list is not tried after it.
        return;
    }
    hide_banner_without_icon();
    if (osd_subtitle_list_open_play(&control->av) == 1)
        ui_switch_screen(osd_subtitle_language_handler, 1);
}

/// EXIT with no television banner to hide leaves the screen: a file play stops, a time shift goes
/// on behind live TV.
void leave_to_live_tv()
{
    // Only a request is sent; the screen changes to live TV below without waiting for the play to
    // end.
    if (file_play())
        zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, 0, 0, 0, 0);
    osd_volume_bar_hide(1);
    osd_popup_close();
    clear_ab_bookkeeping();
    pvr_seek_preview(PVR_SEEK_END, 0, pvr_play.control);
    pvr_play_hide_overlays(0, pvr_play.control);
    pvr_play_delete_regions();
    // The redraw comes after the regions are deleted, so that they vanish from the picture before
    // live TV takes over.
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    osd_set_tv_refresh(1);
    ui_switch_screen(livetv_handler, 0);
}

// repeat is 0 for a press, 1 for a repeat and 2 for a release. Only the trick and jump keys are
// given it.
void handle_key(uint8_t key, uint8_t repeat)
{
    // Mapped first, so the cases below see what a colour key stands for on this recording: on one
    // with a picture RED arrives as RC_REWIND and WHITE as PVR_KEY_AB.
    key = pvr_play_map_colour_key(key);
    if (key > KEY_HIGHEST)
        return;
    // Read once before the switch: while the event panel is open, several keys belong to it and
    // not to playback.
    const bool panel = osd_get_rec_mark_shown() != 0;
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
    case RC_MENU:
    case RC_RECORD:
    case KEY_NOT_SERVED:
        if (stream_has_video())
            hide_banner_with_icon();
        pvr_popup_message(PVR_POPUP_DVR_BUSY, 0);
        break;
    case RC_LEFT:
    case RC_RIGHT:
    case RC_MUTE:
    case RC_VOLUME_UP:
    case RC_VOLUME_DOWN:
        if (panel)
            osd_rec_mark_key(1, key);
        else
            osd_volume_bar_process(0, key);
        break;
    case RC_UP:
    case RC_DOWN:
        if (panel) {
            // The open panel takes UP and DOWN; without it a time shift offers to stop, and a file
            // play answers that the recorder is busy.
            osd_rec_mark_key(1, key);
        } else if (time_shift_play()) {
            pvr_popup_message(PVR_POPUP_STOP_TIME_SHIFT, 0);
        } else {
            if (stream_has_video())
                hide_banner_with_icon();
            pvr_popup_message(PVR_POPUP_DVR_BUSY, 0);
        }
        break;
    case RC_OK:
    case RC_DVR:
        ok_or_dvr(key);
        break;
    case RC_AUDIO_MODE: {
        const uint8_t status = zel_dvr_get_play_status();
        dvr_play_ctrl *control = pvr_play.control;
        // The selector call stands last in the chain, so it runs only in play or pause with at
        // least one sound track. The banner is hidden only once the selector has taken over.
        if (zel_dvr_get_play_mode() != DVR_PLAY_NONE && control &&
            (status == PLAY_STATUS_PLAY || status == PLAY_STATUS_PAUSE) &&
            (control->av.mpeg_audio_count > 0 || control->av.ac3_count > 0) &&
            multi_audio_apply_play(&control->av) == 1) {
            hide_banner_without_icon();
            ui_switch_screen(multi_audio_handler, 1);
        }
        break;
    }
    case RC_GUIDE: {
        const pxf_file_handle *file = open_file();
        const uint16_t event = file && file->header ? be16(file->header + FH_EPG_SLOT) : 0;
        // Both 0 and 0xFFFF mean that no event was stored with the recording; without a file or
        // header the value is 0 as well.
        if (event == 0 || event == 0xFFFF)
            break;
        // GUIDE works as a switch: it closes the panel it has opened.
        if (panel)
            close_event_panel();
        else
            osd_rec_mark_key(1, RC_GUIDE);
        break;
    }
    case RC_INFO:
        if (!pvr_play_banner_shown()) {
            osd_popup_close();
            force_banner();
        } else if (osd_get_help_popup_shown()) {
            osd_help_popup_delete(1);
        } else {
            osd_popup_close();
            open_help_popup();
            Vela_OSD_Update_Screen(br_region_chain_ptr);
        }
        break;
    case RC_EXIT:
        // EXIT first closes the panel and does nothing more on that press.
        if (panel) {
            close_event_panel();
            break;
        }
        // The first EXIT hides a television banner and shows the icon; the next one leaves.
        if (pvr_play_banner_shown() && pvr_play_get_tv_flag()) {
            osd_volume_bar_hide(1);
            osd_popup_close();
            hide_banner_with_icon();
        } else {
            leave_to_live_tv();
        }
        break;
    case RC_PAGE_DOWN:
        if (file_play())
            add_bookmark();
        break;
    case RC_PAGE_UP:
        bookmark_key();
        break;
    case RC_SUBTITLE:
        subtitle_key();
        break;
    case RC_TELETEXT:
        // Teletext opens only at normal speed, on a recording with video and with no A or B point
        // set.
        if (stream_has_video() && zel_dvr_get_play_status() == PLAY_STATUS_PLAY &&
            zel_dvr_get_repeat_ab_state() == PLAY_AB_NONE) {
            pvr_play_hide_overlays(0, pvr_play.control);
            if (osd_ttxt_start_page(1) == 1)
                ui_switch_screen(osd_ttxt_handler, 1);
        }
        break;
    case RC_ASPECT:
        if (!aspect_popup_is_open()) {
            hide_banner_without_icon();
            osd_clear_tv_overlays(0);
            aspect_popup_open();
            ui_switch_screen(aspect_popup_handler, 1);
        }
        break;
    case RC_STOP:
        if (panel)
            close_event_panel();
        // A file play stops at once. A time shift asks first, because its stop needs the choice
        // between saving and discarding.
        if (file_play())
            zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, 0, 0, 0, 0);
        else if (time_shift_play())
            pvr_popup_message(PVR_POPUP_STOP_TIME_SHIFT, 0);
        break;
    case RC_PLAY:
    case RC_PAUSE:
    case RC_REWIND:
    case RC_FAST_FORWARD:
    case RC_SLOW_FORWARD:
    case RC_SLOW_BACK:
        pvr_play_trick_key(key, repeat);
        break;
    case RC_REPEAT_ALL:
        if (!dvr_is_file_recording(pvr_play_file_index()) && file_play()) {
            pvr_play.banner_counter = 0;
            zel_dvr_toggle_repeat();
            pvr_play_draw_banner();
        }
        break;
    case PVR_KEY_AB:
        ab_key();
        break;
    case RC_JUMP_BACK:
    case RC_JUMP_FORWARD:
        pvr_play_jump_key(key, repeat);
        break;
    default:
        break;
    }
}

void playback_ended()
{
    zel_dvr_set_repeat_ab(0);
    // A replay starts the file again and stays on this screen. The flag goes down before the
    // request, since pvr_play_handler() drops keys as long as it is up.
    if (pvr_list_get_replay_flag()) {
        pvr_list_set_replay_flag(0);
        os_delay(REPLAY_DELAY_MS);
        zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, pvr_play_get_file_index(), 0, 0, 0);
        return;
    }
    pvr_play_hide_overlays(1, pvr_play.control);
    pvr_seek_preview(PVR_SEEK_END, 0, pvr_play.control);
    pvr_play_delete_regions();
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    // A finished file play tells the viewer so. A finished time shift goes to live TV without a
    // message and sets the kind back to 1.
    if (pvr_play.kind == 1) {
        pvr_popup_message(PVR_POPUP_PLAYBACK_STOPPED, 0);
        osd_set_tv_refresh(1);
        ui_switch_screen(livetv_handler, 1);
    } else if (pvr_play.kind == 2) {
        pvr_play.kind = 1;
        osd_set_tv_refresh(1);
        ui_switch_screen(livetv_handler, 1);
    }
    // Last, when the screen has already gone over to live TV.
    standby_after_stop();
}

void play_notice(const ui_msg &message)
{
    // Only notices with p3 of 0 concern this screen.
    if (message.p3 != 0)
        return;
    // p1 of 1 or 2 brings a new play status in the low byte of p2; p1 of 0 with p2 of 1 is the end
    // of playback.
    if (message.p1 == 1 || message.p1 == 2) {
        const uint8_t old = pvr_play.shown_status;
        pvr_play.previous_status = old;
        pvr_play.shown_status = static_cast<uint8_t>(message.p2 & 0xFF);
        // Looks at the status before this notice and at the one kept in status_at_draw, not at the
        // new status in p2. After a frame step the banner thus stays off the picture.
        if (old == PLAY_STATUS_FRAME || pvr_play.status_at_draw == PLAY_STATUS_FRAME)
            hide_banner_with_icon();
        else
            pvr_play_draw_banner();
        return;
    }
    if (message.p1 == 0 && message.p2 == 1)
        playback_ended();
}

void cut_chosen()
{
    // The play manager orders the points; so does the length test, or a B set before A (a rewind
    // between the two) would pass for a huge section.
    const uint32_t a = pvr_play.a_seconds, b = pvr_play.b_seconds;
    const uint32_t length = a > b ? a - b : b - a;
    // Points at 10 s and 11 s give 1 and are refused; 10 s and 12 s give 2 and pass. A refusal
    // leaves both points set, so the viewer can go on from them.
    if (length <= 1) {
        text_popup("Marked region is too short to cut", "At least 2 seconds", TOO_SHORT_MS);
        return;
    }
    zel_dvr_cut_ab_section(0);
    pvr_play_draw_banner();
    clear_ab_bookkeeping();
}

void popup_answer(const ui_msg &message)
{
    // p4 carries the number of the opening that was answered. Forgetting it here keeps
    // pvr_time_shift_message() from matching the same opening later.
    if (message.p4 != 0 && message.p4 == time_shift_question_opening)
        time_shift_question_opening = 0;
    // Any answer ends the question it answers.
    const uint8_t question = ui_popup_question;
    // The first and second answers leave the question set, because stop_time_shift() reads it to
    // decide whether standby follows.
    if (question == PVR_POPUP_STANDBY_TIME_SHIFT && message.p1 != OSD_ANSWER_FIRST &&
        message.p1 != OSD_ANSWER_SECOND)
        ui_popup_question = 0;
    switch (message.p1) {
    case OSD_ANSWER_YES:
        if (question == PVR_POPUP_SLEEP_TIME_SHIFT) {
            ui_popup_question = 0;
            // The sleep timer's Yes goes straight to the power manager without a stop request to
            // the recorder.
            send_standby_request();
        } else if (question != UI_QUESTION_RESERVED_RECORD && pvr_play.kind == 2) {
            zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, pvr_play_file_index(), 0, 0, 0);
        }
        break;
    case OSD_ANSWER_NO:
        if (question == PVR_POPUP_SLEEP_TIME_SHIFT)
            ui_popup_question = 0;
        pvr_play_draw_banner();
        break;
    case OSD_ANSWER_CANCEL:
        // Cancel lets a time shift simply go on; in a file play it gives up the A-B repeat and its
        // points.
        if (zel_dvr_get_play_mode() == DVR_PLAY_TIME_SHIFT)
            break;
        zel_dvr_set_repeat_ab(0);
        clear_ab_bookkeeping();
        pvr_play_draw_banner();
        break;
    case OSD_ANSWER_FIRST:
        // The same answer means "save" for a time shift and a cut for a file play, so the kind
        // decides.
        if (pvr_play.kind == 2) {
            stop_time_shift(false);
        } else if (pvr_play.kind == 1) {
            zel_dvr_cut_ab_section(1);
            clear_ab_bookkeeping();
            pvr_play_draw_banner();
        }
        break;
    case OSD_ANSWER_SECOND:
        if (pvr_play.kind == 2)
            stop_time_shift(true);
        else if (pvr_play.kind == 1 && zel_dvr_get_repeat_ab_state() == PLAY_AB_AB)
            cut_chosen();
        break;
    default:
        break;
    }
}

// A file that is still being recorded keeps growing, so its details are loaded again on every 25th
// pass that finds no message waiting.
void file_refresh()
{
    if (!dvr_is_file_recording(pvr_play_file_index()))
        return;
    if (++pvr_play.refresh_counter % 25 == 0)
        pvr_play_load_file_info();
}

/// The recording's subtitles under the overlays: the layer is off while an overlay is shown.
void subtitle_work()
{
    if (zel_dvr_get_play_status() == PLAY_STATUS_PLAY &&
        zel_dvr_get_repeat_ab_state() != PLAY_AB_AB) {
        if (!zel_dvr_is_subtitle_on()) {
            // With subtitles off only the sound and picture check runs and the display layer is
            // not touched.
            livetv_tick_av_check(1);
            return;
        }
        const bool dvb = osd_dvb_subtitle_is_running() != 0;
        if (dvb)
            osd_dvb_subtitle_show();
        // An overlay wins over the subtitles. Without one, teletext subtitles are processed, or
        // the layer is switched on if a DVB subtitle is up.
        if (!pvr_no_overlay_shown())
            STOSD_EnableDisplay(0);
        else if (!dvb)
            osd_ttxt_process();
        else if (drv_subt_is_shown())
            STOSD_EnableDisplay(1);
    } else if (time_shift_play()) {
        // A time shift keeps its teletext decoding going even when it is not in normal play.
        osd_ttxt_process();
    } else {
        livetv_reset_av_check();
        STOSD_EnableDisplay(0);
    }
}

} // namespace

// One pass of the screen: the timed work first, then at most one message from the ring. The timers
// therefore go on even while messages keep coming.
void pvr_play_handler()
{
    // Fetched only when missing and then kept, so a new playback has to clear pvr_play.control to
    // have it fetched again.
    if (!pvr_play.control)
        pvr_play.control = zel_dvr_get_play_control();
    dvr_play_ctrl *control = pvr_play.control;
    osd_volume_bar_process(0, RC_NONE);
    pvr_play_banner_tick(control);
    pvr_play_icon_tick();
    pvr_jump_key_tick(RC_NONE, pvr_play.last_key, control);
    subtitle_work();
    osd_aspect_marker_update();
    if (ui_ring_count() == 0) {
        file_refresh();
        return;
    }
    ui_msg message;
    ui_ring_get(&message);
    switch (message.code) {
    case MSG_UI_KEY: {
        uint8_t key = static_cast<uint8_t>(message.p1 & 0xFF);
        if (pvr_list_get_replay_flag()) {
            kernel::printf("replaying... wait key = %x\n", key);
            return;
        }
        // INFO is left out because its own case closes the help; closing it here first would make
        // that case open it again. The other keys close the help and still act.
        if (osd_get_help_popup_shown() && key != RC_INFO)
            osd_help_popup_delete(1);
        // Gets the key as it came, before repeat and release are translated, so that a different
        // key can cancel a waiting jump.
        pvr_jump_key_tick(key, pvr_play.last_key, control);
        const uint8_t last = pvr_play.last_key;
        if (!(key == RC_MUTE || key == RC_LEFT || key == RC_RIGHT || last == RC_VOLUME_UP ||
              last == RC_VOLUME_DOWN ||
              (key == RC_REPEAT && (last == RC_LEFT || last == RC_RIGHT))))
            osd_volume_bar_hide(1);
        uint8_t repeat = 0;
        // Repeat and release do not name their key, so the last one pressed stands in. JUMP
        // FORWARD, repeat, release arrive as that key with 0, 1 and 2, and last_key stays the same
        // throughout.
        if (key == RC_REPEAT) {
            key = last, repeat = 1;
        } else if (key == RC_RELEASE) {
            key = last, repeat = 2;
        } else {
            pvr_play.last_key = key;
        }
        handle_key(key, repeat);
        break;
    }
    case MSG_UI_KEY_AS_IS:
        handle_key(static_cast<uint8_t>(message.p1 & 0xFF), 0);
        break;
    case MSG_UI_PLAY_STATUS:
        play_notice(message);
        break;
    case MSG_UI_REC_STATE:
        if ((message.p1 == 0 && message.p2 == 0x50 && !pvr_play_banner_shown()) ||
            (message.p1 == 1 && message.p2 == 0x51)) {
            pvr_play_icon_update(1);
            Vela_OSD_Update_Screen(br_region_chain_ptr);
        }
        break;
    case MSG_UI_VIDEO_SIZE_CHANGED:
        // Takes the regions down and builds them again for the new picture size. With the banner
        // hidden nothing is rebuilt.
        if (pvr_play_banner_shown()) {
            pvr_play_delete_regions();
            pvr_file_play_start(0, 0, control);
        }
        break;
    case MSG_UI_CI_MENU:
    case MSG_UI_CI_ENQUIRY:
        if (ci_mmi_menu_open(message.code, message.p1, message.p2, message.p3, CI_FROM_PLAYBACK)) {
            ui_set_state(5);
            ui_switch_screen(ci_mmi_menu_handler, 0);
        }
        break;
    case MSG_UI_POPUP_ANSWER:
        popup_answer(message);
        break;
    default:
        break;
    }
}

void pvr_play_question_opened(uint32_t opening)
{
    time_shift_question_opening = opening;
}

// Serves the time shift while some other screen is shown. Returns 1 when the message was an answer
// to a time-shift question and is used up, 0 when others may still read it.
int pvr_time_shift_message(const ui_msg *message)
{
    if (message->code == MSG_UI_PLAY_STATUS) {
        if (message->p1 == 0 && message->p2 == 1 && message->p3 == 0) {
            // On another screen playback_ended() does not run, so the kind goes back to 1 here.
            if (pvr_play.kind == 2)
                pvr_play.kind = 1;
            standby_after_stop();
        }
        return 0;
    }
    // The opening number tells this question's answer from that of any other pop-up; 0 is no valid
    // number.
    if (message->code != MSG_UI_POPUP_ANSWER || message->p4 == 0 ||
        message->p4 != time_shift_question_opening)
        return 0;
    // Forgotten at once, so the answer acts a single time.
    time_shift_question_opening = 0;
    // Only what the time shift and the power need: the banner and the A-B state belong to the
    // playback screen, which is not on the screen.
    const uint8_t question = ui_popup_question;
    switch (message->p1) {
    case OSD_ANSWER_FIRST:
    case OSD_ANSWER_SECOND:
        // The mode is asked again, because the time shift may have ended while the question stood
        // open.
        if (time_shift_play()) {
            stop_time_shift(message->p1 == OSD_ANSWER_SECOND);
        } else if (question == PVR_POPUP_STANDBY_TIME_SHIFT) {
            // The time shift ended while the question was open: nothing waits for it any more.
            ui_popup_question = 0;
            send_standby_request();
        }
        break;
    case OSD_ANSWER_YES:
        if (question == PVR_POPUP_SLEEP_TIME_SHIFT) {
            ui_popup_question = 0;
            send_standby_request();
        }
        break;
    default:
        // "Restart", MENU, EXIT or "No": the time shift goes on, and the next POWER asks again.
        if (question == PVR_POPUP_STANDBY_TIME_SHIFT || question == PVR_POPUP_SLEEP_TIME_SHIFT)
            ui_popup_question = 0;
        break;
    }
    return 1;
}
