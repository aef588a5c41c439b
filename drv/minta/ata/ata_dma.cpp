// The ATA driver: DMA transfers and the interrupt routine that ends them.
#include <cstdint>

#include "drv/common/util/endian.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/ata/ata_internal.h"
#include "platform/chip_regs/uic.h"

namespace
{

// Splits a sector request into DMA commands, runs them one after another and turns each outcome
// into 0 or -1. A request takes the driver's semaphore, selects the device, loads the task file,
// then builds the PRD table, starts the command and sleeps on a second semaphore. The interrupt
// routine gives that semaphore when the transfer ends or the device reports an error, and
// dma_state tells both sides whether a command is still waiting. The single PRD table and
// dma_state are shared by the commands, so a caller of ata_dma must keep others out.
// ide_connect_interrupt() has to run before the first transfer.
constexpr uint32_t SECTOR_BYTES = 512;
/// The largest command: two PRD entries.
constexpr uint32_t MAX_SECTORS = 256;
/// Without the revision flag the chip takes one PRD entry a command.
constexpr uint32_t UNFLAGGED_MAX_SECTORS = 128;
constexpr int DMA_TIMEOUT_MS = 2000;
constexpr int PRD_ENTRIES = 2;

/// On a 32-byte boundary in the heap, which the controller reaches; set by ide_connect_interrupt().
uint8_t *prd_table;

// Ends the command that ata_dma waits for. A finished transfer and a device error both give
// dma_sem, so the waiter learns the difference from IDE_DMA_FAILED and the device status, not from
// the semaphore.
void ide_isr(uint32_t)
{
    os_int_enter();
    const uint32_t status = ide_in32(IDE_DMA_STATUS);
    if (status & IDE_DMA_STATUS_DEVICE)
        ide_out32(IDE_DMA_STATUS, IDE_DMA_STATUS_DEVICE);
    if (status & IDE_DMA_STATUS_DONE) {
        // An end that comes after the waiter has given up finds the bit clear: it is acknowledged
        // below but gives no semaphore, which would otherwise release the next command too early.
        if (ide_state.dma_state & IDE_DMA_IN_PROGRESS) {
            ide_state.dma_state = ide_state.dma_state & ~IDE_DMA_IN_PROGRESS;
            os_signal_semaphore(ide_state.dma_sem);
        }
        ide_out32(IDE_DMA_CONTROL, 0);
        ide_out32(IDE_DMA_STATUS, IDE_DMA_STATUS_DONE);
    } else if ((ide_state.dma_state & IDE_DMA_IN_PROGRESS) &&
               (ide_in8(IDE_STATUS) & ATA_STATUS_ERR)) {
        // The failure is kept in dma_state because the waiter wakes with the same semaphore as
        // after a good transfer; ata_dma reads the bit before it clears the state.
        ide_state.dma_state = (ide_state.dma_state & ~IDE_DMA_IN_PROGRESS) | IDE_DMA_FAILED;
        os_signal_semaphore(ide_state.dma_sem);
        ide_out32(IDE_DMA_CONTROL, 0);
        ide_out32(IDE_DMA_STATUS, 0);
    }
    // The interrupt controller's bit is cleared after the IDE controller's own status has been
    // dealt with.
    sysDcrSet(UIC_STATUS, uic_bit(IDE_INT_LEVEL));
    os_int_exit();
}

/// One DMA command; the task file is loaded. `extended`: the 48-bit command.
int ata_dma(uint32_t count, void *buffer, bool read, bool extended)
{
    const char *name = read ? "ata_dmaread" : "ata_dmawrite";
    const uint32_t address = address_of(buffer);
    if (address % 16 != 0) {
        kernel::printf("%s: Src Buffer Addr is not even 16 byte boundary\n", name);
        return -1;
    }
    // A count of 0 stands for 256 here as in the task file, giving 256 x 512 = 131072 bytes.
    const uint32_t bytes = (count == 0 ? MAX_SECTORS : count) * SECTOR_BYTES;
    ide_out32(IDE_PRD_ADDRESS, address_of(prd_table));
    // Rounded up, so a part-filled last entry counts. With two entries for 256 sectors, one covers
    // 65536 bytes: 44 sectors (22528 bytes) take one entry, 200 sectors (102400 bytes) take two.
    const uint32_t entries = (bytes + IDE_PRD_MAX_BYTES - 1) / IDE_PRD_MAX_BYTES;
    for (uint32_t i = 0; i < entries; ++i) {
        // Entries before the last are full and the last takes the rest: for 200 sectors 65536 and
        // then 102400 - 65536 = 36864 bytes.
        const uint32_t size = i + 1 < entries ? IDE_PRD_MAX_BYTES : bytes - i * IDE_PRD_MAX_BYTES;
        uint8_t *entry = prd_table + i * IDE_PRD_ENTRY_BYTES;
        put_be32(entry, address + i * IDE_PRD_MAX_BYTES);
        // The last entry carries the end mark, which stops the controller from reading on into
        // entries left by a longer command.
        put_be32(entry + 4, (size & IDE_PRD_COUNT_MASK) | (i + 1 == entries ? IDE_PRD_LAST : 0));
    }
    // The controller reads the table from memory, not through the processor's cache, so the
    // entries must be written out before the transfer starts.
    os_cache_flush(prd_table, entries * IDE_PRD_ENTRY_BYTES);

    ide_out32(IDE_DMA_STATUS, ide_in32(IDE_DMA_STATUS) | IDE_DMA_START);
    const uint32_t channel = ide_in32(IDE_CHANNEL_STATUS);
    // Nothing has been sent to the device yet, so a channel that is not ready or still busy fails
    // here without a wait and without touching dma_state.
    if (!(channel & IDE_CHANNEL_READY) || (channel & IDE_CHANNEL_BUSY)) {
        ide_trace("%s: Channel is busy B4 starting the DMA C0S1 = 0x%lx\n", name,
                  (unsigned long)channel);
        return -1;
    }
    ide_out8(IDE_COMMAND, read ? (extended ? ATA_READ_DMA_EXT : ATA_READ_DMA)
                               : (extended ? ATA_WRITE_DMA_EXT : ATA_WRITE_DMA));
    ide_out32(IDE_DMA_COMMAND, IDE_DMA_START);
    ide_out32(IDE_DMA_CONTROL, 0);
    // Set before the transfer is started: the interrupt routine gives the semaphore only while
    // this bit is set, so an early end would be lost and the wait would run to its time-out.
    ide_state.dma_state = IDE_DMA_IN_PROGRESS | (read ? IDE_DMA_READING : IDE_DMA_WRITING);
    ide_out32(IDE_DMA_CONTROL, read ? IDE_DMA_TO_MEMORY : IDE_DMA_FROM_MEMORY);

    int result = 0;
    if (os_wait_semaphore(ide_state.dma_sem, DMA_TIMEOUT_MS) != 0) {
        // The transfer can still end between the time-out and this point. With interrupts held
        // off, the bit is cleared and a semaphore given in that gap is taken back, so the next
        // command does not find it and return before its own data has moved.
        const int key = os_enter_critical();
        ide_state.dma_state = ide_state.dma_state & ~IDE_DMA_IN_PROGRESS;
        os_sem_take(ide_state.dma_sem, OS_NO_WAIT);
        ide_out32(IDE_DMA_CONTROL, 0);
        ide_out32(IDE_DMA_COMMAND, 0);
        ide_wait(DMA_TIMEOUT_MS, [] {
            const uint32_t state = ide_in32(IDE_CHANNEL_STATUS);
            return (state & IDE_CHANNEL_READY) && !(state & IDE_CHANNEL_BUSY);
        });
        const uint8_t device_status = ide_in8(IDE_STATUS);
        const uint32_t dma_status = ide_in32(IDE_DMA_STATUS);
        ide_out32(IDE_DMA_STATUS, dma_status);
        os_exit_critical(key);
        kernel::printf("%s: dma did not complete in time ide_stat: 0x%lx, dev_stat 0x%x\n", name,
                       (unsigned long)dma_status, device_status);
        result = -1;
    }
    // The alternate status is read because, unlike the status register, it leaves a pending device
    // interrupt alone. A good command ends with BSY, DRQ and ERR all clear, so this also catches a
    // device that stopped halfway although the semaphore was given.
    const uint8_t status = ide_alt_status();
    if (status & (ATA_STATUS_BSY | ATA_STATUS_DRQ | ATA_STATUS_ERR)) {
        ide_trace("Error in the dma operation dev_stat: 0x%x\n", status);
        if (status & ATA_STATUS_ERR)
            ide_trace("Error reg : 0x%x\n", ide_in8(IDE_ERROR));
        result = -1;
    }
    if (ide_state.dma_state & IDE_DMA_FAILED)
        result = -1;
    ide_state.dma_state = 0;
    ide_out32(IDE_DMA_COMMAND, 0);
    return result;
}

/// The sectors of a request: a read of 0 is 256, a write of nothing is refused (0).
uint32_t request_sectors(uint32_t count, bool read)
{
    return count != 0 ? count : read ? MAX_SECTORS : 0;
}

// Common body of the DMA reads and writes by block number. It holds the semaphore over the whole
// request, so commands of other tasks do not come between its parts.
int transfer(ide_device *device, uint32_t lba, uint32_t count, void *buffer, bool read)
{
    if (!device || !ide_state.initialised)
        return -1;
    count = request_sectors(count, read);
    if (count == 0)
        return -1;
    os_wait_semaphore(ide_state.sem, OS_WAIT_FOREVER);
    if (ide_select(device->dev_no, 0) != 0) {
        os_signal_semaphore(ide_state.sem);
        return -1;
    }
    // Never more than 256 sectors a command, whatever the chip revision says.
    const uint32_t largest = ide_state.revision_flag ? MAX_SECTORS : UNFLAGGED_MAX_SECTORS;
    int result = 0;
    auto *bytes = static_cast<uint8_t *>(buffer);
    for (uint32_t done = 0; done < count;) {
        const uint32_t sectors = count - done < largest ? count - done : largest;
        // The selection made before the loop serves the first command; later ones select again,
        // which waits for the device to be ready for a new task file.
        if (done > 0 && ide_select(device->dev_no, 0) != 0) {
            result = -1;
            break;
        }
        ide_load_task_file(device, lba + done, sectors);
        // A failed command does not end the loop: the following sectors are still tried and the
        // result stays -1. With 300 sectors and a limit of 256, the commands cover sectors 0-255
        // and 256-299 of the request.
        if (ata_dma(sectors, bytes + done * SECTOR_BYTES, read, device->lba48) != 0)
            result = -1;
        done += sectors;
    }
    os_signal_semaphore(ide_state.sem);
    return result;
}

/// One DMA command by cylinder, head and sector. The chip revision's largest command is the
/// largest request: where the next command would start depends on the disk's geometry.
int chs_transfer(ide_device *device, uint16_t cylinder, uint8_t head, uint8_t sector, uint8_t count,
                 void *buffer, bool read)
{
    const uint32_t sectors = request_sectors(count, read);
    const uint32_t largest = ide_state.revision_flag ? MAX_SECTORS : UNFLAGGED_MAX_SECTORS;
    // The limit is applied after 0 has become 256, so a read with a count of 0 fails on a chip
    // revision limited to 128 sectors. The sector number is not checked here.
    if (!device || !ide_state.initialised || head > 15 || sectors == 0 || sectors > largest)
        return -1;
    os_wait_semaphore(ide_state.sem, OS_WAIT_FOREVER);
    int result = -1;
    if (ide_select(device->dev_no, 0) == 0) {
        ide_load_address(device, ide_address{true, 0, cylinder, head, sector}, sectors);
        result = ata_dma(sectors, buffer, read, false);
    }
    os_signal_semaphore(ide_state.sem);
    return result;
}

} // namespace

