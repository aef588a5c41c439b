// The default contents of the EEPROM's blocks.
//
// Task level. Results are 0, or -1 when the write failed. The live settings change only at the next
// settings_load().
#pragma once

/// Each writes its block from the defaults and leaves the mirror.
int ota_block_write_default();
int db_write_default_sat_numbers();
int db_reset_sat_numbers();
int db_write_default_display_modes();
int db_write_default_sat_select();
int db_write_default_search_params();
int db_write_default_ref_tp();

/// Sets the settings mirror to the defaults and writes it.
int settings_make_default();
/// Zeroes the settings mirror and writes it, so that the next start is a first start.
int settings_clear_eeprom();
/// Zeroes the unused bytes 0-127.
int eeprom_clear_block0();

/// Copies the defaults into the mirrors, except those of the reference transponders and of saved
/// views 2-7, then does settings_make_default().
void db_restore_default_mirrors();
/// Copies the defaults into every mirror and writes nothing.
void db_use_default_mirrors();
