// The simulated clock and its event queue: the one source of time for every model.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

namespace sim
{

/// A point in simulated time, or a duration, in nanoseconds.
using Time = int64_t;

constexpr Time MICROSECOND = 1'000;
constexpr Time MILLISECOND = 1'000'000;
constexpr Time SECOND = 1'000'000'000;
constexpr Time MINUTE = 60 * SECOND;
constexpr Time HOUR = 60 * MINUTE;
constexpr Time NEVER = std::numeric_limits<Time>::max();

class Event;

/// Keeps a time that is summed and compared next in a pair of general registers: the compiler's
/// 32-bit code would move it through vector registers and back, twice the instructions.
inline void in_general_registers(Time &time)
{
#if defined(__i386__)
    asm("" : "+r"(time));
#else
    (void)time;
#endif
}

/// Time moves only when it is told to. Events run in order of time, then of scheduling, and each
/// sees now() at exactly its own time.
class Clock
{
public:
    explicit Clock(Time start = 0) : now_(start) {}
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;

    Time now() const { return now_; }

    /// Moves on by `duration` and runs the events on the way. Not to be called from an event.
    void advance(Time duration)
    {
        // Every register access and kernel call comes here.
        Time target = now_;
        in_general_registers(target);
        target += duration;
        while (next_ <= target)
            run_next();
        now_ = target;
    }

    /// advance() where no event comes on the way: moves on and true; else false, and nothing
    /// moves.
    bool advance_quietly(Time duration)
    {
        Time target = now_;
        in_general_registers(target);
        target += duration;
        if (target >= next_)
            return false;
        now_ = target;
        return true;
    }
    /// Jumps to the earliest event and runs it; false when none is scheduled.
    bool run_next();
    /// When the earliest event is scheduled; NEVER when none is.
    Time next_event() const { return next_; }
    /// When the last event that ran was scheduled for; the start while none has run.
    Time last_run() const { return last_run_; }

private:
    friend class Event;

    Time now_;
    Time next_ = NEVER;
    Time last_run_ = now_;
    Event *first_ = nullptr;
};

/// An action that a model schedules, at most once at a time. The action may change models and
/// interrupt lines and schedule events (itself too); it never calls the kernel or the firmware.
class Event
{
public:
    Event(Clock &clock, std::function<void()> action) : clock_(clock), action_(std::move(action)) {}
    ~Event() { cancel(); }
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;

    /// Replaces any earlier schedule. A time in the past means now.
    void schedule_at(Time when);
    void schedule_in(Time delay) { schedule_at(clock_.now() + delay); }
    void cancel();

    bool scheduled() const { return when_ != NEVER; }
    /// The scheduled time, or NEVER.
    Time when() const { return when_; }

private:
    friend class Clock;

    Clock &clock_;
    std::function<void()> action_;
    Time when_ = NEVER;
    Event *next_ = nullptr;
};

} // namespace sim
