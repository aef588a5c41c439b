// Scratch files of a test.
#include "tests/support/scratch.h"

#include <optional>
#include <unistd.h>

#include "sim/temp_dir.h"

namespace test
{

const std::filesystem::path &scratch_dir()
{
    static std::optional<sim::TempDir> folder;
    static pid_t owner = 0;
    if (owner != getpid()) {
        // A forked child makes its folder inside its parent's, which goes at the parent's end
        // also when the child leaves through _exit.
        const std::filesystem::path under =
            folder ? folder->path() : std::filesystem::temp_directory_path();
        folder.reset();
        folder.emplace(under);
        owner = getpid();
    }
    return folder->path();
}

std::filesystem::path scratch_file(std::string_view name)
{
    return scratch_dir() / name;
}

} // namespace test
