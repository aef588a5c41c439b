// Finding the start codes (00 00 01) of an MPEG video elementary stream, 32 bytes a step where
// the bytes hold no two zeros in a row, as compressed pictures mostly do not (a zero byte alone
// they often hold); also only those of some codes, the others (slices, mostly) passed over inside
// the step.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

namespace sim
{

/// Whether a start code may begin at one of data[k] to data[k + 31]: two zeros in a row there.
/// data[k] to data[k + 32] must be readable.
inline bool may_hold_start_code(const uint8_t *data, size_t k)
{
    const auto at = [&](size_t n) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + n));
    };
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_or_si128(at(k), at(k + 1));
    const __m128i high = _mm_or_si128(at(k + 16), at(k + 17));
    return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(low, zero), _mm_cmpeq_epi8(high, zero))) !=
           0;
}

// Codes for find_start_code_of(): a test of the code bytes at `codes` (16 of them, or one), which
// it reads itself.

/// Every code; the code byte is not read.
struct AnyCode {
    static __m128i vector_takes(const uint8_t *) { return _mm_set1_epi8(char(0xFF)); }
    static bool takes(const uint8_t *) { return true; }
};

/// The sequence header (0xB3) and the extension (0xB5).
struct SequenceOrExtension {
    static __m128i vector_takes(const uint8_t *codes)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(codes));
        return _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(0xB3))),
                            _mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(0xB5))));
    }
    static bool takes(const uint8_t *code) { return *code == 0xB3 || *code == 0xB5; }
};

/// All but the slices' (0x01 to 0xAF).
struct NotSlice {
    static __m128i vector_takes(const uint8_t *codes)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(codes));
        const __m128i high = _mm_set1_epi8(char(0xB0));
        return _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                            _mm_cmpeq_epi8(_mm_max_epu8(bytes, high), bytes));
    }
    static bool takes(const uint8_t *code) { return *code == 0 || *code >= 0xB0; }
};

/// The first k in [from, to) at which data[k], data[k + 1] and data[k + 2] are 00 00 01 and
/// `Codes` takes the code byte data[k + 3]; `to` when there is none. data[from] to data[to + 1]
/// must be readable, and data[to + 2] where the code byte is read.
template <typename Codes>
inline size_t find_start_code_of(const uint8_t *data, size_t from, size_t to)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    const auto at = [&](size_t k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + k));
    };
    size_t k = from;
    for (; k + 32 <= to; k += 32) {
        if (!may_hold_start_code(data, k))
            continue;
        for (size_t half = k; half < k + 32; half += 16) {
            const __m128i codes = _mm_and_si128(
                _mm_and_si128(_mm_cmpeq_epi8(at(half), zero), _mm_cmpeq_epi8(at(half + 1), zero)),
                _mm_and_si128(_mm_cmpeq_epi8(at(half + 2), one),
                              Codes::vector_takes(data + half + 3)));
            if (const int found = _mm_movemask_epi8(codes))
                return half + size_t(std::countr_zero(unsigned(found)));
        }
    }
    for (; k < to; ++k) {
        if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1 && Codes::takes(data + k + 3))
            return k;
    }
    return to;
}

/// Any start code: the first k in [from, to) at which data[k], data[k + 1] and data[k + 2] are
/// 00 00 01; `to` when there is none. data[from] to data[to + 1] must be readable.
inline size_t find_start_code(const uint8_t *data, size_t from, size_t to)
{
    return find_start_code_of<AnyCode>(data, from, to);
}

} // namespace sim
