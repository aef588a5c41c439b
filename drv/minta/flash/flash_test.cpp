// Tests of the flash driver against the board's own device.
#include "drv/minta/flash/flash.h"

#include <cstring>
#include <vector>

#include "drv/minta/sys/sys.h"
#include "tests/support/machine.h"

using namespace testing;
using Bytes = std::vector<uint8_t>;

namespace
{

// BASE + SIZE is 0x80000000, where the default device ends. only_change_is() compares exactly this
// range.
constexpr uint32_t BASE = 0x7FE00000;
constexpr uint32_t SIZE = 0x200000;
// Block 28 of 0 to 31, from (0x7FFC0000 - 0x7FE00000) / 0x10000, and a single sector. LAST_BLOCK,
// number 31, is split into four.
constexpr uint32_t BLOCK = 0x7FFC0000;
constexpr uint32_t LAST_BLOCK = 0x7FFF0000;
// Differs from 0xFF, the erased state, so a sector left alone can be told from an erased one.
constexpr uint8_t OLD = 0x5A;

// The values run from 0 to 250, so no byte equals 0xFF and an unprogrammed one shows. The period
// 251 divides no sector size, so data written at a wrong sector offset shows too: byte 0x8000 is
// 32768 % 251 = 138, not 0.
Bytes pattern()
{
    Bytes bytes(FLASH_BLOCK_SIZE);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = i % 251;
    return bytes;
}

/// Whether the flash, read as memory, holds `bytes` at `address` and OLD everywhere else.
bool only_change_is(uint32_t address, const Bytes &bytes)
{
    Bytes expected(SIZE, OLD);
    // The range must lie inside the flash, as the index is not checked. Empty `bytes` leave
    // `expected` all OLD, which makes the call a test that nothing changed.
    std::ranges::copy(bytes, &expected[address - BASE]);
    return std::memcmp(pointer_to(BASE), expected.data(), SIZE) == 0;
}

/// A block whose programming ended after `length` bytes of the pattern.
Bytes partly_written(size_t length)
{
    Bytes bytes = pattern();
    // An erase sets all bits and programming only clears them, so the part not reached reads 0xFF,
    // not OLD.
    std::fill(bytes.begin() + length, bytes.end(), 0xFF);
    return bytes;
}

class FlashDriver : public test::MachineTest
{
protected:
    FlashDriver() { std::memset(board.flash.bytes().data(), OLD, SIZE); }

