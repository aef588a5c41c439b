// The teletext renderer: page rows, subtitle rows and the navigation row drawn cell by cell into
// the main region chain's plane, the teletext palette and its mix with the picture, the flash
// phase and the list of page numbers on the page. UI_mgr only.
#pragma once

#include <cstdint>

constexpr int TTXT_PAGENUMS = 50;

struct osd_ttxt_pagenum_entry {
    uint32_t page; ///< 0 in a free entry's row
    uint32_t row;
    uint32_t column;
    uint8_t foreground;
    uint8_t background;
    uint16_t size; ///< 8 double height, 0x10 double width
};

extern osd_ttxt_pagenum_entry osd_ttxt_pagenums[TTXT_PAGENUMS];
extern int osd_ttxt_pagenum_cursor;
/// The navigation row (row 24) as drawn.
extern uint8_t ttxt_nav_row[40];
extern uint8_t ttxt_flash_phase;
extern int ttxt_mix_mode;

void osd_ttxt_draw_row(int row);
void osd_ttxt_draw_subtitle_row(int row);
void osd_ttxt_draw_nav_row(int force);
void osd_ttxt_clear_osd();
void osd_ttxt_set_mix_mode(int mode);
void osd_ttxt_flash_toggle();
/// The next page with a received version from the displayed one: `down` 1 lower, 0 higher; the
/// displayed page after a full turn.
uint32_t osd_ttxt_find_page(int down);
/// The teletext palette into both planes (with the blend class of the mix mode).
void osd_ttxt_load_palette();
/// The drawn band starts empty again (subtitle mode).
void osd_ttxt_reset_band();
/// The displayed page was erased: its drawing, page numbers, overlay rows and row states go; the
/// navigation row is built again unless `keep_row_24`.
void osd_ttxt_page_erased(int keep_row_24);
/// Teletext subtitles (re)started: palette and band.
void osd_ttxt_subtitles_began();

void osd_ttxt_pagenum_clear();
void osd_ttxt_pagenum_remove_row(uint32_t row);
void osd_ttxt_pagenum_add(uint32_t page, uint32_t row, uint32_t column, uint8_t foreground,
                          uint8_t background, uint16_t size);
/// 1 when the digit at `column` of the 40 characters starts a page number.
int osd_ttxt_is_pagenum_start(const uint8_t *row, int column);
void osd_ttxt_pagenum_draw_cursor();
/// The index of the last used entry; -1 when the list is empty or full.
int osd_ttxt_pagenum_last();

/// The glyph (40 bytes) of the page family for a G0 character in alpha mode under the national
/// option on screen; `unicode` gets its character.
const uint8_t *ttxt_page_glyph(uint8_t c, uint32_t *unicode = nullptr);
/// The page family's glyph of a G2 character.
const uint8_t *ttxt_page_g2_glyph(uint8_t c, uint32_t *unicode = nullptr);
/// The subtitle family's glyph (80 bytes) of a G0 character.
const uint8_t *ttxt_subtitle_glyph(uint8_t c, uint32_t *unicode = nullptr);
/// A glyph with its diacritical mark (modes 0x10-0x1F) for character `c`, composed into `out`.
const uint8_t *osd_ttxt_compose_diacritic(uint8_t *out, const uint8_t *base, uint8_t mode,
                                          uint8_t c);
