// Tests of the conflict time line: bar placement from the request's start across midnight, the
// per-minute verdict, and the conflict check agreeing with it minute by minute.
#include "mw/rec_timer/rec_overlap.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// The bars depend only on differences between dates, so the day itself is arbitrary. It has to
// leave room in 16 bits for the day before and the day after, which the cases also use.
constexpr uint16_t OVERLAP_DAY = 60000;

// Packs a time as the list does, with 19:00 as minute 1140 in the low half. The day is widened to
// unsigned first because 60000 shifted by 16 no longer fits a signed 32-bit int. Hours do not
// carry into the date, so a time past midnight is given with the next day.
uint32_t at(uint16_t mjd, int hour, int minute)
{
    return static_cast<uint32_t>(mjd) << 16 | static_cast<uint32_t>(hour * 60 + minute);
}

rec_overlap_entry entry(uint8_t type, uint16_t tp, uint32_t start, uint32_t end)
{
    rec_overlap_entry e{};
    e.type = type;
    e.tp_index = tp;
    e.channel = tp;
    e.start = start;
    e.end = end;
    return e;
}

// Entry 0 of the list must be the request, since every bar is measured from its start. The minutes
// come back ascending and without repeats, which the size check in the last test relies on.
std::vector<int> conflict_minutes(const std::vector<rec_overlap_entry> &list)
{
    std::vector<rec_overlap_bar> bars;
    for (size_t i = 0; i < list.size(); ++i)
        bars.push_back(rec_overlap_place(list.data(), static_cast<int>(i)));
    std::vector<int> minutes;
    for (int c = 0; c < REC_OVERLAP_COLUMNS; ++c)
        if (rec_overlap_minute_conflict(static_cast<int>(list.size()), list.data(), bars.data(), c))
            minutes.push_back(c);
    return minutes;
}

TEST(RecOverlapBars, PlacedFromTheRequestsStartWithTheirDates)
{
    struct Case {
        const char *what;
        rec_overlap_entry e;
        int32_t offset, length;
    };
    const rec_overlap_entry request =
        entry(RR_OVERLAP_REQUEST, 1, at(OVERLAP_DAY, 19, 0), at(OVERLAP_DAY, 21, 0));
    // Worked from 19:00: 22:20 is offset 200, so 120 minutes are cut to 260 - 200 = 60. Yesterday
    // 23:00 lies 1200 minutes before the request and the recording lasts 1230, which leaves 30.
    // Tomorrow 00:10 is offset 310, and the cut gives 260 - 310 = -50, a negative length that
    // covers no minute.
    for (const Case &c : {
             Case{"the request", request, 0, 120},
             Case{
                 "a reservation 200 minutes on, 120 long, cut at 260",
                 entry(RR_OVERLAP_RESERVED, 2, at(OVERLAP_DAY, 22, 20), at(OVERLAP_DAY + 1, 0, 20)),
                 200, 60},
             Case{"a running recording since 18:30 until 20:00",
                  entry(RR_OVERLAP_RUNNING, 2, at(OVERLAP_DAY, 18, 30), at(OVERLAP_DAY, 20, 0)), 0,
                  60},
             Case{"a running recording since yesterday 23:00 until 19:30",
                  entry(RR_OVERLAP_RUNNING, 2, at(OVERLAP_DAY - 1, 23, 0), at(OVERLAP_DAY, 19, 30)),
                  0, 30},
             Case{"a reservation beyond minute 260 has no bar",
                  entry(RR_OVERLAP_RESERVED, 2, at(OVERLAP_DAY + 1, 0, 10),
                        at(OVERLAP_DAY + 1, 0, 30)),
                  310, -50},
             Case{"another type", entry(2, 2, at(OVERLAP_DAY, 19, 0), at(OVERLAP_DAY, 20, 0)), 0,
                  -1},
         }) {
        SCOPED_TRACE(c.what);
        const rec_overlap_entry list[2] = {request, c.e};
        const rec_overlap_bar bar = rec_overlap_place(list, c.e.type == RR_OVERLAP_REQUEST ? 0 : 1);
        EXPECT_EQ(bar.offset, c.offset);
        EXPECT_EQ(bar.length, c.length);
    }
}

TEST(RecOverlapBars, AReservationStartingJustAfterMidnightLiesADayOn)
{
    // Request 23:00-01:00; a reservation 00:10-00:40 tomorrow starts 70 minutes in.
    const rec_overlap_entry list[2] = {
        entry(RR_OVERLAP_REQUEST, 1, at(OVERLAP_DAY, 23, 0), at(OVERLAP_DAY + 1, 1, 0)),
        entry(RR_OVERLAP_RESERVED, 2, at(OVERLAP_DAY + 1, 0, 10), at(OVERLAP_DAY + 1, 0, 40))};
    EXPECT_EQ(rec_overlap_place(list, 0).length, 120);
    // The minutes of the day alone would give 10 - 1380 = -1370; the later date adds 1440 and
    // makes it 70.
    const rec_overlap_bar bar = rec_overlap_place(list, 1);
    EXPECT_EQ(bar.offset, 70);
    EXPECT_EQ(bar.length, 30);
}

