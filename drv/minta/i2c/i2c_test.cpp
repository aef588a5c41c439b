// Tests of the I2C driver against the controller model.
#include "drv/minta/i2c/i2c.h"

#include "tests/support/machine.h"

using namespace testing;

namespace
{

// Runs the driver against simulated controllers and checks its return values, the wire and the
// console text. run_initialised() runs a test body as a simulated task once i2c_init() has
// succeeded, and one scripted device answers on both masters. In a trace entry S is a start and P
// a stop, with the bytes in hexadecimal between them. take_trace() and take_console() also empty
// what they return, so the order of those calls matters.
constexpr uint8_t DATA[] = {0x11, 0x22, 0x33, 0x44};
constexpr uint8_t NOBODY = 0x50;

/// Acknowledges everything at address 0x18, and reads as 1, 2, 3 ...
struct Counter : sim::I2cDevice {
    bool i2c_start(uint8_t address, bool) override { return address == 0x18; }
    bool i2c_write(uint8_t) override { return true; }
    uint8_t i2c_read() override { return ++value; }

    // One Counter serves both masters, so the count runs on across them: after master 0 has read
    // 1, master 1 reads 2.
    uint8_t value = 0;
};

class I2cDriver : public test::MachineTest
{
protected:
    I2cDriver()
    {
        for (sim::I2cMaster *master : {&board.i2c0, &board.i2c1}) {
            master->attach(device);
            master->start_trace();
        }
    }

    // ASSERT_EQ leaves only the lambda it stands in: a failed i2c_init() skips the body, but not
    // the checks after the call.
    void run_initialised(const std::function<void()> &body, int priority = sim::STARTUP_PRIORITY)
    {
        run(
            [&] {
                ASSERT_EQ(i2c_init(), 0);
                body();
            },
            priority);
    }

