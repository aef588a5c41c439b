// Fibers: contexts of execution that take turns on one host thread. Internal to the kernel.
//
// A switch is an ordinary function call that never touches the host kernel. It pushes what a
// called function must keep (EBX, ESI, EDI, EBP, the SSE control and status word and the x87
// control word) onto the stack it leaves, stores the stack pointer in the fiber it leaves, loads
// the one of the fiber it resumes, pops the same from there and returns to where that fiber left.
// The host's errno and the C++ runtime's record of exceptions in flight belong to the thread, so a
// switch swaps them as well; the rest of the floating-point state is not kept across calls anyway.
//
// Under AddressSanitizer a switch tells the sanitizer which stack it goes to, so that reports show
// the fiber's stack and exceptions unwind it cleanly.
#pragma once

#include <cstddef>
#include <memory>

namespace sim
{

class Fiber
{
public:
    using Entry = void (*)(void *argument);

    /// The host thread's own context, on the thread's stack.
    Fiber() = default;
    ~Fiber();
    Fiber(const Fiber &) = delete;
    Fiber &operator=(const Fiber &) = delete;

    /// A fiber that starts by calling `entry(argument)` on a stack of its own of at least
    /// `stack_bytes`, above a guard region where any access faults. `entry` ends with finish(),
    /// never by returning. Null when the host has no memory for the stack.
    static std::unique_ptr<Fiber> create(size_t stack_bytes, Entry entry, void *argument);

    /// Called on the running fiber: saves its context and resumes `next`. Returns when another
    /// switch resumes this fiber.
    void switch_to(Fiber &next);
    /// The running fiber's last switch. Its stack is freed as soon as `next` runs.
    [[noreturn]] void finish(Fiber &next);

    /// Whether the address lies in the guard region below the stack.
    bool guards(const void *address) const;
    /// For a debugger, while the fiber is suspended: where the switch saved its context, the words
    /// MXCSR, x87 control word, EDI, ESI, EBX, EBP and the address to return to.
    const void *saved_context() const { return stack_pointer_; }

private:
    /// The first code that runs on a new fiber.
    static void start(Fiber *fiber);
    static void arrive(void *fake_stack);
    void leave(Fiber &next, bool for_good);
    void unmap();

    void *stack_pointer_ = nullptr; ///< while suspended: where its context is saved
    char *mapping_ = nullptr;       ///< the guard region, then the stack
    size_t mapping_bytes_ = 0;
    Entry entry_ = nullptr;
    void *argument_ = nullptr;

    // The thread's state that the fiber has while it is suspended.
    int errno_ = 0;
    struct {
        void *caught = nullptr;
        unsigned int uncaught = 0;
    } exceptions_;

    // For the sanitizer. The host thread's stack is learnt on the first switch away from it.
    const void *stack_bottom_ = nullptr;
    size_t stack_size_ = 0;
    void *fake_stack_ = nullptr;
};

} // namespace sim
