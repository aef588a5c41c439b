// The subtitle decoder's operating-system port.
#include "mw/subtitle/subt_port.h"

#include <algorithm>
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "platform/cpu/cpu.h"

namespace
{

struct semaphore_registry {
    subt_semaphore handles[SUBT_SEMAPHORE_MAX];
    int count;
};

semaphore_registry registry;
uint32_t memory_total;

/// Each block starts with its size, so that freeing it can count it off again.
constexpr size_t BLOCK_HEADER_BYTES = 8;

bool registered(subt_semaphore semaphore)
{
    return semaphore != 0 && std::find(registry.handles, registry.handles + registry.count,
                                       semaphore) != registry.handles + registry.count;
}

subt_semaphore add(subt_semaphore semaphore)
{
    if (semaphore == 0)
        return 0;
    // The registry is full only through a fault; a semaphore it cannot hold would make every later
    // operation on it fail, so it is refused like a failed allocation.
    if (registry.count == SUBT_SEMAPHORE_MAX) {
        os_report("subt_semaphore_create: too many semaphores\n");
        os_delete_semaphore(semaphore);
        return 0;
    }
    registry.handles[registry.count++] = semaphore;
    return semaphore;
}

} // namespace

subt_semaphore subt_semaphore_create(int count)
{
    return add(os_create_semaphore(count));
}

subt_semaphore subt_semaphore_create_fifo(int count)
{
    return add(os_create_semaphore_fifo(count));
}

int subt_semaphore_wait(subt_semaphore semaphore)
{
    if (!registered(semaphore)) {
        os_report("ERROR :: subt_semaphore_wait[%x]\n", semaphore);
        return -1;
    }
    if (const int error = os_sem_take(semaphore, -1)) {
        os_report("subt_semaphore_wait() error. %p, %x\n", pointer_to<void>(semaphore), error);
        return -1;
    }
    return 0;
}

int subt_semaphore_wait_timeout(subt_semaphore semaphore, const int32_t *ticks)
{
    if (!registered(semaphore)) {
        os_report("ERROR :: subt_semaphore_wait_timeout[%x]\n", semaphore);
        return -1;
    }
    const int32_t wait = ticks && *ticks >= 0 ? *ticks : -1;
    switch (const int error = os_sem_take(semaphore, wait)) {
    case 0:
        return 0;
    case -1: // timed out
    case -4: // not available without waiting
        return 1;
    default:
        os_report("subt_semaphore_wait_timeout() error. %p, %x\n", pointer_to<void>(semaphore),
                  error);
        return -1;
    }
}

void subt_semaphore_signal(subt_semaphore semaphore)
{
    if (!registered(semaphore)) {
        os_report("ERROR :: subt_semaphore_signal[%x]\n", semaphore);
        return;
    }
    os_signal_semaphore(semaphore);
}

void subt_semaphore_delete(subt_semaphore semaphore)
{
    if (!registered(semaphore)) {
        os_report("ERROR :: subt_semaphore_delete[%x]\n", semaphore);
        return;
    }
    subt_semaphore *end = registry.handles + registry.count;
    std::copy(std::find(registry.handles, end, semaphore) + 1, end,
              std::find(registry.handles, end, semaphore));
    --registry.count;
    os_delete_semaphore(semaphore);
}

int subt_semaphore_count()
{
    return registry.count;
}

void *memory_allocate(size_t bytes)
{
    const size_t block_bytes = bytes + BLOCK_HEADER_BYTES;
    if (block_bytes < bytes)
        return nullptr;
    auto *block = static_cast<uint8_t *>(kernel::malloc(block_bytes));
    if (!block)
        return nullptr;
    const uint32_t size = static_cast<uint32_t>(block_bytes);
    std::memcpy(block, &size, sizeof size);
    memory_total += size;
    return block + BLOCK_HEADER_BYTES;
}

void memory_deallocate(void *address)
{
    if (!address)
        return;
    uint8_t *block = static_cast<uint8_t *>(address) - BLOCK_HEADER_BYTES;
    uint32_t size = 0;
    std::memcpy(&size, block, sizeof size);
    memory_total -= size;
    kernel::free(block);
}

uint32_t subt_memory_total()
{
    return memory_total;
}

void subt_print_memory()
{
    kernel::printf("Subt Mem = 0x%08x\n", memory_total);
}

uint32_t subt_ticks_per_second()
{
    return 1000 / OS_TICK_MS;
}

uint32_t subt_time_now()
{
    return tickGet();
}

uint32_t subt_time_plus(uint32_t a, uint32_t b)
{
    return a + b;
}

uint32_t subt_time_minus(uint32_t a, uint32_t b)
{
    return a - b;
}

int subt_time_after(uint32_t a, uint32_t b)
{
    return b < a ? 1 : 0;
}

void subt_task_delay(uint32_t ticks)
{
    // Whole ticks of the kernel: the operating-system layer's sleep adds a tick to every sleep,
    // which would put an epoch's first page a tick or more behind its time at each pause.
    taskDelay(static_cast<int>(ticks));
}

int subt_get_stc(uint32_t *stc)
{
    if (!stc)
        return 1;
    mpeg_v_clock clock{};
    mpeg_v_hw_read_stc(&clock);
    *stc = (clock.high << 1) | (clock.bit0 & 1);
    return 0;
}
