// Benchmark of the MP3 browser's data over a folder of 500 files: reading the folder (the counts,
// the 500 headers, the view) and a change of the sort order (the sort and the view), beside a plain
// qsort of 500 records of the same size in the same run.
//
// The goals, in simulated time: the read within 1 s ("read_virtual_us") and the sort change within
// one 20 ms pass of the UI task ("sort_virtual_us"); "read_vs_qsort" and "sort_vs_qsort" are the
// host times over the plain qsort's.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_timing.h"
#include "drv/common/util/endian.h"
#include "drv/minta/ata/ata.h"
#include "mw/appl_fs/appl_fs.h"
#include "sim/application.h"
#include "ui/media/mp3_table.h"

namespace
{

using bench::host_clock;
using bench::us_since;

constexpr int FILES = 500;
constexpr int SORTS = 50;

int by_name(const void *a, const void *b)
{
    return std::strncmp(static_cast<const mp3_file_info *>(a)->name,
                        static_cast<const mp3_file_info *>(b)->name, MP3_NAME_BYTES);
}

double qsort_us()
{
    std::vector<mp3_file_info> table(FILES);
    double total = 0;
    for (int round = 0; round < SORTS; ++round) {
        for (int i = 0; i < FILES; ++i) {
            table[size_t(i)] = mp3_file_info{};
            std::snprintf(table[size_t(i)].name, sizeof table[0].name, "song %d.mp3",
                          (i * 7919 + round) % 1001);
        }
        const auto start = host_clock::now();
        std::qsort(table.data(), table.size(), sizeof(mp3_file_info), by_name);
        total += us_since(start);
        benchmark::DoNotOptimize(table.data());
    }
    return total / SORTS;
}

bool make_files()
{
    if (drv_fs_appl_change_dir(APPL_FS_WRITE, 1) != 0)
        return false;
    std::vector<uint8_t> file(512 + 64);
    for (int i = 0; i < FILES; ++i) {
        const std::string name = "song " + std::to_string((i * 7919) % 1001) + ".mp3";
        const std::string title = "title " + std::to_string(i * 31 % 997);
        std::memset(file.data(), 0, file.size());
        std::memcpy(&file[3], title.data(), title.size());
        file[127] = uint8_t(i % 146);
        put_be32(&file[128], uint32_t(i));
        const appl_fs_handle handle = drv_fs_appl_create(name.c_str(), APPL_FS_WRITE);
        if (handle == -1 ||
            drv_fs_appl_write(handle, file.data(), uint32_t(file.size())) != int(file.size()) ||
            drv_fs_appl_close(handle) != 0)
            return false;
    }
    return true;
}

void mp3_folder_read_and_sort(benchmark::State &state)
{
    sim::BoardConfig config;
    config.disk.master = sim::DiskConfig::Device::Ata;
    config.disk.new_sectors = 6'700'000;
    sim::Board board(config);
    double read_host = 0, sort_host = 0, read_virtual = 0, sort_virtual = 0, plain = 0;
    int64_t rounds = 0;
    sim::run_as_task(board, [&] {
        if (Ide_init() != 0 || appl_file_system_mount(APPL_FS_SIZE) != 0 ||
            drv_fs_appl_format() != 0) {
            state.SkipWithError("no store");
            return;
        }
        drv_fs_appl_init();
        if (!make_files()) {
            state.SkipWithError("the files cannot be made");
            return;
        }
        plain = qsort_us();
        mp3_fav_view = 1;
        for (auto _ : state) {
            mp3_sort_mode = MP3_SORT_NONE;
            sim::Time v = board.clock.now();
            auto h = host_clock::now();
            mp3_count_group_files(0);
            read_mp3_file_info();
            mp3_make_view_table();
            read_host += us_since(h);
            read_virtual += double(board.clock.now() - v) / 1000.0;
            mp3_sort_mode = rounds % 2 ? MP3_SORT_TITLE : MP3_SORT_NAME;
            v = board.clock.now();
            h = host_clock::now();
            mp3_make_view_table();
            mp3_get_display_buffer(0);
            sort_host += us_since(h);
            sort_virtual += double(board.clock.now() - v) / 1000.0;
            ++rounds;
        }
        if (mp3_current_view_item_num != FILES)
            state.SkipWithError("the view does not hold the 500 files");
    });
    if (rounds == 0)
        return;
    state.counters["read_virtual_us"] = read_virtual / double(rounds);
    state.counters["sort_virtual_us"] = sort_virtual / double(rounds);
    state.counters["read_host_us"] = read_host / double(rounds);
    state.counters["sort_host_us"] = sort_host / double(rounds);
    state.counters["qsort_host_us"] = plain;
    state.counters["read_vs_qsort"] = read_host / double(rounds) / plain;
    state.counters["sort_vs_qsort"] = sort_host / double(rounds) / plain;
}
// The firmware's heap can be set up only once in a process: a fixed count.
BENCHMARK(mp3_folder_read_and_sort)->Iterations(20)->UseRealTime();

} // namespace
