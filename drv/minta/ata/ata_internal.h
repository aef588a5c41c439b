// What the ATA driver's files share: register access, waits and the driver's state.
#pragma once

#include <cstdint>

#include "drv/common/os/os.h"
#include "drv/minta/sys/timebase.h"
#include "platform/chip_regs/ide.h"
#include "platform/cpu/cpu.h"

/// ide_dma_state bits.
enum : uint32_t {
    IDE_DMA_IN_PROGRESS = 1,
    IDE_DMA_READING = 2,
    IDE_DMA_WRITING = 4,
    IDE_DMA_FAILED = 8,
};

struct ide_driver_state {
    int device_count;
    bool initialised;
    bool revision_flag; ///< the chip revision takes 256 sectors a command
    volatile uint32_t dma_state;
    os_sem_id sem;     ///< one command at a time
    os_sem_id dma_sem; ///< given by the interrupt routine when a transfer ends
};

extern ide_driver_state ide_state;

/// The driver's trace lines, on the console while `ide_debug` is not 0.
[[gnu::format(printf, 1, 2)]] void ide_trace(const char *format, ...);

inline uint8_t ide_in8(uint32_t offset)
{
    return sysIn8(IDE_BASE + offset);
}
inline void ide_out8(uint32_t offset, uint8_t value)
{
    sysOut8(IDE_BASE + offset, value);
}
inline uint32_t ide_in32(uint32_t offset)
{
    return sysIn32(IDE_BASE + offset);
}
inline void ide_out32(uint32_t offset, uint32_t value)
{
    sysOut32(IDE_BASE + offset, value);
}
inline uint8_t ide_alt_status()
{
    return ide_in8(IDE_ALT_STATUS);
}
inline uint16_t ide_swap16(uint16_t word)
{
    return static_cast<uint16_t>(word << 8 | word >> 8);
}

/// The time base, in counts.
uint64_t ide_now();
void ide_delay_ns(uint32_t ns);
void ide_delay_us(uint32_t us);
void ide_delay_ms(uint32_t ms);

/// Polls `done` until it holds or `ms` have passed; true when it held. `done` reads one register,
/// which it leaves as it was: the rounds that would find it the same pass at once (sys_poll_pause).
template <typename Done>
bool ide_wait(uint32_t ms, Done done)
{
    const uint64_t start = ide_now();
    const uint64_t limit = uint64_t{ms} * (SYS_TIMEBASE_HZ / 1000);
    uint32_t round = 0;
    while (!done()) {
        const uint64_t now = ide_now();
        if (now - start > limit)
            return done();
        sys_poll_pause_counts(start, now, &round, limit + 1, 1);
    }
    return true;
}

inline bool ide_wait_not_busy(uint32_t ms)
{
    return ide_wait(ms, [] { return !(ide_alt_status() & ATA_STATUS_BSY); });
}

/// Reads a block of 256 words as IDENTIFY does: true when all arrived.
bool ide_read_identify_words(uint16_t *words);
/// Sets a record's three modes from its IDENTIFY words.
void ide_set_modes(struct ide_device *device, const uint16_t *words);
/// Loads the task file of a transfer (28-bit or 48-bit); `count` 256 is written as 0 / 1,0.
void ide_load_task_file(const struct ide_device *device, uint32_t lba, uint32_t count);

/// Where a transfer starts: a block, or a cylinder, head (0-15) and sector (from 1), which only the
/// 28-bit commands take.
struct ide_address {
    bool chs;
    uint32_t lba;
    uint16_t cylinder;
    uint8_t head;
    uint8_t sector;
};
/// Loads the task file of either address; a cylinder, head and sector with the LBA bit clear.
void ide_load_address(const struct ide_device *device, const ide_address &address, uint32_t count);
/// Whether a transfer to `address` uses the 48-bit commands.
bool ide_extended(const struct ide_device *device, const ide_address &address);
/// Makes the PRD table, points the controller at it and connects the interrupt routine
/// (start-up, last; the semaphores are traced); -1 without memory.
int ide_connect_interrupt();
