// The console's transport menu ("x"): the configuration and front-end status of demultiplexer 0,
// and the offset that clock recovery adds to captured PCRs.
#pragma once

/// Runs one command on the argument text (the line after "x" and its blanks); its words may be in
/// any case. Returns 0. Console task only.
int transport_debug_menu(const char *argument);

void xp_debug_show_config();
/// "<name> <number>": sets the TSCP or TSSM bit to the number's lowest bit and applies the
/// configuration (also unchanged, for another name). 1 when it set a bit, else 0.
int xp_debug_set_config(const char *name, const char *number);
void xp_debug_clear_fe_status();
void xp_debug_show_fe_status();
void transport_menu_help();
/// Turns A-Z into a-z in place; returns the text.
char *str_to_lower(char *text);
