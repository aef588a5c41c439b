// The processor's time base: elapsed time and busy-waits.
#include "drv/minta/sys/timebase.h"

#include "platform/cpu/cpu.h"

namespace
{

/// 27,027: the count's length is first cut to a whole 37 ns.
constexpr uint32_t COUNTS_PER_MS = 1'000'000 / (1'000'000'000 / SYS_TIMEBASE_HZ);
constexpr uint32_t COUNTS_PER_US = SYS_TIMEBASE_HZ / 1'000'000;

uint32_t elapsed_units(const i64_hl *now, const i64_hl *start, uint32_t counts_per_unit)
{
    const uint32_t high = now->high - start->high - (start->low > now->low ? 1 : 0);
    const uint32_t low = now->low - start->low;
    return 0xFFFFFFFF / counts_per_unit * high + low / counts_per_unit;
}

} // namespace

uint32_t sys_get_timebase_hz()
{
    return SYS_TIMEBASE_HZ;
}

void sys_read_timebase(i64_hl *now)
{
    do {
        now->high = sysTimeBaseUpperGet();
        now->low = sysTimeBaseLowerGet();
    } while (sysTimeBaseUpperGet() != now->high);
}

uint32_t sys_elapsed_ms(const i64_hl *now, const i64_hl *start)
{
    return elapsed_units(now, start, COUNTS_PER_MS);
}

uint32_t sys_elapsed_us(const i64_hl *now, const i64_hl *start)
{
    return elapsed_units(now, start, COUNTS_PER_US);
}

uint32_t sys_delay_ms(uint32_t ms)
{
    i64_hl start;
    sys_read_timebase(&start);
    for (;;) {
        i64_hl now;
        sys_read_timebase(&now);
        const uint32_t elapsed = sys_elapsed_ms(&now, &start);
        if (elapsed > ms)
            return elapsed;
    }
}

void sys_delay_us(uint32_t us)
{
    sys_delay_ticks(SYS_TIMEBASE_HZ * us / 1'000'000);
}

void sys_delay_ticks(uint32_t counts)
{
    const uint32_t start = sysTimeBaseLowerGet();
    while (sysTimeBaseLowerGet() - start < counts) {
    }
}
