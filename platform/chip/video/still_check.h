// What the still player reads of a clip before it decodes it: the sequence header's size and
// whether the picture's slices reach its last macroblock row.
//
// The sequence header is the first 0x000001B3 of the data with its 8 bytes; a sequence extension
// (0x000001B5, identifier 1) after it adds its size extensions above the 12 bits. A header is
// damaged when its width or height is 0, its aspect-ratio code is 0 or above 4, its frame-rate code
// is 0 or above 8, or its marker bit (after the bit rate) is clear. The first picture's slices are
// the slice start codes (0x01-0xAF, the code being the slice's macroblock row + 1) after the first
// picture start code, up to the next picture or sequence start code or the end of the data; a
// frame picture has (height + 15) / 16 rows, a field picture (picture structure 1 or 2 in its
// coding extension) (height + 31) / 32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim
{

struct StillCheck {
    /// Empty when the picture may be decoded; else why not, as a guest-error text ends.
    std::string refusal;
    unsigned width = 0;  ///< of the sequence header, with its extension; 0 without a header
    unsigned height = 0; ///< likewise
};

/// Checks a still of `size` bytes against the largest picture the screen takes, `max_width` x
/// `max_lines`.
StillCheck check_still(const uint8_t *data, size_t size, unsigned max_width, unsigned max_lines);

} // namespace sim
