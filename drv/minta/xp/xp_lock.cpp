// The driver lock of each demultiplexer core.
#include "drv/minta/xp/xp_lock.h"

#include "drv/common/os/os.h"

namespace
{

struct recursive_lock {
    os_sem_id semaphore;
    os_task_id owner; ///< means nothing while the depth is 0
    uint16_t depth;
};

recursive_lock locks[XP_CORE_COUNT];

} // namespace

int xp_lock_init(uint16_t xp)
{
    if (xp >= XP_CORE_COUNT)
        return XP_ERR_BAD_CORE;
    locks[xp] = {os_create_semaphore(1), 0, 0};
    return locks[xp].semaphore ? 0 : XP_ERR_INTERNAL;
}

void xp_lock(uint16_t xp)
{
    if (xp >= XP_CORE_COUNT)
        return;
    recursive_lock &lock = locks[xp];
    const os_task_id self = os_get_task_id();
    if (lock.depth == 0 || lock.owner != self) {
        os_wait_semaphore(lock.semaphore, OS_WAIT_FOREVER);
        lock.owner = self;
    }
    ++lock.depth;
}

void xp_unlock(uint16_t xp)
{
    if (xp < XP_CORE_COUNT && --locks[xp].depth == 0)
        os_signal_semaphore(locks[xp].semaphore);
}
