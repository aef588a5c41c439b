// The read side of the EPG store: wanted services and their notice, lookups, windows, fields, the
// now/next record and time arithmetic.
//
// A query from outside the SI tasks holds the SI semaphore while it reads and copies; the SI
// tasks, which hold it already, use the pointer forms.
#include <cstring>

#include "drv/common/msg/msg.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/zapping.h"
#include "mw/epg/epg.h"
#include "mw/epg/epg_internal.h"
#include "mw/si/si.h"
#include "mw/si/si_manager.h"
#include "mw/time/time_manager.h"

using epg::record;
using epg::start_key;
using epg::text;
using epg::valid;
using epg::valid_record;

namespace
{

// Finds events by service, time or index and hands out their times and texts, and tells the UI
// when a wanted event was stored. A lookup gets the chain's head from first_of, follows the next
// links and compares times that times_of has shifted by the caller's offset. The helpers in the
// unnamed namespace take no semaphore; the public queries take it once and call them under it. The
// now/next getters read a separate static record, which has to be loaded first.
constexpr int WANTED_PAIRS = 10;
constexpr int MINUTES_PER_DAY = 1440;
// Lies outside the minutes of a day, 0 to 1439, so it can't be mistaken for a real end time.
constexpr uint16_t NO_MINUTE = 65535;

// The window bounds are time values with the offset already applied; the offset is added to an
// event's UTC start before the two are compared.
struct wanted_list {
    uint16_t tp[WANTED_PAIRS];
    uint16_t service_id[WANTED_PAIRS];
    uint8_t count;
    uint32_t window_start;
    uint32_t window_end;
    int16_t offset;
};

// `requested` means that the UI waits for a notice, `pending` that a wanted event was stored but
// not yet reported. The two belong together, while `retry` stands alone for the trim notice, which
// needs no request.
struct notice_state {
    bool requested;
    bool pending;
    bool retry; ///< a notice that found the UI queue full
};

wanted_list epg_wanted_list;
notice_state notice;
// Shared by all callers of epg_get_events_in_window; the next call overwrites the list.
uint16_t window_result[EPG_WINDOW_EVENTS];
char title_buffer[EPG_NOW_NEXT_TITLE];
char description_buffer[EPG_NOW_NEXT_DESCRIPTION];
epg_now_next_info now_next_info;

/// Without waiting: SI_parser holds the semaphore that the UI's queries wait for.
bool send_notice()
{
    return zel_send_msg_to_ui_manager(MSG_UI_SI_EVENT_CAPTURE_NOTIFY, 0, 0, 0, 0, 0) >= 0;
}

// Finds any valid record of the service, then follows prev back to the record without a
// predecessor. Array order says nothing about chain order: the scan may meet the following event
// at index 3 before the present one at index 8.
uint16_t head_of(uint16_t tp, uint16_t service_id)
{
    if (!epg_mem_now_next)
        return 0;
    for (uint16_t i = 1; i <= EPG_MAX_NOW_NEXT; ++i) {
        const epg_event_rec &r = epg_mem_now_next[i];
        if (!valid(r) || be16(r.tp) != tp || be16(r.service_id) != service_id)
            continue;
        uint16_t head = i;
        // The step limit ends the walk even if the links form a loop.
        for (int steps = 0; steps < EPG_NOW_NEXT_RECORDS; ++steps) {
            const uint16_t p = be16(epg_mem_now_next[head].prev);
            if (p == 0 || p > EPG_MAX_NOW_NEXT)
                break;
            head = p;
        }
        return head;
    }
    return 0;
}

uint16_t schedule_first(uint16_t tp, uint16_t service_id)
{
    const uint16_t slot = epg::find_pre_header(tp, service_id, 0);
    return slot == 0xFFFF ? 0 : be16(pre_header[slot].first);
}

uint16_t first_of(uint8_t mode, uint16_t tp, uint16_t service_id)
{
    return mode == 0 ? head_of(tp, service_id) : schedule_first(tp, service_id);
}

// Reads the link of a record in range even when that record is not valid, and doesn't check the
// event it points to; callers that need a live event pass the result through valid_record.
uint16_t link(uint8_t mode, uint16_t index, bool next)
{
    const epg_event_rec *r = record(mode, index);
    if (!r)
        return 0;
    return be16(next ? r->next : r->prev);
}

/// Start and end of a record, the offset applied.
void times_of(const epg_event_rec &r, int16_t offset, uint32_t *start, uint32_t *end)
{
    *start = epg_start_value(r.start);
    // The offset may move the start to another day, so it goes in before the end is derived. A
    // start of 23:30 with offset 60 becomes 00:30 of the next day, and a duration of 60 then ends
    // at 01:30.
    epg_add_minutes(start, offset);
    *end = *start + be16(r.duration);
    epg_normalize_time(end);
}

// An event covers its start but not its end: with events at 10:00-11:00 and 11:00-12:00, the time
// 11:00 finds the second. A record that is not valid ends the search with 0, since its next link
// can't be relied on.
uint16_t event_at(uint8_t mode, uint16_t tp, uint16_t service_id, uint32_t time, int16_t offset)
{
    uint16_t i = first_of(mode, tp, service_id);
    for (uint32_t steps = 0; steps < EPG_SCHEDULE_RECORDS && i != 0; ++steps) {
        const epg_event_rec *r = valid_record(mode, i);
        if (!r)
            return 0;
        uint32_t start, end;
        times_of(*r, offset, &start, &end);
        if (start <= time && time < end)
            return i;
        i = be16(r->next);
    }
    return 0;
}

// Returns the length without the terminator and cuts a text that is too long: 10 bytes into a
// buffer of 8 leave 7 and the terminator. A null buffer or size 0 writes nothing and returns 0.
size_t copy_text(const char *from, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    size_t n = epg::text_length(from);
    if (n > size - 1)
        n = size - 1;
    // memcpy and not a string copy, because a character-table selector holds a zero as its second
    // byte and would end the copy there. The test also keeps a null text out of memcpy.
    if (n)
        std::memcpy(buffer, from, n);
    buffer[n] = 0;
    return n;
}

// `most` leaves out the terminator, so the target must hold most + 1 bytes; that is why the
// callers pass the field size less one.
size_t copy_bounded(uint8_t *to, const char *from, size_t most)
{
    size_t n = epg::text_length(from);
    if (n > most)
        n = most;
    if (n)
        std::memcpy(to, from, n);
    to[n] = 0;
    return n;
}

} // namespace

