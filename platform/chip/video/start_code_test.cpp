// Tests of finding start codes: placed codes around the 32-byte steps, and random bytes against
// a byte-by-byte search, also of the codes of some values only.
#include "platform/chip/video/start_code.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

using sim::find_start_code;
using sim::find_start_code_of;

/// Byte by byte, as the definition says.
size_t slow_find(const std::vector<uint8_t> &data, size_t from, size_t to)
{
    for (size_t k = from; k < to; ++k) {
        if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1)
            return k;
    }
    return to;
}

TEST(StartCode, IsFoundWhereverItBeginsAndNotFromItsEnd)
{
    struct Case {
        size_t at; ///< where the code's first zero is
        size_t from;
        size_t to;
        size_t found;
    };
    const Case cases[] = {
        {0, 0, 100, 0},     {5, 0, 100, 5},     {31, 0, 100, 31},  {32, 0, 100, 32},
        {30, 0, 100, 30},   {47, 0, 100, 47},   {63, 0, 100, 63},  {99, 0, 100, 99},
        {100, 0, 100, 100}, {40, 41, 100, 100}, {40, 40, 100, 40}, {40, 3, 100, 40},
        {68, 7, 70, 68},    {69, 7, 70, 69},    {69, 37, 70, 69},  {10, 10, 11, 10},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> data(c.to + 2, 0xB7);
        if (c.at + 2 < data.size()) {
            data[c.at] = 0;
            data[c.at + 1] = 0;
            data[c.at + 2] = 1;
        }
        EXPECT_EQ(find_start_code(data.data(), c.from, c.to), c.found)
            << "code at " << c.at << " in [" << c.from << ", " << c.to << ")";
    }
}

TEST(StartCode, TakesTheLastZerosOfARunAndTheFirstOfTwoCodes)
{
    // 00 00 00 01 begins one byte in; 00 00 01 00 00 01 has two codes.
    std::vector<uint8_t> data(80, 0x55);
    data[33] = data[34] = data[35] = 0;
    data[36] = 1;
    EXPECT_EQ(find_start_code(data.data(), 0, 78), 34u);
    EXPECT_EQ(find_start_code(data.data(), 35, 78), 78u);
    data[50] = data[51] = 0;
    data[52] = 1;
    data[53] = data[54] = 0;
    data[55] = 1;
    EXPECT_EQ(find_start_code(data.data(), 35, 78), 50u);
    EXPECT_EQ(find_start_code(data.data(), 51, 78), 53u);
}

/// Random bytes of which one in `zeros` is 0 and as many again 1, and `size` of them.
std::vector<uint8_t> random_bytes(std::mt19937 &random, int zeros, size_t size)
{
    std::vector<uint8_t> data(size);
    for (uint8_t &byte : data) {
        const auto value = random() % unsigned(zeros);
        byte = value == 0 ? 0 : value == 1 ? 1 : uint8_t(random());
    }
    return data;
}

/// From random starts to random ends in the first 4096 bytes, each code that `find` finds, one
/// after the other, is the one that `slow` finds.
template <typename Find, typename Slow>
void agrees_from_random_starts(std::mt19937 &random, Find find, Slow slow)
{
    for (int start = 0; start < 200; ++start) {
        const size_t from = random() % 4096;
        const size_t to = from + random() % (4096 - from + 1);
        for (size_t k = from;; ++k) {
            const size_t expected = slow(k, to);
            ASSERT_EQ(find(k, to), expected) << from << " " << to;
            if (expected == to)
                break;
            k = expected;
        }
    }
}

TEST(StartCode, AgreesWithAByteByByteSearchOnRandomBytes)
{
    std::mt19937 random(7);
    for (const int zeros : {2, 16, 128}) {
        const std::vector<uint8_t> data = random_bytes(random, zeros, 4096 + 2);
        agrees_from_random_starts(
            random, [&](size_t from, size_t to) { return find_start_code(data.data(), from, to); },
            [&](size_t from, size_t to) { return slow_find(data, from, to); });
    }
}

/// Byte by byte, the codes whose value `takes` takes.
template <typename Takes>
size_t slow_find_of(const std::vector<uint8_t> &data, size_t from, size_t to, Takes takes)
{
    for (size_t k = from; k < to; ++k) {
        if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1 && takes(data[k + 3]))
            return k;
    }
    return to;
}

/// Random bytes with many start codes of random values, and among them some of each value that
/// is looked for or passed over next to it.
template <typename Codes, typename Takes>
void agrees_on_random_codes(Takes takes)
{
    std::mt19937 random(11);
    const uint8_t near[] = {0x00, 0x01, 0xAF, 0xB0, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xFF};
    for (const int zeros : {2, 16, 128}) {
        std::vector<uint8_t> data = random_bytes(random, zeros, 4096 + 3);
        for (int code = 0; code < 400; ++code) {
            const size_t at = random() % 4096;
            data[at] = data[at + 1] = 0;
            data[at + 2] = 1;
            data[at + 3] = near[random() % std::size(near)];
        }
        agrees_from_random_starts(
            random,
            [&](size_t from, size_t to) {
                return find_start_code_of<Codes>(data.data(), from, to);
            },
            [&](size_t from, size_t to) { return slow_find_of(data, from, to, takes); });
    }
}

TEST(StartCode, OfSomeValuesAgreesWithAByteByByteSearch)
{
    agrees_on_random_codes<sim::SequenceOrExtension>(
        [](uint8_t code) { return code == 0xB3 || code == 0xB5; });
    agrees_on_random_codes<sim::NotSlice>([](uint8_t code) { return code == 0 || code >= 0xB0; });
}

} // namespace
