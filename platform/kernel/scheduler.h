// The scheduler: tasks as fibers that hand one processor around. Internal to the kernel.
//
// Every task is a fiber (see fiber.h) on the host thread that called run(), so nothing in the
// platform or the firmware needs a host lock, and a task switch is a call that saves a few
// registers, never a wake-up through the host kernel. There is no idle task: the task that
// blocked last runs the clock and the interrupt routines on its stack until some task is ready.
#pragma once

#include <array>
#include <cassert>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/chip_regs/uic.h"
#include "platform/kernel/fiber.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/system.h"

namespace sim
{

constexpr int TICKS_PER_SECOND = 100;
constexpr Time TICK = SECOND / TICKS_PER_SECOND;
constexpr Time KERNEL_CALL_COST = MICROSECOND;

struct Task;
struct TaskQueue;

/// A task's place in one of the scheduler's lists: its neighbours there.
struct TaskLink {
    Task *previous = nullptr;
    Task *next = nullptr;
};

struct Task {
    enum class State { Ready, Blocked, Dead };

    TaskId id;
    std::string name;
    int priority;
    size_t stack_bytes;
    std::function<void()> body;

    State state = State::Ready;
    TaskQueue *waiting_in = nullptr;
    std::optional<uint64_t> wake_tick;
    int wait_result = OK; ///< OK or a KernelError
    /// In the ready tasks while ready, in `waiting_in` while blocked there.
    TaskLink queue_link;
    /// Among the tasks that wait for a tick, while it has `wake_tick`.
    TaskLink delay_link;

    // The context that a task switch saves.
    uint32_t msr = MSR_EE;
    int lock_depth = 0;
    int error = 0;
    /// Each once; while the task runs: the values it displaced. (Few, swapped at every switch.)
    std::vector<std::pair<void **, void *>> variables;
    /// Its entry in `variables`; null where it has none.
    std::pair<void **, void *> *variable(void **address)
    {
        for (auto &entry : variables) {
            if (entry.first == address)
                return &entry;
        }
        return nullptr;
    }

    /// The message of a blocked send, or the buffer of a blocked receive.
    struct {
        const void *from;
        void *to;
        size_t length;
        bool urgent;
    } transfer{};

    struct {
        kernel::SignalSet pending, blocked, awaited;
        std::array<kernel::SignalHandler, 32> handlers;
    } signals{};

    std::unique_ptr<Fiber> fiber;
};

/// Tasks in order, linked through their own `LINK`: a task is in one such list at most, and taking
/// it out or putting it in next to a known task needs no search.
template <TaskLink Task::*LINK>
class TaskList
{
public:
    Task *first() const { return first_; }
    Task *last() const { return last_; }
    static Task *next(const Task &task) { return (task.*LINK).next; }
    static Task *previous(const Task &task) { return (task.*LINK).previous; }
    bool empty() const { return !first_; }

    /// Puts `task` after `place`, or first when `place` is null.
    void insert_after(Task *place, Task &task)
    {
        TaskLink &link = task.*LINK;
        link.previous = place;
        link.next = place ? (place->*LINK).next : first_;
        (link.next ? (link.next->*LINK).previous : last_) = &task;
        (place ? (place->*LINK).next : first_) = &task;
    }
    void remove(Task &task)
    {
        TaskLink &link = task.*LINK;
        (link.previous ? (link.previous->*LINK).next : first_) = link.next;
        (link.next ? (link.next->*LINK).previous : last_) = link.previous;
        link = {};
    }

    size_t size() const
    {
        size_t count = 0;
        for (const Task *task = first_; task; task = next(*task))
            ++count;
        return count;
    }

private:
    Task *first_ = nullptr;
    Task *last_ = nullptr;
};

/// Tasks in the order in which they are served.
struct TaskQueue {
    WaitOrder order = WaitOrder::Priority;
    TaskList<&Task::queue_link> tasks;

