// The reserved-recording list: 128 items in RAM, sorted by start, and their copy in sectors 32-47.
#include <algorithm>
#include <cstring>
#include <utility>

#include "drv/common/calendar/calendar.h"
#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "mw/dvr/dvr.h"
#include "mw/rec_timer/rec_overlap.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/rec_timer/rec_timer_internal.h"
#include "platform/kernel/kernel.h"

// Keeps recording reservations as fixed-size byte items, decides whether a new or changed one fits
// beside the others, and stores the list on disk. A change alters entries in place, then
// sort_and_write() restores the order, recounts the used entries and writes the whole image. A
// failed write sets a flag that reserved_rec_retry_write() acts on later. Add and edit first pass
// through reserved_rec_check_item_conflict(), which narrows the candidates by time of day, then by
// day, then counts the load minute by minute. A sort can move entries, so an index is good only
// until the next change. Reserved_rec_clear_all() and reserved_rec_retry_write() take the lock
// themselves, so a task already holding it must not call them.
reserved_rec_entry reserved_rec_list[RR_MAX_ITEMS];

namespace
{

// Byte offsets inside an item. The same bytes go to disk unchanged, so moving a field makes lists
// that are already stored read wrongly. Channel, start and end are big-endian; bytes 13 to 31 have
// no offset here.
enum : size_t {
    ITEM_LOCK = 0,
    ITEM_UPDATE_TYPE = 1,
    ITEM_CHANNEL = 2,
    ITEM_START = 4,
    ITEM_END = 8,
    ITEM_SCREEN_VALUE = 12,
    ITEM_NAME = 32,
};

constexpr int LOAD_TRIES = 3;
constexpr int LOAD_RETRY_MS = 1000;

/// The list's state beside the entries. The count is the number of used entries at the front.
struct reserved_rec_state {
    uint8_t count;
    // Zero until reserved_rec_create_semaphore() succeeds; while it is zero, lock and unlock do
    // nothing.
    os_sem_id semaphore;
    bool write_pending; ///< the last write failed; the task's next 1 s step tries again
    // Image of all items, used as the buffer for both loading and writing. It holds only the item
    // bytes, so an entry's status does not survive a restart.
    uint8_t disk_copy[RR_LIST_BYTES];
};

reserved_rec_state rr;

void answer_ui(uint32_t code)
{
    rt_ops.send_ui(code, 0, 0, 0, 0, OS_WAIT_FOREVER);
}

// Clearing to zero resets the status as well, but an all-zero item has channel 0 and would count
// as used. The second call therefore puts in the free channel and the free times.
void free_entry(reserved_rec_entry &entry)
{
    std::memset(&entry, 0, sizeof entry);
    reserved_rec_item_clear(entry.item);
}

// The sort comes first so that the disk gets the ordered list and the count matches it. The result
// of the write is not passed on; a failure stays noted in write_pending.
void sort_and_write()
{
    rr.count = reserved_rec_sort();
    reserved_rec_write();
}

// The count is not lowered until the next sort, so during a batch of deletions the indexes behind
// a freed entry still pass.
bool index_valid(uint16_t index)
{
    return index < RR_MAX_ITEMS && index < rr.count;
}

bool leap_year(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

/// Days of a month of a full year. Computed here, not in the calendar's shared table, whose
/// February belongs to the local clock's year.
int month_days(int year, int month)
{
    static constexpr uint8_t DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap_year(year) ? 29 : DAYS[month - 1];
}

/// The MJD of a date, without the 16-bit limit of mjd_time.
int32_t full_mjd(int year, int month, int day)
{
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    constexpr int32_t MJD_OF_1970 = 40587;
    constexpr int32_t DAYS_0000_TO_1970 = 719468;
    return era * 146097 + doe - DAYS_0000_TO_1970 + MJD_OF_1970;
}

bool all_zero(const uint8_t *item)
{
    for (size_t k = 0; k < RR_ITEM_BYTES; ++k)
        if (item[k] != 0)
            return false;
    return true;
}

uint8_t weekday_of(uint16_t mjd)
{
    date_ymd date;
    mjd_to_ymd(&date, mjd);
    return date.weekday;
}

// The transponder is looked up at the time of the call and stored in the entry, so the limit
// checks work from that snapshot. Only reserved entries carry an update type; the others get 0.
void to_entry(rec_overlap_entry &entry, uint8_t type, const uint8_t *item)
{
    entry.type = type;
    entry.update_type = type == RR_OVERLAP_RESERVED ? rr_get_update_type(item) : 0;
    entry.channel = rr_get_channel(item);
    entry.tp_index = rt_ops.channel_tp(entry.channel);
    entry.spare = 0;
    entry.start = rr_get_start(item);
    entry.end = rr_get_end(item);
}

/// A once item for a running recording of a record slot.
void slot_item(uint8_t *item, const record_file_info &slot)
{
    reserved_rec_item_clear(item);
    rr_set_channel(item, slot.channel_index);
    rr_set_start(item, slot.start);
    rr_set_end(item, rr_time_add(slot.start, slot.duration));
}

} // namespace

// ---- The item

uint8_t rr_get_lock(const uint8_t *item)
{
    return item[ITEM_LOCK];
}

uint8_t rr_get_update_type(const uint8_t *item)
{
    return item[ITEM_UPDATE_TYPE];
}

uint16_t rr_get_channel(const uint8_t *item)
{
    return be16(item + ITEM_CHANNEL);
}

uint32_t rr_get_start(const uint8_t *item)
{
    return be32(item + ITEM_START);
}

uint32_t rr_get_end(const uint8_t *item)
{
    return be32(item + ITEM_END);
}

uint8_t rr_get_screen_value(const uint8_t *item)
{
    return item[ITEM_SCREEN_VALUE];
}

const char *rr_get_name(const uint8_t *item)
{
    return reinterpret_cast<const char *>(item + ITEM_NAME);
}

void rr_set_lock(uint8_t *item, uint8_t lock)
{
    item[ITEM_LOCK] = lock;
}

void rr_set_update_type(uint8_t *item, uint8_t type)
{
    item[ITEM_UPDATE_TYPE] = type;
}

void rr_set_channel(uint8_t *item, uint16_t channel)
{
    put_be16(item + ITEM_CHANNEL, channel);
}

void rr_set_start(uint8_t *item, uint32_t start)
{
    put_be32(item + ITEM_START, start);
}

void rr_set_end(uint8_t *item, uint32_t end)
{
    put_be32(item + ITEM_END, end);
}

void rr_set_screen_value(uint8_t *item, uint8_t value)
{
    item[ITEM_SCREEN_VALUE] = value;
}

// A longer name is cut to RR_NAME_BYTES - 1 bytes, so the field always ends in a zero.
void rr_set_name(uint8_t *item, const char *name)
{
    std::memset(item + ITEM_NAME, 0, RR_NAME_BYTES);
    std::strncpy(reinterpret_cast<char *>(item + ITEM_NAME), name, RR_NAME_BYTES - 1);
}

void reserved_rec_item_clear(uint8_t *item)
{
    std::memset(item, 0, RR_ITEM_BYTES);
    rr_set_channel(item, RR_FREE_CHANNEL);
    rr_set_start(item, RR_FREE_TIME);
    rr_set_end(item, RR_FREE_TIME);
}

// The channel alone decides this; the times of a free item matter only to the sort.
bool rr_is_used(const uint8_t *item)
{
    return rr_get_channel(item) != RR_FREE_CHANNEL;
}

// A time holds the MJD in the upper 16 bits and the minute of the day in the lower 16, so two
// times compare as plain numbers. Minutes past midnight carry into the date: 23:50 plus 20 is 1430
// + 20 = 1450, which gives the next day at minute 10.
uint32_t rr_time_add(uint32_t time, uint32_t minutes)
{
    const uint32_t minute = static_cast<uint32_t>(rr_minute(time)) + minutes;
    const uint32_t mjd = rr_date(time) + minute / MINUTES_PER_DAY;
    return mjd << 16 | minute % MINUTES_PER_DAY;
}

// Returns false and leaves *now untouched when the local time cannot be had, so callers must check
// the result or set a default.
bool rr_now(uint32_t *now)
{
    uint16_t mjd, minute;
    if (rt_ops.local_time(&mjd, &minute) != 0)
        return false;
    *now = static_cast<uint32_t>(mjd) << 16 | minute;
    return true;
}

// ---- The table and its disk copy

bool reserved_rec_create_semaphore()
{
    rr.semaphore = os_create_semaphore(1);
    return rr.semaphore != 0;
}

void reserved_rec_lock()
{
    if (rr.semaphore)
        os_wait_semaphore(rr.semaphore, OS_WAIT_FOREVER);
}

void reserved_rec_unlock()
{
    if (rr.semaphore)
        os_signal_semaphore(rr.semaphore);
}

// Resets the RAM list before reading, so a failed read leaves it empty but usable, with each
// status zero.
void reserved_rec_load()
{
    for (reserved_rec_entry &entry : reserved_rec_list)
        free_entry(entry);
    rr.count = 0;
    bool read = false;
    for (int attempt = 1; attempt <= LOAD_TRIES && !read; ++attempt) {
        read = rt_ops.read_list(rr.disk_copy) == 1;
        // Without a disk there is nothing to wait for, so the retries are for a disk that is
        // present but did not deliver the list.
        if (read || !rt_ops.disk_present())
            break;
        // An empty list would be written over the stored one at the first change.
        kernel::printf("reserved rec list read fail (%d/%d)\n", attempt, LOAD_TRIES);
        // No wait follows the last try, so three failed reads cost two pauses of one second.
        if (attempt < LOAD_TRIES) {
            rt_ops.hdd_wakeup(0, 0);
            rt_ops.sleep_ms(LOAD_RETRY_MS);
        }
    }
    if (!read) {
        kernel::printf("reserved rec list starts empty\n");
        return;
    }
    for (int i = 0; i < RR_MAX_ITEMS; ++i) {
        uint8_t *item = reserved_rec_list[i].item;
        std::memcpy(item, rr.disk_copy + i * RR_ITEM_BYTES, RR_ITEM_BYTES);
        // A name that runs up to the end of the item must still end in a zero, whatever the
        // sectors held.
        item[RR_ITEM_BYTES - 1] = 0;
        // A free item keeps the free times, so that the sort puts it behind the used ones. The
        // zeros of sectors that were never written are no item either.
        if (!rr_is_used(item) || all_zero(item))
            reserved_rec_item_clear(item);
    }
    rr.count = reserved_rec_sort();
}

// Rebuilds the full image each time, so a later retry stores the list as it is then, not as it was
// when the write failed.
bool reserved_rec_write()
{
    for (int i = 0; i < RR_MAX_ITEMS; ++i)
        std::memcpy(rr.disk_copy + i * RR_ITEM_BYTES, reserved_rec_list[i].item, RR_ITEM_BYTES);
    if (rt_ops.write_list(rr.disk_copy) == 1) {
        if (rr.write_pending)
            kernel::printf("reserved rec list written\n");
        rr.write_pending = false;
        return true;
    }
    // With no disk present the pending flag is left as it was, so this failure does not start the
    // retries.
    if (!rt_ops.disk_present())
        return false;
    // Printed only when the flag goes from clear to set; repeated failures would otherwise fill
    // the log.
    if (!rr.write_pending)
        kernel::printf("reserved rec list write fail, trying again\n");
    rr.write_pending = true;
    return false;
}

// The first test avoids taking the semaphore on each step. The second is needed because another
// task may have written the list while this one waited for the lock.
void reserved_rec_retry_write()
{
    if (!rr.write_pending)
        return;
    reserved_rec_lock();
    if (rr.write_pending)
        reserved_rec_write();
    reserved_rec_unlock();
}

// Returns the number of used entries, taken as the index of the first free one. That works only
// because free items carry times that sort behind real ones; a free item with an ordinary start
// would cut the count short.
uint8_t reserved_rec_sort()
{
    uint32_t start[RR_MAX_ITEMS];
    bool in_order = true;
    for (int i = 0; i < RR_MAX_ITEMS; ++i) {
        start[i] = rr_get_start(reserved_rec_list[i].item);
        in_order = in_order && (i == 0 || start[i - 1] <= start[i]);
    }
    // The exchanges below leave a list in order as it is, so it is not walked again.
    for (int i = 0; i < RR_MAX_ITEMS && !in_order; ++i) {
        for (int j = i + 1; j < RR_MAX_ITEMS; ++j) {
            // The key copy and the entries must be exchanged together, or later comparisons would
            // use the wrong start. Whole entries move, so the status stays with its item.
            if (start[j] < start[i]) {
                std::swap(start[i], start[j]);
                std::swap(reserved_rec_list[i], reserved_rec_list[j]);
            }
        }
    }
    for (int i = 0; i < RR_MAX_ITEMS; ++i)
        if (!rr_is_used(reserved_rec_list[i].item))
            return static_cast<uint8_t>(i);
    return RR_MAX_ITEMS;
}

void reserved_rec_save()
{
    sort_and_write();
}

// The RAM list is emptied even when the write fails; -1 tells only that the disk copy was not
// updated.
int reserved_rec_clear_all()
{
    reserved_rec_lock();
    rr.count = 0;
    for (reserved_rec_entry &entry : reserved_rec_list)
        free_entry(entry);
    const bool written = reserved_rec_write();
    reserved_rec_unlock();
    return written ? 0 : -1;
}

// ---- Changes

void reserved_rec_store_new(const uint8_t *item)
{
    reserved_rec_entry &entry = reserved_rec_list[rr.count];
    std::memset(&entry, 0, sizeof entry);
    std::memcpy(entry.item, item, RR_ITEM_BYTES);
    entry.item[RR_ITEM_BYTES - 1] = 0;
    sort_and_write();
    answer_ui(MSG_UI_RTM_ADDED);
}

void reserved_rec_item_add(const uint8_t *item)
{
    if (rr.count >= RR_MAX_ITEMS)
        answer_ui(MSG_UI_RTM_LIST_FULL);
    else if (reserved_rec_check_item_conflict(item))
        answer_ui(MSG_UI_RTM_ADD_REFUSED);
    else
        reserved_rec_store_new(item);
}

void reserved_rec_item_edit(const uint8_t *item, uint16_t index)
{
    if (!index_valid(index)) {
        kernel::printf("reserved_rec_item_edit() index error - %d/%d\n", index, rr.count);
        return;
    }
    uint8_t *stored = reserved_rec_list[index].item;
    uint8_t old[RR_ITEM_BYTES];
    std::memcpy(old, stored, RR_ITEM_BYTES);
    // The old version must be out of the list during the check, or the item would conflict with
    // itself: moving 20:00-21:00 to 20:10-21:10 on the same channel would be refused. A refusal
    // puts the saved bytes back; no sort has run, so the entry is still in its place.
    reserved_rec_item_clear(stored);
    if (reserved_rec_check_item_conflict(item)) {
        std::memcpy(stored, old, RR_ITEM_BYTES);
        answer_ui(MSG_UI_RTM_CHANGE_REFUSED);
        return;
    }
    std::memcpy(stored, item, RR_ITEM_BYTES);
    stored[RR_ITEM_BYTES - 1] = 0;
    sort_and_write();
    answer_ui(MSG_UI_RTM_CHANGED);
}

// For callers that hold a copy of the item instead of a current index. Channel, start and end must
// still match; a changed name or update type does not matter. The 1 sent with the refusal sets a
// vanished entry apart from a conflict, which sends 0.
void reserved_rec_item_edit_of(const uint8_t *item, const uint8_t *old)
{
    uint8_t index = RR_NONE;
    if (!reserved_rec_find(old, &index)) {
        kernel::printf("reserved_rec_item_edit() entry gone - ch %d\n", rr_get_channel(old));
        rt_ops.send_ui(MSG_UI_RTM_CHANGE_REFUSED, 1, 0, 0, 0, OS_WAIT_FOREVER);
        return;
    }
    reserved_rec_item_edit(item, index);
}

// With save other than 1 the entry is freed in place and leaves a gap, so the caller must finish
// with a sort and write, as the two batch deletions do.
void reserved_rec_item_delete(uint16_t index, uint8_t save)
{
    if (index_valid(index))
        free_entry(reserved_rec_list[index]);
    else
        kernel::printf("reserved_rec_item_delete() index error - %d/%d\n", index, rr.count);
    if (save == 1)
        sort_and_write();
}

// A zero flag means delete and a nonzero one means keep. Flags are matched to entries by their
// present index, so the list must not have been sorted since the caller read it.
void reserved_rec_delete_marked(const uint8_t *flags)
{
    for (uint16_t i = 0; i < RR_MAX_ITEMS; ++i)
        if (flags[i] == 0)
            reserved_rec_item_delete(i, 0);
    sort_and_write();
}

void reserved_rec_delete_marked_of(const uint8_t *flags, const uint8_t *items)
{
    // The entries are found first and freed afterwards: no sort runs in between, so the indexes
    // found stay valid.
    uint8_t gone[RR_MAX_ITEMS];
    int n = 0;
    for (int i = 0; i < RR_MAX_ITEMS; ++i) {
        const uint8_t *item = items + i * RR_ITEM_BYTES;
        if (flags[i] != 0 || !rr_is_used(item))
            continue;
        // Two equal items in the caller's copy find the same entry; freeing it twice changes
        // nothing more.
        uint8_t index = RR_NONE;
        if (reserved_rec_find(item, &index))
            gone[n++] = index;
        else
            kernel::printf("reserved_rec_delete_marked() entry %d no longer listed\n", i);
    }
    for (int k = 0; k < n; ++k)
        reserved_rec_item_delete(gone[k], 0);
    sort_and_write();
}

// Moves an item one step on from its stored start, not from the current time, so an item that
// missed several dates needs several calls. A once item is removed instead. Each path past the
// index check sorts the list, so the caller's index may then belong to another entry.
void update_reserved_rec_date(uint16_t index)
{
    if (!index_valid(index)) {
        kernel::printf("update_reserved_rec_date() index error - %d/%d\n", index, rr.count);
        return;
    }
    reserved_rec_entry &entry = reserved_rec_list[index];
    const uint32_t start = rr_get_start(entry.item);
    const uint32_t end = rr_get_end(entry.item);
    date_ymd date;
    mjd_to_ymd(&date, rr_date(start));
    int year = 2000 + date.year, month = date.month, day = date.day;
    switch (rr_get_update_type(entry.item)) {
    case RR_ONCE:
        free_entry(entry);
        sort_and_write();
        return;
    case RR_DAILY:
        day += 1;
        break;
    case RR_WEEKLY:
        day += 7;
        break;
    case RR_MONDAY_FRIDAY:
        // Weekdays count from Sunday as 1 to Saturday as 7, so 6 is Friday and three days lead to
        // Monday.
        day += date.weekday == 6 ? 3 : 1;
        break;
    case RR_WEEKENDS:
        if (date.weekday == 1)
            day += 6;
        else if (date.weekday == 7)
            day += 1;
        else
            kernel::printf("error weekends\n");
        break;
    case RR_MONTHLY:
        // A day the next month lacks runs over into the month after: 31 January gives 31 February,
        // which in a 28-day February becomes 3 March.
        month += 1;
        break;
    default:
        kernel::printf("unkwon update type\n");
        break;
    }
    // Must come before month_days(), which cannot take month 13.
    if (month > 12) {
        month = 1;
        ++year;
    }
    if (day > month_days(year, month)) {
        day -= month_days(year, month);
        // Past 31 December the step goes on into January of the next year.
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    // The end keeps its distance in days from the start, so an item over midnight stays whole.
    const int32_t new_start = full_mjd(year, month, day);
    // For a weekly item from day 60000 at 23:30 to day 60001 at 00:30, the new dates are 60007 and
    // 60008.
    const int32_t new_end = new_start + (rr_date(end) - rr_date(start));
    // A date beyond what mjd_time holds (22 April 2038) would wrap to 1858.
    if (year > 2098 || new_start > 0xFFFF || new_end > 0xFFFF || new_end < 0) {
        free_entry(entry);
        sort_and_write();
        kernel::printf(" Next Recording Time is not allowed to This system above 2098\n");
        return;
    }
    // Only the date half is replaced; the minutes of the day stay as they were.
    rr_set_start(entry.item, static_cast<uint32_t>(new_start) << 16 | (start & 0xFFFF));
    rr_set_end(entry.item, static_cast<uint32_t>(new_end) << 16 | (end & 0xFFFF));
    sort_and_write();
}

// ---- Getters and finders, which the UI calls unlocked

uint8_t reserved_rec_get_count()
{
    if (rr.count > RR_MAX_ITEMS) {
        kernel::printf("reserved rec list overflow\n");
        return RR_NONE;
    }
    return rr.count;
}

// The buffer must hold RR_LIST_BYTES. On 0 it is left untouched, so the caller must not read it
// then.
uint8_t reserved_rec_get_list(uint8_t *buffer)
{
    if (!buffer || rr.count == 0)
        return 0;
    for (int i = 0; i < RR_MAX_ITEMS; ++i)
        std::memcpy(buffer + i * RR_ITEM_BYTES, reserved_rec_list[i].item, RR_ITEM_BYTES);
    return 1;
}

// Copies RR_NAME_BYTES; an index beyond the table leaves the buffer as it was.
void reserved_rec_get_name(uint8_t index, char *buffer)
{
    if (index >= RR_MAX_ITEMS)
        return;
    std::memcpy(buffer, rr_get_name(reserved_rec_list[index].item), RR_NAME_BYTES);
}

uint8_t reserved_rec_find(const uint8_t *item, uint8_t *index)
{
    const uint8_t found =
        reserved_rec_find_index(rr_get_channel(item), rr_get_start(item), rr_get_end(item));
    if (found == RR_NONE)
        return 0;
    *index = found;
    return 1;
}

uint8_t reserved_rec_find_index(uint16_t channel, uint32_t start, uint32_t end)
{
    for (int i = 0; i < RR_MAX_ITEMS; ++i) {
        const uint8_t *item = reserved_rec_list[i].item;
        if (rr_is_used(item) && rr_get_channel(item) == channel && rr_get_start(item) == start &&
            rr_get_end(item) == end)
            return static_cast<uint8_t>(i);
    }
    return RR_NONE;
}

// Mode 0 finds an item whose span includes the present minute, mode 1 one that has ended or is
// about to, and mode 2 one that is recording and has started. It sorts first, so the returned
// index fits the new order and older indexes may not.
uint8_t reserved_rec_find_by_channel(uint8_t mode, uint16_t channel)
{
    rr.count = reserved_rec_sort();
    uint32_t now = 0;
    if (!rr_now(&now))
        now = 0;
    for (int i = 0; i < RR_MAX_ITEMS; ++i) {
        const reserved_rec_entry &entry = reserved_rec_list[i];
        if (!rr_is_used(entry.item) || rr_get_channel(entry.item) != channel)
            continue;
        const uint32_t start = rr_get_start(entry.item), end = rr_get_end(entry.item);
        // A recording counts as ending one minute early: at 21:59, an end of 22:00 is not later
        // than now plus one.
        const bool ending_now = entry.status == RR_RECORDING && end <= rr_time_add(now, 1);
        if ((mode == 0 && start <= now && now <= end) ||
            (mode == 1 && (end <= now || ending_now)) ||
            (mode == 2 && entry.status == RR_RECORDING && start <= now))
            return static_cast<uint8_t>(i);
    }
    return RR_NONE;
}

// ---- Conflicts

bool reserved_rec_time_overlap(const uint8_t *a, const uint8_t *b)
{
    int s2 = rr_minute(rr_get_start(a)), e2 = rr_minute(rr_get_end(a));
    int s1 = rr_minute(rr_get_start(b)), e1 = rr_minute(rr_get_end(b));
    if (e2 < s2)
        e2 += MINUTES_PER_DAY;
    if (e1 < s1)
        e1 += MINUTES_PER_DAY;
    // An early start far from a late one lies on the next day.
    if (s1 - s2 > 999) {
        s2 += MINUTES_PER_DAY;
        e2 += MINUTES_PER_DAY;
    } else if (s2 - s1 > 999) {
        s1 += MINUTES_PER_DAY;
        e1 += MINUTES_PER_DAY;
    }
    return (s2 >= s1 && e1 >= e2) || (s1 >= s2 && s1 < e2) || (s2 < e1 && e2 >= e1) ||
           (s1 >= s2 && e2 >= e1);
}

// Asks whether a has a recording on the day of b's start. The answer depends on the order: weekly
// against daily gives false, daily against weekly true. Reserved_rec_share_day() therefore asks
// both ways.
bool reserved_rec_falls_on_day(const uint8_t *a, const uint8_t *b)
{
    const uint32_t a_start = rr_get_start(a), b_start = rr_get_start(b);
    uint16_t d = rr_date(b_start);
    // When a starts late and b shortly after midnight, b belongs to a's evening. With a at 23:30
    // on day 60000 and b at 00:10 on day 60001, d becomes 60000 and the two meet.
    if (rr_minute(a_start) - rr_minute(b_start) > 999)
        --d;
    const uint8_t b_type = rr_get_update_type(b);
    switch (rr_get_update_type(a)) {
    case RR_ONCE:
        return rr_date(a_start) == d;
    case RR_DAILY:
        return b_type != RR_ONCE || d >= rr_date(a_start);
    case RR_WEEKLY: {
        const uint8_t weekday = weekday_of(rr_date(a_start));
        if (b_type == RR_WEEKLY)
            return weekday == weekday_of(d);
        if (b_type == RR_MONDAY_FRIDAY)
            return weekday >= 2 && weekday <= 6;
        if (b_type == RR_WEEKENDS)
            return weekday == 1 || weekday == 7;
        return false;
    }
    case RR_MONDAY_FRIDAY:
        return b_type == RR_MONDAY_FRIDAY;
    case RR_WEEKENDS:
        return b_type == RR_WEEKENDS;
    default:
        return false;
    }
}

bool reserved_rec_share_day(const uint8_t *a, const uint8_t *b)
{
    return reserved_rec_falls_on_day(a, b) || reserved_rec_falls_on_day(b, a);
}

// Steps through the minutes from the first entry's start to the latest end and tests the
// transponders in use at each one. The size test guards the fixed arrays, which have room for a
// full list, each record slot and the new item.
uint8_t reserved_rec_check_limits(int n, const rec_overlap_entry *entries)
{
    constexpr int MAX_ENTRIES = RR_MAX_ITEMS + DVR_RECORD_SLOTS + 1;
    if (n <= 0 || n > MAX_ENTRIES)
        return 0;
    int start[MAX_ENTRIES], length[MAX_ENTRIES];
    const int t0 = rr_minute(entries[0].start);
    int last = -MINUTES_PER_DAY;
    for (int i = 0; i < n; ++i) {
        int s = rr_minute(entries[i].start);
        const int e = rr_minute(entries[i].end);
        // An end at or before the start lies on the next day, so equal times count as 24 hours.
        int l = e - s + (e <= s ? MINUTES_PER_DAY : 0);
        // With t0 at 1200, an entry 1170-1230 keeps 60 - 30 = 30 minutes and counts from 1200 to
        // 1230.
        if (s < t0) {
            l -= t0 - s;
            s = t0;
        }
        start[i] = s;
        length[i] = l;
        last = std::max(last, s + l);
    }
    if (t0 > last)
        return 0;
    for (int t = t0; t <= last; ++t) {
        uint16_t tps[MAX_ENTRIES];
        int k = 0;
        for (int i = 0; i < n; ++i) {
            // An entry that began before t0 counts from t0 up to its own end.
            if (t >= start[i] && t <= start[i] + length[i])
                tps[k++] = entries[i].tp_index;
        }
        if (rec_overlap_limits_exceeded(k, tps))
            return 1;
    }
    return 0;
}

uint8_t reserved_rec_check_conflict(int n, const rec_overlap_entry *entries)
{
    // The bars array has room for RR_OVERLAP_LIST_ENTRIES only, so a longer list goes to the plain
    // minute scan.
    if (n <= 0 || n > RR_OVERLAP_LIST_ENTRIES)
        return reserved_rec_check_limits(n, entries);
    // The conflict pop-up's time line: the minutes it paints are the minutes found here.
    rec_overlap_bar bars[RR_OVERLAP_LIST_ENTRIES];
    for (int i = 0; i < n; ++i)
        bars[i] = rec_overlap_place(entries, i);
    for (int column = 0; column < REC_OVERLAP_COLUMNS; ++column)
        if (rec_overlap_minute_conflict(n, entries, bars, column))
            return 1;
    return 0;
}

// Works in static buffers, so two calls must not run at once. The candidates point straight into
// the list, which must not be sorted or changed until the check is done.
uint8_t reserved_rec_check_item_conflict(const uint8_t *item)
{
    constexpr int MAX_CANDIDATES = RR_MAX_ITEMS + DVR_RECORD_SLOTS;
    static uint8_t running[DVR_RECORD_SLOTS][RR_ITEM_BYTES];
    const uint8_t *candidates[MAX_CANDIDATES];
    int n = 0;
    if (rt_ops.is_recording()) {
        for (int slot = 0; slot < DVR_RECORD_SLOTS; ++slot) {
            const record_file_info *info = rt_ops.record_slot(slot);
            // Recordings of the reserved kind are left out here because the list entries are
            // gathered separately below.
            if (!info || info->state != 1 || info->kind == REC_KIND_RESERVED)
                continue;
            slot_item(running[slot], *info);
            if (reserved_rec_time_overlap(running[slot], item))
                candidates[n++] = running[slot];
        }
    }
    for (const reserved_rec_entry &entry : reserved_rec_list)
        if (rr_is_used(entry.item) && reserved_rec_time_overlap(entry.item, item))
            candidates[n++] = entry.item;

    const uint16_t channel = rr_get_channel(item);
    static rec_overlap_entry entries[MAX_CANDIDATES + 1];
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (!reserved_rec_share_day(candidates[i], item))
            continue;
        const uint16_t c = rr_get_channel(candidates[i]);
        if (c == channel)
            return 1; // that channel is recorded then already
        // A channel takes one row however many reservations it has, since recordings of one
        // channel share its transponder.
        bool seen = false;
        for (int k = 0; k < kept && !seen; ++k)
            seen = entries[k].channel == c;
        if (!seen)
            to_entry(entries[kept++], RR_OVERLAP_RESERVED, candidates[i]);
    }
    // The extra place in the array is for the item itself, which must count towards the limits
    // too.
    to_entry(entries[kept++], RR_OVERLAP_RESERVED, item);
    return reserved_rec_check_limits(kept, entries);
}

// Fills item 0 with the requested recording, from now for the given minutes, and puts behind it
// the overlapping reservations that start today and are not yet starting or recording. The buffer
// needs RR_LIST_BYTES, and its unused tail holds free items. The result includes the request, so 0
// can only mean that the clock is not set.
uint8_t reserved_rec_get_overlap_list(uint16_t minutes, uint16_t channel, uint8_t *out)
{
    uint32_t now;
    if (!rr_now(&now)) {
        kernel::printf("time is not setting\n");
        return 0;
    }
    for (int k = 0; k < RR_MAX_ITEMS; ++k)
        reserved_rec_item_clear(out + k * RR_ITEM_BYTES);
    uint8_t *request = out;
    rr_set_channel(request, channel);
    rr_set_update_type(request, RR_ONCE);
    rr_set_start(request, now);
    rr_set_end(request, rr_time_add(now, minutes));
    int n = 1;
    for (const reserved_rec_entry &entry : reserved_rec_list) {
        if (n == RR_MAX_ITEMS)
            break;
        if (!rr_is_used(entry.item) || entry.status == RR_STARTING ||
            entry.status == RR_RECORDING || !reserved_rec_time_overlap(entry.item, request) ||
            rr_date(rr_get_start(entry.item)) != rr_date(now))
            continue;
        std::memcpy(out + n++ * RR_ITEM_BYTES, entry.item, RR_ITEM_BYTES);
    }
    return static_cast<uint8_t>(n);
}

// Takes channel before minutes, while reserved_rec_get_overlap_list() takes them the other way
// round. Running recordings go in ahead of the reservations, so in a full list the reservations
// are the ones dropped.
uint8_t dvr_get_rec_overlap_list(uint16_t channel, uint16_t minutes, rec_overlap_entry *out)
{
    uint32_t now;
    if (!rr_now(&now)) {
        kernel::printf("time is not setting\n");
        return 0;
    }
    // Comes after the clock check, so a call refused there stops no recording, and before the
    // slots are read.
    rt_ops.stop_descramble_records();
    // Entry 0 is kept for the request, which is filled in last, once the overlap list has built
    // it.
    int n = 1;
    for (int slot = 0; slot < DVR_RECORD_SLOTS && n < RR_OVERLAP_LIST_ENTRIES; ++slot) {
        const record_file_info *info = rt_ops.record_slot(slot);
        if (!info || info->state != 1 || info->kind == REC_KIND_DESCRAMBLE)
            continue;
        uint8_t item[RR_ITEM_BYTES];
        slot_item(item, *info);
        to_entry(out[n++], RR_OVERLAP_RUNNING, item);
    }
    static uint8_t items[RR_LIST_BYTES];
    const int m = reserved_rec_get_overlap_list(minutes, channel, items);
    if (m == 0)
        return 0;
    to_entry(out[0], RR_OVERLAP_REQUEST, items);
    for (int k = 1; k < m && n < RR_OVERLAP_LIST_ENTRIES; ++k)
        to_entry(out[n++], RR_OVERLAP_RESERVED, items + k * RR_ITEM_BYTES);
    return static_cast<uint8_t>(n);
}
