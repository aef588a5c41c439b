// The fields of single channel, transponder and satellite records.
#include "mw/db/fields.h"

#include "mw/db/tables.h"

namespace
{

// Stricter than the record, whose 4-bit field could hold up to 15.
constexpr uint8_t MAX_AUDIO_INDEX = 4;
constexpr uint8_t MAX_STEREO_MODE = 3;
// Can't be mistaken for a satellite, as the table's indices end at 99.
constexpr uint8_t NO_SAT = 255;

// The one offset in force, whichever channel it came from. It is separate from the channel
// records: storing an offset in a record does not change it until db_apply_channel_vol_offset() is
// called. It starts neutral, so the output level equals the master volume until then.
uint8_t cur_vol_offset = DB_NEUTRAL_VOL_OFFSET;

// Serves both subtitle kinds; the caller passes the pair of fields to write. The index is always
// stored, but the flag is only ever set, and only in mode DB_SELECT_BY_USER. Any other mode leaves
// it, so an earlier choice by the user stays marked.
void select_subtitle(uint16_t ch, uint8_t mode, db_channel_rec::u8 by_user_field,
                     db_channel_rec::u8 index_field, uint8_t index)
{
    db_channel_rec &rec = db_edit_channel(ch);
    rec.set(index_field, index);
    if (mode == DB_SELECT_BY_USER)
        rec.set(by_user_field, 1);
}

// Writes one complete set, chosen by `fields`. The caller has already checked the satellite index.
void store_lnb(db_sat_rec &sat, const db_sat::lnb_fields &fields, const db_lnb_set &lnb)
{
    sat.set(fields.low_osc, lnb.low_osc);
    sat.set(fields.high_osc, lnb.high_osc);
    sat.set(fields.low_flag, lnb.low_flag);
    sat.set(fields.high_flag, lnb.high_flag);
    sat.set(fields.param4_a, lnb.param4_a);
    sat.set(fields.param4_b, lnb.param4_b);
    sat.set(fields.param3_a, lnb.param3_a);
    sat.set(fields.param3_b, lnb.param3_b);
    sat.set(fields.flag, lnb.flag);
    sat.set(fields.param8, lnb.param8);
    // This bit exists once per satellite, so storing either set changes it for the other as well.
    sat.set(db_sat::LNB_SHARED_FLAG, lnb.shared_flag);
}

} // namespace

// ---- Channels

bool db_is_tv_channel(uint16_t ch)
{
    // The bound is tested first, so the end marker at MaxCh is not read for its kind. A deleted
    // channel below MaxCh still reports the kind in its record.
    return ch >= db_counts.channels || db_channel(ch).get(db_ch::KIND) == DB_KIND_TV;
}

bool db_is_valid_channel(uint16_t ch)
{
    // An index past the capacity wraps round instead of failing: 2983 asks about channel 5, and
    // DB_NONE (65535) about channel 19.
    ch %= DB_CHANNEL_CAPACITY;
    return ch < db_counts.channels && db_channel(ch).get(db_ch::IN_USE);
}

bool db_is_scrambled(uint16_t ch)
{
    return db_channel(ch).get(db_ch::SCRAMBLED);
}

uint8_t db_get_channel_sat_index(uint16_t ch)
{
    return db_channel(ch).get(db_ch::SAT);
}

uint16_t db_get_channel_tp_index(uint16_t ch)
{
    // The bound is tested here because the TP field has 12 bits and could never yield DB_NONE by
    // itself.
    return ch < DB_CHANNEL_CAPACITY ? db_channel(ch).get(db_ch::TP) : DB_NONE;
}

uint16_t db_get_channel_cas_id(uint16_t ch)
{
    return db_channel(ch).get(db_ch::CA_MASK);
}

// The pointer leads into the mirror, so the text changes with the record. Copy it if it must
// outlast an edit of the table.
const char *db_get_channel_name(uint16_t ch)
{
    // Record MaxCh is the end marker, whose name has no terminator.
    return ch < db_counts.channels ? db_channel(ch).get(db_ch::NAME).data() : nullptr;
}

