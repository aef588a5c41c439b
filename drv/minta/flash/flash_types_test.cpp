// Tests of the flash driver with device types that the board does not have.
#include "drv/minta/flash/flash.h"

#include <algorithm>
#include <vector>

#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"

using namespace testing;

namespace
{

constexpr uint32_t END = 0x80000000;
constexpr uint32_t MB = 1 << 20;

// A word whose bit 7 is set, so a status of 0x20, with bit 7 clear, reads as not finished.
const uint8_t ONES[] = {0xFF, 0xFF};
// Zeros suit the model: they read back correctly after programming, and no data word is mistaken
// for an erase command.
const uint8_t ZERO_BLOCK[FLASH_BLOCK_SIZE] = {};

/// A flash space that answers with chosen ids, notes erase commands and keeps no contents.
class FlashTypes : public Test, sim::MmioDevice
{
protected:
    // The defaults describe an absent device: the driver takes the id 0xFF for no flash, and size
    // 0 gives it no addresses.
    struct Device {
        uint32_t id = 0xFF;
        uint32_t size = 0;
    };

    FlashTypes() { bus_.map_mmio(WINDOW, END - WINDOW, *this); }

    void run(const std::function<void()> &body)
    {
        sim::Kernel(cpu_, [&](std::string_view text) { console += text; }).run([&] {
            body();
            // Ends the simulation once the body is done.
            cpu_.halt(sim::Halt::Stopped);
        });
    }

    Device upper;
    Device lower;
    std::vector<std::pair<uint32_t, uint32_t>> erases; ///< address and command
    /// This many status reads show an unfinished program of 0xFFFF with the time-limit bit.
    int late_reads = 0;
    std::string console;

private:
    static constexpr uint32_t WINDOW = END - 16 * MB;

    uint32_t mmio_read(uint32_t offset, unsigned) override
    {
        // After the command 0x90 the space answers with ids instead of status. This comes before
        // the late reads, so detection does not use them up.
        if (last_write_ == 0x90) {
            // The size of the upper device alone sets the border. With 4 MB, addresses from
            // 0x7FC00000 answer as `upper` and the rest of the window as `lower`.
            const uint32_t id = WINDOW + offset >= END - upper.size ? upper.id : lower.id;
            const uint32_t word = offset % MB;
            // The id is spread over three words. For 0x03217E, offset 0x1C gives 0x2221, offset
            // 0x1E gives 0x2203 and other offsets give 0x227E.
            return 0x2200 | (id >> (word == 0x1C ? 8 : word == 0x1E ? 16 : 0) & 0xFF);
        }
        if (late_reads > 0) {
            --late_reads;
            return 0x20;
        }
        // Stands in for stored contents. After programming 0 the word reads 0, and after an erase
        // command or 0xFFFF it reads all ones, so both waits end. Other data would not read back
        // as written.
        return last_write_ == 0 ? 0 : 0xFFFF;
    }

    uint64_t mmio_reads_passed(uint32_t, unsigned, uint64_t count, sim::Time, sim::Time) override
    {
        // While the late reads last, each one counts: the next one could be the first after them.
        if (late_reads == 0)
            return count;
        // With 3 late reads left and a count of 10, only 3 pass; the next read is then made for
        // real and sees the finished state.
        const auto passed = std::min<uint64_t>(count, late_reads);
        late_reads -= static_cast<int>(passed);
        return passed;
    }

    void mmio_write(uint32_t offset, unsigned, uint32_t value) override
    {
        if (value == 0x30 || value == 0x50)
            erases.emplace_back(WINDOW + offset, value);
        last_write_ = value;
    }

