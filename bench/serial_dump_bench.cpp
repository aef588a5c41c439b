// The serial dump's host cost: the last-block dump (65536 bytes in 64 frames of 1024) driven from
// UART0's far end as the PC tool drives it, beside its floor, the same number of bytes sent by the
// console device at 115200 baud in the same run (goal: the dump within 3 times the floor, so that
// the program dump, 143 s on the line, fits a CI run under an emulator). The firmware starts once
// in a process: the case runs once.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "drv/common/os/os.h"
#include "drv/minta/uart/uart.h"
#include "sim/application.h"
#include "sim/board.h"
#include "ui/service/serial_dump.h"

namespace
{

using Bytes = std::vector<uint8_t>;

Bytes command(uint16_t code)
{
    return {'G', 0, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code), 1, 2, 3, 4};
}

void last_block_dump(benchmark::State &state)
{
    sim::Board board;
    Bytes received;
    board.uart0.on_transmit = [&](uint8_t byte) { received.push_back(byte); };
    double dump_us = 0, floor_us = 0;
    size_t frame_bytes = 0;
    sim::run_as_task(board, [&] {
        // Waits for `count` more bytes from the receiver, on simulated time.
        const auto await_bytes = [&](size_t count) {
            const size_t until = received.size() + count;
            while (received.size() < until)
                os_task_delay(10);
        };
        for (auto _ : state) {
            const size_t block_frame = SERIAL_DL_HEADER_BYTES + SERIAL_DL_BLOCK_BYTES;
            const size_t frames = 0x10000 / SERIAL_DL_BLOCK_BYTES;
            frame_bytes = frames * block_frame;

            // The floor: the console device sends as many bytes at the dump's rate.
            uart0_set_baud(SERIAL_DL_BAUD);
            auto start = bench::host_clock::now();
            board.uart0.queue_output(std::string(frame_bytes, 'x'));
            while (board.uart0.unsent_bytes() > 0)
                os_task_delay(10);
            floor_us = bench::us_since(start);
            os_task_delay(100);

            os_create_process(
                "dump", [](uint32_t) { serial_dl_start(SERIAL_DL_LAST_BLOCK); }, 0, 0, 16384, 20);
            os_task_delay(200);
            received.clear();
            const auto send = [&](uint16_t code, size_t answer) {
                const Bytes bytes = command(code);
                board.uart0.send_to_uart(bytes);
                await_bytes(answer);
            };
            start = bench::host_clock::now();
            send(SERIAL_DL_CONNECT, SERIAL_DL_COMMAND_BYTES);
            send(SERIAL_DL_READY, SERIAL_DL_COMMAND_BYTES);
            os_task_delay(100);
            send(SERIAL_DL_INFO, SERIAL_DL_HEADER_BYTES + SERIAL_DL_INFO_BYTES);
            send(SERIAL_DL_BEGIN, block_frame);
            for (size_t i = 1; i < frames; ++i)
                send(SERIAL_DL_NEXT, block_frame);
            dump_us = bench::us_since(start);
        }
    });
    state.counters["dump_ms"] = dump_us / 1000;
    state.counters["floor_ms"] = floor_us / 1000;
    state.counters["times_floor"] = floor_us > 0 ? dump_us / floor_us : 0;
    state.counters["frame_bytes"] = double(frame_bytes);
}
BENCHMARK(last_block_dump)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
