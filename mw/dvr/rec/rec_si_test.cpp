// The channel-HDD manager and the recording-side SI on the demultiplexers, with the test in the
// places of the record manager and the tuner manager.
#include <algorithm>
#include <cstring>
#include <random>

#include "drv/minta/demux/table_callback.h"
#include "mw/db/fields.h"
#include "mw/db/tables.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/rec/channel_hdd.h"
#include "mw/dvr/rec/rec_bucket.h"
#include "mw/dvr/rec/si_hdd.h"
#include "mw/dvr/testing/rec_testing.h"
#include "mw/si/si.h"
#include "mw/si/si_store.h"
#include "mw/tuner/tuner.h"
#include "platform/cpu/cpu.h"
#include "tests/support/files.h"
#include "tools/tsbuild/dvbpsi.h"

namespace
{

using sim::MILLISECOND;
using sim::SECOND;
using test::Bytes;
using testing::HasSubstr;
using testing::Not;

// The PMT PID in the generated streams and in the FFmpeg stream alike; decode_pmt() looks at no
// other PID.
constexpr uint16_t PMT_PID = 0x100;

// The smallest service used here: video of stream type 2 on 0x101 and audio of type 3 on 0x102.
// The indentation belongs to the text, which service_stream() places into a larger description.
const std::string PLAIN = "    component pid=0x101 type=2\n"
                          "    component pid=0x102 type=3 language=eng\n";

// Fills the numbers of a run into an expected trace line. The format may hold at most two
// conversions, both for unsigned values, and the result is cut at 119 characters.
std::string text(const char *format, unsigned a, unsigned b)
{
    char line[120];
    std::snprintf(line, sizeof line, format, a, b);
    return line;
}

// Fixture in which the test stands on both sides of the channel-HDD manager: it takes the tune
// requests and answers them, and it reads the results meant for the record manager.
class ChannelHdd : public test::RecTest
{
protected:
    /// Starts the bucket on the channel, answers the tuning, and expects it ready.
    void capture(uint8_t bucket, uint32_t same_tp = 0, int which = 0)
    {
        start_channel(bucket, TUNER_A, which);
        // The tune request is taken off the queue, so that a later look at the queue does not find
        // it and mistake it for a new one.
        receive(qid_tuner_manager, 1000);
        // The answer says in p1 that the tuner locked, in p2 whether the transponder is the same
        // as before, and in p3 which bucket it is for.
        zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_TUNNING_COMPLETE, 1, same_tp, bucket, 0);
        const manager_msg ready = result(3000);
        // These ASSERTs leave only this helper. The calling test goes on after a failed capture,
        // and its own checks fail in turn.
        ASSERT_EQ(ready.code, MSG_RMGR_CHANNEL_RESULT);
        ASSERT_EQ(ready.p1, CHANNEL_HDD_READY);
        ASSERT_EQ(ready.p2, bucket);
    }

    static manager_msg receive(os_queue_id queue, int ms) { return test::receive(queue, ms); }
};

// Follows one start from the tune request through PAT and PMT to the ready result, and then reads
// from the trace in which order the filters were set.
TEST_F(ChannelHdd, TunesCapturesPatAndPmtAndThenWatchesTheVersion)
{
    run_rec([&] {
        loop(test::service_stream(PLAIN));
        si_hdd_debug = 1;
        start_channel(2, TUNER_B);
        const manager_msg tune = answer_tuning(2);
        EXPECT_EQ(tune.code, MSG_TMGR_TUNE_BUCKET);
        EXPECT_EQ(tune.p1, 0x20010u);
        EXPECT_EQ(tune.p2, 2u);
        EXPECT_EQ(tune.p3, channel);
        // The message carries the address of the tuning parameters in p4. The frequency is in kHz:
        // 346000 is the 346 MHz of the test transponder.
        const auto *tuning = reinterpret_cast<const tuner_tp_params *>(tune.p4);
        ASSERT_NE(tuning, nullptr);
        EXPECT_EQ(tuning->frequency, 346000u);
        EXPECT_EQ(tuning->status, TUNER_PARAMS_SET);

        const manager_msg ready = result(3000);
        EXPECT_EQ(ready.code, MSG_RMGR_CHANNEL_RESULT);
        EXPECT_EQ(ready.p1, CHANNEL_HDD_READY);
        EXPECT_EQ(ready.p2, 2u);
        // The result points to the program record held for the bucket and not to one made for the
        // message, so the receiver reads the live record.
        EXPECT_EQ(ready.p3, reinterpret_cast<uintptr_t>(si_hdd_program_record(2)));
        // The state remains at waiting for the PMT after the ready result, because the PMT filter
        // goes on watching for a new version.
        EXPECT_EQ(channel_hdd_get_state(2), CHANNEL_HDD_WAIT_PMT);
        EXPECT_EQ(si_hdd_get_pat_done(2), 1);
        EXPECT_EQ(si_hdd_get_pmt_pid(2, 1), PMT_PID);

        const std::string lines = take_console();
        // The traced request ending in 0001 is for the PAT and the one ending in 0002 for the PMT,
        // first to capture it and then to watch its version.
        const size_t pat = lines.find(text("SI HDD : 0x01050001 p1 = 0x%x p2 = 0x%x", 2, 2));
        const size_t capture = lines.find(text("SI HDD : 0x01050002 p1 = 0x%x p2 = 0x%x", 2, tp));
        // The search starts at the capture line, so the watch has to come after it. If the capture
        // line were missing, its position would be npos, and this search and the one for 0x2 would
        // find nothing and fail.
        const size_t watch = lines.find("p3 = 0x3", capture);
        EXPECT_NE(pat, std::string::npos) << lines;
        EXPECT_LT(pat, capture);
        EXPECT_NE(lines.find("p3 = 0x2", capture), std::string::npos);
        EXPECT_NE(watch, std::string::npos);
        EXPECT_EQ(si_hdd_program_record(2)->video_pids[0], 0x101);
        EXPECT_EQ(si_hdd_program_record(2)->audio_pids[0], 0x102);
    });
}

