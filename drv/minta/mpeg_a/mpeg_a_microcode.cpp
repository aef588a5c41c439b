// The audio decoder's microcode images. Only the MP3 set, usable for every mode, is present.
#include <array>
#include <cstddef>

#include "drv/minta/mpeg_a/mpeg_a_internal.h"

namespace
{

constexpr uint16_t MICROCODE_VERSION = 0x0310;
constexpr std::size_t INSTRUCTION_WORDS = 0x4000;
constexpr std::size_t DATA_WORDS = 0x83C0;
constexpr std::size_t VERSION_AT = 0xFA / 2;

/// The decoder's engine is the chip's own; the images are opaque to the driver.
template <std::size_t N>
constexpr std::array<uint16_t, N> make_image(uint32_t seed)
{
    std::array<uint16_t, N> words{};
    uint32_t state = seed;
    for (std::size_t i = 0; i < N; ++i) {
        state = state * 1103515245u + 12345u;
        words[i] = uint16_t(state >> 16);
    }
    words[VERSION_AT] = MICROCODE_VERSION;
    return words;
}

constexpr std::array<uint16_t, INSTRUCTION_WORDS> INSTRUCTIONS =
    make_image<INSTRUCTION_WORDS>(0x51A3);
constexpr std::array<uint16_t, DATA_WORDS> DATA = make_image<DATA_WORDS>(0x0D17);
constexpr uint16_t ABSENT[1] = {0};

constexpr mpeg_a_microcode_set SETS[3] = {
    {ABSENT, 1, ABSENT, 1},
    {ABSENT, 1, ABSENT, 1},
    {INSTRUCTIONS.data(), INSTRUCTION_WORDS, DATA.data(), DATA_WORDS},
};

} // namespace

const mpeg_a_microcode_set *mpeg_a_microcode(unsigned set)
{
    return set >= 1 && set <= 3 ? &SETS[set - 1] : nullptr;
}
