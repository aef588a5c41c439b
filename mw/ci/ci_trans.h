// The Common Interface transport layer (task ci_trans): the host side of the EN 50221 transport
// protocol. It creates a transport connection on every module that the link layer reports, polls
// it, sends SPDUs as TPDUs (T_data_more / T_data_last beyond 1024 bytes), fetches the module's data
// with T_RCV and serves the module's requests for connections. Only ci_trans touches its records.
//
// Primitives (ci_layer_msg):
//   0x32 (to link)         0x23 TPDU to send, 0x24 not answering (see ci_link.h)
//   0x34 (to session)      0x31 connection open    tcid (4)
//   0x34                   0x33 connection closed  tcid (4)
//   0x34                   0x34 SPDU received      tcid (4), heap pointer (8-11), length (12-13)
//   0x43 (from session)    0x32 delete connection  tcid (4)
//   0x43                   0x34 SPDU to send       tcid (4), heap pointer (8-11), length (12-13)
//
// A record that waits for the module's answer for CI_TRANS_ANSWER_MS has the module initialised
// again (0x24 to the link layer).
#pragma once

#include <cstdint>

constexpr uint8_t CI_TR_OPEN = 0x31;
constexpr uint8_t CI_TR_DELETE = 0x32;
constexpr uint8_t CI_TR_CLOSED = 0x33;
constexpr uint8_t CI_TR_SPDU = 0x34;

// Transport tags.
constexpr uint8_t CI_T_SB = 0x80;
constexpr uint8_t CI_T_RCV = 0x81;
constexpr uint8_t CI_T_CREATE_T_C = 0x82;
constexpr uint8_t CI_T_C_T_C_REPLY = 0x83;
constexpr uint8_t CI_T_DELETE_T_C = 0x84;
constexpr uint8_t CI_T_D_T_C_REPLY = 0x85;
constexpr uint8_t CI_T_REQUEST_T_C = 0x86;
constexpr uint8_t CI_T_NEW_T_C = 0x87;
constexpr uint8_t CI_T_T_C_ERROR = 0x88;
constexpr uint8_t CI_T_DATA_LAST = 0xA0;
constexpr uint8_t CI_T_DATA_MORE = 0xA1;

constexpr int CI_TRANS_CONNECTIONS = 8;
constexpr int CI_TRANS_QUEUE = 30;
constexpr uint16_t CI_TRANS_POLL_MS = 70;
constexpr uint16_t CI_TRANS_ANSWER_MS = 15000;
/// An SPDU up to this length goes in one T_data_last; longer ones in pieces of one less.
constexpr uint16_t CI_TRANS_PIECE = 1024;
/// Poll timers are 96 + tcid, answer timers 80 + tcid.
constexpr uint16_t CI_TRANS_POLL_TIMER = 96;
constexpr uint16_t CI_TRANS_ANSWER_TIMER = 80;

/// What a TPDU carries beyond its tag and tcid.
struct ci_tpdu_info {
    uint8_t byte;        ///< T_SB: the DA bit (0x80 or 0); T_new_T_C, T_T_C_error: the info byte
    const uint8_t *data; ///< T_data_more / T_data_last
    uint16_t length;
};

/// Builds a host TPDU into `buffer` (at least 4 + 3 + info.length bytes); its length, 0 for a tag
/// the host never builds.
int ci_tpdu_build(uint8_t tag, uint8_t tcid, const ci_tpdu_info &info, uint8_t *buffer);
/// Parses the first TPDU of `length` bytes; its length (tag + length field + body), or -1 for an
/// unknown tag, a length field that runs past the bytes or has no room for the tcid, or another
/// tcid than `expected_tcid`.
int ci_tpdu_parse(const uint8_t *buffer, int length, uint8_t expected_tcid, uint8_t *tag,
                  ci_tpdu_info *info);

/// The slot id of the open transport connection with the tcid, or 256. Any task.
uint16_t ci_trans_conn_slot(uint8_t tcid);
