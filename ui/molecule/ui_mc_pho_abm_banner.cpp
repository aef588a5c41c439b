// The photo album banner.
#include "ui/molecule/ui_mc_pho_abm_banner.h"

#include <cstdio>
#include <cstring>

#include "mw/time/time_manager.h"
#include "platform/kernel/kernel.h"
#include "ui/media/mp3_pictures.h"
#include "ui/molecule/pho_pictures.h"
#include "ui/molecule/ui_ev_util.h"
#include "ui/vela/vela.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// Keeps the banner's values in one object and paints them on demand into a region that exists only
// between show and hide. The setters just store values; the pixels change when draw, or a refresh
// of the title or the progress, reads them from the object. A draw goes frame, title, progress,
// indicators, because the later parts lie on top of the frame's bitmaps, and only then updates the
// screen. Each part asks may_draw first, so drawing a hidden banner succeeds and paints nothing.
// Show makes the region but paints nothing, so a draw has to follow it.
const char SOURCE[] = "C:/Tornado/target/kv_stb/ui/molecule/ui_mc_pho_abm_banner";

constexpr int16_t WIDTH = 580, HEIGHT = 120;
constexpr int32_t DEPTH = 110;
constexpr uint32_t TITLE_BYTES = 1024;
constexpr uint8_t TEXT = 27;
// The region's colour key, set in show: pixels of this value let what lies beneath show through.
constexpr uint8_t TRANSPARENT = 255;
constexpr uint8_t SLOT_GROUND = 206;
constexpr uint8_t SLOT_INSIDE = 254;
constexpr uint8_t MARKER[6] = {214, 204, 124, 84, 48, 21};
// An item's position here is its index in both PAD and the object's icons, so the three must keep
// the same order: item 4 is at position 2, the pause icon.
constexpr int16_t ICON_ITEMS[4] = {1, 2, 4, 6};

// The operations' lines in their reports.
constexpr int LINE_CREATE = 308;
constexpr int LINE_DESTROY = 349;
constexpr int LINE_SHOW = 446;
constexpr int LINE_HIDE = 491;
constexpr int LINE_DRAW = 556;
constexpr int LINE_SET_TITLE = 598;
constexpr int LINE_SET_PROGRESS = 633;
constexpr int LINE_SET_ICON = 688;
constexpr int LINE_SET_INDICATOR = 745;
constexpr int LINE_FRAME = 873;
constexpr int LINE_TITLE = 965;
constexpr int LINE_PROGRESS = 1060;
constexpr int LINE_INDICATORS = 1201;

// Returns 0 so that an operation can report and leave in one statement.
int fail(int code, int line)
{
    EXCEPTION(1, code, SOURCE, line);
    return 0;
}

struct pad_icon {
    int32_t x, y;
    const Vela_Bitmap *off, *on;
};
// Icons 1, 2, 4 and 6.
const pad_icon PAD[4] = {
    {64, 9, &mp3_icon_play, &mp3_icon_play_lit},
    {99, 34, &pho_icon_next_off, &pho_icon_next_on},
    {63, 96, &mp3_icon_pause, &mp3_icon_pause_lit},
    {19, 34, &pho_icon_previous_off, &pho_icon_previous_on},
};

struct slot_icon {
    int32_t dx, y;
    const Vela_Bitmap *off, *on, *pressed;
};
// Slot k shows indicators[k], which is item k + 1. The two zoom slots have no pressed bitmap, and
// draw_indicators tests for that null.
const slot_icon SLOTS[6] = {
    {3, 68, &pho_slot_zoom_in_off, &pho_slot_zoom_in_on, nullptr},
    {3, 68, &pho_slot_zoom_out_off, &pho_slot_zoom_out_on, nullptr},
    {3, 68, &pho_slot_left_off, &pho_slot_left_on, &pho_slot_left_pressed},
    {3, 68, &pho_slot_right_off, &pho_slot_right_on, &pho_slot_right_pressed},
    {2, 69, &pho_slot_up_off, &pho_slot_up_on, &pho_slot_up_pressed},
    {2, 69, &pho_slot_down_off, &pho_slot_down_on, &pho_slot_down_pressed},
};

/// What every part's drawing checks first: 1 to draw, 0 to skip (not shown), -1 after a report.
int may_draw(const ui_mc_pho_abm_banner_object *b, int line)
{
    if (!b)
        return fail(0, line) - 1;
    if (!b->shown)
        return 0;
    if (!b->region)
        return fail(3, line) - 1;
    if (!b->chain)
        return fail(6, line) - 1;
    return 1;
}

