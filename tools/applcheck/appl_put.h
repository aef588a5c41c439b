// A writer of a disk image's application store, beside its checker and like it written from the
// store's layout alone: it formats an empty store as the receiver does and adds files to the
// folders 1-8, so that tests can load the store as a PC transfer would.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/applcheck/appl_check.h"

namespace applput
{

/// Writes `count` sectors at `lba`; false on a failure.
using SectorWriter = std::function<bool(uint64_t lba, uint32_t count, const uint8_t *data)>;

/// Empties the store and makes "file_system.sys" in folder 1. Empty, or what failed.
std::string format(const applcheck::SectorReader &read, const SectorWriter &write);

/// Adds `data` as the file `name` (at most 29 characters, ending in "mp3", "pta" or "sys") to
/// `folder` (1-8) and counts it in "file_system.sys". Empty, or why the store refuses it: a name
/// taken in the folder, a full folder, no room, an unformatted store.
std::string add(const applcheck::SectorReader &read, const SectorWriter &write, uint32_t folder,
                const std::string &name, const std::vector<uint8_t> &data);

} // namespace applput
