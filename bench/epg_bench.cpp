// Benchmark of the EPG store on the host: schedule saves up to a full store and of repeats, and
// one trimming pass from full to the targets, each beside a floor that does the same heap work
// (allocating and copying, or freeing, the same texts into or out of preallocated records).
// Now/next saves at 999 events are reported.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "drv/common/util/endian.h"
#include "mw/epg/epg.h"
#include "platform/kernel/kernel.h"
#include "sim/application.h"

namespace
{

constexpr int SERVICES = 200;
// The added 1 keeps k / PER_SERVICE below SERVICES for every schedule event. A maximum of 1000,
// say, would give 6 events a service and fill 167 services.
constexpr int PER_SERVICE = EPG_MAX_SCHEDULE / SERVICES + 1;
constexpr uint16_t TODAY = 60000;

using Clock = std::chrono::steady_clock;

double ns_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// With `schedule` set, each run of PER_SERVICE events belongs to one service and takes consecutive
// half-hour slots. Otherwise each event has a service of its own and slot 0. Event ids are slot
// numbers and repeat from service to service, so only the service id tells such events apart.
std::vector<eit_event_info> events(int count, bool schedule)
{
    std::vector<eit_event_info> all(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        eit_event_info &e = all[static_cast<size_t>(k)];
        std::memset(&e, 0, sizeof e);
        const int service = schedule ? k / PER_SERVICE : k;
        const int slot = schedule ? k % PER_SERVICE : 0;
        put_be16(e.tp, static_cast<uint16_t>(100 + service % 7));
        put_be16(e.service_id, static_cast<uint16_t>(1 + service));
        put_be16(e.event_id, static_cast<uint16_t>(slot));
        const std::string title = "Event " + std::to_string(k) + " of the evening";
        const std::string text =
            "A short description of event " + std::to_string(k) + " that runs for a while";
        // The terminator is copied and counted in the length: "Event 12 of the evening" has 23
        // characters and a length of 24.
        std::memcpy(e.title, title.c_str(), title.size() + 1);
        put_be16(e.title_length, static_cast<uint16_t>(title.size() + 1));
        std::memcpy(e.short_text, text.c_str(), text.size() + 1);
        put_be16(e.short_length, static_cast<uint16_t>(text.size() + 1));
        std::memcpy(e.language, "eng", 3);
        // Slot 49, for example, is minute 1470, which becomes the day after TODAY at 0:30.
        const int minutes = slot * 30;
        put_be16(e.start, static_cast<uint16_t>(TODAY + minutes / 1440));
        e.start[2] = static_cast<uint8_t>(minutes % 1440 / 60);
        e.start[3] = static_cast<uint8_t>(minutes % 60);
        put_be16(e.duration, 30);
        e.running_status = 4;
    }
    return all;
}

/// The floor of a save: the record filled and the texts allocated and copied.
void floor_save(const eit_event_info &e, epg_event_rec &r)
{
    const size_t t = be16(e.title_length);
    const size_t s = be16(e.short_length);
    auto *title = static_cast<char *>(kernel::malloc(t + 2));
    auto *description = static_cast<char *>(kernel::malloc(s + 2));
    std::memcpy(title, e.title, t);
    std::memcpy(description, e.short_text, s);
    // Six bytes are more than the two put_be16 stored in tp: the copy runs on into the fields
    // behind it, so both records must have the same layout there. The copy of start below likewise
    // goes past the date, hour and minute.
    std::memcpy(r.tp, e.tp, 6);
    std::memcpy(r.start, e.start, 5);
    // The record keeps each pointer as 32 big-endian bits, so the kernel heap's addresses must fit
    // in 32 bits for floor_free to get them back.
    put_be32(r.title, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(title)));
    put_be32(r.description, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(description)));
    r.flags = EPG_FLAG_VALID | EPG_FLAG_TEXT_HELD;
}

