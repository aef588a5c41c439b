// Loading and saving the system data.
#include "mw/db/storage.h"

#include "drv/common/os/os.h"
#include "drv/minta/eeprom/eeprom.h"
#include "drv/minta/front/front.h"
#include "drv/minta/sys/dbg.h"
#include "mw/db/db_dispatch.h"
#include "mw/db/defaults.h"
#include "mw/db/edit.h"
#include "mw/db/eeprom_defaults.h"
#include "mw/db/fields.h"
#include "mw/db/flash_store.h"
#include "mw/db/list_view.h"
#include "mw/db/lookup.h"
#include "mw/db/ota_block.h"
#include "mw/db/save_mark.h"
#include "mw/db/settings.h"
#include "mw/db/settings_live.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"

namespace
{

// The limits of a valid record.
constexpr uint16_t MIN_LOW_OSC_MHZ = 4000;
constexpr uint16_t MAX_HIGH_OSC_MHZ = 15000;
constexpr uint8_t MAX_LNB_PARAM = 16;
constexpr uint32_t MAX_FREQUENCY_KHZ = 860000;
constexpr uint16_t MIN_SYMBOL_RATE = 1000;
constexpr uint16_t MAX_SYMBOL_RATE = 8000;
constexpr uint8_t MAX_SAVED_SORT = 16;

/// What the front panel needs to set its clock before it is asked for the time.
constexpr int FRONT_CLOCK_SETTLE_MS = 200;

/// What the EEPROM holds, as far as the settings tell.
enum class eeprom_contents {
    VALID,
    ERASED,  ///< a new part, or a new image
    CLEARED, ///< the settings zeroed on request, the other blocks as they were
    DAMAGED,
};

eeprom_contents loaded_contents = eeprom_contents::VALID;

bool all_bytes_are(const void *block, size_t size, uint8_t value)
{
    const auto *bytes = static_cast<const uint8_t *>(block);
    return std::all_of(bytes, bytes + size, [value](uint8_t byte) { return byte == value; });
}

/// The blocks of the map from the software-download state to the reference transponders, without
/// the unused bytes behind the settings.
bool all_blocks_are(uint8_t value)
{
    const db_eeprom_map &map = db_eeprom;
    return all_bytes_are(&map.ota, sizeof map.ota, value) &&
           all_bytes_are(&map.settings, sizeof map.settings, value) &&
           all_bytes_are(map.sat_numbers,
                         offsetof(db_eeprom_map, save_mark) - offsetof(db_eeprom_map, sat_numbers),
                         value);
}

/// Every block of settings that this system writes carries both markers.
eeprom_contents classify_eeprom()
{
    const settings_block &settings = db_eeprom.settings;
    if (settings.get(setting::VALID_MARK) == SETTINGS_MARK &&
        settings.get(setting::FIRST_START_MARK) == SETTINGS_MARK)
        return eeprom_contents::VALID;
    if (all_blocks_are(DB_ERASED))
        return eeprom_contents::ERASED;
    if (all_bytes_are(&settings, sizeof settings, 0) && !all_blocks_are(0))
        return eeprom_contents::CLEARED;
    return eeprom_contents::DAMAGED;
}

/// Runs on the defaults. An EEPROM that cannot be read is not a blank one, nor is a damaged one:
/// taking either for a first start would overwrite the user's database.
void run_on_defaults(db_storage_state state)
{
    if (state == db_storage_state::UNREADABLE)
        kernel::printf("ERROR: the EEPROM cannot be read: running on defaults, nothing is saved\n");
    else
        kernel::printf("ERROR: the EEPROM holds no valid settings: running on defaults, nothing is "
                       "stored until a save or a factory reset\n");
    db_storage_set_state(state);
    db_use_default_mirrors();
    settings_unpack();
    dbg_switch_word = 0;
}

/// Outside a save, first finishes what an interrupted one left in the EEPROM.
int load_eeprom_blocks()
{
    if (!db_save_is_open()) {
        if (db_save_mark_load() != 0) {
            run_on_defaults(db_storage_state::UNREADABLE);
            return -1;
        }
        if (db_save_was_reset()) {
            // The flash may hold the defaults already and the EEPROM the old settings: the reset
            // is done again, whole.
            kernel::printf("Warning: the last reset to the factory settings was interrupted: it is "
                           "done again\n");
            db_make_default_db(1);
        } else if (db_save_restore_eeprom() != 0) {
            run_on_defaults(db_storage_state::UNREADABLE);
            return -1;
        }
    }
    if (db_eeprom_load(db_eeprom.ota) != 0 || settings_load() != 0 ||
        db_eeprom_load(db_eeprom.sat_selections) != 0 || db_eeprom_load(db_eeprom.search) != 0 ||
        db_eeprom_load(db_eeprom.sat_numbers) != 0 ||
        db_eeprom_load(db_eeprom.display_modes) != 0 || db_eeprom_load(db_eeprom.ref_tps) != 0) {
        run_on_defaults(db_storage_state::UNREADABLE);
        return -1;
    }
    loaded_contents = classify_eeprom();
    if (loaded_contents == eeprom_contents::DAMAGED) {
        run_on_defaults(db_storage_state::HELD);
        return 0;
    }
    db_storage_set_state(db_storage_state::WRITABLE);
    eeprom_load_debug_flags();
    return 0;
}

int repair_interrupted_save()
{
    if (db_save_is_open() || db_storage_is_read_only())
        return 0;
    db_save_begin();
    const int result = db_repair_interrupted_save();
    db_save_end();
    return result;
}

int recover_table_block()
{
    if (db_is_factory_test_db() || settings_get_valid_mark() != SETTINGS_MARK ||
        db_tables_are_sound(db_tables))
        return 0;
    if (db_tables_are_sound(db_backup_tables()))
        return db_restore_table_block();

    // Neither copy is sound: the flash is kept as it is, to be looked at, and the receiver runs on
    // an empty database in memory until the user saves or resets to the factory settings.
    kernel::printf("ERROR: the database's table block and its backup are damaged: running on the "
                   "default database, nothing is stored until a save or a factory reset\n");
    if (db_storage_get_state() == db_storage_state::WRITABLE)
        db_storage_set_state(db_storage_state::HELD);
    db_default_tables();
    set_cur_ch_index_only(DB_NONE); // in the mirror only, while the storage is held
    return 0;
}

void validate_sat(db_sat_rec &sat)
{
    const db_sat::lnb_fields &lnb = db_sat::LNB_1;
    if (sat.get(db_sat::VALID) &&
        (sat.get(lnb.low_osc) < MIN_LOW_OSC_MHZ || sat.get(lnb.high_osc) > MAX_HIGH_OSC_MHZ ||
         sat.get(lnb.param8) > MAX_LNB_PARAM)) {
        sat.set(db_sat::VALID, 0);
        sat.bytes[db_sat::NAME.offset] = 0;
    }
}

void validate_tp(db_tp_rec &tp)
{
    const uint16_t symbol_rate = tp.get(db_tp::SYMBOL_RATE);
    if (tp.get(db_tp::FREQUENCY) > MAX_FREQUENCY_KHZ || symbol_rate < MIN_SYMBOL_RATE ||
        symbol_rate > MAX_SYMBOL_RATE)
        tp.set(db_tp::VALID, 0);
}

void validate_channel(db_channel_rec &ch)
{
    if (ch.get(db_ch::IN_USE) &&
        (ch.get(db_ch::SAT) != DB_CABLE_SAT || ch.get(db_ch::TP) >= db_counts.tps)) {
        ch.set(db_ch::IN_USE, 0);
        ch.bytes[db_ch::NAME.offset] = 0;
    }
}

bool is_display_mode_sound(uint8_t n)
{
    const db_stored_display_mode &rec = db_eeprom.display_modes[n];
    return rec.get(db_mode::SORT) <= MAX_SAVED_SORT && rec.bytes[db_mode::NAME.offset] != DB_ERASED;
}

void repair_display_mode(uint8_t n)
{
    db_write_default_display_modes();
    if (db_eeprom_load(db_eeprom.display_modes) != 0)
        run_on_defaults(db_storage_state::UNREADABLE);
    else if (!is_display_mode_sound(n))
        db_restore_default_mirrors();
}

bool is_named(uint16_t ch, std::string_view name)
{
    return db_channel(ch).get(db_ch::NAME) == name;
}

} // namespace

