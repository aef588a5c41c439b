// Tests of the image signature check against libcrypto and openssl.
#include "mw/ota/image_check.h"

#include <cstdlib>
#include <random>

#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "tools/imgsign/signing.h"

namespace
{

using imgsign::Block;
using imgsign::Key;

// The span points into `text` and owns nothing, so the characters must outlive its use. A
// temporary string is enough only within the same full expression, as in the comparison with
// openssl's output.
std::span<const uint8_t> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

// Feeds the message in pieces of `piece` bytes, the last one shorter: 56 bytes in pieces of 55 go
// in as 55 and 1. An empty message skips the loop, so sha1_final() follows sha1_init() directly.
// `piece` must not be 0, or the loop would not advance.
std::string digest_of(std::string_view message, uint32_t piece)
{
    sha1_state state;
    sha1_init(state);
    for (size_t at = 0; at < message.size(); at += piece) {
        const auto part = bytes_of(message.substr(at, piece));
        sha1_update(state, part.data(), static_cast<uint32_t>(part.size()));
    }
    uint8_t digest[20];
    sha1_final(state, digest);
    return imgsign::hex(digest);
}

struct Sha1Case {
    std::string message;
    const char *digest;
};

TEST(Sha1, GivesTheDigestsOfTheStandardMessagesInAnyPieces)
{
    // The 56-byte message needs a second block for its padding: 56 bytes, one marker byte and the
    // 8-byte length make 65, one more than a block holds.
    const Sha1Case cases[] = {
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
    };
    for (const auto &c : cases) {
        // The sizes lie around the 64-byte block: 64 fills it exactly, 65 leaves one byte over, 55
        // and 1 make blocks join across calls, and 1000000 passes each message whole.
        for (const uint32_t piece : {1u, 55u, 64u, 65u, 1000000u})
            EXPECT_EQ(digest_of(c.message, piece), c.digest) << c.message.size() << " " << piece;
    }
}

TEST(RsaPublicOp, EqualsOpensslRecoveryWithoutPadding)
{
    const test::TempDir scratch;
    const Key key = Key::generate();
    key.save_public(scratch.path() / "public.pem");
    const Block n = key.modulus();
    // The fixed seed gives the same random bytes in each run, although the key is new each time.
    std::mt19937 random(62);
    for (int round = 0; round < 4; ++round) {
        Block s;
        for (auto &byte : s)
            byte = static_cast<uint8_t>(random());
        // A first byte below that of n puts the whole of S below n, which rsa_public_op() demands.
        // With n[0] = 0xC5, a random 0xF0 becomes 0x2B.
        s[0] = static_cast<uint8_t>(s[0] % n[0]);
        test::write_file(scratch.path() / "s.bin", std::string(s.begin(), s.end()));
        // Without padding, openssl writes the recovered block as it is, so it can be compared with
        // M byte for byte.
        const std::string command =
            "openssl pkeyutl -verifyrecover -pubin -inkey " +
            (scratch.path() / "public.pem").string() + " -pkeyopt rsa_padding_mode:none -in " +
            (scratch.path() / "s.bin").string() + " -out " + (scratch.path() / "m.bin").string();
        ASSERT_EQ(std::system(command.c_str()), 0);
        Block m;
        ASSERT_TRUE(rsa_public_op(s.data(), n.data(), m.data()));
        EXPECT_EQ(imgsign::hex(m),
                  imgsign::hex(bytes_of(test::read_file(scratch.path() / "m.bin"))));
    }
}

TEST(RsaPublicOp, RefusesASignatureNotBelowTheModulus)
{
    const Block n = Key::generate().modulus();
    // n + 1, carried: a modulus may end in 0xFF.
    Block above = n;
    // The carry goes on only while a byte wraps to 0: an ending of 12 FF becomes 13 00 and the
    // loop stops there.
    for (int i = 63; i >= 0 && ++above[i] == 0; --i) {
    }
    Block m{};
    // S equal to n is refused just as S above it is, since the comparison is strict.
    EXPECT_FALSE(rsa_public_op(n.data(), n.data(), m.data()));
    EXPECT_FALSE(rsa_public_op(above.data(), n.data(), m.data()));
    EXPECT_EQ(m, Block{});
}

const uint8_t MODEL[] = {'1', '0', '.', '0', '.', '1'};
// Differs from MODEL in the last byte only, so a comparison that stopped short of six bytes would
// take it.
const uint8_t OTHER_MODEL[] = {'1', '0', '.', '0', '.', '2'};

// Copies exactly eight characters without looking for a terminator, so `text` must have at least
// that many.
imgsign::Version version(const char *text)
{
    imgsign::Version v;
    std::copy(text, text + 8, v.begin());
    return v;
}

const imgsign::Fields TERMINATOR_ONLY{};
const imgsign::Fields WITH_MODEL{imgsign::Model{'1', '0', '.', '0', '.', '1'}, std::nullopt};
// The range field fills M[1..17]: its type byte and two versions of 8 bytes. The terminator is
// then at M[18].
const imgsign::Fields WITH_RANGE{std::nullopt, {{version("20020101"), version("20031231")}}};

/// A content of `size` bytes and how its block is signed: `plain` changes the block before the
/// private-key step, `signed_image` the signed image after it.
struct Case {
    // Also becomes the name of the generated test, so it must be unique and made of letters and
    // digits.
    const char *name;
    imgsign::Fields fields;
    const char *version; ///< null: none given
    const uint8_t *model;
    uint32_t expected;
    void (*plain)(Block &) = nullptr;
    void (*signed_image)(std::string &) = nullptr;
    uint32_t size = 5000;
};

// Renews M[62] and M[63] after the change. Otherwise the block would already fail on its check
// bytes, and the rule for the byte at `at` would not be reached.
void rewrite_checked(Block &block, int at, uint8_t value)
{
    block[at] = value;
    imgsign::set_check_bytes(block);
}

const Case CASES[] = {
    {"TerminatorOnlyWithModelAndVersion", TERMINATOR_ONLY, "19990101", MODEL, SW_IMAGE_VALID},
    {"TerminatorOnlyWithoutEither", TERMINATOR_ONLY, nullptr, nullptr, SW_IMAGE_VALID},
    {"ModelGiven", WITH_MODEL, nullptr, MODEL, SW_IMAGE_VALID},
    {"ModelNotGiven", WITH_MODEL, nullptr, nullptr, SW_IMAGE_WRONG_MODEL},
    {"OtherModel", WITH_MODEL, nullptr, OTHER_MODEL, SW_IMAGE_WRONG_MODEL},
    {"LowestVersion", WITH_RANGE, "20020101", nullptr, SW_IMAGE_VALID},
    {"HighestVersion", WITH_RANGE, "20031231", nullptr, SW_IMAGE_VALID},
    {"BelowTheRange", WITH_RANGE, "20020100", nullptr, SW_IMAGE_WRONG_VERSION},
    {"AboveTheRange", WITH_RANGE, "20040101", nullptr, SW_IMAGE_WRONG_VERSION},
    {"NoVersionGiven", WITH_RANGE, nullptr, nullptr, SW_IMAGE_WRONG_VERSION},
    {"BothFields", {WITH_MODEL.model, WITH_RANGE.range}, "20020101", MODEL, SW_IMAGE_VALID},
    {"OneWrongImageByte", TERMINATOR_ONLY, nullptr, nullptr, SW_IMAGE_INVALID, nullptr,
     [](std::string &image) { image[1234] ^= 1; }},
    {"OneWrongByteOfTheSignature", TERMINATOR_ONLY, nullptr, nullptr, SW_IMAGE_INVALID, nullptr,
     [](std::string &image) { image[image.size() - 30] ^= 0x10; }},
    {"WrongCheckByte", TERMINATOR_ONLY, nullptr, nullptr, SW_IMAGE_INVALID,
     [](Block &block) { block[63] ^= 1; }},
    {"WrongFirstByte", TERMINATOR_ONLY, nullptr, nullptr, SW_IMAGE_INVALID,
     [](Block &block) { rewrite_checked(block, 0, 0x3E); }},
    {"FillerByteNotFF", TERMINATOR_ONLY, nullptr, nullptr, SW_IMAGE_INVALID,
     [](Block &block) { rewrite_checked(block, 41, 0xFE); }},
    {"FieldType3", TERMINATOR_ONLY, nullptr, nullptr, SW_IMAGE_INVALID,
     [](Block &block) { rewrite_checked(block, 1, 0x03); }},
    {"RangeBeforeModel", WITH_RANGE, "20020101", MODEL, SW_IMAGE_INVALID,
     [](Block &block) {
         // The model goes to M[19..24] and its type byte to M[18], where the terminator stood. The
         // model itself is the right one, so only the order of the fields can cause the refusal.
         std::copy(MODEL, MODEL + 6, block.begin() + 19);
         rewrite_checked(block, 18, 0x01);
     }},
    {"ModelTwice", WITH_MODEL, nullptr, MODEL, SW_IMAGE_INVALID,
     [](Block &block) {
         // The first model field fills M[1..7], so the second begins at M[8] and its value at
         // M[9].
         std::copy(MODEL, MODEL + 6, block.begin() + 9);
         rewrite_checked(block, 8, 0x01);
     }},
    {"EmptyContent", TERMINATOR_ONLY, nullptr, nullptr, SW_IMAGE_VALID, nullptr, nullptr, 0},
    {"ShorterThanABlock", TERMINATOR_ONLY, nullptr, nullptr, SW_IMAGE_INVALID, nullptr,
     [](std::string &image) { image.erase(0, 1); }, 0},
    {"SignatureEqualToTheModulus", TERMINATOR_ONLY, nullptr, nullptr, SW_IMAGE_INVALID},
};

class ImageCheck : public testing::TestWithParam<Case>
{
protected:
    static void SetUpTestSuite() { key = new Key(Key::generate()); }
    static void TearDownTestSuite() { delete key; }
    // Made before the tests of the suite and shared by them, so no test may change it.
    static Key *key;
};
Key *ImageCheck::key = nullptr;

// The term i / 256 shifts the pattern from one 256-byte run to the next: byte 0 is 0, but byte 256
// is 1793 mod 256 = 1. Exchanged runs therefore change the digest.
std::string content(uint32_t size)
{
    std::string bytes(size, 0);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 256);
    return bytes;
}

