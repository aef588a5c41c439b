// Everything the kernel keeps, shared by the files that implement its calls. Internal.
#pragma once

#include <array>
#include <cassert>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/kernel/scheduler.h"

namespace sim
{

struct Semaphore {
    /// What a semaphore takes of the kernel heap's room: a fixed size, whatever the host's
    /// layout of this record.
    static constexpr size_t BOOKED_BYTES = 24;

    int count;
    int limit;
    TaskQueue waiters;
};

struct MessageQueue {
    size_t max_messages;
    size_t max_length;
    TaskQueue senders;   ///< only while the queue is full
    TaskQueue receivers; ///< only while it is empty

    size_t count() const { return count_; }
    /// Copies a message of up to max_length bytes to the tail, or to the head when `urgent`.
    void store(const void *message, size_t length, bool urgent)
    {
        if (lengths_.empty()) {
            bytes_.resize(max_messages * max_length);
            lengths_.resize(max_messages);
        }
        const size_t slot =
            urgent ? first_ = after(first_, max_messages - 1) : after(first_, count_);
        if (length > 0)
            std::memcpy(bytes_.data() + slot * max_length, message, length);
        lengths_[slot] = length;
        ++count_;
    }
    /// The message `index` places from the head.
    std::span<const uint8_t> message(size_t index) const
    {
        const size_t slot = after(first_, index);
        return {bytes_.data() + slot * max_length, lengths_[slot]};
    }
    void drop_first()
    {
        first_ = after(first_, 1);
        --count_;
    }

private:
    // A ring of max_messages slots of max_length bytes each, made at the first message; the
    // messages lie in `count_` of them from `first_` on.
    std::vector<uint8_t> bytes_;
    std::vector<size_t> lengths_;
    size_t first_ = 0;
    size_t count_ = 0;

    /// The slot `steps` (fewer than max_messages) after `slot`.
    size_t after(size_t slot, size_t steps) const
    {
        slot += steps;
        return slot >= max_messages ? slot - max_messages : slot;
    }
};

/// The kernel heap: its accounts, and the memory its blocks come from.
///
/// The blocks lie in a window of the heap's own, at the same address in every process when the
/// address is free (see HEAP_WINDOW in heap.cpp), and are placed by this heap alone, by the order
/// of the calls: so a block has the same address in every run of the same firmware, whatever the
/// host's libraries did with the host's heap before, and a console line that shows one is the
/// same in every run. Each block is followed by a red zone; a freed block is held back for a while
/// before it is given again. Under AddressSanitizer the red zones, the held blocks and the free
/// space are poisoned, so the sanitizer sees the bounds of each block as it does the host's.
struct Heap {
    static constexpr size_t SIZE = 32 << 20;

    Heap();
    Heap(const Heap &) = delete;
    Heap &operator=(const Heap &) = delete;
    ~Heap();

    /// Books one allocation; false when it does not fit or is made to fail.
    bool reserve(uint64_t bytes);
    void release(size_t bytes) { in_use -= bytes; }

    /// A block of `bytes`, aligned to 16; null when the window has no room for it.
    void *take(size_t bytes);
    /// Gives back a block that take() gave with the same size.
    void give_back(void *block, size_t bytes);

    /// By address, so that a device's access finds its block in a few steps.
    std::map<uintptr_t, size_t> blocks;
    /// The blocks that devices reached last, the latest first (a device mostly reaches the same
    /// one many times over, and the disk's and the demultiplexer's DMA take turns on their
    /// buffers and the disk's descriptor table); 0 bytes where a block was freed.
    std::array<std::pair<uintptr_t, size_t>, 3> recent_blocks{};
    void forget_recent(uintptr_t start)
    {
        for (auto &recent : recent_blocks) {
            if (recent.first == start)
                recent = {0, 0};
        }
    }
    size_t in_use = 0;
    unsigned successes_before_failure = 0;
    unsigned injected_failures = 0;

private:
    void add_free(size_t offset, size_t length);
    void release_held(size_t keep);
    /// Makes the window ready (see heap.cpp) from its start to `end` at least.
    void ready_up_to(size_t end);

    uint8_t *window_;
    size_t ready_ = 0;                                   ///< bytes of the window that are ready
    std::map<size_t, size_t> free_by_offset_;            ///< offset -> length
    std::set<std::pair<size_t, size_t>> free_by_length_; ///< (length, offset)
    std::deque<std::pair<size_t, size_t>> held_;         ///< freed (offset, length), oldest first
    size_t held_bytes_ = 0;
};

/// The kernel's objects of one kind by id. A call finds its object mostly among the few that the
/// same tasks use over and over: a table of the ids found last, by their low bits (ids are handed
/// out 0x10 apart), goes before the hash table.
template <typename Object>
class IdTable
{
public:
    /// Null for an unknown id.
    Object *find(uint32_t id)
    {
        Recent &recent = recent_[id / 0x10 % RECENT];
        if (recent.id == id && id != 0)
            return recent.object;
        const auto found = objects_.find(id);
        if (found == objects_.end())
            return nullptr;
        recent = {id, &found->second};
        return &found->second;
    }
    /// A new object under an id not in use.
    Object &create(uint32_t id) { return objects_[id]; }
    void erase(uint32_t id)
    {
        Recent &recent = recent_[id / 0x10 % RECENT];
        if (recent.id == id)
            recent = {};
        objects_.erase(id);
    }

private:
    static constexpr size_t RECENT = 64;
    struct Recent {
        uint32_t id = 0;
        Object *object = nullptr;
    };
    std::unordered_map<uint32_t, Object> objects_;
    std::array<Recent, RECENT> recent_{};
};

struct Kernel::State {
    State(Processor &processor, ConsoleOutput output)
        : cpu(processor), console_output(std::move(output)), scheduler(processor)
    {
    }

    /// Ids are never used twice, so a stale handle is always refused.
    uint32_t new_id() { return last_id += 0x10; }

    Processor &cpu;
    ConsoleOutput console_output;
    Scheduler scheduler;
    Heap heap;
    uint32_t last_id = 0x01000000;
    IdTable<Semaphore> semaphores;
    IdTable<MessageQueue> queues;

    struct {
        std::deque<std::string> messages;
        unsigned lost = 0;
        SemId waiting = 0;
    } log;

    struct {
        SemId byte_received = 0;
        bool after_carriage_return = false;
    } input;

    /// The console's line, so that another task's output never runs on after a prompt: while a
    /// task reads a line, text from any other begins on a line of its own, and the prompt with
    /// what was typed is shown again when the reader echoes the next key.
    struct {
        std::string line;     ///< what stands on the line since its last end
        TaskId owner = 0;     ///< who wrote the last of it
        bool reading = false; ///< a task waits in kernel::gets
        TaskId reader = 0;
        std::string hidden; ///< the reader's prompt and typing, to show again
    } terminal;
};

extern Kernel::State *running_kernel;

/// Starts a kernel call.
inline Kernel::State &enter_kernel()
{
    assert(running_kernel);
    running_kernel->scheduler.enter();
    return *running_kernel;
}

/// Ends a call with OK, or with ERROR and `result` as the caller's error number.
inline int status_of(int result)
{
    if (result == OK)
        return OK;
    running_kernel->scheduler.error() = result;
    return ERROR;
}

/// Ends a call that could not create its object.
inline uint32_t no_id(KernelError error)
{
    status_of(error);
    return 0;
}

/// Starts the log task and the console's input side; called by the root task.
void start_console();

} // namespace sim
