// The record keys of live TV: instant recording, time shift, bookmarks, the stop menu and the media
// lists, with the disk check that the channel list shares, and the small record-related helpers of
// the other screens. UI task only.
#pragma once

#include <cstdint>

struct ui_msg;
struct Vela_Region_Chain;

/// What record_precondition_check() gives: ready, or the number of live TV's pop-up that says why
/// not.
enum : uint8_t {
    REC_CHECK_NO_HDD = 19,
    REC_CHECK_NOT_FORMATTED = 20,
    REC_CHECK_HDD_FULL = 21,
    REC_CHECK_USB_BUSY = 22,
    REC_CHECK_READY = 147,
};

/// Name colours of a channel that a record slot records.
constexpr uint8_t REC_MARK_COLOUR_WATCHABLE = 238;
constexpr uint8_t REC_MARK_COLOUR_NOT_WATCHABLE = 179;

/// A live-TV key after the dispatcher's remapping (66 time shift, 106 pause): 0 not taken, 1 taken,
/// 255 refused with a pop-up.
int livetv_dvr_key(uint8_t key);
/// Wakes the disk and checks that a recording can start on `channel`; REC_CHECK_READY, or the
/// failure's pop-up number with its console line. When ready the list view of the channel's kind
/// is built again from its stored display mode.
int record_precondition_check(uint8_t tuner, uint16_t channel);
/// Live TV's handling of 0x50a02 (record state changed) and 0x50a13 (a recording stopped).
void livetv_rec_event(const ui_msg &message);
/// 0x50a11: a recording started as `table_index`. A pending time shift plays it; else the banner
/// and the recording icon are shown.
void livetv_rec_started(uint16_t table_index);
/// 0x50a12: the recording failed for `reason`; its pop-up is shown.
void livetv_rec_failed(uint32_t reason);
/// Keys 105 and 113: the disk woken, the reserved-recording list opened over live TV, which it
/// returns to.
void livetv_open_rec_timer_list();
/// The next REC key records for `minutes` (from the record-conflict screen).
void livetv_rec_set_duration_override(uint16_t minutes);
/// 1 while the factory FIFO record test runs.
int livetv_fifo_test_running();
/// The pop-up of a failed record start: only for `code` 0x50a12.
void osd_record_fail_popup(uint32_t code, uint32_t reason, Vela_Region_Chain *chain);
/// After a record start or stop: the banners and the recording icon follow.
void osd_record_state_refresh();
/// When a record slot records `channel`, stores the colour of its name: 179 while it cannot be
/// watched, else 238. Leaves `colour` alone otherwise.
void get_record_mark_icon(uint16_t channel, uint8_t *colour);
/// Appends `suffix` to `name` (38 bytes), keeping 20 + 4 characters of a name that would not fit;
/// mode 0 stores the result in `name`, mode 1 a unique recording name made from it.
void compose_name_with_suffix(char *name, const char *suffix, uint8_t mode);
