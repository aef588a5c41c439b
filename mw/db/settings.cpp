// The user's and the system's settings.
#include "mw/db/settings.h"

#include "drv/minta/eeprom/eeprom.h"
#include "drv/minta/sys/dbg.h"
#include "mw/db/settings_live.h"
#include "mw/db/tables.h"

// Serves the settings from one block in RAM and carries changes to the EEPROM. settings_load reads
// the EEPROM into the mirror db_eeprom.settings, and settings_unpack copies that to settings_live,
// where the plain getters look. Setters go through settings_store, which changes the live value
// and the mirror and then writes just that field's bytes from the mirror. settings_save_all
// instead rebuilds the whole mirror from the live block and the table counts. The two copies may
// differ in between, so a load must come before the getters are used and the mirror is no
// substitute for them.
settings_block settings_live;

namespace
{

/// The reserved ranges that have no live value; a full write stores zeros there.
constexpr struct {
    // Byte offsets into the block. The ranges have to stop short of live neighbours: 175 + 8 ends
    // at 182 because byte 183 holds the wide-screen TV setting, and 184 is cleared separately.
    uint8_t offset, length;
} NOT_LOADED[] = {{96, 4}, {109, 21}, {170, 2}, {175, 8}, {184, 1}};

// Field offsets with their start values, applied to the live block only. They replace whatever the
// EEPROM held at 82 to 89 and, with the byte below, at 93.
constexpr setting::preset<uint16_t> VOLATILE_WORDS[] = {
    {{82}, 5000}, {{84}, 5000}, {{86}, 5000}, {{88}, 1000}};
constexpr setting::preset<uint8_t> VOLATILE_BYTE = {{93}, 255};

constexpr uint8_t MENU_LANGUAGE_MASK = 3;
constexpr uint8_t FALLBACK_TIMESHIFT_MINUTES = 60;

uint8_t get_lock(settings_block::u8 field)
{
    // Only the exact mark counts as locked. A stored 0x46 or an erased 0xFF reads as off.
    return settings_live.get(field) == SETTINGS_MARK;
}

void set_lock(settings_block::u8 field, uint8_t on)
{
    // Normalizes the argument, so 5 is stored as the mark 0x47 and reads back as 1.
    settings_store(field, on ? SETTINGS_MARK : 0);
}

} // namespace

void settings_unpack()
{
    // The copy has to come first, since it overwrites the whole live block. The clearing then
    // touches the live side alone: the mirror keeps the stored bytes of these ranges until
    // settings_save_all copies the zeros over them.
    settings_live = db_eeprom.settings;
    for (const auto &range : NOT_LOADED)
        std::memset(settings_live.bytes + range.offset, 0, range.length);
}

void settings_reset_volatile_fields()
{
    // Must run after settings_unpack, which would replace these values with the stored ones.
    // settings_load does not call this, and nothing is written here; the values reach the EEPROM
    // with the next full write.
    for (const auto &word : VOLATILE_WORDS)
        settings_live.set(word.field, word.value);
    settings_live.set(VOLATILE_BYTE.field, VOLATILE_BYTE.value);
}

int settings_load()
{
    // Reads into the mirror and returns before unpacking on an error, which is what keeps the live
    // values unchanged.
    if (db_eeprom_load(db_eeprom.settings) != 0)
        return -1;
    settings_unpack();
    return 0;
}

int settings_write_field(uint16_t offset, uint16_t length)
{
    // The bytes come from the mirror, so a caller has to update it first, as settings_store does.
    // A range past the end of the 185-byte block gives -1: offset 184 with length 2 is refused.
    return db_eeprom_save_range(db_eeprom.settings, offset, length);
}

