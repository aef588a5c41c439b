// Tests of adding, finding and editing the records of the tables.
#include "mw/db/tables.h"

#include "mw/db/edit.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/ranges.h"
#include "mw/db/storage.h"
#include "mw/db/testing/db_fixture_testing.h"
#include "mw/db/zapping.h"

namespace
{

using namespace test;
using DbTables = DatabaseTest;

// Checks the tables through return values, raw record bytes and the order of channel names, with
// each scenario wrapped in run_empty() and expecting indexes that start at 0. Two ways of adding a
// service are used: add_channel() gives the channel a transponder as well, while store() calls
// db_add_channel() directly for satellite 99 and transponder 0, so that transponder has to exist
// first. Where order matters, channels get one-letter names and a list is compared as a single
// string, which keeps working when their indexes change.
int store(const char *name, uint16_t program, uint8_t type = 1, uint16_t video_pid = 0x100)
{
    return db_add_channel(99, 0, name, video_pid, 0x101, 0x102, type, program, 0, 0, "", 1);
}

/// Adds a TV channel named by each letter.
void add_letters(std::string_view letters)
{
    for (const char letter : letters)
        add_channel({letter});
}

// Turns a list of indexes into the names behind them, so "EB" means the channel E followed by B
// wherever their records now are.
std::string letters_of(const Indexes &channels)
{
    std::string letters;
    for (const uint16_t ch : channels)
        letters += db_get_channel_name(ch);
    return letters;
}

// Reads the group's raw record instead of asking the database: 248 big-endian indexes of two bytes
// each, starting at byte 16.
Indexes tv_favourites(uint8_t group)
{
    Indexes list;
    for (unsigned n = 0; n < 248; ++n)
        list.push_back(be16(db_get_fav_group(1, group)->bytes + 16 + 2 * n));
    // Only the unused entries at the end are dropped, so a gap inside the list would still show up
    // in a comparison.
    while (!list.empty() && list.back() == 0xFFFF)
        list.pop_back();
    return list;
}

TEST_F(DbTables, CountingStopsAtTheFirstEndMarker)
{
    run_empty([] {
        for (uint32_t n = 0; n < 4; ++n)
            add_channel("Channel", true, 100000 + n, 0, "Net " + std::to_string(n));
        // Losing its video and audio PIDs does not yet make record 1 an end marker, so all 4
        // channels are still counted. It becomes one when the program number is 0xFFFF too, and
        // the count falls to 1 although records 2 and 3 are intact.
        db_set_channel_video(1, 0x1FFF, 0);
        db_set_channel_audio(1, 0x1FFF, 0, 0, 0);
        EXPECT_EQ(db_count_channels(), 4);
        db_edit_channel(1).set(db_ch::PROGRAM, 0xFFFF);
        db_tables.tps[2].fill(0);
        db_tables.sats[5].fill(0);
        // For a network name, a first byte of 0 is enough to end the table.
        db_tables.network_names[3].bytes[0] = 0;

        EXPECT_EQ(db_count_channels(), 1);
        EXPECT_EQ(db_count_tps(), 2);
        EXPECT_EQ(db_count_sats(), 5);
        EXPECT_EQ(db_count_network_names(), 3);
    });
}

TEST_F(DbTables, TranspondersMatchByFrequencyAndSymbolRate)
{
    run_empty([] {
        // Satellite 12 is refused before anything is stored, so the next call still gets index 0.
        EXPECT_EQ(db_find_or_add_tp(12, 346000, 0, 6900, 2), -1);
        EXPECT_EQ(db_find_or_add_tp(99, 346000, 0, 6900, 2), 0);
        EXPECT_EQ(db_find_or_add_tp(99, 346000, 0, 6875, 2), 1);
        // Another polarisation and modulation still match record 0, and byte 11 keeps the old
        // modulation 2. Only db_store_search_tp() below replaces it with 4.
        EXPECT_EQ(db_find_or_add_tp(99, 346000, 1, 6900, 4), 0);
        EXPECT_EQ(db_tables.tps[0].bytes[11], 2);
        EXPECT_EQ(db_store_search_tp(99, 346000, 1, 6900, 4, 0x0102, 0x0304, 0x0506, 0x0708), 0);
        // The numbers are big-endian: 346000 is 0x00054790 and 6900 is 0x1AF4. Byte 9 is the
        // satellite, byte 10 has the valid bit and byte 11 is the modulation; the four identifiers
        // follow in the order of the arguments.
        EXPECT_EQ(bytes_of(db_tables.tps[0]), (Bytes{0,    5, 0x47, 0x90, 0x1A, 0xF4, 0, 0, 0, 99,
                                                     0x80, 4, 1,    2,    3,    4,    5, 6, 7, 8}));

        db_tables.tps[0].set(db_tp::VALID, 0);
        EXPECT_EQ(db_get_tp_sat_index(0), 255);
        // The exact search passes over the invalid record 0, and record 1 has another symbol rate,
        // so record 2 is added. The plain search then takes record 0, the first match, and makes
        // it valid again.
        EXPECT_EQ(db_find_or_add_tp_exact(99, 346000, 0, 6900, 2), 2);
        EXPECT_EQ(db_find_or_add_tp(99, 346000, 0, 6900, 2), 0);
        EXPECT_EQ(db_get_tp_sat_index(0), 99);
    });
}

TEST_F(DbTables, ANewTransponderGoesBehindItsSatellitesRunAndChannelsFollow)
{
    run_empty([] {
        add_channel("Cable", true, 100000);
        add_channel("Dish", true, 200000);
        // Leaves satellite 99 with a run of one record, followed by a record of satellite 12. The
        // new transponder therefore has to go between them, at index 1.
        db_tables.tps[1].set(db_tp::SAT, 12);

        EXPECT_EQ(db_find_or_add_tp(99, 300000, 0, 6900, 2), 1);
        EXPECT_EQ(db_get_channel_tp_index(0), 0);
        // The channel "Dish" was on transponder 1, which is now number 2.
        EXPECT_EQ(db_get_channel_tp_index(1), 2);
        EXPECT_EQ(db_get_tp_sat_index(2), 12);
        EXPECT_EQ(db_count_tps(), 3);
    });
}

TEST_F(DbTables, FullTables)
{
    run_empty([] {
        // Fills all 2978 channel records but leaves one transponder record free: the frequencies
        // repeat after 1637. The 300 different network names are more than their table holds.
        for (uint32_t n = 0; n < 2978; ++n)
            add_channel("Channel", true, 100000 + n % 1637, 0, "Net " + std::to_string(n % 300));
        EXPECT_EQ(db_find_or_add_tp(99, 800000, 0, 6900, 2), 1637);
        // The call before took the last record, 1637, so there is no room for another frequency.
        // The two functions report that differently, as -1 and as 0xFFFF.
        EXPECT_EQ(db_find_or_add_tp(99, 800001, 0, 6900, 2), -1);
        EXPECT_EQ(db_find_or_add_tp_exact(99, 800001, 0, 6900, 2), 0xFFFF);
        EXPECT_EQ(db_tables.sats[0].get(db_sat::POSITION), 3475);
        // Entry 0 is taken beforehand, so "Net 254" gets the last index, 255. "Net 255" finds no
        // room and falls back to 0.
        EXPECT_EQ(db_channel(254).get(db_ch::NETWORK), 255);
        EXPECT_EQ(db_channel(255).get(db_ch::NETWORK), 0);

        EXPECT_EQ(store("One more", 5000), -10);
        // Deleting a channel leaves the count at 2978 but gives the full table a record to reuse,
        // so the same call now succeeds and lands in record 17.
        db_set_channel_valid(0, 17, 0);
        EXPECT_EQ(store("One more", 5000), 1);
        EXPECT_EQ(db_get_last_added_ch(), 17);
        EXPECT_EQ(db_get_max_ch(), 2978);

        db_set_channel_valid(0, 3, 0);
        // Record 17 is in use again, so record 3 is the only one to be removed.
        db_compress();
        EXPECT_EQ(db_count_channels(), 2977);
    });
}

TEST_F(DbTables, ANewChannelAndItsUpdate)
{
    run_empty([] {
        // There is no transponder 0 yet, which gives the error for a bad transponder.
        EXPECT_EQ(store("Early", 1), -11);
        db_find_or_add_tp(99, 346000, 0, 6900, 2);
        EXPECT_EQ(db_add_channel(12, 0, "Dish", 1, 2, 3, 1, 1, 0, 0, "", 1), -1);

        const std::string long_name(30, 'n');
        EXPECT_EQ(db_add_channel(99, 0, long_name.c_str(), 0x1ABC, 0x0DEF, 0x0123, 1, 0x4567, 0,
                                 0x0040, "A network of 20 char", 1),
                  1);
        // Only 25 of the 30 letters fit in front of the terminator. The CA mask 0x0040 is in bytes
        // 14 and 15 and the network index 1 in byte 16.
        EXPECT_EQ(bytes_of(db_channel(0)), (Bytes{0xE1, 0xE3, 0, 0, 0x70, 0, 0x3A, 0xBC, 0x0D, 0xEF,
                                                  0x01, 0x23, 0x45, 0x67, 0, 0x40, 1, 0} +
                                            Bytes(25, 'n') + Bytes{0}));
        EXPECT_EQ(bytes_of(db_tables.network_names[1]), padded("A network of 20", 16));
        EXPECT_EQ(db_tables.sats[99].get(db_sat::LAST_TV_CH), 0);

        // Leaves the record with an audio PID set by hand, locked, skipped and deleted, to see
        // which of these survive when the service is added again.
        db_set_channel_audio(0, 0x0222, 1, 2, 0);
        db_set_channel_lock(0, 1);
        db_set_channel_skip(0, 1);
        db_set_channel_valid(0, 0, 0);
        // The same transponder and program number find the deleted record, so the count stays 1.
        // The audio PID stays 0x0222 while the PCR PID becomes 0x0333. The network name differs in
        // case and after its 15th character, so it still matches entry 1.
        EXPECT_EQ(db_add_channel(99, 0, "Radio", 0x1FFF, 0x0333, 0x0333, 2, 0x4567, 0, 0,
                                 "A NETWORK OF 20 others", 2),
                  0);
        EXPECT_EQ(db_get_max_ch(), 1);
        EXPECT_EQ(bytes_of(db_channel(0)), (Bytes{0xB3, 0x63, 0, 0x90, 0x70, 0, 0x5F, 0xFF, 0x02,
                                                  0x22, 0x03, 0x33, 0x45, 0x67, 0, 0, 1, 0} +
                                            padded("Radio", 26)));
    });
}

TEST_F(DbTables, KindsNamesAndTheProgramNumberThatNeverMatches)
{
    run_empty([] {
        db_find_or_add_tp(99, 346000, 0, 6900, 2);
        const struct {
            uint8_t type;
            uint16_t video_pid;
            int kind;
        } kinds[] = {{1, 0, 1},     {4, 0, 1}, {5, 0x1FFF, 1},
                     {2, 0x100, 1}, {2, 0, 0}, {12, 0x1FFF, 0}};
        // Each round uses program 1, so one record is updated again and again and its kind may
        // change with each update.
        for (const auto &c : kinds)
            EXPECT_EQ(store("unnamed", 1, c.type, c.video_pid), c.kind) << int{c.type};

        // The order matters, as each name is judged against the one kept from the step before: a
        // placeholder may replace a placeholder, a real name replaces it, and the last placeholder
        // is ignored.
        for (const auto &[given, kept] :
             {std::pair("unnamed 2", "unnamed 2"), {"Named", "Named"}, {"unnamed", "Named"}}) {
            store(given, 1);
            EXPECT_STREQ(db_get_channel_name(0), kept);
        }

        // 0x1FFF never matches as a program number, so both calls add a record: 1 + 2 = 3.
        store("Twin", 0x1FFF);
        store("Twin", 0x1FFF);
        EXPECT_EQ(db_get_max_ch(), 3);
    });
}

TEST_F(DbTables, StreamSelectionsShareBytesWithoutDisturbingEachOther)
{
    run_empty([] {
        add_channel("One");
        // The PID has 13 bits, so 0xFABC is read back as 0x1ABC and its upper bits must not spill
        // into the neighbouring fields.
        db_set_channel_video(0, 0xFABC, 5);
        db_set_channel_audio(0, 0x0DEF, 1, 4, 2);
        // This second call does not replace the PID of the first: 0x0DEF is expected below, not
        // 0x0001.
        db_set_channel_audio(0, 0x0001, 2, 5, 0);
        db_set_channel_pcr_pid(0, 0x0123);
        db_set_channel_sub_sel(0, 1, 3);
        db_set_channel_sub_sel(0, 0, 6);
        db_set_channel_dvbsub_sel(0, 0, 9);
        // The offset is stored in four bits, so 0x13 becomes 3. It reaches the current offset,
        // still 7, only when db_apply_channel_vol_offset() is called.
        db_set_channel_vol_offset(0, 0x13);
        EXPECT_EQ(Bytes(db_channel(0).bytes + 3, db_channel(0).bytes + 18),
                  (Bytes{0xA5, 0x30, 0, 0x3A, 0xBC, 0x4D, 0xEF, 0x21, 0x23, 0, 1, 0, 0, 0, 0x86}));

        uint16_t words[5];
        uint8_t b[11];
        db_get_channel_info(0, &words[0], &words[1], &words[2], &words[3], &words[4], &b[0], &b[1],
                            &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &b[9], &b[10]);
        EXPECT_THAT(words, testing::ElementsAre(0, 1, 0x1ABC, 0x0DEF, 0x0123));
        EXPECT_THAT(b, testing::ElementsAre(1, 1, 1, 4, 5, 1, 6, 1, 2, 1, 3));

        EXPECT_EQ(get_cur_vol_offset(), 7);
        EXPECT_EQ(db_apply_channel_vol_offset(0), 3);
        EXPECT_EQ(get_cur_vol_offset(), 3);
    });
}

TEST_F(DbTables, TheTuningArea)
{
    run_empty([] {
        db_tables.tps[5] = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 99, 0xE0, 4}};
        db_tuning_area area;
        // The pattern shows which bytes the call writes. An index beyond the table must leave all
        // 20 alone, and a valid one still skips seven of them.
        area.fill(0xEE);
        db_get_tp_tune_info(1638, &area);
        EXPECT_EQ(bytes_of(area), Bytes(20, 0xEE));
        db_get_tp_tune_info(5, &area);
        EXPECT_EQ(bytes_of(area), (Bytes{1, 2, 3, 4,  0xEE, 0xEE, 0xEE, 0xEE, 5, 6,
                                         7, 8, 1, 99, 9,    1,    0xEE, 0xEE, 4, 0xEE}));
    });
}

