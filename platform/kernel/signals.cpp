// Kernel calls for signals: enough of them for a task to wait until another one wakes it.
#include <bit>

#include "platform/kernel/state.h"

using namespace sim;

namespace kernel
{

namespace
{

// 0 is kept out because take_pending() returns it for "none"; 31 is the last index of `handlers`
// and the last bit of a set.
bool is_signal(int signal)
{
    return signal >= 1 && signal <= 31;
}

SignalSet set_of(int signal)
{
    return 1u << signal;
}

/// Takes the lowest pending signal of `set`; 0 when there is none.
int take_pending(Task &task, SignalSet set)
{
    // With 0x28 pending and both bits in `set`, signal 3 is taken and 0x20 stays for the next
    // call.
    const SignalSet pending = task.signals.pending & set;
    if (!pending)
        return 0;
    const int signal = std::countr_zero(pending);
    task.signals.pending &= ~set_of(signal);
    return signal;
}

} // namespace

int sigemptyset(SignalSet *set)
{
    *set = 0;
    return OK;
}

int sigaddset(SignalSet *set, int signal)
{
    if (!is_signal(signal))
        return status_of(KERR_INVALID_ARGUMENT);
    *set |= set_of(signal);
    return OK;
}

int signal(int signal, SignalHandler handler)
{
    Task &self = enter_kernel().scheduler.current();
    if (!is_signal(signal))
        return status_of(KERR_INVALID_ARGUMENT);
    // A null handler is allowed: sigprocmask then takes the signal off the pending set and calls
    // nothing.
    self.signals.handlers[signal] = handler;
    return OK;
}

int sigprocmask(MaskChange change, const SignalSet *set)
{
    Task &self = enter_kernel().scheduler.current();
    if (change == MaskChange::Block)
        self.signals.blocked |= *set;
    else
        self.signals.blocked &= ~*set;
    // Both sets are read afresh on each pass, so a handler may raise or block signals itself. Each
    // signal leaves the pending set before its handler runs, so one raised again meanwhile is
    // kept.
    while (const int signal = take_pending(self, ~self.signals.blocked)) {
        if (self.signals.handlers[signal])
            self.signals.handlers[signal](signal);
    }
    return OK;
}

int sigtimedwait(const SignalSet *set, const Timespec *timeout)
{
    Scheduler &scheduler = enter_kernel().scheduler;
    if (scheduler.in_interrupt())
        return status_of(KERR_INT_CONTEXT);
    Task &self = scheduler.current();
    const Time duration = timeout ? timeout->seconds * SECOND + timeout->nanoseconds : NEVER;
    // A signal that is already pending needs no wait, and a zero time-out only polls.
    if (!(self.signals.pending & *set) && duration > 0) {
        // kill() wakes a blocked task by this set. It must be cleared after a time-out too, or a
        // later signal would end some unrelated wait.
        self.signals.awaited = *set;
        scheduler.block(nullptr, timeout ? scheduler.ticks_covering(duration) : WAIT_FOREVER);
        self.signals.awaited = 0;
    }
    // What is pending decides the result, not what block() returned. The blocked mask is not
    // consulted and no handler runs.
    const int signal = take_pending(self, *set);
    return signal ? signal : status_of(KERR_TIMEOUT);
}

int kill(TaskId id, int signal)
{
    Scheduler &scheduler = enter_kernel().scheduler;
    Task *task = scheduler.find(id);
    if (!task)
        return status_of(KERR_INVALID_ID);
    if (!is_signal(signal))
        return status_of(KERR_INVALID_ARGUMENT);
    // One bit per signal: a second kill before the first is taken adds nothing. A woken waiter
    // finds the bit still set and takes it itself.
    task->signals.pending |= set_of(signal);
    if (task->state == Task::State::Blocked && (task->signals.awaited & set_of(signal))) {
        scheduler.wake(*task, OK);
        scheduler.reschedule();
    }
    return OK;
}

} // namespace kernel
