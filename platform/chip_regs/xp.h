// Register map of the chip's three transport demultiplexer cores. Each core has three
// device-control registers: an address, the data of the internal register at that address, and the
// core's interrupt status. The internal registers are 32 bits wide.
#pragma once

#include <cstdint>

/// The first of each core's three device-control registers.
constexpr uint32_t XP_DCR_BASE_0 = 0x180;
constexpr uint32_t XP_DCR_BASE_1 = 0x190;
constexpr uint32_t XP_DCR_BASE_2 = 0x2D0;
constexpr uint32_t XP_DCR_ADDRESS = 0;
constexpr uint32_t XP_DCR_DATA = 1;
constexpr uint32_t XP_DCR_INT_STATUS = 2; ///< write 1 to clear
constexpr uint32_t XP_DCR_COUNT = 3;

/// The level of the interrupt controller that the three cores share.
constexpr int XP_INT_LEVEL = 1;

// ---- Transport input

constexpr uint32_t XP_REG_INPUT_CONFIG = 0x0000;
constexpr uint32_t XP_INPUT_CONFIG_PCR_ENABLE = 1u << 18;
constexpr unsigned XP_INPUT_CONFIG_SYNC_DROP_SHIFT = 4; ///< sync bytes missed before sync is lost
constexpr uint32_t XP_INPUT_CONFIG_SYNC_DROP_MASK = 3;

constexpr uint32_t XP_REG_CONTROL = 0x0001;
constexpr uint32_t XP_CONTROL_RESET = 1u << 0; ///< reads as set until the reset has finished
constexpr uint32_t XP_CONTROL_SYNC_ENABLE = 1u << 3;

constexpr uint32_t XP_REG_FRONTEND_STATUS = 0x0002; ///< write 1 to clear
constexpr uint32_t XP_REG_FRONTEND_MASK = 0x0003;
constexpr uint32_t XP_FRONTEND_EVENTS = 0x7F3F;

// The bits of the front-end status.
constexpr uint32_t XP_FRONTEND_FIRST_PCR = 1u << 14;
constexpr uint32_t XP_FRONTEND_MULTIPLE_MATCHES = 1u << 12;
constexpr uint32_t XP_FRONTEND_QUEUE_OVERFLOW = 1u << 11;
constexpr uint32_t XP_FRONTEND_AUDIO_OVERFLOW = 1u << 10; ///< the audio path lost a packet
constexpr uint32_t XP_FRONTEND_VIDEO_OVERFLOW = 1u << 9;  ///< likewise for video
constexpr uint32_t XP_FRONTEND_STREAM_ERROR = 1u << 8;
constexpr uint32_t XP_FRONTEND_MISSING_SYNC = 1u << 4;
constexpr uint32_t XP_FRONTEND_HEADER_ERROR = 1u << 3;
constexpr uint32_t XP_FRONTEND_SYNC_LOST = 1u << 1;
constexpr uint32_t XP_FRONTEND_SYNC_LOCKED = 1u << 0;

constexpr uint32_t XP_REG_INPUT_SELECT = 0x0006;

// ---- Clock recovery (core 0). A high word holds bits 32-1 of the 90 kHz base; a low word holds
// its bit 0 in bit 9 and the 27 MHz extension in bits 0-8.

constexpr unsigned XP_PCR_LOW_BASE_BIT_0_SHIFT = 9;
constexpr uint32_t XP_PCR_LOW_EXTENSION_MASK = 0x1FF;

constexpr uint32_t XP_REG_PCR_HIGH = 0x0010;
constexpr uint32_t XP_REG_PCR_LOW = 0x0011;
constexpr uint32_t XP_REG_LATCHED_STC_HIGH = 0x0012;
constexpr uint32_t XP_REG_LATCHED_STC_LOW = 0x0013;
constexpr uint32_t XP_REG_STC_HIGH = 0x0014;
constexpr uint32_t XP_REG_CLOCK_CONTROL = 0x0016; ///< 12-bit two's complement
constexpr uint32_t XP_REG_CLOCK_LOCK = 0x0017;
constexpr uint32_t XP_CLOCK_LOCKED = 0x100;
constexpr uint32_t XP_REG_PCR_DIFFERENCE = 0x0018;
constexpr uint32_t XP_PCR_DIFFERENCE_MAGNITUDE = 0x3FFFF;
constexpr uint32_t XP_PCR_DIFFERENCE_INVALID = 1u << 19;
constexpr uint32_t XP_REG_PCR_PID = 0x01FF;

// ---- PID registers

constexpr uint32_t XP_REG_CHANNEL_PID = 0x0100; ///< + channel
constexpr uint32_t XP_REG_VIDEO_PID = 0x01F0;
constexpr uint32_t XP_REG_AUDIO_PID = 0x01F1;
constexpr unsigned XP_PID_KEY_SHIFT = 13;
constexpr uint32_t XP_PID_KEY_MASK = 7;
constexpr uint32_t XP_PID_DESCRAMBLE_MODE = 1u << 16;
constexpr uint32_t XP_PID_DESCRAMBLE = 1u << 17;

