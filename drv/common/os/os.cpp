// The operating-system layer: semaphores, queues, the critical section, interrupts and reports.
#include "drv/common/os/os.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr int QUEUE_TABLE_ROWS = 100;
constexpr int REPORTED_TASKS = 100;

struct os_queue_entry {
    os_queue_id id;
    char name[32];
};

os_queue_entry queue_table[QUEUE_TABLE_ROWS];
int queue_count;

/// A queue beyond the table's last row works; it is only missing from the report.
void register_queue(os_queue_id id, const char *name)
{
    const int key = os_enter_critical();
    if (queue_count < QUEUE_TABLE_ROWS) {
        os_queue_entry &row = queue_table[queue_count++];
        row.id = id;
        std::snprintf(row.name, sizeof row.name, "%s", name);
    }
    os_exit_critical(key);
}

int ticks_of(int ms)
{
    if (ms < 0)
        return WAIT_FOREVER;
    return ms == 0 ? NO_WAIT : ms / OS_TICK_MS + 1;
}

} // namespace

os_task_id os_create_task(const char *name, os_task_entry entry, uint32_t argument, int priority,
                          int stack_bytes, int message_count, int message_length,
                          os_queue_id *queue)
{
    *queue = msgQCreate(message_count, message_length, WaitOrder::Priority);
    if (*queue)
        register_queue(*queue, name);
    else
        kernel::printf("Msg Queue Create Fail. %d, %d, %d\r\n", message_count, message_length, 1);
    return os_create_process(name, entry, argument, 0, stack_bytes, priority);
}

// ---- Semaphores

os_sem_id os_create_semaphore(int count)
{
    return semCCreate(WaitOrder::Priority, count);
}

os_sem_id os_create_semaphore_fifo(int count)
{
    return semCCreate(WaitOrder::Fifo, count);
}

os_sem_id os_create_binary_semaphore()
{
    return semBCreate(WaitOrder::Priority, true);
}

int os_delete_semaphore(os_sem_id semaphore)
{
    semDelete(semaphore);
    return 0;
}

int os_sem_take(os_sem_id semaphore, int ticks)
{
    if (semTake(semaphore, ticks) == OK)
        return 0;
    switch (const int error = errnoGet()) {
    case KERR_TIMEOUT:
        return -1;
    case KERR_INVALID_ID:
        return -2;
    case KERR_INT_CONTEXT:
        return -3;
    case KERR_UNAVAILABLE:
        return -4;
    default:
        return error;
    }
}

int os_wait_semaphore(os_sem_id semaphore, int ms)
{
    return os_sem_take(semaphore, ticks_of(ms)) == 0 ? 0 : -1;
}

int os_try_semaphore(os_sem_id semaphore, int ms)
{
    return os_wait_semaphore(semaphore, ms);
}

int os_signal_semaphore(os_sem_id semaphore)
{
    return semGive(semaphore);
}

// ---- Message queues

int os_send_msg(os_queue_id queue, const void *message, size_t length, int ticks, int urgent)
{
    if (queue && msgQSend(queue, message, length, ticks, urgent != 0) == OK)
        return 0;

    uint32_t words[2] = {};
    std::memcpy(words, message, length < sizeof words ? length : sizeof words);
    if (queue) {
        logMsg("msgQSend ERROR, Qid=0x%08x, 0x%08x 0x%08x, errno=0x%08x\r\n", queue, words[0],
               words[1], errnoGet());
    } else {
        logMsg("os_send_msg(), Qid is NULL. 0x%08x 0x%08x\r\n", words[0], words[1]);
    }
    return -1;
}

int os_receive_msg(os_queue_id queue, void *buffer, size_t size, int ms)
{
    const int ticks = ticks_of(ms);
    const int length = msgQReceive(queue, buffer, size, ticks);
    if (length != ERROR)
        return length;
    // A manager whose queue could not be created would otherwise starve every less urgent task.
    if (errnoGet() == KERR_INVALID_ID)
        taskDelay(ticks == NO_WAIT ? 1 : ticks);
    return OS_RECEIVE_TIMEOUT;
}

int os_get_msg_count(os_queue_id queue)
{
    return msgQNumMsgs(queue);
}

// ---- The critical section

int os_enter_critical()
{
    if (!intContext())
        taskLock();
    return intLock();
}

void os_exit_critical(int key)
{
    intUnlock(key);
    if (!intContext())
        taskUnlock();
}

int os_lock()
{
    return os_enter_critical();
}

void os_unlock(int key)
{
    os_exit_critical(key);
}

// ---- Interrupts

int os_int_install(int level, IntRoutine routine, uint32_t parameter)
{
    return intConnect(level, routine, parameter);
}

int os_int_connect(int level, IntRoutine routine, uint32_t parameter)
{
    return os_int_install(level, routine, parameter);
}

int os_int_enable(int level, int critical, int polarity)
{
    const int key = intLock();
    os_board.uic_set_level(level, critical, polarity);
    const int result = intEnable(level);
    intUnlock(key);
    return result;
}

int os_int_unmask(int level, int critical, int polarity)
{
    return os_int_enable(level, critical, polarity);
}

int os_int_disable(int level)
{
    os_board.uic_mask_level(level);
    return intDisable(level);
}

int os_int_mask(int level)
{
    return os_int_disable(level);
}

// ---- Other services

void os_cache_flush(const void *address, size_t bytes)
{
    cacheFlush(address, bytes);
}

void os_report(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    if (intContext()) {
        char text[160];
        std::vsnprintf(text, sizeof text, format, arguments);
        logMsg("%s", text);
    } else {
        kernel::vprintf(format, arguments);
    }
    va_end(arguments);
}

void os_mem_report()
{
    memShow();
    kernel::printf("\nLargest available mem: %d bytes\n\n", memFindMax());
}

void os_task_report()
{
    os_task_id tasks[REPORTED_TASKS];
    const int count = taskIdListGet(tasks, REPORTED_TASKS);
    for (int i = 0; i < count; ++i)
        taskShow(tasks[i], 1);
}

void os_task_summary()
{
    taskShow(0, 2);
}

void os_msgq_report()
{
    for (int i = 0; i < queue_count; ++i) {
        kernel::printf("\nMessage queue name  : %s", queue_table[i].name);
        msgQShow(queue_table[i].id, 1);
    }
}

void os_sem_report() {}
