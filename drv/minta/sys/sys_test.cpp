// Tests of the board utilities and the debug prints.
#include "drv/minta/sys/sys.h"

#include "drv/minta/sys/dbg.h"
#include "drv/minta/sys/sys_dispatch.h"
#include "tests/support/machine.h"

namespace
{

// Checks the restart, the nesting of machine-state locks, the interrupt-controller bits and the
// login's hold on debug prints. The restart test replaces the disk recorder's calls with functions
// that report disk_status and count wake-ups; the other tests run on the fixture's machine and
// read back registers or console output.
int16_t disk_status;
int disk_wake_ups;

constexpr sys_disk_ops DISK = {
    [] { return disk_status; },
    [](uint8_t) {
        ++disk_wake_ups;
        return 0;
    },
};

} // namespace

namespace
{

using BoardUtilities = test::MachineTest;

TEST(Reboot, FirstWakesADiskThatIsInStandby)
{
    sys_disk = DISK;
    // Only status 1 means standby here: it must bring one wake-up and at least 300 ms before the
    // reset, while 2 and -1 bring neither.
    for (int16_t status : {1, 2, -1}) {
        disk_status = status;
        disk_wake_ups = 0;
        test::in_fresh_process([&] {
            test::Machine machine;
            EXPECT_EQ(machine.run_until_halt(sys_reboot), sim::Halt::Reset);
            EXPECT_EQ(disk_wake_ups, status == 1) << status;
            EXPECT_EQ(machine.now() >= 300 * sim::MILLISECOND, status == 1) << status;
        });
    }
}

TEST_F(BoardUtilities, MachineStateLocksNest)
{
    run([] {
        sysMsrSet(0x29000);
        const uint32_t outer = sys_ext_int_disable();
        const uint32_t inner = sys_msr_disable_all();
        EXPECT_EQ(sysMsrGet(), 0u);
        sys_ext_int_restore(inner);
        // The inner lock saved the state with external interrupts already off: 0x29000 without bit
        // 0x8000 is 0x21000.
        EXPECT_EQ(sysMsrGet(), 0x21000u);
        sys_ext_int_restore(outer);
        EXPECT_EQ(sysMsrGet(), 0x29000u);
    });
}

TEST_F(BoardUtilities, LevelSetUpChangesOnlyThatLevelsBits)
{
    run([] {
        sys_msr_disable_all();
        sys_uic_set_level(3, 1, 0);
        EXPECT_EQ(sysDcrGet(0x43), 0x10000000u);
        // Polarity 0 clears level 3's bit alone; level 0 is the most significant bit, so level 3
        // is 0x10000000.
        EXPECT_EQ(sysDcrGet(0x44), 0xEFFFFFFFu);
        sys_uic_set_trigger(31, 1);
        EXPECT_EQ(sysDcrGet(0x45), 1u);

        sysDcrSet(0x42, 0xFFFFFFFF);
        // Levels 32 and -1 must change nothing; level 1 clears 0x40000000, which leaves
        // 0xBFFFFFFF.
        for (int level : {32, -1, 1})
            sys_uic_mask_level(level);
        EXPECT_EQ(sysDcrGet(0x42), 0xBFFFFFFFu);
    });
}

TEST_F(BoardUtilities, DebugPrintsNeedTheLogin)
{
    run([&] {
        const char bytes[] = "ABCDEFGHIJKLMNOPQRST";
        dbg_hex_dump("title", bytes, 20);
        dbg_trace("file", 1, "text");
        EXPECT_EQ(take_console(), "");

        dbg_login_set(1);
        dbg_hex_dump("title", bytes, 20);
        EXPECT_EQ(take_console(),
                  "title:\n 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50\n 51 52 53 54\n");
        dbg_hex_dump("empty", bytes, 0);
        // Without bytes, the title line and the closing line break remain.
        EXPECT_EQ(take_console(), "empty:\n\n");
        dbg_trace("file", 7, "%-200s", "x");
        // The cut applies to the message without its prefix: of the 200-wide field, x and 102
        // spaces make the 103 characters kept.
        EXPECT_EQ(take_console(), "file: 7 line: x" + std::string(102, ' '));
    });
}

} // namespace