// The segments point into the pieces without copying, so the image must stay alive during the
// call. A null `version` stays null through the cast.
uint32_t verify(const Block &modulus, std::span<const std::string_view> pieces,
                const uint8_t *model, const char *version)
{
    std::vector<sw_image_segment> segments;
    for (const auto piece : pieces)
        segments.push_back({bytes_of(piece).data(), static_cast<uint32_t>(piece.size())});
    return sw_image_verify_with_key(modulus.data(), segments.data(),
                                    static_cast<uint32_t>(segments.size()), model,
                                    reinterpret_cast<const uint8_t *>(version));
}

TEST_P(ImageCheck, GivesItsResult)
{
    const Case &c = GetParam();
    const std::string data = content(c.size);
    Block plain = imgsign::plain_block(c.fields, imgsign::sha1(bytes_of(data)));
    if (c.plain)
        c.plain(plain);
    // `plain` has to act before this step and `signed_image` after it: the first gives a correctly
    // signed but wrong block, the second damages what was signed.
    const Block signature = key->sign(plain);
    std::string image = data + std::string(signature.begin(), signature.end());
    // Done here because a function in the table gets only the image and has no access to the key.
    if (std::string_view(c.name) == "SignatureEqualToTheModulus") {
        const Block n = key->modulus();
        image.replace(image.size() - 64, 64, std::string(n.begin(), n.end()));
    }
    if (c.signed_image)
        c.signed_image(image);

    const std::string_view whole[] = {image};
    EXPECT_EQ(verify(key->modulus(), whole, c.model, c.version), c.expected);
}

