// Reading the runner's options and text files. Bad input throws std::runtime_error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/clock.h"

namespace sim
{

/// A decimal or 0x number up to `largest`.
uint32_t parse_number(std::string_view text, uint32_t largest = UINT32_MAX);

/// A number with an optional unit: "250ms", "1.5s", "10m", "2h"; seconds without one.
Time parse_duration(std::string_view text);

std::string_view trim(std::string_view text);

/// Calls `handle` with each trimmed line that is neither empty nor a # comment, and its place as
/// "file:line". An error that `handle` throws gets that place in front.
void for_each_line(
    const std::filesystem::path &file,
    const std::function<void(std::string_view line, const std::string &place)> &handle);

} // namespace sim