// Bucket 0 captures first and leaves the PAT of demultiplexer 1 known. When bucket 1 then locks on
// the same transponder, the manager can go straight to the PMT.
TEST_F(ChannelHdd, LockedOnTheSameTransponderWithThePatKnownAsksForThePmtFirst)
{
    run_rec([&] {
        loop(test::service_stream(PLAIN));
        capture(0);
        si_hdd_debug = 1;
        take_console();
        start_channel(1, TUNER_A, 1);
        receive(qid_tuner_manager, 1000);
        zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_TUNNING_COMPLETE, 1, 1, 1, 0);
        const manager_msg ready = result(3000);
        EXPECT_EQ(ready.p1, CHANNEL_HDD_READY);
        const std::string lines = take_console();
        // Equal positions mean that the first request traced at all is the PMT request of bucket
        // 1.
        EXPECT_EQ(lines.find("SI HDD : 0x01050002 p1 = 0x1"), lines.find("SI HDD : ")) << lines;
        EXPECT_THAT(lines, Not(HasSubstr("0x01050001")));
    });
}

// The tune request is left unanswered. The manager has to give up by itself, report the failure
// with no program record, and return the bucket to idle with no transponder.
TEST_F(ChannelHdd, NoTunerAnswerWithinItsPassesFailsTheTuning)
{
    run_rec([&] {
        const sim::Time start = now();
        start_channel(0);
        const manager_msg failed = result(5000);
        EXPECT_EQ(failed.code, MSG_RMGR_CHANNEL_RESULT);
        EXPECT_EQ(failed.p1, CHANNEL_HDD_TUNE_FAILED);
        EXPECT_EQ(failed.p3, 0u);
        // 100 passes of a 20 ms receive, each three ticks long.
        EXPECT_GE(now() - start, 2 * SECOND);
        // The limit is a lower bound only: 100 * 20 ms = 2 s, and the rounding to ticks makes the
        // real wait longer.
        EXPECT_THAT(take_console(), HasSubstr("timeout: bucket = 0, status = 1"));
        EXPECT_EQ(channel_hdd_get_state(0), CHANNEL_HDD_IDLE);
        EXPECT_EQ(channel_hdd_get_tp(0), 0xFFFF);
    });
}

// The refusal must not disturb the bucket's running capture: its state and transponder stay, and
// no tune request goes out for the second start.
TEST_F(ChannelHdd, ASecondStartOfABusyBucketIsRefusedAndLeavesItRunning)
{
    run_rec([&] {
        loop(test::service_stream(PLAIN));
        capture(0);
        start_channel(0);
        const manager_msg busy = result();
        EXPECT_EQ(busy.p1, CHANNEL_HDD_BUSY);
        EXPECT_EQ(busy.p3, 0u);
        EXPECT_EQ(channel_hdd_get_state(0), CHANNEL_HDD_WAIT_PMT);
        EXPECT_EQ(channel_hdd_get_tp(0), tp);
        // Code 0 means that nothing arrived within the 100 ms.
        EXPECT_EQ(test::receive(qid_tuner_manager, 100).code, 0u);
    });
}

