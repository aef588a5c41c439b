// The processor's time base: elapsed time and busy-waits.
#include "drv/minta/sys/timebase.h"

#include <algorithm>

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

void sys_poll_pause(const i64_hl *start, const i64_hl *now, uint32_t *round, uint32_t limit_ms,
                    uint32_t accesses)
{
    // The wait gives up at the first reading this far from the start.
    sys_poll_pause_counts(uint64_t{start->high} << 32 | start->low,
                          uint64_t{now->high} << 32 | now->low, round,
                          (uint64_t{limit_ms} + 1) * COUNTS_PER_MS, accesses);
}

void sys_poll_pause_counts(uint64_t start, uint64_t now, uint32_t *round, uint64_t give_up,
                           uint32_t accesses)
{
    constexpr uint32_t READS_PER_ROUND = 3; // of the time base, while the high word holds
    const auto low = static_cast<uint32_t>(now);
    // The first round's length from the reading before it, rounded up: the rounds are all equally
    // long, but their count of the time base is not always the same whole number.
    if (*round == 0)
        *round = low - static_cast<uint32_t>(start) + 1;
    const uint64_t elapsed = now - start;
    if (elapsed >= give_up)
        return;
    // Short of that, and short of the low word's wrap (where a reading takes longer).
    const uint64_t rounds =
        std::min<uint64_t>((give_up - elapsed) / *round, (0xFFFFFFFF - low) / *round);
    if (rounds > 1)
        sysPollIdleRounds(static_cast<uint32_t>(rounds - 1), accesses, READS_PER_ROUND);
}

uint32_t sys_delay_ms(uint32_t ms)
{
    i64_hl start;
    sys_read_timebase(&start);
    uint32_t round = 0;
    for (;;) {
        i64_hl now;
        sys_read_timebase(&now);
        const uint32_t elapsed = sys_elapsed_ms(&now, &start);
        if (elapsed > ms)
            return elapsed;
        // A round is the reading alone: no register.
        sys_poll_pause(&start, &now, &round, ms, 0);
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
