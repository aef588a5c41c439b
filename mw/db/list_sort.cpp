// Ordering and grouping the entries of the list view.
#include "mw/db/list_sort.h"

#include <utility>

#include "mw/db/list_view.h"
#include "mw/db/names.h"
#include "mw/db/tables.h"
#include "platform/kernel/kernel.h"

namespace
{

using entry_list = std::span<const uint16_t>;

// ---- Ordering

/// 1.72 times the cube root of the count, rounded to the nearest cube first.
size_t first_gap(size_t count)
{
    // For 100 items the root grows to 5, since 200 is above 64 + 125 but not above 125 + 216, and
    // the gap is 860 / 100 = 8. Comparing twice the count with the sum of both cubes finds the
    // nearer one without fractions. The smallest root still gives a gap of 1.
    const auto cube = [](size_t n) { return n * n * n; };
    size_t root = 1;
    while (2 * count > cube(root) + cube(root + 1))
        ++root;
    return root * 172 / 100;
}

/// The sort is not stable, so its gaps decide the order, and with it the zapping, of equal names.
template <typename Item, typename Before>
void shell_sort(std::span<Item> items, Before goes_before)
{
    // Halving a positive gap always reaches 1, and that last pass is a plain insertion sort which
    // completes the order. From 8 the gaps are 8, 4, 2 and 1.
    for (size_t gap = first_gap(items.size()); gap > 0; gap /= 2) {
        for (size_t next = gap; next < items.size(); ++next) {
            const Item item = items[next];
            size_t place = next;
            // `place >= gap` has to be tested first, as it keeps the index from going below 0.
            // `goes_before` must be false for equal items, so that they don't pass each other
            // within a pass.
            for (; place >= gap && goes_before(item, items[place - gap]); place -= gap)
                items[place] = items[place - gap];
            items[place] = item;
        }
    }
}

bool sat_goes_before(uint8_t sort, const db_sat_rec &a, const db_sat_rec &b)
{
    // Compares the whole name field byte by byte, so case counts, and so does whatever follows a
    // terminator.
    const int name_order = std::memcmp(a.bytes + db_sat::NAME.offset, b.bytes + db_sat::NAME.offset,
                                       db_sat::NAME.size);
    switch (sort) {
    case SORT_SAT_NAME_UP:
        return name_order < 0;
    case SORT_SAT_NAME_DOWN:
        return name_order > 0;
    case SORT_SAT_POSITION:
        return a.get(db_sat::POSITION) > b.get(db_sat::POSITION);
    default:
        // Nothing goes before anything else, so the satellites stay in the order of their table.
        return false;
    }
}

/// The searched satellites in the order of the sort; valid until the next call.
std::span<const uint8_t> searched_sats(uint8_t sort)
{
    // Static because the returned span points into it. The group functions still read it while
    // they lay out the channels, so nothing may call this function again until they are done.
    static uint8_t order[DB_SAT_CAPACITY];
    size_t count = 0;
    for (uint8_t sat = 0; sat < DB_SAT_CAPACITY; ++sat) {
        // The cable satellite is considered even when its index lies beyond the satellites in use.
        if ((sat < db_counts.sats || sat == DB_CABLE_SAT) &&
            db_tables.sats[sat].get(db_sat::SEARCHED))
            order[count++] = sat;
    }
    shell_sort(std::span(order, count), [sort](uint8_t a, uint8_t b) {
        return sat_goes_before(sort, db_tables.sats[a], db_tables.sats[b]);
    });
    return {order, count};
}

// ---- Grouping

std::span<list_group_entry> start_groups(size_t count)
{
    db_view.group_count = static_cast<uint16_t>(count);
    const std::span<list_group_entry> groups(db_view.groups, count);
    // Resets the counts and the expanded flags that an earlier view left behind.
    std::ranges::fill(groups, list_group_entry{});
    return groups;
}

/// Lays each channel into the group that `group_of` names, if there is such a group. The groups get
/// their places in the order in which `arrange` calls its argument, which it does once for each.
template <typename GroupOf, typename Arrange>
void distribute(entry_list channels, size_t group_count, GroupOf group_of, Arrange arrange)
{
    // A counting sort: count each group, give it its range, then fill the ranges. If three
    // channels belong to groups 1, 0 and 1, the counts are 1 and 2, the ranges start at 0 and 1,
    // and the entries become the second, first and third channel. Channels keep their order within
    // a group, so a list sorted by name stays sorted there.
    const std::span<list_group_entry> groups = start_groups(group_count);
    for (const uint16_t ch : channels) {
        if (const size_t group = group_of(ch); group < group_count)
            ++groups[group].count;
    }
    arrange([groups](size_t group) {
        groups[group].first = db_view.count;
        // The count goes back to 0 because the next loop uses it as the fill position, after which
        // it is right again. Placing a group twice would move its start to the end without
        // reserving room there.
        db_view.count += std::exchange(groups[group].count, 0);
    });
    // `group_of` must answer as it did in the first loop, or a group would outgrow its range.
    for (const uint16_t ch : channels) {
        if (const size_t group = group_of(ch); group < group_count)
            db_view.entries[groups[group].first + groups[group].count++] = ch;
    }
}

template <typename GroupOf>
void distribute(entry_list channels, size_t group_count, GroupOf group_of)
{
    distribute(channels, group_count, group_of, [group_count](auto place) {
        for (size_t group = 0; group < group_count; ++group)
            place(group);
    });
}

/// Group 0 is the one that comes first, so that each header stands above its own channels.
void group_by_flag(entry_list channels, db_channel_rec::u8 flag, uint8_t first_value)
{
    // The comparison is itself the group index: false gives 0 for channels with the first value,
    // true gives 1 for the others.
    distribute(channels, 2, [=](uint16_t ch) { return db_channel(ch).get(flag) != first_value; });
}

void group_by_sat(entry_list channels, uint8_t sort)
{
    const std::span<const uint8_t> sats = searched_sats(sort);
    // The group is the satellite's position in the sorted list, not its number. With satellites 0,
    // 2 and 5 listed, a channel on 5 goes to group 2. One on 3 gets the end position 3, which is
    // no group, so it is left out.
    distribute(channels, sats.size(), [sats](uint16_t ch) {
        return std::ranges::find(sats, db_channel(ch).get(db_ch::SAT)) - sats.begin();
    });
}

void group_by_tp(entry_list channels)
{
    const std::span<const uint8_t> sats = searched_sats(SORT_TP);
    const std::span<const db_tp_rec> tps = db_used_tps();

    // A channel on a transponder that is not listed is not counted either.
    const auto group_of = [=](uint16_t ch) {
        const uint16_t tp = db_channel(ch).get(db_ch::TP);
        // The index is checked before the record is read, since a channel may refer to a
        // transponder beyond those in use.
        const bool listed = tp < tps.size() && tps[tp].get(db_tp::VALID) &&
                            std::ranges::find(sats, tps[tp].get(db_tp::SAT)) != sats.end();
        return listed ? tp : DB_NONE;
    };
    // Groups keep the transponder's index, which the labels need to look up the frequency; only
    // their places follow the satellites. Transponders of unlisted satellites are never placed,
    // which does no harm because group_of leaves them empty.
    distribute(channels, tps.size(), group_of, [=](auto place) {
        for (const uint8_t sat : sats) {
            for (size_t tp = 0; tp < tps.size(); ++tp) {
                if (tps[tp].get(db_tp::SAT) == sat)
                    place(tp);
            }
        }
    });
}

bool is_in_ca_group(const db_channel_rec &rec, unsigned group)
{
    switch (group) {
    case DB_CA_GROUP_FREE:
        return !rec.get(db_ch::SCRAMBLED);
    case DB_CA_GROUP_UNKNOWN:
        return rec.get(db_ch::SCRAMBLED) && rec.get(db_ch::CA_MASK) == 0;
    default:
        // Each system has one bit, so a channel with bits 0 and 2 set is in the first and the
        // third system group. Only the mask counts here, not the scrambled flag.
        return rec.get(db_ch::CA_MASK) >> (group - DB_CA_GROUP_FIRST_SYSTEM) & 1;
    }
}

void group_by_ca_system(entry_list channels)
{
    // distribute() puts a channel into one group at most, but here it may appear in several, so
    // the list is searched once per group.
    const std::span<list_group_entry> groups = start_groups(DB_CA_GROUPS);
    for (unsigned group = 0; group < DB_CA_GROUPS; ++group) {
        groups[group].first = db_view.count;
        for (const uint16_t ch : channels) {
            // Repeated channels can make the list longer than the number of channels. Once the
            // entries are full, the remaining channels and groups are dropped.
            if (db_view.count == DB_CHANNEL_CAPACITY || !is_in_ca_group(db_channel(ch), group))
                continue;
            db_view.entries[db_view.count] = ch;
            db_view.group_keys[db_view.count++] = db_ca_key_table[group];
            ++groups[group].count;
        }
    }
}

void lay_out(entry_list channels, uint8_t sort)
{
    switch (sort) {
    case SORT_FREE_FIRST:
    case SORT_SCRAMBLED_FIRST:
        // The comparison passes 1 when the scrambled channels come first and 0 when the free ones
        // do.
        return group_by_flag(channels, db_ch::SCRAMBLED, sort == SORT_SCRAMBLED_FIRST);
    case SORT_ANALOGUE_FIRST:
    case SORT_DIGITAL_FIRST:
        return group_by_flag(channels, db_ch::DIGITAL, sort == SORT_DIGITAL_FIRST);
    case SORT_SAT:
    case SORT_SAT_NAME_UP:
    case SORT_SAT_NAME_DOWN:
    case SORT_SAT_POSITION:
        return group_by_sat(channels, sort);
    case SORT_TP:
        return group_by_tp(channels);
    case SORT_NETWORK:
        return distribute(channels, db_counts.network_names,
                          [](uint16_t ch) { return db_channel(ch).get(db_ch::NETWORK); });
    case SORT_CA_SYSTEM:
        return group_by_ca_system(channels);
    case SORT_LOCK:
        return group_by_flag(channels, db_ch::LOCKED, 0);
    case SORT_LETTER:
        // One group more than the letters' own, so each channel finds a place.
        return distribute(channels, DB_LETTER_GROUP_OTHER + 1, db_letter_group);
    }
}

} // namespace