// Undoes floor_save: turns the stored 32-bit values back into pointers, frees both texts and
// clears the record so that no stale pointer stays in it.
void floor_free(epg_event_rec &r)
{
    kernel::free(reinterpret_cast<void *>(static_cast<uintptr_t>(be32(r.title))));
    kernel::free(reinterpret_cast<void *>(static_cast<uintptr_t>(be32(r.description))));
    std::memset(&r, 0, sizeof r);
}

void epg_store_saves_and_trimming(benchmark::State &state)
{
    double save_ns = 0, repeat_ns = 0, save_floor_ns = 0, trim_ns = 0, trim_floor_ns = 0,
           now_next_ns = 0;
    int trimmed = 0;
    for (auto _ : state) {
        sim::Board board;
        sim::run_as_task(board, [&] {
            epg_init();
            // Built before the clock starts, so that making the strings is not timed.
            const std::vector<eit_event_info> schedule = events(EPG_MAX_SCHEDULE, true);
            Clock::time_point start = Clock::now();
            for (const eit_event_info &e : schedule)
                EPG_event_save(1, 1, &e);
            save_ns = ns_since(start) / EPG_MAX_SCHEDULE;
            start = Clock::now();
            // The same events again, with the same ids and texts, to time a save of what has been
            // saved before.
            for (const eit_event_info &e : schedule)
                EPG_event_save(1, 1, &e);
            repeat_ns = ns_since(start) / EPG_MAX_SCHEDULE;

            // Allocated ahead of the clock, so the floor pays only for the texts and the filling.
            // Event k goes into record k + 1 and record 0 stays empty, which needs at least one
            // record more than there are events.
            std::vector<epg_event_rec> floor(EPG_SCHEDULE_RECORDS);
            start = Clock::now();
            for (size_t k = 0; k < schedule.size(); ++k)
                floor_save(schedule[k], floor[k + 1]);
            save_floor_ns = ns_since(start) / EPG_MAX_SCHEDULE;

            const uint16_t before = saved_event_num_of_schedule;
            start = Clock::now();
            delete_time_over_schedule_event(2);
            state.counters["age_out_ms"] = ns_since(start) / 1e6;
            // The clock restarts here, so the age-out above is reported by itself and stays out of
            // trim_ns.
            start = Clock::now();
            manage_schedule_threshold();
            trim_ns = ns_since(start);
            trimmed = before - saved_event_num_of_schedule;
            start = Clock::now();
            // Frees as many floor records as the store's count fell by, starting at record 1.
            for (int k = 0; k < trimmed; ++k)
                floor_free(floor[static_cast<size_t>(k + 1)]);
            trim_floor_ns = ns_since(start);
            // The remaining texts go back to the heap off the clock, before the now/next saves are
            // timed.
            for (size_t k = static_cast<size_t>(trimmed) + 1; k < floor.size(); ++k)
                floor_free(floor[k]);

            const std::vector<eit_event_info> now_next = events(EPG_MAX_NOW_NEXT, false);
            start = Clock::now();
            for (const eit_event_info &e : now_next)
                EPG_event_save(0, 1, &e);
            now_next_ns = ns_since(start) / EPG_MAX_NOW_NEXT;
            epg_db_clear();
        });
    }
    state.counters["schedule_save_ns"] = save_ns;
    state.counters["schedule_repeat_ns"] = repeat_ns;
    state.counters["save_floor_ns"] = save_floor_ns;
    state.counters["save_ratio_goal_4"] = save_ns / save_floor_ns;
    // Repeats are held against the floor of a first save, as they have none of their own. At a
    // floor of 500 ns, a repeat of 2000 ns gives a ratio of 4.
    state.counters["repeat_ratio_goal_4"] = repeat_ns / save_floor_ns;
    state.counters["trim_pass_ms"] = trim_ns / 1e6;
    state.counters["trim_floor_ms"] = trim_floor_ns / 1e6;
    state.counters["trim_ratio_goal_3"] = trim_ns / trim_floor_ns;
    state.counters["trimmed_events"] = trimmed;
    // The 999 is only text in the name; the average is taken over EPG_MAX_NOW_NEXT saves.
    state.counters["now_next_save_ns_at_999"] = now_next_ns;
}

BENCHMARK(epg_store_saves_and_trimming)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
