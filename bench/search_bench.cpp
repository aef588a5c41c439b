// Auto Search on virtual time: the demo network's Auto Search of the search scenario (306 to 418
// MHz, 6875, 6900 and 7000 kS/s, 64-, 128- and 256-QAM: 135 entries), started with the remote's
// keys on the whole image, beside the sum of what the front end and the tables make each entry
// wait, taken in the same run:
// - an entry that does not lock: the tuner manager's two search attempts, each the front-end
//   driver's sleeps (initialisation 100 + 10 ms, the PLL 50 + 50 ms) and its lock polls (4 of
//   50 ms, 10 for 128- and 256-QAM), every sleep rounded up to whole kernel ticks;
// - an entry that locks: the same sleeps up to the first poll that finds lock (the model locks its
//   acquisition time and symbols after the tuning), the 6 confirmation polls, then the time from
//   the tuning result to the channel manager's search result, that is until the last awaited
//   table (PMTs, SDT actual, NIT) arrived or timed out.
// Reported: both sums, their ratio (goal: within 1.1; the search adds about one UI pass per
// entry) and the host time of the whole search. The firmware boots once in a process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "mw/channel/channel.h"
#include "mw/db/defaults.h"
#include "mw/db/search.h"
#include "mw/db/storage.h"
#include "mw/db/zapping.h"
#include "mw/tuner/tuner.h"
#include "platform/board/cable_tuner/cable_tuner.h"
#include "platform/kernel/kernel.h"
#include "sim/application.h"
#include "sim/keyboard.h"
#include "sim/network.h"
#include "system/stbmain.h"
#include "ui/framework/ui.h"

