// The records of the service database and their places in the flash.
//
// The layouts are those of a satellite receiver: every cable transponder and channel is filed under
// satellite 99, and the LNB fields are carried but not used.
#pragma once

#include "mw/db/record.h"

constexpr uint16_t DB_CHANNEL_CAPACITY = 2978;
constexpr uint16_t DB_TP_CAPACITY = 1638;
constexpr uint8_t DB_SAT_CAPACITY = 100;
constexpr uint16_t DB_NETWORK_NAME_CAPACITY = 256;

/// No channel, no transponder, no list position or no group key.
constexpr uint16_t DB_NONE = 0xFFFF;
constexpr uint16_t DB_NO_PID = 0x1FFF;
constexpr uint8_t DB_CABLE_SAT = 99;

/// The kinds of channel.
constexpr uint8_t DB_KIND_RADIO = 0;
constexpr uint8_t DB_KIND_TV = 1;

/// The live tuner ids, which are also the bits of a channel's tuner mask.
constexpr uint8_t DB_TUNER_A = 1;
constexpr uint8_t DB_TUNER_B = 2;

enum qam_modulation_code : uint8_t { QAM_16, QAM_32, QAM_64, QAM_128, QAM_256 };

// ---- Channels

struct db_channel_rec : db_record<db_channel_rec, 44> {
};

namespace db_ch
{
constexpr db_channel_rec::u8 DIGITAL{0, 7, 1};
constexpr db_channel_rec::u8 KIND{0, 6, 1};
constexpr db_channel_rec::u8 IN_USE{0, 5, 1}; ///< 0: deleted, and gone at the next compress
constexpr db_channel_rec::u8 LOCKED{0, 4, 1};
constexpr db_channel_rec::u8 SKIPPED{0, 3, 1};
constexpr db_channel_rec::u8 EDIT_MARK{0, 2, 1};
constexpr db_channel_rec::u8 TUNER_MASK{0, 0, 2};
constexpr db_channel_rec::u8 SCRAMBLED{1, 7, 1};
constexpr db_channel_rec::u8 SAT{1, 0, 7};
constexpr db_channel_rec::u8 FAV_MASK{2}; ///< bit n: member of favourite group n of its kind
constexpr db_channel_rec::u8 AUDIO_BY_USER{3, 7, 1};
constexpr db_channel_rec::u8 AUDIO_INDEX{3, 3, 4};
constexpr db_channel_rec::u8 VIDEO_INDEX{3, 0, 3};
constexpr db_channel_rec::u8 VOL_OFFSET{4, 4, 4};
constexpr db_channel_rec::u16 TP{4, 0, 12};
constexpr db_channel_rec::u8 SERVICE_TYPE{6, 5, 3}; ///< 1 TV, 2 radio
constexpr db_channel_rec::u16 VIDEO_PID{6, 0, 13};
constexpr db_channel_rec::u8 DVBSUB_BY_USER{8, 7, 1};
constexpr db_channel_rec::u8 STEREO_MODE{8, 5, 2};
constexpr db_channel_rec::u16 AUDIO_PID{8, 0, 13};
constexpr db_channel_rec::u8 DVBSUB_INDEX{10, 5, 3};
constexpr db_channel_rec::u16 PCR_PID{10, 0, 13};
constexpr db_channel_rec::u16 PROGRAM{12};
constexpr db_channel_rec::u16 CA_MASK{14}; ///< one bit per CA system; 0 for a free service
constexpr db_channel_rec::u8 NETWORK{16};  ///< index of the network name; 0 is "None"
constexpr db_channel_rec::u8 SUB_BY_USER{17, 7, 1};
constexpr db_channel_rec::u8 SUB_INDEX{17, 0, 7};
constexpr db_channel_rec::text NAME{18, 25};
constexpr db_channel_rec::u8 NAME_END{43}; ///< 0
} // namespace db_ch