void epg::reset_notice()
{
    notice = {};
}

// ---- Wanted services and the notice

void epg_set_wanted_services(const uint16_t *tps, const uint16_t *services, uint8_t n,
                             uint32_t window_start, uint32_t window_end, int16_t offset)
{
    si_store_lock lock;
    if (n > WANTED_PAIRS)
        n = WANTED_PAIRS;
    // Without both arrays the list becomes empty, and no event is wanted until the next call.
    if (!tps || !services)
        n = 0;
    for (uint8_t k = 0; k < n; ++k) {
        epg_wanted_list.tp[k] = tps[k];
        epg_wanted_list.service_id[k] = services[k];
    }
    epg_wanted_list.count = n;
    epg_wanted_list.window_start = window_start;
    epg_wanted_list.window_end = window_end;
    epg_wanted_list.offset = offset;
}

void epg_request_ui_notify()
{
    si_store_lock lock;
    notice.requested = true;
}

void epg_cancel_ui_notify()
{
    si_store_lock lock;
    // `pending` stays set, so a later request can be answered by an event that was stored in the
    // meantime.
    notice.requested = false;
}

bool epg_is_wanted_service(uint16_t tp, uint16_t service_id)
{
    for (uint8_t k = 0; k < epg_wanted_list.count && k < WANTED_PAIRS; ++k) {
        if (epg_wanted_list.tp[k] == tp && epg_wanted_list.service_id[k] == service_id)
            return true;
    }
    return false;
}

