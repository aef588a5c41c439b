// PCR capture on core 0, and the recovery of the broadcaster's 27 MHz clock from it.
#include "drv/minta/xp/xp_pcr.h"

#include <algorithm>
#include <cstdlib>

#include "drv/minta/xp/xp_dcr.h"
#include "drv/minta/xp/xp_interrupt.h"
#include "platform/chip_regs/xp.h"

namespace
{

constexpr uint32_t CLOCK_HZ = 27'000'000;
constexpr uint32_t TICKS_PER_BASE = 300;
constexpr uint32_t WINDOW_MASK = 0xFFC00000; ///< the bits of a high word that ticks leave out
constexpr unsigned BASE_BIT_0_SHIFT = XP_PCR_LOW_BASE_BIT_0_SHIFT;
constexpr uint32_t EXTENSION_MASK = XP_PCR_LOW_EXTENSION_MASK;

constexpr int READ_ROUNDS = 2;
constexpr uint32_t MAX_PCR_AGE_45KHZ = 4545;

constexpr uint32_t ACQUISITION_PCRS = 10;
constexpr uint32_t MAX_LOCKED_DIFFERENCE_TICKS = 31;

constexpr unsigned GAIN_SHIFT = 4; ///< both terms are divided by 16
constexpr int MAX_ACQUISITION_STEP = 70;
constexpr int MAX_SETTLED_STEP = 50;
constexpr int MAX_SETTLED_PHASE = 256;
constexpr uint32_t CONTROL_LARGEST = 0x7FF;
constexpr uint32_t CONTROL_SMALLEST = 0x800;
constexpr uint32_t CONTROL_AFTER_JUMP = 0x220;

/// One PCR and the system time clock at its arrival, in 27 MHz ticks within their window.
struct sample {
    uint32_t pcr;
    uint32_t stc;
    uint32_t difference; ///< as the hardware measured it
};

struct pcr_state {
    bool started;
    bool handler_registered;
    uint32_t pcr_count; ///< since acquisition began; stays one above ACQUISITION_PCRS
    bool after_discontinuity;
    bool locked;
    uint32_t unstable_reads;
    uint32_t discontinuities;
    sample previous;
};

pcr_state state;

uint32_t read(uint32_t reg)
{
    return xp_dcr_read(XP_LIVE_CORE, reg);
}

void write(uint32_t reg, uint32_t value)
{
    xp_dcr_write(XP_LIVE_CORE, reg, value);
}

uint32_t ticks_of(uint32_t high, uint32_t low)
{
    const uint32_t base = (high & ~WINDOW_MASK) << 1 | (low >> BASE_BIT_0_SHIFT & 1);
    return base * TICKS_PER_BASE + (low & EXTENSION_MASK);
}

/// The second in a row starts over, which has the hardware load the next PCR into the clock.
void note_discontinuity()
{
    ++state.discontinuities;
    if (state.after_discontinuity)
        xp_set_pcr_pid(static_cast<uint16_t>(read(XP_REG_PCR_PID)));
    state.after_discontinuity = !state.after_discontinuity;
}

void update_lock_word(const sample &now)
{
    const bool locked =
        std::max(now.difference, state.previous.difference) <= MAX_LOCKED_DIFFERENCE_TICKS;
    if (locked || state.locked)
        write(XP_REG_CLOCK_LOCK, locked ? XP_CLOCK_LOCKED : 0);
    state.locked = locked;
}

/// By how many hertz the stream's clock has been running faster than ours, over 16.
int16_t rate_term(const sample &now)
{
    const uint32_t interval = now.pcr - state.previous.pcr;
    const uint32_t drift = interval - (now.stc - state.previous.stc);
    const uint32_t intervals_per_second = interval ? CLOCK_HZ / interval : 0;
    return static_cast<int16_t>(drift * intervals_per_second >> GAIN_SHIFT);
}

/// The control word never wraps between its largest and its smallest value.
uint32_t corrected(uint32_t control, int correction)
{
    const uint32_t sum = control + correction;
    if (control <= CONTROL_LARGEST && sum > CONTROL_LARGEST && correction > 0)
        return CONTROL_LARGEST;
    if (control > CONTROL_LARGEST && sum <= CONTROL_LARGEST && correction < 0)
        return CONTROL_SMALLEST;
    return sum;
}

void steer(const sample &now)
{
    const int32_t phase = static_cast<int32_t>(now.pcr - now.stc) >> GAIN_SHIFT;
    const int correction = static_cast<int16_t>(rate_term(now) + phase);
    update_lock_word(now);
    state.previous = now;

    const bool settled = state.pcr_count > ACQUISITION_PCRS;
    const int limit = settled ? MAX_SETTLED_STEP : MAX_ACQUISITION_STEP;
    const uint32_t control =
        corrected(read(XP_REG_CLOCK_CONTROL), std::clamp(correction, -limit, limit));
    const bool jump = settled && std::abs(phase) > MAX_SETTLED_PHASE;
    write(XP_REG_CLOCK_CONTROL, jump ? CONTROL_AFTER_JUMP : control);
}

} // namespace