// The PAT belongs to the demultiplexer and not to a bucket. It has to outlive the stop of bucket 0
// and be dropped only when bucket 1, its last user, stops too.
TEST_F(ChannelHdd, StoppingOneBucketKeepsThePatOfItsDemultiplexerForTheOther)
{
    run_rec([&] {
        loop(test::service_stream(PLAIN));
        capture(0);
        capture(1, 1, 1);
        zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_STOP_CHANNEL, 0, 0, 0, 0);
        // A stop sends no answer to wait for, so the test gives the manager time before it looks
        // at the state.
        sleep(100 * MILLISECOND);
        EXPECT_EQ(channel_hdd_get_state(0), CHANNEL_HDD_IDLE);
        // The argument is the demultiplexer, 1 for both buckets, and not bucket 1.
        EXPECT_EQ(si_hdd_get_pat_done(1), 1);
        zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_STOP_CHANNEL, 1, 0, 0, 0);
        sleep(100 * MILLISECOND);
        EXPECT_EQ(si_hdd_get_pat_done(1), 0);
        EXPECT_EQ(result(100).code, 0u);
    });
}

// The version in the record is unchanged when this completion arrives, so it is reported as ready
// and not as a new version, with the same record as before.
TEST_F(ChannelHdd, APmtResultOfTheSameVersionReportsReadyAgain)
{
    run_rec([&] {
        loop(test::service_stream(PLAIN));
        capture(0);
        zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_RESULT_PMT, 0, 0, tp, 0);
        const manager_msg again = result();
        EXPECT_EQ(again.p1, CHANNEL_HDD_READY);
        EXPECT_EQ(again.p3, reinterpret_cast<uintptr_t>(si_hdd_program_record(0)));
    });
}

// Changes the PMT on the air from version 4 to 9 with another audio PID. The change has to be
// noticed by the watching filter, captured again and reported with the new record already filled
// in.
TEST_F(ChannelHdd, APmtVersionChangeIsCapturedAgainAndReportedOnce)
{
    run_rec([&] {
        loop(test::service_stream(PLAIN, 4));
        capture(0);
        EXPECT_EQ(si_hdd_get_pmt_version(0), 4);
        si_hdd_debug = 1;
        // Drops the trace of the first capture, so that the capture request found below is the one
        // that followed the change.
        take_console();
        loop(test::service_stream("    component pid=0x101 type=2\n"
                                  "    component pid=0x112 type=3\n",
                                  9));
        const manager_msg changed = result(3000);
        EXPECT_EQ(changed.code, MSG_RMGR_CHANNEL_RESULT);
        EXPECT_EQ(changed.p1, CHANNEL_HDD_NEW_VERSION);
        EXPECT_EQ(si_hdd_get_pmt_version(0), 9);
        EXPECT_EQ(si_hdd_program_record(0)->audio_pids[0], 0x112);
        // The stream goes on repeating version 9, and a whole second without a further message
        // shows that the change is reported only once.
        EXPECT_EQ(result(1000).code, 0u);
        const std::string lines = take_console();
        EXPECT_THAT(lines, HasSubstr("SI HDD : 0x01050202 p1 = 0x2 p2 = 0x0"));
        EXPECT_THAT(lines, HasSubstr(text("SI HDD : 0x01050002 p1 = 0x0 p2 = 0x%x p3 = 0x%x", tp,
                                          SI_HDD_PMT_CAPTURE)));
    });
}

// ---- Sections handed to the callbacks directly, with nothing on the air

class SiHdd : public ChannelHdd
{
protected:
    /// Bucket 0 tuned and waiting for its PAT.
    void wait_for_pat()
    {
        // No stream is looped, so the demultiplexer delivers no sections, and the bucket stays in
        // its PAT wait until a test hands one in.
        start_channel(0);
        receive(qid_tuner_manager, 1000);
        zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_TUNNING_COMPLETE, 1, 0, 0, 0);
        sleep(100 * MILLISECOND);
        ASSERT_EQ(channel_hdd_get_state(0), CHANNEL_HDD_WAIT_PAT);
    }

    // Calls the callback with the arguments for demultiplexer 1 and this transponder. The section
    // is lent for the call only: several tests pass a temporary that is gone when the call
    // returns, before the parser gets to run.
    void pat(const Bytes &section)
    {
        si_hdd_pat_callback(1, 0, tp, SI_STATUS_SECTION, section.data(),
                            static_cast<uint32_t>(section.size()));
    }

    // Same contract as pat(), for the PMT filter of bucket 0. It is meant to be used once a PAT
    // has given the PMT PID.
    void pmt(const Bytes &section)
    {
        si_hdd_pmt_callback(1, 0, tp, SI_STATUS_SECTION, section.data(),
                            static_cast<uint32_t>(section.size()));
    }
};

// Builds a PMT whose body starts with PCR PID 0x101 and an empty program descriptor loop. The
// caller's stream bytes follow as they are: 02 E1 01 F0 00 is one stream of type 2 on PID 0x101
// without descriptors.
Bytes pmt_section(uint16_t program, uint8_t version, const Bytes &streams)
{
    Bytes body;
    body.reserve(4 + streams.size());
    for (uint8_t b : {0xE1, 0x01, 0xF0, 0x00})
        body.push_back(b);
    for (uint8_t b : streams)
        body.push_back(b);
    return test::long_section(0x02, program, version, 0, 0, body);
}

