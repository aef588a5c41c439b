// The tables of the service database in RAM: counting and adding their records.
#include "mw/db/tables.h"

#include "drv/common/util/util.h"
#include "platform/cpu/cpu.h"

// Keeps the channel, transponder, satellite and network name tables in RAM and turns the data of
// services and transponders into records. Channel reads go through channel_table, which points at
// either the mirror or the flash copy, while edits go to the mirror. A transponder has to be in
// its table before a service can refer to it, and inserting one renumbers those behind it together
// with the channels that hold their indexes. Adding transponders and channels relies on db_counts
// rather than on the end markers, so db_recount() has to follow a load.
db_channel_blocks db_channels;
db_table_block db_tables;
db_table_counts db_counts;

namespace
{

// SDT service types.
constexpr uint8_t SERVICE_TV = 1;
constexpr uint8_t SERVICE_RADIO = 2;
constexpr uint8_t SERVICE_NVOD_REFERENCE = 4;
constexpr uint8_t SERVICE_NVOD_SHIFTED = 5;

/// How the name of a service without one begins.
constexpr std::string_view UNNAMED = "unnamed";

// IN_USE stays 0, so the record reads as deleted. Its transponder is DB_NONE because 0 would be
// the index of a real one.
constexpr db_channel_rec NO_CHANNEL = [] {
    db_channel_rec rec{};
    rec.set(db_ch::VOL_OFFSET, DB_NEUTRAL_VOL_OFFSET);
    for (const auto field :
         {db_ch::TP, db_ch::VIDEO_PID, db_ch::AUDIO_PID, db_ch::PCR_PID, db_ch::PROGRAM})
        rec.set(field, DB_NONE);
    return rec;
}();

const db_channel_rec *channel_table = db_channels.records;
// Holds 0 until the first successful db_add_channel(), although 0 is also a valid index.
uint16_t last_added_ch;

template <typename Record>
uint16_t count_records(const Record *table, uint16_t capacity)
{
    const auto ends_table = [table](uint16_t index) { return db_is_end_marker(table[index]); };
    // A table filled to its last record has no end marker. The search then gives DB_NONE, 0xFFFF,
    // and the minimum turns that into the capacity.
    return std::min(db_find_index(capacity, ends_table), capacity);
}

// ---- Transponders

enum class among { all, valid };

bool can_add_tp(uint8_t sat)
{
    return db_counts.tps < DB_TP_CAPACITY && db_is_valid_sat(sat);
}

/// Opens a record behind the satellite's run of transponders and returns its index.
uint16_t open_tp_record(uint8_t sat)
{
    const auto on_sat = [sat](const db_tp_rec &tp) { return tp.get(db_tp::SAT) == sat; };
    const std::span<db_tp_rec> used = db_used_tps();
    const auto run = std::ranges::find_if(used, on_sat);
    // A satellite without transponders has no run to extend, so its first record goes at the end
    // and nothing has to move.
    if (run == used.end())
        return db_counts.tps++;

    const auto index =
        static_cast<uint16_t>(std::find_if_not(run, used.end(), on_sat) - used.begin());
    // The end marker moves up too while there is room for it.
    const size_t end = std::min<size_t>(used.size() + 1, DB_TP_CAPACITY - 1);
    // With 3 records and index 1, records 1 and 2 and the end marker at 3 move to 2, 3 and 4.
    // Source and target overlap, so the copy has to run from the back.
    std::copy_backward(db_tables.tps + index, db_tables.tps + end, db_tables.tps + end + 1);
    // Channels name their transponder by index, so those that pointed at or behind the gap move up
    // by one with the records. Deleted channels follow too, as find_service() still compares them.
    for (db_channel_rec &ch : std::span(db_channels.records, db_counts.channels)) {
        if (ch.get(db_ch::TP) >= index)
            ch.set(db_ch::TP, ch.get(db_ch::TP) + 1);
    }
    ++db_counts.tps;
    return index;
}

int find_or_add_tp(among candidates, uint8_t sat, uint32_t frequency, uint16_t symbol_rate,
                   uint8_t modulation)
{
    // Tested before the search, so once the table is full even a transponder that is already
    // stored gives -1.
    if (!can_add_tp(sat))
        return -1;

    uint16_t index = db_find_index(db_counts.tps, [&](uint16_t candidate) {
        const db_tp_rec &tp = db_tables.tps[candidate];
        return (candidates == among::all || tp.get(db_tp::VALID)) &&
               tp.get(db_tp::FREQUENCY) == frequency && tp.get(db_tp::SYMBOL_RATE) == symbol_rate;
    });
    if (index == DB_NONE) {
        index = open_tp_record(sat);
        db_tp_rec &tp = db_tables.tps[index];
        // A record opened in the middle of the table still holds the contents of the one that
        // moved up, identifiers included.
        tp.fill(0);
        tp.set(db_tp::SAT, sat);
        tp.set(db_tp::FREQUENCY, frequency);
        tp.set(db_tp::SYMBOL_RATE, symbol_rate);
        tp.set(db_tp::MODULATION, modulation);
    }
    // With among::all this also revives a match that had been marked invalid. The modulation of a
    // match stays as it was.
    db_tables.tps[index].set(db_tp::VALID, 1);
    return index;
}

// ---- Channels

/// The index of the name, which is stored when it is new; 0 when the table is full.
uint8_t network_name_index(const char *name)
{
    // A name that begins like an erased entry would end the table.
    if (static_cast<uint8_t>(name[0]) == DB_ERASED)
        return 0;

    // A new name is written over the first end marker and then compared like any other entry, so
    // it matches itself and its index is returned. The comparison ignores case and covers only the
    // length of the field, so names that differ further on share one entry.
    for (uint16_t index = 0; index < DB_NETWORK_NAME_CAPACITY; ++index) {
        db_network_name &entry = db_tables.network_names[index];
        if (db_is_end_marker(entry)) {
            entry.set(db_net::NAME, name);
            entry.set(db_net::NAME_END, 0);
            db_counts.network_names = index + 1;
        }
        if (str_ncasecmp(entry.get(db_net::NAME).data(), name, db_net::NAME.size) == 0)
            return static_cast<uint8_t>(index);
    }
    return 0;
}

// A real video PID makes the service TV whatever its type: type 2 with PID 0x100 is TV, while type
// 12 with DB_NO_PID is radio.
uint8_t service_kind(uint8_t service_type, uint16_t video_pid)
{
    const bool tv = service_type == SERVICE_TV || service_type == SERVICE_NVOD_REFERENCE ||
                    service_type == SERVICE_NVOD_SHIFTED ||
                    (video_pid != 0 && video_pid != DB_NO_PID);
    return tv ? DB_KIND_TV : DB_KIND_RADIO;
}

uint16_t find_service(uint16_t tp, uint16_t program_number)
{
    // Such a program number identifies nothing, so each service that carries it gets a record of
    // its own.
    if (program_number == DB_NO_PID)
        return DB_NONE;
    // Deleted records are compared as well, so a service that comes back gets its old record with
    // the settings in it.
    return db_find_index(db_counts.channels, [=](uint16_t ch) {
        const db_channel_rec &rec = db_channels.records[ch];
        return rec.get(db_ch::TP) == tp && rec.get(db_ch::PROGRAM) == program_number;
    });
}

/// Prepares the record of a service that is not in the table yet.
void start_channel(uint16_t ch, uint8_t kind, db_sat_rec &sat)
{
    db_channel_rec &rec = db_channels.records[ch];
    rec.fill(0);
    rec.set(db_ch::DIGITAL, 1);
    rec.set(db_ch::VOL_OFFSET, DB_NEUTRAL_VOL_OFFSET);

    const auto last = kind == DB_KIND_TV ? db_sat::LAST_TV_CH : db_sat::LAST_RADIO_CH;
    // Only the first service of a kind is entered; DB_NONE means that the satellite has none yet.
    if (sat.get(last) == DB_NONE)
        sat.set(last, ch);
}

} // namespace

