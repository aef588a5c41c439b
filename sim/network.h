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
//         LOOP = jump               (restamp when absent)
//         TIME = live               (stream when absent)
//
// Other keys are ignored, so a scan file's frequency plan can be used as it stands.
//
// A stream is looped as a playout server loops a clip, from the network's start on whether tuned
// or not: its time stamps and continuity counters move on at each pass (LoopedStream). With
// `LOOP = jump` each pass is the same bytes again, counters and time stamps jumping back, and each
// lock starts the stream from its first packet. Its TDT
// and TOT pass through unchanged, unless `TIME = live`: then they carry the stream's first time
// (of its first TDT or TOT) running on with simulated time.
//
// A file whose name ends in `.tsd` is a description in the stream builder's format instead: its
// network comes from a head-end (head_end.h), with the files it names beside it.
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

/// The stream's rate in bit/s from its PCRs: packets over the time of their PCR steps, with the
/// backward, discontinuous and outlying steps left out (pcr_step_per_packet); 0 without two PCRs
/// that make a step.
uint32_t rate_from_pcrs(std::span<const uint8_t> packets);

} // namespace sim
