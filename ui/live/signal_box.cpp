// The signal box below the search lists: level and quality bars, with a beep that follows the
// quality.
#include <cstdio>

#include "drv/minta/mpeg_a/mpeg_a.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/live/live_pictures.h"
#include "ui/live/live_text.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr int32_t BOX_H = 80;
constexpr int32_t KNOB_W = 12;

// The regions are shared by open, draw and delete. A null pointer means that the region does not
// exist, and the drawing helpers return at once for it, so a failed creation costs that part of
// the box but not the rest.
struct signal_box_state {
    Vela_Region *frame = nullptr;
    Vela_Region *level_text = nullptr;
    Vela_Region *level_bar = nullptr;
    Vela_Region *quality_text = nullptr;
    Vela_Region *quality_bar = nullptr;
    // Holds -1 until a frame has been created. Deleting the box leaves it alone, so
    // osd_signal_box_last_y() still answers after the box is closed.
    int32_t last_y = -1;
};
signal_box_state box;

// Limits a reading to 0..99, which keeps the percentage at two digits and the knob short of the
// bar's right end.
int capped(int value)
{
    return value > 99 ? 99 : value < 0 ? 0 : value;
}

void draw_bar(Vela_Region *r, int value)
{
    if (!r)
        return;
    const int32_t w = r->w, h = r->h;
    // The knob's left edge: a bar 200 wide at value 50 gives 188 * 50 / 100 = 94, and 150 is
    // capped to 99 and gives 186.
    const int32_t p = (w - KNOB_W) * capped(value) / 100;
    Vela_GR_Draw_Rectangle(r, 0, 0, w, 2, 254);
    Vela_GR_Draw_Rectangle(r, 0, h - 2, w, 2, 254);
    Vela_GR_Draw_Rectangle(r, 0, 2, w, h - 4, 162);
    Vela_GR_Draw_Rectangle(r, 2, 4, p + 2, h - 8, 137);
    Vela_GR_Draw_Rectangle(r, p - 4, 4, w - p - 2, h - 8, 206);
    // Drawn last, so that the knob covers the place where the two colours meet.
    Vela_GR_Put_Bitmap(p, 0, r, &signal_knob);
}

void draw_text(Vela_Region *r, int value)
{
    if (!r)
        return;
    // Blanks the 78-pixel number field first, or the old digits would show through the new ones.
    Vela_GR_Draw_Rectangle(r, r->w - 78, 0, 78, 30, 254);
    char text[24];
    std::snprintf(text, sizeof text, "%02d%%", capped(value));
    Vela_GR_Put_Str(r->w - 50, 5, text, 70, r, VELA_DEFAULT_FONT);
}

Vela_Region *side_region(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth,
                         Vela_Region_Chain *chain)
{
    Vela_Region *r = Vela_GR_Create_Region(x, y, w, h, depth, 0, chain);
    if (r) {
        r->visible = 1;
        r->colour_key = VELA_TRANSPARENT;
    }
    return r;
}

// Takes the pointer by reference and nulls it, so a second delete does nothing and the next open
// finds the box closed.
void delete_one(Vela_Region *&r, Vela_Region_Chain *chain)
{
    if (r)
        Vela_GR_Delete_Region(r, chain);
    r = nullptr;
}

} // namespace

void osd_signal_box_open(Vela_Region_Chain *chain, int32_t depth, int level, int quality, int32_t x,
                         int32_t y, int32_t w)
{
    // A second open would overwrite the pointers and lose the regions of the first.
    if (box.frame) {
        kernel::printf("Signal_Box_Region is not NULL\n");
        return;
    }
    box.frame = Vela_GR_Create_Region(x, y, w, BOX_H, depth, 0, chain);
    if (!box.frame) {
        kernel::printf("\r\nSignal Box Region Can't be generated");
        return;
    }
    box.last_y = y;
    Vela_Region *f = box.frame;
    f->visible = 1;
    f->blend = VELA_BLEND_OPAQUE;
    Vela_GR_Draw_Rectangle(f, 8, 0, w - 16, 74, 254);
    Vela_GR_Put_Vertical_Bar_One_Bitmap(0, 0, BOX_H - 10, f, &signal_edge_left);
    Vela_GR_Put_Vertical_Bar_One_Bitmap(w - 8, 0, BOX_H - 10, f, &signal_edge_right);
    Vela_GR_Put_Horizontal_Bar(0, BOX_H - 10, w, 10, f, &signal_edge_bottom_left,
                               &signal_edge_bottom_right);
    Vela_GR_Put_Str(18, 10, ui_text_table(LTEXT_SIGNAL_LEVEL), 70, f, VELA_DEFAULT_FONT);
    Vela_GR_Put_Str(18, 40, ui_text_table(LTEXT_SIGNAL_QUALITY), 70, f, VELA_DEFAULT_FONT);
    if (w > 168) {
        box.level_text = side_region(x + 176, y + 10, w - 186, 30, depth + 1, chain);
        box.quality_text = side_region(x + 176, y + 40, w - 186, 30, depth + 1, chain);
        // A bar is the text region's width less the number field: at w = 464 the text region is
        // 278 wide and the bar 200.
        if (w - 186 > 78) {
            box.level_bar = side_region(x + 176, y + 17, w - 264, 12, depth + 1, chain);
            box.quality_bar = side_region(x + 176, y + 47, w - 264, 12, depth + 1, chain);
        }
        draw_bar(box.level_bar, level);
        draw_text(box.level_text, level);
        draw_bar(box.quality_bar, quality);
        draw_text(box.quality_text, quality);
    }
    drv_audio_play();
}

void osd_signal_box_draw(Vela_Region_Chain *chain, int level, int quality, int which)
{
    if (!box.frame)
        return;
    // 0 redraws the level, 1 the quality and 2 both. Other values draw neither, yet the screen
    // update and the beep below still happen.
    if (which == 0 || which == 2) {
        Vela_GR_Clear_Back_Flag(chain);
        draw_bar(box.level_bar, level);
        draw_text(box.level_text, level);
    }
    if (which == 1 || which == 2) {
        Vela_GR_Clear_Back_Flag(chain);
        draw_bar(box.quality_bar, quality);
        draw_text(box.quality_text, quality);
    }
    Vela_OSD_Update_Screen(chain);
    mpeg_a_beep(capped(quality));
}

// The four inner regions go before the frame. The screen is not updated here.
void osd_signal_box_delete(Vela_Region_Chain *chain)
{
    delete_one(box.level_bar, chain);
    delete_one(box.level_text, chain);
    delete_one(box.quality_bar, chain);
    delete_one(box.quality_text, chain);
    delete_one(box.frame, chain);
}

int32_t osd_signal_box_last_y()
{
    return box.last_y;
}

void signal_box_draw_stub() {}
