// DVB subtitles (EN 300 743): the segments, their PES packets, and the display sets that a
// subtitle description file lists (see README.md).
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "tools/tsbuild/bytes.h"

namespace tsbuild
{

/// A picture of pixel codes, row by row.
struct Picture {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> codes;

    uint8_t at(int x, int y) const { return codes[size_t(y) * width + x]; }
};

/// One line of codes as a pixel code string of 2, 4 or 8 bits (data type included, end code and
/// byte alignment at its end).
Bytes pixel_string(const std::vector<uint8_t> &line, int bits);

struct RegionEntry {
    uint8_t id;
    uint16_t x;
    uint16_t y;
};

struct ObjectEntry {
    uint16_t id;
    uint16_t x;
    uint16_t y;
    uint8_t type = 0;     ///< 0 basic, 1 and 2 character objects
    uint8_t provider = 0; ///< 1 from ROM
};

struct ClutColour {
    uint8_t id;
    uint8_t flags; ///< 0x80 2-bit, 0x40 4-bit, 0x20 8-bit table
    bool full_range;
    uint8_t y, cr, cb, t; ///< in 8 bits; reduced entries keep their top bits
};

constexpr uint8_t SEGMENT_PAGE_COMPOSITION = 0x10;
constexpr uint8_t SEGMENT_REGION_COMPOSITION = 0x11;
constexpr uint8_t SEGMENT_CLUT_DEFINITION = 0x12;
constexpr uint8_t SEGMENT_OBJECT_DATA = 0x13;
constexpr uint8_t SEGMENT_DISPLAY_DEFINITION = 0x14;
constexpr uint8_t SEGMENT_END_OF_DISPLAY_SET = 0x80;
constexpr uint8_t SEGMENT_STUFFING = 0xFF;

Bytes segment(uint8_t type, uint16_t page, const Bytes &data);
Bytes page_composition(uint16_t page, uint8_t time_out, uint8_t version, uint8_t state,
                       const std::vector<RegionEntry> &regions);
/// `depth_code` is region_depth (1 2-bit, 2 4-bit, 3 8-bit); the codes are the fill's.
Bytes region_composition(uint16_t page, uint8_t id, uint8_t version, bool fill, uint16_t width,
                         uint16_t height, uint8_t depth_code, uint8_t clut,
                         const std::vector<ObjectEntry> &objects, uint8_t compatibility = 0,
                         uint8_t code8 = 0, uint8_t code4 = 0, uint8_t code2 = 0);
Bytes clut_definition(uint16_t page, uint8_t id, uint8_t version,
                      const std::vector<ClutColour> &colours);
/// Field blocks as given.
Bytes object_data(uint16_t page, uint16_t id, uint8_t version, const Bytes &top,
                  const Bytes &bottom, bool non_modifying = false, uint8_t coding = 0);
/// The blocks of one field: rows first, first + 2, ... of the picture, each a pixel string of
/// `bits` and an end of line; optional map-table blocks in front.
Bytes field_block(const Picture &picture, int first, int bits, const Bytes &in_front = {});
/// The whole picture: even rows in the top field, odd rows in the bottom field, or only the top
/// field with a bottom length of 0 (each line then drawn on two rows).
Bytes picture_object(uint16_t page, uint16_t id, uint8_t version, const Picture &picture, int bits,
                     bool two_fields = true);
Bytes end_of_display_set(uint16_t page);
Bytes display_definition(uint16_t page, uint16_t width, uint16_t height, uint8_t version = 0);

/// A PES of private stream 1 with the PTS: 0x20 0x00, the segments, 0xFF.
Bytes subtitle_pes(uint64_t pts, const Bytes &segments);

/// The segments of the display sets due at one time.
struct SubtitleUnit {
    std::chrono::milliseconds time; ///< from the start of the stream
    Bytes segments;
};

/// Reads a subtitle description file; pictures are found in `picture_dir`. The units are in order
/// of time, one per time. Throws Error, whose text names the file and its line.
std::vector<SubtitleUnit> read_subtitles(const std::filesystem::path &file,
                                         const std::filesystem::path &picture_dir);
/// The same from the text of a description; `name` is the file's name in errors.
std::vector<SubtitleUnit> read_subtitles(std::string_view description, std::string_view name,
                                         const std::filesystem::path &picture_dir);

/// The palette indices of an indexed PNG. Throws Error (for `line`) for any other picture.
Picture read_indexed_png(const std::filesystem::path &path, int line);
/// Writes the codes as an indexed PNG of 256 grey levels: false when it cannot be written.
bool write_indexed_png(const std::filesystem::path &path, const Picture &picture);

} // namespace tsbuild
