// Tests of the PVR DMA's driver on the board.
#include "drv/minta/pvr/pvr.h"

#include <vector>

#include "drv/common/os/os.h"
#include "platform/chip_regs/pvr.h"
#include "platform/core/ts_port_testing.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"

namespace
{

// Runs one PVR transfer on the test machine and checks its registers, duration and single
// interrupt. The body prepares the semaphore and the counter before it installs the interrupt
// routine; the routine counts and signals only a transfer that has ended, and the body wakes on
// that signal to check the result.
os_sem_id ended;
int interrupts;

void pvr_isr(uint32_t)
{
    if (drv_pvr_transfer_ended()) {
        ++interrupts;
        os_signal_semaphore(ended);
    }
}

using PvrDriver = test::MachineTest;

TEST_F(PvrDriver, TransferEndsWithOneInterruptAfterItsPacketsAreIn)
{
    run([&] {
        ended = os_create_binary_semaphore();
        // The semaphore is created available; taking it here leaves the later wait to be ended by
        // the interrupt routine alone.
        ASSERT_EQ(os_wait_semaphore(ended, 0), 0);
        interrupts = 0;
        ASSERT_EQ(os_int_install(PVR_INT_LEVEL, pvr_isr, 0), 0);
        ASSERT_EQ(os_int_enable(PVR_INT_LEVEL, 0, 1), 0);
        drv_pvr_enable(true);
        EXPECT_TRUE(drv_pvr_enabled());
        EXPECT_EQ(sysDcrGet(0x2C0) & 1, 1u);
        EXPECT_EQ(sysDcrGet(0x2CA) & 0x80, 0x80u);
        EXPECT_EQ(sysDcrGet(0x2CE) & 1, 1u);

        const std::vector<uint8_t> packets = test::numbered_packets(177);
        auto *block = static_cast<uint8_t *>(kernel::malloc(packets.size()));
        std::copy(packets.begin(), packets.end(), block);
        const sim::Time start = now();
        // The 33,276 bytes of the 177 packets make 8,319 words of 4 bytes.
        drv_pvr_start(address_of(block), packets.size() / 4);
        EXPECT_TRUE(drv_pvr_running());
        ASSERT_EQ(os_wait_semaphore(ended, 1000), 0);
        // 33,276 bytes at 80 MB/s.
        EXPECT_GE(now() - start, 415 * sim::MICROSECOND);
        EXPECT_LT(now() - start, 1 * sim::MILLISECOND);
        EXPECT_FALSE(drv_pvr_running());
        EXPECT_EQ(interrupts, 1);
        // The interrupt routine's call has already cleared the end, so a second call finds none.
        EXPECT_FALSE(drv_pvr_transfer_ended());
        kernel::free(block);

        drv_pvr_enable(false);
        EXPECT_FALSE(drv_pvr_enabled());
        EXPECT_EQ(sysDcrGet(0x2CA) & 0x80, 0u);
        EXPECT_EQ(sysDcrGet(0x2CE) & 1, 0u);
        EXPECT_EQ(take_console(), "");
    });
}

} // namespace
