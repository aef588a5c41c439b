// Not built yet: each call reports failure or does nothing.
#include "ui/live/live.h"

void channel_color_key_real_action() {}

void chlist_list_init(ui_init_list *, uint8_t) {}

void chlist_draw_item(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                      Vela_List_Object *, Vela_List_Object **)
{
}

void chlist_draw_value(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                       Vela_List_Object *, Vela_List_Object **)
{
}

void chlist_draw_frame(Vela_List *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}

void chlist_tenkey_process(int, int) {}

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

chlist_page_state chlist_page;
uint8_t db_access_index = 1;
display_mode_rec UI_global_display_mode;

void chlist_page_move(ui_init_list *, uint8_t, uint8_t, uint8_t) {}

void chlist_page_refresh(ui_init_list *, uint8_t, uint8_t) {}

void chlist_group_jump(ui_init_list *, uint8_t, uint8_t, uint8_t, uint8_t) {}

int chlist_focus_up(ui_init_list *)
{
    return 255;
}

int chlist_focus_down(ui_init_list *)
{
    return 255;
}

void chlist_set_current_from_row(uint8_t, uint8_t) {}

void chlist_fill_rows(ui_init_list *, uint8_t, const uint8_t *, const uint8_t *, const uint16_t *,
                      uint8_t)
{
}

void chlist_set_epg_page_fill(chlist_epg_page_fill) {}

void chlist_delete_info_boxes(Vela_Region_Chain *) {}

void get_record_mark_icon(uint16_t, uint8_t *) {}

int livetv_epg_open()
{
    return 0;
}

void compose_name_with_suffix(char *, const char *, uint8_t) {}
