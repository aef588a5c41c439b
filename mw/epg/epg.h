// The EPG store: the events of the EIT sections, for every service whose EIT arrives, and the
// queries that the guide, the banner and the recordings make of it.
//
// Records are byte arrays read and written through the big-endian accessors; their layouts are
// fixed. The SI parser saves and the SI manager trims under the SI semaphore; the queries below
// that hand out texts take the semaphore themselves and copy out under it, unless the caller is
// one of the SI tasks.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Records

constexpr uint16_t EPG_NOW_NEXT_RECORDS = 1000; ///< index 0 unused
constexpr uint16_t EPG_SCHEDULE_RECORDS = 20000;
constexpr uint16_t EPG_PRE_HEADER_ENTRIES = 1000;
constexpr uint16_t EPG_MAX_NOW_NEXT = EPG_NOW_NEXT_RECORDS - 1;
constexpr uint16_t EPG_MAX_SCHEDULE = EPG_SCHEDULE_RECORDS - 1;
constexpr uint8_t EPG_FLAG_VALID = 0x80;
constexpr uint8_t EPG_FLAG_TEXT_HELD = 0x40;

/// One event of either store; 32 bytes, every number big-endian, the text pointers included.
struct epg_event_rec {
    uint8_t prev[2];
    uint8_t next[2];
    uint8_t tp[2]; ///< 0xFFFF in a deleted now/next record
    uint8_t service_id[2];
    uint8_t event_id[2];
    uint8_t duration[2];    ///< minutes
    uint8_t title[4];       ///< heap text or null
    uint8_t description[4]; ///< heap text or null
    uint8_t rating;
    uint8_t content;
    uint8_t language[3];
    uint8_t start[5]; ///< MJD, hour, minute, second (UTC, plain numbers)
    uint8_t status;   ///< running status in bits 7-5, version in bits 4-0
    uint8_t flags;    ///< EPG_FLAG_VALID, EPG_FLAG_TEXT_HELD
};
static_assert(sizeof(epg_event_rec) == 32);

/// A schedule service: its chain's head and the event last touched.
struct epg_pre_header_rec {
    uint8_t tp[2];
    uint8_t service_id[2];
    uint8_t first[2];
    uint8_t last_in_use[2]; ///< last-touched index in bits 15-1, in use in bit 0
};
static_assert(sizeof(epg_pre_header_rec) == 8);

constexpr int EIT_TITLE_BYTES = 256;
constexpr int EIT_SHORT_BYTES = 256;
constexpr int EIT_EXTENDED_BYTES = 3840;

/// One event as the EIT parser hands it to the store; 4378 bytes. The lengths count the
/// terminator and are 0 for an absent text.
struct eit_event_info {
    uint8_t tp[2];
    uint8_t service_id[2];
    uint8_t event_id[2];
    uint8_t title_length[2];
    uint8_t short_length[2];
    uint8_t extended_length[2];
    uint8_t title[EIT_TITLE_BYTES];
    uint8_t short_text[EIT_SHORT_BYTES];
    uint8_t extended_text[EIT_EXTENDED_BYTES];
    uint8_t rating;
    uint8_t content;
    uint8_t language[3];
    uint8_t start[5];
    uint8_t duration[2];
    uint8_t running_status;
    uint8_t version;
};
static_assert(sizeof(eit_event_info) == 4378);

constexpr int EPG_NOW_NEXT_TITLE = 256;
constexpr int EPG_NOW_NEXT_DESCRIPTION = 4608;

