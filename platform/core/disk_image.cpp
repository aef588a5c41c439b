// The sectors of a disk, in a sparse file with 64-bit offsets or in memory.
#include "platform/core/disk_image.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace sim
{

namespace
{

[[noreturn]] void fail(const std::filesystem::path &path, const std::string &what)
{
    throw std::runtime_error(path.string() + ": " + what);
}

std::string reason()
{
    return std::strerror(errno);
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
        file_ = ::open(path.c_str(), O_RDWR | O_LARGEFILE | O_CLOEXEC | O_CREAT | O_EXCL, 0644);
        if (file_ < 0)
            fail(path, "cannot be created: " + reason());
        if (::ftruncate64(file_, static_cast<off64_t>(new_sectors * SECTOR_BYTES)) != 0) {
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
    if (file_ >= 0) {
        ::fdatasync(file_);
        ::close(file_);
    }
}

bool DiskImage::read(uint64_t lba, uint32_t count, uint8_t *out) const
{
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
    size_t done = 0;
    const size_t bytes = size_t{count} * SECTOR_BYTES;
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
    size_t done = 0;
    const size_t bytes = size_t{count} * SECTOR_BYTES;
    while (done < bytes) {
        const ssize_t put = ::pwrite64(file_, in + done, bytes - done,
                                       static_cast<off64_t>(lba * SECTOR_BYTES + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

void DiskImage::sync()
{
    if (file_ >= 0)
        ::fdatasync(file_);
}

} // namespace sim
