// The default database and the test channel sets.
#include "mw/db/defaults.h"

#include <cstdio>

#include "mw/db/eeprom_blocks.h"
#include "mw/db/eeprom_defaults.h"
#include "mw/db/save_mark.h"
#include "mw/db/search.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"

namespace
{

// Brings the stored data into a known state: the factory defaults, two test channel sets and
// partial clears. The table functions change only the mirrors; the larger operations call them,
// then save to flash and write the EEPROM blocks. Most of those hold a save open from the first
// change to the last write. Counts, current channel and list view are separate state, which each
// operation refreshes only as far as it needs.
constexpr uint8_t FAV_GROUP_FLAGS = 0x80;
constexpr uint8_t SERVICE_TYPE_TV = 1;
constexpr uint8_t MENU_ENGLISH = 0;

constexpr struct {
    uint32_t frequency;
    uint16_t symbol_rate;
    qam_modulation_code modulation;
} FACTORY_TPS[] = {
    {370000, 6875, QAM_64},  {370000, 6712, QAM_128}, {394000, 5359, QAM_256},
    {402000, 5606, QAM_64},  {410000, 6428, QAM_128}, {418000, 7000, QAM_128},
    {418000, 3740, QAM_128},
};

/// The names tell the production tests which tuner (T1, T2) and transport input (TS0, TS1) to use.
constexpr struct {
    const char *name;
    uint16_t tp, video_pid, audio_pid, pcr_pid, program_number;
    uint8_t scrambled;
} FACTORY_CHANNELS[] = {
    {DB_TEST_NAME_0, 0, 512, 513, 7190, 1, 0},
    {DB_TEST_NAME_1, 1, 308, 256, 8190, 1, 0},
    {"T1_TS0_Live_Test", 1, 521, 676, 8190, 1726, 0},
    {"T2_TS0_Live_Test", 1, 517, 660, 8190, 1743, 0},
    {"T1_TS1_TimeShift_Test", 1, 514, 648, 8190, 1745, 0},
    {"T1_CI_TS0_Live_Test", 6, 308, 256, 308, 13811, 0},
    {DB_TEST_NAME_FIFO, 1, 515, 652, 8190, 1747, 0},
    {"APSTAR2R FTA-1", 5, 384, 385, 384, 8, 0},
    {"APSTAR2R VIA-1", 5, 288, 289, 288, 2, 1},
    {"APSTAR2R VIA-2", 6, 1296, 1297, 1296, 2510, 1},
    {"None", 3, 516, 690, 132, 8, 0},
};

// `modulation` is the code stored in the transponder, `points` the plain number shown in the
// channel name.
constexpr struct cable_test_pass {
    uint16_t symbol_rate;
    qam_modulation_code modulation;
    int points;
} CABLE_TEST_PASSES[] = {{6875, QAM_64, 64}, {5893, QAM_128, 128}, {5156, QAM_256, 256}};

constexpr uint16_t CABLE_TEST_VIDEO_PID = 769; ///< carries the PCR too
constexpr uint16_t CABLE_TEST_AUDIO_PID = 770;
constexpr uint16_t CABLE_TEST_PROGRAM = 3;

// The name is made from the tuning values: 370000 with the first pass gives "370MHz 64QAM 6875".
void add_cable_test_channel(uint32_t frequency, const cable_test_pass &pass)
{
    const int tp = db_find_or_add_tp(DB_CABLE_SAT, frequency, 0, pass.symbol_rate, pass.modulation);
    // Without a transponder the channel is left out; a negative index cast to 16 bits would point
    // far outside the table.
    if (tp < 0)
        return;
    char name[sizeof(db_channel_rec)];
    std::snprintf(name, sizeof name, "%dMHz %dQAM %d", static_cast<int>(frequency / 1000),
                  pass.points, pass.symbol_rate);
    db_add_channel(DB_CABLE_SAT, static_cast<uint16_t>(tp), name, CABLE_TEST_VIDEO_PID,
                   CABLE_TEST_AUDIO_PID, CABLE_TEST_VIDEO_PID, SERVICE_TYPE_TV, CABLE_TEST_PROGRAM,
                   0, 0, "", DB_TUNER_A);
}

} // namespace

void db_clear_channels()
{
    // db_counts.channels keeps its old value; the caller has to recount or reload.
    std::memset(db_channels.records, DB_ERASED, sizeof db_channels.records);
}

void db_clear_tps()
{
    std::memset(db_tables.tps, DB_ERASED, sizeof db_tables.tps);
    std::ranges::fill(db_tables.unused_after_tps, DB_ERASED);
}

void db_default_network_names()
{
    std::memset(db_tables.network_names, DB_ERASED, sizeof db_tables.network_names);
    // Record 0 stays in use as the "no network" entry, while the others are left erased.
    db_tables.network_names[0].fill(0);
    db_tables.network_names[0].set(db_net::NAME, DB_NO_NETWORK_NAME);
}

