// Editing the channel table and the favourite groups.
#include "mw/db/edit.h"

#include <bit>

#include "mw/db/settings.h"
#include "mw/db/settings_live.h"
#include "mw/db/tables.h"

namespace
{

// Reorders and compacts the channel table and keeps the indexes that refer to it in step. A
// favourite list is a row of channel indexes whose free slots hold DB_NONE and lie at the end, and
// the helpers that join, leave and move keep it free of gaps. When records change place,
// db_move_channel() and db_compress() each give remap_favourites() a function from old index to
// new. db_compress() also corrects the last and current channels and then calls this hook, which
// db_move_channel() does not do.
db_remap_hook remap_hook;

// Looking for DB_NONE finds the first free slot, which is also the end of the list. The result is
// DB_NONE when nothing matches.
uint16_t find_slot(const db_fav_group &group, uint16_t ch)
{
    return db_find_index(DB_FAV_SLOTS,
                         [&](uint16_t n) { return group.get(db_fav::slot(n)) == ch; });
}

/// Moves one of a row of equal-sized elements from place `from` to place `to`.
void move_element(uint8_t *row, size_t size, size_t from, size_t to)
{
    // The elements between the two places shift by one to fill the gap. Moving place 1 to 3 turns
    // A B C D into A C D B; moving 3 to 1 turns it into A D B C.
    if (from < to)
        std::rotate(row + from * size, row + (from + 1) * size, row + (to + 1) * size);
    else
        std::rotate(row + to * size, row + from * size, row + (from + 1) * size);
}

/// Where an element ends up that is moved from `from` to just before the one at `before`.
uint16_t place_before(uint16_t from, uint16_t before)
{
    // Taking the element out first shifts everything behind it down by one. From 2 to before 5
    // gives place 4; from 5 to before 2 gives 2.
    return from < before ? before - 1 : before;
}

// Treats the slots as one unbroken row of 16-bit values that starts at slot 0.
void move_slot(db_fav_group &group, uint16_t from, uint16_t to)
{
    move_element(group.bytes + db_fav::slot(0).offset, sizeof(uint16_t), from, to);
}

void leave_group(db_fav_group &group, uint16_t ch)
{
    const uint16_t n = find_slot(group, ch);
    if (n == DB_NONE)
        return;
    // The emptied slot is moved to the very end, so the later entries close up in their order: 5 7
    // 9 11 without 7 becomes 5 9 11 and a free slot.
    group.set(db_fav::slot(n), DB_NONE);
    move_slot(group, n, DB_FAV_SLOTS - 1);
}

bool join_group(db_fav_group &group, uint16_t ch)
{
    // A channel already in the list keeps its slot and is not entered twice; otherwise the first
    // free slot is taken. The minimum works because DB_NONE is larger than any slot number, so it
    // remains only when the list is full and lacks the channel.
    const uint16_t n = std::min(find_slot(group, ch), find_slot(group, DB_NONE));
    if (n == DB_NONE)
        return false;
    group.set(db_fav::slot(n), ch);
    return true;
}

/// Gives every favourite its new index; those for which that is DB_NONE leave their lists.
template <typename NewIndex>
void remap_favourites(NewIndex new_index)
{
    for (const uint8_t kind : {DB_KIND_RADIO, DB_KIND_TV}) {
        for (db_fav_group &group : db_tables.favourites[kind]) {
            unsigned kept = 0;
            for (unsigned n = 0; n < DB_FAV_SLOTS; ++n) {
                const uint16_t old_ch = group.get(db_fav::slot(n));
                const uint16_t ch = new_index(old_ch);
                // Free slots are carried over, and only a channel that has lost its index is
                // skipped. `kept` never passes `n`, so the list can be rewritten in place without
                // overwriting an entry that is still to be read.
                if (ch != DB_NONE || old_ch == DB_NONE)
                    group.set(db_fav::slot(kept++), ch);
            }
            // Each dropped entry leaves one slot over at the end. Without this the last old
            // entries would stay there as duplicates.
            while (kept < DB_FAV_SLOTS)
                group.set(db_fav::slot(kept++), DB_NONE);
        }
    }
}

void remap_references(std::span<const uint16_t> map)
{
    // The map has one entry for each old record. An index outside it, DB_NONE included, gives
    // DB_NONE.
    const auto new_index = [map](uint16_t ch) { return ch < map.size() ? map[ch] : DB_NONE; };

    remap_favourites(new_index);
    for (const auto last : {db_sat::LAST_TV_CH, db_sat::LAST_RADIO_CH}) {
        db_sat_rec &cable = db_tables.sats[DB_CABLE_SAT];
        cable.set(last, new_index(cable.get(last)));
    }
    for (const auto field : {setting::CUR_CH, setting::LAST_TV_CH, setting::LAST_RADIO_CH})
        settings_store(field, new_index(settings_live.get(field)));
    // Called last, when the lists, the satellite record and the settings already hold the new
    // indexes. The map lies in a static buffer that the next db_compress() overwrites, so a hook
    // that needs it later must copy it.
    if (remap_hook)
        remap_hook(map);
}

} // namespace

int db_move_channel(uint16_t from, uint16_t to)
{
    if (from >= DB_CHANNEL_CAPACITY || to >= DB_CHANNEL_CAPACITY)
        return -1;

    const uint16_t place = place_before(from, to);
    move_element(reinterpret_cast<uint8_t *>(&db_channels), sizeof(db_channel_rec), from, place);
    // Mirrors the shift of the records. With `from` 2 and `to` 5 the place is 4: 2 becomes 4, 3
    // and 4 become 2 and 3, and 5 stays. With `from` 5 and `to` 2, the records 2 to 4 each go up
    // by one. DB_NONE is outside both ranges and stays as it is.
    remap_favourites([=](uint16_t ch) -> uint16_t {
        if (ch == from)
            return place;
        if (ch > from && ch <= place)
            return ch - 1;
        return ch >= place && ch < from ? ch + 1 : ch;
    });
    return 0;
}

