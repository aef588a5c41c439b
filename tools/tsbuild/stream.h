// Builds the transport stream of one transponder.
#pragma once

#include <filesystem>

#include "tools/tsbuild/network.h"

namespace tsbuild
{

/// The files that the description names are looked for in `media_dir`. Throws Error.
Bytes build_stream(const Network &network, const Transponder &transponder,
                   const std::filesystem::path &media_dir = {});

/// Throws Error (for `line`) when the file cannot be read.
Bytes read_file(const std::filesystem::path &path, int line = 0);

} // namespace tsbuild
