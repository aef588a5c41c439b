// The main menu: its tree of setup, installation, edit and recorder items.
#pragma once

#include <cstdint>

/// The main menu's screen.
void main_menu_handler();
/// Creates the menu's regions in the main chain, hidden. Part of ui_init().
void main_menu_create();
/// The Common Interface row shows "No CI Module". At the end of ui_init().
void main_menu_set_ci_label();
/// Common Interface status 0x50501-0x50531 (p1 slot, p2 module).
void main_menu_ci_status(uint32_t code, uint32_t p1, uint32_t p2);
void main_menu_show();
void main_menu_hide();
