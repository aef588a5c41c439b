// Driver of the two UARTs.
#include "drv/minta/uart/uart.h"

#include <algorithm>

#include "drv/common/os/os.h"
#include "drv/minta/front/front.h"
#include "drv/minta/sys/sys.h"
#include "drv/minta/sys/timebase.h"
#include "platform/chip_regs/uart.h"
#include "platform/chip_regs/uic.h"
#include "platform/cpu/cpu.h"

uint32_t uart0_owner = UART0_OWNER_CONSOLE;

namespace
{

constexpr uint32_t DCR_CHIP_CONTROL = 0x30;
constexpr uint32_t CHIP_CONTROL_SERIAL_CLOCK_SELECT = 0x00400000;
constexpr uint32_t DCR_CLOCK_CONTROL = 0x120;
constexpr uint32_t CLOCK_FAST_BASE = 0x80;
constexpr uint32_t CLOCK_SERIAL_DIVIDER = 0x00FC0000;
constexpr unsigned CLOCK_SERIAL_DIVIDER_SHIFT = 18;
constexpr uint32_t FAST_BASE_HZ = 378'000'000;
constexpr uint32_t SLOW_BASE_HZ = 252'000'000;
constexpr uint32_t CLOCKS_PER_BIT = 16;

constexpr uint8_t IIR_CAUSE = 0x0F;
constexpr uint8_t LSR_TRANSMITTER_IDLE = UART_LSR_HOLDING_EMPTY | UART_LSR_TRANSMITTER_EMPTY;

constexpr uint32_t UART0_POLL_LIMIT = 15'000'000;
constexpr uint32_t UART0_IDLE_POLLS = 1'000'000; ///< at most, between two looks for a byte
constexpr uint32_t UART1_POLL_LIMIT = 2'000'000;
constexpr uint32_t UART1_BYTE_GAP_MS = 3;

uint8_t tx_buffer[UART1_TX_CAPACITY];
uint8_t tx_count;
uint8_t tx_index = 0xFF;

/// Polls until every one of `bits` is set in the line status; false after `limit` polls. Only
/// the line changes the status, so the time between its changes passes in one step.
bool await_status(uint32_t base, uint8_t bits, uint32_t limit)
{
    for (uint32_t polls = 0; polls < limit;) {
        if ((sysIn8(base + UART_LSR) & bits) == bits)
            return true;
        if (++polls < limit)
            polls += sysPollIdle(limit - polls);
    }
    return false;
}

int put_byte(uint32_t base, uint8_t byte, uint32_t poll_limit)
{
    if (!await_status(base, LSR_TRANSMITTER_IDLE, poll_limit))
        return -1;
    sysOut8(base + UART_DATA, byte);
    return 0;
}

/// Loads the divisor latch, then restores the `kept` bits of the line control.
void set_baud(uint32_t base, uint32_t baud, uint8_t kept)
{
    if (baud == 0)
        return;
    const uint32_t divisor = uart_get_serial_clock() / CLOCKS_PER_BIT / baud;

    // The latch hides the data and interrupt-enable registers, which the interrupt routines use.
    const uint32_t state = sys_ext_int_disable();
    const uint8_t line_control = sysIn8(base + UART_LCR);
    sysOut8(base + UART_LCR, line_control | UART_LCR_DIVISOR_LATCH);
    sysOut8(base + UART_DIVISOR_LOW, static_cast<uint8_t>(divisor));
    sysOut8(base + UART_DIVISOR_HIGH, static_cast<uint8_t>(divisor >> 8));
    sysOut8(base + UART_LCR, line_control & kept);
    sys_ext_int_restore(state);
}

/// Leaves the UART at 8N1 with its FIFOs and interrupts off and nothing pending.
void reset(uint32_t base)
{
    for (const uint32_t offset : {UART_LCR, UART_MCR, UART_FCR, UART_IER})
        sysOut8(base + offset, 0);
    for (const uint32_t offset : {UART_DATA, UART_LSR, UART_MSR})
        sysIn8(base + offset);
    sysOut8(base + UART_LCR, UART_LCR_8N1);
}

/// Goes on with an interrupt-driven transmission, whose first byte the sender wrote.
void uart1_transmit_next()
{
    if (++tx_index < tx_count) {
        sysOut8(UART1_BASE + UART_DATA, tx_buffer[tx_index]);
        return;
    }
    sysOut8(UART1_BASE + UART_IER, sysIn8(UART1_BASE + UART_IER) & ~UART_IER_TRANSMIT);
    uart1_client.tx_done();
}

} // namespace

uart1_client_ops uart1_client = {front_uart_rx_byte, front_uart_tx_done};