TEST_F(DbTables, IndexesBeyondTheTables)
{
    run_empty([] {
        add_letters("A");
        const Bytes first = bytes_of(db_channel(0));
        // The first index behind the table and the "none" value. Setters without a result have
        // their edits dropped, the others return -1, and getters answer from a fixed empty record,
        // with 7 as its neutral volume offset.
        for (const uint16_t ch : {2978, 0xFFFF}) {
            db_rename_channel(ch, "Nowhere");
            db_set_channel_lock(ch, 1);
            EXPECT_EQ(db_set_channel_fav_mask(ch, 1), -1);
            EXPECT_EQ(db_move_channel(0, ch), -1);
            EXPECT_EQ(db_get_channel_lock(ch), 0);
            EXPECT_EQ(db_get_channel_tp_index(ch), 0xFFFF);
            EXPECT_EQ(db_apply_channel_vol_offset(ch), 7);
            EXPECT_TRUE(db_is_tv_channel(ch));
        }
        EXPECT_EQ(bytes_of(db_channel(0)), first);
        EXPECT_TRUE(db_is_valid_channel(2978));
        // Index 1 lies within the table but has no channel, so it has no name and no service id.
        EXPECT_EQ(db_get_channel_name(1), nullptr);
        EXPECT_EQ(db_get_channel_service_id(1), 0xFFFF);
        EXPECT_EQ(db_get_tp_tsid(1638), 0xFFFF);
        EXPECT_EQ(db_get_fav_group(4, 0), nullptr);
        EXPECT_EQ(db_get_fav_group(0, 8), nullptr);
    });
}

