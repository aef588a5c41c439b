// The list scroll bar (a track with arrows and a thumb that jumps by pages) and the OSD scroll
// region (a narrow bar whose thumb follows a row). Each exists at most once; UI task. The caller
// updates the chain after drawing.
#pragma once

#include <cstdint>

/// Deletes a previous bar and creates the track (x, y, 10 x height) and the thumb region. `unused`
/// is passed by the callers and not used.
void init_osd_scroll_bar(int32_t x, int32_t y, int32_t height, int32_t rows_per_page,
                         int32_t total_rows, int32_t depth, int32_t unused = 254);
/// Moves the thumb to the page of row `index`; nothing when that page is shown.
void update_osd_scroll_bar(int32_t index);
void delete_osd_scroll_bar();

/// 1, or 0 when the region exists already or cannot be created (a console line each).
int init_osd_scroll(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth, int32_t total,
                    int32_t page_size);
/// Draws the thumb at row `position`; nothing without the region.
void update_osd_scroll(uint8_t position);
void delete_osd_scroll();

/// What the list scroll bar holds, for its users' layout: thumb region height, thumb height and
/// travel, current page (0xFFFF none drawn).
struct osd_scroll_bar_geometry {
    int32_t thumb_region_height;
    int32_t thumb_height;
    int32_t travel;
    int32_t page;
    int32_t thumb_top;
};
osd_scroll_bar_geometry osd_scroll_bar_get_geometry();
