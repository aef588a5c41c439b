// The still player's check of a clip's sequence header and slices.
#include "platform/chip/video/still_check.h"

#include <cstring>

namespace sim
{

namespace
{

constexpr uint8_t SEQUENCE_HEADER = 0xB3;
constexpr uint8_t EXTENSION = 0xB5;
constexpr uint8_t PICTURE = 0x00;
constexpr uint8_t LAST_SLICE = 0xAF;
constexpr size_t SEQUENCE_BODY = 8;
constexpr unsigned SEQUENCE_EXTENSION_ID = 1;
constexpr unsigned PICTURE_CODING_EXTENSION_ID = 8;
constexpr unsigned FRAME_PICTURE = 3;

/// The offset of the next start code's fourth byte at or after `from`; `size` when there is none.
size_t next_start_code(const uint8_t *data, size_t size, size_t from)
{
    // The bound keeps the code's fourth byte inside the data; fewer than four bytes left means no
    // code.
    for (size_t i = from; i + 3 < size;) {
        // Looks for the 1 that is a code's third byte, leaving out the last byte so that a fourth
        // one follows. With `size` 12 and `i` 0 it covers offsets 2 to 10; a 1 at 10 gives `k` 8
        // and the result 11.
        const auto *one = static_cast<const uint8_t *>(std::memchr(data + i + 2, 1, size - i - 3));
        if (!one)
            return size;
        const size_t k = size_t(one - data) - 2;
        if (data[k] == 0 && data[k + 1] == 0)
            return k + 3;
        // The next search starts just after this 1, as no earlier offset had a 1 two bytes on.
        i = k + 1;
    }
    return size;
}

} // namespace

StillCheck check_still(const uint8_t *data, size_t size, unsigned max_width, unsigned max_lines)
{
    StillCheck check;
    size_t at = 0;
    while ((at = next_start_code(data, size, at)) < size && data[at] != SEQUENCE_HEADER)
        ++at;
    if (at >= size) {
        check.refusal = "has no sequence header";
        return check;
    }
    // `at` is below `size` here, so the subtraction cannot wrap.
    if (size - at - 1 < SEQUENCE_BODY) {
        check.refusal = "has a sequence header cut short";
        return check;
    }
    const uint8_t *body = data + at + 1;
    // Two 12-bit numbers share the middle byte: 2D 02 40 gives 0x2D0 = 720 and 0x240 = 576.
    unsigned width = unsigned(body[0]) << 4 | body[1] >> 4;
    unsigned height = unsigned(body[1] & 0xF) << 8 | body[2];
    const unsigned aspect = body[3] >> 4, rate = body[3] & 0xF;
    const bool marker = body[6] & 0x20;
    if (width == 0 || height == 0 || aspect == 0 || aspect > 4 || rate == 0 || rate > 8 ||
        !marker) {
        check.refusal = "has a damaged sequence header (" + std::to_string(width) + " x " +
                        std::to_string(height) + ", aspect " + std::to_string(aspect) + ", rate " +
                        std::to_string(rate) + ", marker " + std::to_string(marker ? 1 : 0) + ")";
        return check;
    }

    // The extensions and the first picture's slices.
    unsigned structure = FRAME_PICTURE;
    // Slice codes count rows from 1, so the highest one seen is the number of rows reached; 0
    // means no slice.
    unsigned last_row = 0;
    bool in_picture = false, picture_seen = false;
    for (size_t code = next_start_code(data, size, at + 1); code < size;
         code = next_start_code(data, size, code + 1)) {
        const uint8_t value = data[code];
        if (value == EXTENSION && code + 3 < size) {
            const unsigned id = data[code + 1] >> 4;
            if (id == SEQUENCE_EXTENSION_ID && !picture_seen) {
                // The extension's bits go above the 12 already read: bytes 8A 80 give 1 << 12, so
                // a width of 16 becomes 4112.
                width |= (unsigned(data[code + 2] & 1) << 1 | data[code + 3] >> 7) << 12;
                height |= unsigned(data[code + 3] >> 5 & 3) << 12;
            } else if (id == PICTURE_CODING_EXTENSION_ID && in_picture) {
                structure = data[code + 3] & 3;
            }
        } else if (value == PICTURE) {
            if (picture_seen)
                break;
            in_picture = picture_seen = true;
        } else if (value == SEQUENCE_HEADER || value > LAST_SLICE) {
            // An extension cut short by the end of the data also lands here and must not end the
            // picture.
            if (in_picture && value != EXTENSION && value != 0xB2)
                break; // user data (0xB2) may follow a picture's header; anything else ends it
        } else if (in_picture && value > last_row) {
            last_row = value;
        }
    }
    // Set before the size check, so that a picture refused as too large still reports its size.
    check.width = width;
    check.height = height;
    if (width > max_width || height > max_lines) {
        check.refusal = "of " + std::to_string(width) + " x " + std::to_string(height) +
                        " is larger than " + std::to_string(max_width) + " x " +
                        std::to_string(max_lines);
        return check;
    }
    // Rounds up to whole rows: 576 lines need 36 in a frame picture and 18 in a field picture.
    const unsigned rows = structure == FRAME_PICTURE ? (height + 15) / 16 : (height + 31) / 32;
    // Comes before the row check, which would also refuse here, with `last_row` still 0.
    if (!picture_seen)
        check.refusal = "has no picture after its sequence header";
    else if (last_row < rows)
        check.refusal = "ends before its last macroblock row (at " + std::to_string(last_row) +
                        " of " + std::to_string(rows) + ")";
    return check;
}

} // namespace sim
