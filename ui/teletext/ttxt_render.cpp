// The teletext renderer.
#include "ui/teletext/ttxt_render.h"

#include <cstdio>
#include <cstring>

#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/teletext/ttxt_decode.h"
#include "mw/teletext/ttxt_national.h"
#include "mw/teletext/ttxt_state.h"
#include "ui/teletext/ttxt_glyphs.h"
#include "ui/vela/vela.h"
#include "ui/vela/vela_screen.h"

// Turns rows of 40 teletext bytes into pixels and puts them into the plane of the main chain. A
// page row is walked once: control codes change the attributes, each character becomes a cell in a
// row buffer, page numbers found on the way are listed for the cursor, and the finished row is put
// in one piece where possible. Subtitle rows take a similar walk with their own glyph family, but
// cell by cell. The walks share the pixel buffers, the colour tables and the record of touched
// lines at file level, so two drawing calls must not overlap. The mix mode decides the blending of
// the palette, which has to be loaded again after a change.
osd_ttxt_pagenum_entry osd_ttxt_pagenums[TTXT_PAGENUMS];
int osd_ttxt_pagenum_cursor = -1;
uint8_t ttxt_nav_row[40];
// While this is 1, flashing characters show their background alone; osd_ttxt_flash_toggle() flips
// it and redraws the rows concerned.
uint8_t ttxt_flash_phase;
int ttxt_mix_mode;

namespace
{

// Top left corner of column 0, row 0. Forty page cells end at x = 50 + 600 = 650 and row 24 starts
// at y = 50 + 19 * 24 = 506, inside the 720 x 576 plane.
constexpr int X0 = 50, Y0 = 50;
constexpr int PAGE_W = 15, PAGE_H = 19;
constexpr int SUB_W = 14, SUB_H = 20;
constexpr int SCREEN_W = 720, SCREEN_H = 576;
constexpr uint8_t TRANSPARENT = 255;
constexpr uint8_t START_BOX = 0x0B, END_BOX = 0x0A;
constexpr uint8_t DOUBLE_HEIGHT = 0x0D, DOUBLE_SIZE = 0x0F, FLASH = 0x08;

/// Red, green, blue of the teletext colours by palette index 0-8 (9-15 repeat 2-8).
constexpr uint8_t COLOURS[9][3] = {{0, 0, 0},     {0, 0, 0},      {255, 11, 11},
                                   {0, 225, 0},   {255, 255, 60}, {0, 0, 225},
                                   {225, 0, 225}, {0, 200, 200},  {240, 240, 240}};

Vela_Palette_Entry palette[16];
uint8_t blend_class;
// One expanded cell, packed without gaps. The largest is a page cell of double size, 30 x 38 =
// 1140 bytes; a subtitle cell of 28 x 40 needs 1120.
uint8_t cell[38 * 30];
// The lines touched since the last reset, the bottom one exclusive. A top that is not above the
// bottom, as here, means that nothing was drawn.
int band_top = SCREEN_H, band_bottom = 0;
// The subtitle row whose double-height text covers the row below it; 255 for none.
int subtitle_skip_row = 255;

struct colour_map {
    uint8_t c[4];
};

/// The attributes of a row walk, the same for both renderers; the cell sizes are the family's.
struct row_attributes {
    // Every row starts afresh with background 1 (black) and text 8 (white). Byte 2, the subtitle
    // background, is not changed by any code and stays transparent.
    colour_map map = {{1, 8, TRANSPARENT, 0}};
    bool mosaic = false, flash = false, hold = false;
    int width, height;
    int cell_w, cell_h;

    row_attributes(int w, int h) : width(w), height(h), cell_w(w), cell_h(h) {}

