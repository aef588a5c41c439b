// The record keys of live TV and the record-related helpers of the other screens.
#include "ui/live/livetv_dvr.h"

#include <cstdio>
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/db/display_mode.h"
#include "mw/db/edit.h"
#include "mw/db/fields.h"
#include "mw/db/flash_records.h"
#include "mw/db/list_view.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/rec_name.h"
#include "mw/pxf/pxf.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/time/time_manager.h"
#include "mw/tuner/tuner.h"
#include "mw/usb/usb_file.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/live/banner.h"
#include "ui/live/info_box.h"
#include "ui/live/live.h"
#include "ui/live/live_popup.h"
#include "ui/live/live_text.h"
#include "ui/live/live_zap.h"
#include "ui/media/media.h"
#include "ui/menu/init_list.h"
#include "ui/pvr/pvr.h"
#include "ui/setup/setup.h"
#include "ui/vela/vela_screen.h"

namespace
{

constexpr uint8_t KEY_STOP_2 = 112;
constexpr uint32_t MSG_UI_REC_STATE_CHANGED = 0x50a02;
constexpr uint16_t TIME_SHIFT_MINUTES = 90;
constexpr uint16_t TIME_SHIFT_CHECK_MINUTES = 240;
constexpr int32_t SHORT_POPUP_MS = 1500;
constexpr int32_t NOTICE_POPUP_MS = 2000;
constexpr int32_t FAIL_POPUP_MS = 3000;
constexpr uint32_t MIN_FREE_MB = 100;
constexpr uint32_t BOOKMARK_SLOTS = 10;
// The table of 32-bit big-endian times follows the 32-bit count directly, so entry n lies at
// FH_BOOKMARKS + 4 + 4 * n; with ten slots the last one ends 44 bytes after FH_BOOKMARKS.
constexpr uint32_t FH_BOOKMARK_TABLE = FH_BOOKMARKS + 4;
constexpr int NAME_BUFFER = 38;
// One less than NAME_BUFFER, so that the terminating zero has its place.
constexpr size_t NAME_ROOM = 37;
constexpr size_t NAME_HEAD = 20;
constexpr size_t NAME_TAIL = 4;
constexpr uint8_t MEDIA_RECORDINGS = 0;
constexpr uint8_t MEDIA_MP3 = 1;
constexpr uint8_t MEDIA_PHOTO = 2;
constexpr uint8_t PLAY_KIND_TIME_SHIFT = 2;
constexpr uint32_t PLAY_START_TIME_SHIFT = 2;

// What has to outlive a single key or message: the length chosen on the conflict screen, and the
// time shift whose start has been requested but not yet reported. It has no lock, so it must stay
// with the UI task.
struct dvr_key_state {
    uint8_t override_set = 0;
    uint16_t override_minutes = 0; ///< up to 260 from the conflict screen
    // Set once the time shift's record request is queued; both the started and the failed message
    // clear it, so one request leads to one playback at most.
    uint8_t time_shift_pending = 0;
    uint8_t fifo_test_running = 0;
};
dvr_key_state state;

// The pop-up calls take the owning screen's handler as a 32-bit word, so this compiles only where
// a function pointer fits in 32 bits.
uint32_t live_handler_word()
{
    return reinterpret_cast<uint32_t>(livetv_handler);
}

/// A one- or two-line message that closes by itself and returns to live TV.
void message_popup(const char *line1, const char *line2, int32_t ms, int32_t depth = 200)
{
    // The line count follows line2: null gives a one-line message, and the null is still passed in
    // the second line's place.
    osd_popup_open(OSD_POPUP_MESSAGE, live_handler_word(), ms, br_region_chain_ptr, depth,
                   line2 ? 2 : 1, line1, line2, 0, VELA_POPUP_CENTRED);
}

bool current_is_recorded()
{
    // The index is tested before the slot lookup, so 0xFFFF (no channel) is never looked up.
    const uint16_t current = get_cur_ch_index();
    return current != 0xFFFF && dvr_is_channel_recording(current);
}

/// Wakes the disk; when it had been asleep, says so and gives it a second.
void wake_disk()
{
    if (!zel_dvr_hdd_wakeup(0, 0))
        return;
    // The pop-up is opened before the delay because os_delay() holds up the UI task. Its 1500 ms
    // outlast the 1000 ms wait, so it is still due to be up when the caller goes on.
    message_popup(ui_text_table(LTEXT_WAIT_FOR_A_MOMENT), nullptr, SHORT_POPUP_MS, 150);
    os_delay(1000);
}

// Right for 1 to 10, which is the whole range bookmark_key() passes; a number such as 21 would
// need more cases.
const char *ordinal_suffix(uint32_t n)
{
    switch (n) {
    case 1:
        return "st";
    case 2:
        return "nd";
    case 3:
        return "rd";
    default:
        return "th";
    }
}

// Bookmarks the length recorded so far, not a viewing position, in the header of the running
// recording. It opens a handle of its own by table index and leaves the recorder's handle alone.
// Without a recording on the current channel it does nothing and shows nothing.
void bookmark_key()
{
    const uint16_t current = get_cur_ch_index();
    if (current == 0xFFFF || !dvr_is_channel_recording(current))
        return;
    // The slot is looked up only after the channel is known to be recorded, so there is a slot to
    // find.
    const uint16_t table_index = dvr_get_record_file_index(dvr_slot_of_channel(current));
    // A slot can be recording without a file to mark; the key is then silently ignored.
    if (table_index == DVR_NO_FILE)
        return;
    pxf_file_handle *file = nullptr;
    if (drv_fs_fopen(&file, table_index, nullptr, PXF_MODE_HEADER) < 0) {
        kernel::printf("Error: record bookmark: drv_fs_fopen() \n");
        return;
    }
    // A count of ten or more, also one that a damaged header gives, leaves the table full: the
    // table has ten places.
    const uint32_t count = be32(file->header + FH_BOOKMARKS);
    if (count >= BOOKMARK_SLOTS) {
        message_popup("BookMark IS FULL", nullptr, SHORT_POPUP_MS);
        // This early way out has to close the handle as well, or every press on a full table would
        // leave one open.
        drv_fs_fclose(file);
        return;
    }
    const uint32_t ms = be32(file->header + FH_DURATION_MS);
    // The entry goes in before the count that makes it count. With three bookmarks the time lands
    // at FH_BOOKMARK_TABLE + 12 and the count becomes 4.
    put_be32(file->header + FH_BOOKMARK_TABLE + 4 * count, ms);
    put_be32(file->header + FH_BOOKMARKS, count + 1);
    // The marker pop-up appears only after the close has succeeded, so a failed close is never
    // announced as a bookmark.
    if (drv_fs_fclose(file) != 0) {
        kernel::printf("Error: record bookmark: drv_fs_fclose() \n");
        return;
    }
    // 754000 ms gives 754 s, shown as 00:12:34. Hours are not wrapped, and even the largest 32-bit
    // duration (1193 hours) stays well inside the 48 bytes.
    const uint32_t seconds = ms / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%u%s %s - %02u:%02u:%02u", static_cast<unsigned>(count + 1),
                  ordinal_suffix(count + 1), "Marker", static_cast<unsigned>(seconds / 3600),
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    message_popup(text, nullptr, SHORT_POPUP_MS);
}

// Also true when no slot records at all, so menu_key() asks zel_dvr_is_recording() first. One
// recording of another kind is enough to make it false.
bool descramble_only_recordings()
{
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot) {
        if (dvr_get_record_state(slot) && dvr_get_record_kind(slot) != REC_KIND_DESCRAMBLE)
            return false;
    }
    return true;
}

