// The console's dumps of the service database and the settings. None shows the parental PIN.
#pragma once

/// The cable satellite, the transponders, the counts and the saved views.
void db_dump_summary();
/// The same with the channels and the live tuner.
void db_dump_all();
void db_dump_sats();
void db_dump_tps();
/// One transponder in full; every record of the table for a negative `tp`.
void db_dump_tp(int tp);
/// With the network names.
void db_dump_channels();
void db_dump_display_modes();
/// With the streams that the live PMT lists for it.
void db_dump_current_channel();
void db_dump_list_view();
void ota_dump_info();

/// This build's model text, and the model and version texts of the boot block in the flash.
void db_print_boot_string();
/// At most 31 characters; empty when the boot block has none.
const char *db_find_boot_version();
