// What mpg123 makes of an MP3 file, and where two sounds match: the checks of the MP3 players'
// sound against a decoder of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test
{

/// mpg123's decoding of an MP3 file as 16-bit stereo samples, interleaved; with a `rate`, brought
/// to that rate by mpg123's own resampler. Empty when mpg123 fails.
std::vector<int16_t> mpg123_decoding(const std::string &mp3, unsigned rate = 0);

/// The lag (in stereo frames) within [from, to] at which `reference` best matches `count` frames
/// of `played` from `start`: the largest correlation (left channel).
long best_lag(const std::vector<int16_t> &played, size_t start, size_t count,
              const std::vector<int16_t> &reference, long from, long to);

/// The normalised correlation (left channel) of `count` frames of `played` from `start` with
/// `reference` at `lag`; -1 where the reference does not reach.
double correlation(const std::vector<int16_t> &played, size_t start, size_t count,
                   const std::vector<int16_t> &reference, long lag);

} // namespace test
