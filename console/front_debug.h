// The console's front-panel tests and key injection.
#pragma once

/// Runs one front-panel test command; 0 on success.
int front_debug_menu(const char *word);
/// Posts the key of that name to the user interface; 0 on success.
int dbg_key_send(const char *name);
