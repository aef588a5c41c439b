// The record-timer manager: the reserved-recording list and the task rec_timer that owns it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mw/rec_timer/rec_timer_msg.h"

struct record_file_info;

/// The outcomes of a start, in p1 of MSG_RTM_START_RESULT.
enum : uint32_t {
    RTM_START_OK = 4097,
    RTM_START_BUSY = 4098,  ///< the DVR manager was busy: again two steps later
    RTM_START_RETRY = 4099, ///< failed, may be retried 20 steps later
    RTM_START_DONE = 4100,  ///< declined or failed for good: the item moves to its next date
};

/// The answers to the UI, sent waiting for room.
enum : uint32_t {
    MSG_UI_RTM_LIST_FULL = 0x51401,
    MSG_UI_RTM_ADDED = 0x51402,
    MSG_UI_RTM_ADD_REFUSED = 0x51403,
    MSG_UI_RTM_CHANGED = 0x51404,
    MSG_UI_RTM_CHANGE_REFUSED = 0x51405,
    MSG_UI_RTM_DELETED = 0x51406,
};

/// The DVR manager's request for a due reserved recording; p1: the 64-byte item, copied at once.
constexpr uint32_t MSG_DVR_RESERVED_REC_DUE = 0x1010401;

// ---- The item: 64 bytes, big-endian, the same on the disk. Reached only through the accessors.
//
//   0 u8  lock: 1 makes the recording a locked one
//   1 u8  update_type (RR_ONCE ...)
//   2 u16 channel index; RR_FREE_CHANNEL marks a free item
//   4 u32 start as MJD << 16 | minute of the day
//   8 u32 end, the same; may lie on a later day than the start
//  12 u8  the timer screens' value, carried unchanged
//  32     name, 32 bytes with its terminating zero

constexpr int RR_MAX_ITEMS = 128;
constexpr size_t RR_ITEM_BYTES = 64;
constexpr size_t RR_LIST_BYTES = RR_MAX_ITEMS * RR_ITEM_BYTES;
constexpr size_t RR_NAME_BYTES = 32;
constexpr uint16_t RR_FREE_CHANNEL = 0x1FFF;
constexpr uint32_t RR_FREE_TIME = 0xFFFFFFFF;
/// What the finders give when nothing matches.
constexpr uint8_t RR_NONE = 255;

enum : uint8_t { RR_ONCE, RR_DAILY, RR_WEEKLY, RR_MONDAY_FRIDAY, RR_WEEKENDS, RR_MONTHLY };

uint8_t rr_get_lock(const uint8_t *item);
uint8_t rr_get_update_type(const uint8_t *item);
uint16_t rr_get_channel(const uint8_t *item);
uint32_t rr_get_start(const uint8_t *item);
uint32_t rr_get_end(const uint8_t *item);
uint8_t rr_get_screen_value(const uint8_t *item);
/// Up to 31 characters and a zero.
const char *rr_get_name(const uint8_t *item);
void rr_set_lock(uint8_t *item, uint8_t lock);
void rr_set_update_type(uint8_t *item, uint8_t type);
void rr_set_channel(uint8_t *item, uint16_t channel);
void rr_set_start(uint8_t *item, uint32_t start);
void rr_set_end(uint8_t *item, uint32_t end);
void rr_set_screen_value(uint8_t *item, uint8_t value);
/// Cut to 31 characters.
void rr_set_name(uint8_t *item, const char *name);
/// Makes a free item: channel RR_FREE_CHANNEL, times RR_FREE_TIME, everything else 0.
void reserved_rec_item_clear(uint8_t *item);
bool rr_is_used(const uint8_t *item);

/// `time` (MJD << 16 | minute) plus `minutes`, the day carried on.
uint32_t rr_time_add(uint32_t time, uint32_t minutes);

// ---- The list

