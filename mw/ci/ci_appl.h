// The Common Interface application layer (task ci_appl): the host's five resources, their session
// slots, the resources that modules announce, the application timers and the APDU codec. Only
// ci_appl writes these tables; the driver API reads a few fields of the slots without a lock.
#pragma once

#include <cstdint>

#include "mw/ci/ci_msg.h"
#include "mw/ci/ci_sess.h"

constexpr int CI_RESOURCES = 5;
constexpr int CI_RESOURCE_SLOTS = 4;
constexpr int CI_MODULE_RESOURCES = 10;
constexpr int CI_APPL_TIMERS = 32;
/// Entry i of the application timers runs the timer id 128 + i.
constexpr uint16_t CI_APPL_TIMER_ID = 128;
/// The event code of a session's timer running out.
constexpr uint8_t CI_APPL_TIMEOUT = 128;
/// At most this many sessions of one resource at once.
constexpr uint8_t CI_APPL_SESSIONS_PER_RESOURCE = 3;

// The host's resources, in the order of the table and of the host's profile.
constexpr int CI_RES_RM = 0;
constexpr int CI_RES_AI = 1;
constexpr int CI_RES_CA = 2;
constexpr int CI_RES_DT = 3;
constexpr int CI_RES_MMI = 4;
constexpr uint32_t CI_RID_RM = 0x00010041;
constexpr uint32_t CI_RID_AI = 0x00020041;
constexpr uint32_t CI_RID_CA = 0x00030041;
constexpr uint32_t CI_RID_DT = 0x00240041;
constexpr uint32_t CI_RID_MMI = 0x00400041;

// APDU tags.
constexpr uint32_t CI_TAG_PROFILE_ENQ = 0x9F8010;
constexpr uint32_t CI_TAG_PROFILE = 0x9F8011;
constexpr uint32_t CI_TAG_PROFILE_CHANGED = 0x9F8012;
constexpr uint32_t CI_TAG_APPLICATION_INFO_ENQ = 0x9F8020;
constexpr uint32_t CI_TAG_APPLICATION_INFO = 0x9F8021;
constexpr uint32_t CI_TAG_ENTER_MENU = 0x9F8022;
constexpr uint32_t CI_TAG_CA_INFO_ENQ = 0x9F8030;
constexpr uint32_t CI_TAG_CA_INFO = 0x9F8031;
constexpr uint32_t CI_TAG_CA_PMT_REPLY = 0x9F8033;
constexpr uint32_t CI_TAG_DATE_TIME_ENQ = 0x9F8440;
constexpr uint32_t CI_TAG_DATE_TIME = 0x9F8441;

/// One possible session of a resource, 68 bytes.
struct ci_session_slot {
    uint8_t state; ///< 0 free, 1 opening (response sent), 2 open, 5 MMI closing
    uint8_t tcid;
    uint16_t session;
    uint16_t timer; ///< the application timer id, 0 = none
    /// The owning resource's fields (the record's bytes 6-67): the resource manager's byte 0 is
    /// its profile-awaited flag; application information, date-time: see their handlers.
    uint8_t fields[62];
};
static_assert(sizeof(ci_session_slot) == 68);

constexpr uint8_t CI_SLOT_FREE = 0;
constexpr uint8_t CI_SLOT_OPENING = 1;
constexpr uint8_t CI_SLOT_OPEN = 2;

struct ci_resource_entry {
    uint32_t resource;        ///< 16-bit class, 10-bit type, 6-bit version
    uint8_t sessions_allowed; ///< 255: no limit of its own
    uint8_t sessions_open;
    ci_session_slot slots[CI_RESOURCE_SLOTS];
};

/// A resource that a module announced in its profile.
struct ci_module_resource {
    uint8_t in_use;
    uint32_t resource;
    uint8_t tcid;
};

/// The tables; written by ci_appl only.
ci_resource_entry &ci_appl_resource(int index);
const ci_module_resource &ci_appl_module_resource(int index);
/// Identifiers the host announces: 5 plus the module-provided entries in use.
uint8_t ci_appl_profile_count();
/// The message buffer: the message just received and the one being sent.
ci_layer_msg &ci_appl_msg();
/// Application timer entries in use.
int ci_appl_timers_in_use();

// ---- The task

