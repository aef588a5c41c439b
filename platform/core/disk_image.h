// The sectors of a disk, kept in a sparse file or in memory.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

namespace sim
{

/// Sector n lies at byte 512 x n of the file. Writes that continue one another are gathered and
/// reach the file together once they hold a block of GATHER_SECTORS: a recording's header, data
/// and filler writes of a block so cost one host call, not one each, and the write that completes
/// a block is not copied. What is gathered reaches the
/// file before any read of those sectors, on flush() and sync() and when the image is closed; a
/// killed process loses at most the gathered sectors (GATHERED_RUNS runs of fewer than
/// GATHER_SECTORS), as a disk loses its write cache. A host failure to write gathered sectors is
/// reported by the write or read that pushed them. sync() also pushes everything past the host's
/// cache.
///
/// Reads copy from the file's pages in the host's cache through read-only mappings of
/// WINDOW_BYTES, the MAPPED_WINDOWS used last kept (a play reads on through one window for
/// seconds): no host call a read. Writes go through host calls, into the same cached pages. Where
/// the host cannot map the file, reads are host calls; where a mapped page fails (the file shrank
/// under the image, or the host cannot read it), that read and all later ones are host calls,
/// which read past the file's end as zeros.
class DiskImage
{
public:
    static constexpr uint32_t SECTOR_BYTES = 512;
    /// A recording's block: its header sector and 64 of data, or 56 and 8 of filler.
    static constexpr uint32_t GATHER_SECTORS = 65;
    /// As many as the writers that append at once (four recordings), and some.
    static constexpr unsigned GATHERED_RUNS = 8;
    /// Of the file, mapped for reads: 64 MiB of address space, which a 32-bit host has to spare.
    static constexpr uint64_t WINDOW_BYTES = uint64_t{8} << 20;
    static constexpr unsigned MAPPED_WINDOWS = 8;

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
    /// Puts what was gathered into the file (the host's cache); false when the host failed.
    bool flush();
    /// Pushes what was written to the host's storage.
    void sync();

private:
    /// Sectors written one after another, not yet in the file.
    struct Run {
        uint64_t lba = 0;
        std::vector<uint8_t> bytes; ///< empty: the run is free
        uint64_t last_use = 0;
        uint64_t end() const { return lba + bytes.size() / SECTOR_BYTES; }
    };

    bool put(uint64_t lba, const uint8_t *in, size_t bytes) const;
    /// Two pieces, one after the other, in one host call.
    bool put(uint64_t lba, const uint8_t *first, size_t first_bytes, const uint8_t *second,
             size_t second_bytes) const;
    bool push(Run &run) const;
    /// Empties a run whose sectors are in the file.
    void release(Run &run) const;
    uint32_t bit_of(const Run &run) const { return 1u << (&run - runs_.data()); }
    /// Pushes the runs that hold any of `count` sectors from `lba`, and learns the gap between the
    /// runs left that those sectors lie in. Its callers skip it for sectors in the known gap.
    bool push_overlapping(uint64_t lba, uint64_t count) const;
    /// A play reads on between the runs that its recording left: once the gap around a read is
    /// known, the next reads there look at no run.
    bool in_gap(uint64_t lba, uint64_t count) const
    {
        return lba >= clear_from_ && lba + count <= clear_to_;
    }
    void forget_gap()
    {
        clear_from_ = 1;
        clear_to_ = 0;
    }

    /// A read-only mapping of the file's bytes from index x WINDOW_BYTES.
    struct Window {
        uint64_t index = 0;
        const uint8_t *bytes = nullptr; ///< null: not mapped
        size_t size = 0;
        uint64_t last_use = 0;
    };
    /// The bytes from `at` of the file, through the mappings; false where the host did not map
    /// them or a mapped page failed (from then on the image maps nothing).
    bool copy_mapped(uint64_t at, size_t bytes, uint8_t *out) const;
    /// The mapping of window `index`, made in the place of the one used longest ago; null when
    /// the host did not map it.
    const uint8_t *window(uint64_t index) const;
    void unmap_windows() const;

    int file_ = -1;
    uint64_t sectors_ = 0;
    mutable std::array<Window, MAPPED_WINDOWS> windows_;
    mutable uint64_t window_uses_ = 0;
    mutable bool mapping_ = true;                     ///< false once a mapped page failed
    std::map<uint64_t, std::vector<uint8_t>> memory_; ///< without a file: the sectors written
    mutable std::array<Run, GATHERED_RUNS> runs_;
    mutable uint32_t holding_ = 0; ///< bit n set: runs_[n] holds sectors
    /// Sectors from clear_from_ up to clear_to_ are in no run (none while clear_from_ > clear_to_).
    mutable uint64_t clear_from_ = 1;
    mutable uint64_t clear_to_ = 0;
    uint64_t writes_ = 0;
};

} // namespace sim
