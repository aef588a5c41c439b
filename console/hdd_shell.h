// The console's disk shell "hdd>": the recording volume, raw sectors, power modes, EPG slots.
#pragma once

/// Runs the shell until "quit" or "exit"; the text after the console word is ignored. Returns 0.
int dbg_hdd_shell(const char *text);
/// Prints the shell's help text.
void dbg_hdd_help();
