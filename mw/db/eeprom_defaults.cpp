// The default contents of the EEPROM's blocks.
#include "mw/db/eeprom_defaults.h"

#include "mw/db/eeprom_blocks.h"
#include "mw/db/list_view.h"
#include "mw/db/ota_block.h"
#include "mw/db/settings.h"

namespace
{

// Builds a complete default image of the EEPROM at compile time and copies it, block by block or
// whole, to the EEPROM or the mirror. The functions based on write_default() change the EEPROM and
// leave the mirror as it is, so the two differ until the block is loaded. The settings functions
// change the mirror first and save from it. db_use_default_mirrors() changes the mirror alone.
constexpr uint8_t MENU_CZECH = 2;
// Indexes into the ISO 639-2 code table.
constexpr uint8_t LANGUAGE_CZE = 15;
constexpr uint8_t LANGUAGE_ENG = 19;
/// The parental PIN of a new unit, until the user chooses one.
constexpr uint16_t FACTORY_PIN = 0;

// The settings whose default is not 0; a bare offset is a reserved field.
constexpr setting::preset<uint8_t> DEFAULT_BYTES[] = {
    {setting::VALID_MARK, SETTINGS_MARK},
    {setting::MENU_LANGUAGE, MENU_CZECH},
    {setting::MAIN_AUDIO_LANG, LANGUAGE_CZE},
    {setting::SECOND_AUDIO_LANG, LANGUAGE_ENG},
    {setting::MAIN_SUBTITLE_LANG, LANGUAGE_CZE},
    {setting::SECOND_SUBTITLE_LANG, LANGUAGE_ENG},
    {setting::TELETEXT_LANG, LANGUAGE_CZE},
    {setting::CHANNEL_LOCK, SETTINGS_MARK},
    {setting::PARENTAL_RATING, 14},
    {setting::FIRST_START_MARK, SETTINGS_MARK},
    {setting::ASPECT_RATIO, 1},
    {setting::BANNER_TIMEOUT, 2},
    {setting::CONTRAST, 5},
    {{23}, 5},
    {setting::POWER_ON_CFG_A, 2},
    {setting::POWER_ON_CFG_B, 38},
    {{27}, 1},
    {setting::MAX_SAT, 79},
    {setting::CUR_SAT_A, 12},
    {setting::VOLUME, 63},
    {{43}, 1},
    {setting::POWER_STATE, 1},
    {setting::GMT_USAGE, 1},
    {{80}, 1},
    {{81}, 1},
    {{90}, 255},
    {{91}, 255},
    {{92}, 255},
    {setting::CUR_SAT_B, 26},
    {{108}, 1},
    {{133}, 1},
    {{134}, 255},
    {{135}, 255},
    {setting::DVB_SUBTITLING, 1},
    {{141}, 1},
    {{142}, 1},
    {setting::OTA_CHECK_FLAG, 1},
    {setting::TIMESHIFT_LEN, 60},
};

// The 16-bit settings, apart from the bytes because the preset's type fixes the width. An entry
// covers two bytes: offset 82 takes 82 and 83, so the next may start at 84. The channel fields
// start at DB_NONE because 0 would be a valid channel index.
constexpr setting::preset<uint16_t> DEFAULT_WORDS[] = {
    {setting::PIN, FACTORY_PIN},
    {setting::LAST_TV_CH, DB_NONE},
    {setting::LAST_RADIO_CH, DB_NONE},
    {setting::CUR_CH, DB_NONE},
    {{82}, 5000},
    {{84}, 5000},
    {{86}, 5000},
    {{88}, 1000},
    {{100}, 0xFFFF},
    {{102}, 0xFFFF},
    {setting::SECOND_CUR_CH, DB_NONE},
    {{116}, 0x1424},
    {{148}, 0xFFFF},
    {{150}, 147},
    {setting::LAST_OTA_CHECK_DATE, 0xFFFF},
    {setting::HDD_SLEEP_TIME, 10},
};

// The frequency needs 32 bits, as 170500 is beyond the 65535 that the symbol rate's type can hold.
struct default_tp {
    uint32_t frequency;
    uint16_t symbol_rate;
};

constexpr settings_block default_settings()
{
    // Starts from zeros, so a setting in neither table defaults to 0. A new setting with another
    // default needs an entry in the table of its width.
    settings_block block{};
    for (const auto &byte : DEFAULT_BYTES)
        block.set(byte.field, byte.value);
    for (const auto &word : DEFAULT_WORDS)
        block.set(word.field, word.value);
    return block;
}

// Gives all the version fields the same value, this build's OTA_SW_VERSION, and fills each slot
// from the row of the same number in `TPS`.
constexpr ota_info_block default_ota_block()
{
    using namespace ota_field;
    constexpr default_tp TPS[OTA_SLOTS] = {{170500, 5000}, {442000, 6875}, {666000, 6900}};

    ota_info_block block{};
    for (const auto field : {BOOT_VERSION, OTA_VERSION, SW_VERSION, DATA_VERSION, SW_VERSION_2})
        block.set(field, OTA_SW_VERSION);
    block.set(TRANSACTION_ID, 0x01234567);
    block.set(PID, DB_NO_PID);
    for (unsigned slot = 0; slot < OTA_SLOTS; ++slot) {
        block.set(BAND[slot], 1);
        block.set(SLOT[slot].frequency, TPS[slot].frequency);
        block.set(SLOT[slot].symbol_rate, TPS[slot].symbol_rate);
        block.set(SLOT[slot].sat, DB_CABLE_SAT);
        block.set(SLOT[slot].modulation, QAM_64);
    }
    return block;
}

// The saved views differ only in their kind. The other criteria are set to DB_ANY or DB_NONE
// explicitly, because the zero from the empty record could be a real value, such as transponder 0.
constexpr db_stored_display_mode default_display_mode(uint8_t kind)
{
    using namespace db_mode;
    db_stored_display_mode rec{};
    rec.set(KIND, kind);
    for (const auto field : {FAV, SAT, LOCK, PREMIER})
        rec.set(field, DB_ANY);
    rec.set(CAS, DB_NONE);
    rec.set(TP, DB_NONE);
    rec.set(SORT, SORT_NONE);
    rec.set(TUNER, DB_TUNER_A);
    rec.set(DIGITAL, 1);
    // Only the first byte is set; the zeros of the empty record behind it end the name.
    rec.bytes[NAME.offset] = '*';
    return rec;
}

constexpr search_param_block default_search_params()
{
    using namespace search_field;
    search_param_block block{};
    block.set(MANUAL_FREQUENCY, 170500);
    block.set(MANUAL_RATE, 5000);
    block.set(MANUAL_MODULATION, QAM_64);
    block.set(AUTO_FIRST, 1);
    block.set(AUTO_LAST, 95);
    block.set(AUTO_RATE[0], 6900);
    block.set(AUTO_RATE[1], 5000);
    // The switches are indexed by modulation, so this turns on QAM_64 alone and leaves the others
    // at 0.
    block.set(AUTO_ENABLE[QAM_64], 1);
    block.set(NETWORK_FIRST, 25);
    block.set(NETWORK_LAST, 42);
    block.set(NETWORK_MODULATION, QAM_64);
    block.set(NETWORK_RATE[0], 6900);
    block.set(NETWORK_RATE[1], 6875);
    block.set(NETWORK_RATE[2], 6111);
    return block;
}

// A block not named here, such as `unused_block0`, stays all zero, and so does any entry of
// `ref_tps` after the first two.
constexpr db_eeprom_map DEFAULTS = [] {
    db_eeprom_map map{};
    map.ota = default_ota_block();
    map.settings = default_settings();
    std::ranges::fill(map.sat_numbers, DB_ERASED);
    // Even views are for radio and odd ones for television: 0 radio, 1 TV, 2 radio and so on.
    // db_restore_default_mirrors() relies on this when it uses the kind as the view's index.
    for (unsigned n = 0; n < DB_DISPLAY_MODES; ++n)
        map.display_modes[n] = default_display_mode(n % 2 == 0 ? DB_KIND_RADIO : DB_KIND_TV);
    for (db_sat_select_rec &rec : map.sat_selections) {
        rec.set(db_select::SAT, DB_CABLE_SAT);
        rec.set(db_select::WORD, 0x8000);
    }
    map.search = default_search_params();
    map.ref_tps[0] = db_ref::make(650, 7000, QAM_64);
    map.ref_tps[1] = db_ref::make(666, 6900, QAM_64);
    return map;
}();

// The member pointer picks the same block in the mirror and in the defaults. The mirror's part
// only supplies the address, and the bytes come from `DEFAULTS`. The result is -1 while the
// storage is read-only.
template <typename Block>
int write_default(Block db_eeprom_map::*block)
{
    return db_eeprom_write(&(db_eeprom.*block), &(DEFAULTS.*block), sizeof(Block));
}

} // namespace

