// The two event stores, their free records and pre-header, the saves, lookups and clearing.
//
// Records are fixed slots linked by 16-bit indexes; only the texts live on the heap. The SI
// parser saves and the SI manager trims, each holding the SI semaphore; clearing takes it too.
#include <cstring>

#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/db/zapping.h"
#include "mw/epg/epg.h"
#include "mw/epg/epg_internal.h"
#include "mw/epg/epg_store_internal.h"
#include "mw/si/si.h"
#include "mw/si/si_manager.h"
#include "mw/time/time_manager.h"
#include "platform/kernel/kernel.h"

using epg::current;
using epg::current_channel;
using epg::db_trace;
using epg::delete_now_next_from;
using epg::delete_schedule_record;
using epg::delete_schedule_service;
using epg::for_each_entry;
using epg::free_entry;
using epg::in_use;
using epg::last_touched;
using epg::manage_trace;
using epg::next_of;
using epg::nn;
using epg::prev_of;
using epg::sch;
using epg::set_last_touched;
using epg::set_text;
using epg::sid_of;
using epg::start_key;
using epg::store_ready;
using epg::text;
using epg::tp_of;
using epg::valid;

// Counts the live now/next records. A save into a free slot raises it, deleting a valid record
// lowers it, and an overwrite leaves it alone.
uint16_t saved_event_num_of_now_next;
uint16_t saved_event_num_of_schedule;
// Counts the schedule events that were given a free record, even when the save then fails for lack
// of memory or of a pre-header entry. reset_arrays() does not set it back.
uint32_t eit_schedule_count;
// Sum of schedule_text_cost() over the stored schedule titles and descriptions. Now/next texts are
// not part of it.
uint32_t allocated_schedule_memory;
uint16_t num_of_pre_header_link;
epg_event_rec *epg_mem_now_next;
// Usable records run from 1 to EPG_MAX_SCHEDULE. Index 0 never goes on the free stack, because a
// zero in prev, next or first means "no record".
epg_event_rec *epg_mem_schedule;
epg_pre_header_rec *pre_header;
// Stack of free schedule record indexes, its top at discard_eit_sche_db_index_count - 1. An index
// taken by pop_schedule() must end up in a linked record or go back through push_schedule(), or it
// is lost until the store is reset.
uint16_t *discard_eit_sche_db_index_array;
uint16_t discard_eit_sche_db_index_count;
uint32_t epg_db_print;
uint32_t epg_manage_print;