    /// Boots, writes the pattern and returns the result.
    int write_once(uint32_t address)
    {
        int result = 0;
        run([&] {
            EXPECT_EQ(flash_init(), 0);
            // The temporary pattern lives until the end of this statement, so the pointer holds
            // for the whole write.
            result = flash_write_block(address, pattern().data());
            // The write runs with interrupts off and must leave external interrupts enabled again.
            EXPECT_EQ(sysMsrGet(), MSR_EE);
        });
        return result;
    }
};

TEST_F(FlashDriver, FindsTheDefaultDeviceOnly)
{
    run([] {
        EXPECT_EQ(flash_init(), 0);
        flash_show_info();
    });
    EXPECT_EQ(flash_get_base(0), BASE);
    EXPECT_EQ(flash_get_base(1), 0xFFFFFFFF);
    EXPECT_EQ(flash_get_base(2), 0xFFFFFFFF);
    EXPECT_EQ(console(), "Extended FLASH devie is not exist.\r\n\r\n"
                         "Default FLASH devie is exist.\r\n device id = 0xc4\r\n size = 2048KB\r\n"
                         " base address = 0x7fe00000\r\n");
}

TEST_F(FlashDriver, ProbePrintsTheIdOrItsAbsence)
{
    run([] {
        // No flash_init() is needed first. Bit 31 is dropped before printing, so 0xFFE00000 is
        // reported as 0x7FE00000. The second address lies 1 MB below the device.
        flash_probe(0xFFE00000);
        flash_probe(0x7FD00000);
    });
    EXPECT_EQ(console(), "detect addr = 0x7fe00000\ndev id = c4\n"
                         "detect addr = 0x7fd00000\nnot exist.\n");
}

TEST_F(FlashDriver, WritesOneBlockAndIgnoresBit31)
{
    EXPECT_EQ(write_once(BLOCK | 0x80000000), 0);
    EXPECT_THAT(board.flash.erase_log(), ElementsAre(BLOCK));
    EXPECT_TRUE(only_change_is(BLOCK, pattern()));
    EXPECT_EQ(console(), "");
}

TEST_F(FlashDriver, LastBlockIsErasedAsFourSectorsWithNoCycleBeyondTheDevice)
{
    EXPECT_EQ(write_once(LAST_BLOCK), 0);
    // Sectors of 32, 8, 8 and 16 KB, which add up to the 64 KB of the block; the last one ends at
    // 0x80000000.
    EXPECT_THAT(board.flash.erase_log(),
                ElementsAre(0x7FFF0000, 0x7FFF8000, 0x7FFFA000, 0x7FFFC000));
    EXPECT_TRUE(only_change_is(LAST_BLOCK, pattern()));
    EXPECT_EQ(console(), "");
}

TEST_F(FlashDriver, WrongAddressesChangeNothing)
{
    const std::string refusal = "zflash_write_block(), wrong FLASH address.\r\n";
    run([&] {
        const Bytes data = pattern();
        // Until a base has been detected, even a valid block address is refused.
        EXPECT_EQ(flash_write_block(BLOCK, data.data()), -1) << "before the detection";
        EXPECT_EQ(take_console(), refusal);
        flash_init();
        // One block below the flash, address 0, a word inside a block, and the start of a sector
        // that is not the start of a block.
        for (uint32_t address : {BASE - FLASH_BLOCK_SIZE, 0u, BLOCK + 2, LAST_BLOCK + 0x8000}) {
            EXPECT_EQ(flash_write_block(address, data.data()), -1);
            EXPECT_EQ(take_console(), refusal);
        }
        // The word directly below the flash. The inner steps check the address themselves, each
        // with its own message.
        EXPECT_EQ(zflash_write_data16(BASE - 2, 1, data.data()), -1);
        EXPECT_EQ(zflash_send_erase_command(BASE - 2), -1);
    });
    EXPECT_EQ(take_console(), "zflash_write_data16(), wrong FLASH address.\r\n"
                              "zflash_send_erase_command(), wrong FLASH address.\r\n");
    EXPECT_THAT(board.flash.erase_log(), IsEmpty());
    EXPECT_TRUE(only_change_is(BASE, {}));
}

TEST_F(FlashDriver, FailedEraseIsReturnedAfterEverySectorWasTried)
{
    board.flash.fail_erase(LAST_BLOCK + 0x8000);
    EXPECT_EQ(write_once(LAST_BLOCK), 1);
    EXPECT_EQ(console(), "drv_flash_write_block(), erase error.\n");
    // The failure hits the second of the four sectors. The other three are still erased, nothing
    // is programmed, and 0x8000 to 0x9FFF keep OLD.
    Bytes expected(FLASH_BLOCK_SIZE, 0xFF);
    std::fill_n(&expected[0x8000], 0x2000, OLD);
    EXPECT_TRUE(only_change_is(LAST_BLOCK, expected));
}

TEST_F(FlashDriver, ThreeFailuresOfAWordAreRetried)
{
    // A word gets four tries, so after three failures the last one still succeeds, and nothing is
    // printed.
    board.flash.fail_program(BLOCK + 100, 3);
    EXPECT_EQ(write_once(BLOCK), 0);
    EXPECT_TRUE(only_change_is(BLOCK, pattern()));
    EXPECT_EQ(console(), "");
}

TEST_F(FlashDriver, TheFourthFailureEndsTheWrite)
{
    board.flash.fail_program(BLOCK + 100, 4);
    EXPECT_EQ(write_once(BLOCK), 2);
    // Byte 100 is word 50, so words 0 to 49 stand and the rest stays erased. The message gives the
    // start and length of the whole request, not the failing word.
    EXPECT_TRUE(only_change_is(BLOCK, partly_written(100)));
    EXPECT_EQ(console(), "zflash_write_data16() error, addr=0x7ffc0000, count=32768.\n"
                         "drv_flash_write_block(), write error.\n");
}

TEST_F(FlashDriver, NoOtherTaskRunsDuringABlockWrite)
{
    bool saw_whole_block = false;
    run(
        [&] {
            flash_init();
            sim::spawn_task("urgent", 200, [&] {
                // The task can look only when interrupts are back on. If it got in earlier, it
                // would find old, erased or half-written data and the flag would stay false.
                sleep(sim::MILLISECOND);
                saw_whole_block = only_change_is(BLOCK, pattern());
            });
            flash_write_block(BLOCK, pattern().data());
        },
        20);
    EXPECT_TRUE(saw_whole_block);
}

/// A sector erase of the driver's commands, waited for with every poll of its word made, as the
/// driver's wait did before it let the polls that read the same pass at once; the result as the
/// driver gives it.
int erase_polling_every_word(uint32_t address)
{
    // Seven writes precede the first poll: this reset, then AA, 55, 80 and AA, 55, 30. Only the
    // final 30 goes to the sector itself.
    sysOut16(BASE, 0xF0);
    for (const uint16_t command : {0x80, 0x30}) {
        sysOut16(BLOCK + 0xAAAA, 0xAA);
        sysOut16(BLOCK + 0x5554, 0x55);
        sysOut16(command == 0x80 ? BLOCK + 0xAAAA : address, command);
    }
    int result = -1;
    for (int poll = 0; poll < 40'000'000; ++poll) {
        const uint16_t word = sysIn16(address);
        if (word & 0x80) {
            result = 0;
            break;
        }
        if (word & 0x20) {
            // Bit 5 reports that the time limit has passed, but the erase may have ended at that
            // very moment, so a second look at bit 7 decides.
            result = sysIn16(address) & 0x80 ? 0 : -1;
            break;
        }
    }
    sysOut16(BASE, 0xF0);
    return result;
}

TEST_F(FlashDriver, EraseWaitEndsWhenAndAsAPollOfEveryWordWould)
{
    const struct {
        sim::Time erase_time;
        bool fails;
    } cases[] = {
        {sim::NorFlash::ERASE_TIME, false},
        {3 * sim::MILLISECOND + 1, false},
        {3 * sim::MILLISECOND + 50, false},
        {3 * sim::MILLISECOND + 99, true},
        {1, false},
    };
    run([&] {
        flash_init();
        // As in a block write, with every interrupt off.
        const uint32_t machine_state = sys_msr_disable_all();
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.erase_time << " " << c.fails);
            board.flash.set_erase_time(c.erase_time);
            board.flash.fail_erase(BLOCK, c.fails ? 1 : 0);
            sim::Time start = now();
            const int plain = erase_polling_every_word(BLOCK);
            const sim::Time plain_time = now() - start;
            // Model events (the tick) fall elsewhere in the second wait.
            board.clock.advance(1237 * sim::MICROSECOND);
            // The first wait has used up the failure. Without arming it again, the two waits would
            // face different erases.
            board.flash.fail_erase(BLOCK, c.fails ? 1 : 0);
            start = now();
            EXPECT_EQ(zflash_send_erase_command(BLOCK), plain);
            EXPECT_EQ(now() - start, plain_time);
            EXPECT_EQ(plain, c.fails ? -1 : 0);
        }
        // Past the driver's 40 million polls, it gives up after the last.
        board.flash.set_erase_time(5 * sim::SECOND);
        const sim::Time start = now();
        EXPECT_EQ(zflash_send_erase_command(BLOCK), -1);
        // The seven command writes, 40 million polls and the closing reset, each one register
        // access.
        EXPECT_EQ(now() - start, (7 + 40'000'000 + 1) * sim::Processor::REGISTER_ACCESS_COST);
        sys_ext_int_restore(machine_state);
    });
}

