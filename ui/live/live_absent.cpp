// Not built yet: each call reports failure or does nothing.
#include "ui/live/list_focus.h"
#include "ui/live/live.h"

void set_mute_flag(int) {}

void ui_audio_mute(int) {}

void fp_show_channel(int) {}

void fp_show_record_number(int) {}

void osd_banner_display(int) {}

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

void chlist_list_init(ui_init_list *, uint8_t) {}

void delete_all_channels_list_init(ui_init_list *, uint8_t) {}

void epg_list_init(ui_init_list *, uint8_t) {}

void livetv_list_init_stub(ui_init_list *, uint8_t) {}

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

void osd_signal_box_open(Vela_Region_Chain *, int32_t, int, int, int32_t, int32_t, int32_t) {}

int32_t osd_signal_box_last_y()
{
    return -1;
}

void osd_signal_box_draw(Vela_Region_Chain *, int, int, int) {}

void osd_signal_box_delete(Vela_Region_Chain *) {}

uint16_t list_move_focus(uint16_t index, uint16_t, uint8_t, uint8_t, uint8_t *redraw)
{
    if (redraw)
        *redraw = 255;
    return index;
}

void osd_moving_popup_close() {}

void video_show_still_picture(int) {}

void osd_set_tv_refresh() {}

void osd_clear_tv_overlays(int) {}

void chlist_display_mode_reset() {}

void chlist_set_open_mode(int) {}

void chlist_set_edit_function(uint8_t) {}

void chlist_set_mode_byte(uint8_t) {}

void chlist_reset_key_counter(int) {}

void chlist_set_tv_kind(int) {}

void delete_all_channels_handler() {}

int livetv_dvr_key(uint8_t)
{
    return 0;
}

void osd_aspect_marker_show(int) {}

void livetv_popup_open(int) {}

void osd_no_signal_region_show() {}

void osd_scrambled_region_show() {}

void osd_aspect_marker_update() {}

int osd_option_menu_origin()
{
    return 0;
}

void osd_option_menu_origin_clear() {}

void osd_option_popup_handler() {}
