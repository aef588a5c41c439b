// The channel search's saved entries, and the one list of transponders that a search tries.
#include "mw/db/search.h"

#include "mw/db/eeprom_blocks.h"
#include "mw/db/si_calls.h"
#include "mw/db/tables.h"
#include "mw/si/si.h"
#include "platform/kernel/kernel.h"

// Keeps the search parameters in the EEPROM block and one list in memory of the transponders a
// search is to try. A builder sizes the list through start_list(), then fills it from typed-in
// values, the cable channel table, the transponder database or the NIT. The search reads entries
// back by index and sets their done flags, and db_add_tp_from_search() takes an entry over into
// the database. The list is shared state of this file, so a new build discards the entries of the
// one before.
constexpr std::array<uint32_t, CABLE_CHANNEL_COUNT> cable_channel_table = [] {
    std::array<uint32_t, CABLE_CHANNEL_COUNT> table{};
    // Channel 1 is 114000 kHz and channel 94 is 114000 + 8000 * 93 = 858000. The first and last
    // channels lie off this raster and are set by hand below.
    for (unsigned channel = 1; channel < CABLE_CHANNEL_COUNT - 1; ++channel)
        table[channel] = 114000 + 8000 * (channel - 1);
    table.front() = 47000;
    table.back() = 864000;
    return table;
}();

namespace
{

// Both counts follow the field arrays, but the parameter lists and local arrays below spell out
// three rates and five modulations, so they must change together.
constexpr unsigned RATES = std::size(search_field::AUTO_RATE);
constexpr unsigned MODULATIONS = std::size(search_field::AUTO_ENABLE);

// The transponder that the network search tries first.
constexpr unsigned HOME_CHANNEL = 30;
constexpr uint16_t HOME_SYMBOL_RATE = 6900;

// The offsets below fill the 9 bytes without a gap; a further field needs a larger record.
struct search_tp_entry : db_record<search_tp_entry, 9> {
};

constexpr search_tp_entry::u32 FREQUENCY{0};
constexpr search_tp_entry::u16 SYMBOL_RATE{4};
constexpr search_tp_entry::u8 MODULATION{6};
constexpr search_tp_entry::u8 MARK{7};
constexpr search_tp_entry::u8 DONE{8};

search_param_block &params = db_eeprom.search;

// The allocated entries, owned here. Its size is the capacity; entry_count says how many of them
// append() has filled.
std::span<search_tp_entry> room;
uint16_t entry_count;

search_tp_entry entry_at(uint16_t i)
{
    // Returned by value, so that an index beyond the room can yield a cleared entry. The limit is
    // the room, not the count: allocated entries not yet filled are readable and hold zeros.
    return i < room.size() ? room[i] : search_tp_entry{};
}

/// The frequencies of the channels in the range, as far as the table has them.
std::span<const uint32_t> frequencies(unsigned first, unsigned last)
{
    // Cutting the end first also makes a range wholly beyond the table empty: 100 to 200 becomes
    // 100 to 95. The range 94 to 200 gives the last two channels.
    last = std::min(last, CABLE_CHANNEL_COUNT - 1);
    if (first > last)
        return {};
    return std::span(cable_channel_table).subspan(first, last - first + 1);
}

bool start_list(size_t entries)
{
    // Freeing first resets the count, which search_list_alloc() leaves alone, and means that a
    // failed allocation ends with an empty list.
    search_list_free();
    return search_list_alloc(static_cast<uint16_t>(entries));
}

// The caller must have reserved room: search_list_set_tp() ignores an index beyond it, but the
// reference returned here is not checked. The mark and done flag keep the zeros of the allocation.
// The reference holds until the list is replaced or freed.
search_tp_entry &append(uint32_t frequency, uint16_t symbol_rate, uint8_t modulation)
{
    search_list_set_tp(entry_count, frequency, symbol_rate, modulation);
    return room[entry_count++];
}

} // namespace

