// The diagnostic console on UART0: its loop, its help and the commands registered at run time.
#pragma once

#include "console/cmd_table.h"
#include "console/console_line.h"
#include "console/help.h"

/// What "c_test_c" runs: the database's factory-test channels, unless a test points it elsewhere.
extern void (*console_load_test_channels)();

/// Told at the end of each "login" whether it was accepted (1) or not (0): nothing, unless the
/// board's wiring points it elsewhere, as a terminal server that hangs up after a failed login.
extern void (*console_login_ended)(int accepted);

/// Prompts for command lines and runs them in the calling task. Only "c_test_c", "login" and
/// "logout" work without a login. Returns only when the serial download has taken UART0 over.
void debug_console_loop();
