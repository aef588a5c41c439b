// Putting the stored data into a known state: the defaults and the test channel sets.
//
// Afterwards the mirrors, the counts and the live settings may disagree with what is stored: follow
// with db_load_system_data() and db_init_channel_list_view(). Task level. Results are 0, or -1 when
// a write failed.
#pragma once

#include <cstdint>

/// Default tables, saved when `save` is 1, and default EEPROM blocks. The debug switches stay.
int db_make_default_db(uint8_t save);

/// The names of channels 0 and 1, by which the factory-test set is known, and of its FIFO test.
constexpr char DB_TEST_NAME_0[] = "TRT 1";
constexpr char DB_TEST_NAME_1[] = "NTV";
constexpr char DB_TEST_NAME_FIFO[] = "T2_TS1_CPLD_Play_Test";

/// Adds the production test's 7 transponders and 11 channels to empty tables, makes channel 0
/// current, saves, and sets the menu language to English.
void db_make_factory_test_db();

/// Adds a transponder and a channel for each cable channel in each of three modulations, saves,
/// reloads and rebuilds the list view.
void db_make_cable_test_db();

/// Clears the channels, the favourites, the network names, the transponders' identifiers and the
/// saved views, and saves. The transponders stay.
void db_delete_all_channels();

/// Clears the cable satellite's reserved flags, saves and reloads.
void db_clear_cable_sat_flags();

/// This build carries no initial transponder table to print.
inline void db_dump_init_tp_table() {}

// ---- The default tables, in the mirrors only

void db_clear_channels();
void db_clear_tps();
void db_default_network_names();
void db_default_favourites();
void db_default_sats();
/// All five.
void db_default_tables();
