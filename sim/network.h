// The cable network: a dvbv5 channel file whose blocks may also name the stream they carry.
//
//     [CHANNEL]
//         DELIVERY_SYSTEM = DVBC/ANNEX_A
//         FREQUENCY = 306000000
//         SYMBOL_RATE = 6900000
//         MODULATION = QAM/64
//         STREAM = general.ts       (relative to the channel file; without it, null packets only)
//         STREAM_RATE = 4000000     (bit/s; without it, measured from the stream's PCRs)
//         SIGNAL_LEVEL = 70         (0-99; 70 when absent)
//         SIGNAL_QUALITY = 90       (0-99; 90 when absent)
//
// Other keys are ignored, so a scan file's frequency plan can be used as it stands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/board/cable_tuner/cable_tuner.h"

namespace sim
{

constexpr uint8_t DEFAULT_SIGNAL_LEVEL = 70;
constexpr uint8_t DEFAULT_SIGNAL_QUALITY = 90;

/// Reads the file and the streams it names. Throws std::runtime_error for a file that is
/// unreadable, malformed or incomplete, or a stream without packets or a rate.
CableNetwork load_network(const std::filesystem::path &file);

/// The whole transport packets in `bytes`, found by their sync bytes as a demodulator's output
/// framer finds them: bytes before the first packet, between packets that lose their rhythm and
/// after the last whole one are dropped. Throws std::runtime_error when there is no packet.
std::vector<uint8_t> packets_of(std::span<const uint8_t> bytes);

/// The stream's rate in bit/s from the first and the last PCR of its first PID that carries
/// them; 0 without two distinct PCRs.
uint32_t rate_from_pcrs(std::span<const uint8_t> packets);

} // namespace sim