int draw_frame(ui_mc_pho_abm_banner_object *b)
{
    const int may = may_draw(b, LINE_FRAME);
    // Turns may_draw's answer into an operation's result: 0 (hidden) becomes 1, a success with
    // nothing drawn, and -1 (already reported) becomes 0.
    if (may <= 0)
        return may + 1;
    Vela_Region *r = b->region;
    Vela_GR_Put_Bitmap(0, 0, r, &mp3_banner_left);
    Vela_GR_Put_Horizontal_Bar(150, 0, 421, 120, r, &mp3_banner_middle, &mp3_banner_middle);
    Vela_GR_Put_Bitmap(568, 0, r, &mp3_banner_right);
    Vela_GR_Put_Bitmap(49, 42, r, &pho_pad_centre);
    // Any value other than 0 lights an icon.
    for (int i = 0; i < 4; ++i)
        Vela_GR_Put_Bitmap(PAD[i].x, PAD[i].y, r, b->icons[i] ? PAD[i].on : PAD[i].off);
    return 1;
}

int draw_title(ui_mc_pho_abm_banner_object *b)
{
    const int may = may_draw(b, LINE_TITLE);
    if (may <= 0)
        return may + 1;
    // There is no title until one is set, or after its copy could not be allocated; the clock is
    // still drawn.
    if (b->title)
        Vela_GR_Put_Str(148, 16, b->title, TEXT, b->region, b->font);
    uint8_t hour = 0, minute = 0;
    // The remainders by 100 hold each number to two digits, so the text takes 5 characters and its
    // terminator.
    char clock[8];
    if (time_get_local_date_time(nullptr, nullptr, nullptr, nullptr, &hour, &minute, nullptr,
                                 nullptr) == 0)
        std::snprintf(clock, sizeof clock, "%02d:%02d", hour % 100, minute % 100);
    else
        std::snprintf(clock, sizeof clock, "--:--");
    Vela_GR_Put_Str(513, 16, clock, TEXT, b->region, b->font);
    return 1;
}

int draw_progress(ui_mc_pho_abm_banner_object *b)
{
    const int may = may_draw(b, LINE_PROGRESS);
    if (may <= 0)
        return may + 1;
    // Clears the whole track first, since the marker may have moved either way since the last
    // drawing.
    Vela_GR_Draw_Rectangle(b->region, 152, 48, 408, 5, TRANSPARENT);
    const int32_t x = ui_mc_pho_abm_banner_marker_x(b->progress);
    // Six squares of 5 pixels at a pitch of 8, so 3 clear pixels stay between neighbours and the
    // marker is 5 * 8 + 5 = 45 wide.
    for (int k = 0; k < 6; ++k)
        Vela_GR_Draw_Rectangle(b->region, x + 8 * k, 48, 5, 5, MARKER[k]);
    return 1;
}

int draw_indicators(ui_mc_pho_abm_banner_object *b)
{
    const int may = may_draw(b, LINE_INDICATORS);
    if (may <= 0)
        return may + 1;
    Vela_Region *r = b->region;
    // Repaints the ground under all six slots, 152 to 310, so nothing of the former icons remains.
    Vela_GR_Draw_Rectangle(r, 152, 63, 159, 26, SLOT_GROUND);
    for (int k = 0; k < 6; ++k) {
        const int32_t x = 152 + 27 * k;
        Vela_GR_Put_Bitmap(x, 65, r, &mp3_repeat_frame);
        Vela_GR_Draw_Rectangle(r, x + 1, 66, 21, 21, SLOT_INSIDE);
        const slot_icon &s = SLOTS[k];
        const int16_t value = b->indicators[k];
        // Value 2 on a slot without a pressed bitmap falls through to the off icon, as does any
        // value other than 1 and 2.
        const Vela_Bitmap *icon = value == 1 ? s.on : value == 2 && s.pressed ? s.pressed : s.off;
        Vela_GR_Put_Bitmap(x + s.dx, s.y, r, icon);
    }
    return 1;
}

} // namespace

int32_t ui_mc_pho_abm_banner_marker_x(int16_t progress)
{
    // The 363 is the 408-pixel track less the 45-pixel marker, so 100 ends flush with the track:
    // 152 + 363 = 515. Division drops the fraction: 50 gives 18150 / 100 = 181, so x is 333. The
    // value is not clamped; -10 gives 116, left of the track.
    return 152 + int16_t(int32_t(progress) * 363 / 100);
}

// Makes a hidden banner without region or title, with all values 0. The font and the chain are
// kept as pointers and not freed by destroy, so both must outlive the banner.
ui_mc_pho_abm_banner_object *ui_mc_pho_abm_banner_create(int16_t x, int16_t y,
                                                         const Vela_Font *font,
                                                         Vela_Region_Chain *chain, uint16_t id)
{
    if (!font) {
        fail(0, LINE_CREATE);
        return nullptr;
    }
    if (!chain) {
        fail(3, LINE_CREATE);
        return nullptr;
    }
    auto *b = static_cast<ui_mc_pho_abm_banner_object *>(
        kernel::malloc(sizeof(ui_mc_pho_abm_banner_object)));
    if (!b) {
        fail(6, LINE_CREATE);
        return nullptr;
    }
    *b = {id, x, y, WIDTH, HEIGHT, 0, font, nullptr, chain, nullptr, 0, {}, {}};
    return b;
}