/// Cuts the power in a block write as `arm` says; the next boot must find the block as `expected`.
void check_power_cut(const std::function<void(sim::NorFlash &)> &arm, const Bytes &expected)
{
    // Outlives the child process, so that the next boot finds the flash contents that the first
    // one left.
    const test::TempDir state;
    test::in_fresh_process([&] {
        test::Machine machine({.state_dir = state.path()});
        std::memset(machine.board.flash.bytes().data(), OLD, SIZE);
        arm(machine.board.flash);
        const sim::Halt reason = machine.run_until_halt([] {
            static uint8_t data[FLASH_BLOCK_SIZE];
            std::ranges::copy(pattern(), data);
            flash_init();
            flash_write_block(BLOCK, data);
        });
        // Proves that the power cut ended the run, not the normal end of the write.
        EXPECT_EQ(reason, sim::Halt::PowerOff);
    });
    const sim::Board next_boot({.state_dir = state.path()});
    EXPECT_TRUE(only_change_is(BLOCK, expected));
}

TEST(FlashPowerCut, DuringProgrammingDamagesOnlyThatBlock)
{
    // One erase and 1000 programmed words pass before the cut, which makes 2000 bytes of the
    // pattern.
    check_power_cut([](sim::NorFlash &flash) { flash.cut_power_after(1 + 1000); },
                    partly_written(2000));
}

TEST(FlashPowerCut, DuringTheEraseDamagesOnlyThatBlock)
{
    // The cut leaves the first 32 KB of the sector erased and the second half still OLD.
    check_power_cut([](sim::NorFlash &flash) { flash.cut_power_in_erase(); }, Bytes(0x8000, 0xFF));
}

} // namespace
