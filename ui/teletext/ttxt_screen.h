// The teletext screen: its entry points, its pump, and its own steps. UI_mgr only.
#pragma once

#include <cstdint>

/// The teletext screen.
void osd_ttxt_handler();
/// The teletext pump of the live-TV, playback and teletext screens.
void osd_ttxt_process();
/// Opens the teletext screen on page 100 (mode 1 from time-shift playback); 1 when it opened.
int osd_ttxt_start_page(int mode);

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
