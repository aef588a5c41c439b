// Driver of the two UARTs: UART0 carries the console, UART1 the link to the front panel.
//
// Task level, but for the interrupt routines. A rate of 0 baud leaves a UART's rate as it is.
#pragma once

#include <cstdint>

/// The UARTs' input clock in Hz.
uint32_t uart_get_serial_clock();

// ---- UART0. The kernel's console device sets it up; the firmware only changes its rate.

constexpr uint32_t UART0_OWNER_CONSOLE = 0;
constexpr uint32_t UART0_OWNER_DOWNLOAD = 1;

/// Who reads UART0. The serial download sets it when it takes over, which ends the console loop.
extern uint32_t uart0_owner;

void uart0_set_baud(uint32_t baud);
/// Reprograms the UART for 8N1, drops a pending byte and stores `owner`. For any owner but the
/// download, uart0_isr() takes the place of the console device's interrupt routine, so that input
/// can be read with uart0_getc() only. Prints what fails and returns 0.
int uart0_set_mode(uint32_t baud, uint32_t owner);
/// Masks the UART's level in the interrupt controller.
void uart0_int_disable();

/// Busy-waits until the transmitter is idle and sends the byte. 0, or -1 (nothing sent) after
/// 15,000,000 polls.
int uart0_putc(uint8_t byte);
/// Waits for a byte, without a time-out: sleeping between polls while the console owns the UART,
/// busy otherwise. Returns 0.
int uart0_getc(uint8_t *byte);

void uart0_isr(uint32_t unused);

/// Whether the terminal's carrier is off, or has gone off since the last call: whoever types now
/// may be someone else.
bool uart0_carrier_dropped();

// ---- UART1

/// Sets the UART up for 8N1; from then on each received byte goes to front_uart_rx_byte() at
/// interrupt level. Prints what fails and returns 0.
/// Where UART1's received bytes and the ends of its transmissions go: the front-panel link, unless
/// a test points them elsewhere.
struct uart1_client_ops {
    void (*rx_byte)(uint8_t byte);
    void (*tx_done)();
};
extern uart1_client_ops uart1_client;

int uart1_init(uint32_t baud);
void uart1_set_baud(uint32_t baud);

/// As uart0_putc(), with 2,000,000 polls.
int uart1_putc(uint8_t byte);
/// Busy-waits for a byte. 0, or -1 after 2,000,000 polls. Of use only without the interrupt.
int uart1_getc(uint8_t *byte);

// One packet is sent by these three calls in their order; one task at a time.

constexpr uint8_t UART1_TX_CAPACITY = 8;

/// Sets the packet's length in bytes; more than UART1_TX_CAPACITY is cut to that.
void uart1_tx_set_count(uint8_t count);
/// Copies that many bytes into the transmit buffer.
void uart1_tx_fill(const uint8_t *bytes);
/// Sends them by polling, and busy-waits 3 ms after each.
void uart1_tx_start();

void uart1_isr(uint32_t unused);
