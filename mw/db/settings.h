// The user's and the system's settings.
//
// A getter returns the live value; any level. A setter changes the live value and writes the
// field's bytes to the EEPROM at once: task level, blocks for 5-10 ms, reports no write error.
// The current and last channels, which are settings too, are in zapping.h.
#pragma once

#include <cstdint>

/// The value of both markers in a sound block, and of a lock that is on.
constexpr uint8_t SETTINGS_MARK = 'G';

/// Reads the block from the EEPROM and sets the live values. After -1 they are unchanged.
int settings_load();
/// Packs all live values, with the tables' counts, and writes the whole block. 0 or -1.
int settings_save_all();

uint8_t settings_get_valid_mark();
uint8_t settings_get_first_start_mark();
/// Loads the debug switches from the EEPROM and returns their low byte. Task level.
uint8_t settings_get_debug_flags();
/// Called by the screens after they changed the time settings.
inline void settings_time_hook(uint8_t = 0) {}

// ---- Languages

/// 0 English, 1 German, 2 Czech, 3 Slovak.
uint8_t get_menu_language();
void set_menu_language(uint8_t language);

/// Indexes into the ISO 639-2 code table; 0 is none.
uint8_t get_main_audio_lang();
void set_main_audio_lang(uint8_t index);
uint8_t get_second_audio_lang();
void set_second_audio_lang(uint8_t index);
uint8_t get_main_subtitle_lang();
void set_main_subtitle_lang(uint8_t index);
uint8_t get_second_subtitle_lang();
void set_second_subtitle_lang(uint8_t index);
uint8_t get_teletext_lang();
void set_teletext_lang(uint8_t index);

// ---- Parental control

/// 0-9999. Never print it.
uint16_t get_pin_code();
void set_pin_code(uint16_t pin);

/// 1 on, 0 off; the setters take any non-zero value as on.
uint8_t get_stb_lock();
void set_stb_lock(uint8_t on);
uint8_t get_install_lock();
void set_install_lock(uint8_t on);
uint8_t get_channel_lock();
void set_channel_lock(uint8_t on);

/// The age limit in years.
uint8_t get_parental_rating();

// ---- Picture and sound

/// 0 4:3 centre, 1 4:3 letterbox, 2 4:3 full, 3 16:9 full.
uint8_t get_aspect_ratio();
void set_aspect_ratio(uint8_t index);
/// Non-zero for a wide-screen TV, which is offered three formats instead of four.
uint8_t get_aspect_tv_wide();
/// 0-10.
uint8_t get_contrast();
void set_contrast(uint8_t level);
/// 0 or 1.
uint8_t get_video_output();
void set_video_output(uint8_t output);
/// 0 lets a stop of the live video blank the video plane.
uint8_t get_av_stop_flag();
/// 0-64.
uint8_t get_volume();
void set_volume(uint8_t level);
uint8_t get_dolby_digital();
void set_dolby_digital(uint8_t on);
uint8_t get_dvb_subtitling();
void set_dvb_subtitling(uint8_t on);
/// 1-10.
uint8_t get_banner_timeout();
void set_banner_timeout(uint8_t timeout);
/// 1 switches all key-legend rows off.
uint8_t get_key_legend_off();
/// 0 separate inputs, 1 loop-through.
uint8_t get_tuner_config();

// ---- Power

/// Kept over a loss of power: 1 on, 0 standby.
uint8_t get_power_state();
void set_power_state(uint8_t state);
/// Handed to the power-on hook.
uint8_t get_power_on_cfg_a();
void set_power_on_cfg_a(uint8_t value);
uint8_t get_power_on_cfg_b();
void set_power_on_cfg_b(uint8_t value);

uint8_t get_on_timer_enable();
void set_on_timer_enable(uint8_t on);
uint8_t get_off_timer_enable();
void set_off_timer_enable(uint8_t on);
/// Minutes after midnight.
uint16_t get_on_timer_time();
void set_on_timer_time(uint16_t minutes);
uint16_t get_off_timer_time();
void set_off_timer_time(uint16_t minutes);

// ---- Time

/// The user's offset, -59 to 59 minutes.
int8_t get_time_offset();
void set_time_offset(int8_t minutes);
/// 1: the local time follows the broadcast time.
uint8_t get_gmt_usage();
void set_gmt_usage(uint8_t on);
uint8_t get_summer_time();
void set_summer_time(uint8_t on);
/// The zone is stored, but only zone 0 is offered and returned.
uint8_t get_time_zone();
void set_time_zone(uint8_t index);
/// 1 while the front panel's clock runs one month behind. Only bit 0 is kept.
uint8_t get_front_month_carry();
void set_front_month_carry(uint8_t carry);

// ---- Software download

/// MJD; 0xFFFF before the first check.
uint16_t get_last_ota_check_date();
void set_last_ota_check_date(uint16_t mjd);
uint8_t get_ota_check_flag();

// ---- Recording

/// Minutes; a stored 0 or 255 reads as 60.
uint8_t get_timeshift_len();
void set_timeshift_len(uint8_t minutes);
/// The sort order of the recorded-file list.
uint8_t get_pvr_list_option();
void set_pvr_list_option(uint8_t option);
/// Minutes; 0 keeps the disk running.
uint16_t get_hdd_sleep_time();
void set_hdd_sleep_time(uint16_t minutes);
/// The sleep time as an ATA standby-timer code.
uint8_t get_hdd_idle_count();
