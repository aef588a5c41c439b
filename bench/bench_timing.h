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

/// The host time of one plain copy of a 720 x 576 frame, in microseconds, over 200 copies.
inline double frame_copy_us()
{
    constexpr int COPIES = 200;
    std::vector<uint8_t> from(720 * 576, 7), to(720 * 576);
    const auto start = host_clock::now();
    for (int i = 0; i < COPIES; ++i) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return us_since(start) / COPIES;
}

} // namespace bench