int epg_is_wanted_event(uint16_t tp, uint16_t service_id, const uint8_t *start, uint16_t duration)
{
    if (!epg_is_wanted_service(tp, service_id))
        return 0;
    uint32_t from = epg_start_value(start);
    epg_add_minutes(&from, epg_wanted_list.offset);
    uint32_t to = from + duration;
    epg_normalize_time(&to);
    // Tests whether the event overlaps the window, whose end is exclusive. For a window of
    // 10:00-12:00, an event of 09:00-10:00 is out, one of 09:00-10:01 is in, and one starting at
    // 12:00 is out.
    if (from <= epg_wanted_list.window_start)
        return to > epg_wanted_list.window_start ? 1 : 0;
    return from < epg_wanted_list.window_end ? 1 : 0;
}

void epg_deliver_pending_notice()
{
    if (notice.retry && send_notice())
        notice.retry = false;
    // One request gets one notice, so both flags are cleared by a successful send. If the queue
    // refuses the message, both are set again and the next call tries once more.
    if (notice.requested && notice.pending) {
        notice.requested = false;
        notice.pending = false;
        if (!send_notice())
            notice.requested = notice.pending = true;
    }
}

// Without a request the event is just remembered as pending; the notice then goes out from
// epg_deliver_pending_notice once the UI has asked for one.
void epg_notice_stored_event(const eit_event_info *event)
{
    if (!epg_is_wanted_event(be16(event->tp), be16(event->service_id), event->start,
                             be16(event->duration)))
        return;
    if (notice.requested) {
        notice.requested = false;
        if (!send_notice())
            notice.requested = notice.pending = true;
    } else {
        notice.pending = true;
    }
}

void epg_send_trim_notice()
{
    if (!send_notice())
        notice.retry = true;
}

// ---- Lookups

uint16_t epg_find_first_event(uint16_t tp, uint16_t service_id)
{
    si_store_lock lock;
    return head_of(tp, service_id);
}

uint16_t epg_find_following_event(uint16_t tp, uint16_t service_id)
{
    si_store_lock lock;
    return link(0, head_of(tp, service_id), true);
}

uint16_t epg_find_schedule_first(uint16_t tp, uint16_t service_id)
{
    si_store_lock lock;
    return schedule_first(tp, service_id);
}

uint16_t epg_find_schedule_last(uint16_t tp, uint16_t service_id)
{
    si_store_lock lock;
    uint16_t i = schedule_first(tp, service_id);
    // Stops on the record whose next link is 0, which is the last one. A service without a
    // schedule enters with 0 and returns 0.
    for (uint32_t steps = 0; steps < EPG_SCHEDULE_RECORDS && i != 0; ++steps) {
        const uint16_t n = link(1, i, true);
        if (n == 0)
            break;
        i = n;
    }
    return i;
}

uint16_t epg_get_next_event(uint8_t mode, uint16_t index)
{
    si_store_lock lock;
    return link(mode, index, true);
}

uint16_t epg_get_prev_event(uint8_t mode, uint16_t index)
{
    si_store_lock lock;
    return link(mode, index, false);
}

uint16_t epg_find_event_at(uint8_t mode, uint16_t tp, uint16_t service_id, uint32_t time,
                           int16_t offset)
{
    si_store_lock lock;
    return event_at(mode, tp, service_id, time, offset);
}

// The clock is read as local time and the local offset is passed on, so both sides of the
// comparison are local. At 20:30 the low half of the time is 20 * 60 + 30 = 1230.
uint16_t epg_find_current_event(uint8_t mode, uint16_t tp, uint16_t service_id)
{
    if (!time_is_valid())
        return 0;
    uint16_t mjd;
    uint8_t hour, minute;
    if (time_get_local_date_time(&mjd, nullptr, nullptr, nullptr, &hour, &minute, nullptr,
                                 nullptr) != 0)
        return 0;
    int16_t offset = 0;
    time_get_local_offset(&offset);
    return epg_find_event_at(
        mode, tp, service_id,
        static_cast<uint32_t>(mjd) << 16 | static_cast<uint32_t>(hour * 60 + minute), offset);
}

