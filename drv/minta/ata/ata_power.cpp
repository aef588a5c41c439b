// The ATA driver: power commands, the ATAPI device and PIO transfers.
#include <cstdint>

#include "drv/common/util/endian.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/ata/ata_internal.h"

namespace
{

// Sends commands that need no DMA: power management, reset and identification of an ATAPI device,
// and sector transfers through the data register. The power and PIO routines take the driver's
// semaphore, select the device and write the command, and they give the semaphore back on failure
// as well. The ATAPI routines do not take it; they wait for the bus themselves and select with
// select_position(). Completion is found by polling the alternate status, and several waits follow
// a 400 ns pause because the device needs that long to show a valid status.
constexpr int NO_COUNT = -1;

/// Sends a power command; the drive carries it out on its own.
int power_command(ide_device *device, uint8_t command, int count)
{
    if (!device || !ide_state.initialised)
        return -1;
    os_wait_semaphore(ide_state.sem, OS_WAIT_FOREVER);
    if (ide_select(device->dev_no, 0) != 0) {
        os_signal_semaphore(ide_state.sem);
        return -1;
    }
    // Only commands with a count touch the register; -1 can mark the others because a real count
    // is 0 to 255.
    if (count != NO_COUNT) {
        // On a 48-bit device the register remembers its previous value as the high byte, so a 0
        // goes in first to keep an old value out of the command.
        if (device->lba48)
            ide_out8(IDE_SECTOR_COUNT, 0);
        ide_out8(IDE_SECTOR_COUNT, static_cast<uint8_t>(count));
    }
    ide_out8(IDE_COMMAND, command);
    // The semaphore is held over this pause, so the next task's selection sees the device's busy
    // bit and not the status from before the command. The outcome of the command is not read.
    ide_delay_ns(400);
    os_signal_semaphore(ide_state.sem);
    return 0;
}

bool wait_not_busy_nor_drq(uint32_t ms)
{
    return ide_wait(ms, [] { return !(ide_alt_status() & (ATA_STATUS_BSY | ATA_STATUS_DRQ)); });
}

// Selects without asking for a ready device, which an ATAPI device need not report. The callers
// wait for BSY and DRQ to clear beforehand, because the registers may not be written while the
// device is busy.
void select_position(int dev_no)
{
    ide_out8(IDE_DEVICE_HEAD,
             static_cast<uint8_t>(ATA_DEVICE_LBA | (dev_no ? ATA_DEVICE_SLAVE : 0)));
    ide_delay_ns(400);
}

// Moves the sectors one DRQ block at a time. The count is the real number, 1 to 256; the wrappers
// by cylinder turn their 0 into 256 before the call.
int pio_transfer(ide_device *device, const ide_address &address, uint32_t count, uint8_t *bytes,
                 bool read)
{
    if (!device || !ide_state.initialised || count == 0 || count > 256)
        return -1;
    if (address.chs && address.head > 15)
        return -1;
    os_wait_semaphore(ide_state.sem, OS_WAIT_FOREVER);
    int result = 0;
    if (ide_select(device->dev_no, 0) != 0) {
        result = -1;
    } else {
        ide_load_address(device, address, count);
        // Decided by the same rule as the task file just loaded, so the command and the registers
        // have the same width.
        const bool extended = ide_extended(device, address);
        ide_out8(IDE_COMMAND, read ? (extended ? ATA_READ_SECTORS_EXT : ATA_READ_SECTORS)
                                   : (extended ? ATA_WRITE_SECTORS_EXT : ATA_WRITE_SECTORS));
        ide_delay_ns(400);
        for (uint32_t left = count; left > 0 && result == 0; --left) {
            // Each sector has its own wait of up to one second. A device that ends the command
            // early with an error raises no further DRQ, so that case also ends here, with the
            // number of sectors still owed in the message.
            if (!ide_wait(1000, [] { return (ide_alt_status() & ATA_STATUS_DRQ) != 0; })) {
                kernel::printf(read ? "ata_pioread, DRQ timed out, Num Sectors left: %d\n"
                                    : "ata_piowrite, DRQ timed out, Num Sectors left: %d\n",
                               static_cast<int>(left));
                result = -1;
                break;
            }
            for (int word = 0; word < 256; ++word, bytes += 2) {
                // The data register's byte swap puts the bytes in memory order.
                if (read)
                    put_be16(bytes, sysIn16(IDE_BASE + IDE_DATA));
                else
                    sysOut16(IDE_BASE + IDE_DATA, be16(bytes));
                // Inside a sector DRQ is still set and the first look ends the loop. After the
                // last word up to four looks give the device time to raise BSY or the next DRQ
                // before the status is judged again.
                for (int poll = 0; poll < 4; ++poll) {
                    if (ide_alt_status() & (ATA_STATUS_BSY | ATA_STATUS_DRQ))
                        break;
                }
            }
        }
        if (result == 0) {
            // After a write DRQ must be gone too, which shows that the device wants no more data.
            // ERR means something only once BSY is clear, so it is tested after the wait.
            const uint8_t busy = read ? ATA_STATUS_BSY : ATA_STATUS_BSY | ATA_STATUS_DRQ;
            if (!ide_wait(1000, [busy] { return !(ide_alt_status() & busy); }))
                result = -1;
            else if (ide_alt_status() & ATA_STATUS_ERR)
                result = -1;
        }
    }
    os_signal_semaphore(ide_state.sem);
    return result;
}

} // namespace

