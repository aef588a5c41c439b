// Signing software images with Debian's libcrypto.
#include "tools/imgsign/signing.h"

#include <cstdio>
#include <stdexcept>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>

namespace imgsign
{

namespace
{

[[noreturn]] void fail(const std::string &what)
{
    char reason[256] = "";
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    throw std::runtime_error(what + ": " + reason);
}

EVP_PKEY *pkey(const std::unique_ptr<void, Key::Free> &key)
{
    return static_cast<EVP_PKEY *>(key.get());
}

struct ContextFree {
    void operator()(EVP_PKEY_CTX *context) const { EVP_PKEY_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_PKEY_CTX, ContextFree>;

struct FileClose {
    void operator()(FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileClose>;

File open(const std::filesystem::path &path, const char *mode)
{
    File file(std::fopen(path.c_str(), mode));
    if (!file)
        throw std::runtime_error("cannot open " + path.string());
    return file;
}

} // namespace

void Key::Free::operator()(void *key) const
{
    EVP_PKEY_free(static_cast<EVP_PKEY *>(key));
}

Digest sha1(std::span<const uint8_t> bytes)
{
    Digest digest;
    unsigned length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1)
        fail("SHA-1");
    return digest;
}

void set_check_bytes(Block &block)
{
    block[62] = block[63] = 0;
    for (size_t i = 0; i < 62; i += 2) {
        block[62] ^= block[i];
        block[63] ^= block[i + 1];
    }
}

Block plain_block(const Fields &fields, const Digest &digest)
{
    Block block;
    block.fill(0xFF);
    size_t at = 0;
    block[at++] = 0x3F;
    if (fields.model) {
        block[at++] = 0x01;
        std::copy(fields.model->begin(), fields.model->end(), block.begin() + at);
        at += fields.model->size();
    }
    if (fields.range) {
        block[at++] = 0x02;
        std::copy(fields.range->first.begin(), fields.range->first.end(), block.begin() + at);
        at += 8;
        std::copy(fields.range->second.begin(), fields.range->second.end(), block.begin() + at);
    }
    std::copy(digest.begin(), digest.end(), block.begin() + 42);
    set_check_bytes(block);
    return block;
}

Key Key::generate(unsigned exponent)
{
    Context context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), 512) != 1)
        fail("key generation");
    BIGNUM *e = BN_new();
    BN_set_word(e, exponent);
    const int set = EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context.get(), e);
    BN_free(e);
    EVP_PKEY *made = nullptr;
    if (set != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
        fail("key generation");
    Key key;
    key.key_.reset(made);
    return key;
}

Key Key::load(const std::filesystem::path &pem)
{
    const File file = open(pem, "r");
    EVP_PKEY *read = PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr);
    if (read == nullptr)
        fail("cannot read the key " + pem.string());
    Key key;
    key.key_.reset(read);
    if (EVP_PKEY_get_bits(read) != 512 || EVP_PKEY_get_base_id(read) != EVP_PKEY_RSA)
        throw std::runtime_error(pem.string() + " is not a 512-bit RSA key");
    return key;
}

void Key::save(const std::filesystem::path &pem) const
{
    const mode_t old = umask(077);
    File file = open(pem, "w");
    umask(old);
    if (PEM_write_PrivateKey(file.get(), pkey(key_), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        fail("cannot write " + pem.string());
}

void Key::save_public(const std::filesystem::path &pem) const
{
    const File file = open(pem, "w");
    if (PEM_write_PUBKEY(file.get(), pkey(key_)) != 1)
        fail("cannot write " + pem.string());
}

Block Key::modulus() const
{
    BIGNUM *n = nullptr;
    if (EVP_PKEY_get_bn_param(pkey(key_), OSSL_PKEY_PARAM_RSA_N, &n) != 1)
        fail("modulus");
    Block bytes;
    BN_bn2binpad(n, bytes.data(), bytes.size());
    BN_free(n);
    return bytes;
}

Block Key::sign(const Block &plain) const
{
    Context context(EVP_PKEY_CTX_new(pkey(key_), nullptr));
    Block signature;
    size_t length = signature.size();
    if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_NO_PADDING) != 1 ||
        EVP_PKEY_sign(context.get(), signature.data(), &length, plain.data(), plain.size()) != 1 ||
        length != signature.size())
        fail("signing");
    return signature;
}

std::optional<Block> Key::recover(const Block &signature) const
{
    Context context(EVP_PKEY_CTX_new(pkey(key_), nullptr));
    Block plain;
    size_t length = plain.size();
    if (!context || EVP_PKEY_verify_recover_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_NO_PADDING) != 1 ||
        EVP_PKEY_verify_recover(context.get(), plain.data(), &length, signature.data(),
                                signature.size()) != 1 ||
        length != plain.size()) {
        ERR_clear_error();
        return std::nullopt;
    }
    return plain;
}

std::string sign_image(std::string_view image, const Key &key, const Fields &fields)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(image.data());
    const Block signature = key.sign(plain_block(fields, sha1({bytes, image.size()})));
    return std::string(image) + std::string(signature.begin(), signature.end());
}

std::string hex(std::span<const uint8_t> bytes)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t byte : bytes) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 15];
    }
    return text;
}

} // namespace imgsign
