// The subtitle display service and region layer on an epoch's first page: two 720 x 80 regions at
// 8 bits with a CLUT of their own, prepared (256 palette entries converted, the bitmaps expanded)
// and shown (the palette written to the plane, the regions copied into it), host time beside a
// plain copy of those pixels in the same run. Goal: within 20x.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_timing.h"
#include "drv/minta/denc/denc.h"
#include "drv/minta/osd/hal_osd.h"
#include "mw/subtitle/subt_comp.h"
#include "mw/subtitle/subt_osd.h"
#include "mw/subtitle/subt_port.h"
#include "sim/application.h"
#include "sim/board.h"
#include "ui/framework/ui.h"
#include "ui/subtitle/stosd.h"
#include "ui/vela/vela_screen.h"

namespace
{

constexpr uint16_t W = 720, H = 80;
constexpr int PAGES = 20;

/// Two regions one below the other, 8 bits, every entry of their CLUT defined.
struct FirstPage {
    std::vector<uint8_t> bitmaps[2];
    PixelRecord pixels[2];
    RegionRecord regions[2];
    VisibleRegion visible[2];
    std::vector<ClutEntry> table8 = std::vector<ClutEntry>(256);
    ClutRecord clut{};

    explicit FirstPage(int seed)
    {
        for (int i = 0; i < 256; ++i)
            table8[size_t(i)] = {1,
                                 {0, 0},
                                 uint8_t(16 + (i * 7 + seed) % 220),
                                 uint8_t((i * 3 + seed) % 256),
                                 uint8_t(255 - i),
                                 0};
        clut.id = 1;
        clut.version = uint8_t(seed);
        clut.table_2bit = const_cast<ClutEntry *>(subt_clut_template(4));
        clut.table_4bit = const_cast<ClutEntry *>(subt_clut_template(16));
        clut.table_8bit = table8.data();
        for (int r = 0; r < 2; ++r) {
            bitmaps[r].resize(size_t(W) * H);
            for (size_t p = 0; p < bitmaps[r].size(); ++p)
                bitmaps[r][p] = uint8_t((p * 13 + size_t(seed) + size_t(r)) % 256);
            pixels[r] = {1, W, H, 8, bitmaps[r].data()};
            regions[r] = {uint8_t(r + 1),
                          W,
                          H,
                          0,
                          8,
                          nullptr,
                          &clut,
                          &pixels[r],
                          r == 0 ? &regions[1] : nullptr};
            visible[r] = {uint8_t(r + 1),
                          &regions[r],
                          0,
                          uint16_t(400 + 90 * r),
                          r == 0 ? &visible[1] : nullptr,
                          0,
                          0};
        }
    }

    PageRecord page() { return {1, PAGE_KIND_PLAN, 0, 0, 0, visible, regions, 1}; }
};

void first_page_host_time(benchmark::State &state)
{
    double ours_us = 0, copy_us = 0, prep_us = 0;
    int pages = 0;
    // One boot (a machine boots once in a process); each iteration shows PAGES first pages.
    sim::Board board;
    sim::run_as_task(board, [&] {
        denc_setstat(DENC_PAL);
        hal_osd_driver_init(0xD0000, 0xD0000, 0xD000, 0xA00D0000, 0xA0000000, 0xA01A0000, 0);
        ui_ring_init();
        vela_create_main_chain();
        subt_init_default_cluts();
        subt_display_semaphore = subt_semaphore_create(1);
        STOSD_EnableDisplay(1);
        for (auto _ : state) {
            for (int i = 0; i < PAGES; ++i) {
                FirstPage first(i + 1);
                void *handle = STSUBT_OSD_InitializeService();
                const PageRecord page = first.page();
                void *display = nullptr;
                const auto start = bench::host_clock::now();
                STSUBT_OSD_PrepareDisplay(&page, handle, &display);
                prep_us += bench::us_since(start);
                STSUBT_OSD_ShowDisplay(handle, display);
                ours_us += bench::us_since(start);
                STSUBT_OSD_TerminateService(handle);
                // The floor: the pixels of both regions copied once.
                std::vector<uint8_t> to(size_t(W) * H * 2);
                const auto copy = bench::host_clock::now();
                std::memcpy(to.data(), first.bitmaps[0].data(), first.bitmaps[0].size());
                std::memcpy(to.data() + first.bitmaps[0].size(), first.bitmaps[1].data(),
                            first.bitmaps[1].size());
                benchmark::DoNotOptimize(to.data());
                benchmark::ClobberMemory();
                copy_us += bench::us_since(copy);
                ++pages;
            }
        }
    });
    state.counters["first_page_us"] = ours_us / pages;
    state.counters["pixel_copy_us"] = copy_us / pages;
    state.counters["ratio"] = ours_us / copy_us;
    state.counters["prepare_us"] = prep_us / pages;
}
BENCHMARK(first_page_host_time)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
