// The video decoder's device-control registers (0x140-0x17F), its commands and its events.
#pragma once

#include <cstdint>

constexpr uint32_t VID_DCR_FIRST = 0x140;
constexpr uint32_t VID_DCR_COUNT = 0x40;

constexpr uint32_t VID_REG_CONTROL = 0x140;     ///< "Video Control"
constexpr uint32_t VID_CONTROL_RUN = 0x3;       ///< both decoding run bits
constexpr uint32_t VID_CONTROL_PLANE = 0x8;     ///< video plane shown
constexpr uint32_t VID_CONTROL_FREE_RUN = 0x10; ///< A/V sync off: pictures at the frame rate
constexpr uint32_t VID_CONTROL_PLAYBACK = 0x20;
constexpr uint32_t VID_CONTROL_CLIP = 0x800;

constexpr uint32_t VID_REG_MODE = 0x141;
constexpr uint32_t VID_REG_STC_HIGH = 0x142; ///< bits 32-1 of the 90 kHz clock
constexpr uint32_t VID_REG_STC_LOW = 0x143;  ///< bit 0 in VID_CLOCK_BIT0
constexpr uint32_t VID_REG_PTS_HIGH = 0x144;
constexpr uint32_t VID_REG_PTS_LOW = 0x145;
constexpr uint32_t VID_CLOCK_BIT0 = 0x200;
constexpr uint32_t VID_REG_FIFO_DATA = 0x146; ///< low 16 bits move as the decoder takes data
constexpr uint32_t VID_REG_FIFO_STATUS = 0x147;
constexpr uint32_t VID_REG_COMMAND = 0x148; ///< write-only: number << 1 | flag
constexpr uint32_t VID_REG_COMMAND_DATA = 0x149;
constexpr uint32_t VID_REG_COMMAND_STATUS = 0x14A;
constexpr uint32_t VID_COMMAND_BUSY = 0x1;
constexpr uint32_t VID_REG_COMMAND_ADDRESS = 0x14B;
constexpr uint32_t VID_REG_ISTORE_ADDRESS = 0x14C;
constexpr uint32_t VID_REG_ISTORE_DATA = 0x14D;
constexpr uint32_t VID_ISTORE_RESET_ADDRESS = 0x8200; ///< written as part of a rate-buffer reset

constexpr uint32_t VID_REG_DISPLAY_CONTROL = 0x151;
constexpr uint32_t VID_DISPLAY_SHOWN = 0xFF000000; ///< top byte: 0xFF shown, 0 blanked
constexpr uint32_t VID_REG_INT_STAT = 0x152;       ///< read-only; a read clears it
constexpr uint32_t VID_REG_INT_MASK = 0x153;

constexpr uint32_t VID_REG_DISPLAY_MODE = 0x154;
constexpr uint32_t VID_MODE_16_9 = 0x1;
constexpr uint32_t VID_MODE_LETTERBOX = 0x2;
constexpr uint32_t VID_MODE_WINDOW = 0xC; ///< both bits: scaled video window
constexpr uint32_t VID_MODE_HOLD = 0x30;  ///< both bits: the displayed picture is held
constexpr uint32_t VID_MODE_PAL = 0x400;
constexpr unsigned VID_MODE_BACKGROUND_Y_SHIFT = 24;
constexpr unsigned VID_MODE_BACKGROUND_CR_SHIFT = 20; ///< 4 bits
constexpr unsigned VID_MODE_BACKGROUND_CB_SHIFT = 16; ///< 4 bits

