// What the search screen's tests reach beside the screen itself.
#pragma once

#include <cstdint>

/// Room of the search order: at most SCH_TP_BUFFER_ENTRIES - 1 indexes and the 0xFFFF end.
constexpr uint16_t SCH_TP_BUFFER_ENTRIES = 1500;

/// The order of the search (SCH_TP_BUFFER), null while no search screen is open.
uint16_t *search_tp_buffer();
/// The number of indexes in it.
int32_t search_total();
/// The focused row of the transponder list, a position in the order.
uint16_t search_cursor();
/// Builds the order from the search list and search_context's mode; its count, or -1 when there
/// is none (a line when there is no memory).
int make_sch_tp_buf();

/// One transponder of a NIT: kHz, kS/s, modulation 0-4; below 0 when it cannot be read.
using search_nit_reader = int (*)(uint16_t index, uint32_t *frequency, uint16_t *rate,
                                  uint8_t *modulation);
/// Replaces the search list by `n` NIT transponders, the searched entry 0 first when they do not
/// hold it; entries beyond the order's room are dropped with a line. The new count, 0 when nothing
/// changed.
int search_list_from_nit_entries(uint16_t n, search_nit_reader reader);
/// The same from the tuned transport's NIT.
void search_list_from_nit();
/// Stores the services of the tuned transport as those of search-list entry `entry`: 0, or a
/// DB_ERROR of a full table.
int search_store_services(uint16_t entry);
