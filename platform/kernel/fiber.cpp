// Fibers.
#include "platform/kernel/fiber.h"

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define STB_ASAN 1
#endif

#if !defined(__i386__)
#error "the fiber switch is written for 32-bit x86"
#endif

/// Pushes the callee-saved registers and control words, stores the stack pointer at `*save`,
/// switches to the stack at `load`, pops the same from there and returns to that fiber.
extern "C" void kernel_fiber_switch(void **save, void *load);

asm(R"(
        .text
        .p2align 4
        .globl  kernel_fiber_switch
        .type   kernel_fiber_switch, @function
kernel_fiber_switch:
        movl    4(%esp), %eax
        movl    8(%esp), %edx
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $8, %esp
        stmxcsr (%esp)
        fnstcw  4(%esp)
        movl    %esp, (%eax)
        movl    %edx, %esp
        ldmxcsr (%esp)
        fldcw   4(%esp)
        addl    $8, %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
        .size   kernel_fiber_switch, .-kernel_fiber_switch
)");

namespace sim
{

namespace
{

/// Below every stack; large enough that no single frame of the host's code reaches past it.
constexpr size_t GUARD_BYTES = 64 << 10;

/// The words that a new fiber's stack starts with, as kernel_fiber_switch() pops them.
struct InitialFrame {
    uint32_t mxcsr;
    uint32_t fpu_control;
    uint32_t edi, esi, ebx, ebp;
    void (*resume_at)(Fiber *);
    uint32_t return_address; ///< of start(), which never returns; 0 ends a backtrace
    Fiber *argument;
    uint32_t padding[3]; ///< start() is entered as if called with the stack 16-byte aligned
};
static_assert(sizeof(InitialFrame) == 48);

/// The thread's record of exceptions in flight, as the Itanium C++ ABI lays it out.
struct ThreadExceptions {
    void *caught;
    unsigned int uncaught;
};

/// Where the thread keeps its errno and its record of exceptions: each is a call into the host's
/// libraries to find, so a thread finds them once.
struct ThreadState {
    int *error;
    ThreadExceptions *exceptions;
};
thread_local constinit ThreadState thread_state{};

ThreadState &this_thread()
{
    if (!thread_state.error) [[unlikely]]
        thread_state = {&errno, reinterpret_cast<ThreadExceptions *>(abi::__cxa_get_globals())};
    return thread_state;
}

/// A fiber whose last switch has been made; its stack goes once another fiber runs.
Fiber *finished;
/// The fiber that made the latest switch.
Fiber *departed;

size_t page_size()
{
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

} // namespace

std::unique_ptr<Fiber> Fiber::create(size_t stack_bytes, Entry entry, void *argument)
{
    const size_t page = page_size();
    const size_t bytes =
        GUARD_BYTES + (stack_bytes + sizeof(InitialFrame) + page - 1) / page * page;
    void *mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    if (mprotect(mapping, GUARD_BYTES, PROT_NONE) != 0) {
        munmap(mapping, bytes);
        return nullptr;
    }

    auto fiber = std::make_unique<Fiber>();
    fiber->mapping_ = static_cast<char *>(mapping);
    fiber->mapping_bytes_ = bytes;
    fiber->entry_ = entry;
    fiber->argument_ = argument;
    fiber->stack_bottom_ = fiber->mapping_ + GUARD_BYTES;
    fiber->stack_size_ = bytes - GUARD_BYTES;

    uint16_t fpu_control;
    asm("fnstcw %0" : "=m"(fpu_control));
    auto *frame = reinterpret_cast<InitialFrame *>(fiber->mapping_ + bytes) - 1;
    *frame = {};
    frame->mxcsr = __builtin_ia32_stmxcsr();
    frame->fpu_control = fpu_control;
    frame->resume_at = start;
    frame->argument = fiber.get();
    fiber->stack_pointer_ = frame;
    return fiber;
}

Fiber::~Fiber()
{
    assert(finished != this);
    unmap();
}

void Fiber::switch_to(Fiber &next)
{
    leave(next, false);
}

void Fiber::finish(Fiber &next)
{
    finished = this;
    leave(next, true);
    std::abort(); // nothing resumes a finished fiber
}

bool Fiber::guards(const void *address) const
{
    const auto *byte = static_cast<const char *>(address);
    return mapping_ && byte >= mapping_ && byte < mapping_ + GUARD_BYTES;
}

/// Inline in switch_to(), which every task switch makes.
[[gnu::always_inline]] inline void Fiber::leave(Fiber &next, bool for_good)
{
    assert(&next != this && next.stack_pointer_);
#ifdef STB_ASAN
    __sanitizer_start_switch_fiber(for_good ? nullptr : &fake_stack_, next.stack_bottom_,
                                   next.stack_size_);
#else
    (void)for_good;
#endif
    const ThreadState &thread = this_thread();
    ThreadExceptions &exceptions = *thread.exceptions;
    errno_ = *thread.error;
    exceptions_ = {exceptions.caught, exceptions.uncaught};
    *thread.error = next.errno_;
    exceptions = {next.exceptions_.caught, next.exceptions_.uncaught};
    departed = this;

    kernel_fiber_switch(&stack_pointer_, next.stack_pointer_);
    arrive(fake_stack_);
}

void Fiber::start(Fiber *fiber)
{
    arrive(nullptr);
    fiber->entry_(fiber->argument_);
    std::abort(); // an entry ends with finish()
}

/// The first thing a fiber does when a switch has resumed it.
void Fiber::arrive([[maybe_unused]] void *fake_stack)
{
#ifdef STB_ASAN
    const void *bottom;
    size_t size;
    __sanitizer_finish_switch_fiber(fake_stack, &bottom, &size);
    if (!departed->stack_bottom_) {
        departed->stack_bottom_ = bottom;
        departed->stack_size_ = size;
    }
#endif
    if (finished) {
        finished->unmap();
        finished = nullptr;
    }
}

void Fiber::unmap()
{
    if (!mapping_)
        return;
#ifdef STB_ASAN
    // Frames that never returned leave poisoned shadow behind, which must not outlive the stack.
    ASAN_UNPOISON_MEMORY_REGION(mapping_, mapping_bytes_);
#endif
    munmap(mapping_, mapping_bytes_);
    mapping_ = nullptr;
    stack_pointer_ = nullptr;
}

} // namespace sim