/// The volume offset that leaves the master volume as it is.
constexpr uint8_t DB_NEUTRAL_VOL_OFFSET = 7;

/// Whether the record ends its table, as an erased one does.
constexpr bool db_is_end_marker(const db_channel_rec &rec)
{
    return rec.get(db_ch::VIDEO_PID) == DB_NO_PID && rec.get(db_ch::AUDIO_PID) == DB_NO_PID &&
           rec.get(db_ch::PROGRAM) == DB_NONE;
}

// ---- Transponders

struct db_tp_rec : db_record<db_tp_rec, 20> {
};

namespace db_tp
{
constexpr db_tp_rec::u32 FREQUENCY{0};   ///< kHz
constexpr db_tp_rec::u16 SYMBOL_RATE{4}; ///< kS/s
constexpr db_tp_rec::u16 VERSION_WORD{6};
constexpr db_tp_rec::u8 NIT_VERSION{7}; ///< the low byte of the version word
constexpr db_tp_rec::u8 RESERVED{8};
constexpr db_tp_rec::u8 SAT{9};
constexpr db_tp_rec::u8 VALID{10, 7, 1};
constexpr db_tp_rec::u8 POLARISATION{10, 6, 1};
constexpr db_tp_rec::u8 TUNING_FLAG{10, 5, 1};
constexpr db_tp_rec::u8 LOCK_STATUS{10, 1, 1};
constexpr db_tp_rec::u8 MARK{10, 0, 1};
constexpr db_tp_rec::u8 MODULATION{11}; ///< qam_modulation_code
constexpr db_tp_rec::u16 TS_ID{12};
constexpr db_tp_rec::u16 ORIGINAL_NETWORK_ID{14};
constexpr db_tp_rec::u16 NETWORK_ID{16};
constexpr db_tp_rec::u16 BOUQUET_ID{18};
} // namespace db_tp

constexpr bool db_is_end_marker(const db_tp_rec &rec)
{
    const uint32_t frequency = rec.get(db_tp::FREQUENCY);
    const uint16_t symbol_rate = rec.get(db_tp::SYMBOL_RATE);
    return (frequency == 0 && symbol_rate == 0) ||
           (frequency == UINT32_MAX && symbol_rate == UINT16_MAX);
}

// ---- Satellites

struct db_sat_rec : db_record<db_sat_rec, 40> {
};

namespace db_sat
{
/// The fields of one LNB set. Oscillators are in MHz.
struct lnb_fields {
    db_sat_rec::u16 low_osc, high_osc;
    db_sat_rec::u8 low_flag, high_flag, param4_a, param4_b, param3_a, param3_b, flag, param8;
};

/// A set is six bytes at `base` and one byte elsewhere.
constexpr lnb_fields lnb_at(uint16_t base, uint16_t param8)
{
    const auto at = [base](int offset) { return static_cast<uint16_t>(base + offset); };
    return {
        .low_osc{at(0), 1, 15},
        .high_osc{at(2), 1, 15},
        .low_flag{at(1), 0, 1},
        .high_flag{at(3), 0, 1},
        .param4_a{at(4), 4, 4},
        .param4_b{at(4), 0, 4},
        .param3_a{at(5), 5, 3},
        .param3_b{at(5), 2, 3},
        .flag{at(5), 1, 1},
        .param8{param8},
    };
}

constexpr db_sat_rec::u16 POSITION{0}; ///< 0.1 degree east
constexpr db_sat_rec::u16 RESERVED_WORDS[] = {{4}, {6}, {8}};
constexpr lnb_fields LNB_1 = lnb_at(10, 16);
constexpr lnb_fields LNB_2 = lnb_at(18, 17);
constexpr db_sat_rec::u8 LNB_1_SPARE{15, 0, 1};
constexpr db_sat_rec::u8 LNB_SHARED_FLAG{23, 0, 1};
constexpr db_sat_rec::u16 LAST_RADIO_CH{24};
constexpr db_sat_rec::u16 LAST_TV_CH{26};
constexpr db_sat_rec::u8 VALID{28, 7, 1};
constexpr db_sat_rec::u8 SEARCHED{28, 6, 1}; ///< a channel was stored under this satellite
constexpr db_sat_rec::u8 RESERVED_FLAGS{28, 1, 5};
constexpr db_sat_rec::u8 CABLE_FLAG{28, 0, 1}; ///< set by the defaults in satellite 99 only
constexpr db_sat_rec::u8 DEFAULT_VALUE{29};
constexpr db_sat_rec::text NAME{30, 10};
constexpr db_sat_rec::u8 NAME_END{39}; ///< 0
} // namespace db_sat

