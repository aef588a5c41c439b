// The kernel heap.
#include <cstdlib>
#include <cstring>

#include "platform/kernel/state.h"

using namespace sim;

Heap::~Heap()
{
    for (const auto &[block, bytes] : blocks)
        std::free(reinterpret_cast<void *>(block));
}

bool Heap::reserve(uint64_t bytes)
{
    if (successes_before_failure > 0) {
        --successes_before_failure;
    } else if (injected_failures > 0) {
        --injected_failures;
        return false;
    }
    if (bytes > SIZE - in_use)
        return false;
    in_use += bytes;
    return true;
}

void *kernel::malloc(size_t bytes)
{
    Heap &heap = enter_kernel().heap;
    if (!heap.reserve(bytes))
        return nullptr;
    void *block = std::malloc(bytes);
    if (block)
        heap.blocks.emplace(reinterpret_cast<uintptr_t>(block), bytes);
    else
        heap.release(bytes);
    return block;
}

void *kernel::calloc(size_t count, size_t bytes)
{
    size_t total;
    void *block = __builtin_mul_overflow(count, bytes, &total) ? nullptr : malloc(total);
    return block ? std::memset(block, 0, total) : nullptr;
}

void kernel::free(void *block)
{
    Heap &heap = enter_kernel().heap;
    if (!block)
        return;
    const auto entry = heap.blocks.extract(reinterpret_cast<uintptr_t>(block));
    assert(entry && "freed a block that the kernel heap did not give out");
    heap.release(entry.mapped());
    std::free(block);
}

int memFindMax()
{
    return static_cast<int>(Heap::SIZE - enter_kernel().heap.in_use);
}