void db_load_channels()
{
    db_channels = *pointer_to<const db_channel_blocks>(DB_CHANNEL_ADDRESS);
    // Without this, reads would stay on the flash copy after an earlier
    // db_point_channels_to_flash().
    channel_table = db_channels.records;
}

db_channel_rec *db_point_channels_to_flash()
{
    channel_table = pointer_to<const db_channel_rec>(DB_CHANNEL_ADDRESS);
    return db_channels.records;
}

const db_channel_rec &db_channel(uint16_t ch)
{
    return ch < DB_CHANNEL_CAPACITY ? channel_table[ch] : NO_CHANNEL;
}

db_channel_rec &db_edit_channel(uint16_t ch)
{
    static db_channel_rec scratch;
    // The scratch record is reset on each call beyond the table, so nothing written to it reaches
    // the next caller.
    return ch < DB_CHANNEL_CAPACITY ? db_channels.records[ch] : scratch = NO_CHANNEL;
}

std::span<db_tp_rec> db_used_tps()
{
    return {db_tables.tps, db_counts.tps};
}

uint16_t db_count_channels()
{
    return count_records(channel_table, DB_CHANNEL_CAPACITY);
}

uint16_t db_count_tps()
{
    return count_records(db_tables.tps, DB_TP_CAPACITY);
}

uint8_t db_count_sats()
{
    return static_cast<uint8_t>(count_records(db_tables.sats, DB_SAT_CAPACITY));
}

uint16_t db_count_network_names()
{
    return count_records(db_tables.network_names, DB_NETWORK_NAME_CAPACITY);
}

void db_recount()
{
    // The values follow the member order of db_table_counts, where the network names come before
    // the satellites.
    db_counts = {db_count_channels(), db_count_tps(), db_count_network_names(), db_count_sats()};
}

uint16_t db_get_max_ch()
{
    return db_counts.channels;
}

uint16_t db_get_max_tp()
{
    return db_counts.tps;
}

int db_find_or_add_tp(uint8_t sat, uint32_t frequency, uint8_t, uint16_t symbol_rate,
                      uint8_t modulation)
{
    return find_or_add_tp(among::all, sat, frequency, symbol_rate, modulation);
}

