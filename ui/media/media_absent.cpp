// Not built yet: each call reports failure or does nothing.
#include "ui/media/media.h"

void mp3_list_init(ui_init_list *, uint8_t) {}

void mp3_list_draw_item_title(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                              Vela_List_Object *, Vela_List_Object **)
{
}

void mp3_list_draw_item_value(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                              Vela_List_Object *, Vela_List_Object **)
{
}

void mp3_list_draw_frame(Vela_List *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}

void mp3_list_handler() {}

void pho_abm_open() {}

void pho_abm_handler() {}
