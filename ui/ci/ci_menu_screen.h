// The CA menu screen: its opening for the stack's notices, its handler, its list's initialiser, and
// what tests read of its state. UI task.
#pragma once

#include <cstdint>

struct ui_init_list;

/// Prepares the screen for a notice (0x50506 menu, 0x50507 list, 0x50508 enquiry with p2 blind
/// and p3 the answer length) from the screen `from` (58 main menu, 2 live TV, 44 playback; 5
/// keeps the one before). 1 shown, 0 nothing to show.
int ci_mmi_menu_open(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint8_t from);
/// The screen's handler, installed when ci_mmi_menu_open returned 1.
void ci_mmi_menu_handler();
/// Empty by design: the CI menu list opens empty.
void ci_mmi_list_init_stub(ui_init_list *list, uint8_t event);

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
