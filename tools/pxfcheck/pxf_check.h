// An independent checker of a disk image's recording volume: written from the volume's layout
// alone, it shares no code with the firmware, so that a misreading of the layout cannot hide.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pxfcheck
{

/// Reads `count` sectors from `lba`; false past the end or on a failure.
using SectorReader = std::function<bool(uint64_t lba, uint32_t count, uint8_t *out)>;

struct Report {
    bool formatted = false;      ///< the label is in sectors 16-31
    uint32_t bitmap_sectors = 0; ///< N
    uint32_t blocks = 0;
    uint32_t files = 0;
    uint32_t free_blocks = 0;          ///< by the main space bitmap
    uint32_t remain_sectors = 0;       ///< as the main header says
    std::vector<std::string> errors;   ///< the volume is damaged
    std::vector<std::string> warnings; ///< space lost, or a file shorter than its blocks

    bool ok() const { return formatted && errors.empty(); }
};

/// Checks the volume of a disk of `sectors` sectors: label, main header and table, space bitmaps
/// (every file's blocks in use, no block in two files outside a share group, blocks in order),
/// free count, file headers and sizes, EPG slots.
Report check(uint64_t sectors, const SectorReader &read);

/// The same on an image file; a file that cannot be read is an error.
Report check_file(const std::string &path);

/// One file of the volume as its header slot and its blocks give it.
struct File {
    uint32_t index = 0;          ///< file index (header slot)
    std::vector<uint8_t> header; ///< the 34 sectors of its header slot
    std::vector<uint8_t> data;   ///< its file_size sectors, taken from its blocks in order
    std::vector<std::string> errors;
};

/// The file of entry `entry` of the main table; errors say why data is short or missing.
File read_file(uint64_t sectors, const SectorReader &read, uint32_t entry);

/// The same on an image file.
File read_file(const std::string &path, uint32_t entry);

} // namespace pxfcheck