TEST_F(DbTables, OfFiveTranspondersWithTheIdentifiersOneWithChannelsWins)
{
    run_empty([] {
        // All six transponders carry the same identifiers, so only their channels can decide
        // between them.
        for (uint32_t n = 0; n < 6; ++n)
            db_store_search_tp(99, 100000 + n, 0, 6900, 2, 7, 8, 0, 0);
        EXPECT_EQ(db_find_tp_by_ts_id(7, 9), 0xFFFF);
        add_channel("On the sixth", true, 100005);
        // Only the first five matches are examined, so the channel on the sixth does not help it
        // and the first match is returned. A channel on the second one does decide.
        EXPECT_EQ(db_find_tp_by_ts_id(7, 8), 0);
        add_channel("On the second", true, 100001);
        EXPECT_EQ(db_find_tp_by_ts_id(7, 8), 1);
        EXPECT_EQ(db_find_tp_by_sat_ts_id(99, 7, 8), 1);
        EXPECT_EQ(db_find_tp_by_sat_ts_id(12, 7, 8), 0xFFFF);
    });
}

TEST_F(DbTables, TheChannelsOfATransponder)
{
    run_empty([] {
        add_letters("ABC");
        add_channel("Radio", false);
        add_channel("Elsewhere", true, 402000);
        // The deleted B still counts as a record of the transponder, giving 4, but not as one of
        // its channels, giving 3.
        db_set_channel_valid(0, 1, 0);

        EXPECT_EQ(db_count_valid_channels(), 4);
        EXPECT_EQ(db_count_tp_channels(0, 0), 3);
        EXPECT_EQ(db_count_tp_records(0), 4);
        EXPECT_EQ(db_get_channel_service_id(1), 0xFFFF);
        EXPECT_EQ(db_find_channel_by_sid(0, db_get_channel_service_id(2)), 2);

        // The counts are added to what the variables hold, 10 + 2 and 20 + 1. The list takes at
        // most two entries, so its third element keeps the 9.
        uint16_t tv = 10, radio = 20, list[3] = {9, 9, 9};
        db_count_tp_tv_radio(0, &tv, &radio);
        EXPECT_EQ(std::pair(tv, radio), (std::pair<uint16_t, uint16_t>(12, 21)));
        db_get_tp_channel_list(0, 0, list, 2);
        EXPECT_THAT(list, testing::ElementsAre(0, 2, 9));
    });
}

