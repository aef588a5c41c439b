// Loading and saving the system data.
#include "mw/db/storage.h"

#include "drv/common/os/os.h"
#include "drv/minta/eeprom/eeprom.h"
#include "drv/minta/front/front.h"
#include "mw/db/defaults.h"
#include "mw/db/edit.h"
#include "mw/db/eeprom_defaults.h"
#include "mw/db/fields.h"
#include "mw/db/flash_store.h"
#include "mw/db/list_view.h"
#include "mw/db/lookup.h"
#include "mw/db/ota_block.h"
#include "mw/db/save_mark.h"
#include "mw/db/settings_live.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/power/power_timer.h"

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

/// An EEPROM that cannot be read is not a blank one: taking it for a first start would overwrite
/// the user's database.
void run_without_eeprom()
{
    kernel::printf("ERROR: the EEPROM cannot be read: running on defaults, nothing is saved\n");
    db_storage_set_read_only(true);
    db_use_default_mirrors();
    settings_unpack();
}

int load_eeprom_blocks()
{
    if (db_eeprom_load(db_eeprom.ota) != 0 || settings_load() != 0 ||
        db_eeprom_load(db_eeprom.sat_selections) != 0 || db_eeprom_load(db_eeprom.search) != 0 ||
        db_eeprom_load(db_eeprom.sat_numbers) != 0 ||
        db_eeprom_load(db_eeprom.display_modes) != 0 || db_eeprom_load(db_eeprom.ref_tps) != 0 ||
        db_save_mark_load() != 0) {
        run_without_eeprom();
        return -1;
    }
    db_storage_set_read_only(false);
    eeprom_load_debug_flags();
    return 0;
}

int recover_table_block()
{
    if (db_is_factory_test_db() || settings_get_valid_mark() != SETTINGS_MARK ||
        db_tables_are_sound(db_tables))
        return 0;
    if (db_restore_table_block() != 0)
        return -1;
    if (db_tables_are_sound(db_tables))
        return 0;

    kernel::printf("Warning: the backup is bad too: the default database is rebuilt\n");
    if (db_storage_is_read_only()) {
        db_default_tables();
        return 0;
    }
    if (db_make_default_db(1) != 0)
        return -1;
    // The old settings name channels that are gone.
    return load_eeprom_blocks();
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
        run_without_eeprom();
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
    const int repair_result = db_repair_interrupted_save();
    const int recovery_result = recover_table_block();

    db_recount();
    settings_reset_volatile_fields();
    pwrtmr_clear_all();
    return eeprom_result == 0 && repair_result == 0 && recovery_result == 0 ? 0 : -1;
}

int db_save_to_flash()
{
    if (db_storage_is_read_only()) {
        kernel::printf("ERROR: the database is not saved while the EEPROM cannot be read\n");
        return -1;
    }
    db_validate();
    return db_write_changed_blocks();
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
    if (settings_load() != 0)
        run_without_eeprom();
    if (settings_get_first_start_mark() == SETTINGS_MARK)
        return;

    db_first_boot_hook_a();
    db_make_default_db(1);
    db_make_factory_test_db();
    db_load_system_data();
    db_first_boot_hook_b();

    drv_front_send_full_time_set(4, 1, 1, 12, 0, 0); // noon on 1 January 2004
    os_delay(FRONT_CLOCK_SETTLE_MS);
    drv_front_send_full_time_req();
}

void db_init_channel_list_view(uint16_t ch)
{
    if (ota_get_sw_version() != OTA_SW_VERSION) {
        ota_set_sw_version(OTA_SW_VERSION);
        ota_set_sw_version2(OTA_SW_VERSION);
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
    db_compress();
    const int result = db_save_to_flash();
    set_cur_ch_index(0);
    db_init_channel_list_view(0); // its entries are the old indexes
    if (result == 0)
        kernel::printf("DB compress done!!!\n");
}