namespace
{

constexpr int KEY_DOWN_MS = 80, KEY_PAUSE_MS = 420;
constexpr int POLL_MS = 10;
/// 15 cable channels, 3 rates, 3 modulations.
constexpr size_t ENTRIES = 135;
constexpr int LIMIT_MS = 20 * 60 * 1000;

uint64_t now_ms()
{
    return static_cast<uint64_t>(tickGet()) * 1000 / static_cast<uint64_t>(sysClkRateGet());
}

/// A sleep of the driver as the kernel serves it: whole ticks.
uint64_t in_ticks(uint64_t ms)
{
    const uint64_t tick_ms = 1000 / static_cast<uint64_t>(sysClkRateGet());
    return (ms + tick_ms - 1) / tick_ms * tick_ms;
}

struct entry_times {
    uint64_t tuned_at = 0;  ///< the tune request
    uint64_t result_at = 0; ///< its tuning result (0x50D03)
    bool locked = false;
    uint64_t searched_at = 0; ///< the search result (0x50D01)
    uint8_t modulation = 0;
    uint16_t rate = 0;
};

/// When the entry was done: at its search result when it locked, else at its tuning result.
uint64_t done_at(const entry_times &entry)
{
    return entry.locked ? entry.searched_at : entry.result_at;
}

std::vector<entry_times> entries;
bool booted = false;

int post_tune(const tune_request *request)
{
    if (request->Search) {
        entry_times entry;
        entry.tuned_at = now_ms();
        entry.modulation = request->parameters.modulation;
        entry.rate = request->parameters.symbolate;
        entries.push_back(entry);
    }
    return chm_default_ops.post_tune(request);
}

int notify_ui(uint32_t code, uint32_t p1, int ticks)
{
    if (!entries.empty()) {
        entry_times &entry = entries.back();
        if (code == MSG_UI_CHM_TUNE_RESULT && !entry.result_at) {
            entry.result_at = now_ms();
            entry.locked = p1 == 2;
        } else if (code == MSG_UI_CHM_SEARCH_RESULT && !entry.searched_at) {
            entry.searched_at = now_ms();
        }
    }
    return chm_default_ops.notify_ui(code, p1, ticks);
}

/// The front end's own waits of one tuning attempt up to lock (polls: the lock polls made).
uint64_t attempt_ms(int polls)
{
    return in_ticks(100) + in_ticks(10) + in_ticks(50) + in_ticks(50) +
           static_cast<uint64_t>(polls) * in_ticks(50);
}

/// The waits the entry is meant to take: two tuning attempts when it finds no lock, else one up to
/// lock, the lock's confirmation and the reception of its tables.
uint64_t waits_ms(const entry_times &entry)
{
    const int polls = entry.modulation >= 3 ? 10 : 4;
    if (!entry.locked)
        return 2 * attempt_ms(polls);
    // The model locks this long after the tuning; the first poll after it finds lock.
    const uint64_t acquisition_ms =
        static_cast<uint64_t>(sim::CableTuner::ACQUISITION_TIME / sim::MILLISECOND) +
        (entry.rate ? sim::CableTuner::ACQUISITION_SYMBOLS / entry.rate : 0);
    const int to_lock = static_cast<int>((acquisition_ms + 49) / 50);
    const uint64_t confirmation = 6 * in_ticks(50);
    const uint64_t tables =
        entry.searched_at > entry.result_at ? entry.searched_at - entry.result_at : 0;
    return attempt_ms(to_lock < 1 ? 1 : to_lock) + confirmation + tables;
}

void press(sim::Board &board, const char *name)
{
    board.front.key_down(*sim::find_key(name));
    os_delay(KEY_DOWN_MS);
    board.front.key_up();
    os_delay(KEY_PAUSE_MS);
}

unsigned channel_at(uint32_t mhz)
{
    for (unsigned n = 0; n < CABLE_CHANNEL_COUNT; ++n)
        if (get_cable_channel_freq(n) == mhz * 1000)
            return n;
    return 0;
}

/// Opens the focused frequency row's selection pop-up and chooses `to` there, from `from`.
void choose_in_popup(sim::Board &board, unsigned from, unsigned to)
{
    press(board, "ok");
    for (unsigned n = (to + CABLE_CHANNEL_COUNT - from) % CABLE_CHANNEL_COUNT; n > 0; --n)
        press(board, "down");
    press(board, "ok");
}

void auto_search(benchmark::State &state)
{
    if (booted) {
        state.SkipWithError("one boot per process");
        return;
    }
    booted = true;
    sim::BoardConfig config;
    config.network = sim::load_network(STB_DEMO_NETWORK);
    sim::Board board(config);
    double host_s = 0;
    uint64_t search_ms = 0;
    sim::run_as_task(board, [&] {
        usrAppInit();
        while (!stbmain_init_done())
            os_delay(100);
        os_delay(3000);
        // "factory" on the console: out of factory-test mode, without channels.
        db_make_default_db(1);
        db_load_system_data();
        db_init_channel_list_view(get_cur_ch_index());
        os_delay(2000);
        for (const char *key : {"menu", "down", "right", "ok"})
            press(board, key);
        uint8_t first, last, qam[5];
        uint16_t rate[3];
        get_auto_search_param(&first, &last, &rate[0], &rate[1], &rate[2], &qam[0], &qam[1],
                              &qam[2], &qam[3], &qam[4]);
        choose_in_popup(board, first, channel_at(306));
        press(board, "down");
        choose_in_popup(board, last, channel_at(418));
        for (const char *key : {"down", "6",    "8",    "7",     "5",    "down",  "6",   "9",
                                "0",    "0",    "down", "7",     "0",    "0",     "0",   "down",
                                "down", "down", "down", "right", "down", "right", "down"})
            press(board, key);
        chm_ops.post_tune = post_tune;
        chm_ops.notify_ui = notify_ui;
        for (auto _ : state) {
            const auto host_start = std::chrono::steady_clock::now();
            const uint64_t start = now_ms();
            board.front.key_down(*sim::find_key("ok"));
            os_delay(KEY_DOWN_MS);
            board.front.key_up();
            // Until the last entry is done.
            for (int waited = 0; waited < LIMIT_MS; waited += POLL_MS) {
                if (entries.size() == ENTRIES && done_at(entries.back()))
                    break;
                os_delay(POLL_MS);
            }
            search_ms =
                entries.empty() || !done_at(entries.back()) ? 0 : done_at(entries.back()) - start;
            host_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start)
                         .count();
        }
        chm_ops = chm_default_ops;
    });
    uint64_t waits = 0;
    int locked = 0;
    for (const entry_times &entry : entries) {
        waits += waits_ms(entry);
        locked += entry.locked ? 1 : 0;
    }
    state.counters["entries"] = static_cast<double>(entries.size());
    state.counters["locked"] = locked;
    state.counters["search_ms"] = static_cast<double>(search_ms);
    state.counters["waits_ms"] = static_cast<double>(waits);
    state.counters["ratio"] = waits ? static_cast<double>(search_ms) / waits : 0;
    state.counters["host_s"] = host_s;
}

/// Goal: ratio within 1.1.
BENCHMARK(auto_search)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
