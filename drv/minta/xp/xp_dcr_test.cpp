// Tests of the register access, against registers that only keep what is written.
#include "drv/minta/xp/xp_dcr.h"

#include <map>

#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_config.h"
#include "drv/minta/xp/xp_init.h"
#include "platform/cpu/processor.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/system.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

namespace
{

/// A processor and a kernel with this in the place of core 0, so that every write can be seen.
class XpDcr : public testing::Test, sim::DcrDevice
{
protected:
    // Only core 0 is connected to this device, with its address register at 0x180.
    XpDcr() { bus.map_dcr(0x180, 3, *this); }

    // Runs the body as kernel code with the semaphore in place and channel 29 as the one allocated
    // here, which the PID cases depend on. Clearing the log hides the setup's own writes, and the
    // halt ends the run.
    void run(const std::function<void()> &body)
    {
        kernel.run([&] {
            ASSERT_EQ(xp_dcr_sem_create(0), 0);
            xp_channel_init(0);
            ASSERT_EQ(xp_channel_allocate(0, 0x08), 29);
            writes.clear();
            body();
            cpu.halt(sim::Halt::Stopped);
        });
    }

    // Leaves the log empty, so that each check sees only the writes since the previous one.
    auto take_writes() { return std::exchange(writes, {}); }

    std::map<uint32_t, uint32_t> registers;
    std::vector<std::pair<uint32_t, uint32_t>> writes;

private:
    // The register number is ignored: whatever was selected last is returned, and one never
    // written reads as 0.
    uint32_t dcr_read(uint32_t) override { return registers[address]; }

    void dcr_write(uint32_t number, uint32_t value) override
    {
        if (number == 0x180) {
            address = value;
        } else {
            // Logged as written, before bit 0 of register 1 is dropped, so a test can still see a
            // reset being requested.
            writes.emplace_back(address, value);
            registers[address] = address == 1 ? value & ~1 : value; // a reset ends at once
        }
    }