// Returns 0 to leave the menu key to the caller, and 1 when the key ends here with the refusal
// pop-up. A descramble pass does not block the menu.
int menu_key()
{
    if (!zel_dvr_is_recording() || descramble_only_recordings())
        return 0;
    livetv_popup_message_dvr(LIVE_POPUP_NO_MENU_WHILE_RECORDING, 0);
    return 1;
}

int stop_key()
{
    // The test channel is decided first, so STOP there ends the FIFO test and never opens the stop
    // banner of a recording.
    if (db_is_cpld_test_channel()) {
        osd_rec_mark_hide();
        dvr_fifo_test_stop();
        state.fifo_test_running = 0;
        return 1;
    }
    if (zel_dvr_is_recording() && !osd_get_mini_rec_banner_shown()) {
        osd_popup_close();
        osd_rec_mark_hide();
        rec_icon_hide(1);
        mini_rec_banner_create(0);
        return 1;
    }
    message_popup(ui_text_table(LTEXT_RECORD_NONE), nullptr, SHORT_POPUP_MS);
    return 1;
}

// PLAY is taken on every channel, but only the test channel starts something.
int play_key()
{
    if (db_is_cpld_test_channel()) {
        state.fifo_test_running = 1;
        dvr_fifo_test_start();
    }
    return 1;
}

