// Screenshots of the TV picture: PNG files and their comparison with references.
#pragma once

#include <filesystem>
#include <string>

#include "platform/chip/display/display.h"

namespace sim
{

/// Both throw std::runtime_error with the file's name.
void write_png(const std::filesystem::path &file, const Image &image);
Image read_png(const std::filesystem::path &file);
/// The PNG file's bytes.
std::string encode_png(const Image &image);

/// A part of the screen.
struct ScreenRect {
    unsigned x = 0;
    unsigned y = 0;
    unsigned width = 0; ///< 0: the whole screen from (x, y)
    unsigned height = 0;
};

/// The rectangle of `shot` (a width or height of 0 runs to the screen's edge), which must lie on
/// it.
Image crop(const Image &shot, ScreenRect rect);

/// Compares a rectangle of `shot` with `reference`, which has the rectangle's size; each colour
/// byte may differ by `tolerance`. Empty when they match, else what differs.
std::string compare_screen(const Image &shot, const Image &reference, ScreenRect rect,
                           unsigned tolerance);

} // namespace sim