// ---- Unloader

constexpr uint32_t XP_REG_UNLOAD_CONFIG = 0x1000;
constexpr uint32_t XP_UNLOAD_CONFIG_HOLD_DECODERS = 3u << 14;
constexpr uint32_t XP_UNLOAD_CONFIG_MATCH_WORD_ENABLE = 1u << 9;
constexpr uint32_t XP_UNLOAD_CONFIG_SECTION_ALIGNMENT = 1u << 8;
constexpr uint32_t XP_REG_THRESHOLDS = 0x1002;
constexpr uint32_t XP_REG_QUEUE_WINDOW = 0x1020;
constexpr uint32_t XP_REG_BUCKET_1 = 0x1021;
constexpr uint32_t XP_REG_BUCKET_2 = 0x1027;
constexpr uint32_t XP_REG_FILTER_CHANGE = 0x1026;  ///< by xp_channel_bit()
constexpr uint32_t XP_REG_CHANNEL_CONFIG = 0x2200; ///< + 2 * channel: word A, then word B
constexpr uint32_t XP_REG_FILTER_BLOCK = 0x2300;   ///< + 4 * block
constexpr uint32_t XP_REG_KEY = 0x2500;            ///< + 8 * slot + 2 * pair
constexpr uint32_t XP_REG_QUEUE_POINTERS = 0x2800; ///< + 4 * queue + 1, 2 or 3
constexpr uint32_t XP_CHANNEL_CONFIG_STRIDE = 2;
constexpr uint32_t XP_FILTER_BLOCK_STRIDE = 4;
constexpr uint32_t XP_QUEUE_POINTERS_STRIDE = 4;
constexpr uint32_t XP_QUEUE_WRITE_POSITION = 3; ///< of a queue's pointers

// Strobes, by xp_channel_bit(); the second of each is for channels above 31.
constexpr uint32_t XP_REG_DISABLE = 0x1024;
constexpr uint32_t XP_REG_DISABLE_2 = 0x1030;
constexpr uint32_t XP_REG_QUEUE_RESET = 0x1025;
constexpr uint32_t XP_REG_QUEUE_RESET_2 = 0x1031;

/// The top bits of a queue's addresses, which the queue registers leave out.
constexpr uint32_t XP_WINDOW_MASK = 0xFF000000;
constexpr uint32_t XP_QUEUE_PAGE_BYTES = 4096;
constexpr uint32_t XP_READ_LIMIT_STEP_BYTES = 256;

// ---- Interrupts. Status registers are cleared by writing ones.

constexpr uint32_t XP_REG_CORE_MASK = 0x1003;
constexpr uint32_t XP_REG_CHANNEL_EVENT_MASK = 0x1005;
constexpr uint32_t XP_REG_CHANNEL_PENDING = 0x1010;    ///< by xp_channel_bit()
constexpr uint32_t XP_REG_CHANNEL_INT_ENABLE = 0x1011; ///< by xp_channel_bit()
constexpr uint32_t XP_REG_CHANNEL_PENDING_2 = 0x1016;
constexpr uint32_t XP_REG_CHANNEL_INT_ENABLE_2 = 0x1017;
constexpr uint32_t XP_REG_SOURCE_32_STATUS = 0x1012;
constexpr uint32_t XP_REG_SOURCE_32_MASK = 0x1013;
constexpr uint32_t XP_REG_SOURCE_33_STATUS = 0x1014;
constexpr uint32_t XP_REG_SOURCE_33_MASK = 0x1015;
constexpr uint32_t XP_REG_CHANNEL_STATUS = 0x2600; ///< + channel

// The bits of a core's interrupt status.
constexpr uint32_t XP_CORE_EVENT_FRONTEND = 0x80000000;
constexpr uint32_t XP_CORE_EVENT_CHANNEL = 0x40000000;
constexpr uint32_t XP_CORE_EVENT_SOURCE_32 = 0x20000000;
constexpr uint32_t XP_CORE_EVENT_SOURCE_33 = 0x10000000;
constexpr uint32_t XP_CORE_EVENT_STC_LOADED = 0x04000000; ///< a PCR set the system time clock
constexpr uint32_t XP_CORE_EVENT_PCR = 0x02000000;
constexpr uint32_t XP_CORE_EVENT_AUDIO_CHANGED = 0x00200000; ///< the audio PID register was written
constexpr uint32_t XP_CORE_EVENT_VIDEO_CHANGED = 0x00100000; ///< likewise for video
constexpr uint32_t XP_CORE_EVENT_CORE_2 = 0x00000002;
constexpr uint32_t XP_CORE_EVENT_CORE_1 = 0x00000001;

// The bits of a channel's status.
constexpr uint32_t XP_CHANNEL_EVENT_READ_LIMIT = 0x8000; ///< the core has stopped the channel
constexpr uint32_t XP_CHANNEL_EVENT_DATA = 0x4000;

/// A channel's bit in the registers that have one for each.
constexpr uint32_t xp_channel_bit(unsigned channel)
{
    return 0x80000000u >> channel % 32;
}