const uint16_t *epg_get_events_in_window(uint8_t mode, uint16_t tp, uint16_t service_id,
                                         uint32_t from, uint32_t to, int16_t offset,
                                         uint16_t *count, bool *more)
{
    si_store_lock lock;
    *count = 0;
    if (more)
        *more = false;
    if (mode > 1)
        return window_result;
    uint16_t i = first_of(mode, tp, service_id);
    uint32_t steps = 0;
    // Skips the events that are over by `from`; one that ends exactly then is skipped too. `steps`
    // runs on into the second loop, so both together visit at most EPG_SCHEDULE_RECORDS records.
    for (; steps < EPG_SCHEDULE_RECORDS && i != 0; ++steps) {
        const epg_event_rec *r = valid_record(mode, i);
        if (!r)
            return nullptr;
        uint32_t start, end;
        times_of(*r, offset, &start, &end);
        if (end > from)
            break;
        i = be16(r->next);
    }
    uint32_t first_start = 0, first_end = 0;
    for (; steps < EPG_SCHEDULE_RECORDS && i != 0; ++steps) {
        // Unlike in the first loop, a record that is not valid ends the list here but keeps the
        // events gathered so far.
        const epg_event_rec *r = valid_record(mode, i);
        if (!r)
            break;
        uint32_t start, end;
        times_of(*r, offset, &start, &end);
        // Stopping at the first start past the window relies on the chain being in order of start
        // time.
        if (start >= to)
            break;
        // Reached only with another overlapping event in hand, so exactly 100 events leave `more`
        // false and a 101st sets it.
        if (*count == EPG_WINDOW_EVENTS) {
            if (more)
                *more = true;
            break;
        }
        if (*count == 0) {
            first_start = start;
            first_end = end;
        } else if (mode == 0 && *count == 1 && start == first_start && end == first_end) {
            // The same event twice in a now/next chain counts once.
            i = be16(r->next);
            continue;
        }
        window_result[(*count)++] = i;
        i = be16(r->next);
    }
    return *count ? window_result : nullptr;
}

// `which` 1 asks for the following event, any other value for the present one. The date is
// dropped: an event from 23:30 that lasts 60 minutes returns 30.
uint16_t epg_get_current_event_end(int which)
{
    const uint16_t ch = get_cur_ch_index();
    if (ch == 0xFFFF)
        return NO_MINUTE;
    const uint16_t tp = db_get_channel_tp_index(ch);
    const uint16_t service_id = db_get_channel_service_id(ch);
    int16_t offset = 0;
    time_get_local_offset(&offset);
    si_store_lock lock;
    uint16_t i = head_of(tp, service_id);
    if (which == 1)
        i = link(0, i, true);
    const epg_event_rec *r = valid_record(0, i);
    if (!r)
        return NO_MINUTE;
    uint32_t start, end;
    times_of(*r, offset, &start, &end);
    // Start and end both at midnight, as with a duration of 0 from 00:00, count as not known.
    if ((start & 0xFFFF) == 0 && (end & 0xFFFF) == 0)
        return NO_MINUTE;
    return static_cast<uint16_t>(end & 0xFFFF);
}

// ---- Fields

const char *epg_get_event_title(uint8_t mode, uint16_t index)
{
    const epg_event_rec *r = valid_record(mode, index);
    if (!r)
        return nullptr;
    // A schedule record without EPG_FLAG_TEXT_HELD has no text to point to, so the caller gets the
    // shared buffer, emptied first so that no earlier title shows through. The next such call
    // reuses it.
    if (mode == 1 && !(r->flags & EPG_FLAG_TEXT_HELD)) {
        title_buffer[0] = 0;
        epg_load_title(index, title_buffer);
        return title_buffer;
    }
    return text(r->title);
}

