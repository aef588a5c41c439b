// Driver of the playback FIFO.
#include "drv/minta/fifo/fifo.h"

#include <algorithm>

#include "drv/common/os/os.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/sys/sys.h"
#include "platform/chip_regs/uic.h"
#include "platform/cpu/cpu.h"

const uint8_t *drv_fifo_buffer;
uint32_t drv_fifo_length;

namespace
{

constexpr int FIFO_INT_LEVEL = 26;

/// Binary, because drv_fifo_start() also gives it when no transfer runs: a count above 1 would let
/// a later wait return, and the buffer be reused, before its transfer had gone.
os_sem_id transfer_semaphore;
uint8_t transfer_busy;
uint32_t bytes_sent;
uint32_t interrupt_count;

void stop_and_reset_fifo()
{
    gpio_set_cpld_ctl(0);
    gpio_set_fifo_reset(0);
    gpio_set_fifo_reset(1);
}

void end_transfer()
{
    drv_fifo_signal_semaphore();
    drv_fifo_int_set_edge();
    transfer_busy = 0;
}

bool flow_stopped()
{
    return sysDcrGet(UIC_TRIGGER) & uic_bit(FIFO_INT_LEVEL);
}

void fifo_isr(uint32_t)
{
    os_int_enter();
    const uint32_t state = sys_ext_int_disable();
    // A stopped flow still gets one interrupt, when the FIFO runs empty or from a request latched
    // earlier. Serving it would go on with an aborted buffer, or free a semaphore that is in use.
    if (!flow_stopped()) {
        ++interrupt_count;
        stop_and_reset_fifo();
        if (drv_fifo_send_chunk())
            gpio_set_cpld_ctl(1);
        else
            end_transfer();
    }
    sys_ext_int_restore(state);
    sysDcrSet(UIC_STATUS, uic_bit(FIFO_INT_LEVEL));
    os_int_exit();
}

} // namespace

int drv_fifo_init()
{
    const bool first_run = !transfer_semaphore;
    if (first_run)
        transfer_semaphore = os_create_binary_semaphore();
    if (!transfer_semaphore) {
        kernel::printf("os_create_semaphore failed");
        return -1;
    }
    os_int_install(FIFO_INT_LEVEL, fifo_isr, 0);
    drv_fifo_int_set_edge();
    os_int_enable(FIFO_INT_LEVEL, 0, 1);
    if (first_run)
        return 0;

    // A later run keeps the semaphore and frees it: a new one would strand whoever waits.
    if (transfer_busy)
        drv_fifo_start();
    else
        drv_fifo_signal_semaphore();
    return 0;
}

void drv_fifo_reset_counters()
{
    bytes_sent = 0;
    interrupt_count = 0;
}

uint32_t drv_fifo_get_int_count()
{
    return interrupt_count;
}

void drv_fifo_set_busy(uint8_t busy)
{
    transfer_busy = busy;
}

uint8_t drv_fifo_get_busy()
{
    return transfer_busy;
}

int drv_fifo_wait_semaphore(int ms)
{
    const int result = os_wait_semaphore(transfer_semaphore, ms);
    if (result != 0)
        kernel::printf("Warn:: drv_fifo_wait_semaphore = %d\n", result);
    return result;
}

void drv_fifo_signal_semaphore()
{
    os_signal_semaphore(transfer_semaphore);
}

void drv_fifo_int_disable(int)
{
    sys_uic_set_trigger(FIFO_INT_LEVEL, 0);
}

void drv_fifo_int_set_edge()
{
    sys_uic_set_trigger(FIFO_INT_LEVEL, 1);
}

void drv_fifo_start()
{
    // In one piece: the emptied FIFO asks for data at once, and the freed waiter may start a new
    // transfer.
    const int key = os_enter_critical();
    stop_and_reset_fifo();
    end_transfer();
    os_exit_critical(key);
}

bool drv_fifo_send_chunk()
{
    const uint32_t state = sys_ext_int_disable();
    const uint32_t left = drv_fifo_length - std::min(bytes_sent, drv_fifo_length);
    const uint32_t chunk = std::min(left, FIFO_CHUNK_BYTES);
    for (uint32_t i = 0; i < chunk; ++i)
        sysOut8(FIFO_DATA_PORT, drv_fifo_buffer[bytes_sent + i]);
    bytes_sent += chunk;
    sys_ext_int_restore(state);
    return chunk > 0;
}