uint32_t get_cable_channel_freq(unsigned channel)
{
    return channel < CABLE_CHANNEL_COUNT ? cable_channel_table[channel] : 0;
}

// ---- Saved entries

void get_manual_search_param(uint32_t *frequency, uint16_t *symbol_rate, uint8_t *modulation)
{
    db_output(frequency, params.get(search_field::MANUAL_FREQUENCY));
    db_output(symbol_rate, params.get(search_field::MANUAL_RATE));
    db_output(modulation, params.get(search_field::MANUAL_MODULATION));
}

void set_manual_search_param(uint32_t frequency, uint16_t symbol_rate, uint8_t modulation)
{
    params.set(search_field::MANUAL_FREQUENCY, frequency);
    params.set(search_field::MANUAL_RATE, symbol_rate);
    params.set(search_field::MANUAL_MODULATION, modulation);
    // Saved once, after all fields are set, so that the block written holds the complete new set.
    db_save_search_params();
}

void get_auto_search_param(uint8_t *first, uint8_t *last, uint16_t *rate1, uint16_t *rate2,
                           uint16_t *rate3, uint8_t *qam16, uint8_t *qam32, uint8_t *qam64,
                           uint8_t *qam128, uint8_t *qam256)
{
    uint16_t *const rates[] = {rate1, rate2, rate3};
    // In the order of the modulation codes, since the loop below uses the code as the index.
    uint8_t *const enables[] = {qam16, qam32, qam64, qam128, qam256};
    db_output(first, params.get(search_field::AUTO_FIRST));
    db_output(last, params.get(search_field::AUTO_LAST));
    for (unsigned n = 0; n < RATES; ++n)
        db_output(rates[n], params.get(search_field::AUTO_RATE[n]));
    for (unsigned code = 0; code < MODULATIONS; ++code)
        db_output(enables[code], params.get(search_field::AUTO_ENABLE[code]));
}

void set_auto_search_param(uint8_t first, uint8_t last, uint16_t rate1, uint16_t rate2,
                           uint16_t rate3, uint8_t qam16, uint8_t qam32, uint8_t qam64,
                           uint8_t qam128, uint8_t qam256)
{
    const uint16_t rates[] = {rate1, rate2, rate3};
    const uint8_t enables[] = {qam16, qam32, qam64, qam128, qam256};
    params.set(search_field::AUTO_FIRST, first);
    params.set(search_field::AUTO_LAST, last);
    for (unsigned n = 0; n < RATES; ++n)
        params.set(search_field::AUTO_RATE[n], rates[n]);
    for (unsigned code = 0; code < MODULATIONS; ++code)
        params.set(search_field::AUTO_ENABLE[code], enables[code]);
    db_save_search_params();
}

void get_qam_search_param(uint8_t *first, uint8_t *last, uint8_t *modulation, uint16_t *rate1,
                          uint16_t *rate2, uint16_t *rate3)
{
    db_output(first, params.get(search_field::NETWORK_FIRST));
    db_output(last, params.get(search_field::NETWORK_LAST));
    db_output(modulation, params.get(search_field::NETWORK_MODULATION));
    db_output(rate1, params.get(search_field::NETWORK_RATE[0]));
    db_output(rate2, params.get(search_field::NETWORK_RATE[1]));
    db_output(rate3, params.get(search_field::NETWORK_RATE[2]));
}

void set_qam_search_param(uint8_t first, uint8_t last, uint8_t modulation, uint16_t rate1,
                          uint16_t rate2, uint16_t rate3)
{
    params.set(search_field::NETWORK_FIRST, first);
    params.set(search_field::NETWORK_LAST, last);
    params.set(search_field::NETWORK_MODULATION, modulation);
    params.set(search_field::NETWORK_RATE[0], rate1);
    params.set(search_field::NETWORK_RATE[1], rate2);
    params.set(search_field::NETWORK_RATE[2], rate3);
    db_save_search_params();
}