// Collects the plain fields itself and leaves audio and subtitles to their own getters, so a
// change there shows up here too. It doesn't test IN_USE: a deleted channel still gives its old
// values.
void db_get_channel_info(uint16_t ch, uint16_t *tp, uint16_t *program_number, uint16_t *video_pid,
                         uint16_t *audio_pid, uint16_t *pcr_pid, uint8_t *digital, uint8_t *tv,
                         uint8_t *audio_by_user, uint8_t *audio_index, uint8_t *video_index,
                         uint8_t *sub_by_user, uint8_t *sub_index, uint8_t *dvbsub_index,
                         uint8_t *stereo_mode, uint8_t *service_type, uint8_t *vol_offset)
{
    const db_channel_rec &rec = db_channel(ch);
    db_output(tp, rec.get(db_ch::TP));
    db_output(program_number, rec.get(db_ch::PROGRAM));
    db_output(video_pid, rec.get(db_ch::VIDEO_PID));
    db_output(video_index, rec.get(db_ch::VIDEO_INDEX));
    db_output(pcr_pid, rec.get(db_ch::PCR_PID));
    db_output(digital, rec.get(db_ch::DIGITAL));
    db_output(tv, rec.get(db_ch::KIND));
    db_output(service_type, rec.get(db_ch::SERVICE_TYPE));
    db_output(vol_offset, rec.get(db_ch::VOL_OFFSET));
    db_get_channel_audio(ch, audio_pid, audio_by_user, audio_index, stereo_mode);
    db_get_channel_sub_sel(ch, sub_by_user, sub_index);
    // This call has no output for the user flag of DVB subtitles, so that one is skipped.
    db_get_channel_dvbsub_sel(ch, nullptr, dvbsub_index);
}

void db_get_channel_audio(uint16_t ch, uint16_t *pid, uint8_t *by_user, uint8_t *index,
                          uint8_t *stereo_mode)
{
    const db_channel_rec &rec = db_channel(ch);
    db_output(pid, rec.get(db_ch::AUDIO_PID));
    db_output(by_user, rec.get(db_ch::AUDIO_BY_USER));
    db_output(index, rec.get(db_ch::AUDIO_INDEX));
    db_output(stereo_mode, rec.get(db_ch::STEREO_MODE));
}

void db_set_channel_audio(uint16_t ch, uint16_t pid, uint8_t mode, uint8_t index,
                          uint8_t stereo_mode)
{
    // All arguments are checked before the record is touched, so a bad index or mode also leaves
    // the PID unchanged.
    if (index > MAX_AUDIO_INDEX || mode > DB_SELECT_AUTOMATIC || stereo_mode > MAX_STEREO_MODE)
        return;
    db_channel_rec &rec = db_edit_channel(ch);
    rec.set(db_ch::AUDIO_PID, pid);
    rec.set(db_ch::AUDIO_INDEX, index);
    rec.set(db_ch::STEREO_MODE, stereo_mode);
    // Mode 1 stores 1 and mode 2 stores 0; mode 0 keeps whatever flag the record has.
    if (mode != DB_SELECT_KEEP)
        rec.set(db_ch::AUDIO_BY_USER, mode == DB_SELECT_BY_USER);
}

void db_set_channel_stereo_mode(uint16_t ch, uint8_t stereo_mode)
{
    db_edit_channel(ch).set(db_ch::STEREO_MODE, stereo_mode);
}

void db_set_channel_video(uint16_t ch, uint16_t pid, uint8_t index)
{
    db_channel_rec &rec = db_edit_channel(ch);
    rec.set(db_ch::VIDEO_PID, pid);
    rec.set(db_ch::VIDEO_INDEX, index);
}

void db_set_channel_pcr_pid(uint16_t ch, uint16_t pid)
{
    db_edit_channel(ch).set(db_ch::PCR_PID, pid);
}

void db_get_channel_sub_sel(uint16_t ch, uint8_t *by_user, uint8_t *index)
{
    db_output(by_user, db_channel(ch).get(db_ch::SUB_BY_USER));
    db_output(index, db_channel(ch).get(db_ch::SUB_INDEX));
}

void db_set_channel_sub_sel(uint16_t ch, uint8_t mode, uint8_t index)
{
    select_subtitle(ch, mode, db_ch::SUB_BY_USER, db_ch::SUB_INDEX, index);
}

