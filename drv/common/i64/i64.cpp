// 64-bit arithmetic on pairs of words.
#include "drv/common/i64/i64.h"

namespace
{

constexpr int WORD_BITS = 32;
constexpr uint32_t SIGN_BIT = 0x80000000;
constexpr double WORD_RANGE = 4294967296.0;
constexpr i64_hl ZERO = {0, 0};

// The operations work on values, so that a result may overwrite an operand.

i64_hl *store(i64_hl *result, i64_hl value)
{
    *result = value;
    return result;
}

bool is_zero(i64_hl a)
{
    return (a.high | a.low) == 0;
}

bool is_negative(i64_hl a)
{
    return a.high & SIGN_BIT;
}

bool less_unsigned(i64_hl a, i64_hl b)
{
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}

bool less_signed(i64_hl a, i64_hl b)
{
    return less_unsigned({a.high ^ SIGN_BIT, a.low}, {b.high ^ SIGN_BIT, b.low});
}

i64_hl invert(i64_hl a)
{
    return {~a.high, ~a.low};
}

i64_hl add(i64_hl a, i64_hl b)
{
    const uint32_t low = a.low + b.low;
    return {a.high + b.high + (low < a.low), low};
}

i64_hl negate(i64_hl a)
{
    return add(invert(a), {0, 1});
}

i64_hl negate_if(bool condition, i64_hl a)
{
    return condition ? negate(a) : a;
}

i64_hl shift_left(i64_hl a, int count)
{
    if (count <= 0)
        return a;
    if (count < WORD_BITS)
        return {a.high << count | a.low >> (WORD_BITS - count), a.low << count};
    return count < 2 * WORD_BITS ? i64_hl{a.low << (count - WORD_BITS), 0} : ZERO;
}

i64_hl shift_right(i64_hl a, int count)
{
    if (count <= 0)
        return a;
    if (count < WORD_BITS)
        return {a.high >> count, a.low >> count | a.high << (WORD_BITS - count)};
    return count < 2 * WORD_BITS ? i64_hl{0, a.high >> (count - WORD_BITS)} : ZERO;
}

i64_hl multiply(i64_hl a, i64_hl b)
{
    i64_hl product = ZERO;
    for (; !is_zero(a); a = shift_right(a, 1), b = shift_left(b, 1)) {
        if (a.low & 1)
            product = add(product, b);
    }
    return product;
}

struct division {
    i64_hl quotient;
    i64_hl remainder;
};

division divide_unsigned(i64_hl a, i64_hl b)
{
    if (is_zero(b))
        return {ZERO, a};
    if (a.high == 0 && b.high == 0)
        return {{0, a.low / b.low}, {0, a.low % b.low}};

    int doublings = 0;
    for (; !(b.high & SIGN_BIT) && !less_unsigned(a, shift_left(b, 1)); ++doublings)
        b = shift_left(b, 1);

    i64_hl quotient = ZERO;
    for (; doublings >= 0; --doublings, b = shift_right(b, 1)) {
        quotient = shift_left(quotient, 1);
        if (!less_unsigned(a, b)) {
            a = add(a, negate(b));
            quotient.low |= 1;
        }
    }
    return {quotient, a};
}

/// The most negative value is no special case: its magnitude is right when read as unsigned.
division divide_signed(i64_hl a, i64_hl b)
{
    const auto [quotient, remainder] =
        divide_unsigned(negate_if(is_negative(a), a), negate_if(is_negative(b), b));
    return {negate_if(is_negative(a) != is_negative(b), quotient),
            negate_if(is_negative(a), remainder)};
}

} // namespace

i64_hl *i64_add(i64_hl *result, const i64_hl *a, const i64_hl *b)
{
    return store(result, add(*a, *b));
}

i64_hl *i64_sub(i64_hl *result, const i64_hl *a, const i64_hl *b)
{
    return store(result, add(*a, negate(*b)));
}

i64_hl *i64_neg(i64_hl *result, const i64_hl *a)
{
    return store(result, negate(*a));
}

i64_hl *i64_mul_u(i64_hl *result, const i64_hl *a, const i64_hl *b)
{
    return store(result, multiply(*a, *b));
}

i64_hl *i64_mul_s(i64_hl *result, const i64_hl *a, const i64_hl *b)
{
    return i64_mul_u(result, a, b); // modulo 2^64 the signs make no difference
}

