// Builds the transport stream of one transponder.
#pragma once

#include <filesystem>

#include "tools/tsbuild/network.h"

namespace tsbuild
{

/// The files that the description names are looked for in `media_dir`. The elementary streams of
/// services with a `scramble` line are scrambled, unless `clear`. Throws Error.
Bytes build_stream(const Network &network, const Transponder &transponder,
                   const std::filesystem::path &media_dir = {}, bool clear = false);
/// Scrambles the packets of the services' elementary streams that have a `scramble` line.
void scramble_stream(const Transponder &transponder, Bytes &stream);

/// Throws Error (for `line`) when the file cannot be read.
Bytes read_file(const std::filesystem::path &path, int line = 0);

} // namespace tsbuild