INSTANTIATE_TEST_SUITE_P(, ImageCheck, testing::ValuesIn(CASES),
                         [](const auto &info) { return info.param.name; });

// Has no parameter although the fixture takes one, so it must not call GetParam().
TEST_F(ImageCheck, TakesTheBlockAcrossSegmentsAsInOne)
{
    const std::string image = imgsign::sign_image(content(3000), *key, WITH_MODEL);
    const std::string_view view(image);
    // The image has 3064 bytes and its block begins at 3000. The cuts give an empty first segment,
    // content before the block in the second, a border exactly between them, and blocks split
    // after 1, 40 and 63 bytes.
    for (const size_t cut :
         {size_t{0}, size_t{2990}, size_t{3000}, size_t{3001}, size_t{3040}, image.size() - 1}) {
        const std::string_view two[] = {view.substr(0, cut), view.substr(cut)};
        EXPECT_EQ(verify(key->modulus(), two, MODEL, nullptr), SW_IMAGE_VALID) << cut;
        EXPECT_EQ(verify(key->modulus(), two, OTHER_MODEL, nullptr), SW_IMAGE_WRONG_MODEL) << cut;
    }
    // The block is gathered from three segments, with 10, 20 and 34 bytes.
    const std::string_view three[] = {view.substr(0, 3010), view.substr(3010, 20),
                                      view.substr(3030)};
    EXPECT_EQ(verify(key->modulus(), three, MODEL, nullptr), SW_IMAGE_VALID);
    std::string damaged = image;
    // The last content byte lies in the same segment as the first 20 bytes of the block, so the
    // digest must cover that segment up to the block and no less.
    damaged[2999] ^= 1;
    const std::string_view damaged_two[] = {std::string_view(damaged).substr(0, 3020),
                                            std::string_view(damaged).substr(3020)};
    EXPECT_EQ(verify(key->modulus(), damaged_two, MODEL, nullptr), SW_IMAGE_INVALID);
}

// The signature is correct for its own key, but the check raises it to 65537 and not to 3, so the
// recovered block does not hold.
TEST(ImageCheckExponent, RefusesABlockThatHoldsForExponent3)
{
    const Key small = Key::generate(3);
    const std::string image = imgsign::sign_image(content(2000), small, TERMINATOR_ONLY);
    const std::string_view whole[] = {image};
    EXPECT_EQ(verify(small.modulus(), whole, nullptr, nullptr), SW_IMAGE_INVALID);
}

TEST(ImageCheckBuildKey, TakesAnImageSignedWithTheBuildsKey)
{
    if (std::string_view(STB_IMAGE_DEFAULT_KEY).empty())
        GTEST_SKIP() << "this build was given its modulus";
    const Key key = Key::load(STB_IMAGE_DEFAULT_KEY);
    // The compiled modulus must belong to the key file, or the image signed below could not pass
    // sw_image_verify().
    EXPECT_EQ(key.modulus(), std::to_array(sw_image_key));
    const std::string image = imgsign::sign_image(content(1000), key, TERMINATOR_ONLY);
    const sw_image_segment segment{bytes_of(image).data(), static_cast<uint32_t>(image.size())};
    EXPECT_EQ(sw_image_verify(&segment, 1, nullptr, nullptr), SW_IMAGE_VALID);
}

} // namespace
