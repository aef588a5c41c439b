// The scheduler.
#include "platform/kernel/scheduler.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <csignal>
#include <exception>
#include <unistd.h>

namespace sim
{

namespace
{

/// Host code needs far more stack than the target's: the models, the host's libraries and the
/// sanitizers run on the stack of the task that calls them.
constexpr size_t HOST_STACK_BYTES = 1 << 20;

/// Unwinds a task's stack when the task is deleted or the machine halts. The firmware is built
/// with -fno-exceptions, so its scope guards do not run then; that matters, because a task that
/// is being ended does not have the processor and must not call the kernel.
struct TaskEnd {
};

/// The scheduler whose run() is under way; there is one at a time.
Scheduler *running_scheduler;

void swap_variables(Task &task)
{
    for (auto &[variable, saved] : task.variables)
        std::swap(*variable, saved);
}

/// While it lives, a fault in the guard region below a task's stack is reported with the task's
/// name before it takes its usual course (the sanitizer's report, or the default action).
class OverflowReport
{
public:
    OverflowReport()
    {
        stack_t present;
        sigaltstack(nullptr, &present);
        if (present.ss_flags & SS_DISABLE) {
            // The handler cannot run on the stack that has just overflowed.
            const stack_t own{alternate_stack_, 0, sizeof alternate_stack_};
            own_stack_ = sigaltstack(&own, nullptr) == 0;
        }
        struct sigaction action = {};
        action.sa_sigaction = on_fault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &previous_);
    }

    ~OverflowReport()
    {
        sigaction(SIGSEGV, &previous_, nullptr);
        if (own_stack_) {
            const stack_t none{nullptr, SS_DISABLE, 0};
            sigaltstack(&none, nullptr);
        }
    }

    OverflowReport(const OverflowReport &) = delete;
    OverflowReport &operator=(const OverflowReport &) = delete;

private:
    /// Touches nothing on the alternate stack through the sanitizer, whose record of that stack
    /// is not always right (as under an emulator).
    [[gnu::no_sanitize_address]] static void on_fault(int, siginfo_t *info, void *)
    {
        const Task *task =
            running_scheduler ? running_scheduler->guarded_by(info->si_addr) : nullptr;
        if (task) {
            // Only calls that are safe in a signal handler: the overflow may be inside malloc().
            static constexpr char before[] = "kernel: task \"",
                                  after[] = "\" overflowed its stack\n";
            [[maybe_unused]] ssize_t written = write(STDERR_FILENO, before, sizeof before - 1);
            written = write(STDERR_FILENO, task->name.data(), task->name.size());
            written = write(STDERR_FILENO, after, sizeof after - 1);
        }
        // Returning repeats the faulting access, which the previous action then takes.
        sigaction(SIGSEGV, &previous_, nullptr);
    }

    static inline struct sigaction previous_ = {};
    alignas(16) static inline char alternate_stack_[64 << 10];
    bool own_stack_ = false;
};

} // namespace

Scheduler::Scheduler(Processor &cpu)
    : cpu_(cpu), tick_(cpu.clock(), [this] {
          // Ticks that fall due while interrupts are locked are announced late, never lost.
          ++pending_ticks_;
          update_request();
          tick_.schedule_in(TICK);
      })
{
}

void Scheduler::run()
{
    assert(!current_ && ready_.first() && !running_scheduler);
    running_scheduler = this;
    const OverflowReport report;
    cpu_.set_handler(this);
    tick_.schedule_in(TICK);
    Task &first = *ready_.first();
    hand_over(first);
    host_.switch_to(*first.fiber); // back here when the processor has halted

    tick_.cancel();
    cpu_.set_handler(nullptr);
    while (!tasks_.empty())
        join(*tasks_.begin()->second, host_);
    current_ = nullptr;
    running_scheduler = nullptr;
}

// ---- Fibers