void xp_pcr_init()
{
    state.started = false;
}

int xp_pcr_start()
{
    const xp_lock_guard lock(XP_LIVE_CORE);
    if (state.started)
        return 0;
    state.started = true;
    state.unstable_reads = 0;
    state.discontinuities = 0;
    state.pcr_count = ACQUISITION_PCRS;
    write(XP_REG_CLOCK_LOCK, 0);
    if (!state.handler_registered) {
        state.handler_registered = xp_interrupt_notify(XP_LIVE_CORE, XP_NOTIFY_ADD,
                                                       XP_CORE_EVENT_STC_LOADED | XP_CORE_EVENT_PCR,
                                                       0, xp_pcr_handler) == 0;
    }
    xp_dcr_set_pcr_enable(XP_LIVE_CORE, 1);
    return 0;
}

void xp_pcr_stop()
{
    const xp_lock_guard lock(XP_LIVE_CORE);
    if (!state.started)
        return;
    state.started = false;
    xp_dcr_set_pcr_enable(XP_LIVE_CORE, 0);
}

bool xp_pcr_is_started()
{
    return state.started;
}

void xp_set_pcr_pid(uint16_t pid)
{
    write(XP_REG_PCR_PID, pid & XP_PID_MASK);
    state.pcr_count = 0;
}

int xp_read_pcr(uint32_t *stc)
{
    uint32_t latched = 0;
    bool stable = false;
    for (int round = 0; round < READ_ROUNDS && !stable; ++round) {
        latched = read(XP_REG_LATCHED_STC_HIGH);
        *stc = read(XP_REG_STC_HIGH);
        stable = read(XP_REG_LATCHED_STC_HIGH) == latched;
    }
    const bool recent = *stc - latched <= MAX_PCR_AGE_45KHZ && state.pcr_count != 0;
    return stable && recent ? 0 : XP_ERR_REFUSED;
}

void xp_pcr_get_stats(uint32_t *unstable_reads, uint32_t *discontinuities)
{
    *unstable_reads = state.unstable_reads;
    *discontinuities = state.discontinuities;
}

void xp_pcr_handler(uint16_t, uint32_t, uint32_t status)
{
    if (!state.started)
        return;
    const uint32_t pcr_high = read(XP_REG_PCR_HIGH);
    const uint32_t pcr_low = read(XP_REG_PCR_LOW);
    const uint32_t stc_high = read(XP_REG_LATCHED_STC_HIGH);
    const uint32_t stc_low = read(XP_REG_LATCHED_STC_LOW);
    const uint32_t difference = read(XP_REG_PCR_DIFFERENCE);
    if (read(XP_REG_PCR_LOW) != pcr_low) {
        ++state.unstable_reads;
        return;
    }

    if (status & XP_CORE_EVENT_STC_LOADED)
        state.pcr_count = 0;
    if (state.pcr_count <= ACQUISITION_PCRS)
        ++state.pcr_count;

    if ((difference & XP_PCR_DIFFERENCE_INVALID) || ((pcr_high ^ stc_high) & WINDOW_MASK)) {
        note_discontinuity();
        return;
    }
    state.after_discontinuity = false;
    steer({ticks_of(pcr_high, pcr_low), ticks_of(stc_high, stc_low),
           difference & XP_PCR_DIFFERENCE_MAGNITUDE});
}
