// The Common Interface link layer (task ci_link): cuts TPDUs into LPDUs of the buffer size that the
// physical layer negotiated and reassembles received LPDUs into TPDUs (EN 50221). One LPDU per
// slot is with the physical layer at a time. Driven only by primitives; only ci_link touches its
// tables.
//
// LPDU: byte 0 tcid, byte 1 0x80 more fragments follow / 0x00 last, then the payload.
//
// Primitives (ci_layer_msg):
//   0x23 (to transport)   0x21 link up        slot (4-5)
//   0x23                  0x22 link down      slot
//   0x23                  0x23 TPDU received  slot, tcid (6), heap pointer (8-11), length (12-13)
//   0x32 (from transport) 0x23 TPDU to send   slot, tcid (6), heap pointer (8-11), length (12-13)
//   0x32                  0x24 not answering  slot: the module is to be initialised again
//   0x21 (to physical)    0x13 LPDU to send, 0x14 re-initialise (see ci_phys.h)
#pragma once

#include <cstdint>

constexpr uint8_t CI_LN_LINK_UP = 0x21;
constexpr uint8_t CI_LN_LINK_DOWN = 0x22;
constexpr uint8_t CI_LN_TPDU = 0x23;
constexpr uint8_t CI_LN_NOT_ANSWERING = 0x24;

constexpr int CI_LINK_CONNECTIONS = 8;
constexpr int CI_LINK_QUEUE = 30;
constexpr uint16_t CI_LINK_MIN_BUFFER = 16;
constexpr uint16_t CI_LINK_MAX_BUFFER = 256;
/// The largest TPDU a reassembly may reach; more drops it.
constexpr uint32_t CI_TPDU_LIMIT = 65535;
