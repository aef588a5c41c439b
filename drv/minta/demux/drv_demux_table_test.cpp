// The table API's requests and time-outs.
#include "drv/minta/demux/drv_demux_table.h"

#include "drv/common/timer/timer_drv.h"
#include "drv/minta/demux/testing/demux_testing.h"

namespace
{

using sim::MILLISECOND;
using sim::SECOND;
using test::TableCall;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr uint16_t PID = 0x100;
constexpr uint16_t PROGRAM = 1;
constexpr uint8_t ZEROS[32] = {};

/// Demultiplexer, section type and request id.
using Names = std::array<int, 3>;

class TableApi : public test::DemuxTest
{
protected:
    static std::vector<TableCall> take_timeouts()
    {
        std::vector<TableCall> calls = take_calls();
        std::erase_if(calls, [](const TableCall &call) { return call.status != 0; });
        return calls;
    }

    std::vector<Names> timeouts_within(sim::Time time)
    {
        sleep(time);
        std::vector<Names> names;
        for (const TableCall &call : take_timeouts())
            names.push_back({call.demux, call.section_type, call.request_id});
        return names;
    }

    static int start_pmt(uint16_t demux, uint8_t index, uint16_t id, uint32_t timeout_ms)
    {
        const uint16_t pid = PID + index;
        return drv_demux_start_pmt(demux, index, id, &pid, &PROGRAM, 1, 0, timeout_ms, record);
    }