namespace
{

// Pre-header slots count from 0, so "no slot" needs a value of its own, unlike record indexes,
// where 0 does that job.
constexpr uint16_t NONE_SLOT = 0xFFFF;
constexpr uint8_t TEXT_SELECTOR_3 = 0x10;

// Results of epg_find_event(). FOUND_SAME means nothing is to be stored and NEW_EVENT asks for a
// free record; the other three all make the save overwrite the record at the returned location.
enum find_code { FOUND_SAME = 0, NEW_EVENT = 1, OTHER_LANGUAGE = 2, NOT_HELD = 3, NO_DESC = 4 };

// Where free_now_next() looks first. It is only a hint: the slot's valid flag is tested again on
// each call.
uint16_t now_next_cursor = 1;
// Last matching pre-header slot for each cursor of epg::find_pre_header(). epg_find_event() uses
// cursor 1 and epg_drop_service_descriptions() cursor 0, so a lookup by one does not spoil the
// other's hit.
uint16_t lookup_cursor[2];

// Adding and subtracting must both use this function on the same unchanged text, or the memory
// count drifts. A text of length 9 counts as 11, a missing one as 0.
uint32_t schedule_text_cost(const char *t)
{
    return t ? static_cast<uint32_t>(epg::text_length(t)) + 2 : 0;
}

/// Frees a schedule record's texts and lowers the memory count.
void epg_free_event_text(epg_event_rec &r)
{
    for (uint8_t *field : {r.title, r.description}) {
        char *t = text(field);
        if (!t)
            continue;
        // The cost is measured from the text itself, so it has to be taken before the text is
        // freed.
        const uint32_t cost = schedule_text_cost(t);
        // Stops at zero, since the count is unsigned and going below would wrap to a huge value.
        allocated_schedule_memory =
            allocated_schedule_memory >= cost ? allocated_schedule_memory - cost : 0;
        kernel::free(t);
        set_text(field, nullptr);
    }
}

void free_now_next_text(epg_event_rec &r)
{
    kernel::free(text(r.title));
    kernel::free(text(r.description));
    set_text(r.title, nullptr);
    set_text(r.description, nullptr);
}

uint16_t event_u16(const uint8_t *field)
{
    return be16(field);
}

/// The title and description of the event, on the heap; false (nothing kept) when short.
bool make_texts(const eit_event_info &e, char **title, char **description)
{
    *title = nullptr;
    *description = nullptr;
    const uint16_t title_length = event_u16(e.title_length);
    const uint16_t short_length = event_u16(e.short_length);
    const uint16_t extended_length = event_u16(e.extended_length);
    if (title_length != 0) {
        // Longer titles are cut to the size of the event's own array. The last byte copied is then
        // overwritten with a zero, so a length of 10 keeps at most 9 bytes of text.
        const size_t n = title_length < EIT_TITLE_BYTES ? title_length : EIT_TITLE_BYTES;
        *title = static_cast<char *>(kernel::malloc(n + 2));
        if (!*title)
            return false;
        std::memcpy(*title, e.title, n);
        (*title)[n] = 0;
        (*title)[n - 1] = 0;
    }
    if (short_length != 0) {
        const size_t s = short_length < EIT_SHORT_BYTES ? short_length : EIT_SHORT_BYTES;
        const size_t x =
            extended_length < EIT_EXTENDED_BYTES ? extended_length : EIT_EXTENDED_BYTES;
        // Room for both parts in full. The line feed that joins them takes the place of the short
        // text's terminator, and the new terminators fit in the two spare bytes.
        char *d = static_cast<char *>(kernel::malloc(s + x + 2));
        if (!d) {
            // The title was already allocated. It is released and cleared here, so that on false
            // the caller holds no pointer to it.
            kernel::free(*title);
            *title = nullptr;
            return false;
        }
        std::memcpy(d, e.short_text, s);
        d[s - 1] = 0;
        if (x != 0) {
            // The short text may end before s - 1, so the join is made at its real end; otherwise
            // the extended part would sit behind a zero and never be read.
            const size_t text_length = epg::text_length(d);
            d[text_length] = '\n';
            const uint8_t *extended = e.extended_text;
            // The extended part lands in the middle of a string, so a leading selector and the two
            // bytes after it are left out. With x = 40 and a selector, 37 bytes are copied from
            // offset 3.
            size_t from = extended[0] == TEXT_SELECTOR_3 && x >= 3 ? 3 : 0;
            size_t copy = x - from;
            std::memcpy(d + text_length + 1, extended + from, copy);
            d[text_length + 1 + copy] = 0;
            // Without the test, an extended part that was nothing but the three selector bytes
            // (copy = 0) would have this write land on the line feed.
            if (copy)
                d[text_length + copy] = 0;
        }
        *description = d;
    } else if (extended_length != 0) {
        const size_t x =
            extended_length < EIT_EXTENDED_BYTES ? extended_length : EIT_EXTENDED_BYTES;
        char *d = static_cast<char *>(kernel::malloc(x + 2));
        if (!d) {
            kernel::free(*title);
            *title = nullptr;
            return false;
        }
        std::memcpy(d, e.extended_text, x);
        d[x] = 0;
        d[x - 1] = 0;
        *description = d;
    }
    return true;
}

// Leaves the links, the flags and the text pointers alone, which is what lets an overwrite keep
// the record's place in its chain.
void copy_fields(epg_event_rec &r, const eit_event_info &e, bool keep_status)
{
    std::memcpy(r.tp, e.tp, 2);
    std::memcpy(r.service_id, e.service_id, 2);
    std::memcpy(r.event_id, e.event_id, 2);
    std::memcpy(r.duration, e.duration, 2);
    r.rating = e.rating;
    r.content = e.content;
    std::memcpy(r.language, e.language, 3);
    std::memcpy(r.start, e.start, 5);
    if (keep_status)
        r.status = static_cast<uint8_t>(e.running_status << 5 | (e.version & 0x1F));
}

// Must pack the same way as copy_fields(), because epg_find_event() compares this value with the
// stored status. Running status 4 and version 3 give 0x83.
uint8_t status_of(const eit_event_info &e)
{
    return static_cast<uint8_t>(e.running_status << 5 | (e.version & 0x1F));
}

// ---- Free records

uint16_t free_now_next()
{
    // Tries the remembered slot, then the one after it, and scans the whole table only when both
    // are taken. Nothing is reserved: the slot stays free until the save sets its valid flag, so a
    // failed save needs no undo. 0 means the table is full.
    if (!valid(nn(now_next_cursor)))
        return now_next_cursor;
    if (now_next_cursor < EPG_MAX_NOW_NEXT && !valid(nn(now_next_cursor + 1)))
        return ++now_next_cursor;
    for (uint16_t i = 1; i <= EPG_MAX_NOW_NEXT; ++i) {
        if (!valid(nn(i))) {
            now_next_cursor = i;
            return i;
        }
    }
    return 0;
}

uint16_t pop_schedule()
{
    // The count drops even for a rejected index, so the loop ends at the latest when the stack is
    // empty, and 0 then tells the caller to trim.
    while (discard_eit_sche_db_index_count != 0) {
        const uint16_t i = discard_eit_sche_db_index_array[--discard_eit_sche_db_index_count];
        if (i != 0 && i <= EPG_MAX_SCHEDULE && !valid(sch(i)))
            return i;
        // Handing it out would overwrite a live event: it is dropped from the stack.
        kernel::printf(" error discard_eit_sche_db_index_array\n");
    }
    return 0;
}

bool push_schedule(uint16_t i)
{
    if (discard_eit_sche_db_index_count >= EPG_MAX_SCHEDULE)
        return false;
    discard_eit_sche_db_index_array[discard_eit_sche_db_index_count++] = i;
    return true;
}

uint16_t free_pre_header()
{
    for (uint16_t i = 0; i < EPG_PRE_HEADER_ENTRIES; ++i) {
        if (!in_use(pre_header[i]))
            return i;
    }
    return NONE_SLOT;
}

// ---- Finding an event

/// From `from` forward: the record of the same start (found) or the first later one; the last
/// record when none is later.
int walk_forward(epg_event_rec *records, uint16_t from, uint32_t key, uint16_t *location)
{
    uint16_t i = from;
    // The step limit ends the walk even if damaged links form a ring.
    for (uint32_t steps = 0; steps <= EPG_MAX_SCHEDULE; ++steps) {
        const uint32_t here = start_key(records[i].start);
        if (here == key) {
            *location = i;
            return FOUND_SAME;
        }
        // With starts at 10:00, 12:00 and 14:00, a key of 13:00 stops at 14:00 and so does 15:00.
        // The caller has to compare the starts again to know whether to link before or after.
        // Nothing before `from` is looked at, so `from` must not lie beyond the right place.
        if (here > key || next_of(records[i]) == 0) {
            *location = i;
            return NEW_EVENT;
        }
        i = next_of(records[i]);
    }
    *location = i;
    return NEW_EVENT;
}

// Now/next has no pre-header, so the service is found by scanning the records. The scan may hit
// the later event first, hence the walk back over prev to the earliest one. Returns 0 when the
// service has none.
uint16_t now_next_head_of(uint16_t tp, uint16_t service_id)
{
    for (uint16_t i = 1; i <= EPG_MAX_NOW_NEXT; ++i) {
        const epg_event_rec &r = nn(i);
        if (!valid(r) || tp_of(r) != tp || sid_of(r) != service_id)
            continue;
        uint16_t head = i;
        for (int steps = 0; steps < EPG_NOW_NEXT_RECORDS && prev_of(nn(head)) != 0 &&
                            prev_of(nn(head)) <= EPG_MAX_NOW_NEXT;
             ++steps)
            head = prev_of(nn(head));
        return head;
    }
    return 0;
}

// ---- Deleting

void delete_now_next_record(uint16_t i, const char *who)
{
    epg_event_rec &r = nn(i);
    const uint16_t p = prev_of(r);
    const uint16_t n = next_of(r);
    if (p != 0 && p <= EPG_MAX_NOW_NEXT) {
        if (next_of(nn(p)) != i) {
            kernel::printf("%s> link is not acceptable, prev_next=%3d, cur_prev=%3d\n", who,
                           next_of(nn(p)), p);
        } else {
            // Only a predecessor that really points here is cut off; a link that disagrees is
            // reported and left as it is.
            put_be16(nn(p).next, 0);
        }
    }
    if (n != 0 && n <= EPG_MAX_NOW_NEXT && prev_of(nn(n)) != i)
        kernel::printf("%s> link is not acceptable, cur_next=%3d, next_prev=%3d\n", who, n,
                       prev_of(nn(n)));
    free_now_next_text(r);
    const bool was_valid = valid(r);
    r.flags &= static_cast<uint8_t>(~EPG_FLAG_VALID);
    // Only prev is cleared. The record's own next link and the follower's prev link keep their
    // values, so whoever keeps the follower must set its prev, as save_now_next_event() does.
    put_be16(r.tp, 0xFFFF);
    put_be16(r.service_id, 0xFFFF);
    put_be16(r.prev, 0);
    if (was_valid && saved_event_num_of_now_next)
        --saved_event_num_of_now_next;
}

// ---- Saving

int save_now_next_event(const eit_event_info &e, uint16_t location, uint16_t index)
{
    epg_event_rec &r = nn(index);
    const bool overwrite = location != 0 && location == index;
    // The old texts go before the new ones are allocated, so they are already gone if the
    // allocation fails.
    if (overwrite)
        free_now_next_text(r);
    char *title, *description;
    if (!make_texts(e, &title, &description)) {
        if (overwrite)
            r.flags &= static_cast<uint8_t>(~EPG_FLAG_TEXT_HELD);
        return -1;
    }
    const uint32_t new_key = start_key(e.start);
    if (!overwrite && location != 0) {
        const epg_event_rec &at = nn(location);
        if (tp_of(at) == event_u16(e.tp) && sid_of(at) == event_u16(e.service_id) &&
            start_key(at.start) == new_key) {
            kernel::printf("save_now_next_event(), Something wrong.\n");
            kernel::free(title);
            kernel::free(description);
            return -1;
        }
    }
    copy_fields(r, e, true);
    set_text(r.title, title);
    set_text(r.description, description);
    if (overwrite)
        return 0;
    // A deleted record still carries its old next link, which must not survive into the new chain.
    put_be16(r.prev, 0);
    put_be16(r.next, 0);
    if (location != 0) {
        epg_event_rec &at = nn(location);
        if (tp_of(at) == event_u16(e.tp) && sid_of(at) == event_u16(e.service_id)) {
            // Keeps a service at two events. With 18:00 and 19:00 stored and 20:00 arriving,
            // location is 19:00 and its predecessor 18:00 is deleted, leaving 19:00 and 20:00. If
            // 18:30 arrives instead, location is again 19:00, and 18:30 takes the place of 18:00.
            const uint16_t old_present = prev_of(at);
            if (new_key < start_key(at.start)) {
                db_trace("older event\n");
                if (old_present != 0 && old_present <= EPG_MAX_NOW_NEXT) {
                    db_trace("old now event exist. %d\n", old_present);
                    delete_now_next_record(old_present, "other ch");
                }
                put_be16(r.next, location);
                put_be16(at.prev, index);
            } else {
                db_trace("newer event\n");
                if (old_present != 0 && old_present <= EPG_MAX_NOW_NEXT) {
                    db_trace("old now event exist. %d\n", old_present);
                    delete_now_next_record(old_present, "other ch");
                    // delete_now_next_record() does not touch this link, which would otherwise
                    // still name the freed slot.
                    put_be16(at.prev, 0);
                }
                put_be16(at.next, index);
                put_be16(r.prev, location);
            }
        }
    }
    // Set after the fields, texts and links, since this flag is what makes the searches take the
    // record as live.
    r.flags = EPG_FLAG_VALID;
    ++saved_event_num_of_now_next;
    db_trace("now_next> %3d, %3d, p=%3d, n=%3d, tp=%3x, pgm=%4x\n", index, location, prev_of(r),
             next_of(r), tp_of(r), sid_of(r));
    return 0;
}

int save_schedule_event(const eit_event_info &e, uint16_t slot, uint16_t location, uint16_t index)
{
    epg_event_rec &r = sch(index);
    const bool overwrite = location != 0 && location == index;
    if (overwrite)
        epg_free_event_text(r);
    char *title, *description;
    bool failed = !make_texts(e, &title, &description);
    // A second record with the same start would break the chain's strict order, so the save is
    // refused instead.
    if (!failed && !overwrite && location != 0 &&
        start_key(sch(location).start) == start_key(e.start)) {
        kernel::printf("save_schedule_event(), Something wrong.\n");
        failed = true;
    }
    uint16_t new_slot = slot;
    // No location means the service has no chain yet and needs a pre-header entry. The entry is
    // looked for before anything is written, so that running out of them can still be undone.
    if (!failed && location == 0) {
        new_slot = free_pre_header();
        failed = new_slot == NONE_SLOT;
    }
    if (failed) {
        kernel::free(title);
        kernel::free(description);
        if (overwrite) {
            // The old texts are already freed, but the record stays valid and linked. With the
            // flag off, the next search returns NOT_HELD and the event's next arrival fills it
            // again.
            r.flags &= static_cast<uint8_t>(~EPG_FLAG_TEXT_HELD);
            return -1;
        }
        kernel::printf(" error schedule save %d:%d\n", index, location);
        // The index was popped by save_schedule() and is not linked anywhere, so it has to go back
        // on the stack.
        push_schedule(index);
        return -1;
    }
    copy_fields(r, e, true);
    set_text(r.title, title);
    set_text(r.description, description);
    allocated_schedule_memory += schedule_text_cost(title) + schedule_text_cost(description);
    // An overwrite happens only for an equal start, so the order, the links and the event count
    // stay as they are.
    if (overwrite) {
        r.flags |= EPG_FLAG_TEXT_HELD;
        return 0;
    }
    if (location != 0) {
        epg_event_rec &at = sch(location);
        if (start_key(e.start) < start_key(at.start)) {
            // Read before at.prev is changed below. If there is no predecessor, the new record
            // becomes the head and the pre-header must point to it, or the chain would still begin
            // at the later event.
            const uint16_t p = prev_of(at);
            put_be16(r.prev, p);
            if (p != 0)
                put_be16(sch(p).next, index);
            else
                put_be16(pre_header[slot].first, index);
            put_be16(r.next, location);
            put_be16(at.prev, index);
        } else {
            // Reached only at the end of the chain in the normal case, but a follower is relinked
            // too if there is one.
            const uint16_t n = next_of(at);
            put_be16(r.next, n);
            if (n != 0)
                put_be16(sch(n).prev, index);
            put_be16(at.next, index);
            put_be16(r.prev, location);
        }
        // The next search for this service starts here, so events that arrive in start order are
        // appended after a step or so instead of a walk from the head.
        set_last_touched(pre_header[slot], index);
    } else {
        epg_pre_header_rec &entry = pre_header[new_slot];
        std::memcpy(entry.tp, e.tp, 2);
        std::memcpy(entry.service_id, e.service_id, 2);
        put_be16(entry.first, index);
        set_last_touched(entry, index);
        ++num_of_pre_header_link;
        put_be16(r.prev, 0);
        put_be16(r.next, 0);
    }
    r.flags = EPG_FLAG_VALID | EPG_FLAG_TEXT_HELD;
    ++saved_event_num_of_schedule;
    return 0;
}

int save_now_next(const eit_event_info &e)
{
    uint16_t location = 0, slot = NONE_SLOT;
    int code = epg_find_event(0, &e, &location, &slot);
    if (code == FOUND_SAME) {
        db_trace("already exist now/next event. %x, %x\n", event_u16(e.tp),
                 event_u16(e.service_id));
        return -1;
    }
    if (code != NEW_EVENT) {
        db_trace("diff lanauage now/next event. %x, %x, link_location=%d\n", event_u16(e.tp),
                 event_u16(e.service_id), location);
        // Passing location as index too is the sign for an overwrite.
        return save_now_next_event(e, location, location);
    }
    uint16_t index = free_now_next();
    if (index == 0) {
        manage_trace("No free now/next EPG database space. Let's delete some.\n");
        manage_now_next_threshold();
        // The trimming may have taken the neighbour away.
        code = epg_find_event(0, &e, &location, &slot);
        if (code != NEW_EVENT)
            return code == FOUND_SAME ? -1 : save_now_next_event(e, location, location);
        index = free_now_next();
        if (index == 0) {
            kernel::printf("Error. No free now/next EPG database space.\n");
            return -1;
        }
    }
    return save_now_next_event(e, location, index);
}

int save_schedule(const eit_event_info &e)
{
    uint16_t location = 0, slot = NONE_SLOT;
    int code = epg_find_event(1, &e, &location, &slot);
    // Done for unchanged events as well: when a schedule is repeated in start order, each lookup
    // then begins at the event before it.
    if (code != NEW_EVENT && slot != NONE_SLOT)
        set_last_touched(pre_header[slot], location);
    if (code == FOUND_SAME) {
        db_trace("already exist schedule event. %x, %x\n", event_u16(e.tp),
                 event_u16(e.service_id));
        return -1;
    }
    if (code != NEW_EVENT) {
        db_trace(code == OTHER_LANGUAGE ? "diff lanauage schedule event. %x, %x, link_location=%d\n"
                 : code == NOT_HELD     ? "first after load. %x, %x, link_location=%d\n"
                                        : "save desc only. %x, %x, link_location=%d\n",
                 event_u16(e.tp), event_u16(e.service_id), location);
        return save_schedule_event(e, slot, location, location);
    }
    uint16_t index = pop_schedule();
    if (index == 0) {
        manage_trace("No free schedule EPG database space. Let's delete some. %d\n",
                     saved_event_num_of_schedule);
        manage_schedule_threshold();
        // location and slot date from before the trimming, so the search is repeated before either
        // is used for linking.
        code = epg_find_event(1, &e, &location, &slot);
        if (code != NEW_EVENT)
            return code == FOUND_SAME ? -1 : save_schedule_event(e, slot, location, location);
        index = pop_schedule();
        if (index == 0) {
            kernel::printf("Error. No free schedule EPG database space.\n");
            return -1;
        }
    }
    ++eit_schedule_count;
    if (location == 0)
        db_trace("link first location = %d\n", index);
    return save_schedule_event(e, slot, location, index);
}

// Frees no texts: the caller must have released them, because clearing the records wipes the only
// pointers to them. All four arrays must exist.
void reset_arrays()
{
    std::memset(epg_mem_now_next, 0, sizeof(epg_event_rec) * EPG_NOW_NEXT_RECORDS);
    std::memset(epg_mem_schedule, 0, sizeof(epg_event_rec) * EPG_SCHEDULE_RECORDS);
    std::memset(pre_header, 0, sizeof(epg_pre_header_rec) * EPG_PRE_HEADER_ENTRIES);
    // Filled downwards so that the top of the stack is 1. After a reset, records are handed out as
    // 1, 2, 3 and so on.
    for (uint16_t k = 0; k < EPG_MAX_SCHEDULE; ++k)
        discard_eit_sche_db_index_array[k] = static_cast<uint16_t>(EPG_MAX_SCHEDULE - k);
    discard_eit_sche_db_index_count = EPG_MAX_SCHEDULE;
    num_of_pre_header_link = 0;
    saved_event_num_of_now_next = 0;
    saved_event_num_of_schedule = 0;
    allocated_schedule_memory = 0;
    now_next_cursor = 1;
    lookup_cursor[0] = lookup_cursor[1] = 0;
}

} // namespace

