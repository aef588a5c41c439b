// The console's OSD test menu: planes on and off, memory dumps, banner and main menu by keys, and
// the colour test region. Console task; it stores nothing.
#pragma once

/// The text after "osd". -1 after an error line, else 0.
int osd_debug_menu(const char *text);
/// The thirteen help lines.
void osd_menu_help();
/// "ADDRESS COUNT": COUNT bytes from the hexadecimal address, eight to a line.
void osd_debug_peek(const char *text);