bool ide_extended(const ide_device *device, const ide_address &address)
{
    // Must agree with the registers ide_load_address() writes, since the command code sent
    // afterwards decides how the device reads them.
    return device->lba48 && !address.chs;
}

void ide_load_address(const ide_device *device, const ide_address &address, uint32_t count)
{
    if (!address.chs)
        return ide_load_task_file(device, address.lba, count);
    const uint8_t device_bit = device->dev_no ? ATA_DEVICE_SLAVE : 0;
    // The LBA bit stays clear, so the device takes the low four bits as a head. For cylinder 1,
    // head 15, sector 60 of device 0 the registers get 0x0F, 0, 1 and 60.
    ide_out8(IDE_DEVICE_HEAD, static_cast<uint8_t>(device_bit | address.head));
    ide_out8(IDE_LBA_HIGH, static_cast<uint8_t>(address.cylinder >> 8));
    ide_out8(IDE_LBA_MID, static_cast<uint8_t>(address.cylinder));
    ide_out8(IDE_LBA_LOW, address.sector);
    ide_out8(IDE_SECTOR_COUNT, static_cast<uint8_t>(count));
}

void ide_load_task_file(const ide_device *device, uint32_t lba, uint32_t count)
{
    const uint8_t device_bit = device->dev_no ? ATA_DEVICE_SLAVE : 0;
    if (!device->lba48) {
        // The 28-bit form keeps address bits 24-27 beside the device bit. A count of 256 is cut to
        // the byte 0, which the device reads as 256.
        ide_out8(IDE_DEVICE_HEAD,
                 static_cast<uint8_t>(device_bit | ATA_DEVICE_LBA | ((lba >> 24) & 0x0F)));
        ide_out8(IDE_LBA_HIGH, static_cast<uint8_t>(lba >> 16));
        ide_out8(IDE_LBA_MID, static_cast<uint8_t>(lba >> 8));
        ide_out8(IDE_LBA_LOW, static_cast<uint8_t>(lba));
        ide_out8(IDE_SECTOR_COUNT, static_cast<uint8_t>(count));
        return;
    }
    // The 48-bit form writes the address and count registers twice, and the device keeps the
    // earlier byte as the high half, so the high bytes must go first. LBA 0x12345678 puts 0x12 in
    // the low register, then 0x34, 0x56 and 0x78 in high, mid and low; a count of 256 is written
    // as 1, then 0.
    ide_out8(IDE_DEVICE_HEAD, static_cast<uint8_t>(device_bit | ATA_DEVICE_LBA));
    ide_out8(IDE_LBA_HIGH, 0);
    ide_out8(IDE_LBA_MID, 0);
    ide_out8(IDE_LBA_LOW, static_cast<uint8_t>(lba >> 24));
    ide_out8(IDE_LBA_HIGH, static_cast<uint8_t>(lba >> 16));
    ide_out8(IDE_LBA_MID, static_cast<uint8_t>(lba >> 8));
    ide_out8(IDE_LBA_LOW, static_cast<uint8_t>(lba));
    ide_out8(IDE_SECTOR_COUNT, static_cast<uint8_t>(count >> 8));
    ide_out8(IDE_SECTOR_COUNT, static_cast<uint8_t>(count));
}