// ---- What the trimming and the dumps share

namespace epg
{

// Releases the record but repairs neither its neighbours' links nor the pre-header; a caller that
// keeps the rest of the chain has to do that.
void delete_schedule_record(uint16_t i, const char *stack_error)
{
    epg_event_rec &r = sch(i);
    epg_free_event_text(r);
    const bool was_valid = valid(r);
    // Clears the valid flag before the index goes on the stack, as pop_schedule() throws away an
    // index whose record is still valid.
    std::memset(&r, 0, sizeof r);
    if (!push_schedule(i))
        kernel::printf("%s", stack_error);
    if (was_valid && saved_event_num_of_schedule)
        --saved_event_num_of_schedule;
}

void delete_now_next_from(uint16_t i, const char *who)
{
    for (int steps = 0; steps < EPG_NOW_NEXT_RECORDS && i != 0 && i <= EPG_MAX_NOW_NEXT; ++steps) {
        const uint16_t n = next_of(nn(i));
        // The follower is deleted only if it points back to this record. A one-sided link could
        // lead into another service's pair.
        const bool follows = n != 0 && n <= EPG_MAX_NOW_NEXT && prev_of(nn(n)) == i;
        delete_now_next_record(i, who);
        if (!follows)
            break;
        // The follower's own prev link is cleared with it.
        i = n;
    }
}

void delete_schedule_service(uint16_t slot, const char *stack_error)
{
    epg_pre_header_rec &e = pre_header[slot];
    manage_trace("TP schedule delete. TP=%x, pgm=%x, i=%4d, (%d, %d)\n", be16(e.tp),
                 be16(e.service_id), slot, saved_event_num_of_schedule,
                 static_cast<int>(allocated_schedule_memory));
    uint16_t i = be16(e.first);
    for (uint32_t steps = 0;
         steps < EPG_SCHEDULE_RECORDS && i != 0 && i <= EPG_MAX_SCHEDULE && valid(sch(i));
         ++steps) {
        // Read now because deleting the record zeroes its links.
        const uint16_t n = next_of(sch(i));
        delete_schedule_record(i, stack_error);
        i = n;
    }
    free_entry(e);
}

current_channel current()
{
    const uint16_t ch = get_cur_ch_index();
    // With no channel selected these values are returned. Callers must expect them, as they are
    // not real indexes.
    current_channel c{0xFFFF, 0xFFFF, 255};
    if (ch == 0xFFFF)
        return c;
    c.tp = db_get_channel_tp_index(ch);
    c.service_id = db_get_channel_service_id(ch);
    c.sat = db_get_tp_sat_index(c.tp);
    return c;
}

// Takes the transponder from the first event's record and falls back on the entry's own copy when
// the first link is 0 or out of range.
uint16_t first_tp(const epg_pre_header_rec &e)
{
    const uint16_t first = be16(e.first);
    if (first == 0 || first > EPG_MAX_SCHEDULE)
        return be16(e.tp);
    return tp_of(sch(first));
}

// The day in the time base the settings ask for: usage 1 gives the local date, other values the
// broadcast clock's. *mjd may be used only when this returns true.
bool today(uint16_t *mjd)
{
    if (get_gmt_usage() == 1) {
        if (time_get_local_date_time(mjd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr) != 0) {
            manage_trace("delete_time_over_schedule_event(), fail to get STB time.\n");
            return false;
        }
        return true;
    }
    uint8_t h, m, s;
    if (si_get_tdt_time(mjd, &h, &m, &s) != 0) {
        manage_trace("delete_time_over_schedule_event(), fail to get GMT time.\n");
        return false;
    }
    return true;
}

// True only when all four arrays were allocated. After a partial failure, saving and clearing
// refuse to work instead of using a null array.
bool store_ready()
{
    return epg_mem_now_next && epg_mem_schedule && pre_header && discard_eit_sche_db_index_array;
}

} // namespace epg

