// The record-conflict pop-up "REC Overlap Control": the requested recording, the running ones and
// the reserved ones due during it, with their time bars, and the keys that resolve the conflict.
// It answers the screen that opened it with 0x51407 (p1 the request's minutes: record again) or
// 0x51502 (record again). UI task only. rec_overlap_list_open and rec_overlap_handler are declared
// in ui/pvr/pvr.h, rec_overlap_draw_item in ui/pvr/mini_menu.h.
#pragma once

#include <cstdint>

/// Fills the mini menu's rows from `count` entries (up to 8) and the closing row.
struct rec_overlap_entry;
void rec_overlap_fill_rows(int count, const rec_overlap_entry *entries);
void rec_overlap_set_row(int id, int row, const rec_overlap_entry &entry);
/// The key legend and the separator lines.
void rec_overlap_draw_legend();
/// Deletes the information cells, the legend line and the separator lines.
void rec_overlap_delete_regions();
/// The end minute of received entry i.
uint16_t rec_overlap_get_stop_minute(int i);
/// Key 10 left or 11 right on a conflict row: its end (request, running) or its start (reserved)
/// moves by a minute within the row's bounds; the rows are redrawn.
void mini_menu_edit_stop_time(int row, int key);
/// Closes the pop-up and makes the screen that opened it current again.
void rec_overlap_close();