constexpr bool db_is_end_marker(const db_sat_rec &rec)
{
    constexpr uint16_t ERASED_OSC = 0x7FFF;
    const uint16_t position = rec.get(db_sat::POSITION);
    const uint16_t low = rec.get(db_sat::LNB_1.low_osc);
    const uint16_t high = rec.get(db_sat::LNB_1.high_osc);
    return (position == 0 && low == 0 && high == 0) ||
           (position == UINT16_MAX && low == ERASED_OSC && high == ERASED_OSC);
}

// ---- Network names

struct db_network_name : db_record<db_network_name, 16> {
};

namespace db_net
{
constexpr db_network_name::text NAME{0, 15};
constexpr db_network_name::u8 NAME_END{15}; ///< 0
} // namespace db_net

/// Entry 0 of a sound table.
constexpr char DB_NO_NETWORK_NAME[] = "None";

constexpr bool db_is_end_marker(const db_network_name &rec)
{
    return rec.bytes[0] == 0 || rec.bytes[0] == DB_ERASED;
}

// ---- Favourite groups

constexpr uint8_t DB_FAV_KINDS = 4; ///< only the radio and the TV kind are used
constexpr uint8_t DB_FAV_GROUPS = 8;
constexpr uint16_t DB_FAV_SLOTS = 248;

struct db_fav_group : db_record<db_fav_group, 512> {
};

namespace db_fav
{
constexpr db_fav_group::text NAME{0, 15}; ///< a name of 15 characters has no terminator
constexpr db_fav_group::u8 FLAGS{15};

/// A channel index; the first DB_NONE ends the list.
constexpr db_fav_group::u16 slot(unsigned n)
{
    return {static_cast<uint16_t>(16 + 2 * n)};
}
} // namespace db_fav

// ---- The flash map

constexpr uint32_t DB_BLOCK_BYTES = 0x10000;
constexpr uint32_t DB_CHANNEL_ADDRESS = 0x7FFC0000;
constexpr uint32_t DB_TABLE_ADDRESS = 0x7FFE0000;
constexpr uint32_t DB_BACKUP_ADDRESS = 0x7FF80000; ///< a copy of the table block

/// The two channel blocks. They have no backup, and record 1489 lies in both.
struct db_channel_blocks {
    db_channel_rec records[DB_CHANNEL_CAPACITY];
    uint8_t unused[40];
};

/// The table block without its last 8 KB, which are written as erased.
struct db_table_block {
    db_tp_rec tps[DB_TP_CAPACITY];
    uint8_t unused_after_tps[8];
    db_sat_rec sats[DB_SAT_CAPACITY];
    uint8_t unused_after_sats[96];
    db_network_name network_names[DB_NETWORK_NAME_CAPACITY];
    db_fav_group favourites[DB_FAV_KINDS][DB_FAV_GROUPS];
};

static_assert(sizeof(db_channel_blocks) == 2 * DB_BLOCK_BYTES);
static_assert(offsetof(db_table_block, sats) == 0x8000);
static_assert(offsetof(db_table_block, network_names) == 0x9000);
static_assert(offsetof(db_table_block, favourites) == 0xA000);
static_assert(sizeof(db_table_block) == 0xE000);
