// The operating-system layer: tasks, their records, and the sleep that a wake-up can end.
#include "drv/common/os/os.h"

#include "drv/common/i64/i64.h"

namespace
{

constexpr int DEFAULT_PRIORITY = 8;
constexpr int MOST_URGENT_PRIORITY = 255;
constexpr int os_wake_signal = 23;

enum : uint8_t {
    WAKE_PENDING_MODE = 0x80, ///< wake-ups are recorded while the task is not sleeping
    SLEEPING = 0x40,
    WOKEN = 0x20,
};

struct os_task_record {
    uint8_t flags;
    uint32_t wake_value;
    os_task_id task;
    os_task_record *next;
};
static_assert(sizeof(os_task_record) == 16);

// The records and their list change only inside the critical section.
os_task_record *records;
void *own_record; ///< a task variable
kernel::SignalSet wake_set;

void ignore_signal(int) {}

/// The link that points to the task's record, or the list's final null link.
os_task_record **link_of(os_task_id task)
{
    os_task_record **link = &records;
    while (*link && (*link)->task != task)
        link = &(*link)->next;
    return link;
}

os_task_record *record_of(os_task_id task)
{
    auto *record = static_cast<os_task_record *>(taskVarGet(task, &own_record));
    return record && record->task == task ? record : *link_of(task);
}

/// The caller's record, made now if it has none; null without memory.
os_task_record *attached_record()
{
    const os_task_id self = taskIdSelf();
    os_task_record *record = record_of(self);
    return record || os_attach_task(self) != 0 ? record : record_of(self);
}

void discard_wake_signal()
{
    const kernel::Timespec no_wait{};
    kernel::sigtimedwait(&wake_set, &no_wait);
}

void task_wrapper(uint32_t entry, uint32_t argument)
{
    const os_task_id self = taskIdSelf();
    os_attach_task(self);
    kernel::signal(os_wake_signal, ignore_signal);
    kernel::sigprocmask(kernel::MaskChange::Block, &wake_set);

    reinterpret_cast<os_task_entry>(entry)(argument);

    os_delete_task(self);
}

/// The wait of a sleep: 0 when it was woken, -1 when the time passed.
int wait_for_wakeup(int ms)
{
    if (ms == OS_WAIT_FOREVER)
        return kernel::sigtimedwait(&wake_set, nullptr) == os_wake_signal ? 0 : -1;

    const int rate = sysClkRateGet();
    const int tick_ms = (rate + 999) / rate;
    i64_hl start;
    os_board.read_timebase(&start);
    for (int remaining = ms;;) {
        if (remaining <= tick_ms)
            remaining = tick_ms + 1;
        const kernel::Timespec slice{remaining / 1000, remaining % 1000 * 1'000'000};
        if (kernel::sigtimedwait(&wake_set, &slice) == os_wake_signal)
            return 0;

        i64_hl now;
        os_board.read_timebase(&now);
        const int64_t elapsed = os_board.elapsed_ms(&now, &start);
        if (elapsed >= ms)
            return -1;
        remaining = static_cast<int>(ms - elapsed);
    }
}

} // namespace

os_task_id os_create_process(const char *name, os_task_entry entry, uint32_t argument, int,
                             int stack_bytes, int priority)
{
    if (!entry)
        return 0;
    if (priority == 0)
        priority = DEFAULT_PRIORITY;
    else if (priority < 0 || priority > MOST_URGENT_PRIORITY)
        priority = MOST_URGENT_PRIORITY;
    return taskSpawn(name, MOST_URGENT_PRIORITY - priority,
                     stack_bytes ? stack_bytes : OS_DEFAULT_STACK_BYTES, task_wrapper,
                     reinterpret_cast<uint32_t>(entry), argument);
}

int os_attach_task(os_task_id task)
{
    auto *record = static_cast<os_task_record *>(kernel::calloc(1, sizeof(os_task_record)));
    if (!record || taskVarAdd(task, &own_record) != OK) {
        kernel::free(record);
        return -1;
    }
    record->task = task;
    taskVarSet(task, &own_record, record);

    const int key = os_enter_critical();
    if (!wake_set) {
        kernel::sigemptyset(&wake_set);
        kernel::sigaddset(&wake_set, os_wake_signal);
    }
    record->next = records;
    records = record;
    os_exit_critical(key);
    return 0;
}

int os_delete_task(os_task_id task)
{
    // One section, so that the task never runs without its record. It ends with a deleted caller.
    const int key = os_enter_critical();
    os_task_record **link = link_of(task ? task : taskIdSelf());
    if (os_task_record *record = *link) {
        *link = record->next;
        kernel::free(record);
    }
    const int result = taskDelete(task);
    os_exit_critical(key);
    return result;
}

os_task_id os_get_task_id()
{
    return taskIdSelf();
}

os_task_id os_task_self()
{
    return taskIdSelf();
}

int os_get_task_priority(os_task_id task)
{
    int priority = -1;
    taskPriorityGet(task, &priority);
    return priority;
}

void os_task_delay(uint32_t ms)
{
    taskDelay(static_cast<int>(ms / OS_TICK_MS + 1));
}

int os_sleep(int ms)
{
    // Waits are refused at interrupt level, and the record would be the interrupted task's.
    if (intContext())
        return -1;

    const int key = os_enter_critical();
    os_task_record unlisted{}; // without memory for a record the sleep just cannot be woken
    os_task_record *record = attached_record();
    uint8_t &flags = record ? record->flags : unlisted.flags;

    flags = (flags | SLEEPING) & ~WAKE_PENDING_MODE;
    const int result = flags & WOKEN ? 0 : wait_for_wakeup(ms);
    flags = 0;
    // A second wake-up, sent before this task got to run, must not cut its next sleep short.
    discard_wake_signal();

    os_exit_critical(key);
    return result;
}

int os_delay(int ms)
{
    return os_sleep(ms);
}

void os_wakeup(os_task_id task)
{
    const int key = intLock();
    if (os_task_record *record = record_of(task)) {
        if (record->flags & SLEEPING)
            kernel::kill(task, os_wake_signal);
        else if (record->flags & WAKE_PENDING_MODE)
            record->flags |= WOKEN;
    }
    intUnlock(key);
}

void os_wakeup_task(os_task_id task)
{
    os_wakeup(task);
}

void os_set_wake_pending(int on)
{
    const int key = intLock();
    if (os_task_record *record = record_of(taskIdSelf())) {
        if (on) {
            record->flags |= WAKE_PENDING_MODE;
        } else {
            record->flags &= ~(WAKE_PENDING_MODE | WOKEN);
            discard_wake_signal();
        }
    }
    intUnlock(key);
}

int os_set_wakeable(int mode, int on)
{
    const int key = os_enter_critical();
    const bool attached = attached_record();
    os_exit_critical(key);
    if (!attached || mode != 0)
        return -1;
    os_set_wake_pending(on);
    return 0;
}
