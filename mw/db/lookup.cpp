// Lookups over the service database, and the small values that are kept beside it.
#include "mw/db/lookup.h"

#include <optional>

#include "mw/db/display_mode.h"
#include "mw/db/eeprom_blocks.h"
#include "mw/db/tables.h"

namespace
{

constexpr int MAX_TP_CANDIDATES = 5;
constexpr uint8_t NO_NIT_VERSION = 255;

uint8_t live_tuner_id;
uint8_t prev_live_tuner_id;
uint8_t ac_prepower_pending;
uint8_t byte_table[UINT8_MAX + 1];

uint16_t find_tp_by_ids(std::optional<uint8_t> sat, uint16_t ts_id, uint16_t original_network_id)
{
    uint16_t first = DB_NONE;
    int candidates = 0;
    for (uint16_t tp = 0; tp < db_counts.tps && candidates < MAX_TP_CANDIDATES; ++tp) {
        const db_tp_rec &rec = db_tables.tps[tp];
        if (!rec.get(db_tp::VALID) || rec.get(db_tp::TS_ID) != ts_id ||
            rec.get(db_tp::ORIGINAL_NETWORK_ID) != original_network_id ||
            (sat && rec.get(db_tp::SAT) != sat))
            continue;
        if (db_count_tp_channels(0, tp) > 0)
            return tp;
        if (candidates++ == 0)
            first = tp;
    }
    return first;
}

/// Counts the records below MaxCh that pass the test, up to `max`, and lists them unless `list` is
/// null.
template <typename Test>
uint16_t collect(Test test, uint16_t *list = nullptr, uint16_t max = DB_CHANNEL_CAPACITY)
{
    uint16_t count = 0;
    for (uint16_t ch = 0; ch < db_counts.channels && count < max; ++ch) {
        if (!test(db_channel(ch)))
            continue;
        if (list)
            list[count] = ch;
        ++count;
    }
    return count;
}

bool is_channel_on(const db_channel_rec &rec, uint16_t tp)
{
    return rec.get(db_ch::IN_USE) && rec.get(db_ch::TP) == tp;
}

uint16_t count_tp_kind(uint16_t tp, uint8_t kind)
{
    return collect([=](const db_channel_rec &rec) {
        return is_channel_on(rec, tp) && rec.get(db_ch::KIND) == kind;
    });
}

} // namespace

// ---- Transponders

uint16_t db_find_tp_by_ts_id(uint16_t ts_id, uint16_t original_network_id)
{
    return find_tp_by_ids(std::nullopt, ts_id, original_network_id);
}

uint16_t db_find_tp_by_sat_ts_id(uint8_t sat, uint16_t ts_id, uint16_t original_network_id)
{
    return find_tp_by_ids(sat, ts_id, original_network_id);
}

void db_clear_tsid_of_network(uint16_t original_network_id)
{
    for (db_tp_rec &tp : db_used_tps()) {
        if (tp.get(db_tp::VALID) && tp.get(db_tp::ORIGINAL_NETWORK_ID) == original_network_id)
            tp.set(db_tp::TS_ID, 0);
    }
}

uint8_t db_get_tp_nit_version(uint16_t tp)
{
    return tp < db_counts.tps ? db_tables.tps[tp].get(db_tp::NIT_VERSION) : NO_NIT_VERSION;
}

void db_set_tp_nit_version(uint16_t tp, uint8_t version)
{
    if (tp < db_counts.tps)
        db_tables.tps[tp].set(db_tp::VERSION_WORD, version);
}

bool db_is_valid_tp(uint16_t tp)
{
    return tp < DB_TP_CAPACITY && db_tables.tps[tp].get(db_tp::VALID);
}

// ---- Channels

uint16_t db_count_valid_channels()
{
    return collect([](const db_channel_rec &rec) { return rec.get(db_ch::IN_USE); });
}

uint16_t db_get_channel_service_id(uint16_t ch)
{
    const db_channel_rec &rec = db_channel(ch);
    return ch < db_counts.channels && rec.get(db_ch::IN_USE) ? rec.get(db_ch::PROGRAM) : DB_NONE;
}

uint16_t db_find_channel_by_sid(uint16_t tp, uint16_t service_id)
{
    return db_find_index(db_counts.channels, [=](uint16_t ch) {
        return is_channel_on(db_channel(ch), tp) &&
               db_channel(ch).get(db_ch::PROGRAM) == service_id;
    });
}

uint16_t db_count_tp_channels(uint8_t, uint16_t tp)
{
    return db_get_tp_channel_list(0, tp, nullptr, DB_CHANNEL_CAPACITY);
}

