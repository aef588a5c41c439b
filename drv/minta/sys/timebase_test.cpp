// Tests of the time base: readings, elapsed time and busy-waits.
#include "drv/minta/sys/timebase.h"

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

} // namespace
