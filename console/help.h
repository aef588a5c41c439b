// The console's help.
#pragma once

/// Prints the fixed help rows, then those of the registered commands.
void dbg_print_help();
/// Prints a sub-menu's help: the header (39 characters) and a line of dashes, the rows two to a
/// line (up to the null row), and a closing line of dashes. The line of two rows (and a last row
/// alone) ends with `row_end`, the header's and the closing line with `frame_end`.
void dbg_print_menu_help(const char *header, const char *const *rows, const char *row_end = "\n",
                         const char *frame_end = "\n\r");
