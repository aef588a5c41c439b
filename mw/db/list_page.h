// The list view as the screens show it: pages of rows.
//
// A flat view has one row per entry. A grouped view has a header row for each group that is not
// empty, followed by its channels while it is expanded. `sort` is the one the view was built with.
#pragma once

#include <cstdint>

constexpr uint16_t DB_PAGE_MAX_ROWS = 20;
/// The item of a row that was not filled.
constexpr uint16_t DB_PAGE_NO_ITEM = 0x1FFF;

uint16_t db_get_list_row_count(uint8_t sort);

/// Writes `rows` elements of each array and returns how many are rows of the view. A channel row
/// has kind 0 and the channel as its item; a header has the sort as its kind, its expanded flag and
/// the group as its item. A first row beyond the end wraps around, except that in a grouped view
/// the row just behind the last gives an empty page.
uint16_t db_get_list_page(uint8_t sort, uint16_t first_row, uint16_t rows, uint8_t *kinds,
                          uint8_t *expanded, uint16_t *items);
/// The CA group key of a row of the last page; row 0's for one beyond the largest page.
uint16_t db_get_page_row_key(uint16_t row);

void db_toggle_list_group(uint16_t group);

/// Finds the channel's page and row and expands its group; by CA system, only in the current list
/// group. Returns 0, or -1 with page 0 and row 0 after making the view's first entry the current
/// channel (without saving it).
int db_get_list_position(uint8_t sort, uint16_t ch, uint16_t rows_per_page,
                         uint16_t *page_first_row, uint16_t *row_in_page);

/// Finds a header row of a grouped view. Without `jump`: that of the channel's group, which is
/// expanded (a missing channel is handled as above). With it: the one after (`direction` 1) or
/// before (0) the header at `row`. The outputs stay as they are when there is none. Returns 0.
int db_get_list_row_position(uint8_t sort, uint16_t ch, uint16_t rows_per_page, uint8_t direction,
                             uint8_t jump, uint16_t row, uint16_t *page_first_row,
                             uint16_t *row_in_page);
