// Tests of the general-purpose timer's driver.
#include "drv/minta/gpt/gpt.h"

#include "platform/chip_regs/uic.h"
#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"

using namespace sim;

namespace
{

// Runs the timer driver on a simulated board, whose clock moves the counter when a test sleeps or
// advances it. Results are checked through the driver's own functions or through reg(), which
// reads a timer register directly from the bus.
class GptDriver : public test::MachineTest
{
protected:
    uint32_t reg(uint32_t offset) { return board.bus.read(0xC0050000 + offset, 4); }
};

TEST_F(GptDriver, InitProgramsTheComparesAndItsInterruptLevel)
{
    run([&] {
        ASSERT_EQ(gpt_init(), 0);
        // Compares 1, 2 and 6 are enabled, 0x4000 + 0x2000 + 0x0200 = 0x6200, and the other three
        // are blocked, 0x1C00.
        const std::pair<uint32_t, uint32_t> expected[] = {
            {0x18, 0x1C00},     {0x24, 0x6200},     {0x84, 135'000},    {0x88, 0},
            {0x98, 135'000},    {0xC4, 0xFFFE0000}, {0xC8, 0xFFFFE000}, {0xCC, 0xFFE00000},
            {0xD0, 0xFFFFFFFF}, {0xD4, 0xFFFFFFFF}, {0xD8, 0xFFFE0000},
        };
        for (const auto &[offset, value] : expected)
            EXPECT_EQ(reg(offset), value) << std::hex << offset;
        EXPECT_TRUE(sysDcrGet(UIC_ENABLE) & 0x00080000);
        EXPECT_TRUE(sysMsrGet() & MSR_EE);
    });
    EXPECT_EQ(console(), "");
}

TEST_F(GptDriver, EachTickCountsAsTenMilliseconds)
{
    run([&] {
        sleep(SECOND);
        EXPECT_EQ(gpt_get_ms(), 0u);
        gpt_init();
        sleep(10 * SECOND);
        EXPECT_NEAR(gpt_get_ms(), 10'300, 10); // 135,000,000 / 2^17 = 1030 ticks
    });
}

TEST_F(GptDriver, ElapsedTimeIsRightAcrossACounterWrap)
{
    run([&] {
        // 318 s are 4,293,000,000 counts, less than 2 million short of 2^32; the 1234 ms below add
        // 16,659,000 and cross the wrap.
        sleep(318 * SECOND);
        const uint32_t start = gpt_read_timebase();
        board.clock.advance(1234 * MILLISECOND);
        EXPECT_LT(gpt_read_timebase(), start);
        EXPECT_EQ(gpt_elapsed_ms(start), 1234u);
    });
}

TEST_F(GptDriver, AlarmInterruptsOneSecondAheadAndNotBefore)
{
    run([&] {
        gpt_init();
        // With interrupts locked, gpt_isr() cannot clear the status bit before it is read.
        const int key = intLock();
        gpt_alarm_start();
        EXPECT_EQ(reg(0x24) & ~reg(0x18), 0x6A00u);
        board.clock.advance(999 * MILLISECOND);
        EXPECT_FALSE(reg(0x1C) & 0x0800);
        // Rearming at 999 ms moves the match to 1999 ms, so 1998 ms must still show nothing.
        gpt_alarm_rearm();
        board.clock.advance(999 * MILLISECOND);
        EXPECT_FALSE(reg(0x1C) & 0x0800);
        board.clock.advance(MILLISECOND);
        EXPECT_TRUE(reg(0x1C) & 0x0800);
        intUnlock(key);
        EXPECT_FALSE(reg(0x1C) & 0x0800);
    });
}

TEST_F(GptDriver, Compare3IsSwitchedWithoutTouchingTheOthers)
{
    run([&] {
        gpt_init();
        gpt_compare3_enable();
        // Only bit 0x1000 moves between the two registers.
        EXPECT_EQ(std::pair(reg(0x18), reg(0x24)), std::pair(0x0C00u, 0x7200u));
        gpt_compare3_disable();
        EXPECT_EQ(std::pair(reg(0x18), reg(0x24)), std::pair(0x1C00u, 0x6200u));
    });
    EXPECT_EQ(console(), "timer off-------\n");
}

} // namespace