uint16_t epg::find_pre_header(uint16_t tp, uint16_t service_id, int cursor)
{
    if (!pre_header)
        return NONE_SLOT;
    const auto matches = [&](uint16_t slot) {
        const epg_pre_header_rec &e = pre_header[slot];
        return in_use(e) && be16(e.tp) == tp && be16(e.service_id) == service_id;
    };
    uint16_t &at = lookup_cursor[cursor];
    // The remembered slot is checked in full, since its entry may have been freed or given to
    // another service meanwhile.
    if (at < EPG_PRE_HEADER_ENTRIES && matches(at))
        return at;
    uint16_t found = NONE_SLOT;
    for_each_entry([&](uint16_t slot) {
        if (!matches(slot))
            return true;
        found = slot;
        return false;
    });
    // A failed search leaves the cursor where it was, so asking for an unknown service costs a
    // scan but not the last hit.
    if (found != NONE_SLOT)
        at = found;
    return found;
}

int epg_find_event(uint8_t mode, const eit_event_info *event, uint16_t *location, uint16_t *slot)
{
    const eit_event_info &e = *event;
    const uint16_t tp = event_u16(e.tp);
    const uint16_t service_id = event_u16(e.service_id);
    const uint32_t key = start_key(e.start);
    *location = 0;
    *slot = NONE_SLOT;
    epg_event_rec *records = mode == 0 ? epg_mem_now_next : epg_mem_schedule;
    uint16_t at;
    int code;
    if (mode == 0) {
        at = now_next_head_of(tp, service_id);
        if (at == 0)
            return NEW_EVENT;
        const uint32_t here = start_key(records[at].start);
        if (key < here) {
            *location = at;
            // A lone stored event can still get an earlier one in front of it. Once there are two,
            // an older event is reported as FOUND_SAME so that it is ignored: with 18:00 and 19:00
            // held, a late 17:00 does not push anything out.
            return next_of(records[at]) == 0 ? NEW_EVENT : FOUND_SAME;
        }
        code = walk_forward(records, at, key, &at);
    } else {
        *slot = epg::find_pre_header(tp, service_id, 1);
        if (*slot == NONE_SLOT)
            return NEW_EVENT;
        at = last_touched(pre_header[*slot]);
        // The last touched record may have been deleted since, so it is used only while valid;
        // otherwise the search starts at the head.
        if (at == 0 || at > EPG_MAX_SCHEDULE || !valid(records[at]))
            at = be16(pre_header[*slot].first);
        if (at == 0 || at > EPG_MAX_SCHEDULE) {
            *slot = NONE_SLOT;
            return NEW_EVENT;
        }
        const uint32_t here = start_key(records[at].start);
        // Earlier than the head: the new event goes in front, and no walk is needed.
        if (key < here && prev_of(records[at]) == 0) {
            *location = at;
            return NEW_EVENT;
        }
        // walk_forward() cannot go back, so a key before the last touched event starts again from
        // the head. This happens when a schedule comes round to its beginning.
        if (key < here)
            at = be16(pre_header[*slot].first);
        code = walk_forward(records, at, key, &at);
    }
    *location = at;
    if (code == NEW_EVENT)
        return NEW_EVENT;
    const epg_event_rec &r = records[at];
    if (mode == 1) {
        if (!(r.flags & EPG_FLAG_TEXT_HELD))
            return NOT_HELD;
        // Brings back descriptions removed by epg_drop_service_descriptions(): the event counts as
        // stored only if it has no text to add. Titles are not checked here.
        if ((event_u16(e.short_length) != 0 || event_u16(e.extended_length) != 0) &&
            !text(r.description))
            return NO_DESC;
    }
    if (std::memcmp(r.language, e.language, 3) != 0)
        return OTHER_LANGUAGE;
    // A new version replaces what was stored; now/next also follows the running status.
    const uint8_t wanted = status_of(e);
    // The low five bits are the version, the top three the running status. If version 1 goes from
    // status 1 to 4, 0x21 becomes 0x81: different for now/next, but both 0x01 for the schedule,
    // which is then not rewritten.
    const uint8_t mask = mode == 0 ? 0xFF : 0x1F;
    if ((r.status & mask) != (wanted & mask))
        return OTHER_LANGUAGE;
    return FOUND_SAME;
}

