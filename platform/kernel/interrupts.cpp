// Kernel calls for interrupts and caches.
#include "platform/kernel/state.h"

using namespace sim;

namespace
{

bool is_level(int level)
{
    // The cast turns a negative level into a huge number, so one comparison refuses both ends: -1
    // becomes 4294967295.
    return static_cast<unsigned>(level) < UIC_LEVEL_COUNT;
}

int set_enabled(int level, bool enabled)
{
    Kernel::State &k = enter_kernel();
    if (!is_level(level))
        return status_of(KERR_INVALID_ARGUMENT);
    Bus &bus = k.cpu.bus();
    // Read, change and write back, so that the enable bits of the other levels stay as they are.
    const uint32_t others = bus.dcr_read(UIC_ENABLE) & ~uic_bit(level);
    bus.dcr_write(UIC_ENABLE, enabled ? others | uic_bit(level) : others);
    k.cpu.step(0);
    return OK;
}

} // namespace

int intConnect(int level, IntRoutine routine, uint32_t parameter)
{
    Scheduler &scheduler = enter_kernel().scheduler;
    if (!is_level(level) || !routine)
        return status_of(KERR_INVALID_ARGUMENT);
    // Replaces whatever was connected before; the level still needs intEnable().
    scheduler.vectors[level] = {routine, parameter};
    return OK;
}

int intEnable(int level)
{
    return set_enabled(level, true);
}

int intDisable(int level)
{
    return set_enabled(level, false);
}

int intLock()
{
    Processor &cpu = enter_kernel().cpu;
    const uint32_t msr = cpu.msr();
    cpu.set_msr(msr & ~MSR_EE);
    // The key is only the earlier MSR_EE bit. A nested lock gets 0, so its intUnlock() sets
    // nothing and interrupts stay locked until the outer key is given back.
    return static_cast<int>(msr & MSR_EE);
}

void intUnlock(int key)
{
    Processor &cpu = running_kernel->cpu;
    cpu.set_msr(cpu.msr() | (key & MSR_EE));
    enter_kernel();
}

bool intContext()
{
    return running_kernel->scheduler.in_interrupt();
}

int cacheFlush(const void *, size_t)
{
    // The range is ignored, so a null address or zero length also returns OK.
    enter_kernel();
    return OK;
}

int cacheInvalidate(const void *, size_t)
{
    enter_kernel();
    return OK;
}
