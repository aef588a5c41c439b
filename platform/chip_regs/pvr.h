// Register map of the PVR DMA, which reads memory into the transport input 3 (the PVR buffer) of
// the demultiplexers: device-control registers 0x2C0-0x2CE.
#pragma once

#include <cstdint>

constexpr int PVR_INT_LEVEL = 7;

/// Bit 0: the DMA engine is on; a start while it is off is refused.
constexpr uint32_t PVR_DCR_CONTROL = 0x2C0;
constexpr uint32_t PVR_CONTROL_ENABLE = 1u << 0;

/// Writing bit 0 starts a transfer of the words at the address. Reads 1 while one runs.
constexpr uint32_t PVR_DCR_START = 0x2C1;
constexpr uint32_t PVR_START_GO = 1u << 0;

/// The bus address of the next transfer, a multiple of 4.
constexpr uint32_t PVR_DCR_ADDRESS = 0x2C4;
/// The length of the next transfer in 32-bit words.
constexpr uint32_t PVR_DCR_WORD_COUNT = 0x2C7;

/// Bit 0: a transfer has ended (a read returns and clears it). Bit 7: that raises the interrupt.
constexpr uint32_t PVR_DCR_STATUS = 0x2CA;
constexpr uint32_t PVR_STATUS_DONE = 1u << 0;
constexpr uint32_t PVR_STATUS_INT_ENABLE = 1u << 7;

/// Bit 0: the PVR buffer's output to the demultiplexers runs; while it is clear a transfer waits.
constexpr uint32_t PVR_DCR_OUTPUT = 0x2CE;
constexpr uint32_t PVR_OUTPUT_ENABLE = 1u << 0;

constexpr uint32_t PVR_DCR_FIRST = PVR_DCR_CONTROL;
constexpr uint32_t PVR_DCR_COUNT = PVR_DCR_OUTPUT - PVR_DCR_CONTROL + 1;
