// The heap arrays that the demultiplexer driver grows in steps.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/kernel/kernel.h"

/// Empty when zeroed; it owns its items until release(). Iterating covers the whole capacity.
template <typename T>
struct xp_array {
    uint16_t capacity;
    T *items;

    T &operator[](unsigned index) const { return items[index]; }
    T *begin() const { return items; }
    T *end() const { return items + capacity; }

    /// Appends `step` copies of `blank`; false, and nothing changed, when there is no memory.
    bool grow(uint16_t step, const T &blank)
    {
        if (capacity > UINT16_MAX - step)
            return false;
        auto *grown = static_cast<T *>(kernel::malloc((capacity + step) * sizeof(T)));
        if (!grown)
            return false;
        std::fill_n(std::copy(begin(), end(), grown), step, blank);
        kernel::free(items);
        items = grown;
        capacity += step;
        return true;
    }

    void release()
    {
        if (items)
            kernel::free(items);
        *this = {};
    }
};
