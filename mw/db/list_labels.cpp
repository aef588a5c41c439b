// The texts of the list view's rows.
#include "mw/db/list_labels.h"

#include <cstdio>

#include "mw/db/db_dispatch.h"
#include "mw/db/list_view.h"
#include "mw/db/tables.h"

// Indexed by CA group like db_ca_key_table, so both tables have to keep the same order. A name has
// room for 15 characters and its terminator.
const char db_ca_name_table[DB_CA_GROUPS][16] = {
    "Free Ch",     "Scrambled Ch", "Mediaguard", "Viaccess",
    "Irdeto",      "Videoguard",   "Conax",      "RAS",
    "Cryptoworks", "PowerVU",      "Betacrypt",  "NagraVision",
    "SkyCrypt",    "Aladin",       "",           "",
};

namespace
{

constexpr uint16_t TEXT_LOCK = 448;
constexpr uint16_t TEXT_UNLOCK = 911;

int put_text(char *out, std::string_view text)
{
    // The copy returns the number of characters it took, at most 25, and the terminator goes right
    // behind them. A name of 30 characters is cut to 25, with the zero in the last byte of `out`.
    out[text.copy(out, DB_LABEL_BYTES - 1)] = '\0';
    return 0;
}

int put_frequency(char *out, const char *prefix, uint16_t tp)
{
    if (tp >= DB_TP_CAPACITY)
        return -1;
    const uint32_t khz = db_tables.tps[tp].get(db_tp::FREQUENCY);
    // The tenths are cut off, not rounded: 11778990 gives "11778.9 MHz".
    std::snprintf(out, DB_LABEL_BYTES, "%s%d.%d MHz", prefix, static_cast<int>(khz / 1000),
                  static_cast<int>(khz % 1000 / 100));
    return 0;
}

int put_lock_state(char *out, bool locked)
{
    // Falls back to the English words when db_ui_text has no text to give.
    if (const char *text = db_ui_text(locked ? TEXT_LOCK : TEXT_UNLOCK))
        return put_text(out, text);
    return put_text(out, locked ? "Lock" : "Unlock");
}

int put_letter(char *out, uint16_t group)
{
    // Group 0 gives "A" and group 25 "Z". The view of this local character is good enough because
    // put_text copies it before the return.
    const char letter = static_cast<char>('A' + group);
    return put_text(out, group < DB_LETTER_GROUP_OTHER ? std::string_view(&letter, 1) : "ETC");
}

int put_ca_group(char *out, const db_channel_rec &rec, uint16_t row_key)
{
    // The order matters: a channel that is not scrambled counts as free whatever its mask holds,
    // and an empty mask means an unknown system only for a scrambled one.
    if (!rec.get(db_ch::SCRAMBLED))
        return put_text(out, db_ca_name_table[DB_CA_GROUP_FREE]);
    if (rec.get(db_ch::CA_MASK) == 0)
        return put_text(out, db_ca_name_table[DB_CA_GROUP_UNKNOWN]);
    // A channel with several systems is listed once under each, so the record can't tell which
    // name to show; the key of the page row does.
    return db_get_ca_key_name(row_key, out);
}

} // namespace

int db_get_list_group_label(uint8_t sort, uint16_t key, char *out)
{
    switch (sort) {
    case SORT_SAT:
    case SORT_SAT_NAME_UP:
    case SORT_SAT_NAME_DOWN:
    case SORT_SAT_POSITION:
        // `out` is left as it was here, so the caller has to supply the text for a satellite
        // header.
        return key <= DB_SAT_CAPACITY ? 0 : -1;
    case SORT_TP:
        return put_frequency(out, "", key);
    case SORT_NETWORK:
        if (key >= DB_NETWORK_NAME_CAPACITY)
            return -1;
        return put_text(out, db_tables.network_names[key].get(db_net::NAME));
    case SORT_CA_SYSTEM:
        return key < DB_CA_GROUPS ? put_text(out, db_ca_name_table[key]) : -1;
    case SORT_LOCK:
        // The view by lock puts the unlocked channels in group 0, so any other key stands for the
        // locked ones.
        return put_lock_state(out, key != 0);
    case SORT_LETTER:
        return put_letter(out, key);
    default:
        return key < DB_CHANNEL_CAPACITY ? put_text(out, db_channel(key).get(db_ch::NAME)) : -1;
    }
}

int db_get_list_item_label(uint8_t sort, uint16_t key, char *out, uint16_t row_key)
{
    // `sort` is the kind of the row, not the sort of the view. Kinds outside this range are
    // treated as channel rows, whose `key` is a channel.
    if (sort >= SORT_SAT && sort <= SORT_LETTER)
        return db_get_list_group_label(sort, key, out);
    if (key >= DB_CHANNEL_CAPACITY)
        return -1;

    const db_channel_rec &rec = db_channel(key);
    switch (db_view.sort) {
    case SORT_TP:
        return put_frequency(out, " ", rec.get(db_ch::TP));
    case SORT_NETWORK:
        return db_get_list_group_label(SORT_NETWORK, rec.get(db_ch::NETWORK), out);
    case SORT_CA_SYSTEM:
        return put_ca_group(out, rec, row_key);
    case SORT_LOCK:
        return put_lock_state(out, rec.get(db_ch::LOCKED));
    case SORT_LETTER:
        return put_letter(out, db_letter_group(key));
    default:
        // The view's sort names no group here, so `out` keeps its old content although the call
        // succeeds.
        return 0;
    }
}

int db_get_ca_key_name(uint16_t key, char *out)
{
    // Turns the key back into its group by searching the key table; DB_NONE means that no group
    // has it.
    const uint16_t group =
        db_find_index(DB_CA_GROUPS, [key](uint16_t each) { return db_ca_key_table[each] == key; });
    switch (group) {
    case DB_CA_GROUP_FREE:
        return put_text(out, "FTA");
    case DB_CA_GROUP_UNKNOWN:
        return put_text(out, "CAS");
    case DB_NONE:
        return put_text(out, "");
    default:
        return put_text(out, db_ca_name_table[group]);
    }
}
