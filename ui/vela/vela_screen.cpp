// The Vela toolkit on the OSD: the main chain, composition and page flip, front-buffer drawing,
// palettes and the colour test region.
#include "ui/vela/vela_screen.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/osd/hal_osd.h"
#include "mw/db/settings.h"
#include "mw/subtitle/subtitle.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/ui.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr int32_t SCREEN_W = 720;
constexpr int32_t SCREEN_H = 576;
constexpr int KEEP_OSD = 1;
constexpr int32_t GRAPHICS_DEPTH_CODE = 1; // what hal_osd_create_region() asks of graphics
constexpr int RELEASE_OSD = 0;

using palette = std::array<Vela_Palette_Entry, 256>;

struct chosen {
    int index;
    Vela_Palette_Entry colour;
};

// The receiver's colours: light text on dark, translucent boxes, one clear focus colour. Both
// palettes start from this table; the menu and the live-TV palette then set the entries they
// fix for themselves (below). An index no screen, picture or font draws with is a quiet grey.
constexpr Vela_Palette_Entry UNUSED = {128, 128, 128, 0};
constexpr chosen CHOSEN[] = {
    // Text on the dark boxes: near white for what is read, light tints for values and titles,
    // a lighter grey for what is disabled or only a hint.
    {50, {190, 215, 255, 0}},  // help and legend text
    {53, {255, 255, 255, 0}},  // set-up screen titles
    {54, {240, 240, 250, 0}},  // banner, pop-up and panel text
    {27, {240, 240, 250, 0}},  // the MP3 banner's file name and clock
    {102, {140, 235, 140, 0}}, // the MP3 file that plays
    {183, {0, 70, 0, 0}},      // the MP3 file that plays, on the focus bar
    {61, {255, 205, 90, 0}},   // the open group's label
    {70, {240, 240, 240, 0}},  // normal text of lists and boxes
    {73, {210, 210, 210, 0}},  // item labels of the main menu
    {85, {255, 215, 120, 0}},  // sleep-timer minutes in the banner
    {86, {255, 255, 255, 0}},  // status-line text
    {100, {255, 220, 130, 0}}, // box values, pop-up titles
    {107, {208, 70, 70, 0}},   // a ground under white text in the guide
    {108, {255, 150, 150, 0}}, // Sunday in the calendar
    {114, {235, 235, 235, 0}}, // event titles
    {117, {220, 220, 220, 0}}, // group labels of the main menu
    {126, {255, 255, 255, 0}}, // names just found by the search, the search list's focus
    {150, {185, 192, 205, 0}}, // disabled text, hints, event descriptions
    {120, {200, 200, 200, 0}}, // the recorded-file list's information panel
    {214, {255, 255, 255, 0}}, // text on the guide's bars
    {215, {255, 236, 140, 0}}, // highlighted text on the guide's bars
    {230, {20, 24, 40, 0}},    // event names in the guide's light cells
    {238, {250, 250, 180, 0}}, // a channel being recorded
    {252, {5, 5, 5, 0}},       // text on a focus or key colour; the shadow of light text
    {159, {123, 122, 122, 0}}, // the shadow of the lightest texts
    // Focus: a light steel blue under dark text, orange for the main menu's group and buttons.
    {58, {224, 150, 40, 0}},   // the focused group of the main menu
    {127, {224, 150, 40, 0}},  // a focused button
    {139, {111, 151, 173, 0}}, // the focus bar
    {151, {110, 116, 140, 0}}, // scroll bar marks
    {204, {150, 190, 235, 0}}, // the chosen value of a pop-up list
    {248, {150, 190, 235, 0}}, // the live-TV lists' focus bar
    // Frames, lines and bars.
    {42, {96, 140, 200, 0}},   // frames of pop-ups and lists, button faces
    {48, {96, 140, 200, 0}},   // the pop-ups' thin border
    {75, {96, 140, 200, 0}},   // separator lines
    {79, {96, 140, 200, 0}},   // the help frame's join line
    {105, {96, 140, 200, 0}},  // column dividers
    {123, {120, 170, 230, 0}}, // the banner's progress bar
    {124, {125, 165, 225, 0}}, // the photo banner's progress marker, between 204 and 48
    {84, {110, 150, 210, 0}},
    {137, {40, 60, 110, 0}},   // the guide's time axis and dividers, filled bar parts
    {162, {60, 70, 90, 0}},    // a bar's body
    {192, {255, 210, 60, 0}},  // the guide's current-time line
    {206, {90, 100, 120, 0}},  // a bar's empty part
    {30, {64, 64, 72, 0}},     // the scroll bars' track behind the thumb
    {216, {210, 214, 230, 0}}, // the scroll bars' inner track
    {218, {230, 230, 230, 0}}, // the scroll bars' thumb
    {240, {20, 28, 50, 0}},    // the outer edge of the guide's event frame
    // Backgrounds: near black and dark blue, made translucent by the blend classes.
    {17, {16, 24, 48, 0}},   // inner fields of pop-ups
    {118, {24, 48, 100, 0}}, // the status line's ground
    {198, {16, 24, 48, 0}},  // the search's channel panel, the kind icons' ground
    {174, {36, 40, 60, 0}},  // video background
    {243, {16, 24, 48, 0}},  // inside of a record box
    {249, {16, 24, 48, 0}},  // inner field of the pop-up lists
    {254, {0, 0, 0, 0}},     // the boxes' ground
    {255, {0, 0, 0, 0}},     // transparent
    // Key colours: the dots of the remote's colour keys (0-15 are set by each palette).
    {21, {50, 90, 230, 0}},   // the blue key's dot
    {46, {40, 190, 60, 0}},   // the green key's dot
    {196, {230, 40, 40, 0}},  // the red and record keys' dots
    {226, {240, 210, 40, 0}}, // the yellow key's dot
    {220, {235, 160, 40, 0}}, // the pause symbols' amber disc
    // Entries whose value or blend class the palettes fix, not drawn by a screen of their own
    // yet: kept as fixed, or dark so that a ground drawn with them looks as the others do.
    {16, {250, 250, 250, 0}}, // the message line's text
    {18, {16, 24, 48, 0}},
    {19, {238, 238, 238, 0}},
    {20, {0, 0, 0, 0}},
    {122, {154, 154, 154, 0}},
    {229, {16, 24, 48, 0}},
    {239, {16, 24, 48, 0}},
    {245, {16, 24, 48, 0}},
    {250, {16, 24, 48, 0}},
    {251, {0, 0, 0, 0}},
    {253, {0, 0, 0, 0}},
};

