// Not built yet: each call reports failure or does nothing.
#include "ui/live/live.h"

void channel_color_key_real_action() {}

void epg_handler() {}

void chlist_list_init(ui_init_list *, uint8_t) {}

void epg_list_init(ui_init_list *, uint8_t) {}

void chlist_draw_item(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                      Vela_List_Object *, Vela_List_Object **)
{
}

void chlist_draw_value(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                       Vela_List_Object *, Vela_List_Object **)
{
}

void chlist_draw_frame(Vela_List *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}

void epg_draw_channel_line(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                           Vela_List_Object *, Vela_List_Object **)
{
}

void epg_draw_channel_name(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                           Vela_List_Object *, Vela_List_Object **)
{
}

void epg_draw_clear(Vela_List *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}

void chlist_tenkey_process(int, int) {}

void epg_redraw_lines() {}

void chlist_display_mode_reset() {}

void chlist_set_open_mode(int) {}

void chlist_set_edit_function(uint8_t) {}

void chlist_set_mode_byte(uint8_t) {}

void chlist_reset_key_counter(int) {}

void chlist_set_tv_kind(int) {}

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
