// Tests of the clock, the bus and the fixed memory windows.
#include "tests/support/machine.h"

namespace
{

TEST(SimClock, RunsEventsByTimeThenBySchedulingOrder)
{
    sim::Clock clock(100);
    std::string order;
    const auto note = [&](const char *name) {
        return [&order, &clock, name] { order += name + std::to_string(clock.now()) + " "; };
    };
    sim::Event a(clock, note("a")), b(clock, note("b")), c(clock, note("c")), d(clock, note("d"));
    a.schedule_in(10);
    b.schedule_in(20);
    c.schedule_at(50);
    d.schedule_in(5);
    a.schedule_in(20);
    d.cancel();

    clock.advance(19);
    EXPECT_EQ(order, "c100 ");
    clock.advance(2);
    EXPECT_EQ(order, "c100 b120 a120 ");
    EXPECT_EQ(clock.now(), 121);
    EXPECT_FALSE(clock.run_next());
}

using SimBus = test::MachineTest;

TEST_F(SimBus, ReportsAnUnclaimedAccessOnceAndReadsZero)
{
    run([&] {
        sysOut32(0x12345678, 1);
        EXPECT_EQ(sysIn32(0x12345678), 0u);
        sysDcrSet(0xFFFF, 1);
        EXPECT_EQ(sysDcrGet(0xFFFF), 0u);
        EXPECT_EQ(console(), "[hardware] no device at address 0x12345678\n"
                             "[hardware] no device at DCR 0xFFFF\n");
    });
}

using ChipMemory = test::MachineTest;

TEST_F(ChipMemory, IsOneMemoryBehindBothWindows)
{
    *pointer_to<volatile uint8_t>(0x80FFFFFF) = 0x5A;
    EXPECT_EQ(*pointer_to<volatile uint8_t>(0xA0FFFFFF), 0x5A);
    EXPECT_EQ(board.sdram.bytes().back(), 0x5A);
    EXPECT_THROW(sim::FixedMemory(4096, {0xA0000000}, sim::FixedMemory::Access::ReadOnly),
                 std::system_error);
}

} // namespace
