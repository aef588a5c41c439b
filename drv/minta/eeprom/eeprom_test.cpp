// Tests of the EEPROM driver, through the I2C driver against the device model.
#include "drv/minta/eeprom/eeprom.h"

#include <numeric>
#include <vector>

#include "drv/minta/i2c/i2c.h"
#include "drv/minta/sys/dbg.h"
#include "tests/support/machine.h"

using namespace testing;
using Bytes = std::vector<uint8_t>;

namespace
{

// Exercises the EEPROM driver through the I2C driver on master 1, against a device model. The
// tests look at four things: return values, the transfers traced on the bus, the model's own bytes
// and the console. Data count up from 1, so a misplaced byte shows, and differ from the 0xFF of
// unwritten cells. Faults are made by taking the device off the bus, before or during a transfer,
// and a reboot by running two processes over one state directory.
Bytes counting(size_t length)
{
    Bytes bytes(length);
    std::iota(bytes.begin(), bytes.end(), 1);
    return bytes;
}

void start_driver()
{
    // The I2C driver must be up before a master can be bound. A failed ASSERT leaves this helper
    // alone; the calling test goes on.
    ASSERT_EQ(i2c_init(), 0);
    ASSERT_EQ(eeprom_init(1), 0);
}

class EepromDriver : public test::MachineTest
{
protected:
    void run_traced(const std::function<void()> &body)
    {
        run([&] {
            start_driver();
            // Tracing begins after the start, so the probe by eeprom_init is not in the trace.
            board.i2c1.start_trace();
            body();
        });
    }