    sim::Clock clock_;
    sim::Bus bus_;
    // Built from the clock and the bus, so it must be declared after both.
    sim::Processor cpu_{clock_, bus_};
    uint32_t last_write_ = 0;
};

TEST_F(FlashTypes, EachTypeIsErasedByItsOwnSectors)
{
    using Offsets = std::vector<uint32_t>;
    const Offsets one = {0};
    const Offsets two = {0, 0x8000};
    const Offsets eight = {0, 0x2000, 0x4000, 0x6000, 0x8000, 0xA000, 0xC000, 0xE000};
    const struct {
        uint32_t id, megabytes, command;
        std::vector<std::pair<uint32_t, Offsets>> blocks; ///< by block number, from 1
    } types[] = {
        {0xC0, 2, 0x30, {{1, eight}, {2, two}, {3, one}, {32, one}}},
        {0xC2, 2, 0x30, {{1, one}, {30, one}, {31, two}, {32, eight}}},
        {0x49, 2, 0x30, {{1, {0, 0x4000, 0x6000, 0x8000}}, {2, one}, {32, one}}},
        {0xC4, 2, 0x30, {{1, one}, {31, one}, {32, {0, 0x8000, 0xA000, 0xC000}}}},
        {0x4A, 2, 0x50, {{1, one}, {32, one}}},
        {0x4B, 2, 0x50, {{1, one}, {32, one}}},
        {0x82, 2, 0x50, {{1, one}, {32, one}}},
        {0xF9, 4, 0x30, {{1, eight}, {2, one}, {64, one}}},
        {0xF6, 4, 0x30, {{1, one}, {63, one}, {64, eight}}},
        {0x1A7E, 4, 0x30, {{1, eight}, {2, one}, {64, one}}},
        {0x107E, 8, 0x30, {{1, eight}, {2, one}, {128, one}}},
    };
    run([&] {
        for (const auto &type : types) {
            SCOPED_TRACE(type.id);
            upper = {type.id, type.megabytes * MB};
            // Detection runs again for each type and must replace what the driver knew of the
            // previous one.
            ASSERT_EQ(flash_init(), 0);
            ASSERT_EQ(flash_get_base(0), END - upper.size);
            for (const auto &[number, offsets] : type.blocks) {
                // Block 32 of a 2 MB device starts at 0x7FE00000 + 31 * 0x10000 = 0x7FFF0000.
                const uint32_t block = END - upper.size + (number - 1) * FLASH_BLOCK_SIZE;
                decltype(erases) expected;
                for (uint32_t offset : offsets)
                    expected.emplace_back(block + offset, type.command);
                EXPECT_EQ(flash_write_block(block, ZERO_BLOCK), 0);
                // Empties the log as well, so the next block is compared with its own erases only.
                EXPECT_EQ(std::exchange(erases, {}), expected) << "block " << number;
            }
        }
    });
}

TEST_F(FlashTypes, ExtendedDeviceLiesBelowTheDefaultOne)
{
    upper = {0xF9, 4 * MB};
    lower = {0x4B, 2 * MB};
    run([&] {
        EXPECT_EQ(flash_init(), 0);
        flash_show_info();
        // The last block of the lower device, directly under the upper base 0x7FC00000. It must be
        // erased with the lower device's command 0x50, not the 0x30 of its neighbour.
        EXPECT_EQ(flash_write_block(0x7FBF0000, ZERO_BLOCK), 0);
        // One block below the lower base 0x7FA00000, hence outside both devices.
        EXPECT_EQ(flash_write_block(0x7F9F0000, ZERO_BLOCK), -1);
    });
    EXPECT_THAT(erases, ElementsAre(Pair(0x7FBF0000, 0x50)));
    EXPECT_THAT(console, StartsWith("Extended FLASH devie is exist.\r\n device id = 0x4b\r\n"
                                    " size = 2048KB\r\n base address = 0x7fa00000\r\n\r\n"
                                    "Default FLASH devie is exist.\r\n device id = 0xf9\r\n"));
}

TEST_F(FlashTypes, UnknownDeviceFailsTheDetectionAndHasNoBlocks)
{
    upper = {0x03217E, 2 * MB};
    run([&] {
        EXPECT_EQ(flash_init(), -1);
        EXPECT_EQ(flash_write_block(0x7FFC0000, ZERO_BLOCK), 8);
        // An unknown device has base 0, so the block index is counted from address 0: 0x7FFC0000 /
        // 0x10000 = 32764.
        EXPECT_EQ(console, "Unknown FLASH device. Add this new type in source. 3217e\r\n"
                           "drv_flash_write_block(), invalid address. block_index=32764\r\n");
        upper.id = 0xC4;
        lower.id = 0x11;
        // One unknown device fails the detection as a whole, yet the known one stays usable: the
        // write at 0x7FFC0000 succeeds.
        EXPECT_EQ(flash_init(), -1);
        EXPECT_EQ(flash_write_block(0x7FD00000, ZERO_BLOCK), 8);
        EXPECT_EQ(flash_write_block(0x7FFC0000, ZERO_BLOCK), 0);
    });
    // Only that last write sent an erase; the refused ones stopped before any command.
    EXPECT_THAT(erases, SizeIs(1));
}

TEST_F(FlashTypes, WithoutAnyDeviceWritesAreRefused)
{
    run([&] {
        // An absent device is no failure; only an unknown type is.
        EXPECT_EQ(flash_init(), 0);
        flash_show_info();
        EXPECT_EQ(console, "Extended FLASH devie is not exist.\r\n\r\n");
        EXPECT_EQ(flash_get_base(0), 0xFFFFFFFF);
        EXPECT_EQ(flash_write_block(0x7FFC0000, ZERO_BLOCK), -1);
    });
}

TEST_F(FlashTypes, TimeLimitBitCountsOnlyOnSectorEraseDevices)
{
    const struct {
        uint32_t id;
        int late_reads, programmed;
    } cases[] = {
        {0xC4, 7, 1}, // two reads to each try; the last look at the fourth finds it done
        {0xC4, 8, 0},
        {0x4B, 79'999, 1}, // 20,000 polls to each try
        {0x4B, 80'000, 0},
    };
    run([&] {
        for (const auto &each : cases) {
            upper = {each.id, 2 * MB};
            flash_init();
            // Set after the detection, so that the count starts with the programming. Four tries
            // of two reads take 8, so with 7 the final read finds the word done. The 0x4B ignores
            // the bit and polls on: 4 * 20,000 = 80,000.
            late_reads = each.late_reads;
            EXPECT_EQ(zflash_write_data16(0x7FFC0000, 1, ONES), each.programmed) << each.late_reads;
        }
    });
}

} // namespace