/// An entry of the list in RAM.
enum : uint8_t { RR_IDLE, RR_STARTING, RR_RECORDING };
struct reserved_rec_entry {
    uint8_t status;    ///< RR_IDLE, RR_STARTING, RR_RECORDING
    uint8_t countdown; ///< scheduler steps until a start that is not answered counts as failed
    uint8_t attempts;  ///< starts tried since the last success
    uint8_t item[RR_ITEM_BYTES];
};

/// The 128 entries, sorted by start with the free ones last. Changed by the task rec_timer (and the
/// console's generators) under the list semaphore; read by the UI and the console unlocked.
extern reserved_rec_entry reserved_rec_list[RR_MAX_ITEMS];

/// The list's semaphore; 0 before rec_timer_manager_init(). Taking it with 0 takes nothing.
void reserved_rec_lock();
void reserved_rec_unlock();

/// Clears the table and reads the disk copy; a failed read is tried 3 times, 1 s apart, with the
/// disk woken, before the list starts empty. Once, at start-up.
void reserved_rec_load();
/// Writes the 128 items to sectors 32-47; false when they were not written. A failed write prints
/// a line and is tried again by reserved_rec_retry_write().
bool reserved_rec_write();
/// Writes the list again when the last write failed; nothing otherwise. The task's 1 s step.
void reserved_rec_retry_write();
/// Exchange sort by start; returns the index of the first free entry (128 when none).
uint8_t reserved_rec_sort();
/// Sort, count, write.
void reserved_rec_save();
/// Under the list semaphore: every entry free, the list written. 0, or -1 when the list could not
/// be written.
int reserved_rec_clear_all();
/// Answers the UI with 0x51401 (full), 0x51403 (conflict) or 0x51402 (added, sorted, written).
void reserved_rec_item_add(const uint8_t *item);
/// Answers 0x51404 or 0x51405 (old item back); a bad index prints a line and answers nothing.
void reserved_rec_item_edit(const uint8_t *item, uint16_t index);
/// The same for the entry with the channel, start and end of `old`; when there is none, a line and
/// 0x51405 with p1 1, nothing changed.
void reserved_rec_item_edit_of(const uint8_t *item, const uint8_t *old);
/// With `save` 1 sorts and writes, also after a bad index.
void reserved_rec_item_delete(uint16_t index, uint8_t save);
/// Deletes every index whose flag byte is 0, then sorts and writes.
void reserved_rec_delete_marked(const uint8_t *flags);
/// The flags refer to the 128 items of `items` (a copy taken earlier): every entry of the list
/// with the channel, start and end of an item flagged 0 is deleted; an item no longer in the list
/// is skipped with a line. Then sorts and writes.
void reserved_rec_delete_marked_of(const uint8_t *flags, const uint8_t *items);
/// Moves the entry on to its next date, or frees it; sorts and writes.
void update_reserved_rec_date(uint16_t index);

/// The count, or 255 with a line when it exceeds 128.
uint8_t reserved_rec_get_count();
/// 0 when `buffer` is null or the list is empty; else copies the 8192 bytes of items and gives 1.
uint8_t reserved_rec_get_list(uint8_t *buffer);
/// At most 32 bytes of the name.
void reserved_rec_get_name(uint8_t index, char *buffer);
/// 1 and the index of the first used entry with the item's channel, start and end; else 0.
uint8_t reserved_rec_find(const uint8_t *item, uint8_t *index);
/// The same by value; RR_NONE when none.
uint8_t reserved_rec_find_index(uint16_t channel, uint32_t start, uint32_t end);
/// Sorts first. Mode 0: running now (start <= now <= end); 1: ended (end <= now), or recording and
/// ending with the present minute: a recording ends by its own clock at its end's second 0, which
/// the local time, advanced by the front panel's minute report, may reach a moment later;
/// 2: recording and started. RR_NONE when none.
uint8_t reserved_rec_find_by_channel(uint8_t mode, uint16_t channel);

// ---- Conflicts

