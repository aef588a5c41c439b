// Tests of the search lists.
#include "mw/db/search.h"

#include "mw/db/si_calls.h"
#include "mw/db/tables.h"
#include "mw/db/testing/db_fixture_testing.h"
#include "mw/si/si.h"

namespace
{

/// A NIT of two transponders.
const bool NIT_INSTALLED = [] {
    // The immediately invoked lambda assigns this hook while static objects are initialized, so it
    // is in place before a test body runs; the bool just gives the assignment somewhere to happen.
    db_si.nit_tp_info = [](int index, uint32_t *frequency_khz, uint8_t *, uint16_t *symbol_rate,
                           uint8_t *, uint8_t *modulation) {
        *frequency_khz = 500000 + index;
        *symbol_rate = 6875;
        *modulation = 4;
        return index < 2 ? 0 : -1;
    };
    return true;
}();

} // namespace

namespace
{

using namespace test;
using DbSearch = DatabaseTest;
using Entry = std::tuple<uint32_t, uint16_t, uint8_t>;

Entry entry(uint16_t i)
{
    // std::tuple zeroes its elements, so a field that the call leaves unwritten compares as 0.
    Entry e;
    search_list_get_tp(i, &std::get<0>(e), &std::get<1>(e), &std::get<2>(e));
    return e;
}

TEST_F(DbSearch, AutoSearch)
{
    run_empty([] {
        EXPECT_NE(search_list_make_auto_from_params(), 0);
        // The stored defaults span channels 1 to 95 with the rates 6900 and 5000 and one
        // modulation: 95 * 2 = 190.
        EXPECT_EQ(search_list_count(), 190);
        EXPECT_EQ(entry(0), Entry(114000, 6900, 2));
        EXPECT_EQ(entry(1), Entry(114000, 5000, 2));
        EXPECT_EQ(entry(2), Entry(122000, 6900, 2));
        EXPECT_EQ(entry(187), Entry(858000, 5000, 2));
        EXPECT_EQ(entry(189), Entry(864000, 5000, 2));

        search_list_make_auto(0, 95, 1, 2, 3, 1, 1, 1, 1, 1);
        EXPECT_EQ(search_list_count(), 1440);
        // The list has 96 channels * 3 rates * 5 modulations = 1440 entries. Modulation varies
        // fastest, so index 9 = 1 * 5 + 4 is the first channel, second rate, last modulation.
        EXPECT_EQ(entry(9), Entry(47000, 2, 4));

        search_list_make_auto(0, 95, 0, 0, 0, 1, 1, 1, 1, 1);
        EXPECT_EQ(search_list_count(), 0);
    });
}

TEST_F(DbSearch, NetworkSearch)
{
    run_empty([] {
        uint8_t first, last, modulation;
        uint16_t rate1, rate2, rate3;
        get_qam_search_param(&first, &last, &modulation, &rate1, &rate2, &rate3);
        search_list_make_qam(first, last, modulation, rate1, rate2, rate3);
        // Channels 25 to 42 at three rates give 54 entries, and 346000 kHz goes in front of them.
        // Channel 25 therefore fills entries 1 to 3, and entry 3 has its third rate.
        EXPECT_EQ(search_list_count(), 55);
        EXPECT_EQ(entry(0), Entry(346000, 6900, 2));
        EXPECT_EQ(entry(3), Entry(306000, 6111, 2));

        search_list_make_qam(31, 42, 2, 6900, 6875, 6111);
        EXPECT_EQ(search_list_count(), 36);
    });
}

TEST_F(DbSearch, RangesAreBoundedByTheChannelTable)
{
    run_empty([] {
        EXPECT_EQ(get_cable_channel_freq(95), 864000u);
        EXPECT_EQ(get_cable_channel_freq(96), 0u);
        const struct {
            uint8_t first, last;
            int count;
        } ranges[] = {{94, 255, 2}, {96, 200, 0}, {255, 255, 0}, {40, 20, 0}};
        for (const auto &range : ranges) {
            // An empty or reversed range still returns non-zero, because 0 reports a failed
            // allocation. Of 94 to 255 just channels 94 and 95 exist, hence two entries.
            EXPECT_NE(search_list_make_auto(range.first, range.last, 6900, 0, 0, 0, 0, 1, 0, 0), 0);
            EXPECT_EQ(search_list_count(), range.count);
            EXPECT_NE(search_list_make_qam(range.first, range.last, 2, 6900, 0, 0), 0);
            EXPECT_EQ(search_list_count(), range.count);
        }
    });
}

TEST_F(DbSearch, ListsFromTheDatabaseAndTheNit)
{
    run_empty([] {
        db_find_or_add_tp(99, 346000, 0, 6900, 2);
        db_find_or_add_tp(99, 402000, 0, 6875, 4);
        EXPECT_EQ(db_first_marked_tp(), 2);
        db_mark_tp(1);
        EXPECT_EQ(db_first_marked_tp(), 1);
        // Sets the bit straight in the record; entry 0 then reads as done, while entry 1 does not.
        db_tables.tps[0].bytes[10] |= 2;

        search_list_make_from_db();
        EXPECT_EQ(entry(1), Entry(402000, 6875, 4));
        EXPECT_EQ(std::pair(search_list_get_mark(0), search_list_get_mark(1)), std::pair(-1, 1));
        EXPECT_EQ(search_list_get_done(0), 1);
        EXPECT_EQ(search_list_get_done(1), 0);

        search_list_make_from_nit(5);
        EXPECT_EQ(search_list_count(), 2);
        EXPECT_EQ(entry(1), Entry(500001, 6875, 4));
    });
}

TEST_F(DbSearch, TheTransponderOfAnEntry)
{
    run_empty([] {
        search_list_make_manual(346000, 6900, 2);
        EXPECT_EQ(db_find_tp_of_search(0), 0xFFFF);
        EXPECT_EQ(db_add_tp_from_search(0), 0);
        EXPECT_EQ(db_find_tp_of_search(0), 0);

        search_list_set_tp(0, 346000, 6900, 4);
        // The modulation is part of this lookup, so changing it from 2 to 4 loses the match.
        // Adding still finds record 0 and leaves its stored modulation at 2.
        EXPECT_EQ(db_find_tp_of_search(0), 0xFFFF);
        EXPECT_EQ(db_add_tp_from_search(0), 0);
        EXPECT_EQ(db_tables.tps[0].bytes[11], 2);

        search_list_set_tp(1, 402000, 6900, 2);
        // The list holds one entry, so index 1 is refused and the table does not grow.
        EXPECT_EQ(db_add_tp_from_search(1), 0xFFFF);
        EXPECT_EQ(db_get_max_tp(), 1);
    });
}

TEST_F(DbSearch, Memory)
{
    run_empty([&] {
        const size_t idle = board.kernel.heap_in_use();
        search_list_make_manual(346000, 6900, 2);
        // Fails the next allocation only: the same request succeeds further down. Until then the
        // old list must stay readable.
        board.kernel.fail_allocations(0);
        EXPECT_EQ(search_list_alloc(3), 0);
        EXPECT_EQ(entry(0), Entry(346000, 6900, 2));

        EXPECT_EQ(search_list_alloc(3), 1);
        EXPECT_EQ(search_list_count(), 1);
        search_list_set_done(2, 3);
        EXPECT_EQ(search_list_get_done(2), 1);

        board.kernel.fail_allocations(0);
        EXPECT_EQ(search_list_make_auto_from_params(), 0);
        // Unlike a failed growth, a failed rebuild drops the old list, and its memory is back on
        // the heap.
        EXPECT_EQ(search_list_count(), 0);
        EXPECT_EQ(board.kernel.heap_in_use(), idle);
    });
}

} // namespace