    Counter device;
    // Filler that shows which bytes a read left alone.
    uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
};

TEST_F(I2cDriver, InitSetsUpBothControllers)
{
    run_initialised([] {});
    for (uint32_t base : {0xC0030000, 0xC00B0000}) {
        EXPECT_EQ(board.bus.read(base + 0x07, 1), 0x07u);
        EXPECT_EQ(board.bus.read(base + 0x0C, 1), 6u);
        EXPECT_EQ(board.bus.read(base + 0x0D, 1), 0x3Fu);
    }
}

// One failed allocation stops i2c_init() before master 1, whose calls then return -1 and whose
// register 0x0C still holds 0 where a completed set-up leaves 6.
TEST_F(I2cDriver, InitStopsAtTheFirstFailure)
{
    run([&] {
        board.kernel.fail_allocations(1);
        EXPECT_EQ(i2c_init(), -1);
        EXPECT_EQ(write_i2c1(0x18, 0, 1, DATA, 0), -1);
        EXPECT_EQ(i2c1_lock(), -1);
    });
    EXPECT_EQ(board.bus.read(0xC00B000C, 1), 0u);
}

TEST_F(I2cDriver, FlagsShapeTheSequenceOnTheWire)
{
    run_initialised([&] {
        EXPECT_EQ(i2c0_write(0x18, 5, 4, DATA, i2c_flags_wait), 0);
        // The sub-address and three data bytes fill the four-byte limit. The chain flag leaves out
        // the stop, so the next write appears as "11 P", with neither start nor address.
        EXPECT_EQ(i2c0_write(0x18, 5, 3, DATA, i2c_flags_sub_addr | i2c_flags_ch), 0);
        EXPECT_EQ(i2c0_write(0x18, 5, 1, DATA, 0), 0);
        // 0xF0 sets all four flag bits. With a count of 0 only the sub-address goes out, and the
        // repeated start lets the next entry begin with S although no P came before it.
        EXPECT_EQ(i2c0_write(0x18, 5, 0, nullptr, 0xF0), 0);
        EXPECT_EQ(i2c0_read(0x19, 5, 4, buffer, i2c_flags_sub_addr), 0);
    });
    EXPECT_THAT(board.i2c0.take_trace(), ElementsAre("S 18 11 22 33 44 P", "S 18 05 11 22 33",
                                                     "11 P", "S 18 05", "S 19 01 02 03 04 P"));
    EXPECT_THAT(buffer, ElementsAre(1, 2, 3, 4));
    EXPECT_THAT(board.i2c1.take_trace(), IsEmpty());
    EXPECT_EQ(console(), "");
}

TEST_F(I2cDriver, BadCountsAreRefused)
{
    run_initialised([&] {
        EXPECT_EQ(write_i2c0(0x18, 0, 0, DATA, 0), -1);
        // Four data bytes and the sub-address would make five, one over the limit.
        EXPECT_EQ(write_i2c0(0x18, 0, 4, DATA, i2c_flags_sub_addr), -1);
        EXPECT_EQ(write_i2c1(0x18, 0, 5, DATA, 0), -1);
        EXPECT_EQ(read_i2c0(0x19, 0, 0, buffer, i2c_flags_sub_addr), -1);
        EXPECT_EQ(read_i2c1(0x19, 0, 5, buffer, 0), -1);
    });
    EXPECT_EQ(console(), "write_i2c0 count is wrong. count=0, flags=0x00\n"
                         "write_i2c0 count is wrong. count=4, flags=0x20\n"
                         "write_i2c1 count is wrong. count=5, flags=0x00\n"
                         "read_i2c0 count is wrong.\nread_i2c1 count is wrong.\n");
}

TEST_F(I2cDriver, MissingAcknowledgeIsReportedAndLeavesTheMasterUsable)
{
    run_initialised([&] {
        EXPECT_EQ(read_i2c0(NOBODY, 1, 2, buffer, 0), -1);
        // Both requested bytes are overwritten although the read failed; those past the count keep
        // the filler.
        EXPECT_THAT(buffer, ElementsAre(0, 0, 0xEE, 0xEE));
        EXPECT_EQ(read_i2c1(NOBODY, 1, 2, buffer, 0), -1);
        EXPECT_EQ(write_i2c1(NOBODY, 1, 2, DATA, i2c_flags_sub_addr), -1);
        EXPECT_EQ(write_i2c1(0x18, 0, 1, &DATA[3], 0), 0);
    });
    EXPECT_EQ(board.i2c1.take_trace().back(), "S 18 44 P");
    // The write reports count=3 for two data bytes because the sub-address is included; the reads
    // report the plain 2.
    EXPECT_EQ(console(),
              "i2c0 read failed, dev=0x50, sub=0x01, count=2, status=0x04, Estat=0x01\n"
              "i2c1 read failed, dev=0x50, sub=0x01, count=2, status=0x04, Estat=0x01\n\r"
              "i2c1 write failed, dev=0x50, sub=0x01, count=3, flag=0x20, stat=0x04, Estat=0x01\n");
}

TEST_F(I2cDriver, BusHeldPastASecondResetsTheMasterAndTheNextTransferWorks)
{
    run_initialised([&] {
        i2c_debug_cmd("i2c1");
        // Held 10 ms past the one-second limit. The 3e9 in the message is hexadecimal for 1001.
        board.i2c1.hold_bus(1010 * sim::MILLISECOND);
        EXPECT_EQ(write_i2c1(0x18, 0, 1, DATA, 0), -1);
        EXPECT_EQ(sysMsrGet(), MSR_EE);
        EXPECT_THAT(take_console(),
                    EndsWith("i2c1 error time_diff 3e9 \r\ni2c1_reset() Done 0x00\n"));
        EXPECT_EQ(write_i2c1(0x18, 0, 1, &DATA[1], 0), 0);
        EXPECT_EQ(take_console(), "") << "the reset switches the traces off";
    });
    EXPECT_THAT(board.i2c1.take_trace(), ElementsAre("S 18 22 P"));
}

TEST_F(I2cDriver, NoOtherTaskRunsWhileATransferIsOnTheWire)
{
    run_initialised(
        [&] {
            // This task wakes after 1 ms while the bus is held for 30 ms. Finding the transfer
            // already finished proves that it could not run in between. It also takes the trace,
            // so the empty trace at the end proves that it did run.
            sim::spawn_task("urgent", 200, [&] {
                sleep(sim::MILLISECOND);
                EXPECT_THAT(board.i2c0.take_trace(), ElementsAre("S 18 11 P"));
            });
            board.i2c0.hold_bus(30 * sim::MILLISECOND);
            EXPECT_EQ(write_i2c0(0x18, 0, 1, DATA, 0), 0);
        },
        20);
    EXPECT_THAT(board.i2c0.take_trace(), IsEmpty());
}

TEST_F(I2cDriver, PendingTransferIsWaitedForAndItsCompletionNotMistaken)
{
    run_initialised([&] {
        // Starts a read through the registers, so the driver finds the master busy with a transfer
        // it did not begin.
        const auto start_read_by_hand = [&](sim::Time stall) {
            board.i2c0.hold_bus(stall);
            i2c0_write_reg(4, 0x18);
            i2c0_write_reg(6, 0x03);
        };
        start_read_by_hand(100 * sim::MILLISECOND);
        EXPECT_EQ(read_i2c0(0x19, 0, 1, buffer, 0), 0);
        // The read started by hand consumed the 1; getting 1 here would mean its result was taken
        // for the driver's own.
        EXPECT_EQ(buffer[0], 2);

        start_read_by_hand(sim::MINUTE);
        const sim::Time start = now();
        EXPECT_EQ(write_i2c0(0x18, 7, 1, DATA, 0), -1);
        EXPECT_GE(now() - start, sim::SECOND);
        // The stall still lasts, so this read fails too, but silently because traces are off: the
        // console holds only the write's line.
        EXPECT_EQ(read_i2c0(0x19, 7, 1, buffer, 0), -1);
    });
    EXPECT_EQ(console(), "i2c0_done() write error. a=0x18 s=0x07\n");
}

TEST_F(I2cDriver, JammedFlushFailsAndAReadSaysSoOnlyWhenTraced)
{
    run_initialised([&] {
        board.i2c1.jam_flush(true);
        EXPECT_EQ(write_i2c1(0x18, 7, 1, DATA, 0), -1);
        EXPECT_EQ(read_i2c1(0x19, 7, 1, buffer, 0), -1);
        EXPECT_EQ(take_console(), "i2c1_flush() write error. a=0x18 s=0x07\n");
        i2c_debug_cmd("i2c1");
        EXPECT_EQ(read_i2c1(0x19, 7, 1, buffer, 0), -1);
        EXPECT_THAT(take_console(), EndsWith("i2c1_flush() read error. a=0x19 s=0x07\n"));
        board.i2c1.jam_flush(false);
        EXPECT_EQ(read_i2c1(0x19, 7, 1, buffer, 0), 0);
    });
}

TEST_F(I2cDriver, ChainThatCannotGoOnDoesNotSwallowTheNextTransfer)
{
    run_initialised([&] {
        EXPECT_EQ(write_i2c1(0xA0, 0x10, 0, nullptr, i2c_flags_sub_addr | i2c_flags_ch), 0);
        board.i2c1.jam_flush(true);
        EXPECT_EQ(write_i2c1(0xA0, 0, 4, DATA, 0), -1);
        board.i2c1.jam_flush(false);
        // If the broken chain were still open, these bytes would go out as further data to 0xA0.
        // The separate start and address in the trace show that it is closed.
        EXPECT_EQ(write_i2c1(0x18, 7, 1, DATA, i2c_flags_sub_addr), 0);
    });
    EXPECT_THAT(board.i2c1.take_trace(), ElementsAre("S A0 10", "S 18 07 11 P"));
    EXPECT_EQ(board.eeprom.write_cycles(), 0u);
}

TEST_F(I2cDriver, TracesShowEachMastersTransfers)
{
    run_initialised([&] {
        i2c_debug_cmd("");
        take_console();
        write_i2c0(0x18, 5, 2, DATA, 0x20);
        read_i2c0(0x19, 0, 1, buffer, 0);
        EXPECT_EQ(take_console(),
                  "\ni2c0 write a=0x18 s=0x05 c=0x02 f=0x20 d[0]=0x11 d[1]=0x22 \n\r"
                  "i2c0 write worked status=0x00\n\r"
                  "i2c0 read a=0x19 s=0x00 c=0x01 f=0x00\nd[0]=0x01 \n\r"
                  "i2c0 read worked status=0x00\n\r");
        read_i2c1(0x19, 0, 1, buffer, 0);
        write_i2c1(NOBODY, 5, 0, DATA, 0x20);
        EXPECT_THAT(take_console(),
                    StartsWith("i2c1 read a=0x19 s=0x00 c=0x01 f=0x00 d[0]=0x02 \n\r"
                               "i2c1 read worked status=0x00\n\r"
                               "i2c1 write a=0x50 s=0x05 c=0x00 f=0x20 \n\r"
                               "i2c1 write failed status=0x04\n\ri2c1 write failed, dev="));
    });
}

TEST_F(I2cDriver, DebugCommandTogglesOneMasterOrBothByMaster0)
{
    // Both masters start silent. A text that names neither sets both to the opposite of master 0:
    // "other" finds master 0 off and switches both on, though master 1 was on already, and the
    // last step finds master 0 on and switches both off.
    const std::pair<const char *, const char *> steps[] = {
        {"i2c1", "Print I2C1 step.\n"},          {"other", "Print I2C0/I2C1 step.\n"},
        {"i2c1 x", "Do not print I2C1 step.\n"}, {"i2c0", "Do not print I2C0 step.\n"},
        {"i2c0", "Print I2C0 step.\n"},          {"i2c", "Do not print I2C0/I2C1 step.\n"},
    };
    run_initialised([&] {
        for (const auto &[text, answer] : steps) {
            i2c_debug_cmd(text);
            EXPECT_EQ(take_console(), answer);
        }
    });
}

TEST_F(I2cDriver, RegisterAccessReachesItsOwnMasterUpToRegister15)
{
    run_initialised([&] {
        EXPECT_EQ(i2c1_write_reg(0x0A, 0x5A), 0);
        EXPECT_EQ(i2c1_read_reg(0x0A, &buffer[0]), 0);
        EXPECT_EQ(i2c0_read_reg(0x0A, &buffer[1]), 0);
        EXPECT_EQ(i2c0_read_reg(15, &buffer[2]), 0);
        EXPECT_EQ(i2c0_read_reg(16, &buffer[3]), -1);
        EXPECT_EQ(i2c0_write_reg(16, 0), -1);
    });
    EXPECT_THAT(buffer, ElementsAre(0x5A, 0, 0, 0xEE));
}

} // namespace
