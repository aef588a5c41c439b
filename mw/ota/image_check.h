// The signature check of a software image: the SHA-1 digest of its content inside a raw RSA block
// of 64 bytes at its end.
//
// Block M, after S^65537 mod n: M[0] 0x3F; from M[1] an optional model field (0x01, 6 bytes), an
// optional version range (0x02, lowest and highest, 8 bytes each), in this order, then the
// terminator 0xFF; every byte after it up to M[41] is 0xFF; M[42..61] the digest of the content;
// M[62] and M[63] the XORs of the even and the odd bytes M[0..61].
//
// One check at a time (its state is static); any task.
#pragma once

#include <cstdint>

/// Bytes of the signature block at the end of an image.
constexpr uint32_t SW_IMAGE_BLOCK_SIZE = 64;
/// Bytes of the model and of a version given to the check.
constexpr uint32_t SW_IMAGE_MODEL_SIZE = 6;
constexpr uint32_t SW_IMAGE_VERSION_SIZE = 8;
constexpr uint32_t SW_IMAGE_DIGEST_SIZE = 20;

// The results of sw_image_verify().
constexpr uint32_t SW_IMAGE_VALID = 0;
constexpr uint32_t SW_IMAGE_WRONG_VERSION = 1; ///< a range is signed; no version, or outside it
constexpr uint32_t SW_IMAGE_WRONG_MODEL = 2;   ///< a model is signed; no model, or another one
constexpr uint32_t SW_IMAGE_INVALID = 3;       ///< signature, framing or digest

/// One piece of an image in memory; the image is its pieces in order.
struct sw_image_segment {
    const uint8_t *address;
    uint32_t length; ///< bytes
};

/// The build's public modulus, most significant byte first.
extern const uint8_t sw_image_key[SW_IMAGE_BLOCK_SIZE];

/// Checks an image of `count` >= 1 segments against the build's key. `model` (6 bytes) and
/// `version` (8 bytes, compared byte by byte as an unsigned number) may be null. Reads the
/// segments only. Returns SW_IMAGE_VALID or the SW_IMAGE_ failure.
uint32_t sw_image_verify(const sw_image_segment *segments, uint32_t count, const uint8_t *model,
                         const uint8_t *version);
/// The same against another modulus.
uint32_t sw_image_verify_with_key(const uint8_t *modulus, const sw_image_segment *segments,
                                  uint32_t count, const uint8_t *model, const uint8_t *version);

/// M := S^65537 mod n, all 64 bytes, most significant first. False, and M untouched, when S is
/// not below n (no signature is) or the modulus is not of 512 bits.
bool rsa_public_op(const uint8_t *s, const uint8_t *modulus, uint8_t *m);

/// A SHA-1 digest computed piece by piece; messages below 512 MB.
struct sha1_state {
    uint32_t h[5];
    uint32_t length; ///< bytes so far
    uint8_t pending[64];
};
void sha1_init(sha1_state &state);
void sha1_update(sha1_state &state, const uint8_t *data, uint32_t length);
void sha1_final(sha1_state &state, uint8_t *digest);
