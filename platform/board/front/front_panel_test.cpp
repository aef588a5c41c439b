// Tests of the front-panel microcontroller model, through the raw registers of UART1.
#include "platform/board/front/front_panel.h"

#include <memory>
#include <set>

#include "tests/support/machine.h"

namespace
{

using namespace sim;
using testing::IsEmpty;
using Bytes = std::vector<uint8_t>;
using DateTime = FrontPanel::DateTime;

constexpr uint32_t UART_DATA = 0xC0000000;
constexpr uint32_t UART_LINE_CONTROL = 0xC0000003;

class FrontPanelModel : public testing::Test
{
protected:
    FrontPanelModel() { boot({}); }

    // Replaces the board but lets simulated time go on, since the times in State are absolute.
    // errors is kept across boots.
    void boot(const FrontPanel::State &state)
    {
        const Time now = board ? board->clock.now() : 0;
        board.reset();
        board = std::make_unique<Board>(
            BoardConfig{.state_dir = {}, .start_time = now, .front = state});
        board->bus.on_guest_error = [this](const std::string &text) { errors.push_back(text); };
    }

    // state() returns a copy, which outlives the board that boot() destroys.
    void reboot() { boot(board->front.state()); }

    /// Returns when the last byte has arrived.
    void send(const Bytes &packet)
    {
        for (uint8_t byte : packet) {
            board->bus.write(UART_DATA, 1, byte);
            board->clock.advance(board->uart1.byte_time());
        }
    }

    /// What the front panel sends in that time.
    Bytes listen(Time duration = 20 * MILLISECOND)
    {
        Bytes bytes;
        // Polls twice per byte time, so that a byte is fetched before the next one arrives. The
        // min() below ends the wait exactly at `end`, which the test of the key repeats relies on.
        const Time step = board->uart1.byte_time() / 2;
        for (const Time end = board->clock.now() + duration; board->clock.now() < end;) {
            board->clock.advance(std::min(step, end - board->clock.now()));
            if (board->bus.read(UART_DATA + 5, 1) & 1)
                bytes.push_back(board->bus.read(UART_DATA, 1));
        }
        return bytes;
    }

    Bytes ask(uint8_t command)
    {
        send({0xA2, command});
        return listen();
    }

    void advance_to(Time time) { board->clock.advance(time - board->clock.now()); }

    void power_off()
    {
        send({0xA2, 0xB1});
        board->clock.advance(FrontPanel::POWER_FALL_TIME);
    }

    void hold(std::string_view name) { board->front.key_down(find_key(name).value()); }