// ---- Building the list

int search_list_make_manual(uint32_t frequency, uint16_t symbol_rate, uint8_t modulation)
{
    if (!start_list(1))
        return 0;
    append(frequency, symbol_rate, modulation);
    return 1;
}

int search_list_make_auto(uint8_t first, uint8_t last, uint16_t rate1, uint16_t rate2,
                          uint16_t rate3, uint8_t qam16, uint8_t qam32, uint8_t qam64,
                          uint8_t qam128, uint8_t qam256)
{
    const uint8_t enables[] = {qam16, qam32, qam64, qam128, qam256};
    const std::span<const uint32_t> sweep = frequencies(first, last);
    // Room for every combination, since the unused ones are known only in the loop. Two channels
    // reserve 2 * 3 * 5 = 30 entries; with one rate and two modulations in use, 4 are filled and
    // the count is 4.
    if (!start_list(sweep.size() * RATES * MODULATIONS))
        return 0;

    for (const uint32_t frequency : sweep) {
        for (const uint16_t rate : {rate1, rate2, rate3}) {
            for (uint8_t code = 0; code < MODULATIONS; ++code) {
                if (rate != 0 && enables[code])
                    append(frequency, rate, code);
            }
        }
    }
    return 1;
}

int search_list_make_auto_from_params()
{
    uint8_t first, last, qam[MODULATIONS];
    uint16_t rate[RATES];
    get_auto_search_param(&first, &last, &rate[0], &rate[1], &rate[2], &qam[QAM_16], &qam[QAM_32],
                          &qam[QAM_64], &qam[QAM_128], &qam[QAM_256]);
    return search_list_make_auto(first, last, rate[0], rate[1], rate[2], qam[QAM_16], qam[QAM_32],
                                 qam[QAM_64], qam[QAM_128], qam[QAM_256]);
}

int search_list_make_qam(uint8_t first, uint8_t last, uint8_t modulation, uint16_t rate1,
                         uint16_t rate2, uint16_t rate3)
{
    const std::span<const uint32_t> sweep = frequencies(first, last);
    // One more than the sweep needs, for the home transponder.
    if (!start_list(sweep.size() * RATES + 1))
        return 0;

    // The sweep below does not leave it out again: with 6900 among the rates, channel 30 (346000
    // kHz) is in the list twice.
    if (first <= HOME_CHANNEL && last >= HOME_CHANNEL)
        append(cable_channel_table[HOME_CHANNEL], HOME_SYMBOL_RATE, modulation);
    for (const uint32_t frequency : sweep) {
        for (const uint16_t rate : {rate1, rate2, rate3}) {
            if (rate != 0)
                append(frequency, rate, modulation);
        }
    }
    return 1;
}

int search_list_make_from_db()
{
    const std::span<const db_tp_rec> tps = db_used_tps();
    if (!start_list(tps.size()))
        return 0;
    for (const db_tp_rec &tp : tps) {
        // The reference lets the mark and the lock status be added, which append() does not take.
        search_tp_entry &entry =
            append(tp.get(db_tp::FREQUENCY), tp.get(db_tp::SYMBOL_RATE), tp.get(db_tp::MODULATION));
        entry.set(MARK, tp.get(db_tp::MARK));
        entry.set(DONE, tp.get(db_tp::LOCK_STATUS));
    }
    return 1;
}

int search_list_make_from_nit(uint16_t count)
{
    if (!start_list(count))
        return 0;
    for (int index = 0; index < count; ++index) {
        uint32_t frequency;
        uint16_t symbol_rate;
        uint8_t polarisation, fec_inner, modulation;
        // A failed read ends the list early but still counts as success, with the entries read so
        // far. Polarisation and inner FEC are read only because the call delivers them.
        if (db_si.nit_tp_info(index, &frequency, &polarisation, &symbol_rate, &fec_inner,
                              &modulation) < 0)
            break;
        append(frequency, symbol_rate, modulation);
    }
    return 1;
}

