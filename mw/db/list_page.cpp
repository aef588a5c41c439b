// The list view as the screens show it: pages of rows.
#include "mw/db/list_page.h"

#include <optional>
#include <span>

#include "mw/db/list_sort.h"
#include "mw/db/list_view.h"
#include "mw/db/zapping.h"

namespace
{

// Rows of a flat view belong to no group, so they all carry the key of the free channels.
constexpr uint16_t FLAT_ROW_KEY = db_ca_key_table[DB_CA_GROUP_FREE];
constexpr uint8_t CHANNEL_ROW = 0;
constexpr uint8_t DIRECTION_PREVIOUS = 0;

// Shared between db_get_list_page, which fills it, and db_get_page_row_key. It is not cleared in
// between, so only the rows that the last page filled have keys of that page.
uint16_t page_row_keys[DB_PAGE_MAX_ROWS];

/// The caller's arrays, filled row by row.
struct page {
    uint16_t rows;
    uint8_t *kinds;
    uint8_t *expanded;
    uint16_t *items;
    uint16_t filled = 0;

    bool is_full() const { return filled == rows; }

    // Has no check of its own against `rows`, so the caller must ask is_full() before each call.
    // Keys are kept for the first DB_PAGE_MAX_ROWS rows only, while the caller's arrays may be
    // longer.
    void add(uint8_t kind, bool is_expanded, uint16_t item, uint16_t key)
    {
        if (filled < DB_PAGE_MAX_ROWS)
            page_row_keys[filled] = key;
        kinds[filled] = kind;
        expanded[filled] = is_expanded;
        items[filled++] = item;
    }
};

/// Where a channel is listed in a grouped view.
struct grouped_place {
    // Counted over the whole view from 0. The channel's own row is header_row + 1 +
    // index_in_group.
    unsigned header_row;
    unsigned index_in_group;
};

std::span<list_group_entry> groups()
{
    return {db_view.groups, db_view.group_count};
}

// A group of five channels takes six rows expanded and one collapsed. An empty group takes none,
// so it has no header either.
unsigned rows_of(const list_group_entry &group)
{
    return group.count == 0 ? 0 : 1 + (group.expanded ? group.count : 0);
}

// The sort is not looked at: the key says something about a row only in the view by CA system.
uint16_t key_of(unsigned group)
{
    return group < DB_CA_GROUPS ? db_ca_key_table[group] : DB_NONE;
}

void fill_flat(page &out, unsigned first_row)
{
    // Only the start wraps: with 10 entries, first row 12 starts at entry 2, and the page still
    // ends at entry 9. The view must not be empty, or the remainder would divide by zero.
    for (unsigned row = first_row % db_view.count; row < db_view.count && !out.is_full(); ++row)
        out.add(CHANNEL_ROW, false, db_view.entries[row], FLAT_ROW_KEY);
}

void fill_grouped(page &out, uint8_t sort, unsigned first_row, unsigned total)
{
    // With 30 rows in total, first row 32 becomes 2, while 30 stays 30 and skips everything.
    unsigned to_skip = first_row > total ? first_row % total : first_row;
    for (uint16_t index = 0; index < db_view.group_count && !out.is_full(); ++index) {
        const list_group_entry &group = db_view.groups[index];
        // `row` counts within the group, so a page can begin in the middle of one. With groups of
        // 4 and 3 rows and 5 to skip, the first group adds nothing and leaves 1, so the page
        // begins with the second group's first channel.
        for (unsigned row = to_skip; row < rows_of(group) && !out.is_full(); ++row) {
            if (row == 0)
                out.add(sort, group.expanded, index, key_of(index));
            else
                out.add(CHANNEL_ROW, false, db_view.entries[group.first + row - 1], key_of(index));
        }
        // Taking the smaller value stops the unsigned count at 0, from where on every further
        // group is shown from its header.
        to_skip -= std::min(to_skip, rows_of(group));
    }
}

/// Finds the channel, perhaps only in the current list group, and expands its group.
std::optional<grouped_place> reveal(uint16_t ch, bool current_group_only)
{
    unsigned header_row = 0;
    for (unsigned index = 0; index < db_view.group_count; ++index) {
        list_group_entry &group = db_view.groups[index];
        const std::span members(db_view.entries + group.first, group.count);
        const auto member = std::ranges::find(members, ch);
        // A channel can be in several CA groups. Without the restriction the first group that has
        // it wins; with it the search goes on to the current one.
        if (member != members.end() &&
            (!current_group_only || key_of(index) == get_cur_list_group())) {
            // Moves the rows behind this group but not its own header, so the returned place stays
            // right. The group remains expanded, so row counts taken earlier may no longer hold.
            group.expanded = true;
            return grouped_place{header_row, static_cast<unsigned>(member - members.begin())};
        }
        header_row += rows_of(group);
    }
    return std::nullopt;
}

std::optional<unsigned> row_of(uint8_t sort, uint16_t ch)
{
    if (!db_is_grouped_sort(sort)) {
        const uint16_t position = db_get_list_index(ch);
        return position == DB_NONE ? std::nullopt : std::optional<unsigned>(position);
    }
    const auto place = reveal(ch, sort == SORT_CA_SYSTEM);
    return place ? std::optional(place->header_row + 1 + place->index_in_group) : std::nullopt;
}

std::optional<unsigned> header_after(unsigned row)
{
    unsigned header_row = 0;
    for (const list_group_entry &group : groups()) {
        // Empty groups have to be passed over: one at the end of the view would otherwise yield
        // the row behind the last one. With headers at 0, 4 and 9, row 4 gives 9, and row 9 gives
        // nothing.
        if (group.count > 0 && header_row > row)
            return header_row;
        header_row += rows_of(group);
    }
    return std::nullopt;
}

unsigned header_before(unsigned row)
{
    if (row == 0)
        return 0;
    unsigned header_row = 0;
    for (const list_group_entry &group : groups()) {
        // Looks for the group that ends just before `row`, which works only if `row` is a header.
        // With headers at 0, 4 and 9, row 9 gives 4. A row inside a group matches nothing and just
        // moves up by one.
        if (header_row + rows_of(group) == row)
            return header_row;
        header_row += rows_of(group);
    }
    return row - 1;
}

void output_page_place(unsigned row, uint16_t rows_per_page, uint16_t *page_first_row,
                       uint16_t *row_in_page)
{
    // Row 23 with 10 rows per page gives the page that starts at 20 and row 3 in it. With no rows
    // per page the row itself becomes the start of the page.
    const unsigned in_page = rows_per_page > 0 ? row % rows_per_page : 0;
    db_output(page_first_row, static_cast<uint16_t>(row - in_page));
    db_output(row_in_page, static_cast<uint16_t>(in_page));
}

void fall_back_to_first_entry()
{
    if (db_view.count > 0)
        set_cur_ch_index_temp(db_view.entries[0]);
}

} // namespace

