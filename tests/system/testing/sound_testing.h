// The TV socket's sound against ffmpeg's decoding of a looped medium: for the system tests that
// compare what played with its source.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace system_testing
{

constexpr unsigned SOUND_RATE = 48000;

/// The left channel of an audio file as ffmpeg decodes it at 48 kHz; `out` is the file it goes
/// through.
inline std::vector<double> ffmpeg_left_channel(const std::string &file, const std::string &out)
{
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -i " + file + " -f s16le -ac 2 -ar 48000 " + out;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    std::vector<double> samples;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
        samples.push_back(double(int16_t(bytes[at] | bytes[at + 1] << 8)));
    return samples;
}

/// How played sound matches a source that loops, in pieces: each piece plays on from one place in
/// the source, at one gain for the whole.
struct PieceMatch {
    size_t windows = 0;  ///< compared
    size_t silent = 0;   ///< of them: nothing but zeros
    size_t broken = 0;   ///< of them: sound with a pause of a millisecond or more
    size_t matching = 0; ///< of the others: within the error of the source where their piece is
    size_t pieces = 0;   ///< matching stretches, each from one place in the source on
    size_t long_run = 0; ///< windows in pieces of `long_piece` windows or more
    double gain = 0;     ///< played / source
};

/// The energy of `length` samples from `played` and that of what differs there from `gain` times
/// the samples from `source`, summed in order. Left out of AddressSanitizer's checks, like
/// gain_over(): match_pieces() sees that both ranges lie in its vectors, and these loops run over
/// every place in the source, which the checks of each sample made several times dearer.
[[gnu::no_sanitize_address]] inline void energies(const double *played, const double *source,
                                                  double gain, size_t length, double &energy,
                                                  double &diff)
{
    for (size_t i = 0; i < length; ++i) {
        const double p = played[i];
        const double d = p - gain * source[i];
        energy += p * p;
        diff += d * d;
    }
}

/// The gain that fits `length` samples from `played` best to those from `source`; 0 for a silent
/// source.
[[gnu::no_sanitize_address]] inline double gain_over(const double *played, const double *source,
                                                     size_t length)
{
    double cross = 0, power = 0;
    for (size_t i = 0; i < length; ++i) {
        const double s = source[i];
        cross += played[i] * s;
        power += s * s;
    }
    return power > 0 ? cross / power : 0;
}

/// Compares `played` from sample `from` on, in windows of `window` samples, with `source` looped:
/// a window matches when, at the place its piece has reached in the source, the RMS of what
/// differs from gain * source is under `error` times the RMS of what played. A window that does
/// not match where the piece was starts a new piece: of the places in the source that fit it, the
/// one from which the most windows in a row match; a window that fits nowhere matches not, and
/// its piece goes on past it. A pause (silent or broken window) ends a piece too. The gain is the
/// one that fits the first window that plays sound best, found by the same search.
inline PieceMatch match_pieces(const std::vector<double> &played, const std::vector<double> &source,
                               size_t from, size_t window, double error, size_t long_piece)
{
    const size_t n = source.size();
    PieceMatch result;
    if (n == 0 || window == 0 || window > n || played.size() < from + window)
        return result;
    const size_t windows = (played.size() - from) / window;
    // Twice the source, so that a window at any place in it reads on without wrapping.
    std::vector<double> looped(source);
    looped.insert(looped.end(), source.begin(), source.end());
    result.windows = windows;
    // Window w at source place `offset` (of the window's first sample).
    // Both ranges in their vectors: a window lies within `played`, and `length` is at most
    // `window`, which is at most `n`.
    const auto in_range = [&](size_t at, size_t offset, size_t length) {
        const bool inside = at + length <= played.size() && offset + length <= looped.size();
        EXPECT_TRUE(inside) << at << " " << offset << " " << length;
        return inside;
    };
    const auto fits = [&](size_t w, size_t offset, double gain, size_t length) {
        const size_t at = from + w * window;
        double energy = 0, diff = 0;
        if (!in_range(at, offset, length))
            return false;
        energies(&played[at], &looped[offset], gain, length, energy, diff);
        return energy > 0 && diff < error * error * energy;
    };
    const auto gain_at = [&](size_t w, size_t offset, size_t length) {
        const size_t at = from + w * window;
        return in_range(at, offset, length) ? gain_over(&played[at], &looped[offset], length) : 0;
    };
    // The longest run of zeros in window w.
    const auto zeros = [&](size_t w) {
        const size_t at = from + w * window;
        size_t longest = 0;
        for (size_t i = 0, length = 0; i < window; ++i) {
            length = played[at + i] == 0 ? length + 1 : 0;
            longest = std::max(longest, length);
        }
        return longest;
    };
    // Windows in a row from w that match at `offset` on.
    const auto run = [&](size_t w, size_t offset, double gain) {
        size_t count = 0;
        while (w + count < windows && fits(w + count, (offset + count * window) % n, gain, window))
            ++count;
        return count;
    };
    // The place in the source for window w that starts the longest run; n when none fits. A
    // quarter of a millisecond, then 10 ms, sort out most places at a fraction of the cost.
    const auto search = [&](size_t w, double gain, bool own_gain) {
        const size_t shortest = SOUND_RATE / 4000, short_ = SOUND_RATE / 100;
        size_t best = n, longest = 0;
        for (size_t offset = 0; offset < n; ++offset) {
            const double g = own_gain ? gain_at(w, offset, short_) : gain;
            if (!fits(w, offset, g, shortest) || !fits(w, offset, g, short_))
                continue;
            const double whole = own_gain ? gain_at(w, offset, window) : gain;
            const size_t length = run(w, offset, whole);
            if (length > longest) {
                longest = length;
                best = offset;
            }
        }
        return best;
    };
    size_t offset = n; // none yet
    size_t piece = 0;  // windows of the piece so far
    const auto end_piece = [&] {
        if (piece >= long_piece)
            result.long_run += piece;
        piece = 0;
        offset = n;
    };
    for (size_t w = 0; w < windows; ++w) {
        const size_t paused = zeros(w);
        if (paused == window || paused >= SOUND_RATE / 1000) {
            ++(paused == window ? result.silent : result.broken);
            end_piece();
            continue;
        }
        if (result.gain == 0) {
            const size_t found = search(w, 0, true);
            if (found == n)
                continue;
            result.gain = gain_at(w, found, window);
        }
        if (offset == n || !fits(w, offset, result.gain, window)) {
            const size_t found = search(w, result.gain, false);
            if (found == n) {
                // It fits nowhere: the piece, if any, goes on past it.
                if (offset != n)
                    offset = (offset + window) % n;
                continue;
            }
            end_piece();
            offset = found;
            ++result.pieces;
        }
        ++result.matching;
        ++piece;
        offset = (offset + window) % n;
    }
    end_piece();
    return result;
}

} // namespace system_testing