int settings_save_all()
{
    db_storage_release();
    settings_block &mirror = db_eeprom.settings;
    mirror = settings_live;
    // The counts live in db_counts, and the count bytes in settings_live can be stale. They are
    // therefore set after the block copy, which would otherwise overwrite them.
    mirror.set(setting::MAX_TP, db_counts.tps);
    mirror.set(setting::MAX_CH, db_counts.channels);
    mirror.set(setting::NETWORK_NAME_COUNT, db_counts.network_names);
    mirror.set(setting::MAX_SAT, db_counts.sats);
    return db_eeprom_save(mirror);
}

uint8_t settings_get_valid_mark()
{
    return settings_live.get(setting::VALID_MARK);
}

uint8_t settings_get_first_start_mark()
{
    return settings_live.get(setting::FIRST_START_MARK);
}

uint8_t settings_get_debug_flags()
{
    // Refreshes dbg_switch_word before it is read. The cast then drops the higher bits: 0x0103
    // would return 3.
    eeprom_load_debug_flags();
    return static_cast<uint8_t>(dbg_switch_word);
}

// ---- Languages

uint8_t get_menu_language()
{
    // The mask keeps the result within the four languages whatever is stored: 5 reads as 1, an
    // erased 255 as 3.
    return settings_live.get(setting::MENU_LANGUAGE) & MENU_LANGUAGE_MASK;
}

void set_menu_language(uint8_t language)
{
    settings_store(setting::MENU_LANGUAGE, language);
}

uint8_t get_main_audio_lang()
{
    return settings_live.get(setting::MAIN_AUDIO_LANG);
}

void set_main_audio_lang(uint8_t index)
{
    settings_store(setting::MAIN_AUDIO_LANG, index);
}

uint8_t get_second_audio_lang()
{
    return settings_live.get(setting::SECOND_AUDIO_LANG);
}

void set_second_audio_lang(uint8_t index)
{
    settings_store(setting::SECOND_AUDIO_LANG, index);
}

uint8_t get_main_subtitle_lang()
{
    return settings_live.get(setting::MAIN_SUBTITLE_LANG);
}

void set_main_subtitle_lang(uint8_t index)
{
    settings_store(setting::MAIN_SUBTITLE_LANG, index);
}

uint8_t get_second_subtitle_lang()
{
    return settings_live.get(setting::SECOND_SUBTITLE_LANG);
}

void set_second_subtitle_lang(uint8_t index)
{
    settings_store(setting::SECOND_SUBTITLE_LANG, index);
}

uint8_t get_teletext_lang()
{
    return settings_live.get(setting::TELETEXT_LANG);
}

void set_teletext_lang(uint8_t index)
{
    settings_store(setting::TELETEXT_LANG, index);
}

// ---- Parental control

uint16_t get_pin_code()
{
    return settings_live.get(setting::PIN);
}

void set_pin_code(uint16_t pin)
{
    settings_store(setting::PIN, pin);
}

uint8_t get_stb_lock()
{
    return get_lock(setting::STB_LOCK);
}

void set_stb_lock(uint8_t on)
{
    set_lock(setting::STB_LOCK, on);
}

uint8_t get_install_lock()
{
    return get_lock(setting::INSTALL_LOCK);
}

void set_install_lock(uint8_t on)
{
    set_lock(setting::INSTALL_LOCK, on);
}

uint8_t get_channel_lock()
{
    return get_lock(setting::CHANNEL_LOCK);
}

void set_channel_lock(uint8_t on)
{
    set_lock(setting::CHANNEL_LOCK, on);
}

uint8_t get_parental_rating()
{
    return settings_live.get(setting::PARENTAL_RATING);
}

// ---- Picture and sound

uint8_t get_aspect_ratio()
{
    return settings_live.get(setting::ASPECT_RATIO);
}

void set_aspect_ratio(uint8_t index)
{
    settings_store(setting::ASPECT_RATIO, index);
}

uint8_t get_aspect_tv_wide()
{
    return settings_live.get(setting::ASPECT_TV_WIDE);
}

uint8_t get_contrast()
{
    return settings_live.get(setting::CONTRAST);
}

