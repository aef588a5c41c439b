// Register map of the chip's two UARTs, shared by their driver and the kernel's console device.
#pragma once

#include <cstdint>

constexpr uint32_t UART0_BASE = 0xC0040000;
constexpr uint32_t UART1_BASE = 0xC0000000;
constexpr int UART0_INT_LEVEL = 20;
constexpr int UART1_INT_LEVEL = 21;

// Byte registers, as offsets from a base.
constexpr uint32_t UART_DATA = 0;         ///< receive buffer (read), transmit holding (write)
constexpr uint32_t UART_DIVISOR_LOW = 0;  ///< while UART_LCR_DIVISOR_LATCH is set
constexpr uint32_t UART_IER = 1;          ///< interrupt enable
constexpr uint32_t UART_DIVISOR_HIGH = 1; ///< while UART_LCR_DIVISOR_LATCH is set
constexpr uint32_t UART_IIR = 2;          ///< interrupt identification (read)
constexpr uint32_t UART_FCR = 2;          ///< FIFO control (write)
constexpr uint32_t UART_LCR = 3;          ///< line control
constexpr uint32_t UART_MCR = 4;          ///< modem control
constexpr uint32_t UART_LSR = 5;          ///< line status
constexpr uint32_t UART_MSR = 6;          ///< modem status
constexpr uint32_t UART_SCRATCH = 7;

constexpr uint8_t UART_IER_RECEIVE = 0x01;
constexpr uint8_t UART_IER_TRANSMIT = 0x02;
constexpr uint8_t UART_IER_LINE_STATUS = 0x04;

constexpr uint8_t UART_IIR_NONE = 0x01;
constexpr uint8_t UART_IIR_TRANSMIT = 0x02;
constexpr uint8_t UART_IIR_RECEIVE = 0x04;
constexpr uint8_t UART_IIR_LINE_STATUS = 0x06;
constexpr uint8_t UART_IIR_TIMEOUT = 0x0C;

constexpr uint8_t UART_FCR_ENABLE = 0x01;

constexpr uint8_t UART_LCR_WORD_LENGTH = 0x03; ///< data bits - 5
constexpr uint8_t UART_LCR_TWO_STOP_BITS = 0x04;
constexpr uint8_t UART_LCR_PARITY = 0x08;
constexpr uint8_t UART_LCR_DIVISOR_LATCH = 0x80;
constexpr uint8_t UART_LCR_8N1 = 0x03;

constexpr uint8_t UART_MSR_CARRIER_CHANGED = 0x08; ///< since the last read of the register
constexpr uint8_t UART_MSR_CARRIER = 0x80;

constexpr uint8_t UART_LSR_DATA_READY = 0x01;
constexpr uint8_t UART_LSR_OVERRUN = 0x02;
constexpr uint8_t UART_LSR_HOLDING_EMPTY = 0x20;
constexpr uint8_t UART_LSR_TRANSMITTER_EMPTY = 0x40;
