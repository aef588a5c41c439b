// The current channel, the last channels, and the walk through the list view that zapping makes.
//
// Channels are table indexes, 0xFFFF is none. "Saves" means a write to the EEPROM, as in
// settings.h; the satellite record reaches the flash with the next save of the database.
#pragma once

#include <cstdint>

uint16_t get_cur_ch_index();
/// Makes the channel and its satellite current, saves both, and notes the channel as the
/// satellite's last of its kind. Returns 1, or 0 when the current satellite is not valid.
int set_cur_ch_index(uint16_t ch);
/// The same without saving.
int set_cur_ch_index_temp(uint16_t ch);
/// Sets and saves the current channel and nothing else.
void set_cur_ch_index_only(uint16_t ch);
/// Sets and saves the second current channel, which nothing reads.
void set_second_cur_ch_index(uint16_t ch);

/// The live tuner's satellite. Without a live tuner: tuner A's, and the setter does nothing.
uint8_t get_cur_sat();
void set_cur_sat(uint8_t sat);

/// The setters save the channel and also note it in the current satellite, when that is valid.
uint16_t db_get_last_tv_ch();
void db_set_last_tv_ch(uint16_t ch);
uint16_t db_get_last_radio_ch();
void db_set_last_radio_ch(uint16_t ch);
/// The current satellite's; 0xFFFF when it is not valid.
uint16_t get_sat_last_tv_ch();
uint16_t get_sat_last_radio_ch();

/// The group key of the entry that the user zapped to, for a channel that is listed several times.
uint16_t get_cur_list_group();
void set_cur_list_group(uint16_t key);

uint16_t db_get_first_list_channel();

/// The entry after or before a channel (by default the current one), wrapping at the ends. 0xFFFF
/// gives the first entry; a channel that is not in the view is returned as it is.
uint16_t db_get_next_list_channel();
uint16_t db_get_prev_list_channel();
uint16_t db_get_next_list_channel_of(uint16_t ch);
uint16_t db_get_prev_list_channel_of(uint16_t ch);

/// The same from the entry that holds the current channel under the current group key; `position`
/// gets the result's place. Without such an entry: the current channel, and 0xFFFF.
uint16_t db_get_next_list_channel_grp(uint16_t *position);
uint16_t db_get_prev_list_channel_grp(uint16_t *position);