int EPG_event_save(uint8_t mode, uint8_t, const eit_event_info *event)
{
    // Comes before the checks, so a pending notice is handled even if this event is refused.
    epg_deliver_pending_notice();
    if (mode > 1) {
        kernel::printf("EPG_event_save(), Wrong eit mode.\n");
        return -1;
    }
    if (!store_ready() || !event)
        return -1;
    // -1 also covers an event that is already stored unchanged, so it does not by itself mean an
    // error. The notice goes out only for a real change.
    const int result = mode == 0 ? save_now_next(*event) : save_schedule(*event);
    if (result == 0)
        epg_notice_stored_event(event);
    return result;
}

// ---- Life

void epg_db_init()
{
    discard_eit_sche_db_index_array =
        static_cast<uint16_t *>(kernel::calloc(EPG_MAX_SCHEDULE, sizeof(uint16_t)));
    if (!discard_eit_sche_db_index_array)
        kernel::printf(" discard_eit_sche_db_index_array malloc error \n");
    pre_header = static_cast<epg_pre_header_rec *>(
        kernel::calloc(EPG_PRE_HEADER_ENTRIES, sizeof(epg_pre_header_rec)));
    epg_mem_now_next =
        static_cast<epg_event_rec *>(kernel::calloc(EPG_NOW_NEXT_RECORDS, sizeof(epg_event_rec)));
    epg_mem_schedule =
        static_cast<epg_event_rec *>(kernel::calloc(EPG_SCHEDULE_RECORDS, sizeof(epg_event_rec)));
    if (!epg_mem_schedule || !epg_mem_now_next || !pre_header)
        kernel::printf(" epg_mem_schedule malloc error \n");
    if (store_ready())
        reset_arrays();
    epg::reset_notice();
}