constexpr palette base_palette()
{
    palette p{};
    for (Vela_Palette_Entry &entry : p)
        entry = UNUSED;
    for (const chosen &c : CHOSEN)
        p[c.index] = c.colour;
    return p;
}

constexpr palette menu_palette()
{
    palette p = base_palette();
    for (int i = 0; i < 16; ++i)
        p[i] = {255, 0, 0, 0};
    return p;
}

constexpr palette tv_palette()
{
    palette p = base_palette();
    constexpr Vela_Palette_Entry KEYS[7] = {{255, 11, 11, 0},  {0, 225, 0, 0},   {255, 255, 60, 0},
                                            {0, 0, 225, 0},    {225, 0, 225, 0}, {0, 200, 200, 0},
                                            {240, 240, 240, 0}};
    p[0] = p[1] = {0, 0, 0, 0};
    for (int i = 0; i < 7; ++i)
        p[2 + i] = p[9 + i] = KEYS[i];
    p[174] = {80, 117, 170, 0};
    p[251] = p[253] = {255, 255, 255, 0};
    p[254] = {0, 0, 0, 0};
    return p;
}

constexpr palette MENU_PALETTE = menu_palette();
constexpr palette TV_PALETTE = tv_palette();

struct screen_state {
    bool background_coloured;
    Vela_Region *test_region;
};
screen_state screen = {false, nullptr};