void db_default_favourites()
{
    for (uint8_t kind = 0; kind < DB_FAV_KINDS; ++kind) {
        for (uint8_t number = 0; number < DB_FAV_GROUPS; ++number) {
            // Six bytes hold "FAV " with one digit and the terminator. A tenth group would be cut
            // to "FAV 1". Kinds other than radio and TV keep the empty name.
            char name[sizeof "FAV 8"] = "";
            if (kind == DB_KIND_RADIO || kind == DB_KIND_TV)
                std::snprintf(name, sizeof name, "FAV %d", number + 1);
            db_fav_group &group = db_tables.favourites[kind][number];
            group.fill(DB_ERASED);
            group.set(db_fav::NAME, name);
            group.set(db_fav::FLAGS, FAV_GROUP_FLAGS);
        }
    }
}

void db_default_tables()
{
    db_clear_channels();
    db_clear_tps();
    db_default_network_names();
    db_default_favourites();
    db_default_sats();
}

int db_make_default_db(uint8_t save)
{
    // A reset to the factory settings is a save: held storage may take the defaults.
    const bool outermost = !db_save_is_open();
    db_storage_release();
    db_save_begin();
    // One of its own (not a step of the first start's) is finished at the next load if cut short.
    if (outermost)
        db_save_mark_reset();
    db_default_tables();
    // Any value but 1 leaves the tables in the mirrors only; the EEPROM blocks below are written
    // all the same.
    int result = save == 1 ? db_save_to_flash() : 0;
    // The settings come last: their markers say that all the rest is there.
    for (const auto write :
         {ota_block_write_default, db_write_default_sat_select, db_write_default_search_params,
          db_write_default_sat_numbers, db_write_default_display_modes, db_write_default_ref_tp,
          settings_make_default}) {
        // A failed write doesn't stop the loop. The remaining blocks are still written, and the
        // failure shows in the result.
        if (write() != 0)
            result = -1;
    }
    db_save_end();
    return result;
}

void db_make_factory_test_db()
{
    // Only the counts are reset, not the records. The `tp` numbers in FACTORY_CHANNELS are places
    // in FACTORY_TPS, so they hold only if the transponders land in records 0 to 6 in list order:
    // channel "T1_CI_TS0_Live_Test" with 6 means 418000 at 3740.
    db_counts.tps = 0;
    db_counts.channels = 0;
    for (const auto &tp : FACTORY_TPS)
        db_find_or_add_tp(DB_CABLE_SAT, tp.frequency, 0, tp.symbol_rate, tp.modulation);
    for (const auto &ch : FACTORY_CHANNELS) {
        db_add_channel(DB_CABLE_SAT, ch.tp, ch.name, ch.video_pid, ch.audio_pid, ch.pcr_pid,
                       SERVICE_TYPE_TV, ch.program_number, ch.scrambled, 0, "test", DB_TUNER_A);
    }

    set_cur_ch_index_only(0);
    set_second_cur_ch_index(0);
    set_cur_ch_index(0);
    db_save_to_flash();
    set_menu_language(MENU_ENGLISH);
}

void db_make_cable_test_db()
{
    db_save_begin();
    // Modulation is the outer loop, so the channels come in three blocks: all frequencies in
    // 64QAM, then 128QAM, then 256QAM.
    for (const cable_test_pass &pass : CABLE_TEST_PASSES) {
        for (const uint32_t frequency : cable_channel_table)
            add_cable_test_channel(frequency, pass);
    }
    db_save_to_flash();
    db_set_last_tv_ch(db_get_last_added_ch());
    set_cur_ch_index(0);
    // The reload comes after the save, as it takes the stored state, and before the list view,
    // which is built from the loaded data.
    db_load_system_data();
    db_init_channel_list_view(get_cur_ch_index());
    db_save_end();
}

void db_delete_all_channels()
{
    db_save_begin();
    db_clear_channels();
    // The count must follow the cleared table, since loops over the channels run up to it.
    db_counts.channels = db_count_channels();
    set_cur_ch_index(DB_NONE);
    db_default_favourites();
    // The current satellite goes back to the one in the first stored selection.
    set_cur_sat(db_eeprom.sat_selections[0].get(db_select::SAT));

    db_sat_rec &cable = db_tables.sats[DB_CABLE_SAT];
    cable.set(db_sat::SEARCHED, 0);
    cable.set(db_sat::LAST_TV_CH, DB_NONE);
    cable.set(db_sat::LAST_RADIO_CH, DB_NONE);
    // Only the identifiers learnt from the stream are zeroed. Frequency, symbol rate and
    // modulation stay, so the transponders can be searched again.
    for (db_tp_rec &tp : db_used_tps()) {
        for (const auto id :
             {db_tp::TS_ID, db_tp::ORIGINAL_NETWORK_ID, db_tp::NETWORK_ID, db_tp::BOUQUET_ID})
            tp.set(id, 0);
    }

    db_default_network_names();
    db_counts.network_names = db_count_network_names();
    db_save_to_flash();
    // The display modes live in the EEPROM mirror, which the flash save of the tables is not
    // relied on to cover.
    db_write_default_display_modes();
    db_save_end();
}

void db_clear_cable_sat_flags()
{
    db_tables.sats[DB_CABLE_SAT].set(db_sat::RESERVED_FLAGS, 0);
    db_save_to_flash();
    db_load_system_data();
}
