// The 64 filter blocks of a demultiplexer core.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace sim
{

class XpFilterBank
{
public:
    static constexpr uint32_t BLOCK_COUNT = 64;
    /// Control, match, mask and one that is only kept.
    static constexpr uint32_t WORDS_PER_BLOCK = 4;
    static constexpr uint32_t WORD_COUNT = BLOCK_COUNT * WORDS_PER_BLOCK;

    uint32_t &word(uint32_t index) { return words_[index]; }

    /// Walks the chain from `head` and returns the match word: bit 31 - slot for each filter whose
    /// first block is enabled and none of whose blocks differs from the section. The first column
    /// is section bytes 0, 3, 4 and 5; each continuation bit moves on to the next four.
    uint32_t match(uint32_t head, std::span<const uint8_t> section) const;

private:
    std::array<uint32_t, WORD_COUNT> words_{};
};

} // namespace sim
