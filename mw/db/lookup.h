// Lookups over the service database, and the small values that are kept beside it.
#pragma once

#include "mw/db/flash_records.h"

// ---- Transponders

/// A valid transponder with these identifiers, else DB_NONE. Of the first five, the first that has
/// a channel is preferred.
uint16_t db_find_tp_by_ts_id(uint16_t ts_id, uint16_t original_network_id);
uint16_t db_find_tp_by_sat_ts_id(uint8_t sat, uint16_t ts_id, uint16_t original_network_id);
/// Clears the transport stream id of every valid transponder of the network.
void db_clear_tsid_of_network(uint16_t original_network_id);
/// At or above MaxTp the getter returns 255 and the setter does nothing.
uint8_t db_get_tp_nit_version(uint16_t tp);
void db_set_tp_nit_version(uint16_t tp, uint8_t version);
bool db_is_valid_tp(uint16_t tp);

// ---- Channels. Deleted records are left out, except where said.

uint16_t db_count_valid_channels();
/// The program number; DB_NONE when there is no such channel.
uint16_t db_get_channel_service_id(uint16_t ch);
/// DB_NONE when there is none.
uint16_t db_find_channel_by_sid(uint16_t tp, uint16_t service_id);

uint16_t db_count_tp_channels(uint8_t unused, uint16_t tp);
/// Adds the transponder's channels to the two counters.
void db_count_tp_tv_radio(uint16_t tp, uint16_t *tv_count, uint16_t *radio_count);
/// Stores at most `max` indexes in table order and returns how many.
uint16_t db_get_tp_channel_list(uint8_t unused, uint16_t tp, uint16_t *list, uint16_t max);
/// The same with the deleted records.
uint16_t db_count_tp_records(uint16_t tp);
uint16_t db_list_tp_records(uint16_t tp, uint16_t *list, uint16_t max);

/// Whether the satellite has a channel of that kind in one of those favourite groups; 255 stands
/// for any kind and for any membership.
bool db_sat_has_channels(uint8_t sat, uint8_t kind, uint8_t fav_mask);

// ---- Satellites

constexpr bool db_is_cable_sat(uint8_t sat)
{
    return sat == DB_CABLE_SAT;
}

/// Stores the position (0.1 degree east) and 9 characters of the name. -1 unless it is the cable's.
int db_set_sat_pos_name(uint8_t sat, uint16_t position, const char *name);

// ---- EEPROM records, written through. Another `n` does nothing, and a null output is skipped.

/// Satellite selection `n`, 0-3; `high` and `low` have 4 bits.
void db_get_sat_select_rec(uint8_t n, uint8_t *sat, uint8_t *high, uint8_t *low, uint16_t *word);
void db_set_sat_select_rec(uint8_t n, uint8_t sat, uint8_t high, uint8_t low, uint16_t word);
/// Reference transponder `n`, 0-1.
void db_get_ref_tp(uint8_t n, uint16_t *mhz, uint16_t *symbol_rate, uint8_t *modulation);
void db_set_ref_tp(uint8_t n, uint16_t mhz, uint16_t symbol_rate, uint8_t modulation);

// ---- Values in RAM only, 0 at boot

/// DB_TUNER_A or DB_TUNER_B, whichever feeds live TV. The setter also sets the previous id.
uint8_t DB_GET_LIVE_TUNER_ID();
void db_set_live_tuner_id(uint8_t id);
uint8_t db_get_prev_live_tuner_id();
/// Makes it tuner A.
void db_reset_prev_live_tuner_id();
/// Tuner B for a cable channel, else tuner A.
uint8_t db_tuner_of_channel(uint16_t ch);
uint8_t db_live_tuner_of_sat(uint8_t sat);

/// 1 while the front panel has yet to be told of the AC pre-power state.
uint8_t get_ac_prepower_pending();
void set_ac_prepower_pending(uint8_t pending);

/// Bytes that are free for a caller's use.
uint8_t db_get_byte_table(uint8_t index);
void db_set_byte_table(uint8_t index, uint8_t value);

/// Board hooks of the first start; empty on this board.
inline void db_first_boot_hook_a() {}
inline void db_first_boot_hook_b() {}