void open_media_list()
{
    switch (media_list_get_type()) {
    case MEDIA_RECORDINGS:
        open_init_list(br_region_chain_ptr, WM_PVR_LIST, INIT_LIST_EVENT_INIT);
        ui_switch_screen(pvr_list_handler, 0);
        break;
    case MEDIA_MP3:
        open_init_list(br_region_chain_ptr, WM_MP3_LIST, INIT_LIST_EVENT_INIT);
        ui_switch_screen(mp3_list_handler, 0);
        break;
    case MEDIA_PHOTO:
        pho_abm_open();
        ui_switch_screen(pho_abm_handler, 0);
        break;
    default:
        // No media list to show yet.
        break;
    }
}

// Applies the first three disk checks of record_precondition_check() but not those for free space
// and USB use, so a full disk still opens its lists.
int dvr_key()
{
    wake_disk();
    if (!zel_dvr_hdd_spin_up()) {
        livetv_popup_message_dvr(LIVE_POPUP_NO_HDD, 0);
        return 1;
    }
    if (!zel_dvr_is_ready()) {
        // The pop-up stays up over the format screen: neither clearing the overlays nor switching
        // the screen closes it.
        livetv_popup_message_dvr(LIVE_POPUP_FORMAT_HDD, 0);
        osd_clear_tv_overlays(0);
        open_init_list(br_region_chain_ptr, WM_HDD_FORMAT, INIT_LIST_EVENT_INIT);
        ui_switch_screen(hdd_format_handler, 0);
        return 1;
    }
    // An unknown list type leaves before the overlays are cleared, so the TV picture keeps its
    // banners when there is nothing to open.
    if (media_list_get_type() > MEDIA_PHOTO)
        return 1;
    osd_clear_tv_overlays(0);
    osd_tv_screen_restore();
    open_media_list();
    return 1;
}

/// 255 after the check's pop-up, 0 when ready.
int refused_by_check(uint16_t channel)
{
    // The result doubles as the pop-up number, and ready is 147 rather than zero, so it must be
    // compared with REC_CHECK_READY and not tested as a truth value. The callers get 0 or 255
    // instead.
    const int check = record_precondition_check(DB_GET_LIVE_TUNER_ID(), channel);
    if (check == REC_CHECK_READY)
        return 0;
    livetv_popup_message_dvr(check, 0);
    return 255;
}

// The tests that only look things up come first; the disk check comes last because it may wake the
// disk, wait a second and rebuild the list view.
int record_key()
{
    const uint16_t current = get_cur_ch_index();
    if (current == 0xFFFF)
        return 1;
    if (current_is_recorded()) {
        message_popup("Recording channel", nullptr, NOTICE_POPUP_MS);
        return 1;
    }
    if (dvr_is_busy())
        return 1;
    // Read once into a local: the overlap check and the request must use the same length, although
    // the override is cleared between them.
    const uint16_t minutes = state.override_set ? state.override_minutes : get_timeshift_len();
    rec_overlap_entry list[RR_OVERLAP_LIST_ENTRIES];
    const uint8_t entries = dvr_get_rec_overlap_list(current, minutes, list);
    // An unset clock ends here too, since no time span can then be listed.
    if (entries == 0) {
        message_popup("Can't start record", "Time not exist", NOTICE_POPUP_MS);
        return 0;
    }
    if (entries > 1 && reserved_rec_check_conflict(entries, list)) {
        osd_clear_tv_overlays(0);
        // The override is still set on this way out. The conflict screen's answer comes back
        // through livetv_rec_set_duration_override() and replays REC.
        rec_overlap_list_open(0, entries, list);
        return 0;
    }
    // The override is used up once the conflict test is passed, even if the disk check then
    // refuses; the next REC uses the normal length again.
    state.override_set = 0;
    state.override_minutes = get_timeshift_len();
    if (const int refused = refused_by_check(current))
        return refused;
    // The DVR manager names the recording (make_instant_rec_name) when it takes the request.
    zel_send_msg_to_dvr_manager(MSG_DVR_REC_START, current, minutes, db_get_channel_lock(current),
                                REC_KIND_USER);
    return 1;
}