void epg_init()
{
    // epg_db_init() assigns fresh arrays without releasing old ones, so it must not run on a store
    // that is ready.
    if (store_ready())
        return;
    epg_db_init();
}

void epg_db_clear()
{
    si_store_lock lock;
    if (!store_ready())
        return;
    if (saved_event_num_of_now_next != 0) {
        for (uint16_t i = 1; i <= EPG_MAX_NOW_NEXT; ++i) {
            if (valid(nn(i)))
                free_now_next_text(nn(i));
        }
    }
    // Every valid record, not only those the chains reach: a broken link leaks nothing.
    for (uint16_t i = 1; i <= EPG_MAX_SCHEDULE; ++i) {
        if (valid(sch(i)))
            epg_free_event_text(sch(i));
    }
    // Must follow the two loops, which need the valid flags and text pointers that this wipes.
    reset_arrays();
}

epg_event_rec *epg_db_reset()
{
    // The clearing takes the lock and gives it back on return, so the toggle below runs without
    // this function holding it.
    epg_db_clear();
    si_toggle_eit_capture();
    return epg_mem_schedule;
}

void epg_drop_service_descriptions(uint16_t tp, uint16_t service_id)
{
    si_store_lock lock;
    if (!store_ready())
        return;
    // Only the descriptions of this one service go. Titles, links and the text-held flag stay, so
    // the events can still be listed, and a later save with a text is recognised as NO_DESC.
    const uint16_t slot = epg::find_pre_header(tp, service_id, 0);
    if (slot == NONE_SLOT)
        return;
    uint16_t i = be16(pre_header[slot].first);
    for (uint32_t steps = 0;
         steps < EPG_SCHEDULE_RECORDS && i != 0 && i <= EPG_MAX_SCHEDULE && valid(sch(i));
         ++steps) {
        epg_event_rec &r = sch(i);
        char *d = text(r.description);
        if (d) {
            // Same accounting as in epg_free_event_text(), for one field: measure first, lower the
            // count without wrapping, then free.
            const uint32_t cost = schedule_text_cost(d);
            allocated_schedule_memory =
                allocated_schedule_memory >= cost ? allocated_schedule_memory - cost : 0;
            kernel::free(d);
            set_text(r.description, nullptr);
        }
        i = next_of(r);
    }
}

int epg_load_title(uint16_t, char *)
{
    return 0;
}

int epg_load_description(uint16_t, char *)
{
    return 0;
}
