// An independent checker of a disk image's application store: written from the store's layout
// alone, it shares no code with the firmware, so that a misreading of the layout cannot hide.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace applcheck
{

/// Reads `count` sectors from `lba`; false past the end or on a failure.
using SectorReader = std::function<bool(uint64_t lba, uint32_t count, uint8_t *out)>;

struct Report {
    bool formatted = false; ///< a system file is there
    uint32_t files = 0;     ///< headers in use, the system file included
    uint32_t used_clusters = 0;
    std::vector<std::string> errors;

    bool ok() const { return formatted && errors.empty(); }
};

/// Checks the store as the system mounts it (6291456 sectors): every used header lies in its
/// folder's region with a NUL-ended name, its chain runs through valid links to the end mark with
/// at least the clusters its size needs, no cluster is in two chains or allocated outside one,
/// and the counts in "file_system.sys" equal the used headers per kind and folder.
Report check(const SectorReader &read);

} // namespace applcheck
