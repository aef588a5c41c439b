// A fixed numbering scheme: TV channels in records 0-99, radio channels in records 200-299.
#include "mw/db/ranges.h"

#include "mw/db/tables.h"
#include "platform/kernel/kernel.h"

namespace
{

// Keeps TV and radio channels in two fixed stretches of the channel mirror, chosen by a record's
// kind. Both copying operations take the source record by value, find its range and refuse when no
// record there is free; one makes room at a given place, the other fills the first gap.
constexpr int RANGE_SIZE = 100;
constexpr int FIRST_TV = 0;
constexpr int FIRST_RADIO = 200;

std::span<db_channel_rec> range_from(int first)
{
    return {db_channels.records + first, RANGE_SIZE};
}

int first_of_range(const db_channel_rec &rec)
{
    // Every kind other than TV goes to the radio range.
    return rec.get(db_ch::KIND) == DB_KIND_TV ? FIRST_TV : FIRST_RADIO;
}

bool is_used(const db_channel_rec &rec)
{
    // An end marker is free space, even if its in-use field reads as set.
    return rec.get(db_ch::IN_USE) && !db_is_end_marker(rec);
}

int count_range(int first)
{
    return std::ranges::count_if(range_from(first), is_used);
}

} // namespace

int db_count_tv_range()
{
    return count_range(FIRST_TV);
}

int db_count_radio_range()
{
    return count_range(FIRST_RADIO);
}

int db_insert_in_range(uint16_t ch, uint16_t position)
{
    // A copy, because the source may itself lie in the range and be overwritten by the moves
    // below.
    const db_channel_rec rec = db_channel(ch);
    const int first = first_of_range(rec);
    if (count_range(first) == RANGE_SIZE)
        return 0;

    const std::span<db_channel_rec> range = range_from(first);
    const int place = position % RANGE_SIZE;
    // Runs downwards so that a record is copied up before the one below takes its place. With 0-5
    // used and place 3, the moves are 5 to 6, 4 to 5 and 3 to 4.
    for (int to = RANGE_SIZE - 1; to > place; --to) {
        if (!is_used(range[to - 1]))
            continue;
        kernel::printf(" (rvt) %d -> %d\n", first + to - 1, first + to);
        range[to] = range[to - 1];
        range[to - 1].set(db_ch::IN_USE, 0);
    }
    range[place] = rec;
    return 1;
}

int db_copy_to_range(uint16_t ch)
{
    const db_channel_rec rec = db_channel(ch);
    const int first = first_of_range(rec);
    const std::span<db_channel_rec> range = range_from(first);

    const auto free_record = std::ranges::find_if_not(range, is_used);
    // Tested before the search for the service, so a full range gives -1 even if it has the
    // service.
    if (free_record == range.end()) {
        kernel::printf(first == FIRST_TV ? " (rvt) TV Full\n" : " (rvt) Radio Full\n");
        return -1;
    }
    const auto is_same_service = [&rec](const db_channel_rec &other) {
        return is_used(other) && other.get(db_ch::TP) == rec.get(db_ch::TP) &&
               other.get(db_ch::PROGRAM) == rec.get(db_ch::PROGRAM);
    };
    if (std::ranges::any_of(range, is_same_service))
        return 1;
    *free_record = rec;
    return 0;
}
