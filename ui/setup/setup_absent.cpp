// Not built yet: each call reports failure or does nothing.
#include "ui/setup/setup.h"

void network_search_list_init(ui_init_list *, uint8_t) {}

int dvb_subtitle_info_load(int)
{
    return 0;
}

int subtitle_info_load(int)
{
    return 0;
}

void dvb_subtitle_list_open() {}

void dvb_subtitle_language_handler() {}

void osd_subtitle_language_initialize(int) {}

void osd_subtitle_language_handler() {}

int dvb_subtitle_list_open_play(dvr_play_av_info *)
{
    return 0;
}

int osd_subtitle_list_open_play(dvr_play_av_info *)
{
    return 0;
}