// A table is taken as complete when its first section comes round again, and not when the last
// section number is reached. That is why the first section is handed in a second time.
TEST_F(SiHdd, APatOfThreeSectionsIsParsedOnceAndCompleteWhenItsFirstComesRound)
{
    run_rec([&] {
        wait_for_pat();
        // The arguments are the section's own number and the last number, so the three sections
        // are 0, 1 and 2 of 2, each with one program and its PMT PID.
        const Bytes first = test::pat_section(0, 2, {{1, 0x100}});
        pat(first);
        pat(test::pat_section(1, 2, {{2, 0x200}}));
        pat(test::pat_section(2, 2, {{3, 0x300}}));
        pat(first);
        // A parse request with the first section, which the waiting parser holds already, and
        // the completion in its queue.
        EXPECT_EQ(os_get_msg_count(qid_dvr_si_parser), 1);
        // The four sections were handed in without a pause. Only this sleep lets the parser empty
        // its queue and the manager move on.
        sleep(50 * MILLISECOND);
        EXPECT_EQ(si_hdd_get_pat_done(1), 1);
        EXPECT_EQ(si_hdd_get_pmt_pid(1, 1), 0x100);
        EXPECT_EQ(si_hdd_get_pmt_pid(1, 2), 0x200);
        EXPECT_EQ(si_hdd_get_pmt_pid(1, 3), 0x300);
        // The service of bucket 0 is program 1, so of the three PIDs its record takes 0x100.
        EXPECT_EQ(si_hdd_program_record(0)->pmt_pid, 0x100);
        EXPECT_EQ(channel_hdd_get_state(0), CHANNEL_HDD_WAIT_PMT);
        pat(first);
        EXPECT_THAT(take_console(), HasSubstr("pat done\n"));
    });
}

// The section for program 2 must neither end the wait for program 1 nor extend it. The timer
// therefore runs out at its usual time, counted from the setting of the filter.
TEST_F(SiHdd, APmtOfAnotherProgramIsDroppedUntilTheFilterTimesOut)
{
    run_rec([&] {
        wait_for_pat();
        pat(test::pat_section(0, 0, {{1, 0x100}}));
        sleep(50 * MILLISECOND);
        const sim::Time start = now();
        // The message printed for it names the program received and then the one expected.
        pmt(pmt_section(2, 0, {0x02, 0xE1, 0x01, 0xF0, 0x00}));
        EXPECT_THAT(take_console(), HasSubstr("pmt prog num err: 2, 1"));
        const manager_msg failed = result(8000);
        EXPECT_EQ(failed.p1, CHANNEL_HDD_PMT_FAILED);
        // The wait is 6 s. The clock is read up to 50 ms after the filter was set, so the window
        // leaves 100 ms on either side.
        EXPECT_GE(now() - start, 5900 * MILLISECOND);
        EXPECT_LT(now() - start, 6100 * MILLISECOND);
        EXPECT_THAT(take_console(), HasSubstr("pmt timeout\n"));
    });
}

// The PAT lists only program 7, so there is no PMT PID for the wanted service, and the PAT has to
// be captured afresh.
TEST_F(SiHdd, APatWithoutTheServiceStartsThePatAgain)
{
    run_rec([&] {
        wait_for_pat();
        pat(test::pat_section(0, 0, {{7, 0x700}}));
        sleep(50 * MILLISECOND);
        // The state already stands at the PMT wait while the PAT counts as not done. The PIDs read
        // from the rejected table are dropped as well: program 7 gives 0x1FFF, the value for no
        // PID.
        EXPECT_EQ(channel_hdd_get_state(0), CHANNEL_HDD_WAIT_PMT);
        EXPECT_EQ(si_hdd_get_pat_done(1), 0);
        EXPECT_EQ(si_hdd_get_pmt_pid(1, 7), 0x1FFF);
        EXPECT_EQ(si_hdd_program_record(0)->pmt_pid, 0x1FFF);
    });
}