int time_shift_key()
{
    const uint16_t current = get_cur_ch_index();
    if (current == 0xFFFF || !db_is_tv_channel(current))
        return 1;
    if (current_is_recorded()) {
        message_popup("Recording channel", nullptr, NOTICE_POPUP_MS);
        return 1;
    }
    rec_overlap_entry list[RR_OVERLAP_LIST_ENTRIES];
    // The check looks 240 minutes ahead although the request asks for 90, so a reservation two
    // hours away can already refuse the time shift.
    const uint8_t entries = dvr_get_rec_overlap_list(current, TIME_SHIFT_CHECK_MINUTES, list);
    if (entries != 1 && reserved_rec_check_conflict(entries, list)) {
        message_popup("Can't start Timeshift", "Records are overlapped", NOTICE_POPUP_MS);
        return 1;
    }
    // While the DVR is busy or the live picture has not started (the first seconds after power-on
    // or a zap), the key says so instead of doing nothing.
    if (dvr_is_busy()) {
        pvr_popup_message(PVR_POPUP_DVR_BUSY, 0);
        return 1;
    }
    // Only the return value matters here, non-zero meaning that no local time is set, so every
    // output is null.
    if (time_get_local_date_time(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr) != 0) {
        livetv_popup_message_dvr(LIVE_POPUP_SET_LOCAL_TIME, 0);
        osd_clear_tv_overlays(0);
        open_init_list(br_region_chain_ptr, WM_LOCAL_TIME, INIT_LIST_EVENT_INIT);
        ui_switch_screen(time_setup_handler, 0);
        return 1;
    }
    if (!av_is_stream_running()) {
        pvr_popup_message(PVR_POPUP_DVR_BUSY, 0);
        return 1;
    }
    if (const int refused = refused_by_check(current))
        return refused;
    // A locked channel's time shift asks for the PIN when it plays, as its recording does.
    if (zel_send_msg_to_dvr_manager(MSG_DVR_REC_START, current, TIME_SHIFT_MINUTES,
                                    db_get_channel_lock(current), REC_KIND_TIME_SHIFT) == 0)
        state.time_shift_pending = 1;
    // If the request could not be queued, time_shift_pending is left as it was, so a later
    // ordinary recording is not played as a time shift.
    return 1;
}

void rebuild_list_view(uint16_t channel)
{
    const uint8_t kind = db_is_tv_channel(channel) ? DB_KIND_TV : DB_KIND_RADIO;
    display_mode_rec mode;
    db_get_display_mode(kind, &mode);
    if (dvr_is_busy())
        db_set_display_mode(kind, mode.mode, mode.fav, mode.cas, mode.tp, mode.sat, mode.sort,
                            mode.tuner, mode.digital, mode.lock, mode.premier, mode.name,
                            mode.Hide);
    // The two calls take the same fields in different orders (cas, tp and sat follow fav above,
    // tuner and digital here), so an argument list must not be copied from one to the other.
    db_make_list_view(mode.mode, mode.fav, mode.tuner, mode.digital, mode.lock, mode.cas, mode.sat,
                      mode.tp, mode.name, mode.sort);
}

const char *fail_reason_text(uint32_t reason)
{
    static const char *const reasons[] = {
        "Record path control fail.",   "Record channel busy.",
        "Record preparing.",           "Record bucket busy.",
        "Record tuning fail.",         "Record channel timeout.",
        "Record bucket number error.", "Record file system error.",
        "No free spaec of HDD.",       "File open error.",
        "File index error.",           "IO queue create error.",
        "IO task create error.",       "IO semaphore error.",
        "Descrambler is busy.",        "Descramble same component.",
        "Record tuner ID error.",
    };
    // Reasons count from 1: 9 gives the ninth text, while 0 and anything above 17 give an empty
    // second line. The texts therefore have to stay in the order of their numbers.
    if (reason < 1 || reason > sizeof reasons / sizeof reasons[0])
        return "";
    return reasons[reason - 1];
}

} // namespace

