// The framed recording transfer's rate: a 64 MB recording uploaded to the simulated PC and
// downloaded back into a new recording, in bytes per second of virtual time as the PC sees them
// (goal: at least 608,000 each way, half of full speed's 1,216,000 in 64-byte packets), and the
// host time it takes. The firmware starts once in a process.
#include <benchmark/benchmark.h>

#include <cstring>

#include "drv/common/os/os.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/usb/usb.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/pxf/pxf.h"
#include "platform/kernel/kernel.h"
#include "sim/application.h"
#include "sim/board.h"
#include "sim/usb_pc.h"

namespace
{

constexpr uint32_t SECTORS = 131072; ///< 64 MB

/// Writes the recording through the volume; false when it could not.
bool record_64mb()
{
    if (drv_fs_format() != 0)
        return false;
    pxf_file_handle *file = nullptr;
    if (drv_fs_fopen(&file, 0xFFFF, "bench", PXF_MODE_WRITE) < 0)
        return false;
    auto *raw = static_cast<uint8_t *>(kernel::calloc(1, 1040 * 512 + 32));
    uint8_t *buffer = raw + (32 - reinterpret_cast<uintptr_t>(raw) % 32);
    bool ok = true;
    for (uint32_t done = 0; ok && done < SECTORS; done += 1040) {
        const uint32_t count = SECTORS - done < 1040 ? SECTORS - done : 1040;
        std::memset(buffer, int(done & 0xFF), count * 512);
        ok = drv_fs_fwrite(file, done, uint16_t(count), buffer, 1) == 0;
    }
    kernel::free(raw);
    return drv_fs_fclose(file) == 0 && ok;
}

void upload_and_download_64mb(benchmark::State &state)
{
    sim::BoardConfig config;
    config.disk.master = sim::DiskConfig::Device::Ata;
    config.disk.new_sectors = 6'900'000;
    sim::Board board(config);
    sim::UsbPc pc(board.clock, *board.usb);
    double up = 0, down = 0;
    sim::run_as_task(board, [&] {
        gpio_init();
        Ide_init();
        hdd_io_init();
        if (!record_64mb() || drv_usb_init() != 0)
            return;
        pc.plug();
        os_task_delay(1000);
        for (auto _ : state) {
            bool finished = false;
            sim::Time start = board.clock.now();
            sim::Time end = start;
            sim::UsbPc::Bytes stream;
            pc.framed_read(0x0625, sim::UsbPc::index_stage(0),
                           [&](const sim::UsbPc::Message &message) {
                               end = board.clock.now();
                               stream = message.data;
                               finished = true;
                           });
            while (!finished)
                os_task_delay(10);
            up += double(stream.size()) / (double(end - start) / double(sim::SECOND));
            os_task_delay(100);
            finished = false;
            start = board.clock.now();
            const double bytes = double(stream.size());
            pc.framed_write(0x0635, std::move(stream), [&](const sim::UsbPc::Result &) {
                end = board.clock.now();
                finished = true;
            });
            while (!finished)
                os_task_delay(10);
            down += bytes / (double(end - start) / double(sim::SECOND));
        }
    });
    state.counters["upload_virtual_Bps"] = up / double(state.iterations());
    state.counters["download_virtual_Bps"] = down / double(state.iterations());
}
BENCHMARK(upload_and_download_64mb)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
