// The two video encoders, DENC0 and DENC1: their device-control registers.
#pragma once

#include <cstdint>

constexpr uint32_t DENC0_DCR_FIRST = 0x131; ///< to 0x13F
constexpr uint32_t DENC0_DCR_COUNT = 15;
constexpr uint32_t DENC1_DCR_FIRST = 0x2E1; ///< to 0x2F3; 0x2E1-0x2EF in DENC0's order
constexpr uint32_t DENC1_DCR_COUNT = 19;

// Offsets from an encoder's first register.
constexpr uint32_t DENC_CONTROL1 = 0x0;
constexpr uint32_t DENC_RESERVED1 = 0x1;
constexpr uint32_t DENC_CONTROL2 = 0x2;
constexpr uint32_t DENC_RESERVED2 = 0x3; ///< to DENC_RESERVED2 + 3
constexpr uint32_t DENC_CC_DATA = 0x7;
constexpr uint32_t DENC_CC_CONTROL = 0x8;
constexpr uint32_t DENC_TTX_REQUEST = 0x9;    ///< DENC0 only
constexpr unsigned DENC_TTX_FIELD_SHIFT = 28; ///< bits 28-30: the field being sent (bit 28 parity)
constexpr uint32_t DENC_TTX_ODD = 0xA;
constexpr uint32_t DENC_TTX_EVEN = 0xB;
constexpr uint32_t DENC_RGB_LEVEL = 0xC;
constexpr uint32_t DENC_VIDEO_LEVEL = 0xD;
constexpr uint32_t DENC_VIDEO_SCALE = 0xE; ///< bits 0-19: the level word
constexpr uint32_t DENC_VIDEO_SCALE_LEVEL = 0xFFFFF;
constexpr uint32_t DENC1_REG_SYNCLOCK = 0x2F0;
constexpr uint32_t DENC1_REG_SECAM1 = 0x2F1;
constexpr uint32_t DENC1_REG_SECAM2 = 0x2F2;
constexpr uint32_t DENC1_REG_MUX = 0x2F3;

// "Control 1"
constexpr unsigned DENC_CONTROL1_STANDARD_SHIFT = 24; ///< 4 bits: 0 NTSC (480 lines), else 576
constexpr uint32_t DENC_CONTROL1_STANDARD = 0xF;
constexpr uint32_t DENC_CONTROL1_SOURCE_SET = 1u << 20; ///< written with a source choice
constexpr uint32_t DENC_CONTROL1_BITS_18_19 = 3u << 18;
constexpr uint32_t DENC_CONTROL1_POWER_DOWN = 0x3F00; ///< one bit per output
constexpr unsigned DENC_CONTROL1_SOURCE_SHIFT = 4;    ///< 4 bits: what the encoder sends
constexpr uint32_t DENC_CONTROL1_SOURCE = 0xF;
constexpr uint32_t DENC_SOURCE_COLOUR_BARS = 2;
constexpr uint32_t DENC_SOURCE_PICTURE = 4;

// "Control 2"
constexpr uint32_t DENC_CONTROL2_NTSC = 0xC0;
