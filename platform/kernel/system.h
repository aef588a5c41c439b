// The simulator's handle on the kernel: boots it, runs it and looks into it. Not for the firmware.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cpu/processor.h"

namespace sim
{

/// One scheduling step, for comparing runs.
struct TraceEntry {
    enum class Kind { Switch, Block, Interrupt };

    Time time;
    Kind kind;
    std::string task;

    bool operator==(const TraceEntry &) const = default;
};

/// Becomes the kernel that the calls of kernel.h reach; there is one at a time.
class Kernel
{
public:
    using ConsoleOutput = std::function<void(std::string_view)>;

    Kernel(Processor &cpu, ConsoleOutput console_output);
    ~Kernel();

    /// Boots: the root task (priority 0) starts the tick, the log task and the console device, then
    /// calls `application`. Returns when the processor is halted and every task is gone. Once only.
    Halt run(std::function<void()> application);

    /// From now on a second boot in this process throws std::logic_error instead: the firmware's
    /// static state is reset only by a new boot in a new process (as a receiver's RAM is by power),
    /// so a second machine in one process would start on the state the first one left. The test
    /// and benchmark programs call it at their start.
    static void refuse_second_boot();

    /// Appends every scheduling step to `trace` from now on.
    void record_trace(std::vector<TraceEntry> &trace);

    /// Fault injection: after `successes` more allocations, the next `failures` fail. Heap blocks,
    /// tasks, semaphores and queues are one allocation each.
    void fail_allocations(unsigned successes, unsigned failures = 1);

    /// Bytes taken from the kernel heap.
    size_t heap_in_use() const;
    /// Whether the range of addresses lies inside one block of the kernel heap.
    bool heap_contains(uint32_t address, size_t size) const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace sim
