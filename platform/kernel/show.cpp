// The kernel's reports on memory, tasks and queues.
//
// Each report is made whole before it is printed: printing lets other tasks change the tables.
#include <algorithm>

#include "platform/core/format.h"
#include "platform/kernel/state.h"

using namespace sim;

namespace
{

// Longest run of bytes that msgQShow prints per message; a longer one is cut there without a mark.
constexpr size_t SHOWN_MESSAGE_BYTES = 16;

// The order of the tests matters: a ready task is settled first, so the later tests see one that
// is not ready.
const char *status_text(const Task &task)
{
    if (task.state == Task::State::Ready)
        return "READY";
    // No queue and no awaited signal leaves a plain delay.
    if (!task.waiting_in && !task.signals.awaited)
        return "DELAY";
    // A wait with a time-out holds a wake tick: semTake with 5 ticks shows PEND+T, with
    // WAIT_FOREVER it shows PEND.
    return task.wake_tick ? "PEND+T" : "PEND";
}

} // namespace

void memShow()
{
    // Room booked for semaphores and queues counts as in use though it adds no block. With one
    // semaphore alone, 24 bytes are in use and 33554432 - 24 = 33554408 are free.
    const Heap &heap = enter_kernel().heap;
    kernel::printf(" status      bytes   blocks\n"
                   " ------ ---------- --------\n"
                   "   free %10zu\n"
                   "  alloc %10zu %8zu\n",
                   Heap::SIZE - heap.in_use, heap.in_use, heap.blocks.size());
}

int taskIdListGet(TaskId *ids, int capacity)
{
    int count = 0;
    for (const Task *task : enter_kernel().scheduler.tasks()) {
        // Tasks beyond `capacity` are neither stored nor counted, so a result equal to `capacity`
        // may mean that more are alive.
        if (count < capacity)
            ids[count++] = task->id;
    }
    return count;
}

int taskShow(TaskId id, int level)
{
    Scheduler &scheduler = enter_kernel().scheduler;
    Task *one = scheduler.find(id);
    // From level 2 on the whole list is shown and `id` plays no part, so an unknown one is no
    // error there.
    if (level < 2 && !one)
        return status_of(KERR_INVALID_ID);

    std::string text = "\n  NAME             TID    PRI  STATUS  ERRNO  DELAY\n"
                       "---------------- -------- --- ------- ------ ------\n";
    for (const Task *task : level < 2 ? std::vector{one} : scheduler.tasks()) {
        // Without a wake tick the current tick stands in and the delay is 0; a wake tick of 150 at
        // tick 120 gives 30.
        const uint64_t delay = task->wake_tick.value_or(scheduler.ticks()) - scheduler.ticks();
        text += format("%-16s %08x %3d %-7s %6x %6llu\n", task->name.c_str(), task->id,
                       task->priority, status_text(*task), task->error, delay);
    }
    // Level 1 has passed the check above, so `one` is not null here.
    if (level == 1) {
        text += format("stack: %zu bytes, preemption locks: %d, signals blocked: 0x%08x\n",
                       one->stack_bytes, one->lock_depth, one->signals.blocked);
    }
    // Printed through %s because a task's name may hold a percent sign.
    kernel::printf("%s", text.c_str());
    return OK;
}

int msgQShow(MsgQId id, int level)
{
    Kernel::State &k = enter_kernel();
    const MessageQueue *found = k.queues.find(id);
    if (!found)
        return status_of(KERR_INVALID_ID);
    const MessageQueue &queue = *found;

    std::string text = format("\nMessage Queue Id    : 0x%08x\n"
                              "Task Queuing        : %s\n"
                              "Message Byte Len    : %zu\n"
                              "Messages Max        : %zu\n"
                              "Messages Queued     : %zu\n"
                              "Receivers Blocked   : %zu\n"
                              "Senders Blocked     : %zu\n",
                              id, queue.receivers.order == WaitOrder::Fifo ? "FIFO" : "PRIORITY",
                              queue.max_length, queue.max_messages, queue.count(),
                              queue.receivers.tasks.size(), queue.senders.tasks.size());
    if (level > 0) {
        for (const TaskQueue *waiters : {&queue.receivers, &queue.senders}) {
            for (const Task *task = waiters->first(); task; task = waiters->tasks.next(*task))
                text += "  waiting: " + task->name + "\n";
        }
        for (size_t index = 0; index < queue.count(); ++index) {
            const std::span<const uint8_t> message = queue.message(index);
            text += "  message:";
            for (size_t i = 0; i < std::min(message.size(), SHOWN_MESSAGE_BYTES); ++i)
                text += format(" %02x", message[i]);
            text += "\n";
        }
    }
    kernel::printf("%s", text.c_str());
    return OK;
}
