// Not built yet: each call reports failure or does nothing.
#include "ui/pvr/pvr.h"

// Compares addresses only: 0 for rec_timer_list_handler, whose body below is empty, and 1 for
// every other pointer, null included. Another empty handler added here would need its own
// comparison.
int pvr_screen_is_built(void (*handler)())
{
    return handler != rec_timer_list_handler ? 1 : 0;
}

void rec_timer_list_handler() {}

void rec_timer_list_init(ui_init_list *, uint8_t) {}

void rec_timer_list_draw_item_title(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                                    Vela_List_Object *, Vela_List_Object **)
{
}

void rec_timer_list_draw_item_value(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                                    Vela_List_Object *, Vela_List_Object **)
{
}

void rec_timer_list_draw_frame(Vela_List *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
