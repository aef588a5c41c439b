// Recording from the channel list: the record, stop and DVR keys, the keys refused while a
// recording runs, and the list's recording pop-ups.
#include "drv/common/msg/msg.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/edit.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/rec_timer/rec_timer.h"
#include "platform/kernel/kernel.h"
#include "ui/chlist/chlist_internal.h"
#include "ui/chlist/chlist_text.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/live/live_popup.h"
#include "ui/menu/init_list.h"
#include "ui/pvr/pvr.h"
#include "ui/vela/vela_screen.h"

namespace
{

// Handles the recording keys of the channel list and answers its recording pop-ups. chlist_dvr_key
// sorts the keys: it refuses some while a recording runs and passes the record and DVR keys to
// helpers that send requests to the DVR manager or open the PVR list. Its result steers the
// caller: key_table ends the pass on 255 and takes another value as the redraw action. A stop
// needs two steps, the question on the key and chlist_stop_recording_answer on the reply. The
// record length comes from chlist_state, where chlist_set_rec_override can replace the default
// once.
constexpr uint16_t NONE = 0xFFFF;
/// The kind of an instant recording in a record request.
constexpr uint32_t RECORD_KIND_INSTANT = 4;
// The one result of record_precondition_check that lets record_key go on to send the request.
constexpr int READY = 147;

Vela_Region_Chain *chain()
{
    return br_region_chain_ptr;
}

uint16_t focused_channel()
{
    const uint8_t focus = chlist_focus();
    return focus == CHLIST_NO_FOCUS ? NONE : chlist_row_channel(focus);
}

bool any_slot_holds_channel()
{
    for (uint8_t slot = 0; slot < 4; ++slot)
        if (dvr_get_record_channel(slot) != NONE)
            return true;
    return false;
}

// The reply goes back to the list's own handler, whose address is passed as a 32-bit integer, so
// this needs 32-bit function pointers. A text2 of 0 means no second text, and lines has to agree
// with that.
void message_popup(int32_t timeout, uint32_t lines, uint16_t text1, uint16_t text2 = 0)
{
    osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(channel_color_key_real_action),
                   timeout, chain(), 200, lines, chlist_text(text1),
                   text2 ? chlist_text(text2) : "", 0, VELA_POPUP_CENTRED);
}

uint8_t record_key()
{
    const uint16_t c = focused_channel();
    if (c == NONE)
        return 255;
    if (!db_is_tv_channel(c))
        return 1;
    if (dvr_is_channel_recording(c)) {
        kernel::printf("Recording channel \n");
        message_popup(2000, 1, CTEXT_RECORDING_CHANNEL);
        return 1;
    }
    if (dvr_is_busy())
        return 255;
    // The length is copied here because the override is cleared further down, before the request
    // is sent.
    const uint16_t minutes =
        chlist_state.rec_override ? chlist_state.rec_override_minutes : get_timeshift_len();
    // The conflict query asks about the channel that the request names: the focused one.
    rec_overlap_entry list[RR_OVERLAP_LIST_ENTRIES] = {};
    const uint8_t n = dvr_get_rec_overlap_list(c, minutes, list);
    if (n == 0) {
        message_popup(2000, 2, CTEXT_CANT_START_RECORD, CTEXT_TIME_NOT_EXIST);
        return 0;
    }
    // A single entry goes straight on. With two or more, the conflict check decides whether the
    // user has to choose from the overlap list first.
    if (n > 1 && reserved_rec_check_conflict(n, list)) {
        osd_clear_tv_overlays(0);
        rec_overlap_list_open(0, n, list);
        return 0;
    }
    // The override serves one request. The returns above this point leave it set, so after the
    // overlap list the next record key still uses the chosen length.
    chlist_state.rec_override = 0;
    chlist_state.rec_override_minutes = get_timeshift_len();
    const int ready = record_precondition_check(DB_GET_LIVE_TUNER_ID(), c);
    if (ready != READY) {
        // Codes from LIVE_POPUP_NO_HDD to LIVE_POPUP_USB_BUSY are also live pop-up numbers and are
        // shown as such. Another code refuses the recording without a pop-up.
        if (ready >= LIVE_POPUP_NO_HDD && ready <= LIVE_POPUP_USB_BUSY)
            livetv_popup_message(ready, 0);
        return 255;
    }
    const uint32_t lock = db_get_channel_lock(c) ? 1 : 0;
    // Set before sending, so the list is already held still while the request is under way:
    // up_down_key and page_key do nothing while the DVR is busy.
    dvr_set_busy(1);
    if (zel_send_msg_to_dvr_manager(MSG_DVR_REC_START, c, minutes, lock, RECORD_KIND_INSTANT) !=
        0) {
        // Nothing will answer: zapping must not stay blocked.
        dvr_set_busy(0);
        Vela_OSD_Update_Screen(chain());
        chlist_popup(CHLIST_POPUP_RECORDING_FAIL);
    }
    return 255;
}

uint8_t dvr_list_key()
{
    if (zel_dvr_hdd_spin_up() == 0) {
        chlist_popup(CHLIST_POPUP_NO_HDD);
        return 255;
    }
    if (zel_dvr_is_ready() == 0) {
        chlist_popup(CHLIST_POPUP_FORMAT_HDD);
        return 255;
    }
    // The list is closed and the screen updated before the PVR list opens on the same region
    // chain; the handler is switched last, so the next pass belongs to the new list.
    chlist_close(chain());
    Vela_OSD_Update_Screen(chain());
    open_init_list(chain(), WM_PVR_LIST, INIT_LIST_EVENT_INIT);
    ui_switch_screen(pvr_list_handler, 1);
    return 255;
}

} // namespace

