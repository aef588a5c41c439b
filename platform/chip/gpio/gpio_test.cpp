// Tests of the GPIO model.
#include "platform/chip/gpio/gpio.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{

using testing::ElementsAre;

// Writes go to one address of the block and input() reads through the other, so the tests cover
// both. The bus must precede gpio, whose constructor takes it.
class GpioModel : public testing::Test
{
protected:
    void write(uint32_t offset, uint32_t value) { bus.write(0x40060000 + offset, 4, value); }
    uint32_t input() { return bus.read(0xC006001C, 4); }

    sim::Bus bus;
    sim::Gpio gpio{bus};
};

TEST_F(GpioModel, OnlyDrivenPinsFollowTheOutputRegister)
{
    gpio.set_external(1, true);
    gpio.set_external(30, true);
    write(0x00, 0x80000001);
    EXPECT_EQ(input(), 0x40000002u);
    // Drives pins 0 and 1: pin 0 takes its output of 1, pin 1 goes low against the board's 1, and
    // pin 31 stays low, undriven.
    write(0x04, 0xC0000000);
    EXPECT_EQ(input(), 0x80000002u);
    EXPECT_TRUE(gpio.level(0));
    EXPECT_FALSE(gpio.level(31));
}

TEST_F(GpioModel, FunctionsAndOpenDrainReleaseAPin)
{
    write(0x00, 0xFFFFFFFF);
    write(0x04, 0xFFFFFFFF);
    // The selects use two bits a pin: 0x40000002 at 0x08 is nonzero for pins 0 and 15, hence
    // 0x80010000 released.
    const struct {
        uint32_t offset, value, released;
    } cases[] = {{0x08, 0x40000002, 0x80010000}, {0x0C, 0xC0000001, 0x00008001},
                 {0x10, 0x20000000, 0x40000000}, {0x14, 0x0000000C, 0x00000002},
                 {0x18, 0x00000100, 0x00000100}, {0x44, 0xFFFFFFFF, 0}};
    for (const auto &[offset, value, released] : cases) {
        write(offset, value);
        EXPECT_EQ(input(), ~released) << offset;
        EXPECT_EQ(bus.read(0x40060000 + offset, 4), value);
        // Drives all pins again, or releases would add up over the cases.
        write(offset, 0);
    }

    gpio.set_external(0, true);
    write(0x18, 0x80000000);
    write(0x00, 0);
    EXPECT_FALSE(gpio.level(0)) << "an open drain still pulls low";
}

TEST_F(GpioModel, WatcherSeesEachChangeOfItsPin)
{
    std::vector<bool> seen;
    gpio.watch(17, [&](bool high) { seen.push_back(high); });
    gpio.set_external(17, true);
    write(0x04, 0xFFFFFFFF);
    // Pin 17 is bit 0x4000, still 0 here, so no call comes.
    write(0x00, 0xFFFFBFFF);
    write(0x00, 0x00004000);
    EXPECT_THAT(seen, ElementsAre(true, false, true));
}

TEST_F(GpioModel, NonsenseIsReportedAndChangesNothing)
{
    int errors = 0;
    bus.on_guest_error = [&](const std::string &) { ++errors; };
    write(0x1C, 1);
    write(0x20, 1);
    // Inside the output register, but not at its start.
    write(0x02, 1);
    bus.write(0x40060000, 1, 1);
    EXPECT_EQ(errors, 4);
    EXPECT_EQ(input(), 0u);
    EXPECT_EQ(bus.read(0x40060000, 4), 0u);
}

} // namespace
