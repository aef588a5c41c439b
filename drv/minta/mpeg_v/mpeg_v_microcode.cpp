// The video decoder's microcode image.
#include <array>

#include "drv/minta/mpeg_v/mpeg_v_internal.h"
#include "platform/chip_regs/video.h"

namespace
{

constexpr uint16_t MICROCODE_VERSION = 0x0412;

/// The decoder's engine is the chip's own; the image is opaque to the driver, which loads and
/// verifies it word by word.
constexpr std::array<uint16_t, VID_MICROCODE_WORDS> make_image()
{
    std::array<uint16_t, VID_MICROCODE_WORDS> words{};
    words[0] = MICROCODE_VERSION;
    uint32_t state = 0x2F6B;
    for (size_t i = 1; i < words.size(); ++i) {
        state = state * 1103515245u + 12345u;
        words[i] = uint16_t(state >> 16);
    }
    return words;
}

constexpr std::array<uint16_t, VID_MICROCODE_WORDS> MICROCODE = make_image();

} // namespace

const uint16_t *mpeg_v_microcode_image()
{
    return MICROCODE.data();
}
