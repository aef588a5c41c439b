/*
 * Turns a plain test event into the packed big-endian record that the EPG store takes, saves it,
 * and recounts the store against its own counters. One static record is refilled for each event,
 * so a reference from info() holds the event just until the next call. The check reads the store's
 * global arrays directly and takes no lock, so nothing else may change the store meanwhile. It
 * first goes through the now/next and schedule records by index, then follows the schedule chains
 * from the pre-header entries, so a record that no chain reaches shows up as a difference in the
 * counts.
 */
#include "mw/epg/testing/epg_events_testing.h"

#include <cstring>
#include <vector>

#include "drv/common/util/endian.h"

namespace test
{

namespace
{

eit_event_info record;

// The stored length includes the closing zero: "Title" gives 6. A text of `room` bytes or more is
// cut to `room` - 1, and an empty one leaves field and length at the zeros set by info().
void put_text(uint8_t *field, uint8_t *length, const std::string &text, size_t room)
{
    if (text.empty())
        return;
    const size_t n = text.size() < room ? text.size() : room - 1;
    std::memcpy(field, text.data(), n);
    field[n] = 0;
    put_be16(length, static_cast<uint16_t>(n + 1));
}

// The store keeps a text's address as four big-endian bytes; four zeros give a null pointer,
// meaning no text.
char *text_of(const uint8_t *field)
{
    return reinterpret_cast<char *>(static_cast<uintptr_t>(be32(field)));
}

// A text that starts with 0x10 0x00 has a zero inside its three-byte prefix, where strlen() would
// stop after one byte. The prefix is therefore counted apart: 0x10 0x00 0x02 "abc" measures 6.
size_t epg_text_length(const char *t)
{
    if (static_cast<uint8_t>(t[0]) == 0x10 && t[1] == 0)
        return t[2] == 0 ? 2 : 3 + std::strlen(t + 3);
    return std::strlen(t);
}

} // namespace

const eit_event_info &info(const Event &e)
{
    // Clears what the previous event left, such as a longer title or a text that this event does
    // not have.
    std::memset(&record, 0, sizeof record);
    put_be16(record.tp, e.tp);
    put_be16(record.service_id, e.service_id);
    put_be16(record.event_id, e.event_id);
    put_text(record.title, record.title_length, e.title, EIT_TITLE_BYTES);
    put_text(record.short_text, record.short_length, e.short_text, EIT_SHORT_BYTES);
    put_text(record.extended_text, record.extended_length, e.extended, EIT_EXTENDED_BYTES);
    record.rating = e.rating;
    record.content = e.content;
    // Copies three bytes whatever the string's length, so `language` must hold a code of three
    // letters.
    std::memcpy(record.language, e.language.data(), 3);
    put_be16(record.start, e.mjd);
    record.start[2] = e.hour;
    record.start[3] = e.minute;
    put_be16(record.duration, e.duration);
    record.running_status = e.running;
    record.version = e.version;
    return record;
}

int save(uint8_t mode, const Event &event)
{
    return EPG_event_save(mode, 1, &info(event));
}

std::string check_store()
{
    std::string faults;
    const auto fault = [&](const std::string &what) {
        // Stops collecting at about 400 characters, so a badly broken store still gives a readable
        // message.
        if (faults.size() < 400)
            faults += what + "; ";
    };
    int valid_now_next = 0;
    for (uint16_t i = 1; i <= EPG_MAX_NOW_NEXT; ++i) {
        const epg_event_rec &r = epg_mem_now_next[i];
        if (!(r.flags & EPG_FLAG_VALID))
            continue;
        ++valid_now_next;
        const uint16_t n = be16(r.next);
        if (n != 0) {
            const epg_event_rec &f = epg_mem_now_next[n];
            // Read as one big-endian number, the start puts the day above the bytes that follow
            // it, so a single comparison orders by day first. Two equal starts in a chain are
            // reported too.
            if (!(f.flags & EPG_FLAG_VALID) || be16(f.prev) != i)
                fault("now/next " + std::to_string(i) + " next does not point back");
            else if (be32(f.start) <= be32(r.start))
                fault("now/next " + std::to_string(i) + " out of order");
        }
    }
    if (valid_now_next != saved_event_num_of_now_next)
        fault("now/next count " + std::to_string(saved_event_num_of_now_next) + " for " +
              std::to_string(valid_now_next));
    int valid_schedule = 0;
    uint32_t memory = 0;
    for (uint16_t i = 1; i <= EPG_MAX_SCHEDULE; ++i) {
        const epg_event_rec &r = epg_mem_schedule[i];
        if (!(r.flags & EPG_FLAG_VALID))
            continue;
        ++valid_schedule;
        for (const uint8_t *field : {r.title, r.description}) {
            // Each text counts its length and 2 more: "abc" adds 5 to the memory.
            if (const char *t = text_of(field))
                memory += static_cast<uint32_t>(epg_text_length(t)) + 2;
        }
    }
    if (valid_schedule != saved_event_num_of_schedule)
        fault("schedule count " + std::to_string(saved_event_num_of_schedule) + " for " +
              std::to_string(valid_schedule));
    // Each schedule index must be either in a valid record or on the free stack, so the two counts
    // add up to the capacity.
    if (valid_schedule + discard_eit_sche_db_index_count != EPG_MAX_SCHEDULE)
        fault("free stack " + std::to_string(discard_eit_sche_db_index_count));
    if (memory != allocated_schedule_memory)
        fault("memory " + std::to_string(allocated_schedule_memory) + " for " +
              std::to_string(memory));
    int in_use = 0;
    int chained = 0;
    for (uint16_t slot = 0; slot < EPG_PRE_HEADER_ENTRIES; ++slot) {
        const epg_pre_header_rec &e = pre_header[slot];
        if (!(be16(e.last_in_use) & 1))
            continue;
        ++in_use;
        uint16_t i = be16(e.first);
        uint16_t before = 0;
        // The step limit ends the walk if the links form a ring. `before` starts at 0, which makes
        // the check demand a back link of 0 from the first record.
        for (int steps = 0; i != 0 && steps <= EPG_MAX_SCHEDULE; ++steps) {
            const epg_event_rec &r = epg_mem_schedule[i];
            if (!(r.flags & EPG_FLAG_VALID) || be16(r.prev) != before || be16(r.tp) != be16(e.tp) ||
                be16(r.service_id) != be16(e.service_id)) {
                fault("chain of slot " + std::to_string(slot) + " broken at " + std::to_string(i));
                break;
            }
            if (before && be32(epg_mem_schedule[before].start) >= be32(r.start))
                fault("chain of slot " + std::to_string(slot) + " out of order");
            ++chained;
            before = i;
            i = be16(r.next);
        }
    }
    if (in_use != num_of_pre_header_link)
        fault("pre-header count " + std::to_string(num_of_pre_header_link) + " for " +
              std::to_string(in_use));
    // Fewer chained than valid records means that some record is out of reach of the pre-header
    // entries.
    if (chained != valid_schedule)
        fault("chains hold " + std::to_string(chained) + " of " + std::to_string(valid_schedule));
    return faults;
}

} // namespace test