// Each section is cut or contradicts itself in another way. All have to be turned away in the
// callback, before a parse request is queued, and leave the wait for the PAT as it was.
TEST_F(SiHdd, MalformedSectionsAreDroppedAndCounted)
{
    run_rec([&] {
        wait_for_pat();
        const Bytes good = test::pat_section(0, 0, {{1, 0x100}});
        // The first three are too short to hold the length field. The next two are a good section
        // cut after 8 bytes and by its last byte, so the length field promises more than is there.
        // In the last one the length is true, 3 + 3 = 6 bytes, but leaves no room for the rest of
        // the header and the CRC.
        const std::vector<Bytes> bad = {
            {},
            {0x00},
            {0x00, 0xB0},
            Bytes(good.begin(), good.begin() + 8),
            Bytes(good.begin(), good.end() - 1),
            {0x00, 0xB0, 0x03, 0x00, 0x01, 0xC1},
        };
        for (const Bytes &section : bad) {
            // Exactly as long as given, so that a read beyond it is caught.
            auto *copy = new uint8_t[section.size() + 0];
            std::copy(section.begin(), section.end(), copy);
            si_hdd_pat_callback(1, 0, tp, SI_STATUS_SECTION, copy,
                                static_cast<uint32_t>(section.size()));
            // Deleted right after the call, so a pointer kept by the callback would be stale from
            // here on.
            delete[] copy;
        }
        EXPECT_EQ(si_hdd_dropped_sections, bad.size());
        // An empty queue shows that the parser was not asked to look at any of them.
        EXPECT_EQ(os_get_msg_count(qid_dvr_si_parser), 0);
        EXPECT_EQ(channel_hdd_get_state(0), CHANNEL_HDD_WAIT_PAT);
    });
}

/// What is wrong with a program record that a parse left: a count past its limit, a list that is
/// missing or not inside one heap block where it has entries, a PID past 0x1FFF. Empty when sound.
std::string record_faults(const sim::Board &board, const pid_table_rec &r)
{
    // Collects all faults into one text instead of stopping at the first, so that a failing random
    // round shows everything wrong with its record.
    std::string faults;
    const auto fault = [&](bool wrong, const char *what) {
        if (wrong)
            faults += std::string(what) + "; ";
    };
    // An empty list may have any pointer, null included. A list with entries has to lie in the
    // heap with its full size, count times entry size.
    const auto held = [&](const void *list, size_t count, size_t size) {
        return count == 0 || (list && board.kernel.heap_contains(address_of(list), count * size));
    };
    // A null list is treated as empty here, because held() has already reported it if its count is
    // not 0.
    const auto pids_ok = [](const uint16_t *pids, size_t count) {
        return std::all_of(pids, pids + (pids ? count : 0), [](uint16_t p) { return p <= 0x1FFF; });
    };
    fault(r.video_count > SI_MAX_VIDEO || r.audio_count > SI_MAX_AUDIO ||
              r.ac3_count > SI_MAX_AC3 || r.ttx_count > SI_MAX_TTX_SUBTITLES ||
              r.dvb_subtitle_count > SI_MAX_DVB_SUBTITLES,
          "a count past its limit");
    fault(!held(r.video_pids, r.video_count, 2) || !held(r.video_stream_types, r.video_count, 1),
          "the video lists");
    fault(!held(r.audio_pids, r.audio_count, 2) ||
              !held(r.audio_lang_pairs, r.audio_count, sizeof(si_lang_pair)),
          "the audio lists");
    fault(!held(r.ac3_lang_pairs, r.ac3_count, sizeof(si_lang_pair)), "the AC-3 languages");
    fault(!held(r.ttx_subtitle_entries, r.ttx_count, sizeof(si_ttx_subtitle_entry)),
          "the teletext subtitles");
    fault(!held(r.dvb_subtitle_pids, r.dvb_subtitle_count, 2) ||
              !held(r.dvb_subtitle_entries, r.dvb_subtitle_count, sizeof(si_dvb_subtitle_entry)),
          "the DVB subtitles");
    // The AC-3 PIDs are read up to SI_MAX_AC3 even if the count is larger, so that the check
    // itself stays within the record's limit. 0x1FFF is the highest value of a 13-bit PID.
    fault(!pids_ok(r.video_pids, r.video_count) || !pids_ok(r.audio_pids, r.audio_count) ||
              !pids_ok(r.ac3_pids, std::min<size_t>(r.ac3_count, SI_MAX_AC3)) ||
              !pids_ok(r.dvb_subtitle_pids, r.dvb_subtitle_count) || r.pcr_pid > 0x1FFF ||
              r.teletext_pid > 0x1FFF,
          "a PID past 0x1FFF");
    return faults;
}

