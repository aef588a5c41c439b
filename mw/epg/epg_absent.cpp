// Not built yet: each call reports failure or does nothing.
#include "mw/epg/epg.h"

void epg_init() {}

int epg_manage_database()
{
    return -1;
}

void epg_db_clear() {}
