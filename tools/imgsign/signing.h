// Signing software images for the receiver's image check: the plain 64-byte block, the digest and
// the RSA private-key operation with Debian's libcrypto.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace imgsign
{

using Block = std::array<uint8_t, 64>;
using Digest = std::array<uint8_t, 20>;
using Model = std::array<uint8_t, 6>;
using Version = std::array<uint8_t, 8>;

struct Fields {
    std::optional<Model> model;
    std::optional<std::pair<Version, Version>> range; ///< lowest, highest
};

Digest sha1(std::span<const uint8_t> bytes);

/// M: 0x3F, the fields, 0xFF up to byte 41, the digest, the two check bytes.
Block plain_block(const Fields &fields, const Digest &digest);
/// Sets M[62] and M[63] from M[0..61].
void set_check_bytes(Block &block);

/// An RSA key of 512 bits. Failures throw std::runtime_error with libcrypto's reason.
class Key
{
public:
    static Key generate(unsigned exponent = 65537);
    static Key load(const std::filesystem::path &pem);
    /// The private key, readable by its owner only.
    void save(const std::filesystem::path &pem) const;
    void save_public(const std::filesystem::path &pem) const;

    Block modulus() const;
    /// S := M^d mod n; M must be below n.
    Block sign(const Block &plain) const;
    /// M := S^e mod n, or none when libcrypto refuses S.
    std::optional<Block> recover(const Block &signature) const;

    struct Free {
        void operator()(void *key) const;
    };

private:
    std::unique_ptr<void, Free> key_;
};

/// The image followed by its signature block.
std::string sign_image(std::string_view image, const Key &key, const Fields &fields);

/// 128 hex digits, upper case.
std::string hex(std::span<const uint8_t> bytes);

} // namespace imgsign