void db_count_tp_tv_radio(uint16_t tp, uint16_t *tv_count, uint16_t *radio_count)
{
    *tv_count += count_tp_kind(tp, DB_KIND_TV);
    *radio_count += count_tp_kind(tp, DB_KIND_RADIO);
}

uint16_t db_get_tp_channel_list(uint8_t, uint16_t tp, uint16_t *list, uint16_t max)
{
    return collect([tp](const db_channel_rec &rec) { return is_channel_on(rec, tp); }, list, max);
}

uint16_t db_count_tp_records(uint16_t tp)
{
    return db_list_tp_records(tp, nullptr, DB_CHANNEL_CAPACITY);
}

uint16_t db_list_tp_records(uint16_t tp, uint16_t *list, uint16_t max)
{
    return collect([tp](const db_channel_rec &rec) { return rec.get(db_ch::TP) == tp; }, list, max);
}

bool db_sat_has_channels(uint8_t sat, uint8_t kind, uint8_t fav_mask)
{
    const auto matches = [=](const db_channel_rec &rec) {
        return rec.get(db_ch::IN_USE) && rec.get(db_ch::SAT) == sat &&
               (kind == DB_ANY || rec.get(db_ch::KIND) == kind) &&
               (fav_mask == DB_ANY || (rec.get(db_ch::FAV_MASK) & fav_mask));
    };
    return collect(matches, nullptr, 1) > 0;
}

// ---- Satellites

int db_set_sat_pos_name(uint8_t sat, uint16_t position, const char *name)
{
    if (!db_is_valid_sat(sat))
        return -1;
    db_sat_rec &rec = db_tables.sats[sat];
    rec.set(db_sat::POSITION, position);
    rec.set(db_sat::NAME, name);
    rec.set(db_sat::NAME_END, 0);
    return 0;
}

// ---- EEPROM records

void db_get_sat_select_rec(uint8_t n, uint8_t *sat, uint8_t *high, uint8_t *low, uint16_t *word)
{
    if (n >= DB_SAT_SELECTIONS)
        return;
    const db_sat_select_rec &rec = db_eeprom.sat_selections[n];
    db_output(sat, rec.get(db_select::SAT));
    db_output(high, rec.get(db_select::HIGH));
    db_output(low, rec.get(db_select::LOW));
    db_output(word, rec.get(db_select::WORD));
}

void db_set_sat_select_rec(uint8_t n, uint8_t sat, uint8_t high, uint8_t low, uint16_t word)
{
    if (n >= DB_SAT_SELECTIONS)
        return;
    db_sat_select_rec &rec = db_eeprom.sat_selections[n];
    rec.set(db_select::SAT, sat);
    rec.set(db_select::HIGH, high);
    rec.set(db_select::LOW, low);
    rec.set(db_select::WORD, word);
    db_save_sat_select_rec(n);
}

void db_get_ref_tp(uint8_t n, uint16_t *mhz, uint16_t *symbol_rate, uint8_t *modulation)
{
    if (n >= DB_REF_TPS)
        return;
    const db_ref_tp_rec &rec = db_eeprom.ref_tps[n];
    db_output(mhz, rec.get(db_ref::MHZ));
    db_output(symbol_rate, rec.get(db_ref::SYMBOL_RATE));
    db_output(modulation, rec.get(db_ref::MODULATION));
}

void db_set_ref_tp(uint8_t n, uint16_t mhz, uint16_t symbol_rate, uint8_t modulation)
{
    if (n >= DB_REF_TPS)
        return;
    db_eeprom.ref_tps[n] = db_ref::make(mhz, symbol_rate, modulation);
    db_save_ref_tp_block();
}

// ---- Values in RAM only

uint8_t DB_GET_LIVE_TUNER_ID()
{
    return live_tuner_id;
}

void db_set_live_tuner_id(uint8_t id)
{
    live_tuner_id = id;
    prev_live_tuner_id = id;
}

uint8_t db_get_prev_live_tuner_id()
{
    return prev_live_tuner_id;
}

void db_reset_prev_live_tuner_id()
{
    prev_live_tuner_id = DB_TUNER_A;
}

uint8_t db_tuner_of_channel(uint16_t ch)
{
    return db_is_cable_sat(db_channel(ch).get(db_ch::SAT)) ? DB_TUNER_B : DB_TUNER_A;
}

uint8_t db_live_tuner_of_sat(uint8_t)
{
    return live_tuner_id;
}

uint8_t get_ac_prepower_pending()
{
    return ac_prepower_pending;
}

void set_ac_prepower_pending(uint8_t pending)
{
    ac_prepower_pending = pending;
}

uint8_t db_get_byte_table(uint8_t index)
{
    return byte_table[index];
}

void db_set_byte_table(uint8_t index, uint8_t value)
{
    byte_table[index] = value;
}
