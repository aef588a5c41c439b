// The sectors of a disk, kept in a sparse file or in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

namespace sim
{

/// Sector n lies at byte 512 x n of the file. Every write reaches the file before it returns, so a
/// killed process loses no completed write; sync() also pushes it past the host's cache.
class DiskImage
{
public:
    static constexpr uint32_t SECTOR_BYTES = 512;

    /// Opens `folder`/`name`. A missing file is created sparse with `new_sectors` sectors; an
    /// existing one keeps its size, and bytes after its last whole sector are not part of the disk.
    /// A file that cannot serve (unreadable, not a regular file, not one whole sector) is left
    /// alone, and std::runtime_error names it. With an empty `folder` the disk has `new_sectors`
    /// zeroed sectors in memory only.
    DiskImage(const std::filesystem::path &folder, const char *name, uint64_t new_sectors);
    ~DiskImage();
    DiskImage(const DiskImage &) = delete;
    DiskImage &operator=(const DiskImage &) = delete;

    uint64_t sectors() const { return sectors_; }

    /// `count` sectors from `lba`; false when a sector lies past the end or the host fails.
    bool read(uint64_t lba, uint32_t count, uint8_t *out) const;
    bool write(uint64_t lba, uint32_t count, const uint8_t *in);
    /// Pushes what was written to the host's storage.
    void sync();

private:
    int file_ = -1;
    uint64_t sectors_ = 0;
    std::map<uint64_t, std::vector<uint8_t>> memory_; ///< without a file: the sectors written
};

} // namespace sim