uint8_t *buffer_of(const hal_osd_region *region)
{
    return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(region->current_pixel_buffer));
}

void load_both(hal_osd_region *front, hal_osd_region *back, const Vela_Palette_Entry *entries)
{
    Vela_setcp_region(front, entries, VELA_TRANSPARENT);
    Vela_setcp_region(back, entries, VELA_TRANSPARENT);
}

void load_main(const Vela_Palette_Entry *entries)
{
    if (br_region_chain_ptr)
        load_both(br_region_chain_ptr->front, br_region_chain_ptr->back, entries);
}

void set_menu_blend_classes()
{
    for (int i = 0; i < 256; ++i)
        vela_menu_palette[i].blend = 0;
    vela_menu_palette[16].blend = 1;
    for (int i : {18, 122, 251, 254})
        vela_menu_palette[i].blend = 2;
    for (int i : {20, 253})
        vela_menu_palette[i].blend = 3;
}

// The OSD driver copies a blend-2 region whole; it must lie on the plane.
void copy_opaque(Vela_Region_Chain *chain, const Vela_Region *region)
{
    const hal_osd_rect rect{region->x, region->x + region->w, region->y, region->y + region->h};
    hal_osd_blit_image(chain->back, region->w, &rect, region->pixels);
}

// A region over the chain's front buffer, so the region drawing serves the chain drawing too.
Vela_Region front_view(const Vela_Region_Chain *chain)
{
    Vela_Region view{};
    view.w = chain->w;
    view.h = chain->h;
    view.pixels = buffer_of(chain->front);
    view.colour_key = static_cast<uint8_t>(chain->background);
    return view;
}

bool make_test_region()
{
    if (screen.test_region)
        return true;
    screen.test_region = Vela_GR_Create_Region(30, 30, 680, 530, 250, 0, br_region_chain_ptr);
    if (!screen.test_region)
        return false;
    screen.test_region->blend = VELA_BLEND_OPAQUE;
    screen.test_region->visible = 1;
    return true;
}

} // namespace

Vela_Palette_Entry vela_menu_palette[256] = {};
Vela_Palette_Entry vela_tv_palette[256] = {};

namespace
{

// The palettes start as their constant data.
[[maybe_unused]] const bool palettes_loaded = [] {
    std::memcpy(vela_menu_palette, MENU_PALETTE.data(), sizeof vela_menu_palette);
    std::memcpy(vela_tv_palette, TV_PALETTE.data(), sizeof vela_tv_palette);
    return true;
}();

} // namespace

int vela_palette_chosen(uint8_t index)
{
    if (index < 16)
        return 1;
    for (const chosen &c : CHOSEN)
        if (c.index == index)
            return 1;
    return 0;
}

Vela_Region_Chain *Vela_GR_Create_Region_Chain(int32_t x, int32_t y, int32_t w, int32_t h,
                                               hal_osd_region *front, hal_osd_region *back,
                                               int32_t mode, uint32_t background)
{
    auto *chain = static_cast<Vela_Region_Chain *>(kernel::calloc(1, sizeof(Vela_Region_Chain)));
    if (!chain)
        return nullptr;
    *chain = {x, y, w, h, front, back, mode, background, 0, nullptr};
    const hal_osd_rect rect{x, x + w, y, y + h};
    hal_osd_fill_region(front, background, &rect);
    hal_osd_fill_region(back, background, &rect);
    return chain;
}

