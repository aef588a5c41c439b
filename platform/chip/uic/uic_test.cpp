// Tests of the interrupt controller model, through its raw registers.
#include "platform/chip/uic/uic.h"

#include <gtest/gtest.h>

namespace
{

// Wires a controller to a processor and drives level 12 through its line, checking the status
// register (0x40) and the processor's interrupt input. Writing ones to 0x40 clears those bits;
// 0x42 enables, 0x44 sets polarity, 0x45 selects edge triggering and 0x46 reads the enabled
// status.
struct UicModel : testing::Test {
    static constexpr uint32_t BIT = 0x00080000; // level 12

    uint32_t status() { return bus.dcr_read(0x40); }

    sim::Clock clock;
    sim::Bus bus;
    sim::Processor cpu{clock, bus};
    sim::Uic uic{bus, cpu};
    sim::IrqLine line = uic.line(12);
};

TEST_F(UicModel, LevelTriggeredStatusComesBackWhileTheDeviceHoldsTheLine)
{
    line.set(true);
    bus.dcr_write(0x40, BIT);
    EXPECT_EQ(status(), BIT);
    line.set(false);
    EXPECT_EQ(status(), BIT);
    bus.dcr_write(0x40, ~BIT);
    EXPECT_EQ(status(), BIT);
    bus.dcr_write(0x40, BIT);
    EXPECT_EQ(status(), 0u);
}

TEST_F(UicModel, EdgeTriggeredStatusIsSetOncePerActiveEdge)
{
    bus.dcr_write(0x45, BIT);
    line.set(true);
    EXPECT_EQ(status(), BIT);
    bus.dcr_write(0x40, BIT);
    line.set(true);
    line.set(false);
    EXPECT_EQ(status(), 0u);

    // Level 12 is now active low, so with the line low it is already active. Being edge-triggered,
    // it sets no status until the line goes high and falls again.
    bus.dcr_write(0x44, ~BIT);
    line.set(true);
    EXPECT_EQ(status(), 0u);
    line.set(false);
    EXPECT_EQ(status(), BIT);
}

TEST_F(UicModel, OnlyEnabledLevelsReachTheProcessor)
{
    line.set(true);
    EXPECT_FALSE(cpu.external_interrupt());
    EXPECT_EQ(bus.dcr_read(0x46), 0u);
    bus.dcr_write(0x42, BIT);
    EXPECT_TRUE(cpu.external_interrupt());
    EXPECT_EQ(bus.dcr_read(0x46), BIT);
}

} // namespace
