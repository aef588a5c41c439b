// The ATA driver: the IDE controller and the disk behind it.
//
// Every routine returns 0 on success and -1 on failure unless it says otherwise. A device argument
// is a record of `ide_devices` (in practice `hdd`); a null one fails at once with -1. Waits are
// busy waits on the processor's time base, bounded as each routine says. The DMA transfers and the
// power commands take `ide_sem` (one command at a time) and may be called from any task; the
// start-up, reset, identify and ATAPI routines run without it, at start-up or from the console.
#pragma once

#include <cstdint>

/// The record of one device position.
struct ide_device {
    uint8_t dev_no;         ///< 0 master, 1 slave
    uint8_t dev_type;       ///< IDE_DEV_
    uint32_t total_blocks;  ///< 512-byte sectors; 0xFFFFFFFF when the disk has more than 2^32
    int32_t pio_mode;       ///< 2-4
    int32_t mdma_mode;      ///< 0-2, or -1
    int32_t udma_mode;      ///< 0-4, or -1 (traced only)
    uint32_t lba48;         ///< 1: the 48-bit address feature set
    uint32_t major_version; ///< IDENTIFY word 80
    char model_num[41];     ///< IDENTIFY words 27-46 up to the first blank
};

enum : uint8_t { IDE_DEV_NONE = 0, IDE_DEV_ATA = 1, IDE_DEV_ATAPI = 2 };

/// Both positions, cleared by Ide_reset().
extern ide_device ide_devices[2];
/// The ATA disk in use, or null when none answered. Fixed after start-up.
extern ide_device *hdd;
/// The driver's trace lines (start-up, detection, identify, failed waits) while not 0; 0 at boot.
extern uint8_t ide_debug;

/// Starts the controller and finds the devices (at most about 40 s with a stuck device). 0 when at
/// least one device answered, also when already started; -1 otherwise, with no semaphores left.
int Ide_init();
/// Resets the bus's devices and fills the records and `hdd`. The number of devices found, 0 on a
/// time-out.
int Ide_reset();
/// Selects device 0 or 1; flags bit 0: DRDY is not required. Up to 4 s.
int ide_select(int dev_no, int flags);
/// IDENTIFY DEVICE into `buffer` (256 words in ATA order) or a buffer of its own; fills the record.
int ATA_identify(ide_device *device, uint16_t *buffer);

/// Sector transfers by DMA. `buffer` starts on a 16-byte boundary; the caller flushes the data
/// cache before a write and invalidates it after a read. No command moves more than 256 sectors
/// (128 on chip revisions without the flag). Each command waits up to 2000 ms.
int ATA_Read_DMA(ide_device *device, uint32_t lba, uint32_t count, void *buffer);
int ATA_Write_DMA(ide_device *device, uint32_t lba, uint32_t count, void *buffer);
/// One DMA command whose task file is loaded; a count of 0 means 256.
int ata_dmaread(uint32_t count, void *buffer);
int ata_dmawrite(uint32_t count, void *buffer);

/// 1 standby, 2 idle, 3 active or idle, 0xFF any other answer; -1 on failure. Up to 4 s.
int ATA_Check_Power_mode(ide_device *device);
// The power commands return at once: the drive carries them out on its own.
int ATA_Idle_Immediate(ide_device *device);
/// `timer`: the standby timer code (0 off, 1-240 x 5 s, 241-251 x 30 min, ...).
int ATA_Idle(ide_device *device, uint8_t timer);
int ATA_Standby(ide_device *device);
int ATA_Standby_Immediate(ide_device *device);
int ATA_Sleep(ide_device *device);

/// DEVICE RESET and IDENTIFY PACKET DEVICE of device 0 or 1.
int ATAPI_Soft_Reset(int dev_no);
int ATAPI_Identify_Device(int dev_no, uint16_t *buffer);

/// PIO transfers (no caller in the system).
int ata_read_pio(ide_device *device, uint32_t lba, uint32_t count, void *buffer);
int ata_write_pio(ide_device *device, uint32_t lba, uint32_t count, const void *buffer);

/// The same by cylinder, head (0-15) and sector (from 1) under the disk's current geometry (no
/// caller in the system). A count of 0 is 256, except that a DMA write of nothing is refused; a DMA
/// request is one command, so it fails above 128 sectors on chip revisions that take no more.
int ata_read_pio_chs(ide_device *device, uint16_t cylinder, uint8_t head, uint8_t sector,
                     uint8_t count, void *buffer);
int ata_write_pio_chs(ide_device *device, uint16_t cylinder, uint8_t head, uint8_t sector,
                      uint8_t count, const void *buffer);
int ata_read_dma_chs(ide_device *device, uint16_t cylinder, uint8_t head, uint8_t sector,
                     uint8_t count, void *buffer);
int ata_write_dma_chs(ide_device *device, uint16_t cylinder, uint8_t head, uint8_t sector,
                      uint8_t count, void *buffer);

/// Console: print "hdd->lba48 : %d(IDE_SEC_CNT:%d)\n" and read or write the sector count register.
int ide_get_sector_count();
void ide_set_sector_count(int value);

/// The LBA in the task file (28 bits), as the failed sector of the last command.
uint32_t ide_task_file_lba();
