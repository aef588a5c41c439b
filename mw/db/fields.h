// The fields of single channel, transponder and satellite records, in the mirrors only.
//
// A null output is skipped. A channel index beyond the table reads as a deleted channel and is not
// written; a transponder index beyond the table leaves every output as it was.
#pragma once

#include "mw/db/flash_records.h"

// ---- Channels

/// Also true for an index at or above MaxCh.
bool db_is_tv_channel(uint16_t ch);
/// Whether the record is below MaxCh and in use; `ch` is taken modulo the table's capacity.
bool db_is_valid_channel(uint16_t ch);
bool db_is_scrambled(uint16_t ch);
uint8_t db_get_channel_sat_index(uint16_t ch);
/// DB_NONE beyond the table.
uint16_t db_get_channel_tp_index(uint16_t ch);
/// The mask of the channel's CA systems.
uint16_t db_get_channel_cas_id(uint16_t ch);
/// The name inside the record; null at or above MaxCh. Read at most 25 characters: a damaged record
/// has no terminator.
const char *db_get_channel_name(uint16_t ch);

void db_get_channel_info(uint16_t ch, uint16_t *tp, uint16_t *program_number, uint16_t *video_pid,
                         uint16_t *audio_pid, uint16_t *pcr_pid, uint8_t *digital, uint8_t *tv,
                         uint8_t *audio_by_user, uint8_t *audio_index, uint8_t *video_index,
                         uint8_t *sub_by_user, uint8_t *sub_index, uint8_t *dvbsub_index,
                         uint8_t *stereo_mode, uint8_t *service_type, uint8_t *vol_offset);

/// What a setter does with the flag that says the user chose the stream.
constexpr uint8_t DB_SELECT_KEEP = 0;
constexpr uint8_t DB_SELECT_BY_USER = 1;
constexpr uint8_t DB_SELECT_AUTOMATIC = 2; ///< clears it; audio only

void db_get_channel_audio(uint16_t ch, uint16_t *pid, uint8_t *by_user, uint8_t *index,
                          uint8_t *stereo_mode);
/// Does nothing unless `index` is 0-4, `stereo_mode` 0-3 and `mode` one of the three above.
void db_set_channel_audio(uint16_t ch, uint16_t pid, uint8_t mode, uint8_t index,
                          uint8_t stereo_mode);
void db_set_channel_stereo_mode(uint16_t ch, uint8_t stereo_mode);
void db_set_channel_video(uint16_t ch, uint16_t pid, uint8_t index);
void db_set_channel_pcr_pid(uint16_t ch, uint16_t pid);
/// Teletext subtitles: an index of 7 bits.
void db_get_channel_sub_sel(uint16_t ch, uint8_t *by_user, uint8_t *index);
void db_set_channel_sub_sel(uint16_t ch, uint8_t mode, uint8_t index);
/// DVB subtitles: an index of 3 bits.
void db_get_channel_dvbsub_sel(uint16_t ch, uint8_t *by_user, uint8_t *index);
void db_set_channel_dvbsub_sel(uint16_t ch, uint8_t mode, uint8_t index);

/// Volume offsets are 0-15; the output level is the master volume + the offset in force - 7.
void db_set_channel_vol_offset(uint16_t ch, uint8_t offset);
/// Makes the channel's offset the one in force and returns it.
uint8_t db_apply_channel_vol_offset(uint16_t ch);
uint8_t get_cur_vol_offset();
void set_cur_vol_offset(uint8_t offset);

/// Gives both tuners the channels of tuner A (mode 0), of tuner B (1) or all channels (2).
void db_copy_tuner_channels(int mode);

// ---- Transponders

/// 255 for one that is not valid or beyond the table.
uint8_t db_get_tp_sat_index(uint16_t tp);
void db_get_tp_freq_sr_mod(uint16_t tp, uint32_t *frequency, uint16_t *symbol_rate,
                           uint8_t *modulation);
/// 0xFFFF beyond the table.
uint16_t db_get_tp_onid(uint16_t tp);
uint16_t db_get_tp_tsid(uint16_t tp);
void db_get_tp_info(uint16_t tp, uint32_t *frequency, uint16_t *symbol_rate, uint8_t *polarisation,
                    uint8_t *sat, uint16_t *version_word, uint8_t *reserved, uint8_t *tuning_flag,
                    uint8_t *modulation, uint16_t *ts_id, uint16_t *original_network_id,
                    uint16_t *network_id, uint16_t *bouquet_id);

/// The tuning parameters of a tune request.
struct db_tuning_area : db_record<db_tuning_area, 20> {
};

namespace db_tuning
{
constexpr db_tuning_area::u32 FREQUENCY{0};
constexpr db_tuning_area::u16 SYMBOL_RATE{8};
constexpr db_tuning_area::u16 VERSION_WORD{10};
constexpr db_tuning_area::u8 POLARISATION{12};
constexpr db_tuning_area::u8 SAT{13};
constexpr db_tuning_area::u8 RESERVED{14};
constexpr db_tuning_area::u8 TUNING_FLAG{15};
constexpr db_tuning_area::u8 MODULATION{18};
} // namespace db_tuning

/// Fills those fields and leaves the other bytes.
void db_get_tp_tune_info(uint16_t tp, db_tuning_area *area);

// ---- Satellites

constexpr uint8_t db_get_cable_sat_index()
{
    return DB_CABLE_SAT;
}

constexpr uint8_t db_get_cable_sat_index2()
{
    return DB_CABLE_SAT;
}

struct db_lnb_set {
    uint16_t low_osc, high_osc; ///< MHz, 15 bits
    uint8_t low_flag, high_flag;
    uint8_t param4_a, param4_b; ///< 4 bits each
    uint8_t param3_a, param3_b; ///< 3 bits each
    uint8_t flag;
    uint8_t param8;      ///< at most 16 in a valid record
    uint8_t shared_flag; ///< one for both sets
};

constexpr uint8_t DB_LNB_SET_1 = 1;
constexpr uint8_t DB_LNB_SET_2 = 2;
constexpr uint8_t DB_LNB_BOTH_SETS = 3;

/// Reads set 2 in that mode, else set 1. Both calls ignore a satellite beyond the table.
void db_get_sat_lnb(uint8_t sat, uint8_t mode, db_lnb_set *lnb);
void db_set_sat_lnb(uint8_t sat, uint8_t mode, const db_lnb_set &lnb);

// ---- Questions that have one answer on a cable receiver

constexpr int db_stub_zero2()
{
    return 0;
}

constexpr uint16_t db_stub_ffff()
{
    return DB_NONE;
}

constexpr uint16_t db_stub_ffff2()
{
    return DB_NONE;
}