TEST(RecOverlapLimits, TheRuleOfTheRecordBuckets)
{
    struct Case {
        std::vector<uint16_t> tps;
        uint8_t exceeded;
    };
    // Three entries on one transponder are refused only beside a second transponder: 1, 1, 1, 2
    // fails while 1, 1, 1, 1 passes, and a fifth entry fails on the total. With no entries the
    // pointer is never read.
    for (const Case &c : {
             Case{{}, 0},
             Case{{1, 2}, 0},
             Case{{1, 2, 3}, 1},
             Case{{1, 1, 2, 2}, 0},
             Case{{1, 1, 1, 2}, 1},
             Case{{1, 1, 1, 1}, 0},
             Case{{1, 1, 1, 1, 1}, 1},
         }) {
        SCOPED_TRACE(testing::PrintToString(c.tps));
        EXPECT_EQ(rec_overlap_limits_exceeded(static_cast<int>(c.tps.size()), c.tps.data()),
                  c.exceeded);
    }
}

TEST(RecOverlapCheck, FindsAConflictExactlyWhereTheTimeLinePaintsOne)
{
    struct Case {
        const char *what;
        std::vector<rec_overlap_entry> list;
        std::vector<int> minutes; ///< first and last painted minute, or empty
    };
    const rec_overlap_entry request =
        entry(RR_OVERLAP_REQUEST, 1, at(OVERLAP_DAY, 19, 0), at(OVERLAP_DAY, 20, 0));
    // Both ends of a bar count. In the first case the bars cover 0 to 60, 0 to 40 and 20 to 120,
    // so all three transponders meet from 20 to 40. Over midnight they cover 0 to 90, 0 to 60 and
    // 50 to 80, which meet from 50 to 60.
    for (const Case &c : {
             Case{"three transponders from minute 20 to 40",
                  {request,
                   entry(RR_OVERLAP_RUNNING, 2, at(OVERLAP_DAY, 18, 0), at(OVERLAP_DAY, 19, 40)),
                   entry(RR_OVERLAP_RESERVED, 3, at(OVERLAP_DAY, 19, 20), at(OVERLAP_DAY, 21, 0))},
                  {20, 40}},
             Case{"two transponders with two entries each",
                  {request,
                   entry(RR_OVERLAP_RUNNING, 1, at(OVERLAP_DAY, 18, 0), at(OVERLAP_DAY, 20, 0)),
                   entry(RR_OVERLAP_RUNNING, 2, at(OVERLAP_DAY, 18, 0), at(OVERLAP_DAY, 20, 0)),
                   entry(RR_OVERLAP_RESERVED, 2, at(OVERLAP_DAY, 19, 10), at(OVERLAP_DAY, 19, 30))},
                  {}},
             Case{
                 "a running recording since yesterday",
                 {request,
                  entry(RR_OVERLAP_RUNNING, 2, at(OVERLAP_DAY - 1, 22, 0), at(OVERLAP_DAY, 19, 30)),
                  entry(RR_OVERLAP_RESERVED, 3, at(OVERLAP_DAY, 19, 15), at(OVERLAP_DAY, 19, 45))},
                 {15, 30}},
             Case{"over midnight",
                  {entry(RR_OVERLAP_REQUEST, 1, at(OVERLAP_DAY, 23, 30), at(OVERLAP_DAY + 1, 1, 0)),
                   entry(RR_OVERLAP_RUNNING, 2, at(OVERLAP_DAY, 22, 0), at(OVERLAP_DAY + 1, 0, 30)),
                   entry(RR_OVERLAP_RESERVED, 3, at(OVERLAP_DAY + 1, 0, 20),
                         at(OVERLAP_DAY + 1, 0, 50))},
                  {50, 60}},
         }) {
        SCOPED_TRACE(c.what);
        const std::vector<int> found = conflict_minutes(c.list);
        if (c.minutes.empty()) {
            EXPECT_TRUE(found.empty());
        } else {
            // Leaves the test when nothing was found, because front() and back() need a non-empty
            // vector.
            ASSERT_FALSE(found.empty());
            EXPECT_EQ(found.front(), c.minutes[0]);
            EXPECT_EQ(found.back(), c.minutes[1]);
            // With ascending, distinct minutes and both ends fixed, the right count proves there
            // is no gap: 20 to 40 must give 21.
            EXPECT_EQ(found.size(), static_cast<size_t>(c.minutes[1] - c.minutes[0] + 1));
        }
        // The check is held against the minutes just found, not the expected ones, so this line
        // tests that the two agree.
        EXPECT_EQ(reserved_rec_check_conflict(static_cast<int>(c.list.size()), c.list.data()),
                  found.empty() ? 0 : 1);
    }
}

} // namespace
