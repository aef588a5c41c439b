// Tests of the front-panel link: start, commands, framing, dispatch and the clock copy.
#include "drv/minta/front/front.h"

#include "drv/common/timer/timer_drv.h"
#include "drv/minta/front/testing/front_testing.h"
#include "mw/db/settings.h"
#include "mw/db/testing/db_testing.h"
#include "mw/power/power_manager.h"

using namespace sim;
using namespace test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace
{

std::string debug_call;

/// A running receiver, and the console's menus.
constexpr front_ops CALLS = {
    [] { return uint8_t{PWR_STATE_RUNNING}; },
    [](const char *word) {
        debug_call = std::string("menu ") + word;
        return 1;
    },
    [](const char *name) {
        debug_call = std::string("key ") + name;
        return 2;
    },
};

constexpr char VERSION_LINE[] = "version received: ver = 0x0123\n";

class FrontLink : public FrontTest
{
protected:
    FrontLink() { front_calls = CALLS; }

    static std::string front_time()
    {
        uint8_t year, month, day, hour, minute, weekday;
        if (drv_front_get_time(&year, &month, &day, &hour, &minute, &weekday) == 255)
            return "unset";
        return time_text(year, month, day, hour, minute, weekday);
    }

    std::string ask_time()
    {
        drv_front_send_full_time_req();
        sleep(100 * MILLISECOND);
        return front_time();
    }

    static void fill_transmit_queue()
    {
        // Acknowledgements go in until the queue refuses one, so the next command finds it full.
        // Their code, 0x55, is easy to filter out afterwards.
        while (drv_front_send_ack() == 0) {
        }
    }
};

TEST(FrontStart, ReportsWhatCouldNotBeCreated)
{
    // The allocations: a queue and a task, twice, then the semaphore.
    const char *const texts[] = {"Front RequestQueue Create Fail\r\n", "\r\nFront task create fail",
                                 "Front RequestQueue Create Fail\r\n", "\r\nFront task create fail",
                                 "front_trns_sema fail\r\n"};
    for (unsigned successes = 0; successes < std::size(texts); successes++) {
        // Each round gets its own process, so nothing that a failed start leaves in static
        // variables reaches the next. With successes = 2 the first queue and task are created and
        // the second queue fails, which is texts[2].
        in_fresh_process([&] {
            Machine machine;
            machine.run([&] {
                machine.board.kernel.fail_allocations(successes);
                EXPECT_EQ(drv_front_init(1), 0xFFFF);
                drv_front_send_ack();
                machine.sleep(100 * MILLISECOND);
            });
            EXPECT_THAT(machine.console(),
                        HasSubstr(texts[successes] + std::string("front_init() failed\r\n")));
        });
    }
}

TEST_F(FrontLink, StartFailsWithoutAFreeTimer)
{
    run([] {
        os_timer_init();
        // Takes timers until creation fails and never gives them back, so that front_init() finds
        // none.
        for (timer_handle handle; os_timer_create(
                                      &handle, TIMER_ONE_SHOT, [] {}, "other") == 0;) {
        }
        EXPECT_EQ(front_init(), 255);
    });
    EXPECT_THAT(console(), testing::EndsWith("key_timer_create fail\r\n"));
}

TEST_F(FrontLink, SendsEachCommandsBytes)
{
    static const uint8_t raw[] = {1, 2, 3, 4};
    // The first byte is 0xA0 plus twice the number of bytes after it: 0xA2 opens two bytes in all,
    // 0xA6 four and 0xAC seven. The cases also fix the conversions: the last argument of the time
    // set is not sent, an alarm time goes high byte first, and display places without a shape are
    // filled with 0xFF.
    const std::pair<int (*)(), Packet> cases[] = {
        {[] { return drv_front_send_date(7, 3); }, {0xA6, 0x50, 7, 3}},
        {drv_front_send_ack, {0xA2, 0x55}},
        {drv_front_send_key_available, {0xA2, 0x56}},
        {drv_front_send_power_ac_pre_timer_clear, {0xA2, 0x56}},
        {drv_front_send_ac_power_restart, {0xA2, 0x5F}},
        {drv_front_send_version_req, {0xA2, 0x71}},
        {drv_front_send_power_type_req, {0xA2, 0x73}},
        {drv_front_send_power_off, {0xA2, 0xB1}},
        {[] { return drv_front_send_ac_prepower_state(1); }, {0xA6, 0xB2, 1, 0x12}},
        {[] { return drv_front_send_ac_prepower_state(2); }, {0xA6, 0xB2, 0, 0x12}},
        {drv_front_send_power_off_wait, {0xA2, 0xB3}},
        {drv_front_send_cmd_b4, {0xA2, 0xB4}},
        {drv_front_send_min_time_req, {0xA2, 0xC1}},
        {drv_front_send_full_time_req, {0xA2, 0xC2}},
        {[] { return drv_front_send_full_time_set(7, 6, 5, 4, 3, 2); },
         {0xAC, 0xC3, 7, 6, 5, 4, 3}},
        {drv_front_send_clear_alarm_time, {0xA2, 0xD1}},
        {[] { return drv_front_send_set_alarm_time(0, 1); }, {0xAC, 0xD2, 2, 0, 0, 0, 1}},
        {[] { return drv_front_send_set_alarm_time(0x01020304, 2); }, {0xAC, 0xD2, 0, 1, 2, 3, 4}},
        {[] { return drv_front_send_display("PLAY"); }, {0xAA, 0xF1, 0x8C, 0xC7, 0xA0, 0x91}},
        {[] { return drv_front_send_display("errz"); }, {0xAA, 0xF1, 0x86, 0xAF, 0xAF, 0xFF}},
        {[] { return drv_front_send_display("0.\xE9w"); }, {0xAA, 0xF1, 0xC0, 0xFF, 0xFF, 0xBF}},
        {[] { return drv_front_send_display("t9"); }, {0xAA, 0xF1, 0x87, 0x98, 0xFF, 0xFF}},
        {[] { return drv_front_send_display_raw(raw); }, {0xAA, 0xF1, 1, 2, 3, 4}},
        {drv_front_send_rotate, {0xA2, 0xF2}},
    };
    Packet line;
    // This takes the place of the panel's own listener, so the model neither answers the requests
    // nor acts on the power-off command.
    board.uart1.on_transmit = [&](uint8_t byte) { line.push_back(byte); };
    run_linked([&] {
        for (const auto &[send, packet] : cases) {
            line.clear();
            EXPECT_EQ(send(), 0);
            sleep(50 * MILLISECOND);
            EXPECT_EQ(line, packet);
        }
        EXPECT_EQ(take_console(), "");
    });
}

TEST_F(FrontLink, TheDisplayShowsEveryCharacterThatHasAShape)
{
    run_linked([&] {
        const std::string text = "0123456789abcdefghijklmnopqrstuvwxyz";
        std::string shown;
        for (size_t i = 0; i < text.size(); i += 4) {
            // The display takes four characters from the pointer and ignores the rest, so 36
            // characters make nine full displays, the last from i = 32.
            drv_front_send_display(&text[i]);
            sleep(50 * MILLISECOND);
            shown += board.front.display_text();
        }
        EXPECT_EQ(shown, "0123456789ABCDEFGHIJ LMNOP R TUV- Y ");
    });
}

TEST_F(FrontLink, AlarmKindsTranslateBothWays)
{
    run_linked([&] {
        // Kind 2 is left out because it goes out as 0, and 0 coming back matches no kind.
        for (const auto &[kind, wire] :
             {std::pair<uint32_t, uint8_t>{0, 1}, {1, 2}, {3, 5}, {4, 3}, {5, 4}}) {
            drv_front_send_set_alarm_time(10, static_cast<int>(kind));
            EXPECT_THAT(take_commands(), ElementsAre(Packet{0xAC, 0xD2, wire, 0, 0, 0, 10}));
            receive({0xA6, 0xD1, wire, 9});
            EXPECT_THAT(take_messages(qid_rec_tmr_manager),
                        ElementsAre(testing::FieldsAre(0x80401, kind, 9, 0, 0, testing::_)));
        }
        receive({0xA6, 0xD1, 0, 0, 0xA6, 0xD1, 6, 0});
        EXPECT_THAT(take_messages(qid_rec_tmr_manager), IsEmpty());
    });
}

// Commands that wait for a place in a full queue. Power-off must stay last, since it ends the run
// in VitalCommandsWaitForRoom.
constexpr int (*VITAL_COMMANDS[])() = {
    [] { return drv_front_send_set_alarm_time(5, 5); },
    drv_front_send_clear_alarm_time,
    [] { return drv_front_send_full_time_set(7, 12, 1, 0, 0, 0); },
    drv_front_send_power_off,
};

TEST_F(FrontLink, VitalCommandsWaitForRoom)
{
    Packet vital;
    // This replaces the recorder that FrontMachine installed, so take_commands() would find
    // nothing here. The model still obeys the commands, hence the power-off.
    board.front.on_command = [&](std::span<const uint8_t> packet) {
        if (packet[1] != 0x55)
            vital.push_back(packet[1]);
    };
    const Halt halt = run_until_halt([&] {
        start_link();
        start_empty_database();
        for (auto send : VITAL_COMMANDS) {
            fill_transmit_queue();
            EXPECT_EQ(send(), 0);
        }
        sleep(2 * SECOND);
    });
    EXPECT_EQ(halt, Halt::PowerOff);
    EXPECT_EQ(vital, (Packet{0xD2, 0xD1, 0xC3, 0xB1}));
}

TEST_F(FrontLink, VitalCommandsReportAQueueThatStaysFull)
{
    run_linked([&] {
        // This task never blocks, so the transmit task gets no processor time and the queue stays
        // full throughout the wait.
        spawn_task("hog", 100, [] {
            for (;;)
                sysTimeBaseLowerGet();
        });
        fill_transmit_queue();
        for (auto send : VITAL_COMMANDS) {
            const Time start = now();
            EXPECT_EQ(send(), -1);
            EXPECT_NEAR(now() - start, SECOND, 20 * MILLISECOND);
            EXPECT_THAT(take_console(), testing::ContainsRegex("ERROR: drv_front_send_.*not sent"));
        }
        // The list includes a time set for December that was not sent. Had it set the carry bit
        // all the same, later months would be misread.
        EXPECT_EQ(get_front_month_carry(), 0);
    });
}

TEST_F(FrontLink, AGapOverTenMillisecondsDropsTheFrame)
{
    run_linked([&] {
        // Ten milliseconds is still accepted and twelve is not. The last round shows that a
        // dropped frame does not spoil the next.
        for (const auto &[gap_ms, text] : {std::pair{3, VERSION_LINE},
                                           {10, VERSION_LINE},
                                           {12, ""},
                                           {20, ""},
                                           {3, VERSION_LINE}}) {
            board.uart1.send_to_uart(Packet{0xA6, 0x71});
            Event rest(board.clock, [&] {
                EXPECT_EQ(front_rx_idle(), 0);
                board.uart1.send_to_uart(Packet{0x01, 0x23});
            });
            // The second byte arrives two byte times after the first send and the third one byte
            // time after this event, so a delay of one byte time plus gap_ms leaves exactly gap_ms
            // between them.
            rest.schedule_in(board.uart1.byte_time() + gap_ms * MILLISECOND);
            sleep(100 * MILLISECOND);
            EXPECT_EQ(take_console(), text) << gap_ms;
        }
        EXPECT_EQ(front_rx_idle(), 255);
    });
}

TEST_F(FrontLink, FramesAndDispatchesOddPackets)
{
    const auto unknown = [](const char *bytes) {
        return std::string("\r\n & It's not protocol packet from front micom ") + bytes + "\r\n";
    };
    // Bytes that cannot start a frame are skipped, but start values among a frame's data, as in A6
    // 71 A2 A4, stay data. A start value in second place begins a new frame, which saves the
    // version packet after the lone A2. The low bit of the first byte is cleared, so AF is shown
    // as AE and takes eight bytes. A0 is reported once a second byte comes; alone it prints
    // nothing and is given up before the next case.
    const std::pair<Packet, std::string> cases[] = {
        {{0x00, 0x71, 0xA6, 0x71, 0x01, 0x23}, VERSION_LINE},
        {{0xA6, 0x71, 0xA2, 0xA4}, "version received: ver = 0xa2a4\n"},
        {{0xAF, 0x11, 2, 3, 4, 5, 6, 7}, unknown(" ae 11 02 03 04 05 06 07")},
        {{0xA0, 0x71}, unknown(" a0 00 00 00 00 00 00 00")},
        {{0xA0}, ""},
        {{0xA2, 0x55, 0x00, 0xA2, 0xA6, 0x71, 0x01, 0x23}, VERSION_LINE},
        {{0xA2, 0x72, 0xA2, 0xB3, 0xA2, 0xC3, 0xA2, 0xD2}, ""},
    };
    run_linked([&] {
        for (const auto &[bytes, text] : cases) {
            receive(bytes);
            EXPECT_EQ(take_console(), text);
        }
    });
}

TEST_F(FrontLink, HandlesThePowerPackets)
{
    run_linked([&] {
        EXPECT_EQ(drv_front_get_power_type(), 0xFF);
        receive({0xA4, 0x73, 6});
        EXPECT_EQ(drv_front_get_power_type(), 6);

        press("power");
        front_inject_power_packet(0);
        for (uint8_t state : {0, 1}) {
            set_power_state(state);
            front_inject_power_packet(1);
            // The answer carries the current power state. The first round's list also covers the
            // key press and the injected 0, so neither may send a command.
            EXPECT_THAT(take_commands(), ElementsAre(Packet{0xA6, 0xB2, state, 0x12}));
        }
        EXPECT_THAT(take_codes(qid_pwr_manager), ElementsAre(0x90001, 0x90001));
    });
}

TEST_F(FrontLink, MinuteTicksAdvanceOnlyAClockThatIsSet)
{
    run_linked([&] {
        for (int hour = 0; hour < 24; hour++)
            receive({0xA4, 0xC1, 0});
        EXPECT_EQ(front_time(), "unset");
        EXPECT_EQ(take_codes(qid_tm_manager), std::vector<uint32_t>(24, 0x70001));

        receive({0xAC, 0xC2, 8, 2, 28, 22, 58});
        EXPECT_EQ(front_time(), "08-02-28 22:58 w5");
        EXPECT_THAT(take_codes(qid_tm_manager), ElementsAre(0x70002));
        // Minute 0 carries into the hour each time, so the second 0 goes from 23:00 to 00:00 of
        // the next day, 29 February in a leap year. The weekday is not in the packets; it counts
        // from Sunday as 1.
        for (const auto &[minute, text] :
             {std::pair<uint8_t, const char *>{59, "08-02-28 22:59 w5"},
              {0, "08-02-28 23:00 w5"},
              {0, "08-02-29 00:00 w6"}}) {
            receive({0xA4, 0xC1, minute});
            EXPECT_EQ(front_time(), text);
        }
    });
}

TEST_F(FrontLink, DropsClockPacketsThatAreOutOfRange)
{
    // Each packet breaks one rule: year 0xFF, month outside 1-12, day outside the month (2007 has
    // no 29 February), hour 24, minute 60, or too few data bytes.
    const Packet cases[] = {
        {0xAC, 0xC2, 0xFF, 1, 1, 0, 0},
        {0xAC, 0xC2, 7, 0, 1, 0, 0},
        {0xAC, 0xC2, 7, 13, 1, 0, 0},
        {0xAC, 0xC2, 7, 200, 1, 0, 0},
        {0xAC, 0xC2, 7, 1, 0, 0, 0},
        {0xAC, 0xC2, 7, 12, 32, 0, 0},
        {0xAC, 0xC2, 7, 2, 29, 0, 0},
        {0xAC, 0xC2, 7, 1, 1, 24, 0},
        {0xAC, 0xC2, 7, 1, 1, 0, 60},
        {0xA8, 0xC2, 7, 1, 1},
        {0xA4, 0xC1, 60},
        {0xA2, 0xC1},
    };
    run_linked([&] {
        receive({0xAC, 0xC2, 8, 2, 29, 23, 59});
        take_codes(qid_tm_manager);
        set_front_month_carry(1);
        for (const Packet &packet : cases) {
            SCOPED_TRACE(testing::PrintToString(packet));
            receive(packet);
            EXPECT_EQ(front_time(), "08-02-29 23:59 w6");
            EXPECT_EQ(get_front_month_carry(), 1);
            EXPECT_THAT(take_codes(qid_tm_manager), IsEmpty());
        }
    });
}

TEST_F(FrontLink, DecemberGoesThroughTheCarryBit)
{
    run_linked([&] {
        drv_front_send_full_time_set(7, 12, 31, 23, 59, 0);
        // December goes out as month 11 with the carry bit set, and reading adds the one back: 11
        // + 1 = 12.
        EXPECT_THAT(take_commands(), ElementsAre(Packet{0xAC, 0xC3, 7, 11, 31, 23, 59}));
        EXPECT_EQ(ask_time(), "07-12-31 23:59 w2");
        EXPECT_EQ(get_front_month_carry(), 1);

        sleep(MINUTE);
        // The panel has stepped from its 11-31 to month 12. With the carry bit that reads as month
        // 13, which becomes January of the next year.
        EXPECT_EQ(board.front.state().clock.month, 12);
        EXPECT_EQ(ask_time(), "08-01-01 00:00 w3");
        EXPECT_EQ(get_front_month_carry(), 0);
        // The bit is clear now, and a panel still at month 12 would read as December, so its own
        // clock must have been set to January.
        EXPECT_EQ(ask_time(), "08-01-01 00:00 w3") << "and it stays January";
    });
}

TEST_F(FrontLink, OtherMonthsClearTheCarryBit)
{
    run_linked([&] {
        set_front_month_carry(1);
        drv_front_send_full_time_set(7, 11, 30, 23, 59, 0);
        EXPECT_EQ(ask_time(), "07-11-30 23:59 w6");
        sleep(MINUTE);
        EXPECT_EQ(ask_time(), "07-12-01 00:00 w7");

        set_front_month_carry(1);
        receive({0xAC, 0xC2, 8, 3, 1, 0, 0});
        EXPECT_EQ(front_time(), "08-03-01 00:00 w7");
        EXPECT_EQ(get_front_month_carry(), 0);
    });
}

TEST_F(FrontLink, TracesByLevel)
{
    run_linked([&] {
        front_debug_cmd("debug");
        drv_front_send_cmd_b4();
        drv_front_send_set_alarm_time(300, 5);
        sleep(100 * MILLISECOND);
        receive({0xA4, 0x73, 1});
        // At level 1 packets are traced in both directions and still handled. Kind 5 goes out as
        // 4, and 300 is 0x012C, so the last two bytes are 1 and 2c.
        EXPECT_EQ(take_console(),
                  "\r\n & toggle_debug_key_printf 1 \r\n"
                  "\r\n & drv_front_send_power_off_wait\r\n & drv_front_send_set_alarm_time 300, 5"
                  "\r\n & main2front msg : | a2 | b4 "
                  "\r\n & main2front msg : | ac | d2 | 4 | 0 | 0 | 1 | 2c "
                  "\r\n & front2main msg : | a4 | 73 | 01 ");

        front_debug_cmd("debug");
        receive({0xA4, 0x73, 0x06, 0xAA, 0x01});
        EXPECT_EQ(take_console(), "\r\n & toggle_debug_key_printf 2 \r\na4 73 06 \naa 01 ");
        // At level 2 the bytes are only printed: the packet said 6, but the type stays at the 1
        // received before.
        EXPECT_EQ(drv_front_get_power_type(), 1);

        // With preemption locked the log task cannot run, so nothing may be printed yet.
        taskLock();
        board.uart1.send_to_uart(Packet{0x42});
        // Waits without sleeping until the byte has been taken, because only then does an empty
        // console show that the receiving side itself prints nothing.
        while (board.uart1.has_unread())
            sysTimeBaseLowerGet();
        EXPECT_EQ(take_console(), "");
        taskUnlock();
        EXPECT_EQ(take_console(), "42 ");

        front_debug_cmd("debug");
        receive({0xA4, 0x73, 6});
        EXPECT_EQ(take_console(), "\r\n & toggle_debug_key_printf 0 \r\n");
        EXPECT_EQ(drv_front_get_power_type(), 6);
    });
}

TEST(FrontDebug, HandsOtherWordsToTheConsole)
{
    front_calls = CALLS;
    // The leading f is dropped and the rest goes to the menu hook, while "ok" goes whole to the
    // key hook. The hook's result is returned.
    EXPECT_EQ(front_debug_cmd("ftime"), 1);
    EXPECT_EQ(debug_call, "menu time");
    EXPECT_EQ(front_debug_cmd("ok"), 2);
    EXPECT_EQ(debug_call, "key ok");
}

} // namespace