TEST_F(DbTables, AMovedChannelKeepsItsFavourites)
{
    run_empty([] {
        add_letters("PQRSTU");
        // Mask 8 is group 3, and its order is that of the calls: U, R, S, P.
        for (const uint16_t ch : {5, 2, 3, 0})
            db_set_channel_fav_mask(ch, 8);

        // The target is the position in front of which the channel goes, counted before the move.
        // From 2 to 5 puts R before U, from 1 to 2 changes nothing, and 6 is the end of the list.
        // Each move starts from the result of the one before.
        const struct {
            uint16_t from, to;
            const char *order;
        } moves[] = {{2, 5, "PQSTRU"}, {4, 2, "PQRSTU"}, {5, 2, "PQURST"},
                     {1, 1, "PQURST"}, {1, 2, "PQURST"}, {0, 6, "QURSTP"}};
        for (const auto &move : moves) {
            EXPECT_EQ(db_move_channel(move.from, move.to), 0);
            EXPECT_EQ(letters_of(tv_view(0)), move.order);
            // The favourites hold indexes, so they have to be renumbered with each move to go on
            // naming the same channels.
            EXPECT_EQ(letters_of(tv_favourites(3)), "URSP");
        }
    });
}

TEST_F(DbTables, EditingFavouriteGroups)
{
    run_empty([] {
        add_letters(std::string(250, 'x'));
        for (const uint16_t ch : {10, 11, 12, 13})
            EXPECT_EQ(db_set_channel_fav_mask(ch, 0x05), 0);

        // The second argument is a mask of groups: 1 is group 0 and 4 is group 2. The channel goes
        // in front of the other one. A mask with two groups, 5, returns 0 but moves nothing, as
        // the two lists below show.
        EXPECT_EQ(db_move_fav_channel(1, 1, 13, 11), 0);
        EXPECT_EQ(db_move_fav_channel(1, 4, 10, 13), 0);
        EXPECT_EQ(db_move_fav_channel(1, 5, 10, 11), 0);
        EXPECT_EQ(db_move_fav_channel(1, 1, 9, 11), -1);
        EXPECT_EQ(db_move_fav_channel(4, 1, 10, 11), -1);
        EXPECT_EQ(tv_favourites(0), (Indexes{10, 13, 11, 12}));
        EXPECT_EQ(tv_favourites(2), (Indexes{11, 12, 10, 13}));

        db_set_channel_fav_mask(13, 0x04);
        EXPECT_EQ(tv_favourites(0), (Indexes{10, 11, 12}));
        EXPECT_EQ(tv_favourites(2).size(), 4u);

        // Fills group 1 with its 248 entries and takes channels 10 to 13 out of the other groups.
        for (uint16_t ch = 0; ch < 248; ++ch)
            ASSERT_EQ(db_set_channel_fav_mask(ch, 0x02), 0);
        // Group 0 accepts the channel, then the full group 1 ends the call before group 2 is
        // tried, so the mask reads 0x01 afterwards.
        EXPECT_EQ(db_set_channel_fav_mask(248, 0x07), -1);
        EXPECT_EQ(db_get_channel_fav_mask(248), 0x01);

        db_set_fav_group_name(1, 1, "A name that is too long");
        EXPECT_EQ(db_get_fav_group(1, 1)->get(db_fav::NAME), "A name that is ");
        // The buffer ends right behind the terminator, so a copy of a fixed length would read past
        // it.
        db_set_fav_group_name(1, 1, std::vector<char>{'H', 'i', 0}.data());
        EXPECT_EQ(Bytes(db_get_fav_group(1, 1)->bytes, db_get_fav_group(1, 1)->bytes + 16),
                  padded("Hi", 15) + Bytes{0x80});
    });
}

