// The USB device controller: ports, commands, endpoints, the interrupt routine and the driver task.
#include "drv/minta/usb/usb.h"

#include "drv/common/os/os.h"
#include "drv/minta/flash/flash.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/sys/sys.h"
#include "drv/minta/usb/usb_dispatch.h"
#include "platform/chip_regs/uic.h"
#include "platform/chip_regs/usb.h"
#include "platform/cpu/cpu.h"

uint16_t usb_flags;
uint32_t g_usb_new_main_active;
uint32_t usb_bps_test;
uint32_t usb_flash_base;

os_sem_id USB_Sync_semaphore;
os_sem_id USB_Guard_semaphore;
os_sem_id g_usb_new_main_tx_sem;
os_sem_id g_usb_new_main_tx_end_sem;
os_sem_id g_usb_new_main_rx_sem;
os_sem_id g_usb_new_main_rx_end_sem;

namespace
{

constexpr int USB_TASK_PRIORITY = 18;
constexpr int USB_TASK_STACK = 10240;
/// The driver task looks at an abandoned transfer at least this often.
constexpr int USB_IDLE_CHECK_MS = 1000;
/// Polls of 10 ms for the PC to take the last status packet before a restart.
constexpr int STATUS_WAIT_POLLS = 100;

void command_raw(uint8_t code)
{
    gpio_set_usb_a0(1);
    usb_port_write_raw(USB_COMMAND_PORT, code);
    gpio_set_usb_a0(0);
}

void write_raw(uint8_t byte)
{
    usb_port_write_raw(USB_DATA_PORT, byte);
}

uint8_t read_raw()
{
    return usb_port_read_raw(USB_DATA_PORT);
}

/// One packet of the selected endpoint into `buf`, at most `max` bytes; the rest is dropped by
/// Clear Buffer.
uint8_t read_buffer_raw(uint8_t *buf, uint8_t max)
{
    command_raw(USB_CMD_BUFFER);
    read_raw();
    const uint8_t count = read_raw();
    const uint8_t stored = count < max ? count : max;
    for (uint8_t i = 0; i < stored; ++i)
        buf[i] = read_raw();
    command_raw(USB_CMD_CLEAR_BUFFER);
    return stored;
}

bool known_port(uint32_t port)
{
    if (port == USB_DATA_PORT || port == USB_COMMAND_PORT)
        return true;
    kernel::printf("wrong port for USB");
    return false;
}

void usb_isr(uint32_t)
{
    os_int_enter();
    const uint16_t pending = usb_read_interrupt_register();
    if (pending != 0) {
        if (pending & USB_INT_BUS_RESET) {
            usb_flags |= USB_FLAG_BUS_RESET;
        } else {
            if (pending & USB_INT_DMA_EOT)
                usb_flags |= USB_FLAG_CHUNK_DONE;
            if (pending & USB_INT_SUSPEND)
                usb_flags |= USB_FLAG_SUSPEND;
            if (pending & USB_INT_CONTROL_IN)
                usb_control_in_isr();
            if (pending & USB_INT_CONTROL_OUT)
                usb_control_out_isr();
            if (pending & USB_INT_EP1_IN)
                usb_read_last_status(USB_EP1_IN);
            if (pending & USB_INT_EP1_OUT) {
                uint8_t discard[USB_EP1_PACKET];
                usb_read_last_status(USB_EP1_OUT);
                usb_read_endpoint(USB_EP1_OUT, discard, sizeof discard);
            }
            if (pending & USB_INT_MAIN_IN) {
                if (g_usb_new_main_active)
                    new_usb_main_in_isr();
                else
                    usb_read_last_status(USB_EP_MAIN_IN);
            }
            if (pending & USB_INT_MAIN_OUT) {
                if (g_usb_new_main_active)
                    new_usb_main_out_isr();
                else if (usb_transfer.unframed_out_isr)
                    usb_transfer.unframed_out_isr();
                else
                    usb_read_last_status(USB_EP_MAIN_OUT);
            }
        }
        os_signal_semaphore(USB_Sync_semaphore);
    }
    sysDcrSet(UIC_STATUS, uic_bit(USB_INT_LEVEL));
    os_int_exit();
}

void usb_task(uint32_t)
{
    for (;;) {
        os_wait_semaphore(USB_Guard_semaphore, OS_WAIT_FOREVER);
        const bool woken = os_wait_semaphore(USB_Sync_semaphore, USB_IDLE_CHECK_MS) == 0;
        if (woken) {
            if (usb_flags & (USB_FLAG_BUS_RESET | USB_FLAG_SUSPEND))
                usb_flags_clear(USB_FLAG_BUS_RESET | USB_FLAG_SUSPEND);
            if (usb_flags & USB_FLAG_SETUP) {
                usb_flags_clear(USB_FLAG_SETUP);
                usb_dispatch_setup();
            }
            if (usb_flags & USB_FLAG_CHUNK_DONE) {
                if (usb_transfer.chunk_done)
                    usb_transfer.chunk_done();
                usb_flags_clear(USB_FLAG_CHUNK_DONE | USB_FLAG_BLOCK_DONE);
            }
            if (usb_transfer.take_reboot_request && usb_transfer.take_reboot_request() &&
                !usb_bps_test) {
                // The PC polls the status packet of the last block before the restart.
                for (int i = 0;
                     i < STATUS_WAIT_POLLS && (usb_select_endpoint(USB_EP1_IN) & USB_SELECT_FULL);
                     ++i)
                    os_task_delay(10);
                sys_reboot();
            }
        }
        if (usb_transfer.idle)
            usb_transfer.idle();
        os_signal_semaphore(USB_Guard_semaphore);
    }
}

} // namespace

