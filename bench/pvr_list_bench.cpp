// Benchmark of the recorded-file list over 2000 recordings: its opening (the list of menu id 43 up
// to the first full composition) and a change of the sort order with its redraw, beside a plain
// qsort of 2000 entries of 56 bytes in the same run.
//
// The goal is an opening and a sort change each within one 20 ms pass of the UI task in simulated
// time (the counters "open_virtual_us", "sort_virtual_us"); "open_vs_qsort" and "sort_vs_qsort"
// are the host times over the plain qsort's.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_timing.h"
#include "drv/common/msg/msg.h"
#include "drv/minta/ata/ata.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/pxf/pxf.h"
#include "sim/application.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/menu/init_list.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/pvr_list.h"

namespace
{

using bench::host_clock;
using bench::us_since;

constexpr int RECORDINGS = 2000;
constexpr int SORTS = 50;
/// The volume's tables and one block for each recording.
constexpr uint64_t DISK_SECTORS = PXF_BITMAP_LBA + 2001 + (RECORDINGS + 10) * 1040ull;

struct entry56 {
    uint16_t index;
    char name[38];
    uint32_t date, time, duration;
    uint8_t flags[4];
};
static_assert(sizeof(entry56) == 56);

int by_name(const void *a, const void *b)
{
    return std::strncmp(static_cast<const entry56 *>(a)->name,
                        static_cast<const entry56 *>(b)->name, 38);
}

double qsort_us()
{
    std::vector<entry56> table(RECORDINGS);
    double total = 0;
    for (int round = 0; round < SORTS; ++round) {
        for (int i = 0; i < RECORDINGS; ++i) {
            table[size_t(i)] = entry56{};
            std::snprintf(table[size_t(i)].name, 38, "recording %d", (i * 7919 + round) % 4001);
        }
        const auto start = host_clock::now();
        std::qsort(table.data(), table.size(), sizeof(entry56), by_name);
        total += us_since(start);
        benchmark::DoNotOptimize(table.data());
    }
    return total / SORTS;
}

void make_recordings()
{
    for (int i = 0; i < RECORDINGS; ++i) {
        pxf_file_handle *file = nullptr;
        const std::string name = "recording " + std::to_string((i * 7919) % 4001);
        if (drv_fs_fopen(&file, 0xFFFF, name.c_str(), PXF_MODE_WRITE) < 0)
            return;
        const uint16_t index = drv_fs_get_file_table_index(file->file_index);
        drv_fs_fclose(file);
        file_fast_info[index].start_mjd = 61101 + uint32_t(i % 30);
        file_fast_info[index].start_time = uint32_t(i % 24) << 16 | uint32_t(i % 60);
        file_fast_info[index].duration_ms = uint32_t(60000 + i * 997 % 3600000);
    }
}

void pvr_list_open_and_sort(benchmark::State &state)
{
    sim::BoardConfig config;
    config.disk.master = sim::DiskConfig::Device::Ata;
    config.disk.new_sectors = DISK_SECTORS;
    sim::Board board(config);
    double open_host = 0, sort_host = 0, open_virtual = 0, sort_virtual = 0, plain = 0;
    int64_t rounds = 0;
    sim::run_as_task(board, [&] {
        test::start_empty_database();
        if (screen_testing::start_main_chain() != 0 || Ide_init() != 0) {
            state.SkipWithError("no OSD or no disk");
            return;
        }
        hdd_io_init();
        if (drv_fs_format() != 0 || drv_fs_mount() != 0) {
            state.SkipWithError("no volume");
            return;
        }
        make_recordings();
        uint32_t count = 0;
        if (drv_fs_get_total_file_num(&count) != 0 || count != RECORDINGS) {
            state.SkipWithError("fewer recordings");
            return;
        }
        plain = qsort_us();
        for (auto _ : state) {
            sim::Time v = board.clock.now();
            auto h = host_clock::now();
            open_init_list(br_region_chain_ptr, WM_PVR_LIST, INIT_LIST_EVENT_INIT);
            open_host += us_since(h);
            open_virtual += static_cast<double>(board.clock.now() - v) / 1000.0;
            const uint8_t order = rounds % 2 ? PVR_SORT_DATE : PVR_SORT_NAME;
            v = board.clock.now();
            h = host_clock::now();
            pvr_list_resort_keep_focus(&init_list, order);
            Vela_OSD_Update_Screen(br_region_chain_ptr);
            sort_host += us_since(h);
            sort_virtual += static_cast<double>(board.clock.now() - v) / 1000.0;
            pvr_list_close(br_region_chain_ptr);
            ++rounds;
        }
    });
    if (rounds == 0)
        return;
    state.counters["open_virtual_us"] = open_virtual / rounds;
    state.counters["sort_virtual_us"] = sort_virtual / rounds;
    state.counters["open_host_us"] = open_host / rounds;
    state.counters["sort_host_us"] = sort_host / rounds;
    state.counters["qsort_host_us"] = plain;
    state.counters["open_vs_qsort"] = open_host / rounds / plain;
    state.counters["sort_vs_qsort"] = sort_host / rounds / plain;
}
// The firmware's heap can be set up only once in a process: a fixed count.
BENCHMARK(pvr_list_open_and_sort)->Iterations(20)->UseRealTime();

} // namespace
