// TDT and TOT sections: the stored time, the refused times and the local time offsets.
#include <string>
#include <vector>

#include "mw/si/si.h"
#include "mw/si/si_store.h"
#include "mw/si/si_time.h"
#include "mw/time/time_manager.h"
#include "tests/support/machine.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// Builds TDT and TOT sections by hand, passes them to parse_tdt_section() and reads the outcome
// through the SI getters and the time manager. tdt() takes raw bytes so that bad BCD can be sent,
// while tot() takes plain numbers and encodes them. The looped offset cases each run in a fresh
// process with their own machine, so an offset taken in one cannot carry over to the next.
constexpr uint16_t TODAY = 60000;

// Good for 0 to 99: 59 gives 5 << 4 | 9, which is 0x59.
uint8_t bcd(int value)
{
    return static_cast<uint8_t>(value / 10 << 4 | value % 10);
}

Bytes tdt(uint16_t mjd, uint8_t h, uint8_t m, uint8_t s)
{
    return {0x70, 0x70, 0x05, static_cast<uint8_t>(mjd >> 8), static_cast<uint8_t>(mjd), h, m, s};
}

struct OffsetEntry {
    const char *country;
    uint8_t region;
    int offset_minutes; ///< of local_time_offset
    uint16_t change_mjd;
    int change_hour, change_minute, change_second;
    int next_minutes;
};

// Written as BCD hours and minutes, so 90 becomes 01 30.
void put_offset(Bytes &b, int minutes)
{
    b.push_back(bcd(minutes / 60));
    b.push_back(bcd(minutes % 60));
}

Bytes tot(uint16_t mjd, int h, int m, int s, const std::vector<OffsetEntry> &entries)
{
    Bytes body;
    for (const OffsetEntry &e : entries) {
        body.insert(body.end(), e.country, e.country + 3);
        // Region in the upper six bits, the reserved bit set and polarity 0.
        body.push_back(static_cast<uint8_t>(e.region << 2 | 0x02));
        put_offset(body, e.offset_minutes);
        body.push_back(static_cast<uint8_t>(e.change_mjd >> 8));
        body.push_back(static_cast<uint8_t>(e.change_mjd));
        body.push_back(bcd(e.change_hour));
        body.push_back(bcd(e.change_minute));
        body.push_back(bcd(e.change_second));
        put_offset(body, e.next_minutes);
    }
    Bytes descriptors;
    if (!entries.empty()) {
        descriptors = {0x58, static_cast<uint8_t>(body.size())};
        descriptors.insert(descriptors.end(), body.begin(), body.end());
    }
    const unsigned loop = static_cast<unsigned>(descriptors.size());
    // Counts what follows the length field: 5 bytes of time, 2 of loop length, the loop and 4 of
    // CRC. One entry makes a loop of 15 and a length of 26, so 29 bytes in all.
    const unsigned length = 5 + 2 + loop + 4;
    Bytes s_ = {0x73,
                static_cast<uint8_t>(0x70 | length >> 8),
                static_cast<uint8_t>(length),
                static_cast<uint8_t>(mjd >> 8),
                static_cast<uint8_t>(mjd),
                bcd(h),
                bcd(m),
                bcd(s),
                static_cast<uint8_t>(0xF0 | loop >> 8),
                static_cast<uint8_t>(loop)};
    s_.insert(s_.end(), descriptors.begin(), descriptors.end());
    // The parser leaves the four CRC bytes out of the loop and does not check them, so zeros will
    // do.
    s_.insert(s_.end(), {0, 0, 0, 0});
    return s_;
}

void parse(const Bytes &bytes)
{
    // A copy of exactly the section's size lets a memory checker notice a read past its end.
    std::vector<uint8_t> exact(bytes);
    parse_tdt_section(si_section_view(exact.data(), static_cast<uint32_t>(exact.size())));
}

std::string stored_time()
{
    uint16_t mjd = 0;
    uint8_t h = 0, m = 0, s = 0;
    const int result = si_get_tdt_time(&mjd, &h, &m, &s);
    // The getter's result comes first, so the text starts with -1 before any time has arrived.
    // Numbers are not padded: eight o'clock reads 8:0:0.
    return std::to_string(result) + " " + std::to_string(mjd) + " " + std::to_string(h) + ":" +
           std::to_string(m) + ":" + std::to_string(s);
}

/// The offset the time manager took for our country, in minutes (whole hours here).
int taken_offset()
{
    // Minutes would be lost here, so the cases use offsets of whole hours.
    return time_get_offset_hours() * 60;
}

class SiTime : public test::MachineTest
{
protected:
    void run_store(const std::function<void()> &body)
    {
        run([&] {
            si_reset_store();
            body();
        });
    }
};

