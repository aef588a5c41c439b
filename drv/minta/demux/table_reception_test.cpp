// Each table from the tuner to its callback, against what libdvbpsi reads in the same stream.
#include "drv/minta/demux/table_reception.h"

#include <numeric>
#include <set>

#include "drv/minta/demux/demux_dispatch.h"
#include "drv/minta/demux/section_channel.h"
#include "drv/minta/demux/testing/demux_testing.h"
#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_filter.h"
#include "drv/minta/xp/xp_queue.h"
#include "mw/si/si.h"

namespace
{

uint8_t eit_capture_mode;

const bool SI_INSTALLED = [] {
    demux_si.eit_capture_mode = [] { return eit_capture_mode; };
    return true;
}();

using test::Bytes;
using test::Sections;
using test::TableCall;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr uint16_t ID = 0x1234;
constexpr uint32_t NEVER_MS = 3'600'000;

class TableReception : public test::DemuxTest
{
protected:
    const Bytes stream = tsbuild::read_file(TABLES_STREAM);

    /// The stream's sections on the PID that have these table ids; it must have some of each.
    Sections sent(uint16_t pid, const std::set<int> &table_ids) const
    {
        Sections sections = tsbuild::read_sections(stream, pid);
        std::erase_if(sections, [&](const Bytes &s) { return !table_ids.contains(s[0]); });
        for (const int table_id : table_ids)
            EXPECT_THAT(sections, testing::Contains(testing::ResultOf(first_byte, table_id)));
        return sections;
    }

    static int first_byte(const Bytes &section) { return section[0]; }

    static Sections with_extension(Sections sections, uint16_t extension)
    {
        std::erase_if(sections, [&](const Bytes &s) { return (s[3] << 8 | s[4]) != extension; });
        return sections;
    }

    Sections receive()
    {
        play(stream);
        return take_sections();
    }

    /// Plays the stream; the callback must get just these sections, with these arguments.
    void expect_received(const Sections &expected, uint16_t demux, uint8_t type, uint16_t id)
    {
        const size_t released = released_bytes();
        play(stream);
        Sections sections;
        for (const TableCall &call : take_calls()) {
            EXPECT_EQ(std::tuple(call.demux, call.section_type, call.request_id, call.status),
                      std::tuple(demux, type, id, 1U));
            sections.push_back(call.section);
        }
        EXPECT_EQ(sections, expected);
        EXPECT_EQ(released_bytes() - released, test::total_size(expected));
    }

    static int start_pmts(const std::vector<uint16_t> &pids, const std::vector<uint16_t> &programs,
                          uint16_t match = 0, uint16_t demux = 0, uint8_t index = 0)
    {
        return drv_demux_start_pmt(demux, index, ID, pids.data(), programs.data(), pids.size(),
                                   match, NEVER_MS, record);
    }

    static int start_emm(uint16_t demux, std::array<uint8_t, 4> enable)
    {
        uint8_t first[29];
        uint8_t second[16];
        std::iota(std::begin(first), std::end(first), 0x00);
        std::iota(std::begin(second), std::end(second), 0x40);
        first[24] = 0x88;
        return drv_demux_start_emm(demux, 0x610, record, enable.data(), first, second);
    }

