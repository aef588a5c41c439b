// The USB device controller on the external bus: its two ports and its command set.
//
// A command byte goes to the command port with the A0 line (GPIO output 6) high; the command's
// data phase follows on the data port with A0 low. Every access is a 16-bit cycle whose low byte
// carries the byte. The controller's interrupt line reaches GPIO input 3 and interrupt level 30.
#pragma once

#include <cstdint>

constexpr uint32_t USB_DATA_PORT = 0xF5000000;
constexpr uint32_t USB_COMMAND_PORT = 0xF5000002;
constexpr uint32_t USB_PORT_SPAN = 4;

constexpr unsigned USB_INT_LEVEL = 30;
constexpr unsigned USB_A0_PIN = 6;
constexpr unsigned USB_INTERRUPT_PIN = 3;

// ---- Endpoint indices

constexpr uint8_t USB_EP_CONTROL_OUT = 0;
constexpr uint8_t USB_EP_CONTROL_IN = 1;
constexpr uint8_t USB_EP1_OUT = 2;
constexpr uint8_t USB_EP1_IN = 3;
constexpr uint8_t USB_EP_MAIN_OUT = 4;
constexpr uint8_t USB_EP_MAIN_IN = 5;
constexpr uint8_t USB_EP_COUNT = 6;

/// Packet sizes: the control endpoint and endpoint 1 take 16 bytes, endpoint 2 (main) 64.
constexpr uint8_t USB_CONTROL_PACKET = 16;
constexpr uint8_t USB_EP1_PACKET = 16;
constexpr uint8_t USB_MAIN_PACKET = 64;

// ---- Commands

constexpr uint8_t USB_CMD_SET_ADDRESS = 0xD0;    ///< write 1: address bits 0-6, bit 7 enable
constexpr uint8_t USB_CMD_SET_EP_ENABLE = 0xD8;  ///< write 1: bit 0 enables endpoints 1 and 2
constexpr uint8_t USB_CMD_SET_MODE = 0xF3;       ///< write 2: configuration, clock division
constexpr uint8_t USB_CMD_SET_DMA = 0xFB;        ///< write 1, or read 1 back
constexpr uint8_t USB_CMD_READ_INT = 0xF4;       ///< read 2, low byte first
constexpr uint8_t USB_CMD_SELECT_EP = 0x00;      ///< + endpoint; read 1
constexpr uint8_t USB_CMD_LAST_STATUS = 0x40;    ///< + endpoint; read 1, clears its interrupt
constexpr uint8_t USB_CMD_SET_EP_STATUS = 0x40;  ///< + endpoint; write 1: bit 0 stall
constexpr uint8_t USB_CMD_READ_EP_STATUS = 0x80; ///< + endpoint; read 1
constexpr uint8_t USB_CMD_BUFFER = 0xF0;         ///< read or write: reserved byte, count, bytes
constexpr uint8_t USB_CMD_ACK_SETUP = 0xF1;
constexpr uint8_t USB_CMD_CLEAR_BUFFER = 0xF2;
constexpr uint8_t USB_CMD_VALIDATE_BUFFER = 0xFA;
constexpr uint8_t USB_CMD_SEND_RESUME = 0xF6;
constexpr uint8_t USB_CMD_READ_FRAME = 0xF5; ///< read 2, low byte first

// ---- Interrupt register bits

constexpr uint16_t USB_INT_CONTROL_OUT = 0x0001;
constexpr uint16_t USB_INT_CONTROL_IN = 0x0002;
constexpr uint16_t USB_INT_EP1_OUT = 0x0004;
constexpr uint16_t USB_INT_EP1_IN = 0x0008;
constexpr uint16_t USB_INT_MAIN_OUT = 0x0010;
constexpr uint16_t USB_INT_MAIN_IN = 0x0020;
constexpr uint16_t USB_INT_BUS_RESET = 0x0040; ///< bits 6-8 clear when the register is read
constexpr uint16_t USB_INT_SUSPEND = 0x0080;
constexpr uint16_t USB_INT_DMA_EOT = 0x0100;

// ---- Select Endpoint bits

constexpr uint8_t USB_SELECT_FULL = 0x01;
constexpr uint8_t USB_SELECT_STALLED = 0x02;

// ---- Read Last Transaction Status bits

constexpr uint8_t USB_LAST_SUCCESS = 0x01;
constexpr uint8_t USB_LAST_SETUP = 0x20;
constexpr uint8_t USB_LAST_DATA1 = 0x40;
constexpr uint8_t USB_LAST_NOT_READ = 0x80; ///< a status was overwritten before it was read

// ---- Read Endpoint Status bits

constexpr uint8_t USB_EP_STATUS_SETUP = 0x04;
constexpr uint8_t USB_EP_STATUS_BUFFER0 = 0x20;
constexpr uint8_t USB_EP_STATUS_BUFFER1 = 0x40;
constexpr uint8_t USB_EP_STATUS_STALLED = 0x80;

// ---- Set Mode

constexpr uint8_t USB_MODE_SOFT_CONNECT = 0x10; ///< in the configuration byte
constexpr uint8_t USB_MODE_CONNECT_CONFIG = 0x16;
constexpr uint8_t USB_MODE_CONNECT_CLOCK = 0x43; ///< 12 MHz clock output
constexpr uint8_t USB_MODE_CLOCK_4MHZ = 0x4B;
constexpr uint8_t USB_MODE_DISCONNECT_CONFIG = 0x0E;
constexpr uint8_t USB_MODE_DISCONNECT_CLOCK = 0x0B;
