// The CA menu screen (ci_mmi_menu_open, ci_mmi_menu_handler and ci_mmi_list_init_stub are declared
// with the driver API in mw/ci/ci.h): what tests read of its state. UI task.
#pragma once

#include <cstdint>

/// One display line per item: at most 119 characters and the NUL.
constexpr int CI_MENU_ROW_BYTES = 120;

struct ci_menu_view {
    bool open;
    uint8_t enquiry;
    uint16_t item_count;
    uint16_t focus;
    const char *rows; ///< item_count x CI_MENU_ROW_BYTES
    uint8_t from;     ///< 58 main menu, 2 live TV, 44 playback
    uint8_t typed;
};
ci_menu_view ci_menu_view_state();