const char *epg_get_event_description(uint8_t mode, uint16_t index)
{
    const epg_event_rec *r = valid_record(mode, index);
    if (!r)
        return nullptr;
    if (mode == 1 && !(r->flags & EPG_FLAG_TEXT_HELD)) {
        description_buffer[0] = 0;
        epg_load_description(index, description_buffer);
        return description_buffer;
    }
    return text(r->description);
}

const uint8_t *epg_get_event_language(uint8_t mode, uint16_t index)
{
    const epg_event_rec *r = valid_record(mode, index);
    return r ? r->language : nullptr;
}

int epg_copy_event_title(uint8_t mode, uint16_t index, char *buffer, size_t size)
{
    si_store_lock lock;
    // The pointer form returns null both for a bad index and for an event without a title.
    // Checking the record first keeps them apart: -1 for the former, length 0 for the latter.
    if (!valid_record(mode, index))
        return -1;
    return static_cast<int>(copy_text(epg_get_event_title(mode, index), buffer, size));
}

int epg_copy_event_description(uint8_t mode, uint16_t index, char *buffer, size_t size)
{
    si_store_lock lock;
    if (!valid_record(mode, index))
        return -1;
    return static_cast<int>(copy_text(epg_get_event_description(mode, index), buffer, size));
}

int epg_copy_event_language(uint8_t mode, uint16_t index, char *language)
{
    si_store_lock lock;
    const uint8_t *l = epg_get_event_language(mode, index);
    if (!l)
        return -1;
    // Copies the three letters without a terminator.
    std::memcpy(language, l, 3);
    return 0;
}

int epg_is_event_valid(uint8_t mode, uint16_t index)
{
    si_store_lock lock;
    return valid_record(mode, index) ? 1 : 0;
}

int epg_get_event_time(uint8_t mode, uint16_t index, uint32_t *start, uint32_t *end, int16_t offset)
{
    si_store_lock lock;
    const epg_event_rec *r = valid_record(mode, index);
    if (!r)
        return -1;
    // Writes both results, so neither pointer may be null; on -1 they are left untouched.
    times_of(*r, offset, start, end);
    return 0;
}

int epg_get_event_start_duration(uint8_t mode, uint16_t index, uint32_t *start, uint16_t *duration,
                                 int16_t offset)
{
    si_store_lock lock;
    const epg_event_rec *r = valid_record(mode, index);
    if (!r)
        return -1;
    *start = epg_start_value(r->start);
    epg_add_minutes(start, offset);
    *duration = be16(r->duration);
    return 0;
}

// ---- The now/next record

bool epg_make_now_next_info(uint16_t head, epg_now_next_info *info)
{
    si_store_lock lock;
    // Clearing comes before the check, so a failed call leaves a record whose valid bit is 0, and
    // a missing following event leaves empty texts.
    std::memset(info, 0, sizeof *info);
    const epg_event_rec *r = valid_record(0, head);
    if (!r)
        return false;
    std::memcpy(info->prev, r->prev, 2);
    std::memcpy(info->next, r->next, 2);
    std::memcpy(info->tp, r->tp, 2);
    std::memcpy(info->service_id, r->service_id, 2);
    std::memcpy(info->event_id, r->event_id, 2);
    std::memcpy(info->now_duration, r->duration, 2);
    info->rating = r->rating;
    info->content = r->content;
    std::memcpy(info->now_language, r->language, 3);
    std::memcpy(info->now_start, r->start, 5);
    // Packs both bytes into one number: status 0x85 (running status 4, version 5) and flags 0xC0
    // give 0x85C0. EPG_FLAG_VALID keeps its place in the low byte, where epg_get_now_next_time
    // tests it.
    put_be16(info->status, static_cast<uint16_t>(r->status << 8 | r->flags));
    copy_bounded(info->now_title, text(r->title), EPG_NOW_NEXT_TITLE - 1);
    copy_bounded(info->now_description, text(r->description), EPG_NOW_NEXT_DESCRIPTION - 1);
    // Only language, start, duration and texts are taken from the following event; rating, content
    // and status describe the present one.
    const epg_event_rec *f = be16(r->next) ? valid_record(0, be16(r->next)) : nullptr;
    if (f) {
        std::memcpy(info->next_language, f->language, 3);
        std::memcpy(info->next_start, f->start, 5);
        std::memcpy(info->next_duration, f->duration, 2);
        copy_bounded(info->next_title, text(f->title), EPG_NOW_NEXT_TITLE - 1);
        copy_bounded(info->next_description, text(f->description), EPG_NOW_NEXT_DESCRIPTION - 1);
    }
    return true;
}