    /// Codes that act on their own cell (the others act from the next one on).
    static bool set_at(uint8_t ch)
    {
        return ch == 0x09 || ch == 0x0C || ch == 0x18 || ch == 0x19 || ch == 0x1A || ch == 0x1C ||
               ch == 0x1D || ch == 0x1E;
    }
    /// 0x1C and 0x1D set colour byte 0: the page's background, the subtitle's outline.
    void apply(uint8_t ch)
    {
        // Palette index is teletext colour plus 1: 0x01 (red) gives index 2, and so does the
        // mosaic code 0x11, as 0x11 - 0x0F = 2.
        if (ch <= 0x07) {
            map.c[1] = uint8_t(ch + 1);
            mosaic = false;
        } else if (ch >= 0x10 && ch <= 0x17) {
            map.c[1] = uint8_t(ch - 0x0F);
            mosaic = true;
        } else if (ch == 0x08) {
            flash = true;
        } else if (ch == 0x09) {
            flash = false;
        } else if (ch >= 0x0C && ch <= 0x0F) {
            width = ch == 0x0E || ch == 0x0F ? 2 * cell_w : cell_w;
            height = ch == 0x0D || ch == 0x0F ? 2 * cell_h : cell_h;
        } else if (ch == 0x1C) {
            map.c[0] = 1;
        } else if (ch == 0x1D) {
            // The background takes a copy of the present text colour, so a later colour code
            // changes the text alone.
            map.c[0] = map.c[1];
        } else if (ch == 0x1E) {
            hold = true;
        } else if (ch == 0x1F) {
            hold = false;
        }
    }
};

Vela_Region_Chain *chain()
{
    return br_region_chain_ptr;
}

bool has(const uint8_t *row, uint8_t code)
{
    // The top bit is masked off here as in the row walks, so both see the same codes.
    for (int c = 0; c < 40; ++c)
        if ((row[c] & 0x7F) == code)
            return true;
    return false;
}

bool has_double_height(const uint8_t *row)
{
    return has(row, DOUBLE_HEIGHT) || has(row, DOUBLE_SIZE);
}

// Row 24 is whatever osd_ttxt_draw_nav_row() last composed, not the page's own row 24. With no
// page displayed, rows 1 to 23 read as 40 zero bytes, so callers need no null check.
const uint8_t *row_source(int row)
{
    static const uint8_t EMPTY[40] = {};
    if (row == 0)
        return ttxt_header_row;
    if (row == 24)
        return ttxt_nav_row;
    return ttxt_displayed ? ttxt_displayed + (row - 1) * 40 : EMPTY;
}

uint32_t subset()
{
    // The mask keeps the index within 0 to 7. The result serves twice: the glyph choosers compare
    // it with the subset names and, below TTXT_CYRILLIC_1, add it as an offset into the national
    // glyphs.
    return nation_option_subset[nation_option & 7];
}

/// For each byte of glyph bits, the eight pixels it covers as bytes of 0xFF (ink) or 0.
struct ink_masks {
    uint64_t of[256];
    constexpr ink_masks() : of()
    {
        // Bit 7 is the leftmost pixel and goes to the lowest byte, the first in memory on a
        // little-endian processor: 0x81 gives 0xFF000000000000FF.
        for (int bits = 0; bits < 256; ++bits)
            for (int i = 0; i < 8; ++i)
                if (bits >> (7 - i) & 1)
                    of[bits] |= uint64_t(0xFF) << (8 * i);
    }
};
constexpr ink_masks INK;

/// The eight pixels of each byte of glyph bits in one pair of colours, the first pixel in the
/// lowest byte (as they are stored). A few pairs are kept: a page has few.
struct pair_pixels {
    bool made = false;
    uint8_t ink = 0, paper = 0;
    uint64_t of[256];
};
pair_pixels pairs[4];
unsigned next_pair;

// A missing pair replaces one of the four tables in turn. The pointer returned is good only until
// its table is reused, so expand_page() fetches it anew for each cell.
const uint64_t *pixels_of(uint8_t ink, uint8_t paper)
{
    for (const pair_pixels &p : pairs)
        if (p.made && p.ink == ink && p.paper == paper)
            return p.of;
    pair_pixels &p = pairs[next_pair++ % 4];
    // The multiplication copies a colour into all eight bytes. With ink 8, paper 1 and bits 0x80
    // the entry becomes 0x0101010101010108.
    const uint64_t inks = ink * 0x0101010101010101ULL, papers = paper * 0x0101010101010101ULL;
    for (int bits = 0; bits < 256; ++bits)
        p.of[bits] = (inks & INK.of[bits]) | (papers & ~INK.of[bits]);
    p.made = true;
    p.ink = ink;
    p.paper = paper;
    return p.of;
}

/// Page family: width x height cells of 1-bit glyph rows, pixel 1 colour 1, pixel 0 colour 0, into
/// `target` with `stride` bytes a pixel row. With `spill`, a byte behind each pixel row may be
/// written too.
void expand_page(int width, int height, const colour_map &map, const uint8_t *glyph, bool extend,
                 uint8_t *target, int stride, bool spill)
{
    // At double height each glyph line is shown twice. With extend the glyph keeps its normal
    // height, and the lines from 19 on get no bits, so they are plain background.
    const int glyph_rows = height > PAGE_H && !extend ? height / 2 : PAGE_H;
    const bool wide = width > PAGE_W;
    const uint64_t *pixels = nullptr;
    for (int y = 0; y < height; ++y) {
        const int gy = height > PAGE_H && !extend ? y / 2 : y;
        uint8_t *out = target + y * stride;
        // Two bytes a glyph line with the first pixel in bit 15, so the 15 pixels use bits 15 to
        // 1. A null glyph gives no bits: a cell of background.
        const uint16_t bits = glyph && gy < glyph_rows && gy < PAGE_H
                                  ? uint16_t(glyph[gy * 2] << 8 | glyph[gy * 2 + 1])
                                  : 0;
        if (!wide) {
            // Copies of constant sizes, which the compiler makes moves.
            if (!pixels)
                pixels = pixels_of(map.c[1], map.c[0]);
            // The line has 15 pixels but the table yields 8 at a time. The second copy therefore
            // writes a 16th byte when spill allows it, and only 7 bytes when a neighbour or the
            // buffer's end must stay untouched.
            std::memcpy(out, &pixels[bits >> 8], 8);
            if (spill)
                std::memcpy(out + 8, &pixels[bits & 0xFF], 8);
            else
                std::memcpy(out + 8, &pixels[bits & 0xFF], PAGE_W - 8);
            continue;
        }
        if (bits == 0) {
            std::memset(out, map.c[0], size_t(width));
            continue;
        }
        // Reached for double width only, where each bit fills two pixels: pixels 0 and 1 show bit
        // 15, pixels 28 and 29 bit 1.
        for (int x = 0; x < width; ++x)
            out[x] = bits >> (15 - (wide ? x / 2 : x)) & 1 ? map.c[1] : map.c[0];
    }
}

/// Subtitle family: 2-bit pixels through colour bytes 0-2; extension rows in colour byte 0.
void expand_subtitle(int width, int height, const colour_map &map, const uint8_t *glyph,
                     bool extend)
{
    for (int y = 0; y < height; ++y) {
        const bool extension = extend && y >= SUB_H;
        const int gy = height > SUB_H && !extend ? y / 2 : y;
        for (int x = 0; x < width; ++x) {
            uint8_t value = map.c[2];
            if (extension) {
                value = map.c[2];
            } else if (glyph && gy < SUB_H) {
                const int gx = width > SUB_W ? x / 2 : x;
                // Four pixels a byte, the leftmost in the top two bits: pixel 5 is in byte 1,
                // shifted down by 6 - 2 * 1 = 4.
                const int pixel = glyph[gy * 4 + gx / 4] >> (6 - 2 * (gx % 4)) & 3;
                value = pixel == 0 ? map.c[0] : pixel == 1 ? map.c[1] : map.c[2];
            }
            cell[y * width + x] = value;
        }
    }
}

void put_cell(int x, int y, int width, int height, bool visible)
{
    // An invisible cell is not skipped: it is put as a block of code 255 and counts as touched
    // lines like any other.
    if (!visible)
        std::memset(cell, TRANSPARENT, size_t(width * height));
    Vela_Region_Chain *target = chain();
    if (!target)
        return;
    const Vela_Bitmap bitmap = {VELA_BITMAP_RAW, uint32_t(width), uint32_t(height), cell, nullptr};
    Vela_GR_Put_Bitmap_Chain(x, y, target, &bitmap);
    if (y < band_top)
        band_top = y;
    if (y + height > band_bottom)
        band_bottom = y + height;
}

/// A page row is laid out here cell by cell and put into the plane in one piece when its cells
/// are of one height, else cell by cell. A cell beyond the 40 columns' width (double width in the
/// last column) is put on its own.
constexpr int ROW_STRIDE = 40 * PAGE_W;
// Room for 40 columns at double height. Each cell keeps its place within a 600-byte pixel row
// until put_row() packs or copies it.
uint8_t row_pixels[2 * PAGE_H * ROW_STRIDE];

struct laid_cell {
    int x, width, height;
};

/// Where the next cell of the row goes.
uint8_t *row_cell_at(int x)
{
    return row_pixels + (x - X0);
}

// The cells must be in order of x and touch one another, since the width of the whole piece is
// taken from the first and the last. The row buffer may be repacked here, so its contents are used
// up by the call.
void put_row(int y, const laid_cell *cells, int count)
{
    if (count == 0)
        return;
    bool even = true;
    for (int i = 1; i < count; ++i)
        even = even && cells[i].height == cells[0].height;
    // Cells of unequal height do not form a rectangle, and the buffer below a shorter cell holds
    // leftovers of earlier rows. Each cell is copied out with its own height instead.
    if (!even) {
        for (int i = 0; i < count; ++i) {
            const laid_cell &c = cells[i];
            for (int r = 0; r < c.height; ++r)
                std::memcpy(cell + r * c.width, row_cell_at(c.x) + r * ROW_STRIDE, size_t(c.width));
            put_cell(c.x, y, c.width, c.height, true);
        }
        return;
    }
    const int width = cells[count - 1].x + cells[count - 1].width - cells[0].x;
    const int height = cells[0].height;
    uint8_t *from = row_cell_at(cells[0].x);
    // The bitmap has no stride, so a narrower piece is closed up first. Going downwards is
    // necessary: each line moves to a lower address and ends before the next line still to be
    // read. memmove is needed because a line can overlap its own target.
    if (width != ROW_STRIDE) {
        for (int r = 0; r < height; ++r)
            std::memmove(row_pixels + r * width, from + r * ROW_STRIDE, size_t(width));
    }
    Vela_Region_Chain *target = chain();
    if (!target)
        return;
    const Vela_Bitmap bitmap = {VELA_BITMAP_RAW, uint32_t(width), uint32_t(height), row_pixels,
                                nullptr};
    Vela_GR_Put_Bitmap_Chain(cells[0].x, y, target, &bitmap);
    if (y < band_top)
        band_top = y;
    if (y + height > band_bottom)
        band_bottom = y + height;
}

void fill(int x0, int x1, int y0, int y1, int use_colour, uint8_t colour)
{
    // Without a chain nothing is drawn. The bottom is cut at 576, so callers may pass a rectangle
    // that runs past the plane.
    if (Vela_Region_Chain *target = chain())
        Vela_GR_Fill_Chain_Rect(target, x0, x1, y0, y1 > SCREEN_H ? SCREEN_H : y1, use_colour,
                                colour);
}

int national_position(uint8_t c)
{
    return ttxt_national_position(c);
}

bool is_digit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// ---- Glyph choice

const uint8_t *ttxt_page_glyph(uint8_t c, uint32_t *unicode)
{
    c &= 0x7F;
    // Control codes get the glyph of a space, which also keeps the index within the sets of 96.
    if (c < 0x20)
        c = 0x20;
    const int i = c - 0x20;
    const uint32_t v = subset();
    const auto pick = [&](const uint8_t(*set)[40], const uint32_t *codes, int index) {
        if (unicode)
            *unicode = codes[index];
        return set[index];
    };
    if (v == TTXT_CYRILLIC_2)
        return pick(ttxt_page_cyrillic_2, ttxt_page_cyrillic_2_unicode, i);
    if (v == TTXT_GREEK)
        return pick(ttxt_page_greek, ttxt_page_greek_unicode, i);
    if (v < TTXT_CYRILLIC_1) {
        // A national character replaces a Latin one only at the positions ttxt_national_position()
        // knows, a negative result meaning no replacement. The subset's value is the start of its
        // run in the table and p the place within it.
        const int p = national_position(c);
        if (p >= 0)
            return pick(ttxt_page_national, ttxt_page_national_unicode, int(v) + p);
    }
    return pick(ttxt_page_latin_g0, ttxt_page_latin_g0_unicode, i);
}

const uint8_t *ttxt_page_g2_glyph(uint8_t c, uint32_t *unicode)
{
    // Codes below 0x20 fall back to entry 0, as a negative index would read before the table.
    const int i = (c & 0x7F) < 0x20 ? 0 : (c & 0x7F) - 0x20;
    if (subset() == TTXT_CYRILLIC_2) {
        if (unicode)
            *unicode = ttxt_page_cyrillic_2_unicode[i];
        return ttxt_page_cyrillic_2[i];
    }
    if (unicode)
        *unicode = ttxt_page_latin_g2_unicode[i];
    return ttxt_page_latin_g2[i];
}

const uint8_t *ttxt_subtitle_glyph(uint8_t c, uint32_t *unicode)
{
    c &= 0x7F;
    if (c < 0x20)
        c = 0x20;
    const int i = c - 0x20;
    const uint32_t v = subset();
    const auto pick = [&](const uint8_t(*set)[80], const uint32_t *codes, int index) {
        if (unicode)
            *unicode = codes[index];
        return set[index];
    };
    // Here all three Cyrillic subsets share one set, whereas the page family uses it for
    // TTXT_CYRILLIC_2 alone.
    if (v == TTXT_CYRILLIC_1 || v == TTXT_CYRILLIC_2 || v == TTXT_CYRILLIC_3)
        return pick(ttxt_sub_cyrillic_2, ttxt_sub_cyrillic_2_unicode, i);
    if (v == TTXT_GREEK)
        return pick(ttxt_sub_greek, ttxt_sub_greek_unicode, i);
    if (v < TTXT_CYRILLIC_1) {
        const int p = national_position(c);
        if (p >= 0)
            return pick(ttxt_sub_national, ttxt_sub_national_unicode, int(v) + p);
    }
    return pick(ttxt_sub_latin_g0, ttxt_sub_latin_g0_unicode, i);
}

const uint8_t *osd_ttxt_compose_diacritic(uint8_t *out, const uint8_t *base, uint8_t mode,
                                          uint8_t c)
{
    // The result is either out, which must hold 40 bytes, or base itself when there is no mark to
    // add; the caller has to use the returned pointer, not out.
    if (mode < 0x10 || mode > 0x1F)
        return base;
    const uint32_t v = subset();
    const uint8_t *mark = nullptr;
    // Capitals, and all characters of the subsets from Cyrillic to Arabic, take the mark from the
    // G2 set: mode 0x12 is code 0x42, entry 34. Latin small letters have marks of their own, and
    // other characters stay bare.
    if ((v >= TTXT_CYRILLIC_1 && v <= TTXT_ARABIC_2) || (c >= 0x41 && c <= 0x5A))
        mark = ttxt_page_latin_g2[0x40 + (mode - 0x10) - 0x20];
    else if (c >= 0x61 && c <= 0x7A)
        mark = ttxt_page_marks[mode - 0x10];
    if (!mark)
        return base;
    for (int i = 0; i < 40; ++i)
        out[i] = uint8_t(base[i] | mark[i]);
    return out;
}

// ---- Palette and mix

void osd_ttxt_load_palette()
{
    // Index 9 repeats colour 9 - 7 = 2 and index 15 colour 8.
    for (int i = 0; i < 16; ++i) {
        const int colour = i <= 8 ? i : i - 7;
        palette[i] = {COLOURS[colour][0], COLOURS[colour][1], COLOURS[colour][2], 0};
    }
    // Blending applies to the eight text colours only. It must come after the loop above, which
    // rewrites the entries, and before the palette is handed over.
    for (int i = 1; i <= 8; ++i)
        Vela_GR_Set_Palette_Blend(palette, i, blend_class);
    set_palette16(palette);
}

void osd_ttxt_set_mix_mode(int mode)
{
    ttxt_mix_mode = mode;
    if (mode == 0) {
        // With video_display at 1 the unboxed rows are left out so that the picture can be seen,
        // hence the video plane must not be switched off.
        if (video_display != 1)
            drv_video_plane_off();
        blend_class = 0;
    } else {
        drv_video_plane_on();
        blend_class = mode == 1 ? 2 : 3;
    }
    // The blend class reaches the screen only through the palette, so it is loaded after the class
    // has been set.
    osd_ttxt_load_palette();
}

void osd_ttxt_reset_band()
{
    band_top = SCREEN_H;
    band_bottom = 0;
}

void osd_ttxt_clear_osd()
{
    if (osd_subtitle_start) {
        // Subtitles clear just the lines they touched plus 20 below, down to 575 at most: a
        // double-height row 22 covers 490 to 530 and is cleared to 550. Otherwise the whole chain
        // is cleared.
        if (band_bottom > band_top) {
            const int bottom = band_bottom + 20 > SCREEN_H - 1 ? SCREEN_H - 1 : band_bottom + 20;
            fill(0, SCREEN_W, band_top, bottom, 0, 0);
        }
        osd_ttxt_reset_band();
        return;
    }
    if (Vela_Region_Chain *target = chain())
        Vela_GR_Clear_Chain(target, 0);
    osd_ttxt_reset_band();
}

void osd_ttxt_page_erased(int keep_row_24)
{
    // The screen and the row states are wiped before the navigation row is drawn, which would be
    // lost if it came first. Overlay row 0 is left alone by the memset, which starts at row 1.
    osd_ttxt_clear_osd();
    osd_ttxt_pagenum_clear();
    std::memset(ttxt_overlay[1], 0, sizeof ttxt_overlay - sizeof ttxt_overlay[0]);
    std::memset(ttxt_row_state, 0, sizeof ttxt_row_state);
    if (!keep_row_24)
        osd_ttxt_draw_nav_row(0);
}

void osd_ttxt_subtitles_began()
{
    osd_ttxt_load_palette();
    osd_ttxt_reset_band();
    subtitle_skip_row = 255;
}

// ---- Page numbers

void osd_ttxt_pagenum_clear()
{
    std::memset(osd_ttxt_pagenums, 0, sizeof osd_ttxt_pagenums);
    osd_ttxt_pagenum_cursor = -1;
}

// Closes the gaps while keeping the order, because the other functions take the first entry with
// row 0 as the end of the list. Row 0 itself can therefore hold no page number.
void osd_ttxt_pagenum_remove_row(uint32_t row)
{
    int to = 0;
    for (int from = 0; from < TTXT_PAGENUMS; ++from)
        if (osd_ttxt_pagenums[from].row != 0 && osd_ttxt_pagenums[from].row != row)
            osd_ttxt_pagenums[to++] = osd_ttxt_pagenums[from];
    for (; to < TTXT_PAGENUMS; ++to)
        osd_ttxt_pagenums[to] = {};
}

void osd_ttxt_pagenum_add(uint32_t page, uint32_t row, uint32_t column, uint8_t foreground,
                          uint8_t background, uint16_t size)
{
    // The list is sorted by row. Equal rows are passed over, so numbers added from left to right
    // stay in that order, which is the order the cursor follows.
    int at = 0;
    while (at < TTXT_PAGENUMS && osd_ttxt_pagenums[at].row != 0 && osd_ttxt_pagenums[at].row <= row)
        ++at;
    if (at == TTXT_PAGENUMS)
        return;
    // Moves the later entries up from the back so that none is overwritten before it is copied; in
    // a full list the last one drops out.
    for (int i = TTXT_PAGENUMS - 1; i > at; --i)
        osd_ttxt_pagenums[i] = osd_ttxt_pagenums[i - 1];
    osd_ttxt_pagenums[at] = {page, row, column, foreground, background, size};
}

int osd_ttxt_is_pagenum_start(const uint8_t *row, int column)
{
    // Exactly three digits from 100 to 899 count: 123 does, 1234 and 950 do not. The column limit
    // of 37 keeps the two digits that follow inside the row.
    const uint8_t c = row[column] & 0x7F;
    if (c < '1' || c > '8' || column > 37)
        return 0;
    if (column > 0 && is_digit(row[column - 1] & 0x7F))
        return 0;
    if (!is_digit(row[column + 1] & 0x7F) || !is_digit(row[column + 2] & 0x7F))
        return 0;
    if (column < 37 && is_digit(row[column + 3] & 0x7F))
        return 0;
    return 1;
}

int osd_ttxt_pagenum_last()
{
    for (int i = 0; i < TTXT_PAGENUMS; ++i)
        if (osd_ttxt_pagenums[i].row == 0)
            return i - 1;
    return -1;
}

void osd_ttxt_pagenum_draw_cursor()
{
    const int cursor = osd_ttxt_pagenum_cursor;
    if (cursor < 0 || cursor >= TTXT_PAGENUMS)
        return;
    const auto lines = [](const osd_ttxt_pagenum_entry &e, uint8_t colour) {
        if (e.row == 0)
            return;
        const int x = X0 + PAGE_W * int(e.column);
        // The line covers the two lowest pixel lines of the cell, 17 and 18 of 19, or 36 and 37 of
        // 38 at double height. Its width of 45 is three normal cells.
        const int y = Y0 + PAGE_H * int(e.row) + ((e.size & 8) ? 36 : 17);
        fill(x, x + 45, y, y + 2, 1, colour);
    };
    // The entries on either side get the line in their background colour, which removes it there
    // after a step of one. The cursor's own line comes last so that it wins.
    if (cursor > 0)
        lines(osd_ttxt_pagenums[cursor - 1], osd_ttxt_pagenums[cursor - 1].background);
    if (cursor + 1 < TTXT_PAGENUMS)
        lines(osd_ttxt_pagenums[cursor + 1], osd_ttxt_pagenums[cursor + 1].background);
    lines(osd_ttxt_pagenums[cursor], osd_ttxt_pagenums[cursor].foreground);
}

// ---- Rows

void osd_ttxt_draw_row(int row)
{
    if (!osd_ttxt_start || row < 0 || row > 24)
        return;
    const uint8_t *source = row_source(row);
    // A header byte 6 of 0xFF asks for the clock alone: cells before column 31 are walked, so that
    // attributes and x stay right, but not laid.
    const bool clock_only = row == 0 && ttxt_header_row[6] == 0xFF;
    int box_start = -1, box_end = 40;
    // The last start code counts, so a doubled one leaves the box beginning after the second. The
    // box ends at the first end code behind it, or at column 40 without one.
    for (int c = 0; c < 40; ++c)
        if ((source[c] & 0x7F) == START_BOX)
            box_start = c + 1;
    if (box_start >= 0)
        for (int c = box_start; c < 40; ++c)
            if ((source[c] & 0x7F) == END_BOX) {
                box_end = c;
                break;
            }
    const int y = Y0 + PAGE_H * row;
    // Over video a row without a box is not shown, but an earlier drawing of it is removed. State
    // 2 means it was double height, so two rows are cleared and the state of the covered one as
    // well.
    if (box_start < 0 && video_display == 1) {
        if (row >= 1 && row <= 24) {
            if (ttxt_row_state[row] == 2) {
                ttxt_row_state[row] = 0;
                ttxt_row_state[row + 1] = 0;
                fill(0, SCREEN_W, y, y + 2 * PAGE_H, 0, 0);
            } else if (ttxt_row_state[row] == 1) {
                ttxt_row_state[row] = 0;
                fill(0, SCREEN_W, y, y + PAGE_H, 0, 0);
            }
        }
        return;
    }
    bool extend = false;
    if (row >= 1 && row <= 24) {
        // The row under a double-height one is covered by it and must not be painted over; state 3
        // records that.
        if (row >= 2 && row <= 23 && has_double_height(row_source(row - 1))) {
            ttxt_row_state[row] = 3;
            return;
        }
        if (has_double_height(source)) {
            ttxt_row_state[row] = 2;
            ttxt_row_state[row + 1] = 3;
            // From here on single-height cells are stretched to two rows with background, so the
            // whole covered row is painted.
            extend = true;
        } else {
            ttxt_row_state[row] = 1;
        }
    }
    // The walk below adds the row's numbers again, so the old ones go first; otherwise every
    // redraw, for instance at a flash, would list them twice.
    osd_ttxt_pagenum_remove_row(uint32_t(row));
    if (osd_ttxt_pagenum_cursor > osd_ttxt_pagenum_last() && osd_ttxt_pagenum_last() >= 0)
        osd_ttxt_pagenum_cursor = osd_ttxt_pagenum_last();

    row_attributes a(PAGE_W, PAGE_H);
    uint8_t last_mosaic = 0x20;
    int x = X0;
    uint8_t composed[40];
    laid_cell cells[40];
    int laid = 0;
    for (int c = 0; c < 40; ++c) {
        uint8_t ch = source[c] & 0x7F;
        // The marker byte would read as the character 0x7F; it is taken as a colour code instead
        // and shows no glyph.
        if (row == 0 && c == 6 && source[c] == 0xFF)
            ch = 0x00;
        const bool inside = box_start < 0 || (c >= box_start && c < box_end);
        // In the hidden phase the cell is drawn without a glyph, so its background stays.
        const bool hidden = a.flash && ttxt_flash_phase;
        const auto draw = [&](const uint8_t *glyph, int w, int h) {
            const bool cell_extend = extend && h == PAGE_H;
            const int cell_h = cell_extend ? 2 * PAGE_H : h;
            const int end = x - X0 + w;
            // A cell that runs past column 40 has no room in the row buffer: at double width in
            // the last column, x - X0 + w is 585 + 30 = 615 against 600.
            if ((!clock_only || c >= 31) && end > ROW_STRIDE) {
                expand_page(w, cell_h, a.map, hidden ? nullptr : glyph, cell_extend, cell, w,
                            false);
                put_cell(x, y, w, cell_h, inside);
            } else if (!clock_only || c >= 31) {
                // For the cell that ends at 600 the byte behind it is the first pixel of the next
                // line, in a cell laid long before; spill is off there, which also protects the
                // end of the buffer.
                uint8_t *at = row_cell_at(x);
                // The byte behind a pixel row lies in the next cell, laid after this one.
                expand_page(w, cell_h, a.map, hidden ? nullptr : glyph, cell_extend, at, ROW_STRIDE,
                            end < ROW_STRIDE);
                for (int r = 0; r < cell_h && !inside; ++r)
                    std::memset(at + r * ROW_STRIDE, TRANSPARENT, size_t(w));
                cells[laid++] = {x, w, cell_h};
            }
            x += w;
        };
        if (ch < 0x20) {
            // With hold on, a control cell repeats the last mosaic instead of a blank. This is
            // read before the code is applied, so the release code 0x1F still shows it in its own
            // cell.
            const uint8_t *held = a.hold ? ttxt_page_mosaic[last_mosaic - 0x20] : nullptr;
            if (row_attributes::set_at(ch)) {
                // These codes come into force first, so a new background or hold already shows in
                // the cell of the code itself.
                a.apply(ch);
                draw(a.hold ? ttxt_page_mosaic[last_mosaic - 0x20] : nullptr, a.width, a.height);
            } else {
                // The cell of a size code is drawn at normal size, whatever was in force before
                // it; the new size starts with the next character.
                const bool sizing = ch >= 0x0D && ch <= 0x0F;
                draw(held, sizing ? PAGE_W : a.width, sizing ? PAGE_H : a.height);
                a.apply(ch);
            }
        } else if (a.mosaic && (ch < 0x40 || ch >= 0x60)) {
            // Codes 0x40 to 0x5F stay letters in mosaic mode and do not come here. The mosaic is
            // remembered for a later hold.
            last_mosaic = ch;
            draw(ttxt_page_mosaic[ch - 0x20], a.width, a.height);
        } else {
            // Column 2 of the header bypasses the national subset and always shows the plain Latin
            // glyph.
            const uint8_t *glyph =
                row == 0 && c == 2 ? ttxt_page_latin_g0[ch - 0x20] : ttxt_page_glyph(ch);
            // An overlay shows only where the page has a space. From 0x80 up it is a G2 character,
            // so 0xA1 is code 0x21; below that it is a letter to be joined with the mark in byte
            // 1, as 0x65 with mode 0x12.
            if (row >= 1 && row <= 24 && ch == 0x20 && ttxt_overlay[row][c][0] != 0) {
                const uint8_t over = ttxt_overlay[row][c][0];
                if (over >= 0x80) {
                    glyph = ttxt_page_g2_glyph(uint8_t(over - 0x80));
                } else {
                    glyph = osd_ttxt_compose_diacritic(composed, ttxt_page_glyph(over),
                                                       ttxt_overlay[row][c][1], over);
                }
            }
            // Digits shown as mosaics were handled above and do not get here. The colours in force
            // are stored with the number, as the cursor line is later drawn and removed with them.
            if (row >= 1 && row <= 23 && osd_ttxt_is_pagenum_start(source, c)) {
                const uint32_t number =
                    uint32_t((ch - '0') * 100 + ((source[c + 1] & 0x7F) - '0') * 10 +
                             ((source[c + 2] & 0x7F) - '0'));
                osd_ttxt_pagenum_add(
                    number, uint32_t(row), uint32_t(c), a.map.c[1], a.map.c[0],
                    uint16_t((a.height > PAGE_H ? 8 : 0) | (a.width > PAGE_W ? 0x10 : 0)));
            }
            draw(glyph, a.width, a.height);
        }
        if (a.width > PAGE_W)
            ++c; // a double-width cell takes the next column
    }
    put_row(y, cells, laid);
    // The row just put has painted over any cursor line in it, so the line is drawn again.
    osd_ttxt_pagenum_draw_cursor();
}

void osd_ttxt_draw_subtitle_row(int row)
{
    if (!osd_subtitle_start || row < 1 || row > 24)
        return;
    const uint8_t *source = ttxt_scratch_row;
    // Row 11 is dropped right after a double-height row 10. Any other row clears the mark, so it
    // affects only the next call.
    if (subtitle_skip_row != 255 && row == subtitle_skip_row + 1) {
        subtitle_skip_row = 255;
        return;
    }
    subtitle_skip_row = 255;
    bool extend = false;
    if (has_double_height(source)) {
        subtitle_skip_row = row;
        extend = true;
    }
    int box_start = -1, box_end = 40;
    for (int c = 0; c < 40; ++c)
        if ((source[c] & 0x7F) == START_BOX)
            box_start = c + 1;
    // Subtitles are shown in a box only. This comes after the skip mark is set, so an unboxed
    // double-height row still suppresses the one below.
    if (box_start < 0)
        return;
    for (int c = box_start; c < 40; ++c)
        if ((source[c] & 0x7F) == END_BOX) {
            box_end = c;
            break;
        }
    const int y = Y0 + SUB_H * row;
    row_attributes a(SUB_W, SUB_H);
    int x = X0;
    for (int c = 0; c < 40; ++c) {
        const uint8_t ch = source[c] & 0x7F;
        const auto draw = [&](const uint8_t *glyph, int w, int h, bool visible) {
            // A normal-height cell in a double-height row is stretched to 40 lines, with the added
            // ones in the background colour.
            const bool cell_extend = extend && h == SUB_H;
            const int cell_h = cell_extend ? 2 * SUB_H : h;
            expand_subtitle(w, cell_h, a.map, glyph, cell_extend);
            put_cell(x, y, w, cell_h, visible);
            x += w;
        };
        const bool inside = c >= box_start && c < box_end;
        if (ch < 0x20) {
            // No flash and no hold here; control cells have no glyph and stay transparent.
            if (row_attributes::set_at(ch)) {
                a.apply(ch);
                draw(nullptr, a.width, a.height, inside);
            } else {
                const bool sizing = ch >= 0x0D && ch <= 0x0F;
                draw(nullptr, sizing ? SUB_W : a.width, sizing ? SUB_H : a.height, inside);
                a.apply(ch);
            }
        } else if ((a.mosaic && (ch < 0x40 || ch >= 0x60)) || ch == 0x20) {
            draw(nullptr, a.width, a.height, false); // no mosaic glyphs: a blank cell's width
        } else {
            draw(ttxt_subtitle_glyph(ch), a.width, a.height, inside);
        }
        if (a.width > SUB_W)
            ++c;
    }
}

void osd_ttxt_draw_nav_row(int force)
{
    // While subtitles run, neither the row nor the colour keys are changed.
    if (osd_subtitle_start)
        return;
    const uint32_t page = txt_cur_page, subpage = txt_cur_subpage;
    const uint8_t *row_24 = ttxt_displayed ? ttxt_displayed + 23 * 40 : nullptr;
    // The page's own row 24 is used only if its links are flagged, or force is set, and control
    // bit 8 is on. It must then pass the tests below: four different targets and a row that is not
    // all zero.
    bool flof = (osd_ttxt_get_links_flag(page, subpage) || force) &&
                (osd_ttxt_get_link_control(page, subpage) & 8) && row_24;
    if (flof) {
        uint32_t links[4];
        for (int i = 0; i < 4; ++i)
            links[i] = osd_ttxt_get_link_page(page, subpage, i);
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                if (links[i] == links[j])
                    flof = false;
        bool any = false;
        for (int c = 0; c < 40 && flof; ++c)
            any = any || row_24[c] != 0;
        flof = flof && any;
    }
    if (flof) {
        // Row and keys are taken from the same page, so each coloured label goes with the page its
        // key opens.
        std::memcpy(ttxt_nav_row, row_24, 40);
        for (int i = 0; i < 4; ++i) {
            color_key_page[i] = osd_ttxt_get_link_page(page, subpage, i);
            color_key_subpage[i] = osd_ttxt_get_link_subpage(page, subpage, i);
        }
    } else {
        // The substitute offers the next received page below, the previously shown page, page 100
        // and the next received page above, each with subpage 1.
        color_key_page[0] = osd_ttxt_find_page(1);
        color_key_page[1] = txt_prev_page;
        color_key_page[2] = 100;
        color_key_page[3] = osd_ttxt_find_page(0);
        for (uint32_t &s : color_key_subpage)
            s = 1;
        std::memset(ttxt_nav_row, ' ', 40);
        const auto number_at = [](int column, uint32_t number) {
            char digits[8];
            // The remainder keeps the number to three characters and shorter ones are padded on
            // the left, so the three bytes copied are always text without a terminator.
            std::snprintf(digits, sizeof digits, "%3d", int(number % 1000));
            std::memcpy(ttxt_nav_row + column, digits, 3);
        };
        ttxt_nav_row[0] = 0x00;
        // Colour codes act from the next cell on: red here, then green at 15, yellow at 24 and
        // cyan at 32, each before its number.
        ttxt_nav_row[3] = 0x01;
        number_at(6, color_key_page[0]);
        ttxt_nav_row[15] = 0x02;
        number_at(16, color_key_page[1]);
        ttxt_nav_row[24] = 0x03;
        number_at(25, color_key_page[2]);
        ttxt_nav_row[32] = 0x06;
        number_at(33, color_key_page[3]);
    }
    // osd_ttxt_draw_row() returns at once while the page display is off, but the colour keys above
    // are set all the same.
    osd_ttxt_draw_row(24);
}

uint32_t osd_ttxt_find_page(int down)
{
    // Walks round the page range, wrapping at both ends, to the next received page. If there is
    // none the current page is returned, and the step limit ends the search even if the current
    // page lies outside the range.
    uint32_t page = txt_cur_page;
    for (uint32_t step = 0; step < TTXT_PAGES; ++step) {
        if (down)
            page = page <= TTXT_FIRST_PAGE ? TTXT_LAST_PAGE : page - 1;
        else
            page = page >= TTXT_LAST_PAGE ? TTXT_FIRST_PAGE : page + 1;
        if (page == txt_cur_page)
            break;
        if (osd_ttxt_page_received(0, page, 0))
            return page;
    }
    return txt_cur_page;
}

void osd_ttxt_flash_toggle()
{
    // The phase has to change before the rows are drawn, as osd_ttxt_draw_row() reads it for each
    // cell.
    ttxt_flash_phase = uint8_t(!ttxt_flash_phase);
    bool skip = false;
    for (int row = 1; row <= 23; ++row) {
        const uint8_t *source = row_source(row);
        const bool double_height = has_double_height(source);
        // Only rows with a flash code are redrawn. A row under a double-height one is passed over,
        // matching the test in osd_ttxt_draw_row().
        if (!skip && has(source, FLASH))
            osd_ttxt_draw_row(row);
        skip = double_height;
    }
    osd_ttxt_pagenum_draw_cursor();
}