void set_contrast(uint8_t level)
{
    // Stored as given; keeping to the documented range is up to the caller, as with the other
    // plain setters.
    settings_store(setting::CONTRAST, level);
}

uint8_t get_video_output()
{
    return settings_live.get(setting::VIDEO_OUTPUT);
}

void set_video_output(uint8_t output)
{
    settings_store(setting::VIDEO_OUTPUT, output);
}

uint8_t get_av_stop_flag()
{
    return settings_live.get(setting::AV_STOP_FLAG);
}

uint8_t get_volume()
{
    return settings_live.get(setting::VOLUME);
}

void set_volume(uint8_t level)
{
    settings_store(setting::VOLUME, level);
}

uint8_t get_dolby_digital()
{
    return settings_live.get(setting::DOLBY_DIGITAL);
}

void set_dolby_digital(uint8_t on)
{
    settings_store(setting::DOLBY_DIGITAL, on);
}

uint8_t get_dvb_subtitling()
{
    // Only bit 0 counts: a stored 2 reads as 0, a stored 3 as 1.
    return settings_live.get(setting::DVB_SUBTITLING) & 1;
}

void set_dvb_subtitling(uint8_t on)
{
    settings_store(setting::DVB_SUBTITLING, on);
}

uint8_t get_banner_timeout()
{
    return settings_live.get(setting::BANNER_TIMEOUT);
}

void set_banner_timeout(uint8_t timeout)
{
    settings_store(setting::BANNER_TIMEOUT, timeout);
}

uint8_t get_key_legend_off()
{
    return settings_live.get(setting::KEY_LEGEND_OFF);
}

uint8_t get_tuner_config()
{
    return settings_live.get(setting::TUNER_CONFIG) & 1;
}

// ---- Power

uint8_t get_power_state()
{
    return settings_live.get(setting::POWER_STATE);
}

void set_power_state(uint8_t state)
{
    settings_store(setting::POWER_STATE, state);
}

uint8_t get_power_on_cfg_a()
{
    return settings_live.get(setting::POWER_ON_CFG_A);
}

void set_power_on_cfg_a(uint8_t value)
{
    settings_store(setting::POWER_ON_CFG_A, value);
}

uint8_t get_power_on_cfg_b()
{
    return settings_live.get(setting::POWER_ON_CFG_B);
}

void set_power_on_cfg_b(uint8_t value)
{
    settings_store(setting::POWER_ON_CFG_B, value);
}

uint8_t get_on_timer_enable()
{
    return settings_live.get(setting::ON_TIMER_ENABLE);
}

void set_on_timer_enable(uint8_t on)
{
    settings_store(setting::ON_TIMER_ENABLE, on);
}

uint8_t get_off_timer_enable()
{
    return settings_live.get(setting::OFF_TIMER_ENABLE);
}

void set_off_timer_enable(uint8_t on)
{
    settings_store(setting::OFF_TIMER_ENABLE, on);
}

uint16_t get_on_timer_time()
{
    return settings_live.get(setting::ON_TIMER_TIME);
}

void set_on_timer_time(uint16_t minutes)
{
    // A time of day runs to 1439 minutes, more than a byte holds. 1439 is 0x059F and is stored as
    // 05 9F.
    settings_store(setting::ON_TIMER_TIME, minutes);
}

uint16_t get_off_timer_time()
{
    return settings_live.get(setting::OFF_TIMER_TIME);
}

void set_off_timer_time(uint16_t minutes)
{
    settings_store(setting::OFF_TIMER_TIME, minutes);
}

// ---- Time

int8_t get_time_offset()
{
    return static_cast<int8_t>(settings_live.get(setting::TIME_OFFSET));
}

void set_time_offset(int8_t minutes)
{
    // The cast keeps the sign extension out of the 32-bit parameter: -30 is passed as 0xE2, not
    // 0xFFFFFFE2. The getter's cast to int8_t restores the sign.
    settings_store(setting::TIME_OFFSET, static_cast<uint8_t>(minutes));
}

