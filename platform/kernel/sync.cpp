// Kernel calls for semaphores and message queues.
//
// A give or a send hands its token or message straight to the first waiter, so no other task can
// take it between the wake-up and the waiter's turn.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/kernel/state.h"

using namespace sim;

namespace
{

// Gives OK when another task ended the wait by serving the caller, else a KernelError. After a
// real wait the object that holds `queue` may be gone, so callers don't touch it again.
int wait_in(Scheduler &scheduler, TaskQueue &queue, int ticks)
{
    return ticks == NO_WAIT ? KERR_UNAVAILABLE : scheduler.block(&queue, ticks);
}

// wake() takes the task out of the queue, which is what moves the loop on. The caller still has to
// reschedule().
void fail_waiters(Scheduler &scheduler, TaskQueue &queue)
{
    while (Task *task = queue.first())
        scheduler.wake(*task, KERR_DELETED);
}

SemId create_semaphore(WaitOrder order, int count, int limit)
{
    Kernel::State &k = enter_kernel();
    if (count < 0)
        return no_id(KERR_INVALID_ARGUMENT);
    // Booked before an id is drawn, so a refusal leaves nothing to undo.
    if (!k.heap.reserve(Semaphore::BOOKED_BYTES))
        return no_id(KERR_NO_MEMORY);
    const SemId id = k.new_id();
    k.semaphores.create(id) = {count, limit, {order, {}}};
    return id;
}

// Cuts a message that is too long for the buffer: 10 bytes into a buffer of 4 copy 4. Nothing is
// copied for a length of 0, when either pointer may be null.
size_t copy_out(void *buffer, size_t size, const void *message, size_t length)
{
    const size_t copied = std::min(size, length);
    if (copied > 0)
        std::memcpy(buffer, message, copied);
    return copied;
}

} // namespace

SemId semCCreate(WaitOrder order, int count)
{
    return create_semaphore(order, count, INT_MAX);
}

SemId semBCreate(WaitOrder order, bool available)
{
    return create_semaphore(order, available, 1);
}

int semTake(SemId id, int ticks)
{
    Kernel::State &k = enter_kernel();
    if (k.scheduler.in_interrupt())
        return status_of(KERR_INT_CONTEXT);
    Semaphore *semaphore = k.semaphores.find(id);
    if (!semaphore)
        return status_of(KERR_INVALID_ID);
    // OK from the wait means that semGive passed its token on without raising the count, so there
    // is nothing to take off it here.
    if (semaphore->count == 0)
        return status_of(wait_in(k.scheduler, semaphore->waiters, ticks));
    --semaphore->count;
    return OK;
}

int semGive(SemId id)
{
    Kernel::State &k = enter_kernel();
    Semaphore *semaphore = k.semaphores.find(id);
    if (!semaphore)
        return status_of(KERR_INVALID_ID);
    if (Task *waiter = semaphore->waiters.first()) {
        k.scheduler.wake(*waiter, OK);
        k.scheduler.reschedule();
    } else if (semaphore->count < semaphore->limit) {
        // A give at the limit is dropped and still returns OK: a binary semaphore given twice
        // holds one token.
        ++semaphore->count;
    }
    return OK;
}

int semDelete(SemId id)
{
    Kernel::State &k = enter_kernel();
    Semaphore *semaphore = k.semaphores.find(id);
    if (!semaphore)
        return status_of(KERR_INVALID_ID);
    // The waiters are linked in a queue inside the semaphore, so they must leave it before the
    // erase. The switch comes last, when the id is already unknown to whoever runs next.
    fail_waiters(k.scheduler, semaphore->waiters);
    k.semaphores.erase(id);
    k.heap.release(Semaphore::BOOKED_BYTES);
    k.scheduler.reschedule();
    return OK;
}

MsgQId msgQCreate(int max_messages, int max_length, WaitOrder order)
{
    Kernel::State &k = enter_kernel();
    if (max_messages <= 0 || max_length < 0)
        return no_id(KERR_INVALID_ARGUMENT);
    // Widened before the product, which could overflow an int: 70000 messages of 70000 bytes make
    // 4900000000.
    if (!k.heap.reserve(static_cast<uint64_t>(max_messages) * max_length))
        return no_id(KERR_NO_MEMORY);
    const MsgQId id = k.new_id();
    MessageQueue &queue = k.queues.create(id);
    queue.max_messages = max_messages;
    queue.max_length = max_length;
    queue.senders.order = queue.receivers.order = order;
    return id;
}