constexpr uint32_t VID_REG_TRANSP_DELAY = 0x155;
constexpr uint32_t VID_REG_VBI_CONTROL = 0x156;
constexpr uint32_t VID_VBI_LINES = 0x1F;         ///< VBI lines the decoder reserved per field
constexpr uint32_t VID_VBI_FIELD_SELECT = 0x100; ///< which field's TTX Control a write sets
constexpr uint32_t VID_REG_TTX_CONTROL = 0x157;  ///< per field: bit i sends buffer line i
constexpr uint32_t VID_FIRST_VBI_LINE = 0xFF;    ///< in Transp Delay: the first line sent
constexpr uint32_t VID_VBI_LAST_LINE = 22;       ///< of a PAL field's blanking interval
constexpr uint32_t VID_VBI_LINE_BYTES = 48;      ///< 0xAA 0xAA, framing code, 42 bytes, 3 zero
constexpr uint32_t VID_VBI_FIELD_BYTES_PER_LINE = 1440;
constexpr uint32_t VID_REG_DISPLAY_BORDER = 0x158;
constexpr uint32_t VID_REG_RB_THRESHOLD = 0x15B;
constexpr uint32_t VID_REG_PTS_DELTA = 0x15E;
constexpr uint32_t VID_REG_PTS_CONTROL = 0x15F;
constexpr uint32_t VID_REG_ISTORE_PROTECT = 0x165; ///< "I-Store W-Prot"
constexpr uint32_t VID_REG_CLIP_QUEUE_ADDR = 0x167;
constexpr uint32_t VID_REG_CLIP_QUEUE_LEN = 0x168;
constexpr uint32_t VID_REG_USER_DATA_BASE = 0x16B; ///< decoder address / 128
constexpr uint32_t VID_REG_VBI_BASE = 0x16C;       ///< field 0 bits 16-30, field 1 bits 0-14, / 128
constexpr uint32_t VID_REG_MEM_ADDRESS = 0x170;
constexpr uint32_t VID_REG_MEM_DATA = 0x171;
constexpr uint32_t VID_REG_MEM_CONTROL = 0x172;
constexpr uint32_t VID_MEM_VBI_FIELD0 = 0x4;       ///< set by the VBI routine at field 0
constexpr uint32_t VID_REG_RATE_BUFF_BASE = 0x16F; ///< decoder address / 128
constexpr uint32_t VID_REG_CLIP_WORK_ADDR = 0x173; ///< read-only
constexpr uint32_t VID_REG_CLIP_WORK_LEN = 0x174;  ///< read-only
constexpr uint32_t VID_REG_SEGMENT0 = 0x175;       ///< to 0x178: two segment entries each
constexpr unsigned VID_SEGMENT_COUNT = 8;
constexpr uint32_t VID_SEGMENT_MEGABYTE = 0xFFF;    ///< physical address bits 20-31
constexpr unsigned VID_SEGMENT_SIZE_SHIFT = 12;     ///< 1 MB << code, codes above 4 invalid
constexpr uint32_t VID_REG_FRAME_BUFF_BASE = 0x179; ///< bits 0-14: decoder address / 128
constexpr uint32_t VID_REG_SCALE_SIZE = 0x17B;      ///< destination width << 16 | height
constexpr uint32_t VID_REG_CROP_SIZE = 0x17C;       ///< source width << 16 | height
constexpr uint32_t VID_REG_SCALE_BORDER = 0x17D;    ///< 0x40000000 | x << 16 | y
constexpr uint32_t VID_REG_CROP_OFFSET = 0x17E;     ///< 10-bit two's complement x << 16 | y
constexpr uint32_t VID_WINDOW_FIELD = 0x3FF;
constexpr uint32_t VID_REG_RATE_BUFF_SIZE = 0x17F; ///< bytes / 32

constexpr unsigned VID_MICROCODE_WORDS = 4096;

// Commands: the number, as the command word holds it shifted left by one.
constexpr uint32_t VID_CMD_PLAY = 0;
constexpr uint32_t VID_CMD_FREEZE = 2;
constexpr uint32_t VID_CMD_FAST_FORWARD = 3;
constexpr uint32_t VID_CMD_SLOW = 4;
constexpr uint32_t VID_CMD_STOP = 7;
constexpr uint32_t VID_CMD_RESET_RATE_BUFFER = 8;
constexpr uint32_t VID_CMD_DISPLAY_FORMAT = 9;
constexpr uint32_t VID_CMD_STILL_START = 10;
constexpr uint32_t VID_CMD_STILL_SHOW = 11;
constexpr uint32_t VID_CMD_STILL_DELETE = 12;
constexpr uint32_t VID_CMD_START_UP = 13;
constexpr uint32_t VID_CMD_CLIP = 14;
constexpr uint32_t VID_CMD_CONFIGURE = 16;
constexpr uint32_t VID_COMMAND_FLAG = 0x1;

// Events: bits of Interrupt Stat and Interrupt Mask.
constexpr uint32_t VID_EVENT_STILL_DONE = 0x80000000;
constexpr uint32_t VID_EVENT_STOP_DONE = 0x40000000;
constexpr uint32_t VID_EVENT_FIRST_PICTURE = 0x10000000;
constexpr uint32_t VID_EVENT_SYNC_CHECK = 0x08000000;
constexpr uint32_t VID_EVENT_DISPLAY_EXTENSION = 0x04000000;
constexpr uint32_t VID_EVENT_STARTED = 0x01000000;
constexpr uint32_t VID_EVENT_STARTED_ASSIST = 0x00008000;
constexpr uint32_t VID_EVENT_SEQUENCE = 0x00001000;
constexpr uint32_t VID_EVENT_PICTURE = 0x00000400;
constexpr uint32_t VID_EVENT_FIELD = 0x00000080; ///< once per field, 20 ms at PAL
constexpr uint32_t VID_EVENT_PTS_FAR = 0x00000008;
constexpr uint32_t VID_EVENT_PLAYBACK = 0x00000004;

// Bytes of the user-data area that the decoder writes.
constexpr uint32_t VID_USER_STILL_SIZE = 0x100;     ///< a placed picture's width << 16 | height
constexpr uint32_t VID_USER_STILL_POSITION = 0x104; ///< and its x << 16 | y
constexpr uint32_t VID_USER_PTS = 0x180;    ///< 0x181-0x185: the shown picture's PTS, PES layout
constexpr uint32_t VID_USER_ASPECT = 0x1F5; ///< the word read here: aspect code in bits 24-27
constexpr uint32_t VID_USER_HEIGHT = 0x1F6; ///< the word read here: height in bits 20-29
constexpr uint32_t VID_USER_DATA_BYTES = 0x200;
