// The tables of the service database in RAM: counting and adding their records.
//
// The used records are at the front of each table, up to its first end marker. Frequencies are in
// kHz, symbol rates in kS/s, modulations are a qam_modulation_code.
#pragma once

#include <span>

#include "mw/db/flash_records.h"

// ---- The mirrors, for mw/db itself and for diagnostics

struct db_table_counts {
    uint16_t channels; ///< MaxCh, deleted records included
    uint16_t tps;      ///< MaxTp
    uint16_t network_names;
    uint8_t sats; ///< MaxSat
};

extern db_channel_blocks db_channels;
extern db_table_block db_tables;
extern db_table_counts db_counts;

/// Copies the channel blocks from the flash and makes the mirror the table that is read.
void db_load_channels();
/// Makes readers see the flash copy until the next load; edits still go to the mirror, whose
/// address is returned.
db_channel_rec *db_point_channels_to_flash();

/// A channel record. Beyond the table: a deleted one without PIDs, and edits of it are dropped.
const db_channel_rec &db_channel(uint16_t ch);
db_channel_rec &db_edit_channel(uint16_t ch);
/// The transponders below MaxTp.
std::span<db_tp_rec> db_used_tps();

/// The first index below `count` that passes the test; DB_NONE when there is none.
template <typename Test>
uint16_t db_find_index(uint16_t count, Test test)
{
    for (uint16_t index = 0; index < count; ++index) {
        if (test(index))
            return index;
    }
    return DB_NONE;
}

// ---- Counts

/// These walk the table to its end marker.
uint16_t db_count_channels();
uint16_t db_count_tps();
uint8_t db_count_sats();
uint16_t db_count_network_names();
/// Sets `db_counts` from them.
void db_recount();

uint16_t db_get_max_ch();
uint16_t db_get_max_tp();

// ---- Transponders. They match by frequency and symbol rate; the polarisation is not stored.
// Each call fails when the table is full or the satellite is not the cable's.

constexpr uint16_t DB_FRONTEND_CABLE = 0x100;

constexpr uint16_t db_get_frontend_type(uint8_t /*sat*/ = DB_CABLE_SAT)
{
    return DB_FRONTEND_CABLE;
}

constexpr bool db_is_valid_sat(uint8_t sat)
{
    return sat == DB_CABLE_SAT;
}

/// Finds the transponder, valid or not, and makes it valid, or adds it. Its index, or -1.
int db_find_or_add_tp(uint8_t sat, uint32_t frequency, uint8_t polarisation, uint16_t symbol_rate,
                      uint8_t modulation);
/// The same among the valid transponders only. Its index, or DB_NONE.
uint16_t db_find_or_add_tp_exact(uint8_t sat, uint32_t frequency, uint8_t polarisation,
                                 uint16_t symbol_rate, uint8_t modulation);
/// Stores the modulation and the identifiers in the matching valid transponder, or in a new one.
/// Its index, or -1.
int db_store_search_tp(uint8_t sat, uint32_t frequency, uint8_t polarisation, uint16_t symbol_rate,
                       uint8_t modulation, uint16_t ts_id, uint16_t original_network_id,
                       uint16_t network_id, uint16_t bouquet_id);

// ---- Channels

constexpr int DB_ERROR_BAD_SAT = -1;
constexpr int DB_ERROR_TABLE_FULL = -10;
constexpr int DB_ERROR_BAD_TP = -11;

/// Updates the record of the service (transponder and program number) or adds one; a full table
/// gives up a deleted record. Returns the service's kind, or a DB_ERROR with nothing changed.
int db_add_channel(uint8_t sat, uint16_t tp, const char *name, uint16_t video_pid,
                   uint16_t audio_pid, uint16_t pcr_pid, uint8_t service_type,
                   uint16_t program_number, uint8_t scrambled, uint16_t ca_mask,
                   const char *network_name, uint8_t tuner_mask);
/// The record that db_add_channel() wrote last.
uint16_t db_get_last_added_ch();
/// The first record of the whole table that is not in use; -1 when there is none.
int db_find_free_channel_slot();

/// Whether the receiver stores services of this SDT service type.
constexpr bool db_check_service_type(uint8_t service_type)
{
    return service_type < 17;
}

/// The number of satellites that the screens may set up.
constexpr int db_stub_zero()
{
    return 0;
}
