// Byte strings, and the error that every stage of the builder reports.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tsbuild
{

using Bytes = std::vector<uint8_t>;

/// Appends the low `count` bytes of `value`, most significant first.
inline void put(Bytes &bytes, uint64_t value, int count)
{
    while (count-- > 0)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * count)));
}

template <typename Item, typename Range>
void append(std::vector<Item> &items, const Range &more)
{
    items.insert(items.end(), more.begin(), more.end());
}

/// Something wrong with a description, or with a file that it names.
struct Error : std::runtime_error {
    Error(int line, const std::string &message) : std::runtime_error(message), line(line) {}

    int line; ///< from 1; 0 when no single line is at fault
};

} // namespace tsbuild
