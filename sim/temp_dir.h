// A temporary folder.
#pragma once

#include <filesystem>
#include <sys/types.h>

namespace sim
{

/// A new empty folder, removed with its contents at the end by the process that made it (a child
/// forked meanwhile leaves it).
class TempDir
{
public:
    /// Made in `under`; by default in $TMPDIR, or /tmp without it.
    explicit TempDir(const std::filesystem::path &under = std::filesystem::temp_directory_path());
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
    pid_t owner_;
};

} // namespace sim
