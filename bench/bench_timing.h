// Host timing shared by the screen benchmarks: the time since a point, and the yardstick they
// are given against, a plain copy of a 720 x 576 frame of bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench
{

using host_clock = std::chrono::steady_clock;

inline double us_since(host_clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(host_clock::now() - start).count();
}

/// The host time of one plain copy of a 720 x 576 frame (or of `bytes`), in microseconds, over
/// `copies` copies.
inline double frame_copy_us(size_t bytes = 720 * 576, int copies = 200)
{
    std::vector<uint8_t> from(bytes, 7), to(bytes);
    const auto start = host_clock::now();
    for (int i = 0; i < copies; ++i) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return us_since(start) / copies;
}

} // namespace bench
