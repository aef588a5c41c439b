// The focus rule of paged list screens that draw their own rows.
#pragma once

#include <cstdint>

/// The index after `key` in a list of `total` rows (index < total) shown `page_rows` a page;
/// `redraw` gets 128 redraw the page, 130 only the old and the new row, 255 no change.
uint16_t list_move_focus(uint16_t index, uint16_t total, uint8_t page_rows, uint8_t key,
                         uint8_t *redraw);