void db_compress()
{
    static uint16_t new_index[DB_CHANNEL_CAPACITY];
    db_channel_rec *const records = db_channels.records;
    const uint16_t old_count = db_counts.channels;

    uint16_t count = 0;
    for (uint16_t ch = 0; ch < old_count; ++ch) {
        // The new index is the number of records in use before this one. Flags 1 0 1 1 give 0,
        // DB_NONE, 1, 2 and a count of 3. A record only ever moves down or stays, so the copy
        // below never hits one that is still unread.
        new_index[ch] = records[ch].get(db_ch::IN_USE) ? count++ : DB_NONE;
        if (new_index[ch] != DB_NONE)
            records[new_index[ch]] = records[ch];
    }

    // The freed records become copies of the end marker; a full table has none.
    db_channel_rec end_marker;
    end_marker.fill(DB_ERASED);
    // Taken before the count changes, from the record just behind the last one. In a full table
    // that place would be outside the array, so the erased pattern serves instead.
    if (old_count < DB_CHANNEL_CAPACITY)
        end_marker = records[old_count];
    std::fill(records + count, records + old_count, end_marker);
    db_counts.channels = count;

    // Whatever names a channel by its index would otherwise name another service now.
    remap_references({new_index, old_count});
}

void db_set_remap_hook(db_remap_hook hook)
{
    remap_hook = hook;
}

db_fav_group *db_get_fav_group(uint8_t kind, uint8_t group)
{
    return kind < DB_FAV_KINDS && group < DB_FAV_GROUPS ? &db_tables.favourites[kind][group]
                                                        : nullptr;
}

void db_set_fav_group_name(uint8_t kind, uint8_t group, const char *name)
{
    if (db_fav_group *rec = db_get_fav_group(kind, group))
        rec->set(db_fav::NAME, name);
}

int db_move_fav_channel(uint8_t kind, uint8_t group_bit, uint16_t ch_from, uint16_t ch_to)
{
    if (!std::has_single_bit(group_bit))
        return 0;
    // The bit's position is the group number: 0x08 gives group 3.
    db_fav_group *group = db_get_fav_group(kind, static_cast<uint8_t>(std::countr_zero(group_bit)));
    // Moving the list's terminator would cut the list.
    if (!group || ch_from == DB_NONE)
        return -1;

    const uint16_t from = find_slot(*group, ch_from);
    // With DB_NONE as `ch_to` this finds the first free slot, so the channel moves to the end of
    // the list. In a full list there is no such slot and the result is -1.
    const uint16_t before = find_slot(*group, ch_to);
    if (from == DB_NONE || before == DB_NONE)
        return -1;
    move_slot(*group, from, place_before(from, before));
    return 0;
}

uint8_t db_get_channel_fav_mask(uint16_t ch)
{
    return db_channel(ch).get(db_ch::FAV_MASK);
}

// Works on the differing bits only: from mask 0101 to 0110 the channel leaves group 0, joins group
// 1 and keeps its place in group 2.
int db_set_channel_fav_mask(uint16_t ch, uint8_t mask)
{
    if (ch >= DB_CHANNEL_CAPACITY)
        return -1;

    db_channel_rec &rec = db_edit_channel(ch);
    for (unsigned number = 0; number < DB_FAV_GROUPS; ++number) {
        const unsigned bit = 1u << number;
        // Read anew for each group, since the passes before may have changed it.
        const uint8_t old_mask = rec.get(db_ch::FAV_MASK);
        if (((old_mask ^ mask) & bit) == 0)
            continue;
        db_fav_group &group = db_tables.favourites[rec.get(db_ch::KIND)][number];
        if (old_mask & bit)
            leave_group(group, ch);
        else if (!join_group(group, ch))
            return -1;
        // The bit changes only after the list has. When a full group ends the loop, the groups
        // already handled stay changed, and mask and lists still agree.
        rec.set(db_ch::FAV_MASK, old_mask ^ bit);
    }
    return 0;
}

void db_rename_channel(uint16_t ch, const char *name)
{
    db_channel_rec &rec = db_edit_channel(ch);
    rec.set(db_ch::NAME, name);
    // Written after the name, so that the terminator is there whatever the name left in that
    // place.
    rec.set(db_ch::NAME_END, 0);
}

uint8_t db_get_channel_skip(uint16_t ch)
{
    return db_channel(ch).get(db_ch::SKIPPED);
}

void db_set_channel_skip(uint16_t ch, uint8_t on)
{
    db_edit_channel(ch).set(db_ch::SKIPPED, on != 0);
}

uint8_t db_get_channel_lock(uint16_t ch)
{
    return db_channel(ch).get(db_ch::LOCKED);
}

void db_set_channel_lock(uint16_t ch, uint8_t on)
{
    db_edit_channel(ch).set(db_ch::LOCKED, on != 0);
}

uint8_t db_get_channel_valid(uint8_t, uint16_t ch)
{
    return db_channel(ch).get(db_ch::IN_USE);
}

// Clearing the flag leaves the record and its favourite entries where they are. The indexes of
// other channels stay valid until db_compress() removes the record.
void db_set_channel_valid(uint8_t, uint16_t ch, uint8_t on)
{
    db_edit_channel(ch).set(db_ch::IN_USE, on != 0);
}
