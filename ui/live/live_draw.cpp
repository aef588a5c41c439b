// Small pieces that the live-TV overlays share.
#include "ui/live/live_draw.h"

#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

// Gives the live-TV overlays their common start, a framed region with a title, and their key input
// from the UI ring. The frame goes in before the title because it fills the whole region.
Vela_Region *live_framed_region(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth,
                                uint16_t title, uint8_t colour)
{
    Vela_Region *r = Vela_GR_Create_Region(x, y, w, h, depth, 0, br_region_chain_ptr);
    if (!r)
        return nullptr;
    r->visible = 1;
    r->blend = VELA_BLEND_OPAQUE;
    Vela_GR_Draw_Bitmap_Rectangle(0, 0, w, h, r, &popup_corner_top_left, &popup_corner_top_right,
                                  &popup_corner_bottom_left, &popup_corner_bottom_right);
    Vela_GR_Put_Str_Width(0, 10, ui_text_table(title), colour, r, VELA_DEFAULT_FONT,
                          VELA_ALIGN_CENTRE, w);
    return r;
}

// A message that is not a key is taken off the ring as well and is gone; `key` then keeps its old
// value.
int live_take_key(uint8_t *key)
{
    if (ui_ring_count() == 0)
        return 0;
    ui_msg message;
    ui_ring_get(&message);
    if (message.code != MSG_UI_KEY)
        return 0;
    *key = message.p1 & 0xFF;
    return 1;
}
