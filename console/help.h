// The console's help.
#pragma once

/// Prints the fixed help rows, then those of the registered commands.
void dbg_print_help();