// Feeds 20,000 random sections to the PMT parser. After each one the record has to be sound,
// clearing it has to give back all its heap blocks, and at the end the live store has to be
// unchanged.
TEST_F(SiHdd, TheParserReadsNothingOutsideARandomSection)
{
    run_rec([&] {
        // The live store is not the recording's: it stays as it was.
        const si_store_state live = si_store;
        // The baseline is taken before the first parse. Comparing with it in each round ties a
        // block left behind to the round that left it.
        const size_t heap = board.kernel.heap_in_use();
        // The fixed seed gives the same sections on each run, so the round number in a failure is
        // enough to find the section again.
        std::mt19937 random(25);
        pid_table_rec rec[1]{};
        // The record is brought to its cleared state before the first parse, just as each later
        // round leaves it for the next.
        si_clear_program_entry(rec, 0);
        const Bytes base = pmt_section(1, 0, {0x02, 0xE1, 0x01, 0xF0, 0x00});
        for (int round = 0; round < 20000; ++round) {
            // Sizes run from 0 to 299, so sections too short for their header are among them, and
            // others need more than 8 bits for their length.
            const size_t size = random() % 300;
            std::vector<uint8_t> bytes(size);
            for (uint8_t &b : bytes)
                b = static_cast<uint8_t>(random());
            // Most rounds keep a plausible head, so that the loops are reached.
            for (size_t i = 0; i < std::min<size_t>(size, round % 4 ? 10 : 0); ++i)
                bytes[i] = base[i];
            // In odd rounds the length field is made to agree with the size: 290 bytes give 287 =
            // 0x11F, stored as 0xB1 0x1F. Rounds divisible by 4 stay fully random, and the
            // remaining even ones keep the length of the base section whatever their size.
            if (size >= 3 && round % 2) {
                bytes[1] = static_cast<uint8_t>(0xB0 | (size - 3) >> 8);
                bytes[2] = static_cast<uint8_t>(size - 3);
            }
            const si_section view = si_section_view(bytes.data(), static_cast<uint32_t>(size));
            si_parse_pmt_into(rec[0], view, si_pmt_reader::recording);
            ASSERT_EQ(record_faults(board, rec[0]), "") << "round " << round;
            // Frees the lists that the parse allocated. The soundness check has to come before
            // this, while they still exist.
            si_clear_program_entry(rec, 0);
            ASSERT_EQ(board.kernel.heap_in_use(), heap) << "round " << round << " left blocks";
        }
        EXPECT_EQ(std::memcmp(&live, &si_store, sizeof live), 0);
        // And the parser still reads a good section whole.
        si_parse_pmt_into(rec[0], si_section_view(base.data(), uint32_t(base.size())),
                          si_pmt_reader::recording);
        EXPECT_EQ(record_faults(board, rec[0]), "");
        ASSERT_EQ(rec[0].video_count, 1);
        EXPECT_EQ(rec[0].video_pids[0], 0x101);
        si_clear_program_entry(rec, 0);
    });
}

// ---- The program record of a service with every kind of component

const std::string FULL = "    ca system=0x0100 pid=0x1E0\n"
                         "    ca system=0x0500 pid=0x1E1\n"
                         "    component pid=0x101 type=2\n"
                         "    component pid=0x102 type=3 language=LVA\n"
                         "    component pid=0x103 type=4\n"
                         "      descriptor tag=0x0A data=\"4c 54 55 00 45 4e 47 00\"\n"
                         "      ca system=0x0B00 pid=0x1E2\n"
                         "    component pid=0x104 type=6\n"
                         "      descriptor tag=0x6A data=00\n"
                         "    component pid=0x105 type=6\n"
                         "      descriptor tag=0x56 data=\"65 6e 67 09 00 67 65 72 12 88\"\n"
                         "    component pid=0x106 type=6\n"
                         "      descriptor tag=0x59 data=\"65 6e 67 10 00 01 00 02\"\n";

// One stream of a PMT as the independent decoder reports it, to compare the program record with.
struct EsRef {
    uint8_t type;
    uint16_t pid;
};

/// The PCR PID and the streams of the program's PMT as libdvbpsi reads them.
std::pair<uint16_t, std::vector<EsRef>> decode_pmt(const Bytes &stream, uint16_t program = 1)
{
    // What a stream without the program's PMT yields: PCR PID 0x1FFF and no streams. The size
    // checks in the tests catch that case.
    std::pair<uint16_t, std::vector<EsRef>> found{0x1FFF, {}};
    const auto handle = tsbuild::new_dvbpsi();
    dvbpsi_pmt_attach(
        handle.get(), program,
        [](void *data, dvbpsi_pmt_t *pmt) {
            auto *out = static_cast<std::pair<uint16_t, std::vector<EsRef>> *>(data);
            // The PMT may be reported more than once, and only the first one with streams is kept.
            // The lambda has no captures, as a C callback requires, so the result is reached
            // through the data pointer.
            if (out->second.empty()) {
                out->first = pmt->i_pcr_pid;
                for (auto *es = pmt->p_first_es; es; es = es->p_next)
                    out->second.push_back({es->i_type, es->i_pid});
            }
            // libdvbpsi hands the table over to the callback, which has to delete it each time,
            // also when its content was not used.
            dvbpsi_pmt_delete(pmt);
        },
        &found);
    uint8_t packet[188];
    // The bound leaves out an incomplete packet at the end of the stream.
    for (size_t at = 0; at + 188 <= stream.size(); at += 188) {
        if (tsbuild::packet_pid(&stream[at]) == PMT_PID) {
            // Copied because the stream is const and the push function takes a pointer to writable
            // bytes.
            std::copy_n(&stream[at], 188, packet);
            dvbpsi_packet_push(handle.get(), packet);
        }
    }
    // The decoder is detached before the handle's owner destroys the handle at the end of the
    // function.
    dvbpsi_pmt_detach(handle.get());
    return found;
}

