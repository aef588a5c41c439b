// The records in the EEPROM and their addresses.
#pragma once

#include "mw/db/record.h"

// ---- The state of the software download

constexpr uint8_t OTA_SLOTS = 3;

// Field offsets count from the start of this record, which db_eeprom_map places at address 128.
// The single fields take bytes 0-23 and the three slots bytes 32-77; no other byte has a name.
struct ota_info_block : db_record<ota_info_block, 128> {
};

namespace ota_field
{
constexpr ota_info_block::u16 BOOT_VERSION{0};
constexpr ota_info_block::u16 OTA_VERSION{2};
constexpr ota_info_block::u16 SW_VERSION{4};
constexpr ota_info_block::u16 DATA_VERSION{6};
constexpr ota_info_block::u32 TRANSACTION_ID{8};
constexpr ota_info_block::u8 WRITE_FLAG{12};
constexpr ota_info_block::u8 COMMAND_FLAG{13};
constexpr ota_info_block::u8 JUMP_FLAG{14};
constexpr ota_info_block::u8 RETURN_VALUE{15};
constexpr ota_info_block::u16 PID{16};
// One byte for each slot, kept apart from the slot's own 14 bytes: slot 1 has its band in byte 19
// and its other fields from byte 48 on.
constexpr ota_info_block::u8 BAND[OTA_SLOTS] = {{18}, {19}, {20}};
constexpr ota_info_block::u8 FLAG_21{21};
constexpr ota_info_block::u16 SW_VERSION_2{22};

/// The fields of one transponder slot.
struct slot_fields {
    ota_info_block::u32 frequency, if_frequency;
    ota_info_block::u16 symbol_rate;
    ota_info_block::u8 sat, polarisation, modulation, fec_type, tuner;
    ota_info_block::u8 lnb_skew, lnb_power, lnb_13_18v, lnb_22k, lnb_12v, diseqc_index;
};

// Gives the fields of the slot that starts at `base`. With base 48 the frequency is at 48-51, the
// symbol rate at 56-57, and byte 58 holds the satellite in bits 7-1 and the polarisation in bit 0.
// The braces after an offset give the lowest bit and the width.
constexpr slot_fields slot_at(uint16_t base)
{
    // base + offset is computed as an int; the cast makes it a 16-bit offset again.
    const auto at = [base](int offset) { return static_cast<uint16_t>(base + offset); };
    return {
        .frequency{at(0)},
        .if_frequency{at(4)},
        .symbol_rate{at(8)},
        .sat{at(10), 1, 7},
        .polarisation{at(10), 0, 1},
        .modulation{at(11), 4, 4},
        .fec_type{at(11), 1, 3},
        .tuner{at(11), 0, 1},
        .lnb_skew{at(12)},
        .lnb_power{at(13), 7, 1},
        .lnb_13_18v{at(13), 6, 1},
        .lnb_22k{at(13), 5, 1},
        .lnb_12v{at(13), 4, 1},
        .diseqc_index{at(13), 0, 4},
    };
}

// The slots are 16 bytes apart and use 14, so two bytes after each have no name. The number of
// initialisers must follow OTA_SLOTS.
constexpr slot_fields SLOT[OTA_SLOTS] = {slot_at(32), slot_at(48), slot_at(64)};
} // namespace ota_field

// ---- The settings. The bytes that are not named here are reserved.

struct settings_block : db_record<settings_block, 185> {
};

