// Memory that appears at the same fixed addresses in this process as on the board.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace sim
{

/// One memory, seen by the firmware through one or more windows.
class FixedMemory
{
public:
    enum class Access { ReadOnly, ReadWrite };

    static constexpr int NO_FILE = -1;

    /// The memory is the open `file`, which is closed here, or zero-filled without one.
    /// Throws std::system_error when an address range is taken; so only one board exists at a time.
    FixedMemory(uint32_t size, std::initializer_list<uint32_t> windows, Access access,
                int file = NO_FILE);
    ~FixedMemory();
    FixedMemory(const FixedMemory &) = delete;
    FixedMemory &operator=(const FixedMemory &) = delete;

    /// The models' own view: always writable.
    std::span<uint8_t> bytes() const { return {static_cast<uint8_t *>(mappings_.front()), size_}; }

private:
    void unmap();

    uint32_t size_;
    std::vector<void *> mappings_;
};

} // namespace sim