// The bookmark, play and list keys count as taken even when they had nothing to do; 0 leaves the
// key to the caller.
int livetv_dvr_key(uint8_t key)
{
    switch (key) {
    case RC_MENU:
        return menu_key();
    case RC_EXIT:
        // EXIT is taken only while the recording icon is there to be hidden; otherwise the caller
        // gets it.
        if (!osd_get_rec_icon_shown())
            return 0;
        rec_icon_hide(1);
        return 1;
    case RC_PAGE_DOWN:
        bookmark_key();
        return 1;
    case RC_OPTION:
    case RC_STOP:
    case KEY_STOP_2:
        return stop_key();
    case RC_PLAY:
        return play_key();
    case RC_PAUSE:
        return time_shift_key();
    case RC_REPEAT_ALL:
        return 1;
    case RC_RECORD:
        return record_key();
    case RC_DVR:
        return dvr_key();
    default:
        return 0;
    }
}

// The first failing check decides the result, and the order matters: free space can only be read
// from a disk that spins and carries a volume. The list view and the scrambled notice are touched
// only when all checks pass.
int record_precondition_check(uint8_t, uint16_t channel)
{
    wake_disk();
    if (!zel_dvr_hdd_spin_up()) {
        kernel::printf("HDD not exist\n");
        return REC_CHECK_NO_HDD;
    }
    if (!zel_dvr_is_ready()) {
        kernel::printf("HDD not install\n");
        return REC_CHECK_NOT_FORMATTED;
    }
    uint32_t free_mb = 0;
    // Space that cannot be read counts as a full disk. 99 MB is refused, 100 MB is enough.
    if (drv_fs_get_total_remain_space(&free_mb) != 0 || free_mb < MIN_FREE_MB) {
        kernel::printf("HDD is full\n");
        return REC_CHECK_HDD_FULL;
    }
    if (usb_is_hdd_busy()) {
        kernel::printf("channel list : can't record , because usb use hdd\n");
        return REC_CHECK_USB_BUSY;
    }
    // Without a channel there is no list kind to rebuild, but the disk can still be reported
    // ready.
    if (channel != 0xFFFF)
        rebuild_list_view(channel);
    if (osd_get_scrambled_shown())
        osd_scrambled_notice_hide(1);
    return REC_CHECK_READY;
}

void livetv_rec_event(const ui_msg &message)
{
    if (message.code == MSG_UI_REC_STATE_CHANGED) {
        if (message.p1 == 0 || message.p2 == 1)
            return;
        mini_rec_banner_create(0);
        osd_banner_display(1);
        return;
    }
    // A stop is handled here only while the DVR still records something else.
    if (message.code != MSG_UI_DVR_REC_STOP_SUCCESS || !zel_dvr_is_recording())
        return;
    osd_no_signal_region_reveal();
    if (osd_get_no_signal_shown() && drv_tmgr_is_locked(DB_GET_LIVE_TUNER_ID()))
        osd_no_signal_notice_hide(1);
    osd_scrambled_region_reveal();
    osd_record_state_refresh();
    // A banner that was already up has just been redrawn by osd_record_state_refresh(); this
    // branch brings up one that was hidden.
    if (!osd_get_banner_shown()) {
        livetv_banner_reset_timeout();
        osd_tv_screen_restore();
        osd_info_box(INFO_BOX_HIDE, 0, 0xFFFF);
        osd_banner_display(1);
    }
}

void livetv_rec_started(uint16_t table_index)
{
    if (state.time_shift_pending) {
        // Cleared before anything else, so that the next start message is treated as an ordinary
        // recording whatever becomes of this playback.
        state.time_shift_pending = 0;
        zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, table_index, 0, PLAY_START_TIME_SHIFT, 0);
        pvr_play_set_kind(PLAY_KIND_TIME_SHIFT);
        osd_clear_tv_overlays(0);
        osd_tv_screen_restore();
        // The screen changes only if playback could be set up; otherwise live TV stays the current
        // screen, with its overlays restored.
        if (pvr_file_play_start(0, 1, zel_dvr_get_play_control()))
            ui_switch_screen(pvr_play_handler, 0);
        return;
    }
    osd_clear_tv_overlays(0);
    livetv_banner_reset_timeout();
    osd_tv_screen_restore();
    osd_banner_display(1);
    rec_icon_show(1);
}

