// The cursor region: the volume indicator's speaker and mute icons and the volume cells.
#include "ui/framework/cursor_region.h"

#include "drv/minta/osd/hal_osd.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/ui_pictures.h"
#include "ui/vela/vela_screen.h"

namespace
{

// Shows the volume or the mute sign in a region on the OSD's cursor plane. cur_region_create()
// makes the region and keeps it in `cursor_region`, which the clearing and drawing functions use,
// so it has to run first. A draw clears the region, copies one icon into it and, unless muted,
// fills a bar as long as the level.
constexpr int ICON_SIZE = 20;
constexpr int32_t SPEAKER_X = 0;
constexpr int32_t MUTE_X = 135;
constexpr uint8_t CURSOR_ATTRIBUTE = 5;  // of palette index 0
constexpr int32_t CURSOR_DEPTH_CODE = 4; // what hal_osd_create_region() asks of the cursor plane

hal_osd_region *cursor_region = nullptr;

} // namespace

// Sixteen entries, one for each value of the 4-bit pixels that Draw_icon() writes.
const Vela_Palette_Entry cursor_palette[16] = {
    {0, 0, 0, 0},       {0, 0, 0, 0},      {255, 11, 11, 0}, {0, 0, 225, 0},
    {255, 255, 60, 0},  {147, 197, 29, 1}, {225, 0, 225, 0}, {0, 200, 200, 0},
    {255, 255, 255, 0}, {255, 11, 11, 0},  {0, 225, 0, 0},   {255, 255, 60, 0},
    {0, 0, 225, 0},     {225, 0, 225, 0},  {0, 200, 200, 0}, {240, 240, 240, 0},
};

int cur_region_make(const hal_osd_rect &rect, uint8_t colour)
{
    hal_osd_region *region =
        hal_osd_create_region(HAL_OSD_KIND_CURSOR, &rect, CURSOR_DEPTH_CODE, nullptr);
    if (!region) {
        kernel::printf("Cursor Region creation failed!\n");
        return -1;
    }
    cursor_region = region;
    // The entries past the sixteen stay zero, so the whole table is defined.
    Vela_Palette_Entry palette[256] = {};
    for (int i = 0; i < 16; ++i)
        palette[i] = cursor_palette[i];
    // A palette that could not be set is just reported; the region is still activated and counts
    // as made.
    if (Vela_setcp_region(region, palette, 0) != 0)
        kernel::printf("Vela_setcp_region FAIL!!\n");
    hal_osd_activate_region(region);
    hal_osd_cursor_reset();
    hal_osd_cursor_set_color(0, CURSOR_ATTRIBUTE);
    // The fill takes coordinates within the region, so the screen position is subtracted. The
    // order is x0, x1, y0, y1.
    const hal_osd_rect all{0, rect.x1 - rect.x0, 0, rect.y1 - rect.y0};
    hal_osd_fill_region(region, colour, &all);
    return 0;
}

int cur_region_create()
{
    cur_region_make({460, 460 + CURSOR_REGION_W, 60, 60 + CURSOR_REGION_H}, 0);
    return 0;
}

hal_osd_region *cur_region_get()
{
    return cursor_region;
}

int cur_region_clear_volume()
{
    const hal_osd_rect all{0, CURSOR_REGION_W, 0, CURSOR_REGION_H};
    if (hal_osd_fill_region(cursor_region, 0, &all) != 0) {
        kernel::printf("hal_osd_fill_region() : failed!\n");
        kernel::printf("Cursor region clearing failed!\n");
        return -1;
    }
    return 0;
}

// 1 draws the speaker and 0 the mute icon. Any other value leaves the region cleared and still
// returns 0; a failed clear or copy returns 255.
int Draw_icon(int which)
{
    const hal_osd_rect all{0, CURSOR_REGION_W, 0, CURSOR_REGION_H};
    if (hal_osd_fill_region(cursor_region, 0, &all) != 0) {
        kernel::printf("Cursor region clearing failed!(Draw_icon())\n");
        return 255;
    }
    if (which != 0 && which != 1)
        return 0;
    const Vela_Bitmap &icon = which == 1 ? cursor_icon_speaker : cursor_icon_mute;
    const int32_t x = which == 1 ? SPEAKER_X : MUTE_X;
    // Each pixel becomes two equal 4-bit pixels: a byte per source pixel, 40 x 20 on screen.
    uint8_t doubled[ICON_SIZE * ICON_SIZE];
    for (int i = 0; i < ICON_SIZE * ICON_SIZE; ++i) {
        const uint8_t b = icon.data[i];
        // A source byte of 0x05 becomes 0x55, two pixels of colour 5; just its low four bits
        // count.
        doubled[i] = static_cast<uint8_t>((b << 4) | (b & 15));
    }
    const hal_osd_rect rect{x, x + 2 * ICON_SIZE, 0, ICON_SIZE};
    const void *sources[2] = {doubled, nullptr};
    // The pitch is 20 bytes a row, which at two pixels a byte fills the 40 pixels of the
    // rectangle.
    if (hal_osd_blit_m2s(cursor_region, ICON_SIZE, &rect, sources) != 0) {
        kernel::printf("M2S failed!(Draw_icon)");
        return 255;
    }
    return 0;
}

int cur_region_draw_volume(int mute, int level)
{
    if (mute)
        return Draw_icon(0);
    // This also wipes the previous bar, so a lower level leaves no cells of a higher one.
    const int result = Draw_icon(1);
    if (result != 0)
        return result;
    // Two pixels for each step, starting right of the 40-pixel speaker: level 10 fills x 46 to 66.
    // Level 0 shows the speaker alone.
    const hal_osd_rect cells{46, 46 + 2 * level, 3, 17};
    if (level <= 0)
        return 0;
    return hal_osd_fill_region(cursor_region, CURSOR_VOLUME_COLOUR, &cells) == 0 ? 0 : 255;
}
