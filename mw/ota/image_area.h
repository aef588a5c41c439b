// The software image area of the program flash, which the loader starts the downloaded software
// from: its one write routine, for the carousel and the USB download, and the start-up look at
// a write that power cut short.
//
// Flash blocks from 0x7FE00000: 0 the boot header, 1 the loader (neither ever written here), 2-23
// the image area, then the database's backup and tables. The OTA settings block's write flag is
// 0x33 while the area is being written and 0 once an image is whole in it.
#pragma once

#include <cstdint>

constexpr uint32_t OTA_IMAGE_AREA_ADDRESS = 0x7FE20000;
constexpr uint32_t OTA_IMAGE_AREA_END = 0x7FF80000; ///< the database backup's first byte
constexpr uint32_t OTA_IMAGE_AREA_SIZE = OTA_IMAGE_AREA_END - OTA_IMAGE_AREA_ADDRESS;
static_assert(OTA_IMAGE_AREA_SIZE == 1'441'792);

/// The write flag while the area is being written.
constexpr uint8_t OTA_WRITE_FLAG_WRITING = 0x33;
/// The OTA return value and check result of an image that is not whole or not valid.
constexpr uint8_t OTA_RESULT_IMAGE_INVALID = 0x25;

// The results of ota_image_write().
constexpr int OTA_IMAGE_WRITTEN = 0;
constexpr int OTA_IMAGE_BAD_SIZE = 1;     ///< empty or larger than the area: nothing touched
constexpr int OTA_IMAGE_NO_MEMORY = 2;    ///< nothing touched
constexpr int OTA_IMAGE_FLASH_FAILED = 3; ///< a block still differs after a second write

/// Told before each block is written: `written` 1 ... `total`.
using ota_image_progress = void (*)(uint32_t written, uint32_t total);

/// Writes a checked image of `length` bytes into the area from its first block, the last block
/// filled up with zeros, 10 ms between blocks: the write flag 0x33 first, each block erased,
/// programmed and read back, once more when it differs; then the flag 0 and `sw_version` and
/// `sw_version2` stored. A failed block leaves the flag at 0x33 and the versions as they were.
/// One caller at a time: a second one waits. Task level; blocks for about a second per block while
/// the erase lasts. `progress` may be null.
int ota_image_write(const uint8_t *image, uint32_t length, uint16_t sw_version,
                    uint16_t sw_version2, ota_image_progress progress);

/// At start-up, after the settings are loaded: a write flag still 0x33 means a write was cut
/// short. Then it prints so, clears the stored software version (the next check fetches the
/// image again) and sets the return value 0x25; the flag stays until a write completes. Returns
/// whether it found a cut write.
bool ota_image_check_cut_write();

/// At start-up, after the cut-write look: when the area holds an image that a completed write left
/// (the write flag 0, the area's first bytes not blank) and the two stored version words agree and
/// are not 0, the receiver runs that image: its version becomes the program's own
/// (ota_own_sw_version), as the loader would start it. Returns the own version.
uint16_t ota_image_note_own_version();
