// The processor model behind cpu.h.
//
// Modelled: the machine state register (only EE has an effect), special registers (plain storage,
// but for the reset field of DBCR0), the time base and one external interrupt input. Instructions
// take no time; only entries into the platform do.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>

#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/cpu/cpu.h"

namespace sim
{

/// Why the machine stopped.
enum class Halt {
    Reset,    ///< the firmware reset it
    PowerOff, ///< main power went away
    Stopped,  ///< the runner or a test ended the run
};

/// Whoever gets control when the running code is to be interrupted: the kernel.
class ExceptionHandler
{
public:
    virtual void take_exceptions() = 0;

protected:
    ~ExceptionHandler() = default;
};

class Processor
{
public:
    static constexpr Time REGISTER_ACCESS_COST = 100;
    static constexpr Time TIMEBASE_READ_COST = 500;

    /// Becomes the processor that the calls of cpu.h reach; there is one at a time.
    Processor(Clock &clock, Bus &bus);
    ~Processor();
    Processor(const Processor &) = delete;
    Processor &operator=(const Processor &) = delete;

    /// Stops the machine at the running code's next entry into the platform; for a call from a
    /// model's register write, that is the same access. The first reason holds.
    void halt(Halt reason)
    {
        if (!halted_)
            halted_ = reason;
        update_attention();
    }
    std::optional<Halt> halted() const { return halted_; }

    /// The interrupt controller's output.
    void set_external_interrupt(bool asserted)
    {
        if (asserted == external_)
            return;
        external_ = asserted;
        update_attention();
    }
    bool external_interrupt() const { return external_; }

    // The rest is for the kernel and for cpu.h.

    void set_handler(ExceptionHandler *handler)
    {
        handler_ = handler;
        update_attention();
    }

    /// While set, the handler is called as soon as EE allows: a tick or a task switch is waiting.
    void set_kernel_request(bool requested)
    {
        if (requested == kernel_request_)
            return;
        kernel_request_ = requested;
        update_attention();
    }

    /// Lets `cost` pass, then takes whatever has become pending.
    void step(Time cost)
    {
        // Mostly nothing happens on the way, and nothing is pending: that path calls nothing.
        if (attention_ || !clock_.advance_quietly(cost)) [[unlikely]]
            step_through(cost);
    }

    /// A poll loop's wait: lets the time of up to `polls` register accesses pass at once, ending
    /// at the first access time at or after the next event, and takes what became pending there,
    /// as that many accesses would. Returns how many accesses' worth passed (1 at least).
    uint32_t idle_polls(uint32_t polls)
    {
        const uint32_t count = polls_to_pass(polls);
        step(Time(count) * REGISTER_ACCESS_COST);
        return count;
    }

    /// The same for a poll loop whose every access is a read of `size` bytes at `address`, called
    /// right after such a read: the model lets the reads pass, up to one that would change it
    /// (Bus::reads_passed). None pass (0) when an event or an interrupt routine ran after the read,
    /// since the next read may see what it changed.
    uint32_t idle_reads(uint32_t address, unsigned size, uint32_t polls)
    {
        const Time read_at = clock_.now() - REGISTER_ACCESS_COST;
        if (ran_since(read_at))
            return 0;
        const auto count = uint32_t(
            bus_.reads_passed(address, size, polls_to_pass(polls), read_at, REGISTER_ACCESS_COST));
        if (count > 0)
            step(Time(count) * REGISTER_ACCESS_COST);
        return count;
    }

    /// A timed poll loop's wait, called where a round starts: lets whole rounds of `accesses`
    /// register accesses and `timebase_reads` time-base reads pass at once, up to `rounds`, while
    /// nothing has changed since the last round's first access and nothing will before the end of
    /// the last round passed. Returns how many passed (0 when none could).
    uint32_t idle_rounds(uint32_t rounds, uint32_t accesses, uint32_t timebase_reads)
    {
        const Time round = Time(accesses) * REGISTER_ACCESS_COST + //
                           Time(timebase_reads) * TIMEBASE_READ_COST;
        const Time now = clock_.now();
        // An interrupt routine or another task that ran in the round may have left the round's
        // reading behind the time.
        if (round == 0 || rounds == 0 || ran_since(now - round))
            return 0;
        uint64_t count = rounds;
        if (const Time next = clock_.next_event(); next != NEVER)
            count = std::min(count, uint64_t((next - now - 1) / round));
        if (count > 0)
            step(Time(count) * round);
        return uint32_t(count);
    }

    uint32_t msr() const { return msr_; }
    void set_msr(uint32_t value)
    {
        if (value == msr_)
            return;
        msr_ = value;
        update_attention();
    }
    bool interrupts_enabled() const { return msr_ & MSR_EE; }

    uint32_t spr(uint32_t number) { return sprs_[number]; }
    void set_spr(uint32_t number, uint32_t value);

    uint64_t timebase() const;
    /// The upper half of timebase(), which changes once in about 159 s.
    uint32_t timebase_upper() const
    {
        if (static_cast<uint64_t>(clock_.now() - upper_from_) < upper_span_) [[likely]]
            return upper_;
        return find_upper();
    }

    Clock &clock() { return clock_; }
    Bus &bus() { return bus_; }

private:
    Clock &clock_;
    Bus &bus_;
    const Time boot_time_;
    ExceptionHandler *handler_ = nullptr;
    std::optional<Halt> halted_;
    bool external_ = false;
    bool kernel_request_ = false;
    uint32_t msr_ = MSR_EE;
    Time exceptions_taken_ = 0; ///< when the handler last returned to the running code
    std::map<uint32_t, uint32_t> sprs_;
    uint32_t find_upper() const;
    /// Whether an event or an interrupt routine ran after `time`: a poll's reading from then may
    /// be behind what they changed.
    bool ran_since(Time time) const { return clock_.last_run() > time || exceptions_taken_ > time; }

    /// The handler is to be called at the next step.
    void update_attention()
    {
        attention_ =
            handler_ && (halted_ || (interrupts_enabled() && (external_ || kernel_request_)));
    }
    bool attention_ = false;
    /// step() where an event comes on the way or something is pending.
    void step_through(Time cost);

    /// How many of up to `polls` accesses (1 at least) pass before the first one at or after the
    /// next event.
    uint32_t polls_to_pass(uint32_t polls) const
    {
        uint64_t count = polls > 0 ? polls : 1;
        const Time next = clock_.next_event();
        if (next != NEVER) {
            const Time ahead = next - clock_.now();
            const uint64_t until =
                ahead <= 0 ? 1
                           : uint64_t((ahead + REGISTER_ACCESS_COST - 1) / REGISTER_ACCESS_COST);
            count = std::min(count, until);
        }
        return uint32_t(count);
    }

    // The last time-base reading: its time, its counts and the remainder in thousandths of one.
    mutable Time timebase_at_;
    mutable uint64_t timebase_counts_ = 0;
    mutable uint32_t timebase_rest_ = 0;
    // The upper half holds `upper_` from `upper_from_` on, for `upper_span_` ns.
    mutable uint32_t upper_ = 0;
    mutable Time upper_from_ = 0;
    mutable uint64_t upper_span_ = 0;
};

} // namespace sim
