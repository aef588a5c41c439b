// The contents of a non-volatile memory, kept in a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>

#include "platform/core/fixed_memory.h"

namespace sim
{

/// The file holds the device's raw bytes and is mapped shared: a store to bytes() is in the file at
/// once, so a killed process loses nothing.
class ImageFile
{
public:
    static constexpr uint8_t BLANK = 0xFF;

    /// Opens `folder`/`name`. A missing file is created blank, whole or not at all. Any other file
    /// that cannot serve is left alone, and std::runtime_error says what is wrong with it. With an
    /// empty `folder` the image is blank and lives in memory only.
    /// The firmware can read, but not write, the image at each address of `windows`.
    ImageFile(const std::filesystem::path &folder, const char *name, uint32_t size,
              std::initializer_list<uint32_t> windows = {});

    std::span<uint8_t> bytes() const { return memory_.bytes(); }

private:
    FixedMemory memory_;
};

} // namespace sim
