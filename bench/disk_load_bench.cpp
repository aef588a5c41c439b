// How busy four recordings and a playback keep the simulated disk. The firmware boots once in a
// process, so this is a program of its own.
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

/// Four recordings appending 33,280-byte blocks and one playback, 8 Mbit/s each, for a simulated
/// minute. Goal: the disk busy at most 60 % of the time.
void recordings_keep_the_disk_free(benchmark::State &state)
{
    constexpr uint32_t BLOCK_SECTORS = 65;
    constexpr sim::Time PERIOD = 33'280 * sim::MICROSECOND; // 33,280 bytes at 1 MB/s
    constexpr sim::Time LENGTH = sim::MINUTE;
    sim::TempDir folder;
    for (auto _ : state) {
        sim::Board board(disk_board(folder.path()));
        // Stays 0 if the bring-up fails, because the return below leaves only the task's lambda
        // and the counter is still written.
        double busy = 0;
        sim::run_as_task(board, [&] {
            if (!bring_up())
                return state.SkipWithError("no volume");
            pxf_file_handle *played = nullptr;
            {
                pxf_file_handle *file = nullptr;
                drv_fs_fopen(&file, 0xFFFF, "played", PXF_MODE_WRITE);
                uint8_t *block = dma_buffer(1040 * 512);
                // Written in 40 chunks of 1040 sectors, 41,600 in all, before the measurement
                // starts.
                for (uint32_t at = 0; at < 40 * 1040; at += 1040)
                    drv_fs_fwrite(file, at, 1040, block, 1);
                drv_fs_fclose(file);
                drv_fs_fopen(&played, 0, nullptr, PXF_MODE_PLAY);
            }
            // Both readings are taken after the playback file is written, so that preparing it
            // does not count as load.
            const sim::Time start = board.clock.now();
            const sim::Time busy_before = board.ide.busy_time();
            // Deadlines are counted from the shared start, not from the end of the last step, so
            // delays do not add up. A step that overruns its period is followed at once by the
            // next, until the stream has caught up. With 33,280 us a period, a minute takes 1803
            // steps.
            const auto paced = [&](auto step) {
                for (sim::Time due = start; due < start + LENGTH; due += PERIOD) {
                    step();
                    const sim::Time wait = due + PERIOD - board.clock.now();
                    // The division rounds down to whole ticks, so a step may begin up to a tick
                    // early; the next wait is again worked out from the clock.
                    if (wait > 0)
                        taskDelay(static_cast<int>(wait / (sim::SECOND / sysClkRateGet())));
                }
            };
            for (int writer = 0; writer < 4; ++writer) {
                sim::spawn_task("HDD_WR", 22, [&, writer] {
                    pxf_file_handle *file = nullptr;
                    drv_fs_fopen(&file, 0xFFFF, "rec", PXF_MODE_WRITE);
                    // Each writer has its own file, buffer and position, and ends with 1803 * 65 =
                    // 117,195 sectors written.
                    uint8_t *block = dma_buffer(BLOCK_SECTORS * 512);
                    uint32_t at = 0;
                    paced([&] {
                        hdd_write_sectors(file, at, BLOCK_SECTORS, block, 1);
                        at += BLOCK_SECTORS;
                    });
                    (void)writer;
                });
            }
            uint8_t *block = dma_buffer(BLOCK_SECTORS * 512);
            uint32_t at = 0;
            paced([&] {
                hdd_read_sectors(played, at, BLOCK_SECTORS, block);
                // 39 * 1040 is 624 blocks of 65 sectors, so the position wraps to exactly 0 and no
                // read passes the 41,600 sectors written.
                at = (at + BLOCK_SECTORS) % (39 * 1040);
            });
            // Divided by the time that really passed, as the last step can end after the minute.
            busy = double(board.ide.busy_time() - busy_before) / double(board.clock.now() - start);
        });
        state.counters["busy_percent"] = busy * 100;
    }
}
BENCHMARK(recordings_keep_the_disk_free)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
