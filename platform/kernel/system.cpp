// Booting the kernel.
#include "platform/kernel/system.h"

#include <stdexcept>

#include "platform/kernel/state.h"

namespace sim
{

// Holds the one live kernel state and lets the simulator drive it. The constructor publishes the
// state through a global pointer, run() spawns a root task and gives control to the scheduler
// until the processor halts, and the destructor clears the pointer again. Tracing, fault injection
// and heap queries read or set fields of that same state. The file calls at the end fail with -1
// whatever their arguments.
Kernel::State *running_kernel;

namespace
{

bool second_boot_refused = false;
unsigned boots = 0; ///< in this process, and in the process it was forked from before the fork

} // namespace

Kernel::Kernel(Processor &cpu, ConsoleOutput console_output)
    : state_(std::make_unique<State>(cpu, std::move(console_output)))
{
    assert(!running_kernel);
    running_kernel = state_.get();
    // Pairs with taskSpawn, which reserves the stack's bytes from the heap count; the root task is
    // spawned with 0 bytes, so its end gives back nothing.
    state_->scheduler.on_task_end = [this](const Task &task) {
        state_->heap.release(task.stack_bytes);
    };
}

Kernel::~Kernel()
{
    running_kernel = nullptr;
}

void Kernel::refuse_second_boot()
{
    second_boot_refused = true;
}

Halt Kernel::run(std::function<void()> application)
{
    // The first boot passes even after refuse_second_boot(), since the count rises only below this
    // test.
    if (second_boot_refused && boots > 0)
        throw std::logic_error("a second machine boots in this process, on the firmware's state "
                               "that the first one left: give each machine a process of its own "
                               "(test::in_fresh_process in a test; in a benchmark, one boot that "
                               "runs a fixed ->Iterations(N))");
    ++boots;
    // Holding the application by reference is sound because run() stays in the scheduler for as
    // long as the root task can use it.
    const auto root = [&application] {
        start_console();
        application();
    };
    if (!state_->scheduler.spawn(state_->new_id(), "tRootTask", 0, 0, root))
        throw std::runtime_error("cannot make a stack for the root task");
    state_->scheduler.run();
    return *state_->cpu.halted();
}

void Kernel::record_trace(std::vector<TraceEntry> &trace)
{
    state_->scheduler.trace = &trace;
}

void Kernel::fail_allocations(unsigned successes, unsigned failures)
{
    state_->heap.successes_before_failure = successes;
    state_->heap.injected_failures = failures;
}

size_t Kernel::heap_in_use() const
{
    return state_->heap.in_use;
}

bool Kernel::heap_contains(uint32_t address, size_t size) const
{
    Heap &heap = state_->heap;
    const auto within = [&](const std::pair<uintptr_t, size_t> &block) {
        // The subtraction is unsigned, so an address below the block wraps to a huge offset and
        // fails the first test. With a block of 0x100 bytes at 0x1000, address 0x10F0 has offset
        // 0xF0 and leaves room for a size of up to 0x10. Comparing with the remainder avoids a sum
        // that could overflow.
        const uintptr_t offset = address - block.first;
        return offset < block.second && size <= block.second - offset;
    };
    auto &recent = heap.recent_blocks;
    if (within(recent[0]) || within(recent[1]) || within(recent[2]))
        return true;
    // The block that starts last at or before the address.
    const auto after = heap.blocks.upper_bound(address);
    if (after == heap.blocks.begin())
        return false;
    const auto &block = *std::prev(after);
    if (!within(block))
        return false;
    // Only a block found by the map search enters the list, at the front, and the oldest of the
    // three drops out. The method is const but still changes this list, which it reaches through
    // the state pointer.
    recent[2] = recent[1];
    recent[1] = recent[0];
    recent[0] = block;
    return true;
}

} // namespace sim

// ---- Files: the board has no file device.

int kernel::open(const char *, int, int)
{
    return -1;
}

int kernel::read(int, void *, size_t)
{
    return -1;
}

int kernel::close(int)
{
    return -1;
}
