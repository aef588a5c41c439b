// The recording screens.
#pragma once

/// "Sleep timer, stop timeshift?"
constexpr int PVR_POPUP_SLEEP_IN_TIME_SHIFT = 39;
/// "Do you want to stop timeshift ?"
constexpr int PVR_POPUP_STANDBY_IN_TIME_SHIFT = 40;

/// Opens a DVR message pop-up.
void pvr_popup_message(int kind, int argument);

/// The recorded-file list's screen.
void pvr_list_handler();
/// The record-timer list's screen.
void rec_timer_list_handler();
/// The record-conflict pop-up's screen.
void rec_overlap_handler();