void db_get_channel_dvbsub_sel(uint16_t ch, uint8_t *by_user, uint8_t *index)
{
    db_output(by_user, db_channel(ch).get(db_ch::DVBSUB_BY_USER));
    db_output(index, db_channel(ch).get(db_ch::DVBSUB_INDEX));
}

void db_set_channel_dvbsub_sel(uint16_t ch, uint8_t mode, uint8_t index)
{
    select_subtitle(ch, mode, db_ch::DVBSUB_BY_USER, db_ch::DVBSUB_INDEX, index);
}

// Changes only the record; the offset in force stays until the channel's offset is applied.
void db_set_channel_vol_offset(uint16_t ch, uint8_t offset)
{
    db_edit_channel(ch).set(db_ch::VOL_OFFSET, offset);
}

uint8_t db_apply_channel_vol_offset(uint16_t ch)
{
    // Replaces whatever set_cur_vol_offset() put in force. With offset 10 and master volume 20 the
    // output level becomes 20 + 10 - 7 = 23.
    cur_vol_offset = db_channel(ch).get(db_ch::VOL_OFFSET);
    return cur_vol_offset;
}

uint8_t get_cur_vol_offset()
{
    return cur_vol_offset;
}

// Leaves the channel's record alone, so the value is lost at the next
// db_apply_channel_vol_offset().
void set_cur_vol_offset(uint8_t offset)
{
    cur_vol_offset = offset;
}

void db_copy_tuner_channels(int mode)
{
    constexpr int FROM_A = 0, FROM_B = 1, ALL = 2;

    // The span ends at MaxCh, so the end marker behind the last channel is not changed.
    for (db_channel_rec &rec : std::span(db_channels.records, db_counts.channels)) {
        // A mask, not a tuner number: a channel of both tuners has 3 and is chosen in mode 0 as
        // well as in mode 1. Mode 2 also takes a channel whose mask is 0, and an unknown mode
        // chooses none.
        const uint8_t tuners = rec.get(db_ch::TUNER_MASK);
        const bool chosen = (mode == FROM_A && (tuners & DB_TUNER_A)) ||
                            (mode == FROM_B && (tuners & DB_TUNER_B)) || mode == ALL;
        // Deleted channels keep their mask.
        if (chosen && rec.get(db_ch::IN_USE))
            rec.set(db_ch::TUNER_MASK, DB_TUNER_A | DB_TUNER_B);
    }
}

// ---- Transponders

uint8_t db_get_tp_sat_index(uint16_t tp)
{
    // The index is tested before the table is read. Of the transponder getters here, only this one
    // looks at VALID; the others return the fields of an invalid record as they stand.
    if (tp >= DB_TP_CAPACITY || !db_tables.tps[tp].get(db_tp::VALID))
        return NO_SAT;
    return db_tables.tps[tp].get(db_tp::SAT);
}

void db_get_tp_freq_sr_mod(uint16_t tp, uint32_t *frequency, uint16_t *symbol_rate,
                           uint8_t *modulation)
{
    // Also catches what db_get_channel_tp_index() can return: DB_NONE, or a 12-bit value of up to
    // 4095 from a damaged channel, where the table has 1638 records.
    if (tp >= DB_TP_CAPACITY)
        return;
    const db_tp_rec &rec = db_tables.tps[tp];
    db_output(frequency, rec.get(db_tp::FREQUENCY));
    db_output(symbol_rate, rec.get(db_tp::SYMBOL_RATE));
    db_output(modulation, rec.get(db_tp::MODULATION));
}

uint16_t db_get_tp_onid(uint16_t tp)
{
    // The field is a full 16 bits wide, so a stored 0xFFFF looks the same to the caller as an
    // index beyond the table.
    return tp < DB_TP_CAPACITY ? db_tables.tps[tp].get(db_tp::ORIGINAL_NETWORK_ID) : DB_NONE;
}

uint16_t db_get_tp_tsid(uint16_t tp)
{
    return tp < DB_TP_CAPACITY ? db_tables.tps[tp].get(db_tp::TS_ID) : DB_NONE;
}

