// The kernel heap.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <system_error>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/cpu/cpu.h"
#include "platform/kernel/state.h"

using namespace sim;

namespace
{

/// Where the heap's window lies: between the chip memory's two windows, which the board takes at
/// the same time, before the host has placed much there. Anywhere when it is taken.
constexpr uint32_t HEAP_WINDOW = 0x90000000;
/// Room for SIZE in blocks of a few bytes each, with their red zones and the held blocks.
constexpr size_t WINDOW_BYTES = 128 << 20;
constexpr size_t ALIGNMENT = 16;
constexpr size_t RED_ZONE = 16;
/// Freed blocks are given again once this much has been freed after them.
constexpr size_t HELD_BYTES = 4 << 20;
/// As the host's allocator under AddressSanitizer: the first bytes of a new block read as this.
constexpr uint8_t NEW_BLOCK_FILL = 0xBE;
constexpr size_t NEW_BLOCK_FILLED = 4096;
#ifdef __SANITIZE_ADDRESS__
/// Under AddressSanitizer the window is made ready as far as blocks reach, this much at a time:
/// poisoned, and out of reach until then. Poisoning the whole window (its shadow is 16 MB) and the
/// leak check's scan of it cost tens of milliseconds a boot.
constexpr size_t READY_STEP = 4 << 20;
constexpr int UNREADY = PROT_NONE;
#else
constexpr int UNREADY = PROT_READ | PROT_WRITE;
#endif

/// What a block of `bytes` takes of the window: its bytes rounded up, and its red zone.
size_t footprint(size_t bytes)
{
    return (std::max<size_t>(bytes, 1) + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT + RED_ZONE;
}

void *map_window()
{
    constexpr int FLAGS = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    void *wanted = pointer_to<void>(HEAP_WINDOW);
    void *window = mmap(wanted, WINDOW_BYTES, UNREADY, FLAGS | MAP_FIXED_NOREPLACE, -1, 0);
    if (window != MAP_FAILED && window != wanted) { // a kernel without MAP_FIXED_NOREPLACE
        munmap(window, WINDOW_BYTES);
        window = MAP_FAILED;
    }
    if (window == MAP_FAILED)
        window = mmap(nullptr, WINDOW_BYTES, UNREADY, FLAGS, -1, 0);
    if (window == MAP_FAILED)
        throw std::system_error(errno, std::generic_category(), "cannot map the kernel heap");
    return window;
}

} // namespace

Heap::Heap() : window_(static_cast<uint8_t *>(map_window()))
{
    // A guard before the first block, as each block has its red zone after it.
    add_free(RED_ZONE, WINDOW_BYTES - RED_ZONE);
#ifdef __SANITIZE_ADDRESS__
    // Host blocks that only the firmware's blocks point at are not leaked. (The scan skips the
    // part that is not ready.)
    __lsan_register_root_region(window_, WINDOW_BYTES);
#endif
}

Heap::~Heap()
{
#ifdef __SANITIZE_ADDRESS__
    __lsan_unregister_root_region(window_, WINDOW_BYTES);
#endif
    ASAN_UNPOISON_MEMORY_REGION(window_, ready_);
    munmap(window_, WINDOW_BYTES);
}

void Heap::ready_up_to([[maybe_unused]] size_t end)
{
#ifdef __SANITIZE_ADDRESS__
    while (ready_ < end) {
        const size_t step = std::min(READY_STEP, WINDOW_BYTES - ready_);
        if (mprotect(window_ + ready_, step, PROT_READ | PROT_WRITE) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot ready the kernel heap");
        ASAN_POISON_MEMORY_REGION(window_ + ready_, step);
        ready_ += step;
    }
#endif
}

void *Heap::take(size_t bytes)
{
    const size_t length = footprint(bytes);
    auto found = free_by_length_.lower_bound({length, 0});
    if (found == free_by_length_.end() && held_bytes_ > 0) {
        release_held(0);
        found = free_by_length_.lower_bound({length, 0});
    }
    if (found == free_by_length_.end())
        return nullptr;
    const auto [room, offset] = *found;
    free_by_length_.erase(found);
    free_by_offset_.erase(offset);
    if (room > length) {
        free_by_offset_.emplace(offset + length, room - length);
        free_by_length_.emplace(room - length, offset + length);
    }
    ready_up_to(offset + length);
    uint8_t *block = window_ + offset;
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#ifdef __SANITIZE_ADDRESS__
    std::memset(block, NEW_BLOCK_FILL, std::min(bytes, NEW_BLOCK_FILLED));
#endif
    return block;
}

void Heap::give_back(void *block, size_t bytes)
{
    const size_t offset = static_cast<size_t>(static_cast<uint8_t *>(block) - window_);
    const size_t length = footprint(bytes);
    ASAN_POISON_MEMORY_REGION(block, length);
    held_.emplace_back(offset, length);
    held_bytes_ += length;
    release_held(HELD_BYTES);
}

void Heap::release_held(size_t keep)
{
    while (held_bytes_ > keep) {
        const auto [offset, length] = held_.front();
        held_.pop_front();
        held_bytes_ -= length;
        add_free(offset, length);
    }
}

/// Joins the range to the free ranges beside it.
void Heap::add_free(size_t offset, size_t length)
{
    auto next = free_by_offset_.lower_bound(offset);
    if (next != free_by_offset_.end() && next->first == offset + length) {
        length += next->second;
        free_by_length_.erase({next->second, next->first});
        next = free_by_offset_.erase(next);
    }
    if (next != free_by_offset_.begin()) {
        const auto before = std::prev(next);
        if (before->first + before->second == offset) {
            offset = before->first;
            length += before->second;
            free_by_length_.erase({before->second, before->first});
            free_by_offset_.erase(before);
        }
    }
    free_by_offset_.emplace(offset, length);
    free_by_length_.emplace(length, offset);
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
    void *block = heap.take(bytes);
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

namespace
{

/// The work of free() for a block, kernel call and all: apart, so that a free of null, which
/// firmware calls often, keeps nothing across its step and costs little more than the call.
[[gnu::noinline]] void free_block(void *block)
{
    Heap &heap = enter_kernel().heap;
    const auto entry = heap.blocks.extract(reinterpret_cast<uintptr_t>(block));
    assert(entry && "freed a block that the kernel heap did not give out");
    heap.forget_recent(entry.key());
    heap.release(entry.mapped());
    heap.give_back(block, entry.mapped());
}

} // namespace

void kernel::free(void *block)
{
    if (block) [[unlikely]]
        free_block(block);
    else
        enter_kernel();
}

int memFindMax()
{
    return static_cast<int>(Heap::SIZE - enter_kernel().heap.in_use);
}