void ci_appl_init();
/// One message (kind 1, `request` filled for a driver request) or timer expiry (kind 2).
void ci_appl_dispatch(uint8_t kind, uint16_t timer, const ci_appl_request &request);
void ci_appl_call_resource(int resource, int slot, uint8_t code);
/// 1 and the slot holding the session number (state not 0), else 0.
int ci_appl_find_session(uint16_t session, int *resource, int *slot);
/// Sends the message buffer to the session layer under ci_send_sem; 1 sent.
int ci_appl_send();
/// Takes ci_appl_sem without waiting before a handler writes into the message buffer.
void ci_appl_prepare();
/// Sends an APDU on a session (the session layer frees it); a failed send frees it here. 1 sent.
int ci_appl_send_apdu(uint16_t session, uint8_t *apdu, uint16_t length);
/// Sends a copy of `length` bytes as an APDU in a new block; 1 sent, 0 when nothing went.
int ci_appl_send_bytes(uint16_t session, const uint8_t *bytes, uint16_t length);
/// Builds an APDU with ci_apdu_build() in a new block and sends it; 1 sent, 0 when nothing went.
int ci_appl_send_object(uint16_t session, uint32_t tag, int argument = 0);
/// The close-session request for a session; 1 sent.
int ci_appl_send_close(uint16_t session);

/// The timer id (128-159), 0 when all 32 entries are taken or the timer table is full (then the
/// entry is given back and the session runs without a time-out).
uint16_t ci_appl_timer_start(uint16_t ms);
/// The same, expiring on pass `passes` of ci_timer (ci_timer_start_passes).
uint16_t ci_appl_timer_start_passes(uint16_t passes);
void ci_appl_timer_stop(int resource, int slot);
void ci_appl_timer_expired(uint16_t id);

/// Primitive 0x42: answers with 0x43.
void ci_appl_open_session(uint8_t tcid, uint16_t session, uint32_t resource);
/// Primitive 0x49.
void ci_appl_tc_gone(uint8_t tcid);
/// Same class and type (the version aside).
bool ci_resource_id_match(uint32_t a, uint32_t b);
/// The first free slot of a resource, or -1.
int ci_appl_free_slot(int resource);
/// Clears a slot's common fields and lowers the resource's sessions-open.
void ci_appl_release_slot(int resource, int slot);

// ---- APDUs

/// What ci_apdu_parse found beyond the tag.
struct ci_apdu_body {
    const uint8_t *body;
    uint16_t length;
};
/// The APDU of a 0x45 in the message buffer, parsed; the handler frees `apdu`.
struct ci_received_apdu {
    uint8_t *apdu;
    uint16_t length;
    bool parsed; ///< ci_apdu_parse() took it: `tag` and `body` hold
    uint32_t tag;
    ci_apdu_body body;
};
ci_received_apdu ci_appl_received_apdu();
/// Builds an APDU into `buffer` (at least 4 bytes, a profile 3 + 3 + 4 × count); its length, 0 for
/// a tag it does not build. The profile's count, date_time's session: `argument`.
int ci_apdu_build(uint32_t tag, int argument, uint8_t *buffer);
/// 1 with the tag and, for profile, application_info, ca_info, ca_pmt_reply and date_time_enq, the
/// body; -1 for an APDU shorter than its tag and length field, a length field of another form, or
/// a length that runs past the `length` bytes received.
int ci_apdu_parse(const uint8_t *apdu, int length, uint32_t *tag, ci_apdu_body *out);
/// The length_field: below 128 one byte, below 256 0x81 and the byte, else 0x82 and two bytes.
void ci_length_field_encode(uint8_t *buffer, uint16_t length, int *size);
/// 0, or -1 for a size indicator other than 1 or 2.
int ci_length_field_decode(const uint8_t *buffer, uint16_t *length, int *size);

// ---- The resources' handlers, (slot, code): 0x44 opened, 0x45 APDU (in the message buffer;
// every handler frees it), 0x47 closed, 128 the timer ran out, or a driver request code.

void ci_rm_handler(int slot, uint8_t code);
void ci_ai_handler(int slot, uint8_t code);
void ci_ca_handler(int slot, uint8_t code);
void ci_dt_handler(int slot, uint8_t code);
void ci_mmi_handler(int slot, uint8_t code);

/// Takes a module's profile; 1 when something was added.
int ci_rm_store_profile(int slot, const uint8_t *body, uint16_t length);
/// 1 added, 0 the table is full.
int ci_rm_add_module_resource(uint32_t resource, uint8_t tcid);
void ci_rm_remove_module_resource(int index);
/// profile_changed on every resource-manager session.
void ci_rm_send_profile_changed();

/// The manufacturer_code of a slot's module, 0 when none is known.
uint16_t ci_ai_manufacturer_code(int slot);
/// Clears the application-information fields of a slot.
void ci_ai_clear(int slot);
/// The date-time fields of a slot.
void ci_dt_clear(int slot);
/// Sends date_time on the session; 1 sent, 0 nothing went (no memory, or no valid time known yet).
int ci_dt_send_time(uint16_t session);
/// The time cache as at start: no time known.
void ci_dt_reset();
/// Where the date-time resource reads the local time (time_get_local_date_time); tests point it
/// elsewhere.
using ci_dt_clock = int (*)(uint16_t *mjd, uint8_t *hour, uint8_t *minute, uint8_t *second);
void ci_dt_set_clock(ci_dt_clock clock);