    /// After the tasks that go first: by priority, and first come first served among equals.
    void insert(Task &task)
    {
        Task *place = tasks.last();
        if (order == WaitOrder::Priority) {
            while (place && place->priority > task.priority)
                place = tasks.previous(*place);
        }
        tasks.insert_after(place, task);
    }
    void remove(Task &task) { tasks.remove(task); }
    Task *first() const { return tasks.first(); }
};

class Scheduler : ExceptionHandler
{
public:
    struct Vector {
        IntRoutine routine;
        uint32_t parameter;
    };

    explicit Scheduler(Processor &cpu);

    /// Runs the spawned tasks until the processor halts, then ends them all.
    void run();

    /// The start of every kernel call: time passes, and interrupts and preemption may happen.
    void enter() { cpu_.step(KERNEL_CALL_COST); }
    /// The end of a call that may have readied a task: switches to it if the locks allow.
    void reschedule();

    /// Makes a ready task; null when the host has no memory for its stack.
    Task *spawn(TaskId id, std::string name, int priority, size_t stack_bytes,
                std::function<void()> body);
    /// Does not return when `task` is the caller.
    void destroy(Task &task);

    /// Blocks the caller in `queue` (if any) until wake() or the time-out. OK or a KernelError.
    int block(TaskQueue *queue, int ticks);
    void wake(Task &task, int result);
    void yield();

    /// The running task; at interrupt level, the one that ran last.
    Task &current() const
    {
        assert(current_ && "kernel calls are made from a task or an interrupt routine");
        return *current_;
    }
    /// Null for an unknown id; 0 is the caller.
    Task *find(TaskId id) const;
    /// The living tasks in creation order.
    std::vector<Task *> tasks() const;
    /// The task whose stack's guard region holds the address; null if none.
    const Task *guarded_by(const void *address) const;

    bool in_interrupt() const { return in_interrupt_; }
    /// The error number of the running task or interrupt routine.
    int &error() { return in_interrupt_ ? interrupt_error_ : current().error; }

    uint64_t ticks() const { return ticks_; }
    /// The time-out in ticks that lasts at least `duration` from now.
    int ticks_covering(Time duration) const;

    std::array<Vector, UIC_LEVEL_COUNT> vectors{};
    std::vector<TraceEntry> *trace = nullptr;
    /// Called for each task that ends before the machine does.
    std::function<void(const Task &)> on_task_end;

private:
    void take_exceptions() override;
    /// Announces the pending ticks and runs the routines of the pending interrupts.
    void serve_interrupts()
    {
        if (pending_ticks_ > 0 || cpu_.external_interrupt())
            serve_pending();
    }
    void serve_pending();
    void serve_level(unsigned level);
    void announce_tick();
    void update_request() { cpu_.set_kernel_request(pending_ticks_ > 0 || preemption_due()); }
    bool preemption_due() const { return current_->lock_depth == 0 && ready_.first() != current_; }

    static void task_entry(void *task);
    void task_main(Task &task);
    Task *idle();
    void switch_away();
    void hand_over(Task &next);
    /// Out of every list of the scheduler's.
    void unlink(Task &task);
    /// Out of the queue that the task waits in and the time-outs.
    void end_wait(Task &task);
    void join(Task &task, Fiber &caller);
    void note(TraceEntry::Kind kind)
    {
        if (trace) [[unlikely]]
            record(kind);
    }
    void record(TraceEntry::Kind kind);

    Processor &cpu_;
    Event tick_;
    unsigned pending_ticks_ = 0;
    uint64_t ticks_ = 0;
    std::map<TaskId, std::unique_ptr<Task>> tasks_;
    TaskQueue ready_; ///< the running task keeps its place in here
    /// By wake tick, first come first served among equals.
    TaskList<&Task::delay_link> delayed_;
    Task *current_ = nullptr;
    bool in_interrupt_ = false;
    int interrupt_error_ = 0;
    Fiber host_;              ///< the thread that called run(), resumed when the processor halts
    Fiber *joiner_ = nullptr; ///< where a task that join() ends goes back to
};

} // namespace sim