uint16_t db_find_or_add_tp_exact(uint8_t sat, uint32_t frequency, uint8_t, uint16_t symbol_rate,
                                 uint8_t modulation)
{
    const int index = find_or_add_tp(among::valid, sat, frequency, symbol_rate, modulation);
    return index < 0 ? DB_NONE : static_cast<uint16_t>(index);
}

int db_store_search_tp(uint8_t sat, uint32_t frequency, uint8_t, uint16_t symbol_rate,
                       uint8_t modulation, uint16_t ts_id, uint16_t original_network_id,
                       uint16_t network_id, uint16_t bouquet_id)
{
    const int index = find_or_add_tp(among::valid, sat, frequency, symbol_rate, modulation);
    if (index < 0)
        return -1;
    db_tp_rec &tp = db_tables.tps[index];
    // find_or_add_tp() leaves the modulation of a match alone, so it is written here for old and
    // new records alike.
    tp.set(db_tp::MODULATION, modulation);
    tp.set(db_tp::TS_ID, ts_id);
    tp.set(db_tp::ORIGINAL_NETWORK_ID, original_network_id);
    tp.set(db_tp::NETWORK_ID, network_id);
    tp.set(db_tp::BOUQUET_ID, bouquet_id);
    return index;
}

int db_add_channel(uint8_t sat, uint16_t tp, const char *name, uint16_t video_pid,
                   uint16_t audio_pid, uint16_t pcr_pid, uint8_t service_type,
                   uint16_t program_number, uint8_t scrambled, uint16_t ca_mask,
                   const char *network_name, uint8_t tuner_mask)
{
    // While there is room, a new service goes behind the last record. Deleted records are reused
    // only once the table is full.
    const bool full = db_counts.channels >= DB_CHANNEL_CAPACITY;
    const int free_record = full ? db_find_free_channel_slot() : db_counts.channels;
    if (free_record < 0)
        return DB_ERROR_TABLE_FULL;
    if (tp >= db_counts.tps)
        return DB_ERROR_BAD_TP;
    if (!db_is_valid_sat(sat))
        return DB_ERROR_BAD_SAT;

    const uint8_t kind = service_kind(service_type, video_pid);
    uint16_t ch = find_service(tp, program_number);
    const bool is_new = ch == DB_NONE;
    if (is_new) {
        ch = static_cast<uint16_t>(free_record);
        start_channel(ch, kind, db_tables.sats[sat]);
        // A reused record already lies below the count.
        if (!full)
            ++db_counts.channels;
    }

    db_channel_rec &rec = db_channels.records[ch];
    const bool nameless = name && std::string_view(name).starts_with(UNNAMED);
    // A placeholder never replaces a real name: "Named" survives "unnamed", but "unnamed" gives
    // way to "unnamed 2".
    if (is_new || !nameless || rec.get(db_ch::NAME).starts_with(UNNAMED)) {
        rec.set(db_ch::NAME, name);
        // A name that fills the whole field has no terminator of its own.
        rec.set(db_ch::NAME_END, 0);
    }
    rec.set(db_ch::IN_USE, 1);
    rec.set(db_ch::SKIPPED, 0);
    rec.set(db_ch::KIND, kind);
    // The type is reduced to TV or radio, so an NVOD service of type 4 is stored as 1.
    rec.set(db_ch::SERVICE_TYPE, kind == DB_KIND_TV ? SERVICE_TV : SERVICE_RADIO);
    rec.set(db_ch::SAT, sat);
    rec.set(db_ch::TP, tp);
    rec.set(db_ch::PROGRAM, program_number);
    rec.set(db_ch::VIDEO_PID, video_pid);
    // start_channel() clears the flag, so a new record takes the PID passed in, while an update
    // keeps the one it has if the flag is set.
    if (!rec.get(db_ch::AUDIO_BY_USER))
        rec.set(db_ch::AUDIO_PID, audio_pid);
    rec.set(db_ch::PCR_PID, pcr_pid);
    rec.set(db_ch::SCRAMBLED, scrambled != 0 || ca_mask != 0);
    rec.set(db_ch::CA_MASK, ca_mask);
    // Tuners accumulate over updates: a record with mask 1 that is updated with 2 ends up with 3.
    rec.set(db_ch::TUNER_MASK, rec.get(db_ch::TUNER_MASK) | tuner_mask);
    // Without a network name the record keeps the index it has. An empty one could not be stored,
    // as an entry that begins with 0 is an end marker.
    if (network_name && network_name[0] != '\0')
        rec.set(db_ch::NETWORK, network_name_index(network_name));

    db_tables.sats[sat].set(db_sat::SEARCHED, 1);
    last_added_ch = ch;
    return kind;
}

uint16_t db_get_last_added_ch()
{
    return last_added_ch;
}

int db_find_free_channel_slot()
{
    // The search goes through db_channel(), so it sees the copy that readers see, and it runs on
    // past MaxCh.
    const uint16_t ch = db_find_index(
        DB_CHANNEL_CAPACITY, [](uint16_t index) { return !db_channel(index).get(db_ch::IN_USE); });
    return ch == DB_NONE ? -1 : ch;
}
