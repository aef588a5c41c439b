// Live TV's numbered pop-ups and the two prompts before live TV starts: the software upgrade's
// result or offer and the STB-lock PIN. UI task.
#pragma once

#include <cstdint>

enum : int {
    LIVE_POPUP_CHANNEL_LOCK = 1,
    LIVE_POPUP_STB_LOCK = 2,
    LIVE_POPUP_INSTALL_LOCK = 3,
    LIVE_POPUP_CI_INIT = 4,
    LIVE_POPUP_CI_CLOSE = 5,
    LIVE_POPUP_CLOSE = 12,
    LIVE_POPUP_PRESS_MENU = 13,
    LIVE_POPUP_PRESS_OK = 14,
    LIVE_POPUP_NO_MULTI_VIDEO = 17,
    LIVE_POPUP_WRONG_PIN = 18,
    LIVE_POPUP_NO_HDD = 19,
    LIVE_POPUP_FORMAT_HDD = 20,
    LIVE_POPUP_HDD_FULL = 21,
    LIVE_POPUP_USB_BUSY = 22,
    LIVE_POPUP_NO_MENU_WHILE_RECORDING = 23,
    LIVE_POPUP_DVR_BUSY = 24,
    LIVE_POPUP_CANT_CHANGE_CHANNEL = 25,
    LIVE_POPUP_SET_LOCAL_TIME = 26,
    LIVE_POPUP_STOP_RECORDING = 27,
    LIVE_POPUP_RECORDING_FAIL = 28,
    LIVE_POPUP_ARE_YOU_SURE = 29,
    LIVE_POPUP_UPGRADE_NOW = 30,
    LIVE_POPUP_NO_NEW_SOFTWARE = 31,
    LIVE_POPUP_UPGRADE_COMPLETED = 32,
    LIVE_POPUP_INVALID_SOFTWARE = 33,
    LIVE_POPUP_SOFTWARE_UPGRADE = 34,
    LIVE_POPUP_DVR_BUSY_2 = 37,
    LIVE_POPUP_NO_SIGNAL = 42,
};

/// Opens entry `number` of the table; any other number does nothing.
void livetv_popup_message(int number, int ignored);
/// The entries 19-28 and 37.
void livetv_popup_message_dvr(int number, int ignored);
/// 1 while it must be called again, 0 when done.
int livetv_ota_prompt();
/// Restarts the upgrade prompt at its first step.
void livetv_ota_prompt_restart();
void ota_upgrade_progress_handler();
/// 1 while the receiver stays locked, 0 once the PIN was accepted.
int livetv_stb_lock_check();