i64_hl *i64_div_u(i64_hl *result, const i64_hl *a, const i64_hl *b)
{
    return store(result, divide_unsigned(*a, *b).quotient);
}

i64_hl *i64_div_s(i64_hl *result, const i64_hl *a, const i64_hl *b)
{
    return store(result, divide_signed(*a, *b).quotient);
}

i64_hl *i64_rem_u(i64_hl *result, const i64_hl *a, const i64_hl *b)
{
    return store(result, divide_unsigned(*a, *b).remainder);
}

i64_hl *i64_rem_s(i64_hl *result, const i64_hl *a, const i64_hl *b)
{
    return store(result, divide_signed(*a, *b).remainder);
}

i64_hl *i64_not(i64_hl *result, const i64_hl *a)
{
    return store(result, invert(*a));
}

i64_hl *i64_and(i64_hl *result, const i64_hl *a, const i64_hl *b)
{
    return store(result, {a->high & b->high, a->low & b->low});
}

i64_hl *i64_or(i64_hl *result, const i64_hl *a, const i64_hl *b)
{
    return store(result, {a->high | b->high, a->low | b->low});
}

i64_hl *i64_xor(i64_hl *result, const i64_hl *a, const i64_hl *b)
{
    return store(result, {a->high ^ b->high, a->low ^ b->low});
}

i64_hl *i64_shl(i64_hl *result, const i64_hl *a, int count)
{
    return store(result, shift_left(*a, count));
}

i64_hl *i64_shr(i64_hl *result, const i64_hl *a, int count)
{
    return store(result, shift_right(*a, count));
}

i64_hl *i64_sar(i64_hl *result, const i64_hl *a, int count)
{
    return store(result,
                 is_negative(*a) ? invert(shift_right(invert(*a), count)) : shift_right(*a, count));
}

int i64_eq(const i64_hl *a, const i64_hl *b)
{
    return a->high == b->high && a->low == b->low;
}

int i64_ne(const i64_hl *a, const i64_hl *b)
{
    return !i64_eq(a, b);
}

int i64_lt_u(const i64_hl *a, const i64_hl *b)
{
    return less_unsigned(*a, *b);
}

int i64_gt_u(const i64_hl *a, const i64_hl *b)
{
    return less_unsigned(*b, *a);
}

int i64_le_u(const i64_hl *a, const i64_hl *b)
{
    return !less_unsigned(*b, *a);
}

int i64_ge_u(const i64_hl *a, const i64_hl *b)
{
    return !less_unsigned(*a, *b);
}

int i64_lt_s(const i64_hl *a, const i64_hl *b)
{
    return less_signed(*a, *b);
}

int i64_gt_s(const i64_hl *a, const i64_hl *b)
{
    return less_signed(*b, *a);
}

int i64_le_s(const i64_hl *a, const i64_hl *b)
{
    return !less_signed(*b, *a);
}

int i64_ge_s(const i64_hl *a, const i64_hl *b)
{
    return !less_signed(*a, *b);
}

i64_hl *i64_copy(i64_hl *result, const i64_hl *a)
{
    return store(result, *a);
}

i64_hl *i64_from_u32(i64_hl *result, uint32_t value)
{
    return store(result, {0, value});
}

i64_hl *i64_from_i32(i64_hl *result, int32_t value)
{
    return store(result, {value < 0 ? UINT32_MAX : 0, static_cast<uint32_t>(value)});
}

uint32_t i64_low(const i64_hl *a)
{
    return a->low;
}

double i64_to_double(const i64_hl *a)
{
    return static_cast<int32_t>(a->high) * WORD_RANGE + a->low;
}

i64_hl *i64_from_double(i64_hl *result, double x)
{
    const double magnitude = x < 0 ? -x : x;
    const auto high = static_cast<uint32_t>(magnitude / WORD_RANGE);
    const auto low = static_cast<uint32_t>(magnitude - high * WORD_RANGE);
    return store(result, negate_if(x < 0, {high, low}));
}

void i64_to_decimal(i64_hl *a, char text[I64_DECIMAL_DIGITS + 1])
{
    text[I64_DECIMAL_DIGITS] = '\0';
    for (size_t place = I64_DECIMAL_DIGITS; place-- > 0;) {
        const auto [quotient, digit] = divide_unsigned(*a, {0, 10});
        text[place] = static_cast<char>('0' + digit.low);
        *a = quotient;
    }
}
