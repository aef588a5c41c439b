// The one list view: filtering, the channel numbers and the queries.
#include "mw/db/list_view.h"

#include <bit>

#include "mw/db/fields.h"
#include "mw/db/list_sort.h"
#include "mw/db/names.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"

channel_list_view db_view;

namespace
{

struct view_filter {
    uint8_t kind, fav, tuner, digital, lock;
    uint16_t cas;
    uint8_t sat;
    uint16_t tp;
    const char *name_pattern;
};

/// By channel index; 0 for a channel without a number.
uint16_t display_numbers[DB_CHANNEL_CAPACITY];
uint16_t found_group_key;

uint8_t kind_of(uint16_t ch)
{
    return db_is_tv_channel(ch) ? DB_KIND_TV : DB_KIND_RADIO;
}

bool is_channel_of_kind(uint16_t ch, uint8_t kind)
{
    return ch < db_counts.channels && db_channel(ch).get(db_ch::IN_USE) && kind_of(ch) == kind;
}

void number_channels(uint8_t kind)
{
    uint16_t number = 0;
    for (uint16_t ch = 0; ch < DB_CHANNEL_CAPACITY; ++ch)
        display_numbers[ch] = is_channel_of_kind(ch, kind) ? ++number : 0;
}

bool passes(const db_channel_rec &rec, const view_filter &filter)
{
    const auto equals = [&rec](db_channel_rec::u8 field, uint8_t value) {
        return value == DB_ANY || rec.get(field) == value;
    };
    const auto equals_word = [&rec](db_channel_rec::u16 field, uint16_t value) {
        return value == DB_NONE || rec.get(field) == value;
    };
    const auto shares_bit = [&rec](db_channel_rec::u8 field, uint8_t mask) {
        return mask == DB_ANY || (rec.get(field) & mask) != 0;
    };
    const bool on_sat = filter.sat == DB_ANY_BUT_CABLE ? rec.get(db_ch::SAT) != DB_CABLE_SAT
                                                       : equals(db_ch::SAT, filter.sat);

    return rec.get(db_ch::IN_USE) && equals(db_ch::KIND, filter.kind) &&
           shares_bit(db_ch::FAV_MASK, filter.fav) && shares_bit(db_ch::TUNER_MASK, filter.tuner) &&
           equals(db_ch::DIGITAL, filter.digital) && equals(db_ch::LOCKED, filter.lock) &&
           equals_word(db_ch::CA_MASK, filter.cas) && on_sat && equals_word(db_ch::TP, filter.tp) &&
           db_name_match(filter.name_pattern, rec.get(db_ch::NAME));
}

void append_if_kept(uint16_t ch, const view_filter &filter)
{
    if (ch < db_counts.channels && passes(db_channel(ch), filter))
        db_view.entries[db_view.count++] = ch;
}

void select_from_table(const view_filter &filter)
{
    for (uint16_t ch = 0; ch < db_counts.channels; ++ch)
        append_if_kept(ch, filter);
}

void select_from_favourites(const view_filter &filter)
{
    const int number = std::has_single_bit(filter.fav) ? std::countr_zero(filter.fav) : 0;
    const db_fav_group &group = db_tables.favourites[filter.kind][number];
    for (unsigned n = 0; n < DB_FAV_SLOTS && group.get(db_fav::slot(n)) != DB_NONE; ++n)
        append_if_kept(group.get(db_fav::slot(n)), filter);
}

uint16_t find_by_number_in_ca_groups(uint16_t number)
{
    const auto has_number = [number](uint16_t position) {
        return display_numbers[db_view.entries[position]] == number;
    };
    uint16_t position = db_find_index(db_view.count, [&](uint16_t at) {
        return has_number(at) && db_view.group_keys[at] == get_cur_list_group();
    });
    if (position == DB_NONE)
        position = db_find_index(db_view.count, has_number);
    if (position != DB_NONE)
        found_group_key = db_view.group_keys[position];
    return db_get_list_channel(position);
}

} // namespace

uint16_t db_make_list_view(uint8_t kind, uint8_t fav, uint8_t tuner, uint8_t digital, uint8_t lock,
                           uint16_t cas, uint8_t sat, uint16_t tp, const char *name_pattern,
                           uint8_t sort)
{
    const view_filter filter = {kind, fav, tuner, digital, lock, cas, sat, tp, name_pattern};
    const bool one_kind = kind == DB_KIND_RADIO || kind == DB_KIND_TV;
    const bool unsorted = sort == SORT_NONE || sort > SORT_LETTER;

    db_view.count = 0;
    db_view.sort = sort;
    if (one_kind)
        number_channels(kind);
    std::ranges::fill(db_view.entries, DB_NONE);
    std::ranges::fill(db_view.group_keys, DB_NONE);

    if (unsorted && one_kind && fav != DB_ANY)
        select_from_favourites(filter);
    else
        select_from_table(filter);
    if (db_view.count == 0) {
        db_view.group_count = 0;
        return 0;
    }

    if (sort == SORT_NAME_UP || sort == SORT_NAME_DOWN || sort == SORT_LETTER)
        db_sort_list_by_name(sort != SORT_NAME_DOWN);
    return db_is_grouped_sort(sort) ? db_group_list(sort) : db_view.count;
}

uint16_t db_get_list_count()
{
    return db_view.count;
}

bool db_is_in_list_view(uint16_t ch)
{
    return db_get_list_index(ch) != DB_NONE;
}

uint16_t db_get_list_index(uint16_t ch)
{
    return db_find_index(db_view.count, [ch](uint16_t at) { return db_view.entries[at] == ch; });
}

uint16_t db_get_list_channel(uint16_t position)
{
    return position < db_view.count ? db_view.entries[position] : DB_NONE;
}

uint16_t db_get_list_group_key(uint16_t position)
{
    if (position == DB_NONE)
        return 0;
    return position < db_view.count ? db_view.group_keys[position] : DB_NONE;
}

uint16_t db_get_channel_number(uint16_t ch)
{
    return ch < DB_CHANNEL_CAPACITY && display_numbers[ch] != 0 ? display_numbers[ch] : DB_NONE;
}

uint16_t db_find_list_channel_by_number(uint16_t number)
{
    if (number == 0)
        return DB_NONE;

    const uint8_t kind = kind_of(get_cur_ch_index());
    display_mode_rec saved;
    db_get_display_mode(kind, &saved);
    if (saved.sort == SORT_CA_SYSTEM)
        return find_by_number_in_ca_groups(number);

    const uint16_t ch = db_find_index(db_counts.channels, [=](uint16_t each) {
        return display_numbers[each] == number && kind_of(each) == kind;
    });
    return db_is_in_list_view(ch) ? ch : DB_NONE;
}

uint16_t db_get_found_list_group()
{
    return found_group_key;
}

void db_set_found_list_group(uint16_t key)
{
    found_group_key = key;
}

uint16_t db_nearest_channel_of_kind(uint16_t ch)
{
    const uint8_t kind = kind_of(ch);
    uint16_t before = DB_NONE;
    for (uint16_t each = 0; each < db_counts.channels; ++each) {
        if (!is_channel_of_kind(each, kind))
            continue;
        if (each >= ch)
            return each;
        before = each;
    }
    return before;
}
