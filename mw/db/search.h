// The channel search's saved entries, and the one list of transponders that a search tries.
//
// Frequencies are in kHz, symbol rates in kS/s (0: not used), modulations a qam_modulation_code.
// A null output is skipped.
#pragma once

#include <array>
#include <cstdint>

// ---- Cable channels

constexpr unsigned CABLE_CHANNEL_COUNT = 96;

/// 47 MHz, then 114 to 858 MHz in steps of 8 MHz, then 864 MHz.
extern const std::array<uint32_t, CABLE_CHANNEL_COUNT> cable_channel_table;
/// 0 for a channel beyond the table.
uint32_t get_cable_channel_freq(unsigned channel);

// ---- Saved entries. Each setter writes the block through to the EEPROM.

void get_manual_search_param(uint32_t *frequency, uint16_t *symbol_rate, uint8_t *modulation);
void set_manual_search_param(uint32_t frequency, uint16_t symbol_rate, uint8_t modulation);

/// Auto Search: a range of cable channels, three symbol rates and an enable bit per modulation.
void get_auto_search_param(uint8_t *first, uint8_t *last, uint16_t *rate1, uint16_t *rate2,
                           uint16_t *rate3, uint8_t *qam16, uint8_t *qam32, uint8_t *qam64,
                           uint8_t *qam128, uint8_t *qam256);
void set_auto_search_param(uint8_t first, uint8_t last, uint16_t rate1, uint16_t rate2,
                           uint16_t rate3, uint8_t qam16, uint8_t qam32, uint8_t qam64,
                           uint8_t qam128, uint8_t qam256);

/// The network search.
void get_qam_search_param(uint8_t *first, uint8_t *last, uint8_t *modulation, uint16_t *rate1,
                          uint16_t *rate2, uint16_t *rate3);
void set_qam_search_param(uint8_t first, uint8_t last, uint8_t modulation, uint16_t rate1,
                          uint16_t rate2, uint16_t rate3);

// ---- Building the list. Each builder replaces it and returns 1, or 0 with an empty list when
// there is no memory. A range is cut at the last cable channel and is empty when first > last.

int search_list_make_manual(uint32_t frequency, uint16_t symbol_rate, uint8_t modulation);
/// For each channel, each symbol rate, each enabled modulation.
int search_list_make_auto(uint8_t first, uint8_t last, uint16_t rate1, uint16_t rate2,
                          uint16_t rate3, uint8_t qam16, uint8_t qam32, uint8_t qam64,
                          uint8_t qam128, uint8_t qam256);
int search_list_make_auto_from_params();
/// The network's home transponder when the range holds it, then for each channel each symbol rate.
int search_list_make_qam(uint8_t first, uint8_t last, uint8_t modulation, uint16_t rate1,
                         uint16_t rate2, uint16_t rate3);
/// Every transponder of the database, with its mark, and its lock status as the done flag.
int search_list_make_from_db();
/// The first `count` transponders of the live NIT.
int search_list_make_from_nit(uint16_t count);

/// Replaces the list by that many cleared entries for the caller to fill; the count stays as it
/// was. Returns 1, or 0 with nothing changed.
int search_list_alloc(uint16_t entries);
void search_list_free();

// ---- Entries. An index beyond the list's room reads as a cleared entry and is not written.

uint16_t search_list_count();
void search_list_get_tp(uint16_t i, uint32_t *frequency, uint16_t *symbol_rate,
                        uint8_t *modulation);
void search_list_set_tp(uint16_t i, uint32_t frequency, uint16_t symbol_rate, uint8_t modulation);
uint8_t search_list_get_done(uint16_t i);
void search_list_set_done(uint16_t i, uint8_t done);
/// 1 when the entry's transponder was marked, else -1.
int search_list_get_mark(uint16_t i);

/// The transponder, valid or not, with the entry's three values; 0xFFFF when there is none.
uint16_t db_find_tp_of_search(uint16_t i);
/// The same, else the result of db_find_or_add_tp(); 0xFFFF on failure.
uint16_t db_add_tp_from_search(uint16_t i);

void db_mark_tp(uint16_t tp);
/// MaxTp when none is marked.
uint16_t db_first_marked_tp();
