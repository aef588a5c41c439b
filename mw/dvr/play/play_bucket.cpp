// Demultiplexer 0's playback side.
#include "mw/dvr/play/play_bucket.h"

#include "drv/common/os/os.h"
#include "drv/minta/av/av.h"
#include "drv/minta/fifo/fifo.h"
#include "drv/minta/pvr/pvr.h"
#include "drv/minta/xp/xp_dcr.h"
#include "drv/minta/xp/xp_pcr.h"
#include "platform/chip_regs/pvr.h"
#include "platform/chip_regs/uic.h"
#include "platform/chip_regs/xp.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint32_t INPUT_BITS = 0x6;
// Three in bits 1 and 2 is 0x6, the whole of INPUT_BITS. A register of 0x11 therefore becomes 0x17
// on select, its other bits kept.
constexpr uint32_t INPUT_PVR_BUFFER = 3 << 1;
/// The STC offset of live play, in 45 kHz units.
constexpr int32_t LIVE_STC_OFFSET = -2700;

/// Binary: the restore gives it back whether or not a transfer was running, and a count above 1
/// would let two transfers overlap.
os_sem_id pvr_semaphore;
// Volatile because the interrupt handler clears it while tasks read it.
volatile uint8_t pvr_busy;
uint32_t saved_input;

} // namespace

int pvr_dma_int_install()
{
    // The semaphore doubles as the mark of a finished install, so a repeated call returns 0
    // without connecting the handler again.
    if (pvr_semaphore)
        return 0;
    if (os_int_install(PVR_INT_LEVEL, pvr_dma_int_handler, 0) != 0 ||
        os_int_enable(PVR_INT_LEVEL, 0, 1) != 0)
        return -1;
    pvr_semaphore = os_create_binary_semaphore();
    return pvr_semaphore ? 0 : -1;
}

void pvr_dma_int_handler(uint32_t)
{
    os_int_enter();
    // Reading the status clears the end and lowers the line.
    if (drv_pvr_transfer_ended()) {
        // Cleared before the signal: a pvr_transfer woken by it sets the flag to 1 for its own
        // transfer, and a later clear would wipe that out.
        pvr_busy = 0;
        os_signal_semaphore(pvr_semaphore);
    }
    // Acknowledged only after the status read has lowered the line, since a line still high could
    // set the same status bit again.
    sysDcrSet(UIC_STATUS, uic_bit(PVR_INT_LEVEL));
    os_int_exit();
}

void pvr_input_select()
{
    // The whole register is kept for the restore. Select and restore must pair up: a second select
    // in a row would save the PVR input as the one to go back to.
    saved_input = xp_dcr_read(0, XP_REG_INPUT_SELECT);
    xp_dcr_write(0, XP_REG_INPUT_SELECT, (saved_input & ~INPUT_BITS) | INPUT_PVR_BUFFER);
    drv_pvr_enable(true);
    xp_pcr_stop();
}

void pvr_input_restore()
{
    xp_dcr_write(0, XP_REG_INPUT_SELECT, saved_input);
    drv_pvr_enable(false);
    xp_pcr_start();
    cchan_set_stc_offset(LIVE_STC_OFFSET);
    os_signal_semaphore(pvr_semaphore);
    pvr_busy = 0;
    drv_fifo_start();
}

int pvr_input_selected()
{
    return (xp_dcr_read(0, XP_REG_INPUT_SELECT) & INPUT_BITS) == INPUT_PVR_BUFFER ? 1 : 0;
}

int pvr_transfer(const uint8_t *data, uint32_t length)
{
    const uint32_t address = address_of(data);
    // Checked before the semaphore is taken, so a refused call leaves it as it was.
    if (!pvr_input_selected() || address % 4 != 0 || length % 4 != 0)
        return -1;
    if (os_wait_semaphore(pvr_semaphore, OS_WAIT_FOREVER) != 0)
        return -2;
    if (length == 0) {
        os_signal_semaphore(pvr_semaphore);
        return 0;
    }
    // Set before the start, because the end interrupt may come at once and its 0 must not be
    // overwritten.
    pvr_busy = 1;
    // The driver takes a count of 4-byte words: 6016 bytes, 32 packets, are 1504.
    drv_pvr_start(address, length / 4);
    return 0;
}

int pvr_transfer_wait()
{
    if (pvr_busy) {
        if (os_wait_semaphore(pvr_semaphore, OS_WAIT_FOREVER) != 0) {
            kernel::printf("Warn:: pvr_transfer_wait \n");
            return -1;
        }
        // Taken only to learn of the end. Kept, it would block the next pvr_transfer forever.
        os_signal_semaphore(pvr_semaphore);
    }
    return 0;
}

int fifo_transfer(uint32_t length)
{
    if (drv_fifo_wait_semaphore(OS_WAIT_FOREVER) != 0) {
        kernel::printf("drv_fifo_wait_semaphore fail: fifo_transfer()\n");
        return -1;
    }
    // With a length the semaphore stays taken and the busy flag set, which is what
    // fifo_transfer_wait blocks on.
    if (length != 0) {
        drv_fifo_set_busy(1);
        drv_fifo_int_disable();
    } else {
        drv_fifo_signal_semaphore();
    }
    return 0;
}

int fifo_transfer_wait()
{
    if (drv_fifo_get_busy()) {
        if (drv_fifo_wait_semaphore(OS_WAIT_FOREVER) != 0) {
            kernel::printf("drv_fifo_wait_semaphore fail: fifo_transfer_wait()\n");
            return -1;
        }
        drv_fifo_signal_semaphore();
    }
    return 0;
}

void bucket_change_audio_pid(uint16_t pid)
{
    drv_demux_start_audio(0, pid);
}
