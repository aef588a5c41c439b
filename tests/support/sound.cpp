// mpg123's decoding through its WAV output, and the correlation of two sounds.
#include "tests/support/sound.h"

#include <cmath>
#include <cstdlib>

#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace test
{

std::vector<int16_t> mpg123_decoding(const std::string &mp3, unsigned rate)
{
    const std::filesystem::path wav = scratch_file("reference.wav");
    const std::string forced = rate ? " -r " + std::to_string(rate) : "";
    const std::string command = "mpg123 -q" + forced + " -w '" + wav.string() + "' '" + mp3 + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    const std::string bytes = read_file(wav);
    // The RIFF chunks up to "data".
    size_t at = 12;
    // Each step skips the 8-byte chunk header and the little-endian size that it holds: a 16-byte
    // chunk at 12 leads on to 36. If no "data" is found, no samples follow and the result is
    // empty.
    while (at + 8 <= bytes.size() && bytes.compare(at, 4, "data") != 0)
        at += 8 + (uint32_t(uint8_t(bytes[at + 4])) | uint32_t(uint8_t(bytes[at + 5])) << 8 |
                   uint32_t(uint8_t(bytes[at + 6])) << 16 | uint32_t(uint8_t(bytes[at + 7])) << 24);
    std::vector<int16_t> samples;
    for (size_t i = at + 8; i + 1 < bytes.size(); i += 2)
        samples.push_back(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    return samples;
}

long best_lag(const std::vector<int16_t> &played, size_t start, size_t count,
              const std::vector<int16_t> &reference, long from, long to)
{
    // Lower than any score, even the -1 of a silent reference, so the first lag that fits is
    // taken. If none fits, `from` is returned.
    double best = -2;
    long lag = from;
    for (long l = from; l <= to; ++l) {
        // A lag is added to the position in `played`: start 1000 with lag -20 compares from
        // reference frame 980. `played` itself must hold start + count frames.
        const long r0 = long(start) + l;
        if (r0 < 0 || size_t(r0 + long(count)) * 2 > reference.size())
            continue;
        double ab = 0, bb = 0;
        for (size_t i = 0; i < count * 2; i += 2) {
            const double a = played[start * 2 + i], b = reference[size_t(r0) * 2 + i];
            ab += a * b;
            bb += b * b;
        }
        // The energy of `played` is left out because it is the same for every lag and cannot
        // change which one wins.
        const double score = bb > 0 ? ab / std::sqrt(bb) : -1;
        if (score > best) {
            best = score;
            lag = l;
        }
    }
    return lag;
}

double correlation(const std::vector<int16_t> &played, size_t start, size_t count,
                   const std::vector<int16_t> &reference, long lag)
{
    const long r0 = long(start) + lag;
    // Sizes count samples, two to a frame, hence the doubling.
    if (r0 < 0 || size_t(r0 + long(count)) * 2 > reference.size() ||
        (start + count) * 2 > played.size())
        return -1;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < count * 2; i += 2) {
        const double a = played[start * 2 + i], b = reference[size_t(r0) * 2 + i];
        ab += a * b;
        aa += a * a;
        bb += b * b;
    }
    // Dividing by both energies makes the result independent of volume: 1 for the same shape, -1
    // for its inverse. Silence on either side also gives -1.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : -1;
}

} // namespace test