// The caller writes into this static record, and the getters below read from it without looking at
// the store. Until it is filled it is all zero: the texts are empty and epg_get_now_next_time
// returns -1.
epg_now_next_info *epg_get_now_next_info()
{
    return &now_next_info;
}

const char *epg_get_now_title()
{
    return reinterpret_cast<const char *>(now_next_info.now_title);
}

const char *epg_get_now_description()
{
    return reinterpret_cast<const char *>(now_next_info.now_description);
}

const uint8_t *epg_get_now_language()
{
    return now_next_info.now_language;
}

const char *epg_get_next_title()
{
    return reinterpret_cast<const char *>(now_next_info.next_title);
}

const char *epg_get_next_description()
{
    return reinterpret_cast<const char *>(now_next_info.next_description);
}

const uint8_t *epg_get_next_language()
{
    return now_next_info.next_language;
}

// The link as it stood when the record was built; the store may have given that index to another
// event since.
uint16_t epg_get_following_event_index()
{
    return be16(now_next_info.next);
}

int epg_get_now_next_time(int which, uint32_t *start, uint32_t *end, int16_t offset)
{
    const epg_now_next_info &info = now_next_info;
    // The bit comes from the present event's flags and is tested for either value of `which`.
    if (!(be16(info.status) & EPG_FLAG_VALID))
        return -1;
    *start = epg_start_value(which == 0 ? info.now_start : info.next_start);
    epg_add_minutes(start, offset);
    *end = *start + be16(which == 0 ? info.now_duration : info.next_duration);
    epg_normalize_time(end);
    return 0;
}

// ---- Store control

void epg_clear_database()
{
    epg_db_clear();
}

void epg_toggle_eit_capture()
{
    si_toggle_eit_capture();
}

void epg_toggle_eit_capture2()
{
    si_toggle_eit_capture();
}

void epg_reset_database()
{
    epg_db_reset();
}

// ---- Time values

void epg_add_minutes(uint32_t *time, int16_t minutes)
{
    uint32_t mjd = *time >> 16;
    int minute = static_cast<int16_t>(*time & 0xFFFF) + minutes;
    if (minute > MINUTES_PER_DAY - 1) {
        ++mjd;
        minute -= MINUTES_PER_DAY;
    } else if (minute < 0) {
        --mjd;
        minute += MINUTES_PER_DAY;
    }
    *time = (mjd & 0xFFFF) << 16 | static_cast<uint16_t>(minute);
}

// Carries as many whole days as the minutes hold, which long durations need: minute 2910 becomes
// two days later, minute 30.
void epg_normalize_time(uint32_t *time)
{
    const uint32_t minute = *time & 0xFFFF;
    const uint32_t mjd = (*time >> 16) + minute / MINUTES_PER_DAY;
    *time = (mjd & 0xFFFF) << 16 | minute % MINUTES_PER_DAY;
}

// The seconds are left out. MJD 58849 at 20:30 gives 0xE5E1 in the upper half and 1230 (0x04CE) in
// the lower, so plain comparison of two values orders them by time.
uint32_t epg_start_value(const uint8_t *start)
{
    return static_cast<uint32_t>(be16(start)) << 16 |
           static_cast<uint32_t>(start[2] * 60 + start[3]);
}
