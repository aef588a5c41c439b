// For tests of subtitle streams: libavcodec's dvbsub decoding of PES packets, as an independent
// reference.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/tsbuild/bytes.h"

namespace tsbuild
{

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

} // namespace tsbuild
