// Pop-up message boxes: one at a time over any screen, with buttons or a PIN field by kind.
//
// A pop-up that takes keys makes its own key handler current (remembering the screen below) and,
// when it ends, returns to that screen and posts MSG_UI_POPUP_ANSWER, which the screen reads from
// the ring. Everything here runs in UI_mgr; the time-out timer only tells UI_mgr.
#pragma once

#include <cstdint>

#include "ui/vela/vela.h"

/// Kinds of pop-up.
enum osd_popup_kind : uint32_t {
    OSD_POPUP_NONE = 0,
    OSD_POPUP_MESSAGE = 1,       ///< text; closes by time-out or by the opener
    OSD_POPUP_TEXT = 2,          ///< wrapped text in a bitmap frame
    OSD_POPUP_KEY = 3,           ///< closed by a given key
    OSD_POPUP_YES_NO = 4,        ///< "No" focused; time-out answers "No"
    OSD_POPUP_YES_NO_YES = 5,    ///< "Yes" focused; time-out answers "Yes"
    OSD_POPUP_PIN = 6,           ///< checks the parental PIN
    OSD_POPUP_NEW_PIN = 7,       ///< takes a new PIN
    OSD_POPUP_CONFIRM_PIN = 8,   ///< confirms and saves the new PIN
    OSD_POPUP_PIN_TEXT = 9,      ///< checks the PIN below a wrapped text
    OSD_POPUP_KEY_TEXT = 10,     ///< closed by a given key or any other key
    OSD_POPUP_ICON_MESSAGE = 11, ///< text beside an icon
    OSD_POPUP_ENTER_PIN = 12,    ///< draws nothing
    OSD_POPUP_SAVE_DISCARD = 13, ///< "Save", "Discard", "Restart"
    OSD_POPUP_SAVE_CUT = 14,     ///< "Save", "Cut", "Cancel"
    OSD_POPUP_NOW_LATER = 15,    ///< "Now", "Later", "Refuse"
};

/// p1 of MSG_UI_POPUP_ANSWER.
enum osd_popup_answer : uint32_t {
    OSD_ANSWER_YES = 0,    ///< also: PIN correct, new PIN taken, PIN saved, time-out of kind 5
    OSD_ANSWER_NO = 1,     ///< also: PIN wrong, confirmation differs, time-out of kind 4
    OSD_ANSWER_CANCEL = 2, ///< menu or exit (p2 the key in kinds 6, 9, 10); third button
    OSD_ANSWER_KEY = 3,    ///< the answer key of kinds 3 and 10
    OSD_ANSWER_TIMEOUT = 4,
    OSD_ANSWER_FIRST = 5, ///< kinds 13, 14
    OSD_ANSWER_SECOND = 6,
    OSD_ANSWER_NOW = 8, ///< kind 15
    OSD_ANSWER_LATER = 9,
};

/// The alignment UI_mgr opens its pop-ups with: centred.
constexpr uint8_t VELA_POPUP_CENTRED = 4;

/// Opens a pop-up, closing an open one first without an answer. `handler` matters for kinds 9
/// and 10 (the live-TV handler ends its digit entry and shows the banner). A time-out of 0 or -1
/// is none. `lines` 2 draws text 2. Alignment 0 puts the lines of kinds 1, 3, 10 at x 50; other
/// values are the text drawing's flags. 0.
int osd_popup_open(uint32_t kind, uint32_t handler, int32_t timeout_ms, Vela_Region_Chain *chain,
                   int32_t depth, uint32_t lines, const char *text1, const char *text2,
                   uint8_t answer_key, uint8_t alignment);
/// Closes the open pop-up without an answer; nothing when none is open.
void osd_popup_close();
/// Redraws the text lines of the open box as kind 1 does.
void osd_popup_update_text(uint32_t lines, const char *text1, const char *text2, uint8_t alignment);
/// The PIN check of the pop-up just opened compares with the stored PIN alone, whatever the
/// master-code setting (the check of the current PIN before a change). Until the next opening.
void osd_popup_pin_stored_only();
/// The number of the last opening (counted from 1); its answer carries it as p4, so that the one
/// who asked knows its answer whatever screen reads it.
uint32_t osd_popup_opening();
/// The kind of the open pop-up; OSD_POPUP_NONE when none is.
uint32_t osd_popup_get_kind();
/// The box region of the open pop-up, or null.
Vela_Region *osd_popup_get_box();
/// The time-out timer's callback (task `timer`): tells UI_mgr.
void poup_time_out_notify();
/// UI_mgr's answer to the time-out of the opening `opening`: posts the kind's answer and closes.
/// A time-out of an earlier opening does nothing.
void osd_popup_time_out(uint32_t opening);

/// Wrong PIN entries in a row after which the PIN pop-ups refuse every entry for a while.
constexpr int OSD_PIN_TRIES = 3;
constexpr uint32_t OSD_PIN_LOCKOUT_MS = 60000;
