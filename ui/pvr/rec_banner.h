// The mini record banner ("REC Information": the running recordings with their recorded time,
// pause and stop) and the REC icon that live TV shows for a while when a recording starts.
// UI task only.
#pragma once

#include <cstdint>

// mini_rec_banner_create and the REC icon are declared in ui/pvr/pvr.h, where live TV finds them.
/// The banner's screen handler.
void mini_rec_banner_handler();
/// Closes the banner and returns to the screen that was current when it opened.
void mini_rec_banner_close();
/// Fills the mini menu's rows for the n recordings of the list; 0 when n is above 4.
int mini_rec_banner_fill_rows(int n);
/// Item i of the recording list into row r; event 132 fills the whole row, 130 refreshes the time
/// and the check box.
void mini_rec_banner_set_row(int item, int row, int event);
void mini_rec_banner_draw_legend();
void mini_rec_banner_delete_legend();