/// The now/next record of one service, which recordings keep on the disk; 9762 bytes.
struct epg_now_next_info {
    uint8_t prev[2];
    uint8_t next[2];
    uint8_t tp[2];
    uint8_t service_id[2];
    uint8_t event_id[2];
    uint8_t now_duration[2];
    uint8_t next_duration[2];
    uint8_t now_title[EPG_NOW_NEXT_TITLE];
    uint8_t now_description[EPG_NOW_NEXT_DESCRIPTION];
    uint8_t next_title[EPG_NOW_NEXT_TITLE];
    uint8_t next_description[EPG_NOW_NEXT_DESCRIPTION];
    uint8_t rating;
    uint8_t content;
    uint8_t now_language[3];
    uint8_t now_start[5];
    uint8_t next_language[3];
    uint8_t next_start[5];
    uint8_t status[2]; ///< running status 15-13, version 12-8, valid 7, flag bits 6-0
};
static_assert(sizeof(epg_now_next_info) == 9762);
static_assert(offsetof(epg_now_next_info, now_title) == 14);
static_assert(offsetof(epg_now_next_info, now_description) == 270);
static_assert(offsetof(epg_now_next_info, next_title) == 4878);
static_assert(offsetof(epg_now_next_info, next_description) == 5134);
static_assert(offsetof(epg_now_next_info, rating) == 9742);
static_assert(offsetof(epg_now_next_info, now_start) == 9747);
static_assert(offsetof(epg_now_next_info, next_start) == 9755);
static_assert(offsetof(epg_now_next_info, status) == 9760);

// ---- The store

extern uint16_t saved_event_num_of_now_next;
extern uint16_t saved_event_num_of_schedule;
extern uint32_t eit_schedule_count;
extern uint32_t allocated_schedule_memory;
extern uint16_t num_of_pre_header_link;
/// Record 0 of each is never used.
extern epg_event_rec *epg_mem_now_next;
extern epg_event_rec *epg_mem_schedule;
extern epg_pre_header_rec *pre_header;
/// The free schedule indexes; the top is handed out next.
extern uint16_t *discard_eit_sche_db_index_array;
extern uint16_t discard_eit_sche_db_index_count;
/// Console traces of the saves and of the trimming.
extern uint32_t epg_db_print;
extern uint32_t epg_manage_print;

/// Creates the stores and the wanted-service list; once, when the SI parser is created.
void epg_init();
void epg_db_init();
/// Mode 0 now/next, 1 schedule; `count` is the event's place in its section (unused). 0 stored,
/// -1 not.
int EPG_event_save(uint8_t mode, uint8_t count, const eit_event_info *event);
/// 1 new (location: the neighbour to link to, 0 none), 0 stored with the same language, 2 with
/// another, 3 (schedule) text not held, 4 (schedule) description missing.
int epg_find_event(uint8_t mode, const eit_event_info *event, uint16_t *location, uint16_t *slot);
/// Trims the stores to their limits; 0.
int epg_manage_database();
void manage_pre_header_threshold();
void manage_now_next_threshold();
void manage_schedule_threshold();
/// Each: 0 when something was deleted, -1 when nothing was found.
int delete_other_SAT_event(uint8_t mode);
int delete_cur_SAT_other_TP_ch(uint8_t mode);
int delete_cur_TP_other_ch(uint8_t mode);
int delete_time_over_schedule_event(int day_num);
/// Frees all texts and empties both stores.
void epg_db_clear();
/// Clears and toggles the EIT capture; returns the schedule array.
epg_event_rec *epg_db_reset();
void epg_drop_service_descriptions(uint16_t tp, uint16_t service_id);
/// Fill nothing; 0.
int epg_load_title(uint16_t index, char *buffer);
int epg_load_description(uint16_t index, char *buffer);

// Console dumps and print switches for the EIT debug commands.

/// Each flips its switch and returns the new value.
int epg_toggle_db_print();
int epg_toggle_manage_print();
void epg_dump_para();
void epg_dump_pre_header();
/// `store` 0 now/next, 1 schedule; `detail` 1 adds titles and descriptions.
void epg_dump_event_db(int store, int detail);
void epg_dump_schedule_reverse();
void epg_dump_sch1();
void epg_dump_sch2();
void epg_dump_sch3();
/// New schedule events since start, and the valid ones held.
int epg_get_schedule_count();
int epg_get_saved_schedule_count();

// ---- Wanted services and the notice

void epg_set_wanted_services(const uint16_t *tps, const uint16_t *services, uint8_t n,
                             uint32_t window_start, uint32_t window_end, int16_t offset);