    // The register selected by the last write to 0x180; it lasts until the next selection, as the
    // driver's two-step access expects.
    uint32_t address = 0;
    sim::Clock clock;
    sim::Bus bus;
    sim::Processor cpu{clock, bus};
    sim::Kernel kernel{cpu, [](std::string_view) {}};
};

// The getters of all five groups share one signature, and so do the setters, so one type fits
// every pair.
struct Accessors {
    decltype(&xp_dcr_get_pid_field) get;
    decltype(&xp_dcr_set_pid_field) set;
};

constexpr Accessors PID_FIELD = {xp_dcr_get_pid_field, xp_dcr_set_pid_field};
constexpr Accessors CHANNEL = {xp_dcr_get_channel_field, xp_dcr_set_channel_field};
constexpr Accessors QUEUE = {xp_dcr_get_queue_field, xp_dcr_set_queue_field};
constexpr Accessors BUCKET = {xp_dcr_get_bucket_field, xp_dcr_set_bucket_field};
constexpr Accessors FILTER = {xp_dcr_get_filter_field, xp_dcr_set_filter_field};

TEST_F(XpDcr, EveryFieldHasItsRegisterAndBits)
{
    // `bits` is the mask within the register. Indexes 100 and 101 are not channels: they lead to
    // the separate PID registers 0x1F1 and 0x1F0.
    const struct {
        Accessors group;
        int field;
        uint16_t index;
        uint32_t reg;
        uint32_t bits;
    } cases[] = {
        {PID_FIELD, 1, 29, 0x11D, 0xFFFFFFFF}, {PID_FIELD, 2, 100, 0x1F1, 0x20000},
        {PID_FIELD, 3, 101, 0x1F0, 0x10000},   {PID_FIELD, 4, 29, 0x11D, 0xE000},
        {PID_FIELD, 5, 29, 0x11D, 0x1FFF},     {CHANNEL, 6, 3, 0x2206, 0xFFF00000},
        {CHANNEL, 7, 3, 0x2206, 0xFFF00},      {CHANNEL, 8, 3, 0x2206, 0xFF},
        {CHANNEL, 9, 3, 0x2207, 0xFFFF0000},   {CHANNEL, 10, 3, 0x2207, 0x4000},
        {CHANNEL, 11, 3, 0x2207, 0x3F00},      {CHANNEL, 12, 3, 0x2207, 0xC0},
        {CHANNEL, 13, 3, 0x2207, 0x20},        {CHANNEL, 14, 3, 0x2207, 0x10},
        {CHANNEL, 15, 3, 0x2207, 0x0F},        {QUEUE, 16, 2, 0x2809, 0xFFFFFF},
        {QUEUE, 17, 2, 0x280A, 0xFFFFFFFF},    {QUEUE, 18, 2, 0x280B, 0xFFFFFF},
        {QUEUE, 19, 2, 0x2602, 0xFFFFFFFF},    {BUCKET, 23, 0, 0x1027, 0x100},
        {BUCKET, 24, 1, 0x1021, 0x1000},       {BUCKET, 25, 2, 0x1027, 0x3F},
        {FILTER, 26, 5, 0x2314, 0x1F000000},   {FILTER, 27, 5, 0x2314, 0x200},
        {FILTER, 28, 5, 0x2314, 0x100},        {FILTER, 29, 5, 0x2314, 0x3F},
    };
    run([&] {
        for (const auto &[group, field, index, reg, bits] : cases) {
            SCOPED_TRACE(field);
            // Starting from all ones, writing 0 must give ~bits; starting from 0, writing all ones
            // must give exactly bits. Together they show that the field is complete and its
            // neighbours are left alone.
            registers[reg] = 0xFFFFFFFF;
            uint32_t value = 0;
            EXPECT_EQ(group.get(0, field, index, &value), 0);
            // READ_LIMIT is the exception, as it returns its 16 bits shifted up by 8; the others
            // come back right-aligned.
            EXPECT_EQ(value, field == 9 ? 0xFFFF00 : bits >> std::countr_zero(bits));
            EXPECT_EQ(group.set(0, field, index, 0), 0);
            registers[reg] = 0;
            group.set(0, field, index, 0xFFFFFFFF);
            EXPECT_THAT(take_writes(), ElementsAre(Pair(reg, ~bits), Pair(reg, bits)));
        }

        // The new PID 0x2ABC is cut to 13 bits, 0x0ABC, while the key slot above it stays:
        // 0xABCDCABC. Key slot 9 is then cut to 1, which turns the C into 2.
        registers[0x11D] = 0xABCDC000;
        xp_dcr_set_pid_field(0, 5, 29, 0x2ABC);
        xp_dcr_set_pid_field(0, 4, 29, 9);
        // Bits 8-23 of the address are 0x7123, and they go to the upper half of the word.
        xp_dcr_set_channel_field(0, 9, 4, 0xA0712345);
        EXPECT_THAT(writes, ElementsAre(Pair(0x11D, 0xABCDCABC), Pair(0x11D, 0xABCD2ABC),
                                        Pair(0x2209, 0x71230000)));
    });
}

TEST_F(XpDcr, StrobesAreWrittenAloneAndEnableBitsAreMerged)
{
    run([&] {
        // Channel 0 is the highest bit and channel 31 the lowest. The second write is 1 and not
        // 0x80000001, although the register still holds the first value, which proves that strobes
        // are not merged.
        xp_dcr_set_channel_bit(0, 21, 0, 1);
        xp_dcr_set_channel_bit(0, 21, 31, 1);
        xp_dcr_set_channel_bit(0, 22, 1, 1);
        xp_dcr_set_channel_bit(0, 21, 32, 1);
        xp_dcr_set_channel_bit(0, 22, 33, 1);
        EXPECT_THAT(take_writes(),
                    ElementsAre(Pair(0x1024, 0x80000000), Pair(0x1024, 1), Pair(0x1025, 0x40000000),
                                Pair(0x1030, 0x80000000), Pair(0x1031, 0x40000000)));
        // Here the earlier bit stays: channel 31 joins channel 0, and clearing channel 0 then
        // leaves 1. Channel 63 is bit 0 of the second register.
        xp_dcr_set_channel_bit(0, 20, 0, 1);
        xp_dcr_set_channel_bit(0, 20, 31, 1);
        xp_dcr_set_channel_bit(0, 20, 0, 0);
        xp_dcr_set_channel_bit(0, 20, 63, 1);
        EXPECT_THAT(take_writes(), ElementsAre(Pair(0x1011, 0x80000000), Pair(0x1011, 0x80000001),
                                               Pair(0x1011, 1), Pair(0x1017, 1)));
    });
}

TEST_F(XpDcr, QueueBoundsAlsoSetTheLimitAndDisableTheQueue)
{
    run([&] {
        registers[0x2202] = 0x80;
        // First block 5, queue enabled, unload type 3. Afterwards the enable bit 0x10 is gone, the
        // flag 0x20 is set because of type 3, and the limit 0x7020 fills the upper half:
        // 0x70200523.
        registers[0x2203] = 0x0513;
        xp_dcr_set_queue_bounds(0, 1, 0x702, 0x700);
        EXPECT_THAT(writes, ElementsAre(Pair(0x2202, 0x70270080), Pair(0x2203, 0x70200523)));
        uint32_t end = 0, start = 0;
        xp_dcr_get_queue_bounds(0, 1, &end, &start);
        EXPECT_EQ(end, 0x702u);
        EXPECT_EQ(start, 0x700u);
    });
}

TEST_F(XpDcr, BadArgumentsWriteNothing)
{
    run([&] {
        // A marker that must survive every failing getter.
        uint32_t value = 7;
        for (const Accessors &group : {PID_FIELD, CHANNEL, QUEUE, BUCKET, FILTER}) {
            // 0 and 30 lie just outside the codes; 21 is a valid code, but a channel bit that none
            // of these accessors takes.
            for (const int field : {0, 21, 30}) {
                EXPECT_EQ(group.get(0, field, 1, &value), -6);
                EXPECT_EQ(group.set(0, field, 1, 1), -6);
            }
        }
        EXPECT_EQ(value, 7u);
        EXPECT_EQ(xp_dcr_set_channel_bit(0, 19, 1, 1), -6);
        EXPECT_EQ(xp_dcr_set_bucket_field(0, 24, 3, 1), -1);
        // Channel 28 exists but was not allocated, while 32 is beyond the last channel, so the two
        // errors differ.
        EXPECT_EQ(xp_dcr_set_pid_field(0, 5, 28, 1), -9);
        EXPECT_EQ(xp_dcr_set_pid_field(0, 5, 32, 1), -10);
        EXPECT_EQ(xp_dcr_set_pcr_enable(1, 1), -6);
        xp_dcr_write(3, 0, 1);
        EXPECT_EQ(xp_dcr_read(3, 0), 0u);
        EXPECT_THAT(writes, IsEmpty());
    });
}

TEST_F(XpDcr, AResetEndsWithTheConfigurationAndSyncEnabledLast)
{
    run([&] {
        EXPECT_EQ(xp_core_reset(0), 0);
        // The last five writes are those of xp_dcr_set_config(), checked one by one below.
        ASSERT_EQ(writes.size(), 1u + 13 + 64 + 5);
        EXPECT_EQ(registers[0x1004], 0x000200FFu);
        // The defaults of core 0: descrambling is bit 23 and the sync lock count 2, which gives
        // 0x00800002. The unload bits 9, 8, 4 and 0 make 0x311. Control is written as 0 first and
        // as 8 only after the thresholds.
        EXPECT_THAT(std::vector(writes.end() - 5, writes.end()),
                    ElementsAre(Pair(0, 0x00800002), Pair(0x1000, 0x311), Pair(1, 0),
                                Pair(0x1002, 0x84800000), Pair(1, 8)));
    });
}

TEST_F(XpDcr, EveryConfigurationFieldReachesItsRegister)
{
    // For bits 31 to 0 of word 0: the register and the bit; -1 for those that are only kept.
    constexpr std::pair<int, int> TARGETS[32] = {
        {0, 23},     {0, 20},     {0, 19},      {0, 17},     {0, 11},     {0, 10},     {0, 9},
        {0, 8},      {0, 7},      {0, 6},       {0, 5},      {0, 4},      {0, 3},      {0, 2},
        {0, 1},      {0, 0},      {0x1000, 19}, {0x1000, 9}, {0x1000, 8}, {0x1000, 6}, {0x1000, 5},
        {0x1000, 4}, {0x1000, 2}, {0x1000, 1},  {0x1000, 0}, {-1, 0},     {-1, 0},     {1, 6},
        {1, 5},      {1, 3},      {1, 2},       {-1, 0}};
    run([&] {
        for (int i = 0; i < 32; ++i) {
            // One bit of word 0 at a time, from the highest down, with all of word 1 set to show
            // that it is masked.
            const uint32_t words[] = {0x80000000u >> i, 0xFFFFFFFF};
            xp_set_config(0, words);
            // All three registers are compared each time, so a bit that reaches a second register
            // fails as well. For a target of -1 all must be 0.
            for (const int reg : {0, 1, 0x1000})
                EXPECT_EQ(registers[reg], reg == TARGETS[i].first ? 1u << TARGETS[i].second : 0)
                    << i;
        }
        EXPECT_EQ(registers[0x1002], 0xFFF00000);

        // The last word applied had only bit 0 set, so control is 0 here and the 8 can come only
        // from this call.
        xp_sync_enable(0);
        EXPECT_EQ(registers[1], 8u);
        xp_sync_disable(0);
        EXPECT_EQ(registers[1], 0u);
    });
}

} // namespace
