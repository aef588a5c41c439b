// The SI manager and parser on streams through the demultiplexer: tables, blocks and results.
#include "mw/si/si_manager.h"

#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "mw/db/testing/db_testing.h"
#include "mw/db/zapping.h"
#include "mw/si/si.h"
#include "mw/si/si_store.h"
#include "mw/si/testing/si_fixture_testing.h"

namespace
{

using sim::MILLISECOND;
using sim::SECOND;
using test::Bytes;
using testing::ElementsAre;
using testing::HasSubstr;

// Goes with each request as its id and comes back in the notices; the trace MSG_SIM_PARSE_PAT(1,5)
// below shows it as the second number.
constexpr uint16_t TP = 5;

using Result = test::SiResult;

class SiManager : public test::SiTest
{
};

TEST_F(SiManager, AOneSectionPatIsListedCompletedAndParsedOnce)
{
    run_si([&] {
        debug_pat_printf = 1;
        si_manager_set_traces(1, 1);
        // The stream goes on repeating, so the counts of 1 below show that the repetitions after
        // the first are dropped.
        loop(test::section_stream(0, {test::pat_section({{0, 0x10}, {0x65, 0x100}}, 0, 0)}));
        si_request_start_pat(0, TP, 0);
        sleep(500 * MILLISECOND);
        // The two statuses run opposite ways: the completion notice to the parser has 1 for a
        // complete table, the result has 0.
        EXPECT_THAT(results(), ElementsAre(Result{0x40201, 0}));
        const std::string out = take_console();
        EXPECT_EQ(count(out, "single section\n"), 1) << out;
        EXPECT_EQ(count(out, "PAT list created.\n"), 1);
        EXPECT_EQ(count(out, "PAT capture completed.\n"), 1);
        EXPECT_THAT(out, HasSubstr("si_manager() MSG_SIM_PARSE_PAT(1,5)"));
        // The entry for program 0 takes a record too, hence 2.
        EXPECT_EQ(si_get_program_count(), 2);
        EXPECT_EQ(si_is_pat_parsed(), 1);
    });
}

TEST_F(SiManager, APatOfThreeSectionsIsTakenFromWhereItIsJoined)
{
    run_si([&] {
        si_manager_set_traces(0, 1);
        // The loop starts with section 1, so the first round is 1, 2, 0.
        loop(test::section_stream(0, {test::pat_section({{0x21, 0x210}}, 1, 2),
                                      test::pat_section({{0x31, 0x310}}, 2, 2),
                                      test::pat_section({{0x11, 0x110}}, 0, 2)}));
        si_request_start_pat(0, TP, 0);
        sleep(1 * SECOND);
        EXPECT_THAT(results(), ElementsAre(Result{0x40201, 0}));
        ASSERT_EQ(si_get_program_count(), 3);
        // Records follow arrival, not section numbers: section 1 gives 0x21, 2 gives 0x31 and 0
        // gives 0x11. The return of section 1 ends the round.
        EXPECT_EQ(si_store.programs[0].program_number, 0x21);
        EXPECT_EQ(si_store.programs[1].program_number, 0x31);
        EXPECT_EQ(si_store.programs[2].program_number, 0x11);
        EXPECT_EQ(count(take_console(), "all sections capture completed.\n"), 1);
    });
}

TEST_F(SiManager, APatThatDoesNotComeTimesOut)
{
    run_si([&] {
        si_request_start_pat(0, TP, 0);
        // Just short of PAT_TIMEOUT_MS, 4000; the next sleep ends at 4400, past it. The time-out's
        // result has status 1, and the PAT still counts as parsed.
        sleep(3900 * MILLISECOND);
        EXPECT_TRUE(results().empty());
        sleep(500 * MILLISECOND);
        EXPECT_THAT(results(), ElementsAre(Result{0x40201, 1}));
        EXPECT_EQ(si_is_pat_parsed(), 1);
    });
}

TEST_F(SiManager, TheLiveServicesPmtBlockComesFirstAndOnlyOnce)
{
    run_si([&] {
        loop(test::services_stream(40));
        si_request_start_pat(0, TP, 0);
        sleep(500 * MILLISECOND);
        ASSERT_THAT(results(), ElementsAre(Result{0x40201, 0}));
        ASSERT_EQ(si_get_program_count(), 40);
        si_manager_set_traces(2, 0);
        // Record 35 lies in the block that starts at 35 / 16 * 16 = 32, with records 32 to 39.
        // That block is asked for first, then 0 and 16, and 32 is not asked for again.
        const uint16_t wanted = si_store.programs[35].program_number;
        si_request_start_pmt(0, TP, 0, wanted);
        sleep(2 * SECOND);
        EXPECT_THAT(results(), ElementsAre(Result{0x40202, 0}));
        const std::string out = take_console();
        const size_t at32 = out.find("CurPmtStartIndex = 32\n");
        const size_t at0 = out.find("CurPmtStartIndex = 0\n");
        const size_t at16 = out.find("CurPmtStartIndex = 16\n");
        ASSERT_NE(at32, std::string::npos) << out;
        EXPECT_LT(at32, at0);
        EXPECT_LT(at0, at16);
        EXPECT_EQ(count(out, "CurPmtStartIndex = 32\n"), 1);
        EXPECT_EQ(count(out, "CurPmtStartIndex"), 3);
        for (uint16_t i = 0; i < 40; ++i)
            EXPECT_EQ(si_get_video_count(i), 1) << i;
    });
}

TEST_F(SiManager, TheWatchedServicesPmtIsAnnouncedAtOnceOnALiveStart)
{
    run_si([&] {
        test::start_empty_database();
        set_cur_ch_index_only(test::add_channel("Live"));
        // The body has PCR PID 0x101, no program descriptors and one stream of type 2 on PID 0x101
        // without descriptors.
        const Bytes pmt =
            test::long_section(0x02, 1, {0xE1, 0x01, 0xF0, 0x00, 0x02, 0xE1, 0x01, 0xF0, 0x00});
        Bytes stream = test::section_stream(0, {test::pat_section({{1, 0x100}}, 0, 0)});
        const Bytes pmts = test::section_stream(0x100, {pmt});
        stream.insert(stream.end(), pmts.begin(), pmts.end());
        loop(stream);
        // The mode of the PAT request is what differs. Mode 0 gives an extra PMT result with
        // status 3 ahead of the one for the finished table. results() also empties what it
        // returns, so each round sees its own.
        for (const uint32_t mode : {0U, 1U}) {
            si_request_all_init(0);
            si_request_start_pat(0, TP, mode);
            sleep(500 * MILLISECOND);
            si_request_start_pmt(0, TP, 0, 1);
            sleep(1 * SECOND);
            if (mode == 0) {
                EXPECT_THAT(results(), ElementsAre(Result{0x40201, 0}, Result{0x40202, 3},
                                                   Result{0x40202, 0}));
            } else {
                EXPECT_THAT(results(), ElementsAre(Result{0x40201, 0}, Result{0x40202, 0}))
                    << "only a live start announces the PMT";
            }
            EXPECT_EQ(si_get_video_pid(0, 0), 0x101);
        }
    });
}

TEST_F(SiManager, MalformedSectionsStillCompleteTheirTables)
{
    run_si([&] {
        // The PMT's only stream claims more descriptor bytes than the section holds.
        const Bytes pmt = test::long_section(
            0x02, 1, {0xE1, 0x01, 0xF0, 0x00, 0x03, 0xE1, 0x02, 0xF0, 0x40, 0x0A, 0x04});
        Bytes stream = test::section_stream(0, {test::pat_section({{1, 0x100}}, 0, 0)});
        const Bytes pmts = test::section_stream(0x100, {pmt});
        stream.insert(stream.end(), pmts.begin(), pmts.end());
        loop(stream);
        si_request_start_pat(0, TP, 1);
        sleep(500 * MILLISECOND);
        si_request_start_pmt(0, TP, 0, 1);
        sleep(1 * SECOND);
        // The trackers look at the section headers alone, so the bad loop does not keep the PMT
        // from completing. 0xF0 0x40 claims 64 bytes of descriptors, where 2 are given.
        EXPECT_THAT(results(), ElementsAre(Result{0x40201, 0}, Result{0x40202, 0}));
        EXPECT_GT(si_overrun_count, 0U);
        EXPECT_EQ(si_get_audio_count(0), 0) << "the stream that overruns is not taken";
        EXPECT_EQ(si_get_pcr_pid(0), 0x101);
    });
}

TEST_F(SiManager, APmtVersionChangeOfTheLiveServiceIsReported)
{
    run_si([&] {
        loop(test::services_stream(2));
        si_request_start_pat(0, TP, 0);
        sleep(500 * MILLISECOND);
        const uint16_t wanted = si_store.programs[1].program_number;
        si_request_start_pmt(0, TP, 0, wanted);
        sleep(1 * SECOND);
        ASSERT_THAT(results(), ElementsAre(Result{0x40201, 0}, Result{0x40202, 0}));
        // Mode 3 watches the version. The PMT in the store has version 0 and so has the stream, so
        // a second passes without a result; the stream of version 1 then gives one with status 2.
        si_request_start_pmt(0, TP, 3, wanted);
        sleep(1 * SECOND);
        EXPECT_TRUE(results().empty()) << "the same version";
        loop(test::services_stream(2, 1));
        sleep(1 * SECOND);
        EXPECT_THAT(results(), ElementsAre(Result{0x40202, 2}));
        EXPECT_THAT(take_console(), HasSubstr("\n VERSION CHANGED[OLD: 0, NEW: 1]\n"));
    });
}

TEST_F(SiManager, BelowTheHeapFloorNoTableIsReportedWithSectionsMissing)
{
    run_si([&] {
        const si_path_counts before = si_path_counters;
        // 300 KB is below the floor, so the heap check refuses each section and nothing is listed.
        // What ends the request is the time-out at 4000 ms, hence the sleep of 4500.
        si_largest_free_block = [] { return 300 * 1024; };
        loop(test::section_stream(0, {test::pat_section({{0x21, 0x210}}, 0, 1),
                                      test::pat_section({{0x31, 0x310}}, 1, 1)}));
        si_request_start_pat(0, TP, 0);
        sleep(4500 * MILLISECOND);
        EXPECT_THAT(take_console(),
                    HasSubstr("0 make_si_section_list(), The Memory left is 300 KBytes.\n"));
        EXPECT_THAT(results(), ElementsAre(Result{0x40201, 1}));
        EXPECT_EQ(si_get_program_count(), 0);
        EXPECT_GT(si_path_counters.refused, before.refused);
        EXPECT_EQ(si_path_counters.listed[SI_LIST_PAT], before.listed[SI_LIST_PAT]);
        // The probe is a global pointer and would stay low for the tests that follow. The checks
        // above are EXPECTs, which do not leave the body, so this line is reached.
        si_largest_free_block = memFindMax;
    });
}

TEST_F(SiManager, NoticesThatFindTheParsersQueueFullAreCounted)
{
    run_si([&] {
        const si_path_counts before = si_path_counters;
        si_request_start_pat(0, TP, 0);
        sleep(20 * MILLISECOND);
        // The parser waits for the semaphore while its queue fills with notices it ignores.
        ASSERT_EQ(os_wait_semaphore(si_semaphore, OS_WAIT_FOREVER), 0);
        // Ends when a send is refused, which is when the queue is full.
        while (zel_send_msg_to_parser_manager(SI_LIST_CODE + SI_LIST_CAT, 0, 0, 0, 0) == 0) {
        }
        loop(test::section_stream(0, {test::pat_section({{0x21, 0x210}}, 0, 0)}));
        sleep(300 * MILLISECOND);
        // The section is listed, but its notices find no room, so table_complete stays clear and
        // the PAT remains open to the next repetition.
        EXPECT_GT(si_path_counters.notices_lost, before.notices_lost);
        EXPECT_GT(si_path_counters.listed[SI_LIST_PAT], before.listed[SI_LIST_PAT]);
        EXPECT_EQ(si_path_counters.walked[SI_LIST_PAT], before.walked[SI_LIST_PAT]);
        os_signal_semaphore(si_semaphore);
        sleep(1 * SECOND);
        // The next repetition's completion brings the parser to what was listed meanwhile.
        EXPECT_THAT(results(), ElementsAre(Result{0x40201, 0}));
        // Everything listed while the queue was full is walked in the end, the sections behind
        // lost notices included.
        EXPECT_EQ(si_path_counters.walked[SI_LIST_PAT] - before.walked[SI_LIST_PAT],
                  si_path_counters.listed[SI_LIST_PAT] - before.listed[SI_LIST_PAT]);
    });
}

} // namespace
