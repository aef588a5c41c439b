// The console's own view of the commands registered at run time.
#pragma once

#include <span>

#include "console/console.h"

struct dbg_cmd_entry {
    dbg_cmd_handler handler;
    char name[20];
    char help[80];
};

/// The rows in use, in the order of registration.
std::span<const dbg_cmd_entry> dbg_cmd_rows();
