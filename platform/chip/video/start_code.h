// Finding the start codes (00 00 01) of an MPEG video elementary stream, 32 bytes a step where
// the bytes hold no zero, as compressed pictures mostly do not.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

namespace sim
{

/// The first k in [from, to) at which data[k], data[k + 1] and data[k + 2] are 00 00 01; `to`
/// when there is none. data[from] to data[to + 1] must be readable.
inline size_t find_start_code(const uint8_t *data, size_t from, size_t to)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    const auto at = [&](size_t k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + k));
    };
    size_t k = from;
    for (; k + 32 <= to; k += 32) {
        // A start code begins with a zero byte.
        if (_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(at(k), zero), _mm_cmpeq_epi8(at(k + 16), zero))) == 0)
            continue;
        for (size_t half = k; half < k + 32; half += 16) {
            const __m128i codes = _mm_and_si128(
                _mm_and_si128(_mm_cmpeq_epi8(at(half), zero), _mm_cmpeq_epi8(at(half + 1), zero)),
                _mm_cmpeq_epi8(at(half + 2), one));
            if (const int found = _mm_movemask_epi8(codes))
                return half + size_t(std::countr_zero(unsigned(found)));
        }
    }
    for (; k < to; ++k) {
        if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1)
            return k;
    }
    return to;
}

} // namespace sim