uint32_t uart_get_serial_clock()
{
    sys_change_dcr(DCR_CHIP_CONTROL, ~CHIP_CONTROL_SERIAL_CLOCK_SELECT, 0);
    const uint32_t control = sysDcrGet(DCR_CLOCK_CONTROL);
    const uint32_t base_hz = control & CLOCK_FAST_BASE ? FAST_BASE_HZ : SLOW_BASE_HZ;
    const uint32_t divider = (control & CLOCK_SERIAL_DIVIDER) >> CLOCK_SERIAL_DIVIDER_SHIFT;
    return divider ? base_hz / divider : base_hz; // a divider of 0 is taken as undivided
}

// ---- UART0

void uart0_isr(uint32_t)
{
    // The byte is left to uart0_getc(). The request must go, though: it is level-triggered, and
    // would otherwise keep every task from running, the one that reads the byte included.
    sysOut8(UART0_BASE + UART_IER, 0);
    sysDcrSet(UIC_STATUS, uic_bit(UART0_INT_LEVEL));
}

void uart0_set_baud(uint32_t baud)
{
    set_baud(UART0_BASE, baud, static_cast<uint8_t>(~UART_LCR_DIVISOR_LATCH));
}

int uart0_set_mode(uint32_t baud, uint32_t owner)
{
    uart0_owner = owner;
    reset(UART0_BASE);
    uart0_set_baud(baud);
    if (owner != UART0_OWNER_DOWNLOAD) {
        if (os_int_install(UART0_INT_LEVEL, uart0_isr, 0) != 0)
            kernel::printf("U0 int_install Error \n");
        if (os_int_enable(UART0_INT_LEVEL, 0, 1) != 0)
            kernel::printf("U0 int_enable Error \n");
    }
    sysOut8(UART0_BASE + UART_IER, UART_IER_RECEIVE);
    return 0;
}

void uart0_int_disable()
{
    os_int_disable(UART0_INT_LEVEL);
}

int uart0_putc(uint8_t byte)
{
    return put_byte(UART0_BASE, byte, UART0_POLL_LIMIT);
}

int uart0_getc(uint8_t *byte)
{
    while (!(sysIn8(UART0_BASE + UART_LSR) & UART_LSR_DATA_READY)) {
        if (uart0_owner == UART0_OWNER_CONSOLE)
            os_delay(1);
        else
            sysPollIdle(UART0_IDLE_POLLS);
    }
    *byte = sysIn8(UART0_BASE + UART_DATA);
    return 0;
}

bool uart0_carrier_dropped()
{
    const uint8_t status = sysIn8(UART0_BASE + UART_MSR);
    return (status & UART_MSR_CARRIER_CHANGED) || !(status & UART_MSR_CARRIER);
}

// ---- UART1

void uart1_isr(uint32_t)
{
    os_int_enter();
    for (;;) {
        const uint8_t id = sysIn8(UART1_BASE + UART_IIR);
        if (id & UART_IIR_NONE)
            break;
        switch (id & IIR_CAUSE) {
        case UART_IIR_RECEIVE:
        case UART_IIR_TIMEOUT:
            uart1_client.rx_byte(sysIn8(UART1_BASE + UART_DATA));
            break;
        case UART_IIR_LINE_STATUS:
            sysIn8(UART1_BASE + UART_LSR);
            break;
        case UART_IIR_TRANSMIT:
            uart1_transmit_next();
            break;
        }
    }
    sysDcrSet(UIC_STATUS, uic_bit(UART1_INT_LEVEL));
    os_int_exit();
}

int uart1_init(uint32_t baud)
{
    reset(UART1_BASE);
    uart1_set_baud(baud);
    if (os_int_install(UART1_INT_LEVEL, uart1_isr, 0) != 0)
        kernel::printf("U1 os_int_install Error \n");
    if (os_int_enable(UART1_INT_LEVEL, 0, 1) != 0)
        kernel::printf("U1 os_int_enable Error \n");
    sysOut8(UART1_BASE + UART_IER, UART_IER_RECEIVE);
    return 0;
}

void uart1_set_baud(uint32_t baud)
{
    set_baud(UART1_BASE, baud, UINT8_MAX);
}

int uart1_putc(uint8_t byte)
{
    return put_byte(UART1_BASE, byte, UART1_POLL_LIMIT);
}

int uart1_getc(uint8_t *byte)
{
    if (!await_status(UART1_BASE, UART_LSR_DATA_READY, UART1_POLL_LIMIT))
        return -1;
    *byte = sysIn8(UART1_BASE + UART_DATA);
    return 0;
}

void uart1_tx_set_count(uint8_t count)
{
    tx_count = std::min(count, UART1_TX_CAPACITY);
}

void uart1_tx_fill(const uint8_t *bytes)
{
    std::copy_n(bytes, tx_count, tx_buffer);
}

void uart1_tx_start()
{
    tx_index = 0;
    for (uint8_t i = 0; i < tx_count; ++i) {
        uart1_putc(tx_buffer[i]);
        sys_delay_ms(UART1_BYTE_GAP_MS);
    }
}
