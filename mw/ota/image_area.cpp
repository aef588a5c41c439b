// The software image area: the one write of a checked image, and the start-up look at a cut one.
#include "mw/ota/image_area.h"

#include <cstring>

#include "drv/common/os/os.h"
#include "drv/minta/flash/flash.h"
#include "mw/db/ota_block.h"
#include "mw/ota/ota.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr int WRITE_ATTEMPTS = 2;
constexpr int BLOCK_PAUSE_MS = 10;

// Flash is erased in whole blocks, so an area that began or ended inside one would take its
// neighbours' bytes with it.
static_assert(OTA_IMAGE_AREA_ADDRESS % FLASH_BLOCK_SIZE == 0 &&
              OTA_IMAGE_AREA_SIZE % FLASH_BLOCK_SIZE == 0);

os_sem_id write_lock = 0;

/// Made at the first write; preemption is off meanwhile, so two first writers make one.
os_sem_id lock()
{
    taskLock();
    if (write_lock == 0)
        write_lock = os_create_binary_semaphore();
    taskUnlock();
    return write_lock;
}

// Success needs both a good return value and a matching read-back of the full block, so `source`
// must hold FLASH_BLOCK_SIZE readable bytes. The second attempt erases and programs the block
// anew.
bool write_block(uint32_t address, const uint8_t *source)
{
    for (int attempt = 0; attempt < WRITE_ATTEMPTS; ++attempt) {
        if (flash_write_block(address, source) == 0 &&
            std::memcmp(pointer_to(address), source, FLASH_BLOCK_SIZE) == 0)
            return true;
    }
    kernel::printf("ERROR: the image block at 0x%08x cannot be written\n", address);
    return false;
}

int write_blocks(const uint8_t *image, uint32_t length, uint8_t *last, ota_image_progress progress)
{
    // Rounds up: 65537 bytes make two blocks of 65536.
    const uint32_t total = (length + FLASH_BLOCK_SIZE - 1) / FLASH_BLOCK_SIZE;
    for (uint32_t k = 0; k < total; ++k) {
        const uint32_t offset = k * FLASH_BLOCK_SIZE;
        const uint8_t *source = image + offset;
        // The image may end inside its last block, so the rest is copied to the spare buffer and
        // filled up there; otherwise the write would read past the image's end.
        if (length - offset < FLASH_BLOCK_SIZE) {
            std::memcpy(last, source, length - offset);
            std::memset(last + (length - offset), 0, FLASH_BLOCK_SIZE - (length - offset));
            source = last;
        }
        if (progress != nullptr)
            progress(k + 1, total);
        if (!write_block(OTA_IMAGE_AREA_ADDRESS + offset, source))
            return OTA_IMAGE_FLASH_FAILED;
        os_delay(BLOCK_PAUSE_MS);
    }
    return OTA_IMAGE_WRITTEN;
}

} // namespace

int ota_image_write(const uint8_t *image, uint32_t length, uint16_t sw_version,
                    uint16_t sw_version2, ota_image_progress progress)
{
    if (length == 0 || length > OTA_IMAGE_AREA_SIZE)
        return OTA_IMAGE_BAD_SIZE;
    const os_sem_id guard = lock();
    os_wait_semaphore(guard, OS_WAIT_FOREVER);
    // Taken before the flag is set, so that a lack of memory does not mark an untouched area as
    // half written.
    auto *last = static_cast<uint8_t *>(kernel::malloc(FLASH_BLOCK_SIZE));
    int result = OTA_IMAGE_NO_MEMORY;
    if (last != nullptr) {
        // Set before the first erase, so a power cut at any point of the block writes is found at
        // the next start.
        ota_set_write_flag(OTA_WRITE_FLAG_WRITING);
        result = write_blocks(image, length, last, progress);
        kernel::free(last);
        if (result == OTA_IMAGE_WRITTEN) {
            // Reached just after every block has been read back correctly. On a failure the flag
            // stays, and the start-up look then treats the image as cut.
            ota_set_write_flag(0);
            ota_set_sw_version(sw_version);
            ota_set_sw_version2(sw_version2);
        }
    }
    os_signal_semaphore(guard);
    return result;
}

bool ota_image_check_cut_write()
{
    uint8_t write_flag = 0;
    ota_get_info(nullptr, nullptr, nullptr, nullptr, nullptr, &write_flag, nullptr, nullptr,
                 nullptr, nullptr);
    // Another non-zero flag value does not count as a cut write.
    if (write_flag != OTA_WRITE_FLAG_WRITING)
        return false;
    kernel::printf("ota image incomplete, write flag 0x%02x\n", write_flag);
    ota_version_clear();
    ota_set_return_value(OTA_RESULT_IMAGE_INVALID);
    return true;
}

uint16_t ota_image_note_own_version()
{
    // Erased flash reads 0xFF, so the area counts as blank when its first 256 bytes are all 0xFF;
    // the loop ends at the first other byte.
    constexpr uint32_t LOOKED_AT = 256;
    uint8_t write_flag = 0;
    uint16_t version = 0;
    ota_get_info(nullptr, nullptr, &version, nullptr, nullptr, &write_flag, nullptr, nullptr,
                 nullptr, nullptr);
    const uint8_t *area = pointer_to(OTA_IMAGE_AREA_ADDRESS);
    bool blank = true;
    for (uint32_t i = 0; i < LOOKED_AT && blank; ++i)
        blank = area[i] == 0xFF;
    // If any of these conditions fails, the own version stays as it was and is returned unchanged.
    if (write_flag == 0 && !blank && version != 0 && version == ota_get_sw_version2())
        ota_set_own_sw_version(version);
    return ota_own_sw_version();
}
