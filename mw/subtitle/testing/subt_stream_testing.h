// For tests of the subtitle decoder: DVB subtitle segments (EN 300 743), PES packets and transport
// packets built by hand, and libavcodec's decoding of the same PES as an independent reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test
{

using Bytes = std::vector<uint8_t>;

/// A picture of pixel codes, row by row.
struct Picture {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> codes;

    uint8_t at(int x, int y) const { return codes[size_t(y) * width + x]; }
};

/// A picture of bands and blocks whose codes stay below 2^bits.
Picture test_picture(uint16_t width, uint16_t height, int bits, int seed = 0);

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
Bytes display_definition(uint16_t page, uint16_t width, uint16_t height);

/// A PES of private stream 1 with the PTS: 0x20 0x00, the segments, 0xFF.
Bytes subtitle_pes(uint64_t pts, const Bytes &segments);
/// The PES in transport packets of the PID; the last one padded by an adaptation field. `first`
/// is the continuity counter, advanced. `split` cuts the payload into packets of at most that many
/// bytes.
Bytes ts_packets(uint16_t pid, const Bytes &pes, uint8_t *counter, size_t split = 184);

/// One region of a page as libavcodec decodes it.
struct AvRect {
    int x, y, w, h;
    std::vector<uint8_t> codes;
    std::vector<uint32_t> palette; ///< ARGB
};

struct AvPage {
    std::vector<AvRect> rects;
    uint32_t end_display_ms = 0;
};

/// Runs libavcodec's dvbsub decoder over the PES packets in order (composition and ancillary page
/// as given); every page it puts out.
std::vector<AvPage> libav_decode(const std::vector<Bytes> &pes_packets, uint16_t composition_page,
                                 uint16_t ancillary_page);

/// Each PES decoded by libavcodec and coded again by its dvbsub encoder, which orders and codes the
/// segments its own way: the PES of the new stream, with the same PTS. Pages without regions are
/// left out.
std::vector<Bytes> libav_reencode(const std::vector<Bytes> &pes_packets, uint16_t composition_page,
                                  uint16_t ancillary_page);

/// libavcodec's conversion of a CLUT entry to ARGB.
uint32_t libav_argb(uint8_t y, uint8_t cr, uint8_t cb, uint8_t transparency_byte);

} // namespace test