void vela_create_main_chain()
{
    const hal_osd_rect rect{0, SCREEN_W, 0, SCREEN_H};
    hal_osd_region *front =
        hal_osd_create_region(HAL_OSD_KIND_GRAPHICS, &rect, GRAPHICS_DEPTH_CODE, nullptr);
    if (!front) {
        kernel::printf("error 0\n");
        return;
    }
    hal_osd_region *back =
        hal_osd_create_region(HAL_OSD_KIND_GRAPHICS, &rect, GRAPHICS_DEPTH_CODE, nullptr);
    if (!back) {
        kernel::printf("error2\n");
        hal_osd_delete_region(front);
        return;
    }
    set_menu_blend_classes();
    drv_subt_osd_hook(RELEASE_OSD);
    load_both(front, back, vela_menu_palette);
    br_region_chain_ptr =
        Vela_GR_Create_Region_Chain(0, 0, SCREEN_W, SCREEN_H, front, back, 0, VELA_TRANSPARENT);
    if (!br_region_chain_ptr)
        kernel::printf("Vela_GR_Create_Region_Chain() return NULL\n");
}

int Vela_GR_Enable_Region_Chain(Vela_Region_Chain *chain)
{
    if (!chain)
        return 0;
    drv_subt_osd_hook(RELEASE_OSD);
    hal_osd_activate_region(chain->front);
    return 1;
}

void (*vela_screen_shown_notify)(const Vela_Region_Chain *chain);

int Vela_OSD_Update_Screen(Vela_Region_Chain *chain)
{
    if (!chain || !chain->front || !chain->back)
        return -1;
    drv_subt_osd_hook(RELEASE_OSD);
    const bool copy =
        ui_get_state() == UI_STATE_MAIN_MENU || osd_ttxt_is_started() || chain->mode != 0;
    uint8_t *target = buffer_of(chain->back);
    if (!chain->back_flag)
        std::memset(target, static_cast<uint8_t>(chain->background),
                    static_cast<size_t>(chain->w) * static_cast<size_t>(chain->h));
    vela_compose_regions(chain, target, copy_opaque);
    if (copy) {
        const hal_osd_rect all{0, chain->w, 0, chain->h};
        hal_osd_blit_image(chain->front, chain->w, &all, target);
    } else {
        const uint32_t shown = chain->front->current_pixel_buffer;
        hal_osd_set_region_buffer(chain->front, chain->back->current_pixel_buffer);
        hal_osd_set_region_buffer(chain->back, shown);
    }
    if (vela_screen_shown_notify)
        vela_screen_shown_notify(chain);
    return 0;
}

int Vela_OSD_Update_Main_Screen()
{
    // Another task (the video monitor after a change of standard) hands the update to UI_mgr,
    // the owner of the chain, so that compositions never overlap.
    if (!ui_is_ui_task())
        return ui_request_main_screen_update();
    return Vela_OSD_Update_Screen(br_region_chain_ptr);
}

int Vela_GR_Set_Back_Flag(Vela_Region_Chain *chain)
{
    const int result = Vela_OSD_Update_Screen(chain);
    if (!chain)
        return result;
    for (Vela_Region *region = chain->first; region; region = region->next)
        region->back_flag = 1;
    chain->back_flag = 1;
    return result;
}

void Vela_GR_Clear_Chain(Vela_Region_Chain *chain, int keep)
{
    drv_subt_osd_hook(keep);
    if (!chain || !chain->front)
        return;
    uint8_t *front = buffer_of(chain->front);
    for (int32_t row = 0; row < chain->h; ++row)
        std::memset(front + row * chain->w, static_cast<uint8_t>(chain->background),
                    static_cast<size_t>(chain->w));
}

void Vela_GR_Fill_Chain_Rect(Vela_Region_Chain *chain, int32_t x0, int32_t x1, int32_t y0,
                             int32_t y1, int use_colour, uint8_t colour)
{
    drv_subt_osd_hook(KEEP_OSD);
    if (!chain || !chain->front)
        return;
    Vela_Region view = front_view(chain);
    Vela_GR_Draw_Rectangle(&view, x0, y0, x1 - x0, y1 - y0,
                           use_colour ? colour : static_cast<uint8_t>(chain->background));
}

