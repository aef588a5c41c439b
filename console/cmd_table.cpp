// The table of the console commands registered at run time.
#include "console/cmd_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{

constexpr uint16_t ROW_CAPACITY = 16;

dbg_cmd_entry rows[ROW_CAPACITY];
uint16_t row_count;

/// The first row in use that has the handler or the name, or null.
dbg_cmd_entry *find_row(dbg_cmd_handler handler, const char *name)
{
    for (dbg_cmd_entry &row : std::span(rows, row_count)) {
        if (row.handler == handler || (name && std::strcmp(row.name, name) == 0))
            return &row;
    }
    return nullptr;
}

} // namespace

std::span<const dbg_cmd_entry> dbg_cmd_rows()
{
    return {rows, row_count};
}

int dbg_cmd_register(dbg_cmd_handler handler, const char *name, const char *help)
{
    // An empty name would match every line, and a cut one would be another command.
    if (!handler || !name || name[0] == '\0' || std::strlen(name) >= sizeof(dbg_cmd_entry::name))
        return -1;
    if (find_row(handler, name) || row_count == ROW_CAPACITY)
        return -1;

    dbg_cmd_entry &row = rows[row_count++];
    row.handler = handler;
    std::snprintf(row.name, sizeof row.name, "%s", name);
    std::snprintf(row.help, sizeof row.help, "%s", help ? help : "");
    return 0;
}

int dbg_cmd_unregister(dbg_cmd_handler handler, const char *name)
{
    dbg_cmd_entry *row = find_row(handler, name);
    if (!row)
        return -1;
    std::copy(row + 1, rows + row_count, row);
    rows[--row_count] = {};
    return 0;
}
