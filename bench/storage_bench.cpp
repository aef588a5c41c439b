// What the non-volatile memories cost the host: a flash block write, an EEPROM write and read.
// Each benchmark boots once (a machine boots once in a process) and repeats its operation a fixed
// number of times.
#include <benchmark/benchmark.h>

#include "drv/minta/eeprom/eeprom.h"
#include "drv/minta/flash/flash.h"
#include "drv/minta/i2c/i2c.h"
#include "sim/application.h"

namespace
{

uint8_t buffer[FLASH_BLOCK_SIZE];

void storage(benchmark::State &state, int (*operation)())
{
    sim::Board board;
    sim::run_as_task(board, [&] {
        i2c_init();
        eeprom_init(1);
        flash_init();
        for (auto _ : state) {
            if (operation() != 0)
                state.SkipWithError("the operation failed");
        }
    });
}

int write_flash_block()
{
    return flash_write_block(sim::NorFlash::BASE, buffer);
}

int write_whole_eeprom()
{
    return eeprom_write(0, buffer, EEPROM_SIZE);
}

int read_whole_eeprom()
{
    return eeprom_read(0, buffer, EEPROM_SIZE);
}

BENCHMARK_CAPTURE(storage, write_flash_block, write_flash_block)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(storage, write_whole_eeprom, write_whole_eeprom)
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(storage, read_whole_eeprom, read_whole_eeprom)
    ->Iterations(500)
    ->Unit(benchmark::kMillisecond);

} // namespace
