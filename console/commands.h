// The console's command chain.
#pragma once

/// Runs the first command that matches the line, or prints that the line is unknown. The caller
/// has checked the login. Returns when the command does, and some commands restart the receiver.
void dbg_run_command(const char *line);
