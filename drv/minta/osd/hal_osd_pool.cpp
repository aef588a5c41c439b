// The OSD planes' memory pools: first fit from the end of a block, address-ordered release with
// merging.
#include "drv/common/util/endian.h"
#include "drv/minta/osd/hal_osd.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

// Carves each plane's chip memory into blocks that carry their own headers and are found through
// one circular free list, which starts and ends at the pool record. Setup must run first: it links
// the single free block to the record and makes the semaphore that allocation and release share.
// Allocation cuts from the end of a free block and moves the rover, while release walks from the
// record to keep address order and joins neighbours.
constexpr uint32_t HEADER_BYTES = 8;
constexpr uint32_t SLACK_BYTES = 12;  ///< a header and the rounding of the size
constexpr uint32_t SMALLEST_REST = 8; ///< a rest this small cannot hold a free block

/// The pool record heads its own free list, as a block of size 0.
uint32_t next_of(hal_osd_pool *pool, uint32_t block)
{
    return block == address_of(pool) ? pool->first_free : be32(pointer_to(block));
}

uint32_t size_of(hal_osd_pool *pool, uint32_t block)
{
    return block == address_of(pool) ? 0 : be32(pointer_to(block + 4));
}

void set_next(hal_osd_pool *pool, uint32_t block, uint32_t next)
{
    if (block == address_of(pool))
        pool->first_free = next;
    else
        put_be32(pointer_to(block), next);
}

// Has no case for the record, so a caller must rule out the list head first.
void set_size(uint32_t block, uint32_t size)
{
    put_be32(pointer_to(block + 4), size);
}

} // namespace

int hal_osd_pool_setup(hal_osd_pool *pool, uint32_t base, uint32_t size, uint32_t make_lock)
{
    // Wraps for a size under 4, but the test below returns before the value is used.
    const uint32_t usable = (size & ~3u) - 4;
    if ((size & ~3u) < 4 + 32)
        return -1;
    if (make_lock) {
        pool->semaphore = os_create_semaphore(1);
        if (!pool->semaphore)
            return -1;
    }
    const uint32_t block = (base & ~3u) + 4;
    set_next(pool, block, address_of(pool));
    set_size(block, usable);
    pool->capacity = pool->free_bytes = usable;
    pool->head_size = 0;
    pool->first_free = block;
    pool->rover = address_of(pool);
    return 0;
}

uint32_t hal_osd_pool_alloc(hal_osd_pool *pool, uint32_t bytes)
{
    if (bytes == 0)
        return 0;
    // A multiple of 4 with room for the header: 100 and 103 both give 112, of which 104 are left
    // for the caller.
    uint32_t need = (bytes & ~3u) + SLACK_BYTES;
    os_wait_semaphore(pool->semaphore, -1);
    uint32_t previous = pool->rover;
    for (uint32_t block = next_of(pool, previous);;
         previous = block, block = next_of(pool, block)) {
        const uint32_t size = size_of(pool, block);
        if (size >= need) {
            uint32_t allocation;
            if (size - need <= SMALLEST_REST) {
                // The whole block is taken and recorded, so that its release gives all of it back.
                set_next(pool, previous, next_of(pool, block));
                need = size;
                allocation = block;
            } else {
                // The low part keeps its address and link, so the list needs no change.
                set_size(block, size - need);
                allocation = block + size - need;
            }
            // The predecessor is still on the list even when the block itself was taken off it.
            pool->rover = previous;
            put_be32(pointer_to(allocation), allocation);
            set_size(allocation, need);
            pool->free_bytes -= need;
            os_signal_semaphore(pool->semaphore);
            return allocation + HEADER_BYTES;
        }
        // The rover is examined last, after one full circle.
        if (block == pool->rover)
            break;
    }
    os_signal_semaphore(pool->semaphore);
    return 0;
}

int hal_osd_pool_free(hal_osd_pool *pool, uint32_t address)
{
    if (address == 0)
        return 0;
    const uint32_t header = address - HEADER_BYTES;
    if (be32(pointer_to(header)) != header) {
        kernel::printf("hal_osd_pool_free: 0x%08x is not an allocated block\n", unsigned(address));
        return -1;
    }
    os_wait_semaphore(pool->semaphore, -1);
    pool->free_bytes += size_of(pool, header);
    const uint32_t head = address_of(pool);
    uint32_t previous = head;
    while (next_of(pool, previous) != head && next_of(pool, previous) < header)
        previous = next_of(pool, previous);
    const uint32_t next = next_of(pool, previous);

    uint32_t merged = header;
    // The record is no neighbour in chip memory, so it must not be merged.
    if (previous != head && previous + size_of(pool, previous) == header) {
        set_size(previous, size_of(pool, previous) + size_of(pool, header));
        merged = previous;
    } else {
        set_next(pool, previous, header);
    }
    if (next != head && merged + size_of(pool, merged) == next) {
        set_size(merged, size_of(pool, merged) + size_of(pool, next));
        set_next(pool, merged, next_of(pool, next));
        // The absorbed block is off the list; a rover left on it would start the next search from
        // a stale header.
        if (pool->rover == next)
            pool->rover = merged;
    } else {
        set_next(pool, merged, next);
    }
    os_signal_semaphore(pool->semaphore);
    return 0;
}
