// The signature check of a software image.
#include "mw/ota/image_check.h"

#include <cstring>

namespace
{

// ---- RSA on 16-bit digits, least significant first, with one digit for the carry of 2R.

constexpr int DIGITS = 32;
constexpr int WIDE = DIGITS + 1;
constexpr uint32_t EXPONENT = 65537;

struct number {
    uint16_t d[WIDE];
};

void from_bytes(const uint8_t *bytes, number &n)
{
    for (int i = 0; i < DIGITS; ++i)
        n.d[i] = static_cast<uint16_t>(bytes[62 - 2 * i] << 8 | bytes[63 - 2 * i]);
    n.d[DIGITS] = 0;
}

void to_bytes(const number &n, uint8_t *bytes)
{
    for (int i = 0; i < DIGITS; ++i) {
        bytes[62 - 2 * i] = static_cast<uint8_t>(n.d[i] >> 8);
        bytes[63 - 2 * i] = static_cast<uint8_t>(n.d[i]);
    }
}

bool below(const number &a, const number &b)
{
    for (int i = WIDE - 1; i >= 0; --i) {
        if (a.d[i] != b.d[i])
            return a.d[i] < b.d[i];
    }
    return false;
}

void subtract(number &a, const number &b)
{
    uint32_t borrow = 0;
    for (int i = 0; i < WIDE; ++i) {
        const uint32_t v = uint32_t{a.d[i]} - b.d[i] - borrow;
        a.d[i] = static_cast<uint16_t>(v);
        borrow = (v >> 16) & 1;
    }
}

void add(number &a, const number &b)
{
    uint32_t carry = 0;
    for (int i = 0; i < WIDE; ++i) {
        const uint32_t v = uint32_t{a.d[i]} + b.d[i] + carry;
        a.d[i] = static_cast<uint16_t>(v);
        carry = v >> 16;
    }
}

void twice(number &a)
{
    uint16_t carry = 0;
    for (int i = 0; i < WIDE; ++i) {
        const uint16_t next = a.d[i] >> 15;
        a.d[i] = static_cast<uint16_t>(a.d[i] << 1 | carry);
        carry = next;
    }
}

/// a x b mod n for a, b below n: the bits of b from the top, doubling and adding, each step
/// reduced once, so every value stays below 2n.
number multiply(const number &a, const number &b, const number &n)
{
    number r{};
    for (int bit = DIGITS * 16 - 1; bit >= 0; --bit) {
        twice(r);
        if (!below(r, n))
            subtract(r, n);
        if (b.d[bit / 16] >> (bit % 16) & 1) {
            add(r, a);
            if (!below(r, n))
                subtract(r, n);
        }
    }
    return r;
}

/// The last 64 bytes of the image, and where the content ends in the segment they begin in.
struct split {
    uint8_t block[SW_IMAGE_BLOCK_SIZE];
    uint32_t last_segment; ///< the segment in which the block begins
    uint32_t content_in_last;
};

bool split_image(const sw_image_segment *segments, uint32_t count, split &out)
{
    uint32_t need = SW_IMAGE_BLOCK_SIZE;
    for (uint32_t i = count; i-- > 0;) {
        const uint32_t take = segments[i].length < need ? segments[i].length : need;
        need -= take;
        std::memcpy(out.block + need, segments[i].address + segments[i].length - take, take);
        if (need == 0) {
            out.last_segment = i;
            out.content_in_last = segments[i].length - take;
            return true;
        }
    }
    return false;
}

bool check_bytes_hold(const uint8_t *m)
{
    uint8_t even = 0, odd = 0;
    for (int i = 0; i < 62; i += 2) {
        even ^= m[i];
        odd ^= m[i + 1];
    }
    return m[62] == even && m[63] == odd;
}

constexpr uint8_t BLOCK_START = 0x3F;
constexpr uint8_t FIELD_MODEL = 0x01;
constexpr uint8_t FIELD_RANGE = 0x02;
constexpr uint8_t FIELD_END = 0xFF;
constexpr int DIGEST_AT = 42;

/// The fields from M[1]: the result, and where the terminator is. A field that is not the next in
/// order, or a field given twice, is not followed by the terminator.
uint32_t check_fields(const uint8_t *m, const uint8_t *model, const uint8_t *version)
{
    int at = 1;
    if (m[at] == FIELD_MODEL) {
        if (model == nullptr || std::memcmp(m + at + 1, model, SW_IMAGE_MODEL_SIZE) != 0)
            return SW_IMAGE_WRONG_MODEL;
        at += 1 + SW_IMAGE_MODEL_SIZE;
    }
    if (m[at] == FIELD_RANGE) {
        const uint8_t *lowest = m + at + 1;
        const uint8_t *highest = lowest + SW_IMAGE_VERSION_SIZE;
        if (version == nullptr || std::memcmp(version, lowest, SW_IMAGE_VERSION_SIZE) < 0 ||
            std::memcmp(version, highest, SW_IMAGE_VERSION_SIZE) > 0)
            return SW_IMAGE_WRONG_VERSION;
        at += 1 + 2 * SW_IMAGE_VERSION_SIZE;
    }
    // Every byte from the terminator to the digest is 0xFF, so that no byte of M is free for
    // whoever makes a block without the key.
    for (; at < DIGEST_AT; ++at) {
        if (m[at] != FIELD_END)
            return SW_IMAGE_INVALID;
    }
    return SW_IMAGE_VALID;
}

sha1_state digest_state;

} // namespace

bool rsa_public_op(const uint8_t *s, const uint8_t *modulus, uint8_t *m)
{
    number base, n;
    from_bytes(s, base);
    from_bytes(modulus, n);
    if (modulus[0] == 0 || !below(base, n))
        return false;
    // 65537 = 2^16 + 1: sixteen squarings, then one more multiplication by S.
    number r = base;
    for (uint32_t e = EXPONENT >> 1; e != 0; e >>= 1)
        r = multiply(r, r, n);
    r = multiply(r, base, n);
    to_bytes(r, m);
    return true;
}

uint32_t sw_image_verify_with_key(const uint8_t *modulus, const sw_image_segment *segments,
                                  uint32_t count, const uint8_t *model, const uint8_t *version)
{
    split image;
    if (count == 0 || !split_image(segments, count, image))
        return SW_IMAGE_INVALID;
    uint8_t m[SW_IMAGE_BLOCK_SIZE];
    if (!rsa_public_op(image.block, modulus, m) || !check_bytes_hold(m) || m[0] != BLOCK_START)
        return SW_IMAGE_INVALID;
    const uint32_t fields = check_fields(m, model, version);
    if (fields != SW_IMAGE_VALID)
        return fields;

    sha1_init(digest_state);
    for (uint32_t i = 0; i <= image.last_segment; ++i) {
        const uint32_t length =
            i == image.last_segment ? image.content_in_last : segments[i].length;
        sha1_update(digest_state, segments[i].address, length);
    }
    uint8_t digest[SW_IMAGE_DIGEST_SIZE];
    sha1_final(digest_state, digest);
    return std::memcmp(digest, m + DIGEST_AT, SW_IMAGE_DIGEST_SIZE) == 0 ? SW_IMAGE_VALID
                                                                         : SW_IMAGE_INVALID;
}

uint32_t sw_image_verify(const sw_image_segment *segments, uint32_t count, const uint8_t *model,
                         const uint8_t *version)
{
    return sw_image_verify_with_key(sw_image_key, segments, count, model, version);
}
