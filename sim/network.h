// The cable network: a dvbv5 channel file whose blocks also name the stream they carry.
//
//     [CHANNEL]
//         DELIVERY_SYSTEM = DVBC/ANNEX_A
//         FREQUENCY = 306000000
//         SYMBOL_RATE = 6900000
//         MODULATION = QAM/64
//         STREAM = general.ts       (relative to the channel file)
//         STREAM_RATE = 8000000     (bit/s; without it, what the symbol rate and modulation carry)
//
// Other keys are ignored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace sim
{

struct Transponder {
    uint32_t frequency_hz = 0;
    uint32_t symbol_rate = 0;
    uint32_t qam = 0; ///< 16-256
    std::filesystem::path stream;
    uint32_t bits_per_second = 0;
};

/// Throws std::runtime_error for a file that is unreadable, malformed or incomplete.
std::vector<Transponder> load_network(const std::filesystem::path &file);

} // namespace sim