void db_get_tp_info(uint16_t tp, uint32_t *frequency, uint16_t *symbol_rate, uint8_t *polarisation,
                    uint8_t *sat, uint16_t *version_word, uint8_t *reserved, uint8_t *tuning_flag,
                    uint8_t *modulation, uint16_t *ts_id, uint16_t *original_network_id,
                    uint16_t *network_id, uint16_t *bouquet_id)
{
    if (tp >= DB_TP_CAPACITY)
        return;
    const db_tp_rec &rec = db_tables.tps[tp];
    db_get_tp_freq_sr_mod(tp, frequency, symbol_rate, modulation);
    db_output(polarisation, rec.get(db_tp::POLARISATION));
    db_output(sat, rec.get(db_tp::SAT));
    db_output(version_word, rec.get(db_tp::VERSION_WORD));
    db_output(reserved, rec.get(db_tp::RESERVED));
    db_output(tuning_flag, rec.get(db_tp::TUNING_FLAG));
    db_output(ts_id, rec.get(db_tp::TS_ID));
    db_output(original_network_id, rec.get(db_tp::ORIGINAL_NETWORK_ID));
    db_output(network_id, rec.get(db_tp::NETWORK_ID));
    db_output(bouquet_id, rec.get(db_tp::BOUQUET_ID));
}

// Copies field by field because the two layouts differ: the symbol rate moves from byte 4 to byte
// 8, and the polarisation from one bit of byte 10 to a byte of its own. Bytes 4-7, 16, 17 and 19
// of the area remain the caller's to fill.
void db_get_tp_tune_info(uint16_t tp, db_tuning_area *area)
{
    if (tp >= DB_TP_CAPACITY || !area)
        return;
    const db_tp_rec &rec = db_tables.tps[tp];
    area->set(db_tuning::FREQUENCY, rec.get(db_tp::FREQUENCY));
    area->set(db_tuning::SYMBOL_RATE, rec.get(db_tp::SYMBOL_RATE));
    area->set(db_tuning::VERSION_WORD, rec.get(db_tp::VERSION_WORD));
    area->set(db_tuning::POLARISATION, rec.get(db_tp::POLARISATION));
    area->set(db_tuning::SAT, rec.get(db_tp::SAT));
    area->set(db_tuning::RESERVED, rec.get(db_tp::RESERVED));
    area->set(db_tuning::TUNING_FLAG, rec.get(db_tp::TUNING_FLAG));
    area->set(db_tuning::MODULATION, rec.get(db_tp::MODULATION));
}

// ---- Satellites

void db_get_sat_lnb(uint8_t sat, uint8_t mode, db_lnb_set *lnb)
{
    if (sat >= DB_SAT_CAPACITY)
        return;
    const db_sat_rec &rec = db_tables.sats[sat];
    // Any mode but DB_LNB_SET_2 reads set 1, including DB_LNB_BOTH_SETS, as one output can hold
    // only one set.
    const db_sat::lnb_fields &fields = mode == DB_LNB_SET_2 ? db_sat::LNB_2 : db_sat::LNB_1;
    db_output(lnb, {
                       .low_osc = rec.get(fields.low_osc),
                       .high_osc = rec.get(fields.high_osc),
                       .low_flag = rec.get(fields.low_flag),
                       .high_flag = rec.get(fields.high_flag),
                       .param4_a = rec.get(fields.param4_a),
                       .param4_b = rec.get(fields.param4_b),
                       .param3_a = rec.get(fields.param3_a),
                       .param3_b = rec.get(fields.param3_b),
                       .flag = rec.get(fields.flag),
                       .param8 = rec.get(fields.param8),
                       .shared_flag = rec.get(db_sat::LNB_SHARED_FLAG),
                   });
}

void db_set_sat_lnb(uint8_t sat, uint8_t mode, const db_lnb_set &lnb)
{
    if (sat >= DB_SAT_CAPACITY)
        return;
    // Two separate tests, not an else, so that DB_LNB_BOTH_SETS passes both and writes the same
    // values twice. A mode outside 1-3 passes neither and writes nothing.
    if (mode == DB_LNB_SET_1 || mode == DB_LNB_BOTH_SETS)
        store_lnb(db_tables.sats[sat], db_sat::LNB_1, lnb);
    if (mode == DB_LNB_SET_2 || mode == DB_LNB_BOTH_SETS)
        store_lnb(db_tables.sats[sat], db_sat::LNB_2, lnb);
}
