// The application store's file path: a 10 MB file written and read back in 64 KB calls through
// the bounce buffers, the driver and the disk model. Goal: at least 4 MB/s each way on virtual
// time, what the USB download and the photo album need.
#include <vector>

#include <benchmark/benchmark.h>

#include "drv/minta/ata/ata.h"
#include "mw/appl_fs/appl_fs.h"
#include "sim/application.h"
#include "sim/board.h"
#include "sim/temp_dir.h"

namespace
{

constexpr uint32_t FILE_BYTES = 10 * 1024 * 1024;
constexpr uint32_t CALL_BYTES = 65536;

void store_throughput(benchmark::State &state)
{
    sim::TempDir folder;
    sim::BoardConfig config;
    config.state_dir = folder.path();
    config.disk.master = sim::DiskConfig::Device::Ata;
    config.disk.new_sectors = 8'388'608;
    sim::Board board(config);
    double write_seconds = 0;
    double read_seconds = 0;
    sim::run_as_task(board, [&] {
        if (Ide_init() != 0 || appl_file_system_mount(APPL_FS_SIZE) != 0 ||
            drv_fs_appl_format() != 0)
            return state.SkipWithError("no store");
        drv_fs_appl_init();
        std::vector<uint8_t> buffer(CALL_BYTES, 0xA5);
        for (auto _ : state) {
            const sim::Time start = board.clock.now();
            const appl_fs_handle file = drv_fs_appl_create("bench.mp3", APPL_FS_WRITE);
            for (uint32_t at = 0; at < FILE_BYTES; at += CALL_BYTES)
                drv_fs_appl_write(file, buffer.data(), CALL_BYTES);
            drv_fs_appl_close(file);
            const sim::Time written = board.clock.now();
            const appl_fs_handle reader = drv_fs_appl_open("bench.mp3", APPL_FS_READ, 0);
            for (uint32_t at = 0; at < FILE_BYTES; at += CALL_BYTES)
                drv_fs_appl_read(reader, buffer.data(), CALL_BYTES);
            drv_fs_appl_close(reader);
            const sim::Time read = board.clock.now();
            drv_fs_appl_delete("bench.mp3");
            write_seconds += double(written - start) / double(sim::SECOND);
            read_seconds += double(read - written) / double(sim::SECOND);
        }
    });
    const double megabytes = double(FILE_BYTES) / 1e6 * double(state.iterations());
    state.counters["write_MB_per_s"] = megabytes / write_seconds;
    state.counters["read_MB_per_s"] = megabytes / read_seconds;
}
BENCHMARK(store_throughput)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
