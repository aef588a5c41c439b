// The console's USB test menu.
#pragma once

/// The console's "usb" command; `args` is the text after the word. Returns 0.
int usb_debug_menu(const char *args);