int ui_mc_pho_abm_banner_destroy(ui_mc_pho_abm_banner_object *b)
{
    if (!b)
        return fail(0, LINE_DESTROY);
    // Hiding first gives the region back to its chain while the object still knows both. If that
    // fails, nothing is freed and the object stays valid.
    if (!ui_mc_pho_abm_banner_hide(b))
        return fail(3, LINE_DESTROY);
    kernel::free(b->title);
    kernel::free(b);
    return 1;
}

int ui_mc_pho_abm_banner_show(ui_mc_pho_abm_banner_object *b)
{
    if (!b)
        return fail(0, LINE_SHOW);
    if (!b->chain)
        return fail(3, LINE_SHOW);
    // A second show keeps the region and its pixels.
    if (!b->region) {
        b->region = Vela_GR_Create_Region(b->x, b->y, b->width, b->height, DEPTH, 0, b->chain);
        if (!b->region)
            return fail(6, LINE_SHOW);
        b->region->visible = 1;
        b->region->blend = VELA_BLEND_TRANSPARENT;
        b->region->colour_key = TRANSPARENT;
    }
    b->shown = 1;
    return 1;
}

int ui_mc_pho_abm_banner_hide(ui_mc_pho_abm_banner_object *b)
{
    if (!b)
        return fail(0, LINE_HIDE);
    if (!b->chain)
        return fail(3, LINE_HIDE);
    // A hidden banner has no region, so a repeated hide ends here without a screen update.
    if (!b->shown)
        return 1;
    b->shown = 0;
    if (b->region)
        Vela_GR_Delete_Region(b->region, b->chain);
    // Show tests this pointer to decide whether to make a new region.
    b->region = nullptr;
    Vela_OSD_Update_Screen(b->chain);
    return 1;
}

int ui_mc_pho_abm_banner_draw(ui_mc_pho_abm_banner_object *b)
{
    if (!b)
        return fail(0, LINE_DRAW);
    if (!b->shown)
        return 1;
    if (!b->region)
        return fail(3, LINE_DRAW);
    if (!b->chain)
        return fail(6, LINE_DRAW);
    // A failing part has already reported its own code; the report here adds which part stopped
    // the draw. The screen is then not updated.
    if (!draw_frame(b))
        return fail(9, LINE_DRAW);
    if (!draw_title(b))
        return fail(12, LINE_DRAW);
    if (!draw_progress(b))
        return fail(15, LINE_DRAW);
    if (!draw_indicators(b))
        return fail(18, LINE_DRAW);
    Vela_OSD_Update_Screen(b->chain);
    return 1;
}

// Repaints title and clock in the region only; the screen update is left to the caller.
int ui_mc_pho_abm_banner_refresh_title(ui_mc_pho_abm_banner_object *b)
{
    return draw_title(b);
}

// Like the title's refresh, this leaves the screen update to the caller.
int ui_mc_pho_abm_banner_refresh_progress(ui_mc_pho_abm_banner_object *b)
{
    return draw_progress(b);
}

int ui_mc_pho_abm_banner_set_title(ui_mc_pho_abm_banner_object *b, const char *text)
{
    if (!b)
        return fail(0, LINE_SET_TITLE);
    // A null text keeps the present title and still counts as success.
    if (!text) {
        EXCEPTION(1, 500, SOURCE, LINE_SET_TITLE);
        return 1;
    }
    kernel::free(b->title);
    b->title = nullptr;
    // Longer titles are cut at 1024 bytes, and the text is not read past that limit, so it needs
    // no terminator beyond it.
    const size_t length = strnlen(text, TITLE_BYTES);
    auto *copy = static_cast<char *>(kernel::malloc(length + 1));
    if (!copy)
        return 1; // without a title
    std::memcpy(copy, text, length);
    copy[length] = 0;
    b->title = copy;
    return 1;
}

int ui_mc_pho_abm_banner_set_progress(ui_mc_pho_abm_banner_object *b, int16_t percentage)
{
    if (!b)
        return fail(0, LINE_SET_PROGRESS);
    b->progress = percentage;
    return 1;
}

int ui_mc_pho_abm_banner_set_icon(ui_mc_pho_abm_banner_object *b, int16_t item, int16_t value)
{
    if (!b)
        return fail(0, LINE_SET_ICON);
    // An item that is not in the table, such as 3, matches nothing and is ignored with success.
    for (int i = 0; i < 4; ++i)
        if (ICON_ITEMS[i] == item)
            b->icons[i] = value;
    return 1;
}

int ui_mc_pho_abm_banner_set_indicator(ui_mc_pho_abm_banner_object *b, int16_t item, int16_t value)
{
    if (!b)
        return fail(0, LINE_SET_INDICATOR);
    // Items count from 1 and the array from 0: item 3 sets indicators[2], and item 7 is ignored.
    if (item >= 1 && item <= 6)
        b->indicators[item - 1] = value;
    return 1;
}