int ATA_Check_Power_mode(ide_device *device)
{
    if (!device || !ide_state.initialised)
        return -1;
    os_wait_semaphore(ide_state.sem, OS_WAIT_FOREVER);
    if (ide_select(device->dev_no, 0) != 0) {
        os_signal_semaphore(ide_state.sem);
        return -1;
    }
    ide_out8(IDE_COMMAND, ATA_CHECK_POWER_MODE);
    ide_delay_ns(400);
    if (!ide_wait_not_busy(2000)) {
        ide_trace("ATA_Check_Power_mode: BSY timed out\n");
        os_signal_semaphore(ide_state.sem);
        return -1;
    }
    // The answer comes back in the sector count register and is read before the semaphore is
    // given, as the next command would overwrite it.
    const uint8_t mode = ide_in8(IDE_SECTOR_COUNT);
    os_signal_semaphore(ide_state.sem);
    switch (mode) {
    case ATA_POWER_STANDBY:
        return 1;
    case ATA_POWER_IDLE:
        return 2;
    case ATA_POWER_ACTIVE:
        return 3;
    default:
        // Returned as 255 in an int, so it stays distinct from the -1 of a failure.
        return 0xFF;
    }
}

int ATA_Idle_Immediate(ide_device *device)
{
    return power_command(device, ATA_IDLE_IMMEDIATE, NO_COUNT);
}

int ATA_Idle(ide_device *device, uint8_t timer)
{
    // The timer code goes straight into the count: 120 means 120 x 5 s = 600 s until standby, and
    // 0 turns the timer off.
    return power_command(device, ATA_IDLE, timer);
}

int ATA_Standby(ide_device *device)
{
    // STANDBY takes a timer code in its count just as IDLE does; 1 is 1 x 5 s.
    return power_command(device, ATA_STANDBY, 1);
}

int ATA_Standby_Immediate(ide_device *device)
{
    return power_command(device, ATA_STANDBY_IMMEDIATE, 1);
}

int ATA_Sleep(ide_device *device)
{
    return power_command(device, ATA_SLEEP, 1);
}

// Needs the driver's semaphore to exist, though it does not take it. The bus must be free before
// the selection and the chosen device must be free before the command, hence the two waits.
int ATAPI_Soft_Reset(int dev_no)
{
    if (dev_no < 0 || dev_no > 1 || !ide_state.sem)
        return -1;
    if (!wait_not_busy_nor_drq(5000))
        return -1;
    select_position(dev_no);
    if (!wait_not_busy_nor_drq(5000))
        return -1;
    ide_out8(IDE_COMMAND, ATA_DEVICE_RESET);
    ide_delay_ns(400);
    // 31 s is the time the ATA standard allows a device to finish a reset.
    if (!ide_wait_not_busy(31000)) {
        ide_trace("ATAPI_Soft_Reset: BSY timed out after Reset Cmd\n");
        return -1;
    }
    // With a null buffer the identify data is dropped after the record's modes have been set from
    // it, and a failure there fails the reset.
    return ATAPI_Identify_Device(dev_no, nullptr);
}

int ATAPI_Identify_Device(int dev_no, uint16_t *buffer)
{
    if (dev_no < 0 || dev_no > 1)
        return -1;
    if (!wait_not_busy_nor_drq(5000)) {
        ide_trace("ATAPI_Identify_Device: BSY timed out B4 cmd\n");
        return -1;
    }
    select_position(dev_no);
    ide_out8(IDE_COMMAND, ATA_IDENTIFY_PACKET_DEVICE);
    ide_delay_ns(400);
    if (!ide_wait(1000, [] { return (ide_alt_status() & ATA_STATUS_DRQ) != 0; })) {
        ide_trace("ATAPI_Identify_Device: timed out waiting for DRQ\n");
        return -1;
    }
    // 512 bytes hold the 256 words; this block is freed below, while a caller's buffer is left
    // alone.
    uint16_t *words = buffer ? buffer : static_cast<uint16_t *>(kernel::malloc(512));
    if (!words)
        return -1;
    // A block that breaks off leaves the record's modes as they were.
    const bool complete = ide_read_identify_words(words);
    if (complete) {
        ide_set_modes(&ide_devices[dev_no], words);
        ide_trace("ATAPI_Identify_Device, dev_no: %d, pio_mode: %d, mdma_mode: %d, udma_mode: %d\n",
                  dev_no, ide_devices[dev_no].pio_mode, ide_devices[dev_no].mdma_mode,
                  ide_devices[dev_no].udma_mode);
    }
    if (words != buffer)
        kernel::free(words);
    return complete ? 0 : -1;
}

int ata_read_pio(ide_device *device, uint32_t lba, uint32_t count, void *buffer)
{
    return pio_transfer(device, ide_address{false, lba, 0, 0, 0}, count,
                        static_cast<uint8_t *>(buffer), true);
}

int ata_write_pio(ide_device *device, uint32_t lba, uint32_t count, const void *buffer)
{
    // The cast only suits the shared signature: with read false the bytes are fetched and not
    // written.
    return pio_transfer(device, ide_address{false, lba, 0, 0, 0}, count,
                        static_cast<uint8_t *>(const_cast<void *>(buffer)), false);
}

int ata_read_pio_chs(ide_device *device, uint16_t cylinder, uint8_t head, uint8_t sector,
                     uint8_t count, void *buffer)
{
    // A byte cannot hold 256, so 0 stands for it here, whereas ata_read_pio() refuses a count of
    // 0.
    return pio_transfer(device, ide_address{true, 0, cylinder, head, sector}, count ? count : 256,
                        static_cast<uint8_t *>(buffer), true);
}

int ata_write_pio_chs(ide_device *device, uint16_t cylinder, uint8_t head, uint8_t sector,
                      uint8_t count, const void *buffer)
{
    return pio_transfer(device, ide_address{true, 0, cylinder, head, sector}, count ? count : 256,
                        static_cast<uint8_t *>(const_cast<void *>(buffer)), false);
}