void usb_flags_set(uint16_t bits)
{
    const sys_ext_int_guard masked;
    usb_flags |= bits;
}

void usb_flags_clear(uint16_t bits)
{
    const sys_ext_int_guard masked;
    usb_flags &= uint16_t(~bits);
}

// ---- Ports

void usb_port_write_raw(uint32_t port, uint8_t byte)
{
    if (known_port(port))
        sysOut16(port, byte);
}

uint8_t usb_port_read_raw(uint32_t port)
{
    return known_port(port) ? uint8_t(sysIn16(port)) : 0;
}

void usb_port_write(uint32_t port, uint8_t byte)
{
    const sys_ext_int_guard masked;
    usb_port_write_raw(port, byte);
}

uint8_t usb_port_read(uint32_t port)
{
    const sys_ext_int_guard masked;
    return usb_port_read_raw(port);
}

// ---- Commands

void usb_set_address(uint8_t address, uint8_t enable)
{
    const sys_ext_int_guard masked;
    command_raw(USB_CMD_SET_ADDRESS);
    write_raw(uint8_t((address & 0x7F) | (enable ? 0x80 : 0)));
}

void usb_set_endpoint_enable(uint8_t on)
{
    const sys_ext_int_guard masked;
    command_raw(USB_CMD_SET_EP_ENABLE);
    write_raw(on ? 1 : 0);
}

void usb_set_mode(uint8_t config, uint8_t clock)
{
    const sys_ext_int_guard masked;
    command_raw(USB_CMD_SET_MODE);
    write_raw(config);
    write_raw(clock);
}

void usb_set_dma(uint8_t value)
{
    const sys_ext_int_guard masked;
    command_raw(USB_CMD_SET_DMA);
    write_raw(value);
}

uint16_t usb_read_interrupt_register()
{
    const sys_ext_int_guard masked;
    command_raw(USB_CMD_READ_INT);
    const uint8_t low = read_raw();
    return uint16_t(low | read_raw() << 8);
}

uint8_t usb_select_endpoint(uint8_t ep)
{
    const sys_ext_int_guard masked;
    command_raw(uint8_t(USB_CMD_SELECT_EP + ep));
    return read_raw();
}

uint8_t usb_read_last_status(uint8_t ep)
{
    const sys_ext_int_guard masked;
    command_raw(uint8_t(USB_CMD_LAST_STATUS + ep));
    return read_raw();
}

uint8_t usb_read_endpoint_status(uint8_t ep)
{
    const sys_ext_int_guard masked;
    command_raw(uint8_t(USB_CMD_READ_EP_STATUS + ep));
    return read_raw();
}

void usb_set_endpoint_status(uint8_t ep, uint8_t stall)
{
    const sys_ext_int_guard masked;
    command_raw(uint8_t(USB_CMD_SET_EP_STATUS + ep));
    write_raw(stall ? 1 : 0);
}

void usb_ack_setup(uint8_t ep)
{
    const sys_ext_int_guard masked;
    command_raw(uint8_t(USB_CMD_SELECT_EP + ep));
    read_raw();
    command_raw(USB_CMD_ACK_SETUP);
    if (ep == USB_EP_CONTROL_OUT)
        command_raw(USB_CMD_CLEAR_BUFFER);
}

void usb_send_resume()
{
    const sys_ext_int_guard masked;
    command_raw(USB_CMD_SEND_RESUME);
}

uint16_t usb_read_frame_number()
{
    const sys_ext_int_guard masked;
    command_raw(USB_CMD_READ_FRAME);
    const uint8_t low = read_raw();
    return uint16_t(low | read_raw() << 8);
}

uint8_t usb_read_endpoint(uint8_t ep, uint8_t *buf, uint8_t max)
{
    const sys_ext_int_guard masked;
    command_raw(uint8_t(USB_CMD_SELECT_EP + ep));
    if ((read_raw() & USB_SELECT_FULL) == 0)
        return 0;
    return read_buffer_raw(buf, max);
}

uint8_t usb_read_main_endpoint(uint8_t *buf)
{
    const sys_ext_int_guard masked;
    command_raw(uint8_t(USB_CMD_READ_EP_STATUS + USB_EP_MAIN_OUT));
    const uint8_t status = read_raw();
    const bool both = (status & (USB_EP_STATUS_BUFFER0 | USB_EP_STATUS_BUFFER1)) ==
                      (USB_EP_STATUS_BUFFER0 | USB_EP_STATUS_BUFFER1);
    uint8_t total = 0;
    for (int packet = 0; packet < (both ? 2 : 1); ++packet) {
        command_raw(uint8_t(USB_CMD_SELECT_EP + USB_EP_MAIN_OUT));
        if ((read_raw() & USB_SELECT_FULL) == 0)
            break;
        total = uint8_t(total + read_buffer_raw(buf + total, USB_MAIN_PACKET));
    }
    return total;
}

