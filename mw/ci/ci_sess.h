// The Common Interface session layer (task ci_sess): the host side of the EN 50221 session
// protocol. Modules open sessions to resources; the application layer answers whether the host
// serves the resource or another module does, in which case the session is created on that module
// and its SPDUs are forwarded between the two modules, renumbered. Only ci_sess touches its
// records.
//
// Primitives (ci_layer_msg) to and from the application layer:
//   0x45 (to application)  0x41 transport connection up  tcid (4)
//   0x45                   0x49 transport connection gone  tcid (4)
//   0x45                   0x42 open-session indication  tcid (4), session (6-7), resource (8-11)
//   0x45                   0x44 session opened  session (4-5), tcid (6)
//   0x45                   0x45 APDU indication  session (4-5), heap pointer (8-11), length
//                          (12-13); the copy is the application layer's
//   0x45                   0x47 session closed  session (4-5), 0 (6)
//   0x54 (from appl.)      0x43 open-session response  session (4-5), status (6), tcid of the
//                          module that serves it or 0 (7), resource (8-11)
//   0x54                   0x45 APDU request  session (4-5), heap pointer (8-11), length (12-13);
//                          freed here
//   0x54                   0x46 close-session request  session (4-5)
//   0x54                   0x48 delete the connection  tcid (4)
#pragma once

#include <cstdint>

constexpr uint8_t CI_SP_TC_UP = 0x41;
constexpr uint8_t CI_SP_OPEN_IND = 0x42;
constexpr uint8_t CI_SP_OPEN_RSP = 0x43;
constexpr uint8_t CI_SP_OPENED = 0x44;
constexpr uint8_t CI_SP_APDU = 0x45;
constexpr uint8_t CI_SP_CLOSE_REQ = 0x46;
constexpr uint8_t CI_SP_CLOSED = 0x47;
constexpr uint8_t CI_SP_DELETE_TC = 0x48;
constexpr uint8_t CI_SP_TC_GONE = 0x49;

// SPDU tags.
constexpr uint8_t CI_SPDU_SESSION_NUMBER = 0x90;
constexpr uint8_t CI_SPDU_OPEN_REQUEST = 0x91;
constexpr uint8_t CI_SPDU_OPEN_RESPONSE = 0x92;
constexpr uint8_t CI_SPDU_CREATE = 0x93;
constexpr uint8_t CI_SPDU_CREATE_RESPONSE = 0x94;
constexpr uint8_t CI_SPDU_CLOSE_REQUEST = 0x95;
constexpr uint8_t CI_SPDU_CLOSE_RESPONSE = 0x96;

// Open-session status.
constexpr uint8_t CI_SS_OK = 0x00;
constexpr uint8_t CI_SS_NOT_EXISTENT = 0xF0;
constexpr uint8_t CI_SS_NOT_AVAILABLE = 0xF1;
constexpr uint8_t CI_SS_LOWER_VERSION = 0xF2;
constexpr uint8_t CI_SS_BUSY = 0xF3;

constexpr int CI_SESS_RECORDS = 32;
constexpr int CI_SESS_TIMERS = 16;
/// Timer slot n runs the timer id 112 + n.
constexpr uint16_t CI_SESS_TIMER_ID = 112;
constexpr uint16_t CI_SESS_TIMEOUT_MS = 10000;

/// What an SPDU carries beyond its tag and session number.
struct ci_spdu_params {
    uint8_t status;
    uint32_t resource;
    const uint8_t *apdu; ///< session_number
    uint16_t apdu_length;
};

/// Builds a host SPDU (session_number, open_session_response, create_session,
/// close_session_request, close_session_response) into `buffer` (4 + apdu_length bytes for
/// session_number, at most 9 otherwise); its length, or -1 for a tag the host does not build.
int ci_spdu_build(uint8_t tag, uint16_t session, const ci_spdu_params &params, uint8_t *buffer);
/// Parses a module's SPDU of `length` bytes: session_number, open_session_request,
/// create_session_response, close_session_request, close_session_response. Its length; -1 for a
/// tag the host does not take, -2 for a length byte or a length that does not fit the tag.
int ci_spdu_parse(const uint8_t *spdu, int length, uint8_t *tag, uint16_t *session,
                  ci_spdu_params *params);

/// One session; sessions are numbered by the record's index i: side A 2i + 1, side B 2i + 2.
struct ci_sess_entry {
    uint8_t state;  ///< 1 free .. 8, see ci_sess.cpp
    uint8_t tcid_a; ///< the requesting module
    uint16_t number_a;
    uint8_t tcid_b;    ///< the serving module of a routed session
    uint16_t number_b; ///< 0 when not routed
    uint16_t timer;    ///< 0 when none
    uint32_t resource;
};

constexpr uint8_t CI_SESS_FREE = 1;

/// For tests and the shell: a record (0-31) and the count in use. Any task, without a lock.
const ci_sess_entry &ci_sess_record(int index);
int ci_sess_in_use();
/// Timer slots in use.
int ci_sess_timers_in_use();
