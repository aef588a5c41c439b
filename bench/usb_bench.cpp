// The USB download's rate: an 8 MB type-1 file from the simulated PC with the throughput test on
// (nothing is written), in bytes per second of virtual time (goal: at least 608,000, half of full
// speed's 1,216,000 in 64-byte packets), and the host time it takes. The firmware starts once in a
// process.
#include <benchmark/benchmark.h>

#include "drv/common/os/os.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/usb/usb.h"
#include "sim/application.h"
#include "sim/board.h"
#include "sim/usb_pc.h"

namespace
{

void download_8mb(benchmark::State &state)
{
    sim::BoardConfig config;
    config.disk.master = sim::DiskConfig::Device::Ata;
    config.disk.new_sectors = 6'700'000;
    sim::Board board(config);
    sim::UsbPc pc(board.clock, *board.usb);
    constexpr uint32_t SIZE = 8 << 20;
    double rate = 0;
    sim::run_as_task(board, [&] {
        gpio_init();
        Ide_init();
        if (drv_usb_init() != 0)
            return;
        pc.plug();
        os_task_delay(1000);
        usb_bps_test = 1;
        for (auto _ : state) {
            bool finished = false;
            const sim::Time start = board.clock.now();
            sim::Time end = start;
            sim::UsbPc::Download download;
            download.header = sim::UsbPc::file_header("bench.mp3", SIZE, 0, 1, 1);
            download.data.assign(SIZE, 0x5A);
            download.chunk = 65535;
            download.done = [&](const sim::UsbPc::Result &) {
                end = board.clock.now();
                finished = true;
            };
            pc.download(std::move(download));
            while (!finished)
                os_task_delay(10);
            rate += double(SIZE) / (double(end - start) / double(sim::SECOND));
        }
    });
    state.counters["virtual_Bps"] = rate / double(state.iterations());
}
BENCHMARK(download_8mb)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
