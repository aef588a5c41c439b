// The sectors of a disk, in a sparse file with 64-bit offsets or in memory.
#include "platform/core/disk_image.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace sim
{

namespace
{

// Serves sector reads and writes from a file, or from a map of the written sectors when there is
// none. Writes collect in runs, which reach the file when they fill up, give way to a new run,
// overlap another access or are flushed. Reads first push the runs they touch, then copy through
// mapped windows or fall back to pread64. Even const reads change the runs, windows and known gap
// without a lock, so calls on one image must not overlap in time.
[[noreturn]] void fail(const std::filesystem::path &path, const std::string &what)
{
    throw std::runtime_error(path.string() + ": " + what);
}

std::string reason()
{
    return std::strerror(errno);
}

// A page of a file mapping that the host cannot serve (the file shrank, a read error) raises
// SIGBUS at the access. A copy from a mapping is guarded: its SIGBUS ends the copy, which then
// reports failure; any other SIGBUS goes where it went before.
thread_local sigjmp_buf *copy_guard = nullptr;
struct sigaction earlier_sigbus {
};

void on_sigbus(int signal, siginfo_t *info, void *context)
{
    // A bad access raises SIGBUS in the thread that made it, so the thread-local guard is that
    // thread's own. It is cleared before the jump, or a later fault would jump into a frame that
    // has ended.
    if (sigjmp_buf *const guard = copy_guard) {
        copy_guard = nullptr;
        siglongjmp(*guard, 1);
    }
    if (earlier_sigbus.sa_flags & SA_SIGINFO) {
        earlier_sigbus.sa_sigaction(signal, info, context);
    } else if (earlier_sigbus.sa_handler != SIG_IGN && earlier_sigbus.sa_handler != SIG_DFL) {
        earlier_sigbus.sa_handler(signal);
    } else {
        // Once more, as if this handler had never been there.
        sigaction(SIGBUS, &earlier_sigbus, nullptr);
        if (earlier_sigbus.sa_handler == SIG_DFL)
            std::raise(SIGBUS);
    }
}

void guard_mapped_copies()
{
    static std::once_flag installed;
    // A second installation would store on_sigbus as its own predecessor, and an unguarded SIGBUS
    // would then call it without end.
    std::call_once(installed, [] {
        struct sigaction action {
        };
        action.sa_sigaction = on_sigbus;
        // Not blocked in the handler: the copy's guard leaves it without restoring a mask.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &earlier_sigbus);
    });
}

/// Copies `bytes` from a mapping; false when a page of it failed.
bool guarded_copy(uint8_t *out, const uint8_t *from, size_t bytes)
{
    sigjmp_buf guard;
    if (sigsetjmp(guard, 0) != 0)
        return false;
    copy_guard = &guard;
    // The handler must see the guard before the copy begins, and until it ends.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(out, from, bytes);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    copy_guard = nullptr;
    return true;
}

} // namespace

DiskImage::DiskImage(const std::filesystem::path &folder, const char *name, uint64_t new_sectors)
{
    if (folder.empty()) {
        sectors_ = new_sectors;
        return;
    }
    const std::filesystem::path path = folder / name;
    file_ = ::open(path.c_str(), O_RDWR | O_LARGEFILE | O_CLOEXEC);
    if (file_ < 0 && errno == ENOENT) {
        // O_EXCL makes this fail if the file has appeared since the first open, so a file made by
        // someone else is never resized.
        file_ = ::open(path.c_str(), O_RDWR | O_LARGEFILE | O_CLOEXEC | O_CREAT | O_EXCL, 0644);
        if (file_ < 0)
            fail(path, "cannot be created: " + reason());
        if (::ftruncate64(file_, static_cast<off64_t>(new_sectors * SECTOR_BYTES)) != 0) {
            // Closing and removing may change errno, so its text is taken first.
            const std::string why = reason();
            ::close(file_);
            std::filesystem::remove(path);
            fail(path, "cannot be sized: " + why);
        }
    }
    if (file_ < 0)
        fail(path, "cannot be opened: " + reason());
    struct stat64 status {
    };
    // The destructor does not run when a constructor throws, so each failure from here on closes
    // the file itself.
    if (::fstat64(file_, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(file_);
        fail(path, "is not a disk image");
    }
    sectors_ = static_cast<uint64_t>(status.st_size) / SECTOR_BYTES;
    if (sectors_ == 0) {
        ::close(file_);
        fail(path, "holds no whole sector");
    }
}

DiskImage::~DiskImage()
{
    unmap_windows();
    if (file_ >= 0) {
        flush();
        ::fdatasync(file_);
        ::close(file_);
    }
}

bool DiskImage::read(uint64_t lba, uint32_t count, uint8_t *out) const
{
    // Subtracting keeps lba + count from overflowing. With 100 sectors, 3 from 98 fail since 3 >
    // 2, while 0 from 100 pass.
    if (lba > sectors_ || count > sectors_ - lba)
        return false;
    if (file_ < 0) {
        for (uint32_t i = 0; i < count; ++i) {
            const auto found = memory_.find(lba + i);
            uint8_t *sector = out + size_t{i} * SECTOR_BYTES;
            if (found == memory_.end())
                std::memset(sector, 0, SECTOR_BYTES);
            else
                std::memcpy(sector, found->second.data(), SECTOR_BYTES);
        }
        return true;
    }
    // Mappings and pread64 see only what the file holds, so gathered sectors of this range must be
    // pushed before either.
    if (!in_gap(lba, count) && !push_overlapping(lba, count))
        return false;
    size_t done = 0;
    const size_t bytes = size_t{count} * SECTOR_BYTES;
    // A failed mapped copy may have filled part of `out`; `done` is still 0, so the loop reads the
    // whole range again.
    if (mapping_ && copy_mapped(lba * SECTOR_BYTES, bytes, out))
        return true;
    while (done < bytes) {
        const ssize_t got = ::pread64(file_, out + done, bytes - done,
                                      static_cast<off64_t>(lba * SECTOR_BYTES + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0) { // a file that shrank under us reads as zeros
            std::memset(out + done, 0, bytes - done);
            break;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

bool DiskImage::copy_mapped(uint64_t at, size_t bytes, uint8_t *out) const
{
    while (bytes > 0) {
        // A range may cross windows: 65 sectors from 5120 bytes before the 8 MiB mark take 5120
        // bytes from the end of window 0, then 28160 from the start of window 1.
        const uint64_t index = at / WINDOW_BYTES;
        const uint8_t *const mapped = window(index);
        if (!mapped)
            return false;
        const uint64_t from = at - index * WINDOW_BYTES;
        const auto piece = static_cast<size_t>(std::min<uint64_t>(bytes, WINDOW_BYTES - from));
        if (!guarded_copy(out, mapped + from, piece)) {
            mapping_ = false;
            unmap_windows();
            return false;
        }
        out += piece;
        at += piece;
        bytes -= piece;
    }
    return true;
}

const uint8_t *DiskImage::window(uint64_t index) const
{
    // Free windows have last_use 0 and used ones at least 1, so a free one is taken before any
    // mapping is dropped.
    Window *oldest = &windows_[0];
    for (Window &window : windows_) {
        if (window.bytes && window.index == index) {
            window.last_use = ++window_uses_;
            return window.bytes;
        }
        if (window.last_use < oldest->last_use)
            oldest = &window;
    }
    if (oldest->bytes)
        ::munmap(const_cast<uint8_t *>(oldest->bytes), oldest->size);
    *oldest = {};
    guard_mapped_copies();
    // The file's whole sectors only (reads never go past them).
    const uint64_t at = index * WINDOW_BYTES;
    // With 20 MiB of sectors, window 2 starts at 16 MiB and gets the remaining 4 MiB. `at` must
    // lie below the disk's end or the subtraction wraps; read() has checked that.
    const auto size = static_cast<size_t>(std::min(WINDOW_BYTES, sectors_ * SECTOR_BYTES - at));
    void *const mapped = ::mmap64(nullptr, size, PROT_READ, MAP_SHARED, file_, off64_t(at));
    if (mapped == MAP_FAILED)
        return nullptr;
    *oldest = {index, static_cast<const uint8_t *>(mapped), size, ++window_uses_};
    return oldest->bytes;
}

void DiskImage::unmap_windows() const
{
    for (Window &window : windows_) {
        if (window.bytes)
            ::munmap(const_cast<uint8_t *>(window.bytes), window.size);
        window = {};
    }
}

bool DiskImage::write(uint64_t lba, uint32_t count, const uint8_t *in)
{
    if (lba > sectors_ || count > sectors_ - lba)
        return false;
    if (file_ < 0) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t *sector = in + size_t{i} * SECTOR_BYTES;
            memory_[lba + i].assign(sector, sector + SECTOR_BYTES);
        }
        return true;
    }
    // A later write of gathered sectors replaces them: those go first.
    const bool pushed_overlapping = in_gap(lba, count) || push_overlapping(lba, count);
    forget_gap(); // the sectors may be gathered now
    if (!pushed_overlapping)
        return false;
    const size_t bytes = size_t{count} * SECTOR_BYTES;
    ++writes_;
    Run *oldest = &runs_[0];
    for (Run &run : runs_) {
        // A free run keeps its old lba, so end() alone could match a run that holds nothing.
        if (!run.bytes.empty() && run.end() == lba) {
            if (run.bytes.size() + bytes >= GATHER_SECTORS * SECTOR_BYTES) {
                // The block is whole: the run and these sectors go to the file in one call,
                // without copying them into the run first.
                const bool written = put(run.lba, run.bytes.data(), run.bytes.size(), in, bytes);
                release(run);
                return written;
            }
            run.bytes.insert(run.bytes.end(), in, in + bytes);
            run.last_use = writes_;
            return true;
        }
        if (run.last_use < oldest->last_use)
            oldest = &run;
    }
    if (count >= GATHER_SECTORS)
        return put(lba, in, bytes);
    // A new run, in the place of the one written longest ago.
    const bool pushed = push(*oldest);
    oldest->lba = lba;
    oldest->bytes.reserve(2 * GATHER_SECTORS * SECTOR_BYTES);
    oldest->bytes.assign(in, in + bytes);
    oldest->last_use = writes_;
    // push_overlapping() looks only at runs with their bit set, so the bit must be set exactly
    // when the run has bytes.
    if (bytes > 0)
        holding_ |= bit_of(*oldest);
    // False means the displaced run failed to reach the file; the new sectors are gathered all the
    // same.
    return pushed;
}

bool DiskImage::put(uint64_t lba, const uint8_t *in, size_t bytes) const
{
    return put(lba, in, bytes, nullptr, 0);
}

bool DiskImage::put(uint64_t lba, const uint8_t *first, size_t first_bytes, const uint8_t *second,
                    size_t second_bytes) const
{
    const size_t bytes = first_bytes + second_bytes;
    size_t done = 0;
    // The host may take only part. If 1000 bytes of a 512-byte run and 32768 new ones go out, the
    // next round skips the first piece and sends 32280 bytes from offset 488 of the second.
    while (done < bytes) {
        // What is left of the two pieces.
        iovec pieces[2];
        int count = 0;
        if (done < first_bytes)
            pieces[count++] = {const_cast<uint8_t *>(first) + done, first_bytes - done};
        const size_t into_second = done > first_bytes ? done - first_bytes : 0;
        if (second_bytes > into_second)
            pieces[count++] = {const_cast<uint8_t *>(second) + into_second,
                               second_bytes - into_second};
        const off64_t at = static_cast<off64_t>(lba * SECTOR_BYTES + done);
        const ssize_t put = count == 1
                                ? ::pwrite64(file_, pieces[0].iov_base, pieces[0].iov_len, at)
                                : ::pwritev64(file_, pieces, count, at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

bool DiskImage::push(Run &run) const
{
    if (run.bytes.empty())
        return true;
    const bool written = put(run.lba, run.bytes.data(), run.bytes.size());
    // The run is emptied even after a failed write, so its sectors are not tried again and the
    // false returned here is the report of it.
    release(run);
    return written;
}

void DiskImage::release(Run &run) const
{
    run.bytes.clear(); // the capacity stays for the next run
    run.last_use = 0;
    holding_ &= ~bit_of(run);
}

bool DiskImage::push_overlapping(uint64_t lba, uint64_t count) const
{
    const uint64_t end = lba + count;
    bool written = true;
    uint64_t from = 0;
    uint64_t to = ~uint64_t{0};
    // Visits the set bits from the lowest up. `left` is a copy, so push() may clear bits of
    // holding_ meanwhile.
    for (uint32_t left = holding_; left != 0; left &= left - 1) {
        Run &run = runs_[static_cast<size_t>(std::countr_zero(left))];
        const uint64_t run_end = run.end();
        // With runs at 100 to 110 and 200 to 220, a read of 10 from 150 pushes neither and gives
        // the gap 110 to 200. Pushed runs hold nothing any more and set no edge.
        if (run.lba < end && lba < run_end)
            written = push(run) && written;
        else if (run_end <= lba)
            from = std::max(from, run_end);
        else
            to = std::min(to, run.lba);
    }
    // Pushing runs later can only widen this gap; write() must forget it, as it may add sectors
    // inside.
    clear_from_ = from;
    clear_to_ = to;
    return written;
}

bool DiskImage::flush()
{
    // push() stands before `written` below so that one failure does not keep the other runs from
    // being pushed.
    bool written = true;
    for (Run &run : runs_)
        written = push(run) && written;
    return written;
}

void DiskImage::sync()
{
    if (file_ >= 0) {
        flush();
        ::fdatasync(file_);
    }
}

} // namespace sim
