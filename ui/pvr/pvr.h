// The recording screens.
#pragma once

/// Opens a DVR message pop-up.
void pvr_popup_message(int kind, int argument);
