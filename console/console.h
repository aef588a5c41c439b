// The diagnostic console on UART0: its loop, its help and the commands registered at run time.
#pragma once

#include <cstddef>

/// Bytes of a line buffer, with the terminator. What is typed beyond that is dropped.
constexpr size_t CONSOLE_LINE_SIZE = 256;

/// What "c_test_c" runs: the database's factory-test channels, unless a test points it elsewhere.
extern void (*console_load_test_channels)();

/// Told at the end of each "login" whether it was accepted (1) or not (0): nothing, unless the
/// board's wiring points it elsewhere, as a terminal server that hangs up after a failed login.
extern void (*console_login_ended)(int accepted);

/// Prompts for command lines and runs them in the calling task. Only "c_test_c", "login" and
/// "logout" work without a login. Returns only when the serial download has taken UART0 over.
void debug_console_loop();

/// Prints the fixed help rows, then those of the registered commands.
void dbg_print_help();

// Up to 16 more commands. They are tried after the fixed words and before the one-letter menus.
// The table has no lock: change it during start-up or from the console's own task.

/// `argument` is the line after the command's word and the blanks and tabs behind it; it is valid
/// until the next line is read. The result is ignored.
using dbg_cmd_handler = int (*)(const char *argument);

/// Copies the name (1-19 characters) and the help text (cut to 79; may be null). Returns 0, or -1
/// for a missing handler, a bad name, a handler or name that is already there, or a full table.
int dbg_cmd_register(dbg_cmd_handler handler, const char *name, const char *help);
/// Removes the first command that has the handler or the name; either may be null. 0, or -1 when
/// there is none.
int dbg_cmd_unregister(dbg_cmd_handler handler, const char *name);