int ide_connect_interrupt()
{
    // The table is made once and kept, so a later call reuses it.
    if (!prd_table) {
        auto *raw = static_cast<uint8_t *>(kernel::malloc(PRD_ENTRIES * IDE_PRD_ENTRY_BYTES + 31));
        if (!raw)
            return -1;
        // The 31 spare bytes leave room to round up to a multiple of 32: 0x1009 becomes 0x1028 and
        // then 0x1020.
        prd_table = pointer_to<uint8_t>((address_of(raw) + 31) & ~31u);
    }
    ide_out32(IDE_PRD_ADDRESS, address_of(prd_table));
    ide_trace("Ide_init: prd base addr %p\n", static_cast<void *>(prd_table));
    ide_trace("Ide_init: ide_sem: %p, ide_dma_sem: %p\n", pointer_to<void>(ide_state.sem),
              pointer_to<void>(ide_state.dma_sem));
    ide_out32(IDE_INT_ENABLE, IDE_ENABLE_ON);
    os_int_install(IDE_INT_LEVEL, ide_isr, 0);
    // The level is enabled last, when the table, the semaphores and the routine are in place.
    os_int_enable(IDE_INT_LEVEL, 0, 1);
    return 0;
}

int ata_dmaread(uint32_t count, void *buffer)
{
    // Without a device argument the command width comes from hdd, so the loaded task file must be
    // in the form that disk uses. The semaphore is not taken here; that is left to the caller.
    return ata_dma(count, buffer, true, hdd && hdd->lba48);
}

int ata_dmawrite(uint32_t count, void *buffer)
{
    return ata_dma(count, buffer, false, hdd && hdd->lba48);
}

int ATA_Read_DMA(ide_device *device, uint32_t lba, uint32_t count, void *buffer)
{
    return transfer(device, lba, count, buffer, true);
}

int ATA_Write_DMA(ide_device *device, uint32_t lba, uint32_t count, void *buffer)
{
    return transfer(device, lba, count, buffer, false);
}

int ata_read_dma_chs(ide_device *device, uint16_t cylinder, uint8_t head, uint8_t sector,
                     uint8_t count, void *buffer)
{
    return chs_transfer(device, cylinder, head, sector, count, buffer, true);
}

int ata_write_dma_chs(ide_device *device, uint16_t cylinder, uint8_t head, uint8_t sector,
                      uint8_t count, void *buffer)
{
    return chs_transfer(device, cylinder, head, sector, count, buffer, false);
}
