// Tests of the word-pair arithmetic against the compiler's 64-bit integers.
#include "drv/common/i64/i64.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <climits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using U = uint64_t;
using S = int64_t;

i64_hl pair_of(U value)
{
    return {static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value)};
}

U value_of(const i64_hl *pair)
{
    return U{pair->high} << 32 | pair->low;
}

/// The values around every word and sign boundary, then random ones of every length; each also
/// negated.
std::vector<U> operands()
{
    std::vector<U> values = {3, 7, 10, 0x5555555555555555};
    for (const U edge : {U{1}, U{1} << 31, U{1} << 32, U{1} << 62, U{1} << 63})
        values.insert(values.end(), {edge - 1, edge, edge + 1});
    std::mt19937_64 random(1);
    for (int i = 0; i < 128; ++i)
        values.push_back(random() >> i % 64);
    for (size_t i = 0, count = values.size(); i < count; ++i)
        values.push_back(-values[i]);
    return values;
}

U signed_quotient(U a, U b)
{
    if (b == 0)
        return 0;
    return S(b) == -1 ? -a : S(a) / S(b); // the most negative value / -1 wraps
}

TEST(I64, BinaryOperationsAlsoInPlace)
{
    const struct {
        const char *name;
        i64_hl *(*operation)(i64_hl *, const i64_hl *, const i64_hl *);
        U (*native)(U, U);
    } cases[] = {
        {"add", i64_add, [](U a, U b) { return a + b; }},
        {"sub", i64_sub, [](U a, U b) { return a - b; }},
        {"and", i64_and, [](U a, U b) { return a & b; }},
        {"or", i64_or, [](U a, U b) { return a | b; }},
        {"xor", i64_xor, [](U a, U b) { return a ^ b; }},
        {"mul_u", i64_mul_u, [](U a, U b) { return a * b; }},
        {"mul_s", i64_mul_s, [](U a, U b) { return a * b; }},
        {"div_u", i64_div_u, [](U a, U b) { return b ? a / b : 0; }},
        {"rem_u", i64_rem_u, [](U a, U b) { return b ? a % b : a; }},
        {"div_s", i64_div_s, signed_quotient},
        {"rem_s", i64_rem_s, [](U a, U b) { return a - signed_quotient(a, b) * b; }},
    };
    const std::vector<U> values = operands();
    for (const auto &c : cases) {
        for (const U a : values) {
            for (const U b : values) {
                i64_hl pairs[] = {pair_of(a), pair_of(b), {}};
                i64_hl *result = &pairs[(a + b) % 3];
                ASSERT_EQ(c.operation(result, &pairs[0], &pairs[1]), result);
                ASSERT_EQ(value_of(result), c.native(a, b)) << c.name << ' ' << a << ' ' << b;
            }
        }
    }
}

TEST(I64, Comparisons)
{
    const std::vector<U> values = operands();
    for (const U a : values) {
        for (const U b : values) {
            const i64_hl x = pair_of(a);
            const i64_hl y = pair_of(b);
            using Results = std::array<int, 10>;
            ASSERT_EQ((Results{i64_eq(&x, &y), i64_ne(&x, &y), i64_lt_u(&x, &y), i64_gt_u(&x, &y),
                               i64_le_u(&x, &y), i64_ge_u(&x, &y), i64_lt_s(&x, &y),
                               i64_gt_s(&x, &y), i64_le_s(&x, &y), i64_ge_s(&x, &y)}),
                      (Results{a == b, a != b, (a < b), (a > b), a <= b, a >= b, (S(a) < S(b)),
                               (S(a) > S(b)), S(a) <= S(b), S(a) >= S(b)}))
                << a << ' ' << b;
        }
    }
}

TEST(I64, ShiftsByAnyCount)
{
    for (const U a : operands()) {
        for (const int count : {INT_MIN, -1, 0, 1, 13, 31, 32, 33, 63, 64, 65, INT_MAX}) {
            const i64_hl x = pair_of(a);
            const int bits = std::clamp(count, 0, 63);
            i64_hl result;
            ASSERT_EQ(value_of(i64_shl(&result, &x, count)), count < 64 ? a << bits : 0) << count;
            ASSERT_EQ(value_of(i64_shr(&result, &x, count)), count < 64 ? a >> bits : 0) << count;
            ASSERT_EQ(value_of(i64_sar(&result, &x, count)), U(S(a) >> bits)) << count;
        }
    }
}

TEST(I64, UnaryOperationsAndConversions)
{
    for (const U a : operands()) {
        SCOPED_TRACE(a);
        i64_hl x = pair_of(a);
        i64_hl result;
        ASSERT_EQ(value_of(i64_neg(&result, &x)), -a);
        ASSERT_EQ(value_of(i64_not(&result, &x)), ~a);
        ASSERT_EQ(value_of(i64_copy(&result, &x)), a);
        ASSERT_EQ(value_of(i64_from_u32(&result, i64_low(&x))), uint32_t(a));
        ASSERT_EQ(value_of(i64_from_i32(&result, int32_t(a))), U(int32_t(a)));

        ASSERT_EQ(i64_to_double(&x), double(S(a)));
        const double real = double(S(a)) * 0.75;
        ASSERT_EQ(value_of(i64_from_double(&result, real)), U(S(real)));

        char text[21];
        char expected[21];
        i64_to_decimal(&x, text);
        std::snprintf(expected, sizeof expected, "%020" PRIu64, a);
        ASSERT_STREQ(text, expected);
        ASSERT_EQ(value_of(&x), 0u);
    }
}

} // namespace
