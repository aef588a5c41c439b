// The console's teletext menu ("t"): the insertion driven by hand.
#pragma once

/// Runs one command on the argument text (the line after "t" and its blanks): 0 for a known
/// command, -1 for an unknown one. Console task only; it does not set the insertion's started flag.
int ttx_debug_menu(const char *argument);
