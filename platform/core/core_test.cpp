// Tests of the clock, the bus and the fixed memory windows.
#include "platform/chip_regs/video.h"
#include "platform/chip_regs/xp.h"
#include "tests/support/decoder_trace.h"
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

TEST_F(SimBus, TellsWhatLiesAtARange)
{
    const struct {
        uint32_t address;
        uint32_t length;
        sys_address_kind kind;
    } cases[] = {
        {0x80000000, 0x01000000, SYS_ADDRESS_CHIP_MEMORY},
        {0xA0FFFFFF, 1, SYS_ADDRESS_CHIP_MEMORY},
        {0x80FFFFFC, 8, SYS_ADDRESS_NOTHING},          // past the end of the memory
        {0x80000000, 0x20000004, SYS_ADDRESS_NOTHING}, // from one window into the other
        {0x7FE00000, 0x00200000, SYS_ADDRESS_FLASH_ARRAY},
        {0x7FFFFFC0, 0x80, SYS_ADDRESS_NOTHING}, // from the flash into the memory
        {0x40060000, 4, SYS_ADDRESS_REGISTERS},
        {0xFFFFFFF0, 0x20, SYS_ADDRESS_NOTHING}, // wraps
        {0x80000000, 0, SYS_ADDRESS_NOTHING},
        {0x00000000, 4, SYS_ADDRESS_NOTHING},
    };
    run([&] {
        for (const auto &c : cases)
            EXPECT_EQ(sysAddressKind(c.address, c.length), c.kind) << std::hex << c.address;
        // Chip memory holds words with their most significant byte first.
        sysAddressWrite(0x80000010, 4, 0x11223344);
        EXPECT_EQ(board.sdram.bytes()[0x10], 0x11);
        EXPECT_EQ(sysAddressRead(0xA0000011, 2), 0x2233u);
        EXPECT_EQ(sysAddressRead(0xFFFFFFFF, 4), 0u);
        EXPECT_EQ(take_console(), "");
    });
}

TEST_F(SimBus, ADecoderTraceSeesWritesCommandsWithTheirParametersAndEventsInOrder)
{
    run([&] {
        sysDcrSet(VID_REG_DISPLAY_MODE, 0x400); // before the trace
        test::DecoderTrace trace(board);
        sleep(10 * sim::MILLISECOND);
        const sim::Time start = now();
        // A command with two parameters, then one with one: the second's parameter 1 is 0.
        for (const auto &[number, parameters] : {std::pair{8u, 0xFFFF8000u}, {8u, 0xF000u}}) {
            sysDcrSet(VID_REG_COMMAND_ADDRESS, 0);
            sysDcrSet(VID_REG_COMMAND_DATA, parameters & 0xFFFF);
            if (parameters >> 16) {
                sysDcrSet(VID_REG_COMMAND_ADDRESS, 1);
                sysDcrSet(VID_REG_COMMAND_DATA, parameters >> 16);
            }
            sysDcrSet(VID_REG_COMMAND, number << 1);
            sysDcrSet(VID_REG_COMMAND_STATUS, VID_COMMAND_BUSY);
            sleep(10 * sim::MILLISECOND);
        }
        sysDcrSet(XP_DCR_BASE_0 + XP_DCR_ADDRESS, XP_REG_AUDIO_PID);
        sysDcrSet(XP_DCR_BASE_0 + XP_DCR_DATA, 0x1FFF);
        sysDcrSet(XP_DCR_BASE_2 + XP_DCR_ADDRESS, XP_REG_AUDIO_PID);
        sysDcrSet(XP_DCR_BASE_2 + XP_DCR_DATA, 0x1FFE);
        sysDcrSet(VID_REG_INT_MASK, 0);
        board.video.inject_events(VID_EVENT_PICTURE);
        EXPECT_EQ(sysDcrGet(VID_REG_INT_STAT), VID_EVENT_PICTURE);
        EXPECT_EQ(sysDcrGet(VID_REG_INT_STAT), 0u);

        using T = test::DecoderTrace;
        const std::vector<size_t> at = trace.find_in_order({
            {"first command", T::command(8, 0xFFFF8000)},
            {"second command", T::command(8, 0xF000)},
            {"core 0", T::xp(0, XP_REG_AUDIO_PID, 0x1FFF)},
            {"core 2", T::xp(2, XP_REG_AUDIO_PID, 0x1FFE)},
            {"mask", T::write(VID_REG_INT_MASK, 0)},
            {"events", T::events(VID_EVENT_PICTURE)},
        });
        ASSERT_EQ(at.size(), 6u);
        EXPECT_GE(trace.entries()[at[0]].time, start);
        EXPECT_LT(trace.entries()[at[0]].time, start + sim::MILLISECOND);
        EXPECT_GE(trace.entries()[at[1]].time, trace.entries()[at[0]].time + 10 * sim::MILLISECOND);
        EXPECT_EQ(trace.find(T::write(VID_REG_DISPLAY_MODE, 0x400)), T::npos);
        EXPECT_EQ(trace.find(T::events(~0u), at[5] + 1), T::npos) << "a read of 0 is left out";
        EXPECT_EQ(trace.find(T::bits(VID_REG_COMMAND, 0x10, 0x1)), at[0] - 2)
            << "the command word, then the start";
        EXPECT_THAT(trace.entries()[at[2]].text(), testing::EndsWith(" XP0 0x01F1 := 0x00001FFF"));
    });
    EXPECT_FALSE(board.bus.on_dcr_write) << "the trace is gone";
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
