// 64-bit values as pairs of words.
#pragma once

#include <cstdint>

struct i64_hl {
    uint32_t high;
    uint32_t low;
};