namespace setting
{
// Add 256, the place of the block in db_eeprom_map, to get an EEPROM address: PIN is at 264-265.
// These offsets are the stored format, so moving one makes settings already saved read wrongly.
constexpr settings_block::u8 VALID_MARK{0};
constexpr settings_block::u8 MENU_LANGUAGE{2};
constexpr settings_block::u8 MAIN_AUDIO_LANG{3};
constexpr settings_block::u8 SECOND_AUDIO_LANG{4};
constexpr settings_block::u8 MAIN_SUBTITLE_LANG{5};
constexpr settings_block::u8 SECOND_SUBTITLE_LANG{6};
constexpr settings_block::u8 TELETEXT_LANG{7};
constexpr settings_block::u16 PIN{8};
constexpr settings_block::u8 STB_LOCK{10};
constexpr settings_block::u8 INSTALL_LOCK{11};
constexpr settings_block::u8 CHANNEL_LOCK{12};
constexpr settings_block::u8 PARENTAL_RATING{14};
constexpr settings_block::u8 FIRST_START_MARK{16};
constexpr settings_block::u8 ASPECT_RATIO{17};
constexpr settings_block::u8 BANNER_TIMEOUT{18};
constexpr settings_block::u8 DOLBY_DIGITAL{19};
constexpr settings_block::u8 CONTRAST{22};
constexpr settings_block::u8 POWER_ON_CFG_A{24};
constexpr settings_block::u8 POWER_ON_CFG_B{25};
constexpr settings_block::u16 LAST_TV_CH{28};
constexpr settings_block::u16 LAST_RADIO_CH{30};
constexpr settings_block::u16 MAX_TP{32};
constexpr settings_block::u16 MAX_CH{34};
constexpr settings_block::u16 NETWORK_NAME_COUNT{36};
constexpr settings_block::u8 MAX_SAT{38};
constexpr settings_block::u8 CUR_SAT_A{39};
constexpr settings_block::u16 CUR_CH{40};
constexpr settings_block::u8 VOLUME{42};
constexpr settings_block::u8 POWER_STATE{48};
constexpr settings_block::u8 VIDEO_OUTPUT{54};
constexpr settings_block::u8 ON_TIMER_ENABLE{56};
constexpr settings_block::u8 OFF_TIMER_ENABLE{57};
constexpr settings_block::u16 ON_TIMER_TIME{58};
constexpr settings_block::u16 OFF_TIMER_TIME{60};
constexpr settings_block::u8 TIME_OFFSET{70};
constexpr settings_block::u8 GMT_USAGE{71};
constexpr settings_block::u8 SUMMER_TIME{72};
constexpr settings_block::u8 TIME_ZONE{73};
constexpr settings_block::u8 FRONT_MONTH_CARRY{95};
constexpr settings_block::u16 SECOND_CUR_CH{104};
constexpr settings_block::u8 CUR_SAT_B{106};
constexpr settings_block::u8 TUNER_CONFIG{107};
constexpr settings_block::u8 DVB_SUBTITLING{140};
constexpr settings_block::u8 KEY_LEGEND_OFF{152};
// A 16-bit field may start at an odd offset, as this one does in bytes 155-156, so the block can't
// be overlaid with a plain struct of aligned words.
constexpr settings_block::u16 CUR_LIST_GROUP{155};
constexpr settings_block::u8 AV_STOP_FLAG{157};
constexpr settings_block::u16 LAST_OTA_CHECK_DATE{159};
constexpr settings_block::u8 OTA_CHECK_FLAG{161};
constexpr settings_block::u8 TIMESHIFT_LEN{162};
constexpr settings_block::u8 PVR_LIST_OPTION{163};
constexpr settings_block::u16 HDD_SLEEP_TIME{173};
constexpr settings_block::u8 ASPECT_TV_WIDE{183};

/// A value for a field, in a table of them.
template <typename Word>
struct preset {
    // Field and value share one Word, so a value can't be wider than its field. A preset of a byte
    // and one of a 16-bit word are different types and need separate tables.
    db_field<settings_block, Word> field;
    Word value;
};
} // namespace setting

// ---- Saved list views; see display_mode_rec

constexpr uint8_t DB_DISPLAY_MODES = 8;

// The named fields fill all 32 bytes, so a new field has no room unless the record grows, and that
// would move everything behind the views in db_eeprom_map.
struct db_stored_display_mode : db_record<db_stored_display_mode, 32> {
};

namespace db_mode
{
constexpr db_stored_display_mode::u8 KIND{0};
constexpr db_stored_display_mode::u8 FAV{1};
constexpr db_stored_display_mode::u16 CAS{2};
constexpr db_stored_display_mode::u16 TP{4};
constexpr db_stored_display_mode::u8 SAT{6};
constexpr db_stored_display_mode::u8 SORT{7};
constexpr db_stored_display_mode::u8 TUNER{8};
constexpr db_stored_display_mode::u8 DIGITAL{9};
constexpr db_stored_display_mode::u8 LOCK{10};
constexpr db_stored_display_mode::u8 PREMIER{11};
// Takes bytes 12-29. A name of the full 18 characters has no terminator of its own and relies on
// the zero in NAME_END, the byte right after it.
constexpr db_stored_display_mode::text NAME{12, 18};
constexpr db_stored_display_mode::u8 NAME_END{30}; ///< 0
constexpr db_stored_display_mode::u8 HIDE{31};
} // namespace db_mode

// ---- Satellite selections

constexpr uint8_t DB_SAT_SELECTIONS = 4;

struct db_sat_select_rec : db_record<db_sat_select_rec, 4> {
};

namespace db_select
{
constexpr db_sat_select_rec::u8 SAT{0};
// HIGH and LOW are the two halves of byte 1: HIGH 3 and LOW 5 are stored as 0x35. Each holds 0-15.
constexpr db_sat_select_rec::u8 HIGH{1, 4, 4};
constexpr db_sat_select_rec::u8 LOW{1, 0, 4};
constexpr db_sat_select_rec::u16 WORD{2};
} // namespace db_select

// ---- The channel search's entries

struct search_param_block : db_record<search_param_block, 32> {
};

