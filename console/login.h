// The console's login dialogue. Every call blocks for input; none touches the login flag.
#pragma once

#include "console/console_line.h"

/// Settings of the build (STB_CONSOLE_ID, STB_CONSOLE_PASSWORD). Never print them.
extern const char dbg_console_id[];
extern const char dbg_console_password[];

/// Asks for the id and, once that is accepted, for the password. 1 when both were, else 0.
int dbg_login();

// Each returns 1 for the right line and 0 after three wrong ones; an empty line is not a try.
int dbg_check_id();
int dbg_check_password();

/// Reads a line straight from UART0, echoing '*' for each character. Returns `buffer`.
char *dbg_read_hidden_line(char buffer[CONSOLE_LINE_SIZE]);