    /// The enabled channel with the PID, or below 0.
    static int channel_of(uint16_t demux, uint16_t pid)
    {
        uint16_t channel = 0;
        const int result = xp_channel_find_pid(demux, ~0U, pid, &channel);
        return result == 0 ? channel : result;
    }
};

class EveryTable : public TableReception, public testing::WithParamInterface<uint16_t>
{
};

TEST_P(EveryTable, ArrivesAsItWasSentUntilItIsStopped)
{
    const uint16_t x = GetParam();
    const uint8_t pmt_index = x == 2 ? 3 : 0;
    const uint8_t match[6] = {0x3C, 0xFF, 0xFF, 0x00, 0x02, 3 << 1};
    const uint8_t mask[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3E};
    Sections emms = tsbuild::read_sections(stream, 0x610);
    std::erase_if(emms, [](const Bytes &emm) { return emm.size() % 2 != 0; });

    const struct {
        const char *name;
        std::function<int()> start;
        std::function<int(uint16_t)> stop;
        uint16_t pid;
        Sections sections;
        uint32_t queue_bytes;
        int section_type = 8;
        uint16_t request_id = ID;
    } tables[] = {
        {"PAT", [&] { return drv_demux_start_pat(x, 5, ID, NEVER_MS, record); }, drv_demux_stop_pat,
         0x00, sent(0x00, {0x00}), 4096, 5},
        {"PMT", [&] { return start_pmts({0x100}, {1}, 0, x, pmt_index); },
         [&](uint16_t) { return drv_demux_stop_pmt(x, pmt_index); }, 0x100, sent(0x100, {0x02}),
         12288, x == 0 ? 8 : pmt_index},
        {"SDT", [&] { return drv_demux_start_sdt(x, ID, 0x42, NEVER_MS, record); },
         drv_demux_stop_sdt, 0x11, sent(0x11, {0x42}), 4096},
        {"BAT", [&] { return drv_demux_start_bat(x, ID, NEVER_MS, record); }, drv_demux_stop_bat,
         0x11, sent(0x11, {0x4A}), 4096},
        {"CAT", [&] { return drv_demux_start_cat(x, ID, 0, record); }, drv_demux_stop_cat, 0x01,
         sent(0x01, {0x01}), 4096},
        {"TOT", [&] { return drv_demux_start_tdt(x, 0x73, NEVER_MS, record); }, drv_demux_stop_tdt,
         0x14, sent(0x14, {0x73}), 4096, 8, 0},
        {"EIT", [&] { return drv_demux_start_eit(x, ID, 1, 2, 10, record); }, drv_demux_stop_eit,
         0x12, sent(0x12, {0x40, 0x4E, 0x4F, 0x50}), 65536},
        {"NIT", [&] { return drv_demux_start_nit(x, ID, NEVER_MS, record); }, drv_demux_stop_nit,
         0x10, sent(0x10, {0x40}), 4096},
        {"OTA", [&] { return drv_demux_start_ota(x, ID, NEVER_MS, record, 0x500); },
         drv_demux_stop_ota, 0x500, sent(0x500, {0x3B, 0x3C}), 8192},
        {"generic",
         [&] { return drv_demux_start_gen(x, ID, NEVER_MS, record, 0x500, 6, match, mask); },
         drv_demux_stop_gen, 0x500, with_extension(sent(0x500, {0x3C}), 2), 8192},
        {"ECM", [&] { return drv_demux_start_ecm(x, 2, 0x81, record, 0x600, 0x13); },
         [&](uint16_t) { return drv_demux_stop_ecm(x, 2); }, 0x600, sent(0x600, {0x81}), 32768, 3,
         2},
        {"EMM",
         [&] {
             return start_emm(x, {1, 1, 1, 1});
         },
         drv_demux_stop_emm, 0x610, emms, 4096, 8, 0},
    };
    run_started([&] {
        int channels_left = 0;
        for (const bool again : {false, true}) {
            for (const auto &table : tables) {
                SCOPED_TRACE(table.name);
                ASSERT_EQ(table.start(), 0) << take_console();
                uint32_t queue_bytes = 0;
                xp_queue_get_size(x, channel_of(x, table.pid), &queue_bytes);
                EXPECT_EQ(queue_bytes, table.queue_bytes);
                expect_received(table.sections, x, table.section_type, table.request_id);
                EXPECT_EQ(table.stop(x), 0);
                EXPECT_LT(channel_of(x, table.pid), 0);
            }
            if (!again)
                channels_left = free_channels(x);
        }
        EXPECT_EQ(free_channels(x), channels_left);
        EXPECT_THAT(receive(), IsEmpty());
        EXPECT_EQ(take_console(), "");
    });
}

INSTANTIATE_TEST_SUITE_P(OnDemux, EveryTable, testing::Values(0, 1, 2));

TEST_F(TableReception, ASectionThatWrapsTheQueueArrivesAsAnEqualCopy)
{
    run_started([&] {
        drv_demux_start_ota(0, ID, NEVER_MS, record, 0x500);
        play(stream);
        const std::vector<TableCall> calls = take_calls();
        const Sections sections = sent(0x500, {0x3B, 0x3C});
        ASSERT_EQ(calls.size(), sections.size());
        for (size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(calls[i].section, sections[i]);
        EXPECT_EQ(std::ranges::count(calls, true, &TableCall::on_heap),
                  test::total_size(sections) / 8192);
        EXPECT_EQ(released_bytes(), test::total_size(sections));
    });
}

TEST_F(TableReception, ARunningSdtIsRestartedForSdtOther)
{
    run_started([&] {
        loop(stream);
        EXPECT_EQ(drv_demux_start_sdt(0, 1, 0x42, NEVER_MS, record), 0);
        const auto resources = std::pair(free_channels(0), xp_filter_count_available(0, 6));
        for (const uint8_t table_id : {0x46, 0x42, 0x46}) {
            sleep(130 * sim::MILLISECOND);
            take_calls();
            EXPECT_EQ(drv_demux_start_sdt(0, 2, table_id, NEVER_MS, record), 0);
            sleep(sim::SECOND);
            EXPECT_EQ(take_sections(), sent(0x11, {table_id}));
        }
        EXPECT_EQ(std::pair(free_channels(0), xp_filter_count_available(0, 6)), resources);
        EXPECT_EQ(take_console(), "");
    });
}

TEST_F(TableReception, TheTdtStartChoosesTheTableIds)
{
    run_started([&] {
        drv_demux_start_tdt(0, 0xFF, NEVER_MS, record);
        EXPECT_EQ(receive(), sent(0x14, {0x70, 0x71, 0x72, 0x73}));
        drv_demux_start_tdt(0, 0x70, NEVER_MS, record);
        EXPECT_EQ(receive(), sent(0x14, {0x70}));
        drv_demux_start_tdt(0, 0x71, NEVER_MS, record);
        EXPECT_EQ(receive(), sent(0x14, {0x70, 0x71, 0x72, 0x73}));
    });
}

TEST_F(TableReception, TheCaptureModeAtTheEitStartChoosesTheTableIds)
{
    run_started([&] {
        eit_capture_mode = 1;
        drv_demux_start_eit(0, ID, 0, 0, 0, record);
        eit_capture_mode = 0;
        EXPECT_EQ(receive(), sent(0x12, {0x40, 0x4E, 0x4F, 0x50, 0x60, 0x7F}));
        drv_demux_start_eit(0, ID, 0, 0, 0, record);
        EXPECT_EQ(receive(), sent(0x12, {0x40, 0x4E, 0x4F, 0x50}));
    });
}

TEST_F(TableReception, ProgramsOnOnePidShareOneChannel)
{
    run_started([&] {
        const int before = free_channels(0);
        EXPECT_EQ(start_pmts({0x10, 0x100, 0x100}, {0, 1, 2}), 0);
        EXPECT_EQ(free_channels(0), before - 1);
        EXPECT_EQ(receive(), sent(0x100, {0x02}));

        EXPECT_EQ(start_pmts({0x100, 0x110, 0x100}, {1, 3, 2}), 0);
        EXPECT_EQ(free_channels(0), before - 2);
        EXPECT_EQ(receive().size(), sent(0x100, {0x02}).size() + sent(0x110, {0x02}).size());
    });
}

TEST_F(TableReception, ASparePmtChannelStaysDisabled)
{
    run_started([&] {
        EXPECT_EQ(start_pmts({0x110, 0x100}, {3, 1}), 0);
        // Two programs but one PID, which the second channel had last.
        EXPECT_EQ(start_pmts({0x100, 0x100}, {1, 2}), 0);
        EXPECT_EQ(receive(), sent(0x100, {0x02}));
        EXPECT_EQ(take_console(), "");
    });
}

TEST_F(TableReception, OnlySixteenLivePmtsAreStarted)
{
    run_started([&] {
        std::vector<uint16_t> pids(17);
        std::iota(pids.begin(), pids.end(), 0x100);
        const int before = free_channels(0);
        EXPECT_EQ(start_pmts(pids, pids), 0);
        EXPECT_EQ(free_channels(0), before - 16);
        EXPECT_GE(channel_of(0, 0x10F), 0);
        EXPECT_EQ(receive(), sent(0x100, {0x02})) << "and nothing of PID 0x110";
    });
}

TEST_F(TableReception, MatchedProgramNumbersPassOneProgramOnEachPid)
{
    run_started([&] {
        EXPECT_EQ(start_pmts({0x100}, {2}, 1), 0);
        EXPECT_EQ(receive(), with_extension(sent(0x100, {0x02}), 2));

        EXPECT_EQ(start_pmts({0x100, 0x100}, {0x1A, 0x1A}, 1), -1);
        EXPECT_EQ(take_console(), "Error, programNumber already exists, programNumber=1a\r\n"
                                  "error start_pmt_reception, -6 1, 0x0100, 0x001a\n");
        EXPECT_EQ(start_pmts({0x100, 0x100}, {1, 2}, 1), -1);
        EXPECT_EQ(take_console(), "Error, demux_allocate_section_filter2()\r\n"
                                  "error start_pmt_reception, -8 1, 0x0100, 0x0002\n");
    });
}

TEST_F(TableReception, EachRecordingSlotHasItsOwnPmt)
{
    run_started([&] {
        EXPECT_EQ(start_pmts({0x100}, {1}, 1, 1, 0), 0);
        EXPECT_EQ(start_pmts({0x110}, {3}, 1, 1, 1), 0);
        EXPECT_EQ(start_pmts({0x100}, {2}, 1, 2, 2), 0);
        EXPECT_EQ(start_pmts({0x110}, {3}, 1, 2, 3), 0);
        EXPECT_THAT((std::array{channel_of(1, 0x100), channel_of(1, 0x110), channel_of(2, 0x100),
                                channel_of(2, 0x110)}),
                    ElementsAre(2, 3, 2, 3));
        play(stream);
        std::set<std::array<int, 3>> seen; // demultiplexer, slot, program
        for (const TableCall &call : take_calls())
            seen.insert({call.demux, call.section_type, call.section.at(4)});
        EXPECT_EQ(seen, (std::set<std::array<int, 3>>{{1, 0, 1}, {1, 1, 3}, {2, 2, 2}, {2, 3, 3}}));
    });
}

TEST_F(TableReception, APmtOfAnUnknownChannelIsDroppedAndTheChannelGoesOn)
{
    run_started([&] {
        start_pmts({0x110}, {3});
        table_reception_init();
        EXPECT_THAT(receive(), IsEmpty());
        EXPECT_THAT(take_console(),
                    HasSubstr("pmt_header_notify:  can't find channel, chid=29\r\n"));
        EXPECT_EQ(channel_of(0, 0x110), 29);
    });
}

TEST_F(TableReception, EcmIndexesShareTheCallbackAndFollowEachStart)
{
    run_started([&] {
        EXPECT_EQ(drv_demux_start_ecm(1, 0, 0xFF, record, 0x1FFF, 1), -1);
        EXPECT_LT(channel_of(1, 0x1FFF), 0);
        EXPECT_EQ(drv_demux_start_ecm(1, 3, 0xFF, record, 0x600, 1), -1);

        for (const auto &[kind, unload_type] : {std::pair(6, 14U), std::pair(2, 11U)}) {
            EXPECT_EQ(drv_demux_start_ecm(1, 0, 0xFF, record, 0x600, kind), 0);
            uint32_t type = 0;
            xp_channel_get_unload_type(1, channel_of(1, 0x600), &type);
            EXPECT_EQ(type, unload_type);
            expect_received(sent(0x600, {0x80, 0x81}), 1, kind, 0);
        }
        EXPECT_EQ(drv_demux_start_ecm(1, 1, 0x80, record, 0x601, 4), 0);
        drv_demux_stop_ecm(1, 0);
        expect_received(sent(0x601, {0x80}), 1, 4, 1);
    });
}

TEST_F(TableReception, EmmFiltersFollowTheirEnableBytes)
{
    run_started([&] {
        const auto sizes_with = [&](std::array<uint8_t, 4> enable) {
            EXPECT_EQ(start_emm(0, enable), 0);
            std::vector<size_t> sizes;
            for (const Bytes &section : receive())
                sizes.push_back(section.size());
            return sizes;
        };
        EXPECT_THAT(sizes_with({0, 0, 0, 0}), ElementsAre(28, 30));
        EXPECT_THAT(sizes_with({1, 0, 1, 0}), ElementsAre(20, 24, 28, 30));
        EXPECT_THAT(sizes_with({0, 1, 0, 1}), ElementsAre(22, 26, 28, 30));
        EXPECT_EQ(take_console(), "");
    });
}

TEST_F(TableReception, AGenericFilterAboveSixBytesIsRefused)
{
    run_started([&] {
        const uint8_t bytes[7] = {};
        EXPECT_EQ(drv_demux_start_gen(0, ID, NEVER_MS, record, 0x601, 7, bytes, bytes), -1);
        EXPECT_THAT(
            take_console(),
            HasSubstr("Error (start_gen_reception()): Couldn't allocate GENERIC filter!\r\n"));
        EXPECT_EQ(drv_demux_start_gen(0, ID, NEVER_MS, record, 0x601, 1, bytes, bytes), 0);
        EXPECT_EQ(receive(), sent(0x601, {0x80}));
    });
}

TEST_F(TableReception, APidInUseFailsTheStart)
{
    run_started([&] {
        drv_demux_start_sdt(0, ID, 0x42, NEVER_MS, record);
        EXPECT_EQ(drv_demux_start_bat(0, ID, NEVER_MS, record), -1);
        EXPECT_THAT(take_console(), testing::EndsWith("Error enabling bat channel!\r\n"));
        EXPECT_EQ(start_pmts({0x11}, {1}), -1);
        EXPECT_THAT(take_console(), testing::EndsWith("pid = 0x11\n"));
        EXPECT_EQ(receive(), sent(0x11, {0x42}));
    });
}

TEST_F(TableReception, ATableLeavesTheChannelsOfOtherDemultiplexersAlone)
{
    run_started([&] {
        // Both get channel 29.
        xp_channel_allocate(1, XP_TYPE_GENERAL);
        xp_channel_allocate(1, XP_TYPE_GENERAL);
        EXPECT_EQ(drv_demux_start_cat(1, ID, 0, record), 0);
        EXPECT_EQ(drv_demux_start_nit(0, ID, NEVER_MS, record), 0);
        EXPECT_EQ(channel_of(1, 0x01), channel_of(0, 0x10));

        EXPECT_EQ(start_cat_reception(0), -1);
        EXPECT_EQ(stop_cat_reception(0), -1);
        drv_demux_stop_cat(1);
        EXPECT_EQ(receive(), sent(0x10, {0x40}));
    });
}

TEST_F(TableReception, FailedStartsLoseNoChannelAndALaterOneCompletesIt)
{
    const struct {
        std::function<int()> start;
        const char *without_queue;
    } tables[] = {
        {[] { return drv_demux_start_pat(0, 8, ID, NEVER_MS, record); },
         "Error, demux_allocate_section_channel_buffer()\r\n"},
        {[] { return start_pmts({0x110}, {3}); },
         "Error, demux_allocate_section_channel_buffer()\r\n"
         "error start_pmt_reception, -4 0, 0x0110, 0x0003\n"},
        {[] { return drv_demux_start_tdt(0, 0x70, NEVER_MS, record); },
         "Error allcoating Tdt section buffer!\r\n"},
    };
    run_started([&] {
        const int hog = xp_channel_allocate(0, XP_TYPE_GENERAL);
        ASSERT_EQ(xp_queue_allocate(0, hog, 0x80000), 0);
        const int before = free_channels(0);
        for (int attempt = 0; attempt < 40; ++attempt) {
            for (const auto &table : tables) {
                EXPECT_EQ(table.start(), -1);
                ASSERT_EQ(take_console(), table.without_queue);
            }
        }
        xp_queue_free(0, hog);
        for (const auto &table : tables)
            EXPECT_EQ(table.start(), 0);
        EXPECT_EQ(free_channels(0), before - 3);
        EXPECT_EQ(receive().size(), sent(0x00, {0x00}).size() + sent(0x110, {0x02}).size() +
                                        sent(0x14, {0x70}).size());
    });
}

TEST(TableReceptionMemory, AStartWorksAfterAnyAllocationOfTheFirstFailed)
{
    struct Attempt : TableReception {
        void TestBody() override {}

        void fail_after(unsigned successes)
        {
            const std::function<int()> starts[] = {
                [] { return drv_demux_start_pat(1, 0, ID, NEVER_MS, record); },
                [] { return start_pmts({0x110}, {3}); },
                [] { return start_pmts({0x110}, {3}, 0, 1, 1); },
                [] { return drv_demux_start_nit(0, ID, NEVER_MS, record); },
                [] { return drv_demux_start_ecm(2, 0, 0x80, record, 0x601, 0); },
            };
            run_started([&] {
                for (const auto &start : starts) {
                    board.kernel.fail_allocations(successes);
                    const int result = start();
                    EXPECT_EQ(result == 0, take_console().empty());
                    board.kernel.fail_allocations(0, 0);
                    if (result != 0) {
                        EXPECT_EQ(start(), 0) << take_console();
                    }
                }
                EXPECT_EQ(free_channels(0), 28 - 2);
                EXPECT_EQ(receive().size(), 10U + 10 + 10 + 2 + 10);
            });
        }
    };
    for (unsigned successes = 0; successes < 12; ++successes) {
        SCOPED_TRACE(successes);
        test::in_fresh_process([&] { Attempt().fail_after(successes); });
    }
}

} // namespace