namespace search_field
{
// The block holds three groups of entries: manual search in bytes 0-6, automatic search in 8-16
// and network search in 17-25.
constexpr search_param_block::u32 MANUAL_FREQUENCY{0};
constexpr search_param_block::u16 MANUAL_RATE{4};
constexpr search_param_block::u8 MANUAL_MODULATION{6};
constexpr search_param_block::u8 AUTO_FIRST{8};
constexpr search_param_block::u8 AUTO_LAST{9};
// Three rates in bytes 10-15. The enable flags that follow share byte 16, from bit 7 for QAM_16
// down to bit 3 for QAM_256.
constexpr search_param_block::u16 AUTO_RATE[] = {{10}, {12}, {14}};
/// By qam_modulation_code.
constexpr search_param_block::u8 AUTO_ENABLE[] = {
    {16, 7, 1}, {16, 6, 1}, {16, 5, 1}, {16, 4, 1}, {16, 3, 1}};
constexpr search_param_block::u8 NETWORK_FIRST{17};
constexpr search_param_block::u8 NETWORK_LAST{18};
constexpr search_param_block::u8 NETWORK_MODULATION{19};
constexpr search_param_block::u16 NETWORK_RATE[] = {{20}, {22}, {24}};
} // namespace search_field

// ---- Reference transponders

constexpr uint8_t DB_REF_TPS = 2;

struct db_ref_tp_rec : db_record<db_ref_tp_rec, 8> {
};

namespace db_ref
{
// Whole MHz in 16 bits, unlike the kHz of db_tp::FREQUENCY: 346 here matches 346000 there.
constexpr db_ref_tp_rec::u16 MHZ{0};
constexpr db_ref_tp_rec::u8 MODULATION{3};
constexpr db_ref_tp_rec::u16 SYMBOL_RATE{6};

// Being constexpr, it can fill a constant table. The symbol rate comes before the modulation in
// the arguments, though not in the record: make(346, 6875, QAM_64) puts 346 at byte 0, 2 at byte 3
// and 6875 at byte 6.
constexpr db_ref_tp_rec make(uint16_t mhz, uint16_t symbol_rate, uint8_t modulation)
{
    // The empty braces zero the record, so bytes 2, 4 and 5, which no field covers, have a fixed
    // value.
    db_ref_tp_rec rec{};
    rec.set(MHZ, mhz);
    rec.set(MODULATION, modulation);
    rec.set(SYMBOL_RATE, symbol_rate);
    return rec;
}
} // namespace db_ref

// ---- The mark of a save in progress; see save_mark.h

struct db_stored_save_mark : db_record<db_stored_save_mark, 13> {
};

namespace db_mark
{
constexpr db_stored_save_mark::u8 REGIONS{0};
constexpr db_stored_save_mark::u32 OLD_SEAM_CRC{1};
constexpr db_stored_save_mark::u32 NEW_SEAM_CRC{5};
// Tells which form the mark has, so it must be examined before KEPT is used.
constexpr db_stored_save_mark::u16 SIGNATURE{9};
/// The EEPROM blocks whose old contents are kept; only in a mark with the second signature, as
/// the first one was written without this field.
constexpr db_stored_save_mark::u16 KEPT{11};
} // namespace db_mark

// ---- The EEPROM from address 0 on: the offset of a member is its address

struct db_eeprom_map {
    // Nothing is stored here, but the member must stay: it makes the offset of each later member
    // equal to its address.
    uint8_t unused_block0[128];
    ota_info_block ota;
    settings_block settings;
    // Fills the gap up to 512: 256 + 185 + 71. If settings_block grows, this array must shrink by
    // as many bytes.
    uint8_t unused_after_settings[71];
    // Has room for 128 satellites, more than the 100 of DB_SAT_CAPACITY.
    uint8_t sat_numbers[128]; ///< the sequence number of each satellite, 255 for none
    db_stored_display_mode display_modes[DB_DISPLAY_MODES];
    db_sat_select_rec sat_selections[DB_SAT_SELECTIONS];
    search_param_block search;
    db_ref_tp_rec ref_tps[DB_REF_TPS];
    db_stored_save_mark save_mark; ///< within one page, so that it is written at once
    uint8_t unused_after_mark[3];
    /// During a save, the old contents of the blocks from `ota` to `save_mark`, at the same offsets
    /// from its start; see save_mark.h.
    uint8_t kept_blocks[832];
};

// These checks pin the stored layout. A record that changes its size, or padding between members,
// stops the build instead of shifting the blocks behind it.
static_assert(offsetof(db_eeprom_map, ota) == 128);
static_assert(offsetof(db_eeprom_map, settings) == 256);
static_assert(offsetof(db_eeprom_map, sat_numbers) == 512);
static_assert(offsetof(db_eeprom_map, display_modes) == 640);
static_assert(offsetof(db_eeprom_map, sat_selections) == 896);
static_assert(offsetof(db_eeprom_map, search) == 912);
static_assert(offsetof(db_eeprom_map, ref_tps) == 944);
static_assert(offsetof(db_eeprom_map, save_mark) == 960);
static_assert(offsetof(db_eeprom_map, kept_blocks) == 976);
// The copy must have room for everything from `ota` up to `save_mark`: 960 - 128 = 832 bytes. The
// old byte of address a is kept at 976 + a - 128, so the settings at 256 are kept from 1104 on.
static_assert(sizeof(db_eeprom_map::kept_blocks) == offsetof(db_eeprom_map, save_mark) - 128);
// The map ends at 976 + 832 = 1808, which leaves 112 bytes before the limit.
static_assert(sizeof(db_eeprom_map) <= 1920, "the debug switch record follows");