int Vela_GR_Put_Bitmap_Chain(int32_t x, int32_t y, Vela_Region_Chain *chain,
                             const Vela_Bitmap *bitmap)
{
    drv_subt_osd_hook(KEEP_OSD);
    if (!chain || !chain->front) {
        kernel::printf("br_region_chain_ptr is null\r\n");
        return 0;
    }
    Vela_Region view = front_view(chain);
    return bitmap ? Vela_GR_Put_Bitmap(x, y, &view, bitmap) : 0;
}

int Vela_setcp_region(hal_osd_region *region, const Vela_Palette_Entry *entries,
                      uint8_t transparent)
{
    hal_osd_palette_entry hardware[256];
    for (int i = 0; i < 256; ++i)
        hardware[i] = {entries[i].r, entries[i].g, entries[i].b, entries[i].blend};
    return hal_osd_set_palette(region, hardware, transparent);
}

int Vela_setcp_region_entry(hal_osd_region *region, int index, int transparent, uint8_t blend,
                            uint8_t r, uint8_t g, uint8_t b)
{
    return hal_osd_set_palette_entry(region, index, transparent, blend, r, g, b);
}

void set_menu_palette()
{
    set_menu_blend_classes();
    drv_subt_osd_hook(RELEASE_OSD);
    load_main(vela_menu_palette);
}

void set_tv_palette()
{
    for (int i = 0; i < 256; ++i)
        vela_tv_palette[i].blend = 0;
    if (get_key_legend_off() != 1) {
        // The grounds of texts over the picture are opaque (254, the boxes' ground) or a quarter
        // see-through (17, 243), so that their texts stand out whatever the picture.
        for (int i : {17, 243, 248, 249, 250})
            vela_tv_palette[i].blend = 1;
        for (int i : {229, 239, 245, 253})
            vela_tv_palette[i].blend = 2;
    }
    load_main(vela_tv_palette);
}

void set_palette16(const Vela_Palette_Entry *entries)
{
    std::memcpy(vela_tv_palette, entries, 16 * sizeof(Vela_Palette_Entry));
    load_main(vela_tv_palette);
}

void restore_palette16()
{
    std::memcpy(vela_tv_palette, vela_menu_palette, 16 * sizeof(Vela_Palette_Entry));
    load_main(vela_tv_palette);
}

void set_video_background_color(int on)
{
    if (on == 1 && !screen.background_coloured) {
        const Vela_Palette_Entry &entry = vela_tv_palette[VELA_VIDEO_BACKGROUND];
        uint8_t y, cb, cr;
        Vela_GR_RGB_To_YCbCr(entry.r, entry.g, entry.b, &y, &cb, &cr);
        drv_video_set_background(static_cast<uint8_t>(y + 90), cb, cr);
        screen.background_coloured = true;
    } else if (on == 0 && screen.background_coloured) {
        drv_video_set_background(0, 8, 8);
        screen.background_coloured = false;
    }
}

void Vela_GR_Test_Palette(int first)
{
    if (!make_test_region())
        return;
    int index = first;
    for (int row = 0; row < 10 && index <= 255; ++row)
        for (int column = 0; column < 10 && index <= 255; ++column, ++index) {
            const int32_t x = 63 * column, y = 45 * row;
            Vela_GR_Draw_Rectangle(screen.test_region, x, y, 60, 40, static_cast<uint8_t>(index));
            char number[12];
            std::snprintf(number, sizeof number, "%d", index);
            Vela_GR_Put_Str(x + 1, y + 1, number, 139, screen.test_region, VELA_DEFAULT_FONT);
        }
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void Vela_GR_Test_Fill(uint8_t colour)
{
    if (!make_test_region())
        return;
    Vela_GR_Draw_Rectangle(screen.test_region, 0, 0, screen.test_region->w, screen.test_region->h,
                           colour);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void Vela_GR_Test_Delete()
{
    if (screen.test_region) {
        Vela_GR_Delete_Region(screen.test_region, br_region_chain_ptr);
        screen.test_region = nullptr;
    }
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}
