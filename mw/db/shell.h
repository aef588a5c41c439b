// The console's "db" command.
#pragma once

/// Runs the command in `text`, the rest of the line without its leading blanks. Returns 0.
int db_shell(const char *text);