    Bytes stored(size_t address, size_t length) const
    {
        // Taken from the model directly, so that an error in the driver's read cannot hide one in
        // its write.
        const auto range = board.eeprom.bytes().subspan(address, length);
        return {range.begin(), range.end()};
    }
};

TEST_F(EepromDriver, WriteIsSplitAtAPageBoundaryAndWaitsAfterEachPage)
{
    run_traced([&] {
        const sim::Time start = now();
        EXPECT_EQ(eeprom_write(15, counting(2).data(), 2), 0);
        // Two bytes, but two pages, and each page costs a wait of 5 ms.
        EXPECT_GT(now() - start, 10 * sim::MILLISECOND);
    });
    // S and P are bus start and stop: each page is one transaction of address and data.
    EXPECT_THAT(board.i2c1.take_trace(), ElementsAre("S A0 0F", "01 P", "S A0 10", "02 P"));
    EXPECT_THAT(stored(14, 4), ElementsAre(0xFF, 1, 2, 0xFF));
}

TEST_F(EepromDriver, WriteCarriesTheBlockInTheDeviceAddress)
{
    run_traced([] { EXPECT_EQ(eeprom_write(0x1F8, counting(20).data(), 20), 0); });
    // The first page takes the 8 bytes up to 0x1FF. The other 12 start at 0x200, where the device
    // address moves from A2 to A4.
    EXPECT_THAT(board.i2c1.take_trace(),
                ElementsAre("S A2 F8", "01 02 03 04", "05 06 07 08 P", "S A4 00", "09 0A 0B 0C",
                            "0D 0E 0F 10", "11 12 13 14 P"));
    EXPECT_EQ(stored(0x1F8, 20), counting(20));
}

TEST_F(EepromDriver, ReadSetsTheAddressAtTheStartAndAtEachPage)
{
    std::ranges::copy(counting(40), &board.eeprom.bytes()[8]);
    Bytes buffer(40);
    run_traced([&] { EXPECT_EQ(eeprom_read(8, buffer.data(), 40), 0); });
    EXPECT_EQ(buffer, counting(40));

    const auto trace = board.i2c1.take_trace();
    // 40 reads of one byte and 3 address settings. The first address is followed by 8 reads up to
    // the page end, which puts the second at index 9, and 16 more reads put the third at index 26.
    ASSERT_EQ(trace.size(), 43u);
    EXPECT_EQ(trace[0], "S A0 08 P");
    EXPECT_EQ(trace[9], "S A0 10 P");
    EXPECT_EQ(trace[26], "S A0 20 P");
    EXPECT_THAT(trace, Contains(MatchesRegex("S A1 .. P")).Times(40));
}

TEST_F(EepromDriver, TheWholeDeviceReadsBackAsWritten)
{
    Bytes data(EEPROM_SIZE), buffer(EEPROM_SIZE);
    // The pattern repeats after 251 bytes, not 256, so data written to the wrong 256-byte block
    // would not match.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = i % 251;
    run_traced([&] {
        EXPECT_EQ(eeprom_write(0, data.data(), EEPROM_SIZE), 0);
        EXPECT_EQ(eeprom_read(0, buffer.data(), EEPROM_SIZE), 0);
    });
    EXPECT_EQ(stored(0, EEPROM_SIZE), data);
    EXPECT_EQ(buffer, data);
    EXPECT_EQ(console(), "");
}

TEST_F(EepromDriver, FillCoversExactlyItsRange)
{
    // The range starts and ends inside a page: 0x7B is 5 bytes before a boundary, and the fill
    // goes as 5, 16, 16 and 13 bytes.
    run_traced([] { EXPECT_EQ(eeprom_fill(0x7B, 0xAB, 50), 0); });
    Bytes expected(EEPROM_SIZE, 0xFF);
    std::fill_n(&expected[0x7B], 50, 0xAB);
    EXPECT_EQ(stored(0, EEPROM_SIZE), expected);
}

TEST_F(EepromDriver, LengthZeroTransfersNothing)
{
    run_traced([] {
        // The null buffer is not touched, since with length 0 the loops do not run.
        EXPECT_EQ(eeprom_read(5, nullptr, 0), 0);
        EXPECT_EQ(eeprom_write(5, nullptr, 0), 0);
    });
    EXPECT_THAT(board.i2c1.take_trace(), IsEmpty());
}

TEST_F(EepromDriver, BadBusNumberFailsAndLeavesTheDriverRefusing)
{
    run([] {
        i2c_init();
        uint8_t byte = 0;
        EXPECT_EQ(eeprom_init(2), -1);
        EXPECT_EQ(eeprom_read(0, &byte, 1), -1);
        EXPECT_EQ(eeprom_write(0, &byte, 1), -1);
        EXPECT_EQ(eeprom_fill(0, 0, 1), -1);
    });
    // The one line comes from eeprom_init; the calls after it are refused without a message.
    EXPECT_EQ(console(), "EEPROM i2c port error: 2\n");
}

TEST_F(EepromDriver, AbsentDeviceFailsEveryCallUntilItAnswers)
{
    board.eeprom.set_present(false);
    run([&] {
        i2c_init();
        // The master is bound although the probe fails, so the calls below reach the bus and
        // report its errors.
        EXPECT_EQ(eeprom_init(1), -1);
        uint8_t byte = 7;
        EXPECT_EQ(eeprom_read(0, &byte, 1), -1);
        EXPECT_THAT(take_console(), EndsWith("\nEEPROM write phase 1 error.\n"));
        EXPECT_EQ(eeprom_write(0, &byte, 1), -1);
        EXPECT_THAT(take_console(), EndsWith("\nEEPROM page write phase 1 error.\n"));
        // Set to a non-zero value first, so that the 0 can come from nothing but the load.
        dbg_switch_word = DBG_SWITCH_ALL;
        eeprom_load_debug_flags();
        EXPECT_EQ(dbg_switch_word, 0u);

        board.eeprom.set_present(true);
        // Works without another eeprom_init, because the binding has stayed.
        EXPECT_EQ(eeprom_write(0, &byte, 1), 0);
    });
    // The 7 also shows that the failed read left the caller's byte alone.
    EXPECT_EQ(board.eeprom.bytes()[0], 7);
}

TEST_F(EepromDriver, FailureInTheMiddleStopsAndKeepsWhatWasDone)
{
    sim::Event unplug(board.clock, [&] { board.eeprom.set_present(false); });
    run_traced([&] {
        // The first page and its wait take 7.7 ms; this is in the second burst of the next.
        unplug.schedule_in(8500 * sim::MICROSECOND);
        EXPECT_EQ(eeprom_write(0, counting(48).data(), 48), -1);
        // The first page of 16 and one burst of 4 have gone through, hence 20.
        EXPECT_THAT(take_console(), EndsWith("\nEEPROM page write page error at 20.\n"));

        board.eeprom.set_present(true);
        unplug.schedule_in(650 * sim::MICROSECOND);
        Bytes buffer(5, 0xEE);
        EXPECT_EQ(eeprom_read(0, buffer.data(), 5), -1);
        EXPECT_THAT(take_console(), EndsWith("EEPROM read phase 2 error.\n"));
        // Two bytes arrived before the device went. The third was in transfer and may hold
        // anything; the last two were not asked for.
        EXPECT_THAT(buffer, ElementsAre(1, 2, _, 0xEE, 0xEE));
    });
    EXPECT_EQ(stored(0, 16), counting(16));
    // The interrupted page was not stored at all, not even the 4 bytes that had been sent, and the
    // third page was not started.
    EXPECT_THAT(stored(16, 32), Each(0xFF));
}

TEST_F(EepromDriver, AMoreUrgentTaskWaitsForTheWholeWrite)
{
    Bytes seen(64);
    run(
        [&] {
            start_driver();
            // Priority 30 goes before the writer's 20. The short sleep lets the write take the bus
            // lock first; its four pages keep it for more than 20 ms.
            sim::spawn_task("reader", 30, [&] {
                sleep(sim::MILLISECOND);
                EXPECT_EQ(eeprom_read(0, seen.data(), 64), 0);
            });
            EXPECT_EQ(eeprom_write(0, counting(64).data(), 64), 0);
        },
        20);
    // A read let in between two pages would have seen 0xFF in the later ones.
    EXPECT_EQ(seen, counting(64));
}

TEST_F(EepromDriver, DumpCountsOffsetsFromZero)
{
    run([] { eeprom_dump(0x100, 18, counting(18).data()); });
    // The address 0x100 does not appear, and the second line ends after its two bytes.
    EXPECT_EQ(console(), "EEPROM memory dump:\n"
                         "0000: 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 \n"
                         "0010: 11 12 \n");
}

TEST(EepromDebugRecord, SurvivesAReboot)
{
    const test::TempDir state;
    const uint32_t switches = DBG_SWITCH_ERROR | DBG_SWITCH_KEY | DBG_SWITCH_FLASH;
    // A new process starts with fresh variables, so the flags can reach the second one through the
    // state directory alone.
    test::in_fresh_process([&] {
        test::Machine({.state_dir = state.path()}).run([&] {
            start_driver();
            dbg_switch_word = switches;
            EXPECT_EQ(eeprom_save_debug_flags(), 0);
        });
    });
    test::in_fresh_process([&] {
        test::Machine machine({.state_dir = state.path()});
        machine.run([] {
            start_driver();
            eeprom_load_debug_flags();
        });
        EXPECT_EQ(dbg_switch_word, switches);
        // The flags lie with the highest byte first, and the rest of the page is written as zeros.
        const uint8_t record[16] = {0x80, 0x04, 0x00, 0x01};
        EXPECT_TRUE(std::ranges::equal(machine.board.eeprom.bytes().subspan(1920, 16), record));
    });
}

} // namespace