int search_list_alloc(uint16_t entries)
{
    // At least one entry is requested, so that a null result means lack of memory even for an
    // empty list. The room still gets the size asked for, which may be 0.
    void *memory = kernel::calloc(std::max<size_t>(entries, 1), sizeof(search_tp_entry));
    if (!memory)
        return 0;
    // Released only once the new memory is there, so a failure leaves the old list usable.
    kernel::free(room.data());
    room = {static_cast<search_tp_entry *>(memory), entries};
    return 1;
}

void search_list_free()
{
    kernel::free(room.data());
    room = {};
    entry_count = 0;
}

// ---- Entries

uint16_t search_list_count()
{
    return entry_count;
}

void search_list_get_tp(uint16_t i, uint32_t *frequency, uint16_t *symbol_rate, uint8_t *modulation)
{
    const search_tp_entry entry = entry_at(i);
    db_output(frequency, entry.get(FREQUENCY));
    db_output(symbol_rate, entry.get(SYMBOL_RATE));
    db_output(modulation, entry.get(MODULATION));
}

void search_list_set_tp(uint16_t i, uint32_t frequency, uint16_t symbol_rate, uint8_t modulation)
{
    if (i >= room.size())
        return;
    room[i].set(FREQUENCY, frequency);
    room[i].set(SYMBOL_RATE, symbol_rate);
    room[i].set(MODULATION, modulation);
}

uint8_t search_list_get_done(uint16_t i)
{
    return entry_at(i).get(DONE);
}

void search_list_set_done(uint16_t i, uint8_t done)
{
    // Only the lowest bit is kept: 3 is stored as 1, and 2 as 0.
    if (i < room.size())
        room[i].set(DONE, done & 1);
}

int search_list_get_mark(uint16_t i)
{
    // Marks come from search_list_make_from_db() alone, so entries of the other builders give -1.
    return entry_at(i).get(MARK) ? 1 : -1;
}

uint16_t db_find_tp_of_search(uint16_t i)
{
    const search_tp_entry entry = entry_at(i);
    // An index beyond the room is compared as three zeros.
    return db_find_index(db_counts.tps, [&entry](uint16_t index) {
        const db_tp_rec &tp = db_tables.tps[index];
        return tp.get(db_tp::FREQUENCY) == entry.get(FREQUENCY) &&
               tp.get(db_tp::SYMBOL_RATE) == entry.get(SYMBOL_RATE) &&
               tp.get(db_tp::MODULATION) == entry.get(MODULATION);
    });
}

uint16_t db_add_tp_from_search(uint16_t i)
{
    const uint16_t found = db_find_tp_of_search(i);
    const search_tp_entry entry = entry_at(i);
    // An entry that was never filled would become the end marker of the transponder table.
    if (found != DB_NONE || entry.get(FREQUENCY) == 0)
        return found;
    const int added = db_find_or_add_tp(DB_CABLE_SAT, entry.get(FREQUENCY), 0,
                                        entry.get(SYMBOL_RATE), entry.get(MODULATION));
    // Any negative result becomes DB_NONE; a bare cast would turn -2 into 65534, which looks like
    // an index.
    return added < 0 ? DB_NONE : static_cast<uint16_t>(added);
}

void db_mark_tp(uint16_t tp)
{
    // The limit is the table's capacity, not the number of transponders in use. Only the table in
    // memory is changed here.
    if (tp < DB_TP_CAPACITY)
        db_tables.tps[tp].set(db_tp::MARK, 1);
}

uint16_t db_first_marked_tp()
{
    const auto is_marked = [](uint16_t tp) { return db_tables.tps[tp].get(db_tp::MARK); };
    // With 12 transponders and none marked, the search gives 0xFFFF and the minimum is 12, one
    // past the last index.
    return std::min(db_find_index(db_counts.tps, is_marked), db_counts.tps);
}
