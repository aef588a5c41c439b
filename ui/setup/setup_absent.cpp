// Not built yet: each call reports failure or does nothing.
#include "ui/setup/setup.h"

void search_progress_handler() {}

void auto_search_list_init(ui_init_list *, uint8_t) {}

void network_search_list_init(ui_init_list *, uint8_t) {}

void manual_search_list_init(ui_init_list *, uint8_t) {}

void auto_search_handler() {}

void manual_search_handler() {}

int osd_dvb_subtitle_is_running()
{
    return 0;
}

int search_filter_service_kind(uint8_t, uint16_t)
{
    return 0;
}
