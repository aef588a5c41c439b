// The EPG store: the events of the EIT sections, for every service whose EIT arrives.
#pragma once

/// Creates the stores; once, when the SI parser is created.
void epg_init();
/// Trims the stores to their limits; from the SI manager on each EIT result.
int epg_manage_database();
/// Frees all texts and empties both stores.
void epg_db_clear();