// Called with the answer to the duration question; handle_message then queues RC_RECORD, and
// record_key picks the minutes up on a later pass.
void chlist_set_rec_override(uint16_t minutes)
{
    chlist_state.rec_override = 1;
    chlist_state.rec_override_minutes = minutes;
}

// A result of 255 means the key has been dealt with or refused, and 128 lets the caller carry on
// with its own handling. menu_key relies on this: it opens the menu when the result is not 255.
uint8_t chlist_dvr_key(uint8_t key)
{
    switch (key) {
    case RC_MENU:
        if (zel_dvr_is_recording()) {
            chlist_popup(CHLIST_POPUP_NO_MENU);
            return 255;
        }
        return 128;
    case RC_GREEN:
        if (any_slot_holds_channel()) {
            chlist_popup(CHLIST_POPUP_DVR_BUSY);
            return 255;
        }
        return 128;
    case RC_WHITE:
        if (zel_dvr_is_recording()) {
            // open_mode indexes the list kinds, so a value of CHLIST_KINDS or more is replaced by
            // the edit kind before the info box is drawn.
            const int open = color_key_info.open_mode < CHLIST_KINDS
                                 ? static_cast<int>(color_key_info.open_mode)
                                 : static_cast<int>(CHLIST_KIND_EDIT);
            chlist_draw_info_box(open, 0);
            chlist_popup(CHLIST_POPUP_NO_EDIT);
            return 255;
        }
        return 128;
    case RC_STOP: {
        const uint16_t c = focused_channel();
        if (c != NONE && dvr_is_channel_recording(c)) {
            // The context records which question is open. handle_message clears it once the answer
            // has been dealt with.
            chlist_state.popup_context = CHLIST_CONTEXT_STOP_RECORDING;
            chlist_popup(CHLIST_POPUP_STOP_RECORDING);
        }
        return 255;
    }
    case RC_REPEAT_ALL:
        return 255;
    case RC_RECORD:
        return record_key();
    case RC_DVR:
        return dvr_list_key();
    default:
        return 128;
    }
}

void chlist_stop_recording_answer(uint32_t answer)
{
    if (answer != OSD_ANSWER_YES)
        return;
    // The channel is read from the focus again, not kept from the key press, so the stop applies
    // to the row focused when the answer arrives.
    const uint16_t c = focused_channel();
    if (c == NONE)
        return;
    const uint8_t slot = dvr_slot_of_channel(c);
    // Valid slots are 0 to 3; a larger number means there is no recording to stop, for example
    // when it ended while the question was open.
    if (slot >= 4)
        return;
    zel_send_msg_to_dvr_manager(MSG_DVR_REC_STOP, slot, 0, 0, 0);
    osd_record_state_refresh();
}

// Looks the code up in a table and does nothing for a code without an entry.
// CHLIST_POPUP_DVR_BUSY, for instance, has to_live set and a second text, so the list closes first
// and a two-line pop-up opens that returns to livetv_handler.
void chlist_dvr_popup(int code)
{
    struct entry {
        int code;
        uint32_t kind;
        bool to_live;
        int32_t timeout;
        uint16_t text1, text2;
    };
    static constexpr entry POPUPS[] = {
        {CHLIST_POPUP_FORMAT_HDD, OSD_POPUP_ICON_MESSAGE, false, 3000, CTEXT_FORMAT_HDD, 0},
        {CHLIST_POPUP_DVR_BUSY, OSD_POPUP_ICON_MESSAGE, true, 3000, CTEXT_DVR_BUSY,
         CTEXT_NOT_APPLICABLE},
        {CHLIST_POPUP_RECORDING_FAIL, OSD_POPUP_ICON_MESSAGE, false, 3000, CTEXT_RECORDING_FAIL, 0},
        {CHLIST_POPUP_STOP_RECORDING, OSD_POPUP_YES_NO, false, 10000, CTEXT_STOP_RECORDING, 0},
        {CHLIST_POPUP_NO_HDD, OSD_POPUP_ICON_MESSAGE, false, 3000, CTEXT_NO_HDD, 0},
        {CHLIST_POPUP_NO_EDIT, OSD_POPUP_ICON_MESSAGE, false, 3000, CTEXT_CANT_EDIT_WHILE_RECORDING,
         0},
        {CHLIST_POPUP_NO_CHANNEL_CHANGE, OSD_POPUP_ICON_MESSAGE, false, 3000,
         CTEXT_CANT_CHANGE_WHILE_RECORDING, 0},
        {CHLIST_POPUP_NO_MENU, OSD_POPUP_ICON_MESSAGE, true, 3000, CTEXT_NO_MENU_WHILE_RECORDING,
         0},
    };
    for (const entry &e : POPUPS) {
        if (e.code != code)
            continue;
        // The list has to be closed before the pop-up opens, as closing afterwards would update
        // the screen and switch the handler underneath it.
        if (e.to_live)
            chlist_back_to_live(true);
        const ui_screen_handler back = e.to_live ? livetv_handler : channel_color_key_real_action;
        osd_popup_open(e.kind, reinterpret_cast<uint32_t>(back), e.timeout, chain(), 200,
                       e.text2 ? 2 : 1, chlist_text(e.text1), e.text2 ? chlist_text(e.text2) : "",
                       0, VELA_POPUP_CENTRED);
        Vela_OSD_Update_Screen(chain());
        return;
    }
}
