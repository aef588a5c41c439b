// The teletext display state that the decoder, the page store, the renderer and the screen share,
// the teletext-subtitle mode, and the table of drawing operations that the renderer fills.
//
// Everything here runs in UI_mgr, except osd_ttxt_subtitle_start and osd_ttxt_subtitle_stop, which
// the channel manager and the recording engine also call from their tasks.
#pragma once

#include <cstdint>

#include "mw/teletext/teletext.h"

constexpr int TTXT_COLUMNS = 40;
constexpr int TTXT_ROWS = 25;

extern uint8_t osd_ttxt_start;     ///< the teletext screen is open (page store allocated)
extern uint8_t osd_subtitle_start; ///< teletext-subtitle mode is on
extern uint32_t txt_cur_page;
extern uint32_t txt_cur_subpage;
extern uint32_t txt_cur_page_bak;
extern uint32_t txt_prev_page;
extern uint8_t page_searching;
extern uint8_t video_display;
extern uint8_t nation_option;
extern uint32_t nation_option_subset[8];
extern uint32_t color_key_page[4];
extern uint32_t color_key_subpage[4];
/// The subtitle's language index, kept for taking subtitles up again.
extern uint16_t ttxt_subtitle_language;
/// The buffer of the displayed version (960 bytes: rows 1-24), or null.
extern uint8_t *ttxt_displayed;

/// Display-side buffers: the header row, the last row packet (parity stripped), the enhancement
/// overlay (character, diacritic) and the row states (0 nothing, 1 drawn, 2 double height, 3
/// covered).
extern uint8_t ttxt_header_row[TTXT_COLUMNS];
extern uint8_t ttxt_scratch_row[TTXT_COLUMNS];
extern uint8_t ttxt_overlay[TTXT_ROWS][TTXT_COLUMNS][2];
extern uint8_t ttxt_row_state[TTXT_ROWS + 1];

/// What the renderer does for the decoder and the subtitle mode. Empty entries draw nothing.
struct ttxt_render_ops {
    void (*draw_row)(int row);
    void (*draw_subtitle_row)(int row);
    void (*draw_nav_row)(int force);
    /// The displayed page was erased: clear its drawing, its page numbers, overlay rows 1-24 and
    /// the row states; unless `keep_row_24`, build the navigation row again.
    void (*page_erased)(int keep_row_24);
    /// Teletext subtitles began (or were taken up again): the palette, the drawn band.
    void (*subtitles_began)();
    void (*video_plane_on)();
};
extern ttxt_render_ops ttxt_render;

/// The debug console's "otz": twelve lines of state.
void osd_ttxt_dump_state();
/// An empty hook of the software-upgrade screen.
void osd_ttxt_release(uint32_t argument);
