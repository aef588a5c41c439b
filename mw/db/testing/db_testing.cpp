// For tests that need the settings or the service database.
#include "mw/db/testing/db_testing.h"

#include "drv/minta/eeprom/eeprom.h"
#include "drv/minta/flash/flash.h"
#include "drv/minta/i2c/i2c.h"
#include "mw/db/defaults.h"
#include "mw/db/eeprom_defaults.h"
#include "mw/db/settings_live.h"
#include "mw/db/storage.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"

namespace test
{

// Brings the storage drivers and the database tables to a known state for a test, and adds
// channels to them. Both database starters run the driver start-up first and differ in what
// follows: one loads what is stored, the other replaces it with defaults.
void start_storage_drivers()
{
    i2c_init();
    eeprom_init(1);
    flash_init();
}

void start_database()
{
    start_storage_drivers();
    db_load_system_data();
    db_check_first_boot();
    db_init_channel_list_view(get_cur_ch_index());
}

void start_empty_database()
{
    start_storage_drivers();
    db_load_channels();
    db_make_default_db(0);
    db_use_default_mirrors();
    settings_unpack();
    db_recount();
}

uint16_t add_channel(const std::string &name, bool tv, uint32_t frequency_khz, uint16_t ca_mask,
                     const std::string &network)
{
    // Never reset, so the numbers go on rising from one test to the next in the same process; a
    // test must not count on a particular one.
    static uint16_t program_number;
    const auto tp =
        static_cast<uint16_t>(db_find_or_add_tp(DB_CABLE_SAT, frequency_khz, 0, 6900, QAM_64));
    db_add_channel(DB_CABLE_SAT, tp, name.c_str(), tv ? 0x100 : DB_NO_PID, 0x101, 0x100, tv ? 1 : 2,
                   ++program_number, 0, ca_mask, network.c_str(), DB_TUNER_A);
    return db_get_last_added_ch();
}

} // namespace test