TEST_F(DbTables, AfterACompressEveryReferenceNamesTheSameService)
{
    run_empty([&] {
        // Static, so that the hook can use it without a capture.
        static Indexes told;
        db_set_remap_hook(
            [](std::span<const uint16_t> map) { told.assign(map.begin(), map.end()); });
        db_set_live_tuner_id(1);
        add_letters("ABCDE");
        const uint16_t radio = add_channel("R", false);
        for (const uint16_t ch : {4, 2, 1})
            db_set_channel_fav_mask(ch, 1);
        set_cur_ch_index(3);
        db_set_last_tv_ch(4);
        db_set_last_radio_ch(radio);
        db_set_channel_valid(0, 0, 0);
        db_set_channel_valid(0, 2, 0);

        db_compress();
        // The map goes from old to new index: A and C are gone, B is now 0, D 1, E 2 and R 3.
        EXPECT_EQ(told, (Indexes{0xFFFF, 0, 0xFFFF, 1, 2, 3}));
        // Saving and loading proves that the stored copies were renumbered too, not just those in
        // RAM.
        db_save_to_flash();
        db_load_system_data();
        EXPECT_EQ(db_get_max_ch(), 4);
        EXPECT_EQ(letters_of(tv_favourites(0)), "EB");
        EXPECT_EQ(letters_of({get_cur_ch_index(), db_get_last_tv_ch(), get_sat_last_tv_ch(),
                              db_get_last_radio_ch(), get_sat_last_radio_ch()}),
                  "DEERR");

        // These are D, the current channel, and R, the last radio channel. A reference to a
        // deleted channel becomes 0xFFFF instead of passing to its successor.
        db_set_channel_valid(0, 1, 0);
        db_set_channel_valid(0, 3, 0);
        db_compress();
        EXPECT_EQ(get_cur_ch_index(), 0xFFFF);
        EXPECT_EQ(db_get_last_radio_ch(), 0xFFFF);
    });
}

