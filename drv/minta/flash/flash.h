// The driver of the board's 16-bit NOR flash: a default device that ends at 0x80000000 and an
// optional extended device directly below it.
//
// Flash is read as plain memory. Bit 31 of every address given here is ignored. Task level.
#pragma once

#include <cstdint>

constexpr uint32_t FLASH_BLOCK_SIZE = 0x10000;

constexpr int FLASH_DEFAULT_DEVICE = 0;
constexpr int FLASH_EXTENDED_DEVICE = 1;
/// The base of an absent device.
constexpr uint32_t FLASH_NO_BASE = 0xFFFFFFFF;

// The failures of a block write.
constexpr int FLASH_ERROR_ADDRESS = -1; ///< below the flash, or not the start of a block
constexpr int FLASH_ERROR_ERASE = 1;
constexpr int FLASH_ERROR_PROGRAM = 2;
constexpr int FLASH_ERROR_BLOCK = 8; ///< the device has no such block

/// Detects both devices; may be called again. 0, or -1 when one is of an unknown type.
int flash_init();

/// Erases the block that starts at `address` and programs it with FLASH_BLOCK_SIZE bytes of RAM.
/// Every interrupt is off meanwhile, so the whole system stands still. Returns 0, or prints and
/// returns a FLASH_ERROR_ code; after a failed erase or programming the block holds anything.
int flash_write_block(uint32_t address, const void *source);

/// The address of the device's first byte, or FLASH_NO_BASE; 0 for a device of an unknown type.
uint32_t flash_get_base(int device);

/// Prints what flash_init() found.
void flash_show_info();
/// Reads a device id at `address` and prints it.
void flash_probe(uint32_t address);

// ---- The steps behind flash_write_block(). The last two expect interrupts to be off.

int drv_flash_write_block(uint32_t address, const void *source);
/// Erases the sector that contains `address`. 0 or -1.
int zflash_send_erase_command(uint32_t address);
/// Programs `count` 16-bit words. Returns how many succeeded, or -1 for an address below the flash.
int zflash_write_data16(uint32_t address, int count, const void *source);