int db_load_system_data()
{
    const int eeprom_result = load_eeprom_blocks();
    db_load_tables(DB_TABLE_ADDRESS);
    db_load_channels();
    const int repair_result = repair_interrupted_save();
    const int recovery_result = recover_table_block();

    db_recount();
    settings_reset_volatile_fields();
    db_clear_power_timers();
    return eeprom_result == 0 && repair_result == 0 && recovery_result == 0 ? 0 : -1;
}

int db_save_to_flash()
{
    if (db_storage_release() != 0) {
        kernel::printf("ERROR: the database is not saved while the EEPROM cannot be read\n");
        return -1;
    }
    db_validate();
    db_save_begin();
    const int result = db_write_changed_blocks();
    db_save_end();
    return result;
}

void db_validate()
{
    std::ranges::for_each(db_tables.sats, validate_sat);
    std::ranges::for_each(db_tables.tps, validate_tp);
    std::ranges::for_each(db_channels.records, validate_channel);
}

void db_check_first_boot()
{
    if (settings_get_valid_mark() == SETTINGS_MARK)
        return;
    // A second look at the settings, in case the first read went wrong on the bus.
    if (settings_load() != 0) {
        run_on_defaults(db_storage_state::UNREADABLE);
        return;
    }
    loaded_contents = classify_eeprom();
    if (loaded_contents == eeprom_contents::VALID)
        return;
    if (loaded_contents == eeprom_contents::DAMAGED) {
        run_on_defaults(db_storage_state::HELD);
        return;
    }

    kernel::printf(loaded_contents == eeprom_contents::ERASED
                       ? "The EEPROM is blank: first start, the defaults are stored\n"
                       : "The settings were cleared: first start, the defaults are stored\n");
    db_save_begin();
    db_first_boot_hook_a();
    db_make_default_db(1);
    db_make_factory_test_db();
    db_load_system_data();
    db_first_boot_hook_b();
    db_save_end();

    drv_front_send_full_time_set(4, 1, 1, 12, 0, 0); // noon on 1 January 2004
    os_delay(FRONT_CLOCK_SETTLE_MS);
    drv_front_send_full_time_req();
}

void db_init_channel_list_view(uint16_t ch)
{
    const uint16_t own = ota_own_sw_version();
    if (ota_get_sw_version() != own) {
        ota_set_sw_version(own);
        ota_set_sw_version2(own);
    }

    const uint8_t kind = db_is_tv_channel(ch) ? DB_KIND_TV : DB_KIND_RADIO;
    if (!is_display_mode_sound(kind))
        repair_display_mode(kind);
    display_mode_rec view;
    db_get_display_mode(kind, &view);
    db_make_list_view(view.mode, view.fav, view.tuner, view.digital, view.lock, view.cas, view.sat,
                      view.tp, view.name, view.sort);
}

bool db_is_factory_test_db()
{
    return is_named(0, DB_TEST_NAME_0) && is_named(1, DB_TEST_NAME_1);
}

bool db_is_cpld_test_channel()
{
    return is_named(get_cur_ch_index(), DB_TEST_NAME_FIFO);
}

void db_compress_and_save()
{
    db_save_begin();
    db_compress();
    const int result = db_save_to_flash();
    set_cur_ch_index(0);
    db_save_end();
    db_init_channel_list_view(0); // its entries are the old indexes
    if (result == 0)
        kernel::printf("DB compress done!!!\n");
}