uint8_t usb_write_endpoint(uint8_t ep, const uint8_t *buf, uint8_t n)
{
    const sys_ext_int_guard masked;
    command_raw(uint8_t(USB_CMD_SELECT_EP + ep));
    read_raw();
    command_raw(USB_CMD_BUFFER);
    write_raw(0);
    write_raw(n);
    for (uint8_t i = 0; i < n; ++i)
        write_raw(buf[i]);
    command_raw(USB_CMD_VALIDATE_BUFFER);
    return n;
}

void usb_stall_ep0()
{
    usb_set_endpoint_status(USB_EP_CONTROL_OUT, 1);
    usb_set_endpoint_status(USB_EP_CONTROL_IN, 1);
}

void usb_flush_endpoint(uint8_t ep)
{
    const sys_ext_int_guard masked;
    usb_set_endpoint_status(ep, 1);
    usb_set_endpoint_status(ep, 0);
}

void usb_connect()
{
    usb_set_mode(USB_MODE_CONNECT_CONFIG, USB_MODE_CONNECT_CLOCK);
}

void usb_disconnect()
{
    usb_set_mode(USB_MODE_DISCONNECT_CONFIG, USB_MODE_DISCONNECT_CLOCK);
}

// ---- Start-up

int usb_detect()
{
    const sys_ext_int_guard masked;
    command_raw(USB_CMD_BUFFER);
    write_raw(0);
    write_raw(5);
    for (uint8_t i = 0; i < 5; ++i)
        write_raw(i);
    command_raw(USB_CMD_VALIDATE_BUFFER);
    command_raw(USB_CMD_BUFFER);
    read_raw();
    const uint8_t count = read_raw();
    if (count != 5) {
        kernel::printf("length error: %d\n", count);
        return -1;
    }
    for (uint8_t i = 0; i < 5; ++i) {
        if (read_raw() != i) {
            kernel::printf("tmp_buf error\n");
            return -1;
        }
    }
    command_raw(USB_CMD_CLEAR_BUFFER);
    return 0;
}

int drv_usb_init()
{
    if (usb_transfer.reset)
        usb_transfer.reset();
    if (usb_detect() != 0)
        return -1;
    // Semaphores are made once; a second run keeps them, so that no waiter is stranded.
    if (!USB_Sync_semaphore) {
        USB_Sync_semaphore = os_create_binary_semaphore();
        if (USB_Sync_semaphore)
            os_wait_semaphore(USB_Sync_semaphore, OS_NO_WAIT);
    }
    if (!USB_Sync_semaphore) {
        kernel::printf("USB_Sync_semaphore_create failed\n");
        return -1;
    }
    const struct {
        os_sem_id &semaphore;
        int count;
        const char *failure;
    } framed[] = {
        {g_usb_new_main_tx_sem, 1, "g_usb_new_main_tx_sem create failed\n"},
        {g_usb_new_main_tx_end_sem, 0, "g_usb_new_main_tx_end_sem create failed\n"},
        {g_usb_new_main_rx_sem, 1, "g_usb_new_main_rx_sem create failed\n"},
        {g_usb_new_main_rx_end_sem, 0, "g_usb_new_main_rx_end_sem create failed\n"},
    };
    for (const auto &semaphore : framed) {
        if (!semaphore.semaphore) {
            semaphore.semaphore = os_create_binary_semaphore();
            if (semaphore.semaphore && semaphore.count == 0)
                os_wait_semaphore(semaphore.semaphore, OS_NO_WAIT);
        }
        if (!semaphore.semaphore) {
            usb_avf_print("%s", semaphore.failure);
            return -1;
        }
    }
    g_usb_new_main_active = 0;
    new_usb_main_reset();
    const bool first_run = !USB_Guard_semaphore;
    if (first_run)
        USB_Guard_semaphore = os_create_semaphore(1);
    if (!USB_Guard_semaphore) {
        kernel::printf("USB_Guard_semaphore_create failed\n");
        return -1;
    }
    if (first_run && !os_create_process("USB", usb_task, 0, 0, USB_TASK_STACK, USB_TASK_PRIORITY)) {
        kernel::printf("USB Create Fail\n");
        return -1;
    }
    os_int_disable(USB_INT_LEVEL);
    if (os_int_install(USB_INT_LEVEL, usb_isr, 0) != 0) {
        kernel::printf("usb os_int_install fail\n");
        return -1;
    }
    sys_uic_set_trigger(USB_INT_LEVEL, 0);
    if (os_int_enable(USB_INT_LEVEL, 0, 1) != 0) {
        kernel::printf("usb os_int_enable fail\n");
        return -1;
    }
    usb_connect();
    usb_flash_base = flash_get_base(0);
    return 0;
}
