// Not built yet: each call reports failure or does nothing.
#include "ui/live/live.h"

void set_mute_flag(int) {}

void ui_audio_mute(int) {}

void fp_show_channel(int) {}

void osd_banner_display(int) {}

void livetv_handler() {}

void channel_color_key_real_action() {}

void epg_handler() {}

void osd_volume_mute_toggle() {}

void osd_volume_bar_process(int, uint8_t) {}

void osd_moving_popup_check() {}

void osd_set_moving_popup_shown(int) {}

int osd_get_moving_popup_shown()
{
    return 0;
}

void osd_moving_popup_reset() {}

void osd_set_popup_shown(int) {}

int get_mute_flag()
{
    return 0;
}

void osd_tv_screen_restore() {}

void livetv_digit_entry_reset() {}

int osd_get_banner_shown()
{
    return 0;
}

void osd_banner_update_time() {}