TEST_F(DbTables, CompressingAndSavingMakesChannel0Current)
{
    run_empty([&] {
        add_letters("ABCD");
        set_cur_ch_index(3);
        db_set_last_tv_ch(3);
        db_set_channel_valid(0, 0, 0);

        db_compress_and_save();
        EXPECT_EQ(take_console(), "DB compress done!!!\n");
        EXPECT_EQ(letters_of(view_entries()), "BCD");
        db_load_system_data();
        EXPECT_EQ(db_get_max_ch(), 3);
        // The current channel was D and is now B, the new channel 0, while the last TV channel
        // still follows D to its new index.
        EXPECT_EQ(letters_of({get_cur_ch_index(), db_get_last_tv_ch()}), "BD");
    });
}

TEST_F(DbTables, TheCurrentChannelBringsTheLiveTunersSatelliteAlong)
{
    run_empty([&] {
        add_letters("AB");
        const uint16_t radio = add_channel("R", false);
        // Reads the stored bytes themselves, which tells a saved change from one in RAM only. The
        // second and third are the channel index, the last is the satellite.
        const auto stored = [&] { return eeprom_at(256 + 39, 3) + eeprom_at(256 + 106, 1); };

        EXPECT_EQ(set_cur_ch_index(1), 0) << "no tuner is live yet";
        EXPECT_EQ(stored(), (Bytes{12, 0, 1, 26}));
        EXPECT_EQ(get_sat_last_tv_ch(), 0xFFFF);

        db_set_live_tuner_id(2);
        // The temporary change switches the satellite to 99 at once, but the stored bytes stay as
        // they were until the permanent call below.
        EXPECT_EQ(set_cur_ch_index_temp(radio), 1);
        EXPECT_EQ(get_cur_sat(), 99);
        EXPECT_EQ(stored(), (Bytes{12, 0, 1, 26}));

        EXPECT_EQ(set_cur_ch_index(1), 1);
        EXPECT_EQ(stored(), (Bytes{12, 0, 1, 99}));
        EXPECT_EQ(get_sat_last_tv_ch(), 1);

        // Setting no channel clears the satellite's last TV channel but not its last radio
        // channel.
        EXPECT_EQ(set_cur_ch_index(0xFFFF), 1);
        EXPECT_EQ(get_sat_last_tv_ch(), 0xFFFF);
        EXPECT_EQ(get_sat_last_radio_ch(), radio);
    });
}

TEST_F(DbTables, TheFixedRanges)
{
    run_empty([&] {
        add_letters("AB");
        const uint16_t radio = add_channel("R", false);
        EXPECT_EQ(db_copy_to_range(radio), 0);
        // The second copy reports 1 and adds nothing, so the range still has one entry.
        EXPECT_EQ(db_copy_to_range(radio), 1);
        EXPECT_EQ(db_count_radio_range(), 1);

        EXPECT_EQ(db_insert_in_range(0, 1), 1);
        // The records move up from the back, 2 before 1, so none is overwritten before it has
        // moved. Position 1 then gets a copy of A.
        EXPECT_EQ(take_console(), " (rvt) 2 -> 3\n (rvt) 1 -> 2\n");
        EXPECT_EQ(letters_of({0, 1, 2}), "AAB");

        // With A, A and B this makes 100 TV channels, which fills the range. Inserting then
        // returns 0 and copying -1.
        add_letters(std::string(97, 'x'));
        EXPECT_EQ(db_insert_in_range(0, 1), 0);
        EXPECT_EQ(db_copy_to_range(0), -1);
        EXPECT_EQ(take_console(), " (rvt) TV Full\n");
    });
}

} // namespace
