// The EPG store: the events of the EIT sections, for every service whose EIT arrives.
#pragma once

/// Creates the stores; once, when the SI parser is created.
void epg_init();
/// Trims the stores to their limits; from the SI manager on each EIT result.
int epg_manage_database();
/// Frees all texts and empties both stores.
void epg_db_clear();

// ---- Console dumps and print switches for the EIT debug commands

/// Each flips its switch and returns the new value; -1 while the store is not built.
int epg_toggle_db_print();
int epg_toggle_manage_print();
void epg_dump_para();
void epg_dump_pre_header();
/// `store` 0 now/next, 1 schedule; `detail` 1 adds titles and descriptions.
void epg_dump_event_db(int store, int detail);
void epg_dump_schedule_reverse();
/// New schedule events since start, and the valid ones held; -1 while the store is not built.
int epg_get_schedule_count();
int epg_get_saved_schedule_count();
