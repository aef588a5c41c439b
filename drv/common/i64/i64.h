// 64-bit values as pairs of words, and their arithmetic in 32-bit operations. Safe at any level.
//
// An operation with a result writes it to `result`, which may be one of the operands, and returns
// that pointer. Results are taken modulo 2^64; the "_s" operations read two's complement.
#pragma once

#include <cstddef>
#include <cstdint>

/// In a stored record each word is big-endian, which makes the pair a big-endian 64-bit value.
struct i64_hl {
    uint32_t high;
    uint32_t low;
};
static_assert(sizeof(i64_hl) == 8);

i64_hl *i64_add(i64_hl *result, const i64_hl *a, const i64_hl *b);
i64_hl *i64_sub(i64_hl *result, const i64_hl *a, const i64_hl *b);
i64_hl *i64_neg(i64_hl *result, const i64_hl *a);
i64_hl *i64_mul_u(i64_hl *result, const i64_hl *a, const i64_hl *b);
i64_hl *i64_mul_s(i64_hl *result, const i64_hl *a, const i64_hl *b);

// Quotients are truncated toward zero. A divisor of 0 gives the quotient 0 and the remainder `a`.
i64_hl *i64_div_u(i64_hl *result, const i64_hl *a, const i64_hl *b);
i64_hl *i64_div_s(i64_hl *result, const i64_hl *a, const i64_hl *b);
i64_hl *i64_rem_u(i64_hl *result, const i64_hl *a, const i64_hl *b);
i64_hl *i64_rem_s(i64_hl *result, const i64_hl *a, const i64_hl *b);

i64_hl *i64_not(i64_hl *result, const i64_hl *a);
i64_hl *i64_and(i64_hl *result, const i64_hl *a, const i64_hl *b);
i64_hl *i64_or(i64_hl *result, const i64_hl *a, const i64_hl *b);
i64_hl *i64_xor(i64_hl *result, const i64_hl *a, const i64_hl *b);

// Shifts left, logically right and arithmetically right. A count of 0 or less copies `a`; one of
// 64 or more shifts every bit out.
i64_hl *i64_shl(i64_hl *result, const i64_hl *a, int count);
i64_hl *i64_shr(i64_hl *result, const i64_hl *a, int count);
i64_hl *i64_sar(i64_hl *result, const i64_hl *a, int count);

// Comparisons return 1 or 0.
int i64_eq(const i64_hl *a, const i64_hl *b);
int i64_ne(const i64_hl *a, const i64_hl *b);
int i64_lt_u(const i64_hl *a, const i64_hl *b);
int i64_gt_u(const i64_hl *a, const i64_hl *b);
int i64_le_u(const i64_hl *a, const i64_hl *b);
int i64_ge_u(const i64_hl *a, const i64_hl *b);
int i64_lt_s(const i64_hl *a, const i64_hl *b);
int i64_gt_s(const i64_hl *a, const i64_hl *b);
int i64_le_s(const i64_hl *a, const i64_hl *b);
int i64_ge_s(const i64_hl *a, const i64_hl *b);

i64_hl *i64_copy(i64_hl *result, const i64_hl *a);
i64_hl *i64_from_u32(i64_hl *result, uint32_t value);
i64_hl *i64_from_i32(i64_hl *result, int32_t value);
uint32_t i64_low(const i64_hl *a);

/// Reads `a` as signed.
double i64_to_double(const i64_hl *a);
/// Truncates toward zero. The magnitude of `x` must be below 2^64.
i64_hl *i64_from_double(i64_hl *result, double x);

constexpr size_t I64_DECIMAL_DIGITS = 20;
/// Writes `a`, unsigned, as 20 digits with leading zeros and a terminator. Leaves `a` 0.
void i64_to_decimal(i64_hl *a, char text[I64_DECIMAL_DIGITS + 1]);
