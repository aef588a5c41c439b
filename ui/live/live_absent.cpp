// Not built yet: each call reports failure or does nothing.
#include "ui/live/live.h"

int livetv_dvr_key(uint8_t)
{
    return 0;
}

int livetv_channel_list_open(uint8_t)
{
    return 0;
}

int livetv_epg_open()
{
    return 0;
}

void compose_name_with_suffix(char *, const char *, uint8_t) {}

int record_precondition_check(uint8_t, uint16_t)
{
    return 19;
}

void osd_record_fail_popup(uint32_t, uint32_t, Vela_Region_Chain *) {}

void osd_record_state_refresh() {}

void get_record_mark_icon(uint16_t, uint8_t *) {}
