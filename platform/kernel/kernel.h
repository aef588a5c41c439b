// The kernel calls that the firmware makes.
//
// One processor, strict priority preemption: priority 0 is the most urgent, 255 the least, and
// tasks of one priority run first come first served until they block. A call that readies a more
// urgent task switches to it at once, or as soon as preemption and interrupts are unlocked.
//
// Time-outs are in ticks of the 100 Hz system clock: a wait of n ticks ends at the n-th tick from
// now. A call that fails returns ERROR (or 0 where it returns an id) and leaves the reason for
// errnoGet(). Calls that can wait are refused at interrupt level, except a send with NO_WAIT.
//
// Calls whose names the host's C library also has are in the namespace `kernel`.
//
// In the simulator every task is a fiber on the one host thread that runs the processor. A task
// switch is a plain call: it pushes the registers that a function must keep (EBX, ESI, EDI, EBP,
// the SSE and x87 control words) on the task's stack, saves the stack pointer, and loads and pops
// those of the next task; the host's errno and the C++ runtime's exception record go with it.
// Each stack is the size the task asks for plus room for the models and host libraries that run
// on it, above a guard region: an overflow faults at once and is reported with the task's name.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

constexpr int OK = 0;
constexpr int ERROR = -1;

constexpr int NO_WAIT = 0;
constexpr int WAIT_FOREVER = -1;

/// Handles; 0 is never valid, and the handle of a deleted object is refused.
using TaskId = uint32_t;
using SemId = uint32_t;
using MsgQId = uint32_t;

enum KernelError {
    KERR_TIMEOUT = 0x101,     ///< the time-out passed
    KERR_INVALID_ID = 0x102,  ///< no such object
    KERR_INT_CONTEXT = 0x103, ///< not allowed at interrupt level
    KERR_UNAVAILABLE = 0x104, ///< a NO_WAIT call would have had to wait
    KERR_DELETED = 0x105,     ///< the object was deleted during the wait
    KERR_INVALID_ARGUMENT = 0x106,
    KERR_NO_MEMORY = 0x107,
};

/// The reason of the caller's last failed call.
int errnoGet();

/// The application hook, which the image provides; the root task calls it last.
void usrAppInit();

// ---- Tasks. A task argument of 0 means the caller.

using TaskEntry = void (*)(uint32_t first, uint32_t second);

/// Creates and starts a task; it ends when `entry` returns. Returns its id, 0 on failure.
TaskId taskSpawn(const char *name, int priority, size_t stack_bytes, TaskEntry entry,
                 uint32_t first, uint32_t second);
int taskDelete(TaskId task);
TaskId taskIdSelf();
int taskIdVerify(TaskId task);
int taskPriorityGet(TaskId task, int *priority);
/// Blocks for `ticks`; 0 only lets the other ready tasks of the caller's priority run.
int taskDelay(int ticks);
/// Locks preemption; nests, and is set aside while the caller blocks.
int taskLock();
int taskUnlock();

/// Makes a global pointer private to a task: its value is swapped at each task switch.
int taskVarAdd(TaskId task, void **variable);
/// The task's value of the variable; null when it has none.
void *taskVarGet(TaskId task, void **variable);
int taskVarSet(TaskId task, void **variable, void *value);

// ---- Clock

int sysClkRateGet();
/// Ticks since boot.
uint32_t tickGet();

// ---- Interrupts. Levels are those of the interrupt controller, 0-31; the lowest is served first.

using IntRoutine = void (*)(uint32_t parameter);

/// The routine runs at interrupt level with interrupts locked. The kernel acknowledges the level
/// just before, so a routine that quietens a level-triggered device acknowledges it again.
int intConnect(int level, IntRoutine routine, uint32_t parameter);
int intEnable(int level);
int intDisable(int level);
/// Locks interrupts and returns the key for intUnlock(); set aside while the caller blocks.
int intLock();
void intUnlock(int key);
bool intContext();

// ---- Semaphores and message queues

/// The order in which waiting tasks are served.
enum class WaitOrder { Fifo, Priority };

SemId semCCreate(WaitOrder order, int count);
SemId semBCreate(WaitOrder order, bool available);
int semTake(SemId semaphore, int ticks);
int semGive(SemId semaphore);
int semDelete(SemId semaphore);

MsgQId msgQCreate(int max_messages, int max_length, WaitOrder order);
/// Copies the message to the queue's tail, or to its head when `urgent`.
int msgQSend(MsgQId queue, const void *message, size_t length, int ticks, bool urgent);
/// Returns the bytes copied; what does not fit into the buffer is lost.
int msgQReceive(MsgQId queue, void *buffer, size_t size, int ticks);
int msgQNumMsgs(MsgQId queue);
int msgQDelete(MsgQId queue);

// ---- Caches

/// Writes the range back to memory. The simulated memory is always coherent.
int cacheFlush(const void *address, size_t bytes);
int cacheInvalidate(const void *address, size_t bytes);

// ---- Deferred log and reports, all on the console

/// Queues a message for the log task (priority 0), which prints it. Never blocks; any level.
[[gnu::format(printf, 1, 2)]] int logMsg(const char *format, ...);

void memShow();
/// The largest block that kernel::malloc() can give.
int memFindMax();
/// Stores up to `capacity` ids in creation order and returns how many.
int taskIdListGet(TaskId *ids, int capacity);
/// Level 0: one line for the task; 1: its details; 2: one line for each task.
int taskShow(TaskId task, int level);
/// Level 0: the queue's state; 1: also its waiting tasks and messages.
int msgQShow(MsgQId queue, int level);

namespace kernel
{

// ---- Console device

/// Formatted output. Never blocks: the text waits in the device until the line has carried it.
[[gnu::format(printf, 1, 2)]] int printf(const char *format, ...);
[[gnu::format(printf, 1, 0)]] int vprintf(const char *format, va_list arguments);

/// Blocks for one line, with echo and backspace editing; CR, LF or CR LF ends it. Stores it without
/// the line end, terminated; characters that do not fit are dropped. Returns `buffer`.
/// The device takes bytes from the UART only during this call.
char *gets(char *buffer, size_t size);

// ---- Heap

/// Null when the heap is exhausted.
void *malloc(size_t bytes);
void *calloc(size_t count, size_t bytes);
void free(void *block);

// ---- Files

/// The operating system's own file I/O. This board has no file device: every open fails (-1),
/// and read and close of a descriptor that no open gave fail too.
int open(const char *path, int flags, int mode);
int read(int descriptor, void *buffer, size_t bytes);
int close(int descriptor);

// ---- Signals, 1-31

using SignalSet = uint32_t;
using SignalHandler = void (*)(int signal);

struct Timespec {
    int32_t seconds;
    int32_t nanoseconds;
};

enum class MaskChange { Block, Unblock };

int sigemptyset(SignalSet *set);
int sigaddset(SignalSet *set, int signal);
/// Installs the caller's handler, which runs when the caller unblocks a pending signal.
int signal(int signal, SignalHandler handler);
int sigprocmask(MaskChange change, const SignalSet *set);
/// Takes one pending signal of the set and returns its number, waiting for at least `timeout`
/// (rounded up to a tick; null is forever, zero does not wait).
int sigtimedwait(const SignalSet *set, const Timespec *timeout);
/// Ends the task's wait for the signal, or leaves the signal pending. Any level.
int kill(TaskId task, int signal);

} // namespace kernel