// The expected PIDs and types come from libdvbpsi's reading of the same stream, so the record is
// measured against a second decoder. Languages, pages and CA systems are compared with the values
// written in the description.
TEST_F(ChannelHdd, TheProgramRecordHoldsEveryComponentAsTheStreamCarriesIt)
{
    const Bytes stream = test::service_stream(FULL, 5);
    const auto [pcr, streams] = decode_pmt(stream);
    ASSERT_EQ(streams.size(), 6u);
    run_rec([&] {
        loop(stream);
        capture(0);
        const pid_table_rec &rec = *si_hdd_program_record(0);
        EXPECT_TRUE(rec.flags & SI_FLAG_VALID);
        EXPECT_EQ(rec.pmt_version, 5);
        EXPECT_EQ(rec.program_number, 1);
        EXPECT_EQ(rec.pmt_pid, PMT_PID);
        EXPECT_EQ(rec.pcr_pid, pcr);
        ASSERT_EQ(rec.video_count, 1);
        EXPECT_EQ(rec.video_pids[0], streams[0].pid);
        EXPECT_EQ(rec.video_stream_types[0], streams[0].type);
        ASSERT_EQ(rec.audio_count, 2);
        EXPECT_EQ(rec.audio_pids[0], streams[1].pid);
        EXPECT_EQ(rec.audio_pids[1], streams[2].pid);
        // The record holds the language code that the parser maps to and not the one sent: LVA
        // becomes LAV, and LTU becomes LIT. With only one language in the descriptor, the right
        // side is three blanks.
        EXPECT_EQ(std::string(rec.audio_lang_pairs[0].left, 3), "LAV");
        EXPECT_EQ(std::string(rec.audio_lang_pairs[0].right, 3), "   ");
        EXPECT_EQ(std::string(rec.audio_lang_pairs[1].left, 3), "LIT");
        EXPECT_EQ(std::string(rec.audio_lang_pairs[1].right, 3), "ENG");
        ASSERT_EQ(rec.ac3_count, 1);
        EXPECT_EQ(rec.ac3_pids[0], streams[3].pid);
        EXPECT_EQ(rec.teletext_pid, streams[4].pid);
        ASSERT_EQ(rec.ttx_count, 1); // the subtitle page only
        EXPECT_EQ(std::string(rec.ttx_subtitle_entries[0].language, 3), "ger");
        // The byte 0x12 holds the type in its upper five bits and the magazine in its lower three:
        // type 2, a subtitle page, and magazine 2. The other entry has 0x09, type 1 and magazine
        // 1, and is left out.
        EXPECT_EQ(rec.ttx_subtitle_entries[0].magazine, 2);
        EXPECT_EQ(rec.ttx_subtitle_entries[0].page, 0x88);
        ASSERT_EQ(rec.dvb_subtitle_count, 1);
        EXPECT_EQ(rec.dvb_subtitle_pids[0], streams[5].pid);
        EXPECT_EQ(rec.dvb_subtitle_entries[0].type, 0x10);
        EXPECT_EQ(rec.dvb_subtitle_entries[0].composition_page, 1);
        EXPECT_EQ(rec.dvb_subtitle_entries[0].ancillary_page, 2);
        EXPECT_EQ(rec.program_ca.ca_system_id[0], 0x0100);
        EXPECT_EQ(rec.program_ca.ca_system_id[1], 0x0500);
        // The entry after the last CA system is 0. Systems given for a component go to that
        // component's own block, here the second audio track, and not to the program's.
        EXPECT_EQ(rec.program_ca.ca_system_id[2], 0);
        EXPECT_EQ(rec.audio_ca[1].ca_system_id[0], 0x0B00);
        EXPECT_EQ(rec.audio_ca[0].ca_system_id[0], 0);
        // The mask gathers the systems of the program and of its components: one bit for each of
        // the three in this service.
        EXPECT_EQ(rec.ca_system_mask, 1 | 2 | 16);
    });
}

