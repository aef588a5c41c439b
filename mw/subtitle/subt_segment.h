// The segment processor: subtitling segments from the coded-data buffer into the composition and
// pixel buffers, and finished pages handed to the display controller.
#pragma once

#include <cstdint>

#include "mw/subtitle/subt_decoder.h"

/// One segment in the coded-data buffer: its 6-byte header and its data.
struct SegmentDescriptor {
    const uint8_t *address;
    uint16_t length; ///< all of it
};

/// Results of the segment handlers.
constexpr int SEGMENT_OK = 0; ///< accepted or ignored
constexpr int SEGMENT_FAILED = 1;
constexpr int SEGMENT_BAD_LENGTH = 3;

/// Segment types (EN 300 743 and the filter's PTS pseudo-segment).
constexpr uint8_t SEGMENT_SYNC = 0x0F;
constexpr uint8_t SEGMENT_PTS = 0x0F;
constexpr uint8_t SEGMENT_PAGE = 0x10;
constexpr uint8_t SEGMENT_REGION = 0x11;
constexpr uint8_t SEGMENT_CLUT = 0x12;
constexpr uint8_t SEGMENT_OBJECT = 0x13;
constexpr uint8_t SEGMENT_END_OF_DISPLAY_SET = 0x80;

int pts_processor(const SegmentDescriptor &segment);
int pcs_processor(const SegmentDescriptor &segment);
int rcs_processor(const SegmentDescriptor &segment);
int clut_processor(const SegmentDescriptor &segment);
int obj_processor(const SegmentDescriptor &segment);
int eds_processor(const SegmentDescriptor &segment);

/// Runs one segment as the Processor task does: dispatch, state and object-pending count.
void subt_process_segment(const uint8_t *data, uint32_t size);

/// (new - old) mod 16 is 1-8.
inline bool subt_version_newer(uint8_t version, uint8_t old)
{
    const uint8_t step = (version - old) & 0xF;
    return step >= 1 && step <= 8;
}

inline uint16_t subt_be16(const uint8_t *at)
{
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}