    std::unique_ptr<Board> board;
    std::vector<std::string> errors;
};

TEST_F(FrontPanelModel, AnswersRequests)
{
    boot(FrontPanel::cold_start({9, 3, 14, 15, 26}));
    EXPECT_EQ(ask(0x71), (Bytes{0xA6, 0x71, 0x01, 0x23}));
    EXPECT_EQ(ask(0xC1), (Bytes{0xA4, 0xC1, 26}));
    EXPECT_EQ(ask(0xC2), (Bytes{0xAC, 0xC2, 9, 3, 14, 15, 26}));
    // Type 0 is a start from mains; the query follows the first answer alone, as the second
    // request shows.
    EXPECT_EQ(ask(0x73), (Bytes{0xA4, 0x73, 0, 0xA2, 0xB2})) << "with the pre-power query";
    EXPECT_EQ(ask(0x73), (Bytes{0xA4, 0x73, 0}));
    for (uint8_t command : {0x55, 0x56, 0xB3, 0xB4, 0xD1, 0xF2})
        EXPECT_THAT(ask(command), IsEmpty());
    EXPECT_THAT(errors, IsEmpty());
}

TEST_F(FrontPanelModel, ReportsNonsenseAndGoesOn)
{
    // Four errors: 0x17 is no header, 0xA0 announces no bytes, 0x99 is unknown, and 0xC3 comes
    // with one byte of payload instead of five.
    send({0x17, 0xA0});
    send({0xA2, 0x99});
    send({0xA4, 0xC3, 7});
    EXPECT_EQ(errors.size(), 4u);
    EXPECT_EQ(board->front.state().clock, FrontPanel::DEFAULT_DATE);
    EXPECT_EQ(ask(0x71).size(), 4u);

    // 0x83 opens the divisor latch, whose low byte then stands in place of the data register. Half
    // the divisor doubles the rate to about 19200 baud, outside the tolerance; 0x03 closes the
    // latch again.
    board->bus.write(UART_LINE_CONTROL, 1, 0x83);
    board->bus.write(UART_DATA, 1, board->bus.read(UART_DATA, 1) / 2);
    board->bus.write(UART_LINE_CONTROL, 1, 0x03);
    EXPECT_THAT(ask(0x71), IsEmpty());
    EXPECT_THAT(errors.back(), testing::HasSubstr("baud"));
}

TEST_F(FrontPanelModel, TicksEachMinuteFromTheFirstCommandOn)
{
    // The clock reads 12:57:50, so minutes begin at 10, 70 and 130 s. No command has come by 15 s,
    // so the tick for 12:58 is not sent.
    boot(FrontPanel::cold_start({7, 1, 1, 12, 57}, 50));
    advance_to(15 * SECOND);
    EXPECT_THAT(board->uart1.unread(), IsEmpty());

    send({0xA2, 0x55});
    advance_to(70 * SECOND - 1);
    EXPECT_THAT(board->uart1.unread(), IsEmpty());
    EXPECT_EQ(listen(), (Bytes{0xA4, 0xC1, 59}));
    advance_to(130 * SECOND);
    EXPECT_EQ(listen(), (Bytes{0xA4, 0xC1, 0}));
}

TEST_F(FrontPanelModel, SettingTheClockStartsANewMinute)
{
    advance_to(45 * SECOND);
    // send() returns as the last byte arrives, which is when the new minute begins; 10:20
    // therefore lasts until a full MINUTE later.
    send({0xAC, 0xC3, 8, 6, 7, 10, 20});
    board->clock.advance(MINUTE - 1);
    EXPECT_EQ(board->front.state().clock, (DateTime{8, 6, 7, 10, 20}));
    EXPECT_EQ(listen(), (Bytes{0xA4, 0xC1, 21}));
}

TEST_F(FrontPanelModel, CarriesThroughTheCalendar)
{
    // Without a weekday command month 11 has 30 days. A day 31 in it stays while only the hour
    // carries, and goes to month 12 at midnight. The year 8 has a 29 February, and zero fields are
    // counted on as they are.
    const std::pair<DateTime, DateTime> cases[] = {
        {{7, 2, 28, 23, 59}, {7, 3, 1, 0, 0}},    {{8, 2, 28, 23, 59}, {8, 2, 29, 0, 0}},
        {{7, 4, 30, 23, 59}, {7, 5, 1, 0, 0}},    {{7, 5, 30, 23, 59}, {7, 5, 31, 0, 0}},
        {{7, 11, 31, 9, 59}, {7, 11, 31, 10, 0}}, {{7, 11, 31, 23, 59}, {7, 12, 1, 0, 0}},
        {{7, 12, 31, 23, 59}, {8, 1, 1, 0, 0}},   {{0, 0, 0, 17, 25}, {0, 0, 0, 17, 26}},
    };
    for (const auto &[before, after] : cases) {
        send({0xAC, 0xC3, before.year, before.month, before.day, before.hour, before.minute});
        board->clock.advance(MINUTE);
        EXPECT_EQ(board->front.state().clock, after) << +before.month << '/' << +before.day;
    }
}

TEST_F(FrontPanelModel, TheWeekdayTellsDecemberFromNovember)
{
    // In 2007, 29 November is a Thursday and 29 December a Saturday.
    for (const auto &[weekday, expected] :
         {std::pair<uint8_t, DateTime>{7, {7, 12, 1, 12, 0}}, {5, {7, 12, 2, 12, 0}}}) {
        // With weekday 7 month 11 has 31 days, so three days after the 29th comes 1 December; with
        // 5 it has 30, which gives 2 December. The reboot shows that in_december is handed on in
        // State.
        send({0xAC, 0xC3, 7, 11, 29, 12, 0});
        send({0xA6, 0x50, weekday, 0});
        reboot();
        board->clock.advance(3 * 24 * HOUR);
        EXPECT_EQ(board->front.state().clock, expected) << +weekday;
    }
}

TEST_F(FrontPanelModel, AnUnsetClockStandsStill)
{
    boot(FrontPanel::cold_start(FrontPanel::NOT_SET));
    send({0xA2, 0x55});
    advance_to(HOUR);
    EXPECT_EQ(ask(0xC2), (Bytes{0xAC, 0xC2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(FrontPanelModel, ReportsAnAlarmOnceWhilePowerIsOn)
{
    boot(FrontPanel::cold_start(FrontPanel::NOT_SET));
    send({0xA6, 0xB2, 1, 0x12});
    advance_to(20 * SECOND);
    // 0, 0, 1, 2 is 258 minutes, counted from the minute's start at 0 and not from 20 s. The unset
    // clock keeps ticks out of the bytes compared below.
    send({0xAC, 0xD2, 2, 0, 0, 1, 2});
    advance_to(258 * MINUTE - 1);
    EXPECT_THAT(board->uart1.unread(), IsEmpty());
    EXPECT_EQ(listen(), (Bytes{0xA6, 0xD1, 2, 1}));
    EXPECT_EQ(board->front.state().alarm_time, NEVER);
}

TEST_F(FrontPanelModel, PowerOffHaltsTheProcessorAndLeavesNothingScheduled)
{
    // The longest count is capped, so the alarm time stays positive instead of overflowing. It is
    // cleared next, as a pending alarm would keep an event scheduled.
    send({0xAC, 0xD2, 2, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_GT(board->front.state().alarm_time, 24 * HOUR);
    send({0xA2, 0xD1});
    // Starts the key's repeat, which the power-off must cancel for run_next() to find nothing.
    hold("power");
    send({0xA2, 0xB1});
    EXPECT_FALSE(board->front.main_power());
    EXPECT_FALSE(board->cpu.halted());

    board->clock.advance(FrontPanel::POWER_FALL_TIME);
    EXPECT_EQ(board->cpu.halted(), Halt::PowerOff);
    EXPECT_FALSE(board->clock.run_next());
    EXPECT_FALSE(board->front.main_power()) << "the key that is still held is no new press";
}

TEST_F(FrontPanelModel, AnAlarmPowersOnWithItsType)
{
    for (const auto &[kind, type] : {std::pair<uint8_t, uint8_t>{2, 2}, {4, 6}}) {
        // The 90 minutes set below count from the start of 6:00 and end at 7:30:00, which is 89.5
        // minutes from now.
        boot(FrontPanel::cold_start({7, 1, 1, 6, 0}, 30, board->clock.now()));
        send({0xAC, 0xD2, kind, 0, 0, 0, 90});
        reboot();
        power_off();
        // Runs events until the alarm brings power back; the assertion ends the loop if none are
        // left.
        while (!board->front.main_power())
            ASSERT_TRUE(board->clock.run_next());

        // Stands for the processor starting again with power. The type is told for one boot: the
        // next reboot, without a power cycle, gives 3.
        reboot();
        EXPECT_EQ(board->front.state().minute_start, board->clock.now());
        EXPECT_EQ(ask(0xC2), (Bytes{0xAC, 0xC2, 7, 1, 1, 7, 30}));
        EXPECT_EQ(ask(0x73), (Bytes{0xA4, 0x73, type}));
        reboot();
        EXPECT_EQ(ask(0x73), (Bytes{0xA4, 0x73, 3})) << "a reset";
    }
}

TEST_F(FrontPanelModel, AnAlarmDuringTheShutdownBringsPowerBack)
{
    // One second lies within SHUTDOWN_TIME, three lie outside it, and in the last case 0xD1 clears
    // the alarm before the power-off.
    const struct {
        Time since_alarm;
        Bytes command;
        bool back;
    } cases[] = {{SECOND, {}, true}, {3 * SECOND, {}, false}, {SECOND, {0xA2, 0xD1}, false}};
    for (const auto &[since_alarm, command, back] : cases) {
        reboot();
        send({0xAC, 0xD2, 4, 0, 0, 0, 1});
        advance_to(board->front.state().alarm_time + since_alarm);
        send(command);
        power_off();
        EXPECT_EQ(board->front.main_power(), back);
        EXPECT_EQ(board->front.state().power_on_type == FrontPanel::PowerOnType::RecordingAlarm,
                  back);
    }
}

TEST_F(FrontPanelModel, OnlyThePowerKeyPowersOnAndThatPressIsNotSent)
{
    power_off();
    hold("ok");
    EXPECT_FALSE(board->front.main_power());
    hold("power");
    EXPECT_TRUE(board->front.main_power());

    // The press started no repeat, so the new boot hears nothing although key_up() was not called.
    reboot();
    EXPECT_THAT(listen(SECOND), IsEmpty());
    EXPECT_EQ(ask(0x73), (Bytes{0xA4, 0x73, 1}));
}

TEST_F(FrontPanelModel, AcRestartCyclesPowerAsFromMains)
{
    reboot();
    send({0xA2, 0x5F});
    board->clock.advance(FrontPanel::POWER_FALL_TIME);
    EXPECT_EQ(board->cpu.halted(), Halt::PowerOff);
    EXPECT_TRUE(board->front.main_power());
    EXPECT_EQ(board->front.state().power_on_type, FrontPanel::PowerOnType::Mains);
}

TEST_F(FrontPanelModel, RepeatsAHeldKeyAlsoAcrossAReset)
{
    const struct {
        const char *name;
        Bytes packet;
        Time period;
    } cases[] = {
        {"record", {0xA6, 0xE2, 0x27, 0x12}, 108 * MILLISECOND},
        {"front-menu", {0xA4, 0xF1, 0xFD}, 108 * MILLISECOND},
        {"power", {0xA2, 0xB1}, 200 * MILLISECOND},
    };
    for (const auto &[name, packet, period] : cases) {
        SCOPED_TRACE(name);
        hold(name);
        // The first packet goes out at the press, the second after exactly one period, too late to
        // arrive in this call. The next call stops one unit before the third, which the rebooted
        // board then sends from next_repeat.
        EXPECT_EQ(listen(period), packet);
        EXPECT_EQ(listen(period - 1), packet);
        reboot();
        EXPECT_EQ(listen(period), packet);
        board->front.key_up();
        EXPECT_THAT(listen(SECOND), IsEmpty());
    }
}

TEST_F(FrontPanelModel, KeyNamesAreUnique)
{
    std::set<std::string_view> names;
    for (const NamedKey &key : all_keys())
        EXPECT_TRUE(names.insert(key.name).second) << key.name;
    EXPECT_FALSE(find_key("OK"));
}

TEST_F(FrontPanelModel, ShowsTextUntilPowerGoes)
{
    std::vector<std::string> shown;
    const auto watch = [&] {
        board->front.on_display = [&](const std::string &text) { shown.push_back(text); };
    };
    watch();
    send({0xAA, 0xF1, 0x8C, 0xC7, 0xA0, 0x91});
    // The same segments again cause no callback. In the packet after this one, 0x00 matches no
    // glyph and gives '?'.
    send({0xAA, 0xF1, 0x8C, 0xC7, 0xA0, 0x91});
    send({0xAA, 0xF1, 0xC0, 0xBF, 0xFF, 0x00});
    reboot();
    EXPECT_EQ(board->front.display_text(), "0- ?");
    watch();
    power_off();
    EXPECT_THAT(shown, testing::ElementsAre("PLAY", "0- ?", "    "));
}

} // namespace
