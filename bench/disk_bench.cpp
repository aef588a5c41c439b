// What the disk costs the host: recording data through the volume, the driver and the disk model,
// beside the host's own file writes. The firmware boots once in a process: one benchmark here.
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/disk_bench_setup.h"
#include "sim/application.h"
#include "sim/temp_dir.h"

namespace
{

using namespace disk_bench;

constexpr uint32_t MEGABYTE_SECTORS = 2048;
constexpr uint32_t TRANSFER_MB = 256;

/// 256 MB written and read back through hdd_write_sectors and hdd_read_sectors, and as much with
/// pwrite and pread on the same image. Goal: a ratio of at most 3.
void recording_throughput(benchmark::State &state)
{
    sim::TempDir folder;
    double firmware = 0;
    double host = 0;
    {
        sim::Board board(disk_board(folder.path()));
        sim::run_as_task(board, [&] {
            if (!bring_up())
                return state.SkipWithError("no volume");
            uint8_t *buffer = dma_buffer(MEGABYTE_SECTORS * 512);
            for (auto _ : state) {
                pxf_file_handle *file = nullptr;
                if (drv_fs_fopen(&file, 0xFFFF, "bench", PXF_MODE_WRITE) < 0)
                    return state.SkipWithError("no file");
                firmware += seconds_taken([&] {
                    for (uint32_t mb = 0; mb < TRANSFER_MB; ++mb)
                        hdd_write_sectors(file, mb * MEGABYTE_SECTORS, MEGABYTE_SECTORS, buffer, 1);
                    for (uint32_t mb = 0; mb < TRANSFER_MB; ++mb)
                        hdd_read_sectors(file, mb * MEGABYTE_SECTORS, MEGABYTE_SECTORS, buffer);
                });
                drv_fs_fclose(file);
                drv_fs_fdelete(0);
            }
        });
    }
    const int image = ::open((folder.path() / "disk.img").c_str(), O_RDWR);
    std::vector<uint8_t> buffer(MEGABYTE_SECTORS * 512);
    const off_t base = off_t{7'000'000} * 512;
    for (int64_t i = 0; i < state.iterations(); ++i) {
        host += seconds_taken([&] {
            for (uint32_t mb = 0; mb < TRANSFER_MB; ++mb)
                benchmark::DoNotOptimize(::pwrite(image, buffer.data(), buffer.size(),
                                                  base + off_t{mb} * buffer.size()));
            for (uint32_t mb = 0; mb < TRANSFER_MB; ++mb)
                benchmark::DoNotOptimize(
                    ::pread(image, buffer.data(), buffer.size(), base + off_t{mb} * buffer.size()));
        });
    }
    ::close(image);
    state.counters["firmware_s"] = firmware / double(state.iterations());
    state.counters["host_s"] = host / double(state.iterations());
    state.counters["ratio"] = firmware / host;
}
BENCHMARK(recording_throughput)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
