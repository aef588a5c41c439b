// Tests of the clock, the bus and the fixed memory windows.
#include <random>

#include "platform/chip_regs/video.h"
#include "platform/chip_regs/xp.h"
#include "tests/support/decoder_trace.h"
#include "tests/support/machine.h"

namespace
{

// Checks the event queue's order, the bus's choice of device and the two windows onto chip memory.
// The clock tests and the dispatch test build their own Clock or Bus and need no kernel. The
// others use the machine fixture, do most of their work inside run(), and reach the bus through
// the firmware's sys calls, so they also cover the path from those calls to the models. Guest
// errors are counted by a handler in the dispatch test and read from the console in the fixture's
// tests.
TEST(SimClock, RunsEventsByTimeThenBySchedulingOrder)
{
    sim::Clock clock(100);
    std::string order;
    const auto note = [&](const char *name) {
        return [&order, &clock, name] { order += name + std::to_string(clock.now()) + " "; };
    };
    // Declared after the clock and so destroyed before it: the destructor of an event that is
    // still scheduled unlinks it from the clock's list.
    sim::Event a(clock, note("a")), b(clock, note("b")), c(clock, note("c")), d(clock, note("d"));
    a.schedule_in(10);
    b.schedule_in(20);
    // 50 has already passed on a clock that starts at 100, so c is due at once and notes 100.
    c.schedule_at(50);
    d.schedule_in(5);
    // Moves a from 110 to 120. It now queues behind b, which was given 120 earlier, so b runs
    // first.
    a.schedule_in(20);
    d.cancel();

    clock.advance(19);
    EXPECT_EQ(order, "c100 ");
    clock.advance(2);
    EXPECT_EQ(order, "c100 b120 a120 ");
    // The clock ends at the target of advance(), 119 + 2, not at the time of the last event.
    EXPECT_EQ(clock.now(), 121);
    EXPECT_FALSE(clock.run_next());
}

/// Events moved, cancelled and run at random, against a plain list of (time, order of
/// scheduling): the queue runs them in that order however an event got to its place, also one
/// moved to a time next to others due at the same nanosecond.
TEST(SimClock, RunsEventsInTheOrderOfAPlainListWhateverMovedThem)
{
    constexpr int EVENTS = 8;
    // The spread bounds the delays: 3 allows only 0 to 2 ns, so the eight events often tie, while
    // 1000 makes ties rare. It also seeds the generator, so a failure repeats.
    for (const sim::Time spread : {3, 40, 1000}) {
        std::mt19937 random{unsigned(spread)};
        sim::Clock clock(7);
        std::vector<int> ran;
        std::vector<std::unique_ptr<sim::Event>> events;
        for (int i = 0; i < EVENTS; ++i)
            events.push_back(std::make_unique<sim::Event>(clock, [&ran, i] { ran.push_back(i); }));
        // What each event is due at, and when it was scheduled there (the order of ties).
        struct Due {
            sim::Time when = sim::NEVER;
            uint64_t order = 0;
        };
        std::vector<Due> due(EVENTS);
        uint64_t scheduled = 0;
        std::vector<int> expected;
        // Works out from the list alone which event is next, the smallest pair of time and order,
        // and only then lets the clock run one. With nothing due, next_event() must be NEVER and
        // run_next() false.
        const auto run_one = [&] {
            int first = -1;
            for (int i = 0; i < EVENTS; ++i) {
                if (due[i].when != sim::NEVER &&
                    (first < 0 || due[i].when < due[first].when ||
                     (due[i].when == due[first].when && due[i].order < due[first].order)))
                    first = i;
            }
            EXPECT_EQ(clock.next_event(), first < 0 ? sim::NEVER : due[first].when);
            if (first >= 0) {
                expected.push_back(first);
                due[first].when = sim::NEVER;
            }
            EXPECT_EQ(clock.run_next(), first >= 0);
        };
        for (int step = 0; step < 20'000; ++step) {
            const int i = int(random() % EVENTS);
            switch (random() % 4) {
            case 0:
            case 1: {
                // The delay is never negative, so schedule_at() does not clamp the time and the
                // list can hold it unchanged.
                const sim::Time when = clock.now() + sim::Time(random() % spread);
                events[i]->schedule_at(when);
                // Each move takes a new number, even one to the same time, since the queue puts a
                // rescheduled event behind those already due then.
                due[i] = {when, ++scheduled};
                break;
            }
            case 2:
                events[i]->cancel();
                due[i].when = sim::NEVER;
                break;
            default:
                run_one();
            }
            ASSERT_EQ(ran, expected) << spread << " " << step;
            // An event that has run or been cancelled must read NEVER, as its entry in the list
            // does.
            ASSERT_EQ(events[i]->when(), due[i].when);
        }
        while (clock.next_event() != sim::NEVER)
            run_one();
        EXPECT_EQ(ran, expected) << spread;
    }
}

/// Registers that read as their device's number and offset, and keep the last write.
struct NumberedRegisters : sim::MmioDevice {
    explicit NumberedRegisters(uint32_t number) : number(number) {}
    // Offsets stay below 0x10000, so the number in the upper half shows which device answered:
    // device 2 at offset 0xFC reads 0x000200FC.
    uint32_t mmio_read(uint32_t offset, unsigned) override { return number << 16 | offset; }
    void mmio_write(uint32_t offset, unsigned, uint32_t value) override
    {
        written = {offset, value};
    }
    uint32_t number;
    std::pair<uint32_t, uint32_t> written{};
};

TEST(SimBusDispatch, EachAccessReachesItsOwnDeviceInAnyOrder)
{
    sim::Bus bus;
    int errors = 0;
    bus.on_guest_error = [&](const std::string &) { ++errors; };
    NumberedRegisters devices[] = {NumberedRegisters(1), NumberedRegisters(2),
                                   NumberedRegisters(3)};
    const uint32_t bases[] = {0xC0050000, 0x400F0000, 0xC0040000};
    for (int i = 0; i < 3; ++i)
        bus.map_mmio(bases[i], 0x100, devices[i]);
    // Alternating between two, then a third, back to the first, and past the end of one.
    const int order[] = {0, 1, 0, 1, 1, 2, 0, 2, 1, 0, 0, 2, 2, 1};
    uint32_t offset = 0;
    // The bus remembers two regions. The first 0 and 1 are searched for, the next 0 and 1 swap the
    // pair, the repeated 1 hits the most recent, and the 2 and the 0 after it need a search again.
    for (const int i : order) {
        offset = (offset + 4) % 0x100;
        EXPECT_EQ(bus.read(bases[i] + offset, 4), uint32_t(i + 1) << 16 | offset);
        // The read has just made this region the most recent, so the write takes the inline path.
        // The value differs from the offset, so a mix-up of the two would show.
        bus.write(bases[i] + offset, 4, offset + 7);
        EXPECT_EQ(devices[i].written, std::pair(offset, offset + 7));
    }
    EXPECT_EQ(errors, 0);
    // Device 1 was used last, and 0x100 is the first offset past its end, so the inline test must
    // fail there and the search find nothing.
    EXPECT_EQ(bus.read(bases[1] + 0x100, 4), 0u);
    // The failed search must leave the remembered regions usable.
    EXPECT_EQ(bus.read(bases[1] + 0xFC, 4), 2u << 16 | 0xFC);
    EXPECT_EQ(errors, 1);
}

using SimBus = test::MachineTest;

TEST_F(SimBus, ReportsAnUnclaimedAccessOnceAndReadsZero)
{
    run([&] {
        sysOut32(0x12345678, 1);
        // The text names the address but not the direction, so this read adds no second line after
        // the write.
        EXPECT_EQ(sysIn32(0x12345678), 0u);
        // 0xFFFF lies beyond DCR_COUNT, so the bus must refuse it by its range test before it
        // indexes the table.
        sysDcrSet(0xFFFF, 1);
        EXPECT_EQ(sysDcrGet(0xFFFF), 0u);
        EXPECT_EQ(console(), "[hardware] no device at address 0x12345678\n"
                             "[hardware] no device at DCR 0xFFFF\n");
    });
}

TEST_F(SimBus, TellsWhatLiesAtARange)
{
    // The two windows are separate ranges of 0x01000000 bytes. At 0x80FFFFFC only 4 bytes are
    // left, so a length of 8 straddles the end.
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
        // Offset 0x11 through the other window skips the 0x11 byte and takes the next two, 0x22
        // and 0x33.
        EXPECT_EQ(sysAddressRead(0xA0000011, 2), 0x2233u);
        // Four bytes from the last address would wrap. The read gives 0 and, unlike a stray
        // register access, leaves nothing on the console.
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
            // Parameter 0 is the low half and parameter 1 the high half: 0xFFFF8000 writes 0x8000,
            // then 0xFFFF. For 0xF000 the high half is 0 and is not written, though the first
            // command left 0xFFFF there.
            if (parameters >> 16) {
                sysDcrSet(VID_REG_COMMAND_ADDRESS, 1);
                sysDcrSet(VID_REG_COMMAND_DATA, parameters >> 16);
            }
            sysDcrSet(VID_REG_COMMAND, number << 1);
            sysDcrSet(VID_REG_COMMAND_STATUS, VID_COMMAND_BUSY);
            sleep(10 * sim::MILLISECOND);
        }
        // An internal register takes two writes, its address and then its data. The two cores get
        // different values, so the trace must pair each data write with the address of its own
        // core.
        sysDcrSet(XP_DCR_BASE_0 + XP_DCR_ADDRESS, XP_REG_AUDIO_PID);
        sysDcrSet(XP_DCR_BASE_0 + XP_DCR_DATA, 0x1FFF);
        sysDcrSet(XP_DCR_BASE_2 + XP_DCR_ADDRESS, XP_REG_AUDIO_PID);
        sysDcrSet(XP_DCR_BASE_2 + XP_DCR_DATA, 0x1FFE);
        sysDcrSet(VID_REG_INT_MASK, 0);
        board.video.inject_events(VID_EVENT_PICTURE);
        // Reading the status also clears it, so the second read gives 0.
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
        // Stops here if an entry was not found, since the lines below index all six.
        ASSERT_EQ(at.size(), 6u);
        EXPECT_GE(trace.entries()[at[0]].time, start);
        EXPECT_LT(trace.entries()[at[0]].time, start + sim::MILLISECOND);
        // The loop sleeps 10 ms after each command, so the second cannot come sooner.
        EXPECT_GE(trace.entries()[at[1]].time, trace.entries()[at[0]].time + 10 * sim::MILLISECOND);
        EXPECT_EQ(trace.find(T::write(VID_REG_DISPLAY_MODE, 0x400)), T::npos);
        EXPECT_EQ(trace.find(T::events(~0u), at[5] + 1), T::npos) << "a read of 0 is left out";
        // Command 8 is written as 8 << 1, or 0x10, with bit 0 clear. That write and the one of the
        // busy bit come before the decoded command, hence the distance of 2.
        EXPECT_EQ(trace.find(T::bits(VID_REG_COMMAND, 0x10, 0x1)), at[0] - 2)
            << "the command word, then the start";
        EXPECT_THAT(trace.entries()[at[2]].text(), testing::EndsWith(" XP0 0x01F1 := 0x00001FFF"));
    });
    // The trace lived inside run(), and its end must take the observer off the bus.
    EXPECT_FALSE(board.bus.on_dcr_write) << "the trace is gone";
}

using ChipMemory = test::MachineTest;

TEST_F(ChipMemory, IsOneMemoryBehindBothWindows)
{
    *pointer_to<volatile uint8_t>(0x80FFFFFF) = 0x5A;
    // Both addresses are the last byte of their window, 0xFFFFFF from its base.
    EXPECT_EQ(*pointer_to<volatile uint8_t>(0xA0FFFFFF), 0x5A);
    EXPECT_EQ(board.sdram.bytes().back(), 0x5A);
    // The board's memory already occupies this window, so a second memory there must fail with an
    // exception and not replace it.
    EXPECT_THROW(sim::FixedMemory(4096, {0xA0000000}, sim::FixedMemory::Access::ReadOnly),
                 std::system_error);
}

} // namespace
