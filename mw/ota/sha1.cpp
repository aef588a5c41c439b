// SHA-1: 80 rounds over 64-byte blocks, the message padded with 0x80 and its length in bits.
#include "mw/ota/image_check.h"

#include <cstring>

namespace
{

uint32_t rotate(uint32_t x, int n)
{
    return x << n | x >> (32 - n);
}

void compress(uint32_t *h, const uint8_t *block)
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 |
               uint32_t{block[4 * i + 2]} << 8 | block[4 * i + 3];
    for (int i = 16; i < 80; ++i)
        w[i] = rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = rotate(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotate(b, 30);
        b = a;
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

} // namespace

void sha1_init(sha1_state &state)
{
    state.h[0] = 0x67452301;
    state.h[1] = 0xEFCDAB89;
    state.h[2] = 0x98BADCFE;
    state.h[3] = 0x10325476;
    state.h[4] = 0xC3D2E1F0;
    state.length = 0;
}

void sha1_update(sha1_state &state, const uint8_t *data, uint32_t length)
{
    uint32_t used = state.length % 64;
    state.length += length;
    if (used != 0) {
        const uint32_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(state.pending + used, data, take);
        data += take;
        length -= take;
        used += take;
        if (used < 64)
            return;
        compress(state.h, state.pending);
    }
    // Whole blocks straight from the message, without a copy.
    for (; length >= 64; data += 64, length -= 64)
        compress(state.h, data);
    std::memcpy(state.pending, data, length);
}

void sha1_final(sha1_state &state, uint8_t *digest)
{
    uint32_t used = state.length % 64;
    state.pending[used++] = 0x80;
    if (used > 56) {
        std::memset(state.pending + used, 0, 64 - used);
        compress(state.h, state.pending);
        used = 0;
    }
    std::memset(state.pending + used, 0, 56 - used);
    const uint64_t bits = uint64_t{state.length} * 8;
    for (int i = 0; i < 8; ++i)
        state.pending[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    compress(state.h, state.pending);
    for (int i = 0; i < 20; ++i)
        digest[i] = static_cast<uint8_t>(state.h[i / 4] >> (24 - 8 * (i % 4)));
}
