// Numbers with comma thousands groups, as the recording screens show sizes.
#include <cstdio>
#include <cstring>

#include "ui/pvr/pvr.h"

void format_thousands(uint32_t value, char *buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    std::memset(buffer, 0, static_cast<size_t>(size));
    const auto room = static_cast<size_t>(size);
    if (value <= 999)
        std::snprintf(buffer, room, "%u", value);
    else if (value <= 999999)
        std::snprintf(buffer, room, "%u,%03u", value / 1000, value % 1000);
    else
        std::snprintf(buffer, room, "%u,%03u,%03u", value / 1000000, value / 1000 % 1000,
                      value % 1000);
}