void livetv_rec_failed(uint32_t reason)
{
    // Without this, the next recording to start would be taken for the failed time shift and
    // played.
    state.time_shift_pending = 0;
    osd_record_fail_popup(MSG_UI_DVR_REC_START_FAIL, reason, br_region_chain_ptr);
}

void livetv_open_rec_timer_list()
{
    wake_disk();
    rec_timer_list_set_live_marker(2);
    osd_clear_tv_overlays(0);
    ui_set_state(WM_REC_TIMERS);
    open_init_list(br_region_chain_ptr, WM_REC_TIMERS, INIT_LIST_EVENT_INIT);
    // Saved before the switch, while live TV is still the current screen.
    ui_save_screen();
    ui_switch_screen(rec_timer_list_handler, 1);
}

void livetv_rec_set_duration_override(uint16_t minutes)
{
    // A separate flag marks the override, so any number of minutes counts, zero included.
    state.override_set = 1;
    state.override_minutes = minutes;
}

int livetv_fifo_test_running()
{
    return state.fifo_test_running;
}

void osd_record_fail_popup(uint32_t code, uint32_t reason, Vela_Region_Chain *chain)
{
    if (code != MSG_UI_DVR_REC_START_FAIL)
        return;
    // Owned by whichever screen is current, not by live TV, because other screens report failed
    // starts through this as well.
    osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(ui_current_screen()),
                   FAIL_POPUP_MS, chain, 200, 2, "Record start process fail.",
                   fail_reason_text(reason), 0, VELA_POPUP_CENTRED);
}

// Redraws only what is already on screen, apart from the banner mode; nothing hidden is brought up
// here.
void osd_record_state_refresh()
{
    instant_rec_set_banner_mode(1);
    if (osd_get_rec_icon_shown())
        rec_icon_hide(1);
    if (osd_get_mini_rec_banner_shown())
        mini_rec_banner_create(2);
    if (osd_get_banner_shown())
        osd_banner_display(1);
}

void get_record_mark_icon(uint16_t channel, uint8_t *colour)
{
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot) {
        if (dvr_get_record_channel(slot) == channel) {
            *colour = ui_channel_tunable(channel) ? REC_MARK_COLOUR_WATCHABLE
                                                  : REC_MARK_COLOUR_NOT_WATCHABLE;
            return;
        }
    }
}

void compose_name_with_suffix(char *name, const char *suffix, uint8_t mode)
{
    if (mode != 0 && mode != 1)
        return;
    char buffer[NAME_BUFFER] = {};
    // At most 37 characters are read, so a name without a terminating zero stays inside its 38
    // bytes.
    const size_t length = strnlen(name, NAME_BUFFER - 1);
    const size_t suffix_length = std::strlen(suffix);
    // A name of 30 with a suffix of 8 gives 39, over 37, and becomes 20 + 4 + 8 = 32 characters;
    // 28 with 8 gives exactly 37 and stays whole. A name of up to 24 characters is never
    // shortened, so there the suffix is cut instead.
    if (length + suffix_length + 1 > NAME_ROOM && length > NAME_HEAD + NAME_TAIL) {
        std::memcpy(buffer, name, NAME_HEAD);
        std::memcpy(buffer + NAME_HEAD, name + length - NAME_TAIL, NAME_TAIL);
    } else {
        std::memcpy(buffer, name, length);
    }
    const size_t used = std::strlen(buffer);
    // Appends what still fits plus the zero: after "Name" that is 33 characters of the suffix. The
    // zeroed buffer is what ends the text for strlen() above.
    std::strncat(buffer, suffix, NAME_ROOM - used);
    if (mode == 1) {
        name[0] = 0;
        if (make_unique_rec_file_name(buffer, name, NAME_BUFFER, 10) == 1)
            return;
        // Without a unique name the composed one is kept.
    }
    // All 38 bytes are copied, zeros included, so the caller's array must be that large and
    // nothing of the old name remains behind the new one.
    std::memcpy(name, buffer, NAME_BUFFER);
}
