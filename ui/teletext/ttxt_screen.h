// The teletext screen's own steps (the entry points are in mw/teletext/teletext.h). UI_mgr only.
#pragma once

#include <cstdint>

/// Opens the screen on the page (100 outside 100-899): 1, or 0 without memory for the store.
int osd_ttxt_open(uint32_t page);
/// Frees the store, gives the picture back, takes teletext subtitles up again when they were on
/// at opening, and resumes DVB subtitles.
void osd_ttxt_close();
/// Shows the page (wrapping 99 to 899 and 900 to 100); a new page starts at its first received
/// version.
void osd_ttxt_goto_page(uint32_t page, uint32_t subpage);
/// The next (`up`) or previous version of the displayed page: 1 when the subpage changed.
int osd_ttxt_step_subpage(int up);
