// For tests of the subtitle decoder: DVB subtitle segments (EN 300 743), PES packets and transport
// packets built by hand (the stream builder's coders), and libavcodec's decoding of the same PES as
// an independent reference.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tools/tsbuild/subtitles.h"
#include "tools/tsbuild/subtitles_testing.h"

namespace test
{

using Bytes = std::vector<uint8_t>;

using tsbuild::AvPage;
using tsbuild::AvRect;
using tsbuild::ClutColour;
using tsbuild::ObjectEntry;
using tsbuild::Picture;
using tsbuild::RegionEntry;

using tsbuild::clut_definition;
using tsbuild::display_definition;
using tsbuild::end_of_display_set;
using tsbuild::field_block;
using tsbuild::libav_argb;
using tsbuild::libav_decode;
using tsbuild::libav_reencode;
using tsbuild::object_data;
using tsbuild::page_composition;
using tsbuild::picture_object;
using tsbuild::pixel_string;
using tsbuild::region_composition;
using tsbuild::segment;
using tsbuild::subtitle_pes;

/// A picture of bands and blocks whose codes stay below 2^bits.
Picture test_picture(uint16_t width, uint16_t height, int bits, int seed = 0);

/// The PES in transport packets of the PID; the last one padded by an adaptation field. `first`
/// is the continuity counter, advanced. `split` cuts the payload into packets of at most that many
/// bytes.
Bytes ts_packets(uint16_t pid, const Bytes &pes, uint8_t *counter, size_t split = 184);

/// The segments one after another.
Bytes joined(const std::vector<Bytes> &segments);
/// One kind of damage to one of the segments, chosen and placed by the generator: bytes, a cut,
/// a length field, the fixed part's sizes and counts, a segment twice or lost, a segment grown
/// under its length field, a run of bytes in the data.
void damage_segments(std::vector<Bytes> &segments, std::mt19937 &random);

} // namespace test