Task *Scheduler::spawn(TaskId id, std::string name, int priority, size_t stack_bytes,
                       std::function<void()> body)
{
    // Tasks that ended by themselves are gone from every queue; their stacks are freed already.
    for (auto next = tasks_.begin(); next != tasks_.end();) {
        Task &task = *(next++)->second;
        if (task.state == Task::State::Dead)
            tasks_.erase(TaskId{task.id});
    }

    auto task = std::make_unique<Task>();
    task->id = id;
    task->name = std::move(name);
    task->priority = priority;
    task->stack_bytes = stack_bytes;
    task->body = std::move(body);
    task->fiber = Fiber::create(stack_bytes + HOST_STACK_BYTES, task_entry, task.get());
    if (!task->fiber)
        return nullptr;
    ready_.insert(*task);
    return (tasks_[id] = std::move(task)).get();
}

void Scheduler::task_entry(void *task)
{
    running_scheduler->task_main(*static_cast<Task *>(task));
}

void Scheduler::task_main(Task &task)
{
    if (task.state != Task::State::Dead) {
        try {
            assert(current_ == &task);
            task.body();
        } catch (const TaskEnd &) {
        }
    }
    if (task.state == Task::State::Dead)
        task.fiber->finish(*joiner_); // ended by join(), which goes on

    unlink(task);
    task.state = Task::State::Dead;
    on_task_end(task);
    Fiber *next = &host_; // when the processor has halted
    try {
        Task &ready = *idle();
        hand_over(ready);
        next = ready.fiber.get();
    } catch (const TaskEnd &) {
    }
    task.fiber->finish(*next);
}

void Scheduler::destroy(Task &task)
{
    if (&task == current_)
        throw TaskEnd();
    unlink(task);
    on_task_end(task);
    join(task, *current_->fiber);
}

/// Ends a task that is not running: it unwinds its stack, which is then freed.
void Scheduler::join(Task &task, Fiber &caller)
{
    if (task.state != Task::State::Dead) {
        task.state = Task::State::Dead;
        joiner_ = &caller;
        caller.switch_to(*task.fiber);
    }
    tasks_.erase(TaskId{task.id});
}

// ---- Switching

// hand_over(), idle() and serve_level() are on the path of every task switch or interrupt, and
// inline there.

[[gnu::always_inline]] inline void Scheduler::hand_over(Task &next)
{
    if (current_)
        swap_variables(*current_);
    swap_variables(next);
    current_ = &next;
    cpu_.set_msr(next.msr);
    update_request();
    note(TraceEntry::Kind::Switch);
}

/// Runs the clock and the interrupt routines until a task is ready, and returns that task.
[[gnu::always_inline]] inline Task *Scheduler::idle()
{
    cpu_.set_msr(MSR_EE);
    for (;;) {
        if (cpu_.halted())
            throw TaskEnd();
        serve_interrupts();
        if (ready_.first())
            return ready_.first();
        cpu_.clock().run_next();
    }
}

/// Gives the processor to the most urgent ready task; returns when that is the caller again.
void Scheduler::switch_away()
{
    Task &self = current();
    self.msr = cpu_.msr();
    Task *next = idle();
    if (next == &self) {
        cpu_.set_msr(self.msr);
        update_request();
        return;
    }
    hand_over(*next);
    self.fiber->switch_to(*next->fiber);
    if (self.state == Task::State::Dead)
        throw TaskEnd();
    assert(current_ == &self);
}

void Scheduler::reschedule()
{
    // Locked interrupts hold a switch back as well: drivers use that lock alone to guard their
    // tables. The request stays with the processor until they are unlocked.
    const bool due = preemption_due();
    cpu_.set_kernel_request(pending_ticks_ > 0 || due);
    if (due && !in_interrupt_ && cpu_.interrupts_enabled())
        switch_away();
}

int Scheduler::block(TaskQueue *queue, int ticks)
{
    assert(!in_interrupt_ && ticks != NO_WAIT);
    Task &self = current();
    ready_.remove(self);
    self.state = Task::State::Blocked;
    self.waiting_in = queue;
    if (queue)
        queue->insert(self);
    if (ticks > 0) {
        self.wake_tick = ticks_ + pending_ticks_ + ticks;
        // New time-outs mostly end after the others.
        Task *place = delayed_.last();
        while (place && *place->wake_tick > *self.wake_tick)
            place = delayed_.previous(*place);
        delayed_.insert_after(place, self);
    }
    note(TraceEntry::Kind::Block);
    switch_away();
    return self.wait_result;
}

