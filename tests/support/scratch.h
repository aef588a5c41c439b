// Scratch files of a test, in a folder of the test process's own: ctest runs test processes side
// by side, and nothing one of them writes may be read by another.
#pragma once

#include <filesystem>
#include <string_view>

namespace test
{

/// This process's scratch folder: made empty under $TMPDIR (or /tmp) on the first call, removed
/// with its contents when the process ends. A child forked after its parent's first call makes
/// its own inside the parent's, so that it goes also when the child ends through _exit.
const std::filesystem::path &scratch_dir();

/// The file of that name in scratch_dir().
std::filesystem::path scratch_file(std::string_view name);

} // namespace test
