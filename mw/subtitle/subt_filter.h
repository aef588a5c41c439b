// The PES filter: transport packets of the subtitle PID from queue 0 of demultiplexer 0 into PES
// packets, and their segments of the selected pages into the coded-data buffer.
#pragma once

#include <cstdint>

/// The bytes of one transport packet.
constexpr uint32_t TS_PACKET_BYTES = 188;
/// A backlog of more than this many bytes is dropped whole.
constexpr uint32_t SUBT_FILTER_BACKLOG_BYTES = 20000;
/// The filter's poll, in ms.
constexpr int SUBT_FILTER_POLL_MS = 50;

/// The payload of a transport packet: 0, or 2 (outputs 0) when it has no sync byte or no payload:
/// adaptation_field_control without the payload bit, an adaptation field longer than 183 bytes, or
/// one that fills the packet.
int ts_packet_payload(const uint8_t *packet, int *pusi, const uint8_t **payload, uint32_t *length);

/// Takes one transport packet as the filter task does.
void subt_filter_packet(const uint8_t *packet);