uint16_t db_letter_group(uint16_t ch)
{
    const int first = db_upper_case(db_first_name_char(db_channel(ch).get(db_ch::NAME)));
    return first >= 'A' && first <= 'Z' ? static_cast<uint16_t>(first - 'A')
                                        : DB_LETTER_GROUP_OTHER;
}

void db_sort_list_by_name(bool ascending)
{
    // Has to run before db_group_list: it sorts across all entries and would mix the channels of
    // groups that already have their ranges.
    shell_sort(std::span(db_view.entries, db_view.count), [ascending](uint16_t a, uint16_t b) {
        const int order =
            db_compare_names(db_channel(a).get(db_ch::NAME), db_channel(b).get(db_ch::NAME));
        return ascending ? order < 0 : order > 0;
    });
}

uint16_t db_group_list(uint8_t sort)
{
    if (!db_is_grouped_sort(sort))
        return db_view.count;

    // Kept because lay_out counts db_view.count up again from 0. The copy is needed as the
    // channels are read while the entries are overwritten.
    const uint16_t count = db_view.count;
    auto *copy = static_cast<uint16_t *>(kernel::malloc(count * sizeof(uint16_t)));
    if (copy)
        std::copy_n(db_view.entries, count, copy);

    db_view.count = 0;
    db_view.group_count = 0;
    std::ranges::fill(db_view.entries, DB_NONE);
    std::ranges::fill(db_view.group_keys, DB_NONE);
    // Without memory the view ends up empty, with no groups, instead of keeping a list that
    // doesn't fit the sort.
    if (copy)
        lay_out({copy, count}, sort);
    kernel::free(copy);
    // May be less than before, as channels without a group are left out, or more by CA system.
    return db_view.count;
}