// Repeats the comparison on a stream that the project's own generator did not make: program 0x65
// with two audio tracks, one AC-3 track and no video.
TEST_F(ChannelHdd, FfmpegsServiceGetsTheRecordThatLibdvbpsiReads)
{
    const std::string file = test::read_file(FFMPEG_STREAM);
    const Bytes stream(file.begin(), file.end());
    const auto [pcr, streams] = decode_pmt(stream, 0x65);
    ASSERT_EQ(streams.size(), 3u);
    run_rec([&] {
        loop(stream);
        // The service is not the one that the fixture added, so a channel with program number 0x65
        // is stored first and then started by its index as the last one added.
        ASSERT_GE(db_add_channel(db_get_cable_sat_index(), tp, "Ffmpeg", 0x1FFF, 0x102, 0x102, 2,
                                 0x65, 0, 0, "", 1),
                  0);
        zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_START_CHANNEL, TUNER_A, 1, 0,
                                            db_get_last_added_ch());
        receive(qid_tuner_manager, 1000);
        zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_TUNNING_COMPLETE, 1, 0, 0, 0);
        ASSERT_EQ(result(3000).p1, CHANNEL_HDD_READY);
        const pid_table_rec &rec = *si_hdd_program_record(0);
        EXPECT_EQ(rec.pcr_pid, pcr);
        EXPECT_EQ(rec.video_count, 0);
        ASSERT_EQ(rec.audio_count, 2);
        EXPECT_EQ(rec.audio_pids[0], streams[0].pid);
        EXPECT_EQ(rec.audio_pids[1], streams[1].pid);
        // These codes reach the record unchanged, unlike the Latvian and Lithuanian ones.
        EXPECT_EQ(std::string(rec.audio_lang_pairs[0].left, 3), "ger");
        EXPECT_EQ(std::string(rec.audio_lang_pairs[1].left, 3), "eng");
        ASSERT_EQ(rec.ac3_count, 1);
        EXPECT_EQ(rec.ac3_pids[0], streams[2].pid);
        EXPECT_EQ(std::string(rec.ac3_lang_pairs[0].left, 3), "eng");
    });
}

// ---- With the tuner manager and the front ends: tuner B for bucket 2

class ChannelHddOnTheTuners : public test::Machine, public testing::Test
{
protected:
    // config() is static because it runs before the Machine base exists.
    ChannelHddOnTheTuners() : Machine(config()) {}

    static sim::BoardConfig config()
    {
        sim::BoardConfig config;
        // The only transponder on the network, at the frequency and with the parameters of the
        // test channel. A lock on anything else is impossible, so a result also proves that the
        // right tuning data was used.
        config.network = {{.frequency_hz = 346'000'000,
                           .symbol_rate = 6'900'000,
                           .qam = 64,
                           .signal_level = 64,
                           .signal_quality = 81,
                           .stream = std::make_shared<const Bytes>(test::service_stream(PLAIN)),
                           .stream_rate = 4'000'000}};
        return config;
    }

    static os_queue_id queue()
    {
        return msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Fifo);
    }
};

// Here the real tuner manager answers the tune request, and the test stands only in the place of
// the record manager. The chain runs from the start message over tuner B and demultiplexer 2 to
// the ready result.
TEST_F(ChannelHddOnTheTuners, TunerBTunesAndDemultiplexerTwoCapturesTheService)
{
    run([&] {
        test::start_rec_drivers();
        test::start_empty_database();
        const uint16_t channel = test::add_channel("Rec");
        // The queues are made before the managers start. qid_dvr_rec_manager is the one that the
        // result arrives on.
        qid_ch_manager = queue();
        OsdRequestQueue = queue();
        qid_dvr_rec_manager = queue();
        // This init returns 1 for success, while the two after it return 0.
        ASSERT_EQ(drv_tuner_manager_init(), 1);
        ASSERT_EQ(si_hdd_manager_init(), 0);
        ASSERT_EQ(channel_hdd_manager_init(), 0);
        // The record manager's routing: demultiplexer 2 from transport input 1, tuner B's.
        bucket_set_demux_input(1, 2);
        channel_hdd_debug = 1;
        take_console();
        zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_START_CHANNEL, TUNER_B, 2, 2, channel);
        // Waits longer than the tests that answer the tuning themselves, because the time for the
        // lock is now part of it.
        const manager_msg ready = test::receive(qid_dvr_rec_manager, 10000);
        EXPECT_EQ(ready.code, MSG_RMGR_CHANNEL_RESULT);
        EXPECT_EQ(ready.p1, CHANNEL_HDD_READY);
        EXPECT_EQ(ready.p2, 2u);
        EXPECT_EQ(ready.p3, reinterpret_cast<uintptr_t>(si_hdd_program_record(2)));
        EXPECT_THAT(take_console(), HasSubstr("CH HDD: 0x01040101 p1 = 0x1 p2 = 0x0 p3 = 0x2"));
        EXPECT_EQ(drv_tmgr_get_lock_status(TUNER_B), 1);
        EXPECT_EQ(si_hdd_program_record(2)->video_pids[0], 0x101);
        EXPECT_EQ(channel_hdd_get_state(2), CHANNEL_HDD_WAIT_PMT);
    });
    // Compares addresses: tuner B has to stand on the network's own entry, and the check follows
    // the run, once the tasks have done their work.
    EXPECT_EQ(board.tuner_b.transponder(), &board.network[0]);
}

} // namespace
