// Fixed windows as shared mappings of one file.
#include "platform/core/fixed_memory.h"

#include <cerrno>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

#include "platform/core/format.h"

namespace sim
{

// Maps one file at each fixed address and once more wherever the kernel chooses; that last view is
// writable even when the windows are read-only. All are shared mappings, so a write through one
// shows in the others. The file is closed on success and failure alike, as mappings outlive it.
FixedMemory::FixedMemory(uint32_t size, std::initializer_list<uint32_t> windows, Access access,
                         int file)
    : size_(size)
{
    const auto fail = [&](const std::string &what) {
        // Cleanup may change errno, and the destructor does not run after a throw.
        const int error = errno;
        close(file);
        unmap();
        throw std::system_error(error, std::generic_category(), what);
    };
    if (file == NO_FILE) {
        file = memfd_create("fixed-memory", MFD_CLOEXEC);
        if (file < 0 || ftruncate(file, size) != 0)
            fail("cannot create the board's memory");
    }

    const int protection = access == Access::ReadOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    for (uint32_t address : windows) {
        void *wanted = reinterpret_cast<void *>(address);
        void *window = mmap(wanted, size, protection, MAP_SHARED | MAP_FIXED_NOREPLACE, file, 0);
        // Recorded before the address check: kernels without MAP_FIXED_NOREPLACE may map
        // elsewhere, and unmap() must drop that too.
        if (window != MAP_FAILED)
            mappings_.push_back(window);
        if (window != wanted)
            fail(format("cannot map the board's memory at 0x%08X", address));
    }

    void *own = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (own == MAP_FAILED)
        fail("cannot map the board's memory");
    // bytes() uses the front mapping.
    mappings_.insert(mappings_.begin(), own);
    close(file);
}

FixedMemory::~FixedMemory()
{
    unmap();
}

void FixedMemory::unmap()
{
    for (void *mapping : mappings_)
        munmap(mapping, size_);
}

} // namespace sim
