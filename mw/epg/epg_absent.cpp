// Not built yet: each call reports failure or does nothing.
#include "mw/epg/epg.h"

void epg_init() {}

int epg_manage_database()
{
    return -1;
}

void epg_db_clear() {}

int epg_toggle_db_print()
{
    return -1;
}

int epg_toggle_manage_print()
{
    return -1;
}

void epg_dump_para() {}

void epg_dump_pre_header() {}

void epg_dump_event_db(int, int) {}

void epg_dump_schedule_reverse() {}

int epg_get_schedule_count()
{
    return -1;
}

int epg_get_saved_schedule_count()
{
    return -1;
}
