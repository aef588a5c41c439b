// What the disk benchmarks share: a board with a sparse 4 GiB disk and a formatted volume.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "drv/minta/ata/ata.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/pxf/pxf.h"
#include "platform/kernel/kernel.h"
#include "sim/board.h"

namespace disk_bench
{

constexpr uint64_t DISK_SECTORS = 8'388'608; // 4 GiB, sparse

template <typename Action>
inline double seconds_taken(Action action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The block is zeroed and starts on a 32-byte boundary. The step up is 1 to 32 bytes, which the 32
// spare bytes cover: an aligned address moves by a full 32. The result is not the pointer calloc
// gave, so it must not go to kernel::free.
inline uint8_t *dma_buffer(size_t bytes)
{
    auto *raw = static_cast<uint8_t *>(kernel::calloc(1, bytes + 32));
    return raw + (32 - reinterpret_cast<uintptr_t>(raw) % 32);
}

inline sim::BoardConfig disk_board(const std::filesystem::path &state)
{
    sim::BoardConfig config;
    config.state_dir = state;
    config.disk.master = sim::DiskConfig::Device::Ata;
    config.disk.new_sectors = DISK_SECTORS;
    return config;
}

inline bool bring_up()
{
    // Formatting is reached only if Ide_init gave 0; the comma makes hdd_io_init count as a
    // success.
    return Ide_init() == 0 && (hdd_io_init(), true) && drv_fs_format() == 0;
}

} // namespace disk_bench