/// An entry of a recording-conflict list.
enum : uint8_t { RR_OVERLAP_REQUEST = 1, RR_OVERLAP_RUNNING = 4, RR_OVERLAP_RESERVED = 5 };
struct rec_overlap_entry {
    uint8_t type; ///< RR_OVERLAP_
    uint8_t update_type;
    uint16_t tp_index;
    uint16_t channel;
    uint16_t spare;
    uint32_t start;
    uint32_t end;
};
static_assert(sizeof(rec_overlap_entry) == 16);
constexpr int RR_OVERLAP_LIST_ENTRIES = 8;

/// The two items' times of day overlap (their dates are not looked at).
bool reserved_rec_time_overlap(const uint8_t *a, const uint8_t *b);
/// Some day that `b` records on is one that `a` records on too.
bool reserved_rec_falls_on_day(const uint8_t *a, const uint8_t *b);
bool reserved_rec_share_day(const uint8_t *a, const uint8_t *b);
/// 1 when at some minute the entries need more than the two demultiplexers' record buckets.
uint8_t reserved_rec_check_limits(int n, const rec_overlap_entry *entries);
uint8_t reserved_rec_check_conflict(int n, const rec_overlap_entry *entries);
/// 0 when the item fits beside the running recordings and the list, 1 on a conflict.
uint8_t reserved_rec_check_item_conflict(const uint8_t *item);
/// Fills `out` (128 items): the requested recording of `minutes` from now, then the idle list
/// items of today that overlap it. The number filled; 0 with a line while the clock is not set.
uint8_t reserved_rec_get_overlap_list(uint16_t minutes, uint16_t channel, uint8_t *out);
/// Fills `out` (8 entries): the requested recording, the running ones, then the list items of
/// today that overlap it. Stops the descrambling recordings first. The number filled; 0 with a
/// line while the clock is not set.
uint8_t dvr_get_rec_overlap_list(uint16_t channel, uint16_t minutes, rec_overlap_entry *out);

// ---- The task

/// Loads the list, creates its semaphore and starts the task rec_timer; 0, or -1 with a line.
/// Once, from the start-up task.
int rec_timer_manager_init();
/// Lets due reserved recordings start; the last step of start-up.
void rec_timer_enable();
/// Minutes until the wake-up for the next reserved recording (at least 1), 0 when there is none
/// or the clock is not set. With `arm` also sets the front panel's alarm in mode 5, or clears it
/// for an empty list.
uint32_t rec_timer_set_next_alarm(uint8_t arm);
/// rec_timer_set_next_alarm(0). The power manager asks it when it goes to standby.
uint32_t rec_timer_minutes_to_next();

/// What the list and the task ask of the other subsystems. They call them through this table,
/// which a test may point elsewhere.
struct rec_timer_ops {
    /// The local date and minute of the day; 0, or nonzero while the clock is not set.
    int (*local_time)(uint16_t *mjd, uint16_t *minute);
    uint8_t (*read_list)(void *buffer);        ///< 1 when read
    uint8_t (*write_list)(const void *buffer); ///< 1 when written
    bool (*disk_present)();                    ///< a disk whose volume is mounted, to hold the list
    uint8_t (*hdd_wakeup)(uint8_t keep_awake, uint16_t delay_ms);
    uint16_t (*channel_tp)(uint16_t channel);
    int (*is_recording)();
    const record_file_info *(*record_slot)(int slot);
    void (*stop_descramble_records)();
    int (*send_ui)(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, int ticks);
    int (*send_dvr)(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
    int (*send_power)(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
    int (*set_alarm)(uint32_t minutes, int kind);
    int (*clear_alarm)();
    uint8_t (*power_state)();
    void (*sleep_ms)(int ms);
    /// Whether the clock has its seconds right: it follows the network's time, which has come, or
    /// the user's clock, for which no fuller time comes, or it is the factory-test set's, which
    /// stands still.
    bool (*clock_exact)();
};
extern rec_timer_ops rt_ops;

/// The console's shell "rec_timer>"; the text after the console word is ignored. Returns 0.
int rec_timer_shell(const char *text);