    /// Starts every table, with request ids that count up and the time-outs 200 ms apart.
    static void start_all()
    {
        for (uint16_t demux = 0; demux < 3; ++demux)
            drv_demux_start_pat(demux, 8, 1 + demux, 200 + 200 * demux, record);
        start_pmt(0, 7, 4, 800);
        for (uint8_t index = 0; index < 4; ++index)
            start_pmt(1 + index / 2, index, 5 + index, 1000 + 200 * index);
        drv_demux_start_sdt(1, 9, 0x42, 1800, record);
        drv_demux_start_bat(2, 10, 2000, record);
        drv_demux_start_tdt(1, 0x70, 2200, record);
        drv_demux_start_nit(1, 12, 2400, record);
        drv_demux_start_ota(1, 13, 2600, record, 0x500);
        drv_demux_start_gen(1, 14, 2800, record, 0x501, 6, ZEROS, ZEROS);
        drv_demux_start_eit(0, 15, 0, 0, 200, record);
        drv_demux_start_cat(0, 16, 200, record);
    }
};

TEST_F(TableApi, ThePatTimeoutFiresOnceOnTimeWhetherSectionsComeOrNot)
{
    run_started([&] {
        for (const bool with_stream : {false, true}) {
            if (with_stream)
                loop(test::stream_with(""));
            const sim::Time start = now();
            EXPECT_EQ(drv_demux_start_pat(1, 8, 77, 4000, record), 0);
            sleep(4500 * MILLISECOND);
            const std::vector<TableCall> timeouts = take_timeouts();
            ASSERT_EQ(timeouts.size(), 1U);
            EXPECT_THAT(timeouts[0], testing::FieldsAre(1, 0, 77, 0, IsEmpty(), false, testing::_));
            // The timers' tick for such periods is 100 ms.
            EXPECT_LE(std::abs(timeouts[0].time - start - 4 * SECOND), 100 * MILLISECOND);

            sleep(10 * SECOND);
            const std::vector<TableCall> later = take_calls();
            EXPECT_NEAR(later.size(), with_stream ? 100 : 0, with_stream);
            EXPECT_THAT(later, testing::Each(testing::Field(&TableCall::status, 1U)));
        }
    });
}

TEST_F(TableApi, EachTimeoutNamesItsTable)
{
    run_started([&] {
        start_all();
        EXPECT_EQ(take_console(), "");
        EXPECT_EQ(timeouts_within(10 * SECOND), (std::vector<Names>{{0, 0, 1},
                                                                    {1, 0, 2},
                                                                    {2, 0, 3},
                                                                    {0, 0, 4},
                                                                    {1, 0, 5},
                                                                    {1, 1, 6},
                                                                    {2, 2, 7},
                                                                    {2, 3, 8},
                                                                    {0, 0, 9},
                                                                    {0, 0, 10},
                                                                    {0, 0, 0},
                                                                    {0, 0, 12},
                                                                    {0, 0, 13},
                                                                    {0, 0, 14}}));
    });
}

TEST_F(TableApi, AStopSuppressesTheTimeout)
{
    run_started([&] {
        start_all();
        for (uint16_t demux = 0; demux < 3; ++demux)
            EXPECT_EQ(drv_demux_stop_pat(demux), 0);
        EXPECT_EQ(drv_demux_stop_pmt(0, 0), 0);
        for (uint8_t index = 0; index < 4; ++index)
            EXPECT_EQ(drv_demux_stop_pmt(1 + index / 2, index), 0);
        EXPECT_EQ(drv_demux_stop_bat(2), 0);
        for (const auto stop : {drv_demux_stop_sdt, drv_demux_stop_tdt, drv_demux_stop_nit,
                                drv_demux_stop_ota, drv_demux_stop_gen})
            EXPECT_EQ(stop(1), 0);
        EXPECT_THAT(timeouts_within(10 * SECOND), IsEmpty());
        EXPECT_EQ(take_console(), "");
    });
}

TEST_F(TableApi, ASecondStartReplacesTheRequestAndRestartsTheTimeout)
{
    run_started([&] {
        drv_demux_start_nit(0, 1, 2000, [](auto...) { ADD_FAILURE(); });
        sleep(1500 * MILLISECOND);
        drv_demux_start_nit(0, 2, 2000, record);
        EXPECT_THAT(timeouts_within(1800 * MILLISECOND), IsEmpty());
        EXPECT_THAT(timeouts_within(10 * SECOND), ElementsAre(Names{0, 0, 2}));
    });
}

TEST_F(TableApi, AFailedStartIsStillAnsweredByItsTimeout)
{
    run_started([&] {
        board.kernel.fail_allocations(0);
        EXPECT_EQ(drv_demux_start_sdt(0, 3, 0x42, 50, record), -1);
        EXPECT_EQ(take_console(),
                  "Error (start_sdt_reception()): Couldn't allocate SDT channel!\r\n");
        EXPECT_THAT(timeouts_within(60 * MILLISECOND), ElementsAre(Names{0, 0, 3}));
    });
}

TEST_F(TableApi, ACallbackMayStopItsOwnTable)
{
    run_started([&] {
        drv_demux_start_pat(0, 8, 1, 500, [](auto... arguments) {
            drv_demux_stop_pat(0);
            record(arguments...);
        });
        play(test::stream_with(""));
        EXPECT_EQ(take_calls().size(), 1U);
    });
}

TEST_F(TableApi, PairsAndDemultiplexersThatDoNotExistAreRefused)
{
    run_started([&] {
        for (const auto &[demux, index] : {std::pair(2, 1), {1, 2}, {2, 4}, {3, 4}}) {
            EXPECT_EQ(start_pmt(demux, index, 1, 200), -1);
            EXPECT_EQ(drv_demux_stop_pmt(demux, index), -1);
            EXPECT_EQ(take_console(),
                      "#Warning : drv demux pmt start error: " + std::to_string(demux) + ", " +
                          std::to_string(index) + "\n");
        }
        EXPECT_EQ(drv_demux_start_pat(3, 8, 1, 200, record), -1);
        EXPECT_EQ(take_console(), "pat stop fail\ninvalid demux num\n");
        EXPECT_EQ(drv_demux_start_cat(3, 1, 0, record), -1);
        EXPECT_EQ(drv_demux_start_ecm(3, 0, 0x80, record, PID, 0), -1);
        EXPECT_THAT(timeouts_within(SECOND), IsEmpty());
    });
}

TEST_F(TableApi, TakesFifteenTimersAndReportsThoseItCannotGet)
{
    run_started([&] {
        show_timer_list();
        EXPECT_THAT(
            take_console(),
            testing::AllOf(
                HasSubstr(
                    "<index = 14, handle = f00e>\n callback name = drv_demux_gen_time_out_notify,"),
                testing::Not(HasSubstr("index = 15"))));

        timer_handle other = 0;
        for (int taken = 15; taken < TIMER_SLOT_COUNT - 8; ++taken)
            os_timer_create(&other, TIMER_ONE_SHOT, nullptr, "other");
        drv_demux_timer_init();
        EXPECT_THAT(take_console(), testing::AllOf(HasSubstr("sdt sec timer_create fail ("),
                                                   HasSubstr("tdt timer_create fail ("),
                                                   testing::Not(HasSubstr("pmt4"))));
        EXPECT_EQ(drv_demux_start_sdt(0, 1, 0x42, 200, record), 0);
        EXPECT_THAT(timeouts_within(SECOND), IsEmpty());
    });
}

} // namespace