uint8_t get_gmt_usage()
{
    return settings_live.get(setting::GMT_USAGE);
}

void set_gmt_usage(uint8_t on)
{
    settings_store(setting::GMT_USAGE, on);
}

uint8_t get_summer_time()
{
    return settings_live.get(setting::SUMMER_TIME);
}

void set_summer_time(uint8_t on)
{
    settings_store(setting::SUMMER_TIME, on);
}

uint8_t get_time_zone()
{
    // Independent of the stored byte: after set_time_zone(4) the EEPROM holds 4 and this still
    // returns 0.
    return 0;
}

void set_time_zone(uint8_t index)
{
    settings_store(setting::TIME_ZONE, index);
}

uint8_t get_front_month_carry()
{
    return settings_live.get(setting::FRONT_MONTH_CARRY) & 1;
}

void set_front_month_carry(uint8_t carry)
{
    // Masked before storing, so 3 is written as 1. The getter masks again because the byte may
    // also come from the EEPROM by a load.
    settings_store(setting::FRONT_MONTH_CARRY, carry & 1);
}

// ---- Software download

uint16_t get_last_ota_check_date()
{
    return settings_live.get(setting::LAST_OTA_CHECK_DATE);
}

void set_last_ota_check_date(uint16_t mjd)
{
    settings_store(setting::LAST_OTA_CHECK_DATE, mjd);
}

uint8_t get_ota_check_flag()
{
    return settings_live.get(setting::OTA_CHECK_FLAG);
}

// ---- Recording

uint8_t get_timeshift_len()
{
    const uint8_t minutes = settings_live.get(setting::TIMESHIFT_LEN);
    // Replaces the value on reading only; the stored byte stays as it is. 254 is still taken as a
    // real length.
    return minutes == 0 || minutes == DB_ERASED ? FALLBACK_TIMESHIFT_MINUTES : minutes;
}

void set_timeshift_len(uint8_t minutes)
{
    settings_store(setting::TIMESHIFT_LEN, minutes);
}

uint8_t get_pvr_list_option()
{
    return settings_live.get(setting::PVR_LIST_OPTION);
}

void set_pvr_list_option(uint8_t option)
{
    settings_store(setting::PVR_LIST_OPTION, option);
}

uint16_t get_hdd_sleep_time()
{
    return settings_live.get(setting::HDD_SLEEP_TIME);
}

void set_hdd_sleep_time(uint16_t minutes)
{
    settings_store(setting::HDD_SLEEP_TIME, minutes);
}

uint8_t get_hdd_idle_count()
{
    // The codes count 5 s steps up to 20 minutes, then half hours.
    constexpr unsigned STEPS_PER_MINUTE = 12;
    constexpr unsigned SHORTEST_MINUTES = 10;
    constexpr unsigned LAST_FINE_MINUTES = 20;
    constexpr unsigned COARSE_STEP_MINUTES = 30;

    const unsigned minutes = get_hdd_sleep_time();
    // Zero has to be caught first, or the minimum below would turn it into 10 minutes.
    if (minutes == 0)
        return 0;
    // Raises short times to the minimum: 5 minutes become 10 * 12 = 120, while 11 give 132 and 20
    // give 240, the last code in 5 s steps.
    if (minutes <= LAST_FINE_MINUTES)
        return static_cast<uint8_t>(std::max(minutes, SHORTEST_MINUTES) * STEPS_PER_MINUTE);
    // Counts on from 240, and the division rounds down: 21 minutes give 240 + 0, the same as 20
    // minutes; 60 give 242 and 300 give 250.
    return static_cast<uint8_t>(LAST_FINE_MINUTES * STEPS_PER_MINUTE +
                                minutes / COARSE_STEP_MINUTES);
}
