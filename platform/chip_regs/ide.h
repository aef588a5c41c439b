// Register map of the IDE controller: its own 32-bit registers and the ATA task file behind it.
#pragma once

#include <cstdint>

constexpr uint32_t IDE_BASE = 0x400F0000;
constexpr uint32_t IDE_SIZE = 0x200;
constexpr unsigned IDE_INT_LEVEL = 6;

// ---- Controller registers (32-bit)
constexpr uint32_t IDE_INT_ENABLE = 0x004;     ///< bit 31: the interrupt output is enabled
constexpr uint32_t IDE_CHANNEL_ENABLE = 0x008; ///< bit 31: the channel runs
constexpr uint32_t IDE_PIO_TIMING0 = 0x100;
constexpr uint32_t IDE_PIO_TIMING1 = 0x104;
constexpr uint32_t IDE_CONFIG = 0x108;
constexpr uint32_t IDE_DMA_TIMING0 = 0x114;
constexpr uint32_t IDE_DMA_TIMING1 = 0x11C;
constexpr uint32_t IDE_BUS_CONTROL = 0x120;
constexpr uint32_t IDE_DMA_STATUS = 0x124; ///< write 1 to clear
constexpr uint32_t IDE_DMA_COMMAND = 0x128;
constexpr uint32_t IDE_CHANNEL_STATUS = 0x12C; ///< read-only (C0S1)
constexpr uint32_t IDE_DMA_CONTROL = 0x140;
constexpr uint32_t IDE_PRD_ADDRESS = 0x144;

constexpr uint32_t IDE_ENABLE_ON = 0x80000000;
constexpr uint32_t IDE_CONFIG_DEFAULT = 0x06000000;
constexpr uint32_t IDE_BUS_RESET = 0x80000000;         ///< bus control: hardware reset while set
constexpr uint32_t IDE_BUS_SLOW_MASTER = 0x10000000;   ///< bus control: device 0 has the slower PIO
constexpr uint32_t IDE_DMA_STATUS_DEVICE = 0x80000000; ///< the device requests an interrupt
constexpr uint32_t IDE_DMA_STATUS_DONE = 0x10000000;   ///< the transfer has finished
constexpr uint32_t IDE_DMA_START = 0x90000000;         ///< DMA command: start; 0 stops
constexpr uint32_t IDE_CHANNEL_BUSY = 0x80000000;      ///< C0S1: a transfer runs
constexpr uint32_t IDE_CHANNEL_READY = 0x10000000;     ///< C0S1: the channel takes a transfer
constexpr uint32_t IDE_DMA_TO_MEMORY = 0x01000000;     ///< DMA control: device to memory
constexpr uint32_t IDE_DMA_FROM_MEMORY = 0x09000000;   ///< DMA control: memory to device

/// A timing register's word from its four fields.
constexpr uint32_t ide_timing_word(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3)
{
    return b0 << 27 | b1 << 20 | b2 << 13 | b3 << 9;
}

/// An entry of the physical-region-descriptor table: two big-endian words, the address and the
/// byte count (bits 1-15, 0 meaning 65536) with the end mark.
constexpr uint32_t IDE_PRD_ENTRY_BYTES = 8;
constexpr uint32_t IDE_PRD_COUNT_MASK = 0xFFFE;
constexpr uint32_t IDE_PRD_LAST = 0x80000000;
constexpr uint32_t IDE_PRD_MAX_BYTES = 65536;

// ---- ATA task file (8-bit; the data register is 16-bit and reads with its bytes swapped)
constexpr uint32_t IDE_ALT_STATUS = 0x1F6; ///< read: alternate status; write: device control
constexpr uint32_t IDE_DEVICE_CONTROL = 0x1F6;
constexpr uint32_t IDE_DATA = 0x1F8;
constexpr uint32_t IDE_ERROR = 0x1F9; ///< read: error; write: features
constexpr uint32_t IDE_FEATURES = 0x1F9;
constexpr uint32_t IDE_SECTOR_COUNT = 0x1FA;
constexpr uint32_t IDE_LBA_LOW = 0x1FB;  ///< sector number
constexpr uint32_t IDE_LBA_MID = 0x1FC;  ///< cylinder low
constexpr uint32_t IDE_LBA_HIGH = 0x1FD; ///< cylinder high
constexpr uint32_t IDE_DEVICE_HEAD = 0x1FE;
constexpr uint32_t IDE_STATUS = 0x1FF; ///< read: status; write: command
constexpr uint32_t IDE_COMMAND = 0x1FF;

constexpr uint8_t ATA_STATUS_BSY = 0x80;
constexpr uint8_t ATA_STATUS_DRDY = 0x40;
constexpr uint8_t ATA_STATUS_DRQ = 0x08;
constexpr uint8_t ATA_STATUS_ERR = 0x01;

constexpr uint8_t ATA_DEVICE_SLAVE = 0x10;
constexpr uint8_t ATA_DEVICE_LBA = 0x40;
constexpr uint8_t ATA_CONTROL_SRST = 0x04;
constexpr uint8_t ATA_CONTROL_NIEN = 0x02;

constexpr uint8_t ATA_ERROR_ABRT = 0x04;
constexpr uint8_t ATA_ERROR_IDNF = 0x10;
constexpr uint8_t ATA_ERROR_UNC = 0x40;

// ---- ATA commands
constexpr uint8_t ATA_DEVICE_RESET = 0x08;
constexpr uint8_t ATA_READ_SECTORS = 0x20;
constexpr uint8_t ATA_READ_SECTORS_EXT = 0x24;
constexpr uint8_t ATA_READ_DMA_EXT = 0x25;
constexpr uint8_t ATA_WRITE_SECTORS = 0x30;
constexpr uint8_t ATA_WRITE_SECTORS_EXT = 0x34;
constexpr uint8_t ATA_WRITE_DMA_EXT = 0x35;
constexpr uint8_t ATA_CHECK_POWER_MODE = 0x98;
constexpr uint8_t ATA_IDENTIFY_PACKET_DEVICE = 0xA1;
constexpr uint8_t ATA_READ_DMA = 0xC8;
constexpr uint8_t ATA_WRITE_DMA = 0xCA;
constexpr uint8_t ATA_STANDBY_IMMEDIATE = 0xE0;
constexpr uint8_t ATA_IDLE_IMMEDIATE = 0xE1;
constexpr uint8_t ATA_STANDBY = 0xE2;
constexpr uint8_t ATA_IDLE = 0xE3;
constexpr uint8_t ATA_CHECK_POWER_MODE_OLD = 0xE5;
constexpr uint8_t ATA_SLEEP = 0xE6;
constexpr uint8_t ATA_IDENTIFY_DEVICE = 0xEC;

/// CHECK POWER MODE answers, in the sector count.
constexpr uint8_t ATA_POWER_STANDBY = 0x00;
constexpr uint8_t ATA_POWER_IDLE = 0x80;
constexpr uint8_t ATA_POWER_ACTIVE = 0xFF;

/// The processor version register, whose value tells the chip revision.
constexpr uint32_t SPR_PVR = 0x11F;
/// The storage guarded register, one bit per 128 MB region.
constexpr uint32_t SPR_SGR = 0x3B9;
constexpr uint32_t SGR_REGION_0x40000000 = 0x00800000;