uint16_t db_get_list_row_count(uint8_t sort)
{
    if (!db_is_grouped_sort(sort))
        return db_view.count;
    unsigned total = 0;
    for (const list_group_entry &group : groups())
        total += rows_of(group);
    return static_cast<uint16_t>(total);
}

uint16_t db_get_list_page(uint8_t sort, uint16_t first_row, uint16_t rows, uint8_t *kinds,
                          uint8_t *expanded, uint16_t *items)
{
    // Done before anything can return, so rows that the view does not reach read as channel rows
    // without an item.
    std::fill_n(kinds, rows, CHANNEL_ROW);
    std::fill_n(expanded, rows, 0);
    std::fill_n(items, rows, DB_PAGE_NO_ITEM);

    const uint16_t total = db_get_list_row_count(sort);
    // Also keeps the remainders in the two fill functions from dividing by zero.
    if (total == 0)
        return 0;
    page out = {rows, kinds, expanded, items};
    if (db_is_grouped_sort(sort))
        fill_grouped(out, sort, first_row, total);
    else
        fill_flat(out, first_row);
    return out.filled;
}

uint16_t db_get_page_row_key(uint16_t row)
{
    return page_row_keys[row < DB_PAGE_MAX_ROWS ? row : 0];
}

void db_toggle_list_group(uint16_t group)
{
    // Shifts the rows behind the group, so pages and positions have to be fetched again
    // afterwards.
    if (group < db_view.group_count)
        db_view.groups[group].expanded = !db_view.groups[group].expanded;
}

int db_get_list_position(uint8_t sort, uint16_t ch, uint16_t rows_per_page,
                         uint16_t *page_first_row, uint16_t *row_in_page)
{
    const std::optional<unsigned> row = row_of(sort, ch);
    if (!row)
        fall_back_to_first_entry();
    output_page_place(row.value_or(0), rows_per_page, page_first_row, row_in_page);
    return row ? 0 : -1;
}

int db_get_list_row_position(uint8_t sort, uint16_t ch, uint16_t rows_per_page, uint8_t direction,
                             uint8_t jump, uint16_t row, uint16_t *page_first_row,
                             uint16_t *row_in_page)
{
    if (!db_is_grouped_sort(sort))
        return 0;

    std::optional<unsigned> header_row;
    if (jump)
        header_row = direction == DIRECTION_PREVIOUS ? header_before(row) : header_after(row);
    else if (const auto place = reveal(ch, false))
        header_row = place->header_row;
    else
        fall_back_to_first_entry();

    if (header_row)
        output_page_place(*header_row, rows_per_page, page_first_row, row_in_page);
    return 0;
}