int msgQSend(MsgQId id, const void *message, size_t length, int ticks, bool urgent)
{
    Kernel::State &k = enter_kernel();
    // An interrupt routine has no wait of its own to block in, so it may send only with NO_WAIT.
    if (k.scheduler.in_interrupt() && ticks != NO_WAIT)
        return status_of(KERR_INT_CONTEXT);
    MessageQueue *queue = k.queues.find(id);
    if (!queue)
        return status_of(KERR_INVALID_ID);
    if (length > queue->max_length)
        return status_of(KERR_INVALID_ARGUMENT);

    // A receiver waits only while the queue is empty, so passing it by breaks no order and
    // `urgent` has no effect.
    if (Task *receiver = queue->receivers.first()) {
        auto &transfer = receiver->transfer;
        // `length` goes in as the size of the receiver's buffer and comes out as the bytes copied,
        // which msgQReceive returns.
        transfer.length = copy_out(transfer.to, transfer.length, message, length);
        k.scheduler.wake(*receiver, OK);
        k.scheduler.reschedule();
        return OK;
    }
    // No receiver waits at this point, so storing readies no task and needs no reschedule().
    if (queue->count() < queue->max_messages) {
        queue->store(message, length, urgent);
        return OK;
    }
    // Only the pointer is kept; the sender's buffer is read when a receiver makes room. The test
    // also protects a blocked task: at interrupt level current() is the task that ran last, and
    // its own transfer may still be in use.
    if (ticks != NO_WAIT)
        k.scheduler.current().transfer = {message, nullptr, length, urgent};
    return status_of(wait_in(k.scheduler, queue->senders, ticks));
}

int msgQReceive(MsgQId id, void *buffer, size_t size, int ticks)
{
    Kernel::State &k = enter_kernel();
    if (k.scheduler.in_interrupt())
        return status_of(KERR_INT_CONTEXT);
    MessageQueue *queue = k.queues.find(id);
    if (!queue)
        return status_of(KERR_INVALID_ID);

    if (queue->count() == 0) {
        // This record belongs to the task, not the queue, so it can be read after the wait even if
        // the queue was deleted.
        auto &transfer = k.scheduler.current().transfer;
        transfer = {nullptr, buffer, size, false};
        const int result = wait_in(k.scheduler, queue->receivers, ticks);
        return result == OK ? static_cast<int>(transfer.length) : status_of(result);
    }

    const std::span<const uint8_t> message = queue->message(0);
    // Copied out before the slot is dropped, since a blocked sender's message may be stored over
    // it below.
    const size_t copied = copy_out(buffer, size, message.data(), message.size());
    queue->drop_first();
    // Senders wait only while the queue is full, so the freed slot goes to the first of them: of 3
    // messages 2 remain, and its message makes 3 again. An urgent one goes to the head.
    if (Task *sender = queue->senders.first()) {
        queue->store(sender->transfer.from, sender->transfer.length, sender->transfer.urgent);
        k.scheduler.wake(*sender, OK);
        k.scheduler.reschedule();
    }
    return static_cast<int>(copied);
}

int msgQNumMsgs(MsgQId id)
{
    const MessageQueue *queue = enter_kernel().queues.find(id);
    return queue ? static_cast<int>(queue->count()) : status_of(KERR_INVALID_ID);
}

int msgQDelete(MsgQId id)
{
    Kernel::State &k = enter_kernel();
    MessageQueue *queue = k.queues.find(id);
    if (!queue)
        return status_of(KERR_INVALID_ID);
    fail_waiters(k.scheduler, queue->senders);
    fail_waiters(k.scheduler, queue->receivers);
    // The same product that msgQCreate booked, read before the erase destroys the queue.
    k.heap.release(queue->max_messages * queue->max_length);
    k.queues.erase(id);
    k.scheduler.reschedule();
    return OK;
}
