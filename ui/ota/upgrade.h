// The Software Upgrade screen: the transponder that carries the update carousel, the look for new
// software there, and the download with its progress, after which the receiver restarts. A menu
// list (where_menu 86) with the signal box below it. UI task only.
#pragma once

#include <cstdint>

struct ui_init_list;

/// The list initialiser: events 132 and 135 end any running check, load OTA transponder slot 0,
/// tune it as the manual transponder and build the five rows; other events do nothing.
void ota_upgrade_list_init(ui_init_list *list, uint8_t event);
/// The screen's handler: one message of the UI ring per call, the signal box when there is none.
void ota_upgrade_handler();
/// Fills row `row` (0-4) from the screen's record: event 132 builds it, 0x80 redraws it, 0x86
/// refreshes it; a row beyond the list does nothing.
void ota_upgrade_item(ui_init_list *list, int row, uint8_t event);
/// Applies `value` of `row` after Left or Right (`key`) moved the list's value, or after the
/// pop-up list chose it. The rows to draw again: INIT_LIST_UPDATE_ALL (128), a row number, or -1
/// for none.
int ota_upgrade_value_changed(int row, uint32_t value, uint8_t key);

/// The screen's pop-ups, by kind code.
enum : uint32_t {
    OTA_POPUP_LOOKING = 1,   ///< "Looking for new S/W version"
    OTA_POPUP_QUESTION = 2,  ///< "Do you want to upgrade now?", yes or no
    OTA_POPUP_COMPLETED = 3, ///< "Upgrade Completed", "Press OK"
    OTA_POPUP_NOT_FOUND = 4, ///< "No new S/W version found", "Press OK"
    OTA_POPUP_RECEIVING = 5, ///< "Receiving new S/W version", the percent
    OTA_POPUP_SAVING = 6,    ///< "Saving new S/W version", the percent
    OTA_POPUP_RECEIVING_UPDATE = 7,
    OTA_POPUP_SAVING_UPDATE = 8,
    OTA_POPUP_DOWNLOAD_FAIL = 11, ///< "Download fail", "Press OK"
    OTA_POPUP_CLOSE = 12,
    OTA_POPUP_INVALID = 0x5130B, ///< "Invalid S/W", "Press OK"
};
/// Opens, updates or closes the pop-up of `kind` over the screen: no time-out, depth 200; the
/// percent texts show the last percent of the check's notices.
void ota_upgrade_popup(uint32_t kind);

/// The screen's state: 0 idle, 1 looking, 2 the question open, 0x51308 receiving, 0x51309 the
/// image written.
uint32_t ota_upgrade_state();
