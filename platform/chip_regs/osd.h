// The on-screen-display planes: their control registers in the video unit, the indirect address
// registers and the layout of a region's control block.
#pragma once

#include <cstdint>

constexpr uint32_t OSD_REG_CURSOR_CONTROL = 0x15A; ///< graphics plane (low half), cursor (high)
constexpr uint32_t OSD_CURSOR_SHOWN = 1u << 31;
constexpr uint32_t OSD_CURSOR_LOADED = 3u << 29;
constexpr uint32_t OSD_CURSOR_LOADING = 1u << 24;
constexpr uint32_t OSD_GRAPHICS_SHOWN = 1u << 15;
constexpr uint32_t OSD_GRAPHICS_LOADED = 3u << 13;
constexpr uint32_t OSD_GRAPHICS_LEVEL_ENABLE = 1u << 11;
constexpr uint32_t OSD_GRAPHICS_LOADING = 1u << 8;
constexpr uint32_t OSD_GRAPHICS_LEVEL = 0xFF;

constexpr uint32_t OSD_REG_STILL_CONTROL = 0x15C; ///< "Still Bgnd Cntl"
constexpr uint32_t OSD_STILL_SHOWN = 1u << 31;
constexpr uint32_t OSD_STILL_LOADED = 1u << 30;
constexpr uint32_t OSD_STILL_LEVEL_ENABLE = 1u << 27;
constexpr uint32_t OSD_STILL_LOADING = 1u << 24;
constexpr unsigned OSD_STILL_LEVEL_SHIFT = 16;
constexpr uint32_t OSD_STILL_BIT15 = 1u << 15;

constexpr uint32_t OSD_REG_INDEX = 0x16D; ///< selects what OSD_REG_DATA reaches
constexpr uint32_t OSD_REG_DATA = 0x16E;
constexpr uint32_t OSD_REG_CURSOR_POSITION = 0x17A;

// Indexes of the indirect address registers.
constexpr uint32_t OSD_CURSOR_BLOCK = 0;
constexpr uint32_t OSD_CURSOR_PIXELS = 1;
constexpr uint32_t OSD_GRAPHICS_BLOCK = 4;
constexpr uint32_t OSD_GRAPHICS_PIXELS = 5;
constexpr uint32_t OSD_GRAPHICS_SECOND = 6;
constexpr uint32_t OSD_GRAPHICS_FOURTH = 7;
constexpr uint32_t OSD_STILL_BLOCK = 8;
constexpr uint32_t OSD_STILL_LUMA = 9;
constexpr uint32_t OSD_STILL_CHROMA = 10;
constexpr uint32_t OSD_STILL_FOURTH = 11;
constexpr uint32_t OSD_INDIRECT_COUNT = 12;

// Pixel formats (control block byte 2, low 6 bits).
constexpr uint8_t OSD_FORMAT_RGB8 = 0;    ///< 8 bits per pixel, palette colours R, G, B
constexpr uint8_t OSD_FORMAT_CURSOR = 2;  ///< 4 bits per pixel, high nibble left, R, G, B
constexpr uint8_t OSD_FORMAT_YCBCR8 = 32; ///< 8 bits per pixel, palette colours Y, Cb, Cr
constexpr uint8_t OSD_FORMAT_STILL = 48;  ///< luma bytes, and Cb/Cr byte pairs per two pixels
constexpr uint8_t OSD_FORMAT_MASK = 0x3F;

// The control block: big-endian, a 32-byte header, then the palette of 4-byte entries (alpha and
// three colour bytes); the 16-bit fields from offset 4 hold 13-bit values.
constexpr uint32_t OSD_BLOCK_FORMAT = 2;
constexpr uint32_t OSD_BLOCK_STRIDE = 4; ///< in pixels
constexpr uint32_t OSD_BLOCK_LINES = 6;
constexpr uint32_t OSD_BLOCK_X = 8;
constexpr uint32_t OSD_BLOCK_Y = 10;
constexpr uint32_t OSD_BLOCK_WIDTH = 12;
constexpr uint32_t OSD_BLOCK_HEIGHT = 14;
constexpr uint32_t OSD_BLOCK_FIELD = 0x1FFF;
constexpr uint32_t OSD_BLOCK_PALETTE = 32;
constexpr uint32_t OSD_BLOCK_CURSOR_ATTRIBUTES = 96; ///< three 4-byte words after 16 entries
constexpr uint32_t OSD_BLOCK_HEADER_BYTES = 32;