void epg_request_ui_notify();
void epg_cancel_ui_notify();
int epg_is_wanted_event(uint16_t tp, uint16_t service_id, const uint8_t *start, uint16_t duration);
/// True when the service is in the wanted list.
bool epg_is_wanted_service(uint16_t tp, uint16_t service_id);
/// Sends a pending notice when one is requested; from the save.
void epg_deliver_pending_notice();
/// After an event was stored: the notice, or a pending one.
void epg_notice_stored_event(const eit_event_info *event);
/// The notice that the schedule was trimmed; one the full queue refused stays pending.
void epg_send_trim_notice();

constexpr uint32_t MSG_UI_SI_EVENT_CAPTURE_NOTIFY = 0x51001;

// ---- Lookups; mode 0 now/next, 1 schedule; 0 none

uint16_t epg_find_first_event(uint16_t tp, uint16_t service_id);
uint16_t epg_find_following_event(uint16_t tp, uint16_t service_id);
uint16_t epg_find_schedule_first(uint16_t tp, uint16_t service_id);
uint16_t epg_find_schedule_last(uint16_t tp, uint16_t service_id);
uint16_t epg_get_next_event(uint8_t mode, uint16_t index);
uint16_t epg_get_prev_event(uint8_t mode, uint16_t index);
uint16_t epg_find_event_at(uint8_t mode, uint16_t tp, uint16_t service_id, uint32_t time,
                           int16_t offset);
uint16_t epg_find_current_event(uint8_t mode, uint16_t tp, uint16_t service_id);
constexpr int EPG_WINDOW_EVENTS = 100;
/// At most EPG_WINDOW_EVENTS; `count` is the number written, and `more` (may be null) says
/// whether events beyond them overlapped the window too. Null when none.
const uint16_t *epg_get_events_in_window(uint8_t mode, uint16_t tp, uint16_t service_id,
                                         uint32_t from, uint32_t to, int16_t offset,
                                         uint16_t *count, bool *more = nullptr);
/// Minute of the day; 65535 when not known.
uint16_t epg_get_current_event_end(int which);

// ---- Event fields. The copies write at most `size` bytes with a terminator; they return the
// length copied, -1 for an index out of range or a record not valid.

int epg_copy_event_title(uint8_t mode, uint16_t index, char *buffer, size_t size);
int epg_copy_event_description(uint8_t mode, uint16_t index, char *buffer, size_t size);
/// 3 bytes; -1 as above.
int epg_copy_event_language(uint8_t mode, uint16_t index, char *language);
int epg_is_event_valid(uint8_t mode, uint16_t index);
int epg_get_event_time(uint8_t mode, uint16_t index, uint32_t *start, uint32_t *end,
                       int16_t offset);
int epg_get_event_start_duration(uint8_t mode, uint16_t index, uint32_t *start, uint16_t *duration,
                                 int16_t offset);

// The SI tasks' forms: pointers into the store, valid while the caller holds the semaphore.
const char *epg_get_event_title(uint8_t mode, uint16_t index);
const char *epg_get_event_description(uint8_t mode, uint16_t index);
const uint8_t *epg_get_event_language(uint8_t mode, uint16_t index);

// ---- The now/next record

/// Builds the record of a chain head into `info` (the caller's); false when the head is not a
/// valid now/next record.
bool epg_make_now_next_info(uint16_t head, epg_now_next_info *info);
/// The record that the recording engine loads a stored copy into before playback.
epg_now_next_info *epg_get_now_next_info();
const char *epg_get_now_title();
const char *epg_get_now_description();
const uint8_t *epg_get_now_language();
const char *epg_get_next_title();
const char *epg_get_next_description();
const uint8_t *epg_get_next_language();
uint16_t epg_get_following_event_index();
/// `which` 0 present, 1 following; -1 when the record is not valid.
int epg_get_now_next_time(int which, uint32_t *start, uint32_t *end, int16_t offset);

// ---- Store control

void epg_clear_database();
void epg_toggle_eit_capture();
void epg_toggle_eit_capture2();
void epg_reset_database();

// ---- Time values: MJD << 16 | minute of the day

void epg_add_minutes(uint32_t *time, int16_t minutes);
void epg_normalize_time(uint32_t *time);
/// MJD << 16 | hour * 60 + minute of a 5-byte start.
uint32_t epg_start_value(const uint8_t *start);