int ota_block_write_default()
{
    return write_default(&db_eeprom_map::ota);
}

int db_write_default_sat_numbers()
{
    return write_default(&db_eeprom_map::sat_numbers);
}

int db_reset_sat_numbers()
{
    return db_write_default_sat_numbers();
}

// Resets every saved view in the EEPROM, whereas db_restore_default_mirrors() resets two of them
// in the mirror.
int db_write_default_display_modes()
{
    return write_default(&db_eeprom_map::display_modes);
}

int db_write_default_sat_select()
{
    return write_default(&db_eeprom_map::sat_selections);
}

int db_write_default_search_params()
{
    return write_default(&db_eeprom_map::search);
}

int db_write_default_ref_tp()
{
    return write_default(&db_eeprom_map::ref_tps);
}

int settings_make_default()
{
    // The save takes its bytes from the mirror, so this comes first. The mirror therefore holds
    // the defaults even when the write fails.
    db_eeprom.settings = DEFAULTS.settings;
    return db_eeprom_save(db_eeprom.settings);
}

// Zeroes the whole block in the mirror and the EEPROM, VALID_MARK included, so it does not leave
// usable defaults behind; settings_make_default() does that.
int settings_clear_eeprom()
{
    db_eeprom.settings.fill(0);
    return db_eeprom_save(db_eeprom.settings);
}

// Writes zeros, since the default image leaves this block empty.
int eeprom_clear_block0()
{
    return write_default(&db_eeprom_map::unused_block0);
}

// Of the blocks reset here only the settings also go to the EEPROM; the others must be saved by
// their own writers to last. The reference transponders in the mirror are not touched.
void db_restore_default_mirrors()
{
    db_eeprom.ota = DEFAULTS.ota;
    std::ranges::copy(DEFAULTS.sat_selections, db_eeprom.sat_selections);
    db_eeprom.search = DEFAULTS.search;
    // The kind is the index of the view, so only these two views are reset and the user's other
    // views stay in the mirror.
    for (const uint8_t kind : {DB_KIND_RADIO, DB_KIND_TV})
        db_eeprom.display_modes[kind] = DEFAULTS.display_modes[kind];
    std::ranges::copy(DEFAULTS.sat_numbers, db_eeprom.sat_numbers);
    settings_make_default();
}

// Replaces every block, the reference transponders and all views included, and writes nothing, so
// it also works while the storage is read-only.
void db_use_default_mirrors()
{
    db_eeprom = DEFAULTS;
}
