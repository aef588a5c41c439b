// A temporary folder.
#pragma once

#include <filesystem>

namespace sim
{

/// A new empty folder, removed with its contents at the end.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace sim
