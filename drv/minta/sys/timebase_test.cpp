// Tests of the time base: readings, elapsed time and busy-waits.
#include "drv/minta/sys/timebase.h"

#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"

using namespace sim;

namespace
{

using TimeBase = test::MachineTest;

TEST_F(TimeBase, ElapsedTime)
{
    const struct {
        i64_hl start, now;
        uint32_t ms, us;
    } cases[] = {
        {{0, 100}, {0, 27'126}, 0, 1000},
        {{0, 100}, {0, 27'127}, 1, 1001},
        {{5, 0xFFFFF000}, {6, 0x1000}, 0, 303},
        {{5, 0}, {6, 0}, 158'913, 159'072'862},
        {{5, 1}, {8, 0}, 3 * 158'913, 3 * 159'072'862},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sys_elapsed_ms(&c.now, &c.start), c.ms);
        EXPECT_EQ(sys_elapsed_us(&c.now, &c.start), c.us);
    }
}

TEST_F(TimeBase, ReadingIsNeverTornByACarry)
{
    time_limit = 2 * HOUR;
    run([&] {
        const int key = intLock();
        for (int64_t carry = 1; carry <= 20; ++carry) {
            const Time carry_time = (carry << 32) * 1000 / 27;
            board.clock.advance(carry_time - carry * 100 - now());
            const uint64_t before = board.cpu.timebase();
            i64_hl reading;
            sys_read_timebase(&reading);
            const uint64_t value = uint64_t{reading.high} << 32 | reading.low;
            EXPECT_GE(value, before);
            EXPECT_LE(value, board.cpu.timebase());
        }
        intUnlock(key);
    });
}

TEST_F(TimeBase, CountsAre27PerMicrosecondAfterSmallAndLargeSteps)
{
    time_limit = 2 * HOUR;
    run([&] {
        const int key = intLock();
        // The machine boots at time 0. Steps below a count, across a count, up to the largest taken
        // without a full division and beyond, and a reading at the same time again.
        for (const Time step : {Time{1}, Time{37}, Time{999}, Time{0}, MILLISECOND, 159 * SECOND,
                                160 * SECOND, HOUR, Time{1}}) {
            board.clock.advance(step);
            EXPECT_EQ(board.cpu.timebase(), uint64_t(now()) * 27 / 1000) << "after " << step;
        }
        intUnlock(key);
    });
}

TEST_F(TimeBase, UpperHalfChangesAtTheExactCount)
{
    time_limit = 2 * HOUR;
    run([&] {
        const int key = intLock();
        // The first nanosecond of each new upper half, the one before and the one after it, and
        // a reading of the whole count in between.
        for (uint64_t carry = 1; carry <= 20; ++carry) {
            const Time carry_time = Time((carry << 32) * 1000 + 26) / 27;
            for (const Time at : {carry_time - 1, carry_time, carry_time + 1}) {
                board.clock.advance(at - now());
                EXPECT_EQ(board.cpu.timebase_upper(), uint64_t(now()) * 27 / 1000 >> 32)
                    << "at " << at;
            }
            EXPECT_EQ(board.cpu.timebase(), uint64_t(now()) * 27 / 1000);
            board.clock.advance(carry_time + SECOND - now());
            EXPECT_EQ(board.cpu.timebase_upper(), carry);
        }
        intUnlock(key);
    });
}

TEST_F(TimeBase, MillisecondDelayEndsOnceTheTimeIsExceeded)
{
    run([&] {
        for (const uint32_t ms : {0, 5, 30}) {
            const Time start = now();
            EXPECT_EQ(sys_delay_ms(ms), ms + 1);
            EXPECT_NEAR(now() - start, (ms + 1) * 1'001'000, 10 * MICROSECOND);
        }
    });
}

/// Busy for `first` register accesses a tick, at the highest priority.
void busy_every_tick(uint32_t first, uint32_t)
{
    for (;;) {
        taskDelay(1);
        for (uint32_t i = 0; i < first; ++i)
            sysMsrGet();
    }
}

/// The delay read round by round, as sys_delay_ms() behaves.
uint32_t plain_delay_ms(uint32_t ms)
{
    i64_hl start;
    sys_read_timebase(&start);
    for (;;) {
        i64_hl now;
        sys_read_timebase(&now);
        const uint32_t elapsed = sys_elapsed_ms(&now, &start);
        if (elapsed > ms)
            return elapsed;
    }
}

TEST_F(TimeBase, MillisecondDelayEndsAsTheRoundByRoundOneAlsoWhenTasksPreemptIt)
{
    run([&] {
        // A task above this one runs 0.5 to 3 ms of every tick (the test's own runs at 1), landing
        // anywhere in the delays' readings. Both delays start at the same place between two ticks.
        for (const uint32_t busy : {5'000u, 13'001u, 30'000u}) {
            const TaskId task = taskSpawn("busy", 0, 8192, busy_every_tick, busy, 0);
            for (const uint32_t ms : {0u, 4u, 9u, 10u, 23u, 41u}) {
                for (int phase = 0; phase < 7; ++phase) {
                    const Time offset = phase * 1300 * MICROSECOND + ms * 37;
                    sleep(MILLISECOND);
                    board.clock.advance(offset);
                    Time start = now();
                    const uint32_t plain = plain_delay_ms(ms);
                    const Time plain_taken = now() - start;
                    sleep(MILLISECOND);
                    board.clock.advance(offset);
                    start = now();
                    EXPECT_EQ(sys_delay_ms(ms), plain) << ms << " " << phase << " " << busy;
                    EXPECT_EQ(now() - start, plain_taken) << ms << " " << phase << " " << busy;
                }
            }
            taskDelete(task);
        }
    });
}

TEST_F(TimeBase, MicrosecondDelayHoldsUpToItsLimit)
{
    run([&] {
        for (const uint32_t us : {1, 159}) {
            const Time start = now();
            sys_delay_us(us);
            EXPECT_GE(now() - start, us * MICROSECOND);
            EXPECT_LE(now() - start, (us + 2) * MICROSECOND);
        }
    });
}

/// How a timed busy-wait ended: the time it took, the rounds it made, the last elapsed time (in
/// ms, or in counts for a wait by counts).
struct TimedWait {
    Time taken;
    uint32_t rounds;
    uint64_t elapsed;
    bool ready;
    bool operator==(const TimedWait &) const = default;
};

/// A busy-wait as the drivers make them, with interrupts masked: one register access (sysMsrGet,
/// with a flag that an event sets as its register), then the time base; the flag is set
/// `ready_in` after the first reading. It gives up once more than `limit_ms` have elapsed, or
/// with `by_counts` more than that many milliseconds' counts of the time base (as the disk
/// driver's waits do). With `pause`, each round that found it unset ends in sys_poll_pause, or
/// sys_poll_pause_counts.
TimedWait timed_wait(test::Machine &machine, Time ready_in, uint32_t limit_ms, bool pause,
                     bool by_counts = false)
{
    bool ready = false;
    Event becomes_ready(machine.board.clock, [&] { ready = true; });
    i64_hl start;
    const Time begun = machine.now();
    sys_read_timebase(&start);
    if (ready_in != NEVER)
        becomes_ready.schedule_in(ready_in);
    const auto count = [](const i64_hl &reading) {
        return uint64_t{reading.high} << 32 | reading.low;
    };
    const uint64_t limit_counts = uint64_t{limit_ms} * (SYS_TIMEBASE_HZ / 1000);
    uint32_t round = 0;
    uint64_t elapsed = 0;
    for (uint32_t rounds = 1;; ++rounds) {
        const bool seen = ready;
        sysMsrGet();
        if (seen)
            return {machine.now() - begun, rounds, elapsed, true};
        i64_hl now;
        sys_read_timebase(&now);
        elapsed = by_counts ? count(now) - count(start) : sys_elapsed_ms(&now, &start);
        if (elapsed > (by_counts ? limit_counts : limit_ms))
            return {machine.now() - begun, rounds, elapsed, false};
        if (pause && by_counts)
            sys_poll_pause_counts(count(start), count(now), &round, limit_counts + 1, 1);
        else if (pause)
            sys_poll_pause(&start, &now, &round, limit_ms, 1);
    }
}

TEST_F(TimeBase, PausedBusyWaitEndsAtTheSameTimeWithTheSameReadings)
{
    constexpr Time ROUND = 1600;                       // one access and three time-base reads
    constexpr Time WRAP = (Time{1} << 32) * 1000 / 27; // of the low word
    time_limit = 2 * HOUR;
    run([&] {
        const int key = intLock();
        const struct {
            Time at;       ///< where the wait starts
            Time ready_in; ///< after its first reading
            uint32_t limit_ms;
        } cases[] = {
            {0, 1, 5},
            {0, 10 * ROUND, 5},
            {0, 10 * ROUND - 1, 5},
            {0, 10 * ROUND + 1, 5},
            {0, 10 * ROUND + 700, 5}, // while the time base is read
            {0, 300 * MICROSECOND, 5},
            {0, 4 * MILLISECOND + 999 * MICROSECOND, 5},
            {0, NEVER, 3},
            {0, NEVER, 0},
            {WRAP - MILLISECOND, 2 * MILLISECOND, 5}, // across the low word's wrap
            {WRAP - 5 * ROUND, 20 * ROUND, 5},
            {2 * WRAP - MILLISECOND, NEVER, 2},
        };
        for (const bool by_counts : {false, true}) {
            for (const auto &c : cases) {
                SCOPED_TRACE(testing::Message() << c.at << " " << c.ready_in << " " << by_counts);
                // The second pass at the same places relative to the low word's wraps.
                board.clock.advance(std::max(c.at + (by_counts ? 4 * WRAP : 0) - now(), Time{0}));
                const TimedWait plain = timed_wait(*this, c.ready_in, c.limit_ms, false, by_counts);
                // Model events (the tick) fall elsewhere in the second wait.
                board.clock.advance(1237 * MICROSECOND);
                const TimedWait paused = timed_wait(*this, c.ready_in, c.limit_ms, true, by_counts);
                EXPECT_EQ(paused.taken, plain.taken);
                // Counted from two starts, the same span may differ by a count.
                if (by_counts)
                    EXPECT_NEAR(double(paused.elapsed), double(plain.elapsed), 1);
                else
                    EXPECT_EQ(paused.elapsed, plain.elapsed);
                EXPECT_EQ(paused.ready, plain.ready);
                EXPECT_EQ(plain.ready, c.ready_in != NEVER);
                if (plain.rounds > 100) {
                    EXPECT_LT(paused.rounds, plain.rounds / 4);
                }
            }
        }
        intUnlock(key);
    });
}

TEST_F(TimeBase, PauseWaitsForAChangeThatCameDuringTheRound)
{
    run([&] {
        const int key = intLock();
        bool ready = false;
        Event becomes_ready(board.clock, [&] { ready = true; });
        i64_hl start;
        sys_read_timebase(&start);
        sysMsrGet();
        becomes_ready.schedule_in(50); // after the register was read, before the time base
        i64_hl reading;
        sys_read_timebase(&reading);
        const Time before = now();
        uint32_t round = 0;
        sys_poll_pause(&start, &reading, &round, 5, 1);
        EXPECT_EQ(now(), before);
        EXPECT_TRUE(ready);
        intUnlock(key);
    });
}

} // namespace