inline void Scheduler::end_wait(Task &task)
{
    if (task.waiting_in)
        task.waiting_in->remove(task);
    if (task.wake_tick)
        delayed_.remove(task);
    task.waiting_in = nullptr;
    task.wake_tick.reset();
}

void Scheduler::wake(Task &task, int result)
{
    assert(task.state == Task::State::Blocked);
    end_wait(task);
    task.state = Task::State::Ready;
    task.wait_result = result;
    ready_.insert(task);
}

void Scheduler::yield()
{
    ready_.remove(current());
    ready_.insert(current());
    switch_away();
}

void Scheduler::unlink(Task &task)
{
    if (task.state == Task::State::Ready)
        ready_.remove(task);
    end_wait(task);
}

// ---- Interrupts

void Scheduler::take_exceptions()
{
    if (cpu_.halted()) {
        if (std::uncaught_exceptions() == 0)
            throw TaskEnd();
        return;
    }
    if (in_interrupt_)
        return; // interrupt routines do not nest
    serve_interrupts();
    reschedule();
}

void Scheduler::serve_pending()
{
    while (pending_ticks_ > 0 || cpu_.external_interrupt()) {
        if (pending_ticks_ > 0)
            announce_tick();
        else
            serve_level(std::countl_zero(cpu_.bus().dcr_read(UIC_MASKED_STATUS)));
    }
}

[[gnu::always_inline]] inline void Scheduler::serve_level(unsigned level)
{
    Bus &bus = cpu_.bus();
    const Vector vector = vectors.at(level);
    bus.dcr_write(UIC_STATUS, uic_bit(level));
    if (!vector.routine) {
        bus.guest_error("interrupt %u has no routine and is now disabled", level);
        bus.dcr_write(UIC_ENABLE, bus.dcr_read(UIC_ENABLE) & ~uic_bit(level));
        return;
    }

    note(TraceEntry::Kind::Interrupt);
    const uint32_t msr = cpu_.msr();
    cpu_.set_msr(msr & ~MSR_EE);
    in_interrupt_ = true;
    enter();
    vector.routine(vector.parameter);
    in_interrupt_ = false;
    cpu_.set_msr(msr);
}

void Scheduler::announce_tick()
{
    --pending_ticks_;
    ++ticks_;
    while (!delayed_.empty() && delayed_.first()->wake_tick <= ticks_)
        wake(*delayed_.first(), KERR_TIMEOUT);
}

int Scheduler::ticks_covering(Time duration) const
{
    const Time after_next_tick = duration - (tick_.when() - cpu_.clock().now());
    const Time ticks = 1 + std::max<Time>(0, (after_next_tick + TICK - 1) / TICK);
    return static_cast<int>(std::min<Time>(ticks, INT32_MAX));
}

// ---- Looking up

Task *Scheduler::find(TaskId id) const
{
    const auto found = tasks_.find(id ? id : current().id);
    const bool alive = found != tasks_.end() && found->second->state != Task::State::Dead;
    return alive ? found->second.get() : nullptr;
}

const Task *Scheduler::guarded_by(const void *address) const
{
    for (const auto &[id, task] : tasks_) {
        if (task->fiber->guards(address))
            return task.get();
    }
    return nullptr;
}

std::vector<Task *> Scheduler::tasks() const
{
    std::vector<Task *> living;
    for (const auto &[id, task] : tasks_) {
        if (task->state != Task::State::Dead)
            living.push_back(task.get());
    }
    return living;
}

void Scheduler::record(TraceEntry::Kind kind)
{
    trace->push_back({cpu_.clock().now(), kind, current_->name});
}

} // namespace sim

/// For a debugger (scripts/tasks.gdb): where the switch saved the context of the suspended task of
/// that name; null for the running task or an unknown name.
extern "C" [[gnu::used, gnu::retain]] const void *kernel_saved_context(const char *task_name)
{
    const sim::Scheduler *scheduler = sim::running_scheduler;
    if (!scheduler || !task_name)
        return nullptr;
    for (const sim::Task *task : scheduler->tasks()) {
        if (task->name == task_name && task != &scheduler->current())
            return task->fiber->saved_context();
    }
    return nullptr;
}