TEST_F(SiTime, ATdtStoresItsTimeAndABadTimeIsRefused)
{
    run_store([] {
        EXPECT_EQ(stored_time().substr(0, 2), "-1");
        parse(tdt(TODAY, 0x12, 0x34, 0x56));
        EXPECT_EQ(stored_time(), "0 60000 12:34:56");
        EXPECT_EQ(si_is_time_received(), 1);
        // Hour 24, minute 60, second 60 and the digits A and F are tried in turn. All carry the
        // next day's date, so even a partly stored section would show.
        for (const Bytes &bad : {tdt(TODAY + 1, 0x24, 0x00, 0x00), tdt(TODAY + 1, 0x23, 0x60, 0),
                                 tdt(TODAY + 1, 0x23, 0x59, 0x60), tdt(TODAY + 1, 0x1A, 0, 0),
                                 tdt(TODAY + 1, 0x12, 0x0F, 0)}) {
            parse(bad);
            EXPECT_EQ(stored_time(), "0 60000 12:34:56") << "the stored time stays";
        }
        parse(Bytes{0x70, 0x70, 0x05, 0xEA});
        EXPECT_EQ(stored_time(), "0 60000 12:34:56") << "a section cut short";
    });
}

TEST_F(SiTime, ATotWithoutDescriptorsLeavesTheTimeAlone)
{
    run_store([] {
        parse(tot(TODAY, 8, 0, 0, {}));
        EXPECT_EQ(si_is_time_received(), 0);
        EXPECT_EQ(si_store.time_carried, 0);
        parse(tot(TODAY, 8, 0, 0, {{"dEu", 0, 60, TODAY, 0, 0, 0, 120}}));
        EXPECT_EQ(stored_time(), "0 60000 8:0:0");
        EXPECT_EQ(si_is_tot_received(), 1);
        EXPECT_EQ(si_store.time_carried, 1);
    });
}

TEST(SiTimeOffsets, TheEntryOfTheLatestPastChangeWins)
{
    // Both entries name the same country, in different case, and the same region, so one must be
    // dropped. The four offsets differ, so the result tells which entry won and which side of its
    // change applied. In the last case both changes lie ahead, the nearer one wins, and its offset
    // before the change is 180.
    struct Case {
        uint16_t first, second;
        int expected;
    };
    // First entry: 1:00 before, 2:00 after its change; second entry: 3:00 before, 4:00 after.
    for (const Case c : {Case{TODAY - 1, TODAY - 7, 120}, Case{TODAY - 7, TODAY - 1, 240},
                         Case{TODAY - 1, TODAY + 7, 120}, Case{TODAY + 7, TODAY - 1, 240},
                         Case{TODAY + 7, TODAY + 1, 180}}) {
        test::in_fresh_process([&] {
            test::Machine machine;
            machine.run([&] {
                si_reset_store();
                parse(tot(TODAY, 12, 0, 0,
                          {{"CZE", 0, 60, c.first, 3, 0, 0, 120},
                           {"cze", 0, 180, c.second, 3, 0, 0, 240}}));
                EXPECT_EQ(taken_offset(), c.expected) << c.first - TODAY << " " << c.second - TODAY;
            });
        });
    }
}

TEST(SiTimeOffsets, TheChangeTimeDecidesBetweenTheTwoOffsets)
{
    // The case at 2:58:59 has a higher second than the change but an earlier minute, so it shows
    // that seconds count within the same minute alone.
    struct Case {
        int hour, minute, second;
        int expected;
    };
    // The change is at 02:59:30 today: 60 minutes before, 120 from it on.
    for (const Case c : {Case{1, 0, 0, 60}, Case{2, 59, 29, 60}, Case{2, 59, 30, 120},
                         Case{2, 59, 59, 120}, Case{3, 0, 0, 120}, Case{2, 58, 59, 60}}) {
        test::in_fresh_process([&] {
            test::Machine machine;
            machine.run([&] {
                si_reset_store();
                parse(tot(TODAY, c.hour, c.minute, c.second,
                          {{"CZE", 0, 60, TODAY, 2, 59, 30, 120}}));
                EXPECT_EQ(taken_offset(), c.expected)
                    << c.hour << ":" << c.minute << ":" << c.second;
            });
        });
    }
}

TEST_F(SiTime, OtherCountriesAndRegionsAreKeptApart)
{
    run_store([] {
        parse(tot(TODAY, 12, 0, 0,
                  {{"CZE", 1, 60, TODAY - 1, 0, 0, 0, 120},
                   {"DEU", 0, 300, TODAY - 1, 0, 0, 0, 360},
                   {"CZE", 0, 0, TODAY - 2, 0, 0, 0, 300}}));
        // If regions were merged, the region 1 entry with its later change would win and 300 would
        // never be handed over. The value is the entry's next offset, as its change was two days
        // ago.
        EXPECT_EQ(taken_offset(), 300) << "region 0's entry came last and stands alone";
    });
}

} // namespace
