// Zap time on virtual time: from the live start to the video decoder's started event (the first
// picture after the PID change) and to the notice that the service is ready, across transponders
// and within one, on the demo network's transponders at 370, 402 and 418 MHz (tables every 100 ms),
// with their services stored as a channel search stores them. The firmware boots once in a process:
// run one variant of the front end at a time (--benchmark_filter=zap/V1 or zap/V0).
#include <benchmark/benchmark.h>

#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/channel/channel.h"
#include "mw/db/defaults.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "platform/chip_regs/video.h"
#include "sim/application.h"
#include "sim/network.h"
#include "system/stbmain.h"

namespace
{

constexpr int POLL_MS = 10;
constexpr int LIMIT_MS = 10000;
constexpr int SETTLE_MS = 3000;

bool booted = false;
uint64_t ready_at = 0;   ///< virtual ms of the last MSG_UI_CHM_SERVICE_READY
uint64_t picture_at = 0; ///< of the last first-picture event

uint64_t now_ms()
{
    return static_cast<uint64_t>(tickGet()) * 1000 / static_cast<uint64_t>(sysClkRateGet());
}

struct zap_times {
    double picture_ms = -1;
    double ready_ms = -1;
};

zap_times zap_to(uint16_t channel)
{
    set_cur_ch_index_only(channel);
    ready_at = picture_at = 0;
    const uint64_t start = now_ms();
    zel_channel_start_live(channel, 0);
    for (int waited = 0; waited < LIMIT_MS && (!ready_at || !picture_at); waited += POLL_MS)
        os_delay(POLL_MS);
    zap_times times;
    if (picture_at)
        times.picture_ms = static_cast<double>(picture_at - start);
    if (ready_at)
        times.ready_ms = static_cast<double>(ready_at - start);
    os_delay(SETTLE_MS);
    return times;
}

/// The services of the three transponders with the PIDs their PMTs give, as a search stores them.
struct stored {
    uint16_t at_370, at_402, at_418_a, at_418_b;
};

uint16_t add(uint16_t tp, const char *name, uint16_t video, uint16_t audio, uint16_t program)
{
    db_add_channel(DB_CABLE_SAT, tp, name, video, audio, video, 1, program, 0, 0, "Demo Cable",
                   DB_TUNER_A);
    return db_get_last_added_ch();
}

stored store_services()
{
    db_delete_all_channels();
    const auto tp = [](uint32_t frequency, uint16_t symbol_rate, uint8_t modulation) {
        return static_cast<uint16_t>(
            db_find_or_add_tp(DB_CABLE_SAT, frequency, 0, symbol_rate, modulation));
    };
    const uint16_t tp_370 = tp(370000, 6875, 2);
    const uint16_t tp_402 = tp(402000, 5606, 2);
    const uint16_t tp_418 = tp(418000, 7000, 3);
    return {add(tp_370, "Test Pattern", 0x200, 0x201, 1), add(tp_402, "Test Bars", 0x204, 0x2B3, 8),
            add(tp_418, "Test Colours", 0x180, 0x181, 8),
            add(tp_418, "Test Counter", 0x120, 0x122, 2)};
}

void zap(benchmark::State &state, sim::CableTuner::Variant variant)
{
    if (booted) {
        state.SkipWithError("one boot per process: choose a variant with --benchmark_filter");
        return;
    }
    booted = true;
    sim::BoardConfig config;
    config.network = sim::load_network(STB_DEMO_NETWORK);
    config.tuner_variant = variant;
    sim::Board board(config);
    zap_times across, within;
    sim::run_as_task(board, [&] {
        usrAppInit();
        while (!stbmain_init_done())
            os_delay(100);
        const stored ch = store_services();
        // The first picture shown after a PID change (or after the play command). The decoder
        // model raises it for the first picture it shows after the change, which may still be one
        // of the previous service's, queued before the change.
        mpeg_v_add_notify([](uint32_t) { picture_at = now_ms(); },
                          VID_EVENT_STARTED | VID_EVENT_FIRST_PICTURE);
        chm_ops.notify_ui = [](uint32_t code, uint32_t p1, int ticks) {
            if (code == MSG_UI_CHM_SERVICE_READY)
                ready_at = now_ms();
            return chm_default_ops.notify_ui(code, p1, ticks);
        };
        for (auto _ : state) {
            zap_to(ch.at_370);
            across = zap_to(ch.at_402);
            zap_to(ch.at_418_a);
            within = zap_to(ch.at_418_b);
        }
    });
    state.counters["across_started_ms"] = across.picture_ms;
    state.counters["across_ready_ms"] = across.ready_ms;
    state.counters["within_started_ms"] = within.picture_ms;
    state.counters["within_ready_ms"] = within.ready_ms;
}

/// Goals: within a transponder the picture under 1000 ms and the notice at once; across
/// transponders both under 1500 ms.
BENCHMARK_CAPTURE(zap, V1, sim::CableTuner::Variant::V1)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(zap, V0, sim::CableTuner::Variant::V0)->Iterations(1)->UseRealTime();

} // namespace
