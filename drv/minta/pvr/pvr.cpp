// Driver of the PVR DMA.
#include "drv/minta/pvr/pvr.h"

#include "platform/chip_regs/pvr.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

// Switches the DMA engine and starts and polls its transfers through device-control registers.
// Enabling changes single bits by read-modify-write with interrupts locked, so that an interrupt
// routine's change to the same register cannot fall between the read and the write and be lost.
void set_bits(uint32_t number, uint32_t bits, bool on)
{
    const int key = intLock();
    const uint32_t value = sysDcrGet(number);
    sysDcrSet(number, on ? value | bits : value & ~bits);
    intUnlock(key);
}

} // namespace

void drv_pvr_enable(bool on)
{
    set_bits(PVR_DCR_CONTROL, PVR_CONTROL_ENABLE, on);
    set_bits(PVR_DCR_STATUS, PVR_STATUS_INT_ENABLE, on);
    set_bits(PVR_DCR_OUTPUT, PVR_OUTPUT_ENABLE, on);
}

bool drv_pvr_enabled()
{
    return sysDcrGet(PVR_DCR_CONTROL) & PVR_CONTROL_ENABLE;
}

void drv_pvr_start(uint32_t address, uint32_t words)
{
    sysDcrSet(PVR_DCR_ADDRESS, address);
    sysDcrSet(PVR_DCR_WORD_COUNT, words);
    // Comes last, so that the transfer starts with the address and count just written.
    sysDcrSet(PVR_DCR_START, PVR_START_GO);
}

bool drv_pvr_running()
{
    return sysDcrGet(PVR_DCR_START) & PVR_START_GO;
}

bool drv_pvr_transfer_ended()
{
    return sysDcrGet(PVR_DCR_STATUS) & PVR_STATUS_DONE;
}
