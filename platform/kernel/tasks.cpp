// Kernel calls for tasks, task variables and the tick.
#include "platform/kernel/state.h"

using namespace sim;

namespace
{

// Implements the kernel's task calls on top of the scheduler of the running kernel. Calls that
// name a task look its id up first and report KERR_INVALID_ID when it is gone. Spawning, deleting,
// delaying and locking are refused in an interrupt, before anything is changed. Task variables
// share one lookup, which decides whether a value is in the variable itself or in the task's saved
// copy.
constexpr int LEAST_URGENT_PRIORITY = 255;

/// Where a task's value of a variable is now; null when the task does not have the variable.
void **variable_slot(TaskId id, void **variable)
{
    Scheduler &scheduler = enter_kernel().scheduler;
    Task *task = scheduler.find(id);
    auto *const entry = task ? task->variable(variable) : nullptr;
    if (!entry)
        return nullptr;
    // The running task's value is in the variable itself, and other tasks' values wait in their
    // own entries. Writing the entry of the running task would therefore not change what it reads.
    return task == &scheduler.current() ? variable : &entry->second;
}

} // namespace

int errnoGet()
{
    return enter_kernel().scheduler.error();
}

TaskId taskSpawn(const char *name, int priority, size_t stack_bytes, TaskEntry entry,
                 uint32_t first, uint32_t second)
{
    Kernel::State &k = enter_kernel();
    if (k.scheduler.in_interrupt())
        return no_id(KERR_INT_CONTEXT);
    if (!entry || priority < 0 || priority > LEAST_URGENT_PRIORITY)
        return no_id(KERR_INVALID_ARGUMENT);
    // The stack is charged to the kernel heap before the task exists. If the spawn fails, the
    // bytes are given back here; otherwise the scheduler's on_task_end hook returns them when the
    // task ends.
    if (!k.heap.reserve(stack_bytes))
        return no_id(KERR_NO_MEMORY);

    const TaskId id = k.new_id();
    const auto body = [=] { entry(first, second); };
    if (!k.scheduler.spawn(id, name ? name : "", priority, stack_bytes, body)) {
        k.heap.release(stack_bytes);
        return no_id(KERR_NO_MEMORY);
    }
    // Lets the scheduler choose again now that the task exists, so the new task may run before the
    // caller has received its id.
    k.scheduler.reschedule();
    return id;
}

int taskDelete(TaskId id)
{
    Scheduler &scheduler = enter_kernel().scheduler;
    if (scheduler.in_interrupt())
        return status_of(KERR_INT_CONTEXT);
    Task *task = scheduler.find(id);
    if (!task)
        return status_of(KERR_INVALID_ID);
    scheduler.destroy(*task);
    return OK;
}

TaskId taskIdSelf()
{
    return enter_kernel().scheduler.current().id;
}

int taskIdVerify(TaskId id)
{
    return status_of(enter_kernel().scheduler.find(id) ? OK : KERR_INVALID_ID);
}

int taskPriorityGet(TaskId id, int *priority)
{
    const Task *task = enter_kernel().scheduler.find(id);
    if (!task)
        return status_of(KERR_INVALID_ID);
    *priority = task->priority;
    return OK;
}

int taskDelay(int ticks)
{
    Scheduler &scheduler = enter_kernel().scheduler;
    if (scheduler.in_interrupt())
        return status_of(KERR_INT_CONTEXT);
    // Zero ticks gives up the processor without a wait; another count blocks on no object, with
    // the ticks as the time limit.
    if (ticks == 0)
        scheduler.yield();
    else
        scheduler.block(nullptr, ticks);
    return OK;
}

int taskLock()
{
    Scheduler &scheduler = enter_kernel().scheduler;
    if (scheduler.in_interrupt())
        return status_of(KERR_INT_CONTEXT);
    // The depth belongs to the calling task and counts nested locks, so each taskLock needs its
    // own taskUnlock.
    ++scheduler.current().lock_depth;
    return OK;
}

int taskUnlock()
{
    Scheduler &scheduler = enter_kernel().scheduler;
    if (scheduler.in_interrupt())
        return status_of(KERR_INT_CONTEXT);
    int &depth = scheduler.current().lock_depth;
    // After two locks, the first unlock takes the depth from 2 to 1 and does nothing more; the
    // second reaches 0 and lets the scheduler choose again. An unlock at depth 0 changes nothing
    // and still returns OK.
    if (depth > 0 && --depth == 0)
        scheduler.reschedule();
    return OK;
}

int taskVarAdd(TaskId id, void **variable)
{
    Task *task = enter_kernel().scheduler.find(id);
    if (!task)
        return status_of(KERR_INVALID_ID);
    // The entry starts with the variable's present value. Adding the same variable again keeps the
    // entry and its value, and returns OK too.
    if (!task->variable(variable))
        task->variables.emplace_back(variable, *variable);
    return OK;
}

void *taskVarGet(TaskId id, void **variable)
{
    void **slot = variable_slot(id, variable);
    // Null can mean an unknown task, a variable the task does not have, or a stored null.
    return slot ? *slot : nullptr;
}

int taskVarSet(TaskId id, void **variable, void *value)
{
    void **slot = variable_slot(id, variable);
    // A variable that was not added to the task gives the same error as an unknown task.
    if (!slot)
        return status_of(KERR_INVALID_ID);
    *slot = value;
    return OK;
}

int sysClkRateGet()
{
    return TICKS_PER_SECOND;
}

uint32_t tickGet()
{
    return static_cast<uint32_t>(enter_kernel().scheduler.ticks());
}
