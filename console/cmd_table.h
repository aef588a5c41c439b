// The commands registered at run time, and the console's own view of them.
#pragma once

#include <span>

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

// ---- The console's own view

struct dbg_cmd_entry {
    dbg_cmd_handler handler;
    char name[20];
    char help[80];
};

/// The rows in use, in the order of registration.
std::span<const dbg_cmd_entry> dbg_cmd_rows();
