// The audio decoder's device-control registers (0x1A0-0x1BF), their fields and its events.
#pragma once

#include <cstdint>

constexpr uint32_t AUD_DCR_FIRST = 0x1A0;
constexpr uint32_t AUD_DCR_COUNT = 0x20;

constexpr uint32_t AUD_REG_CONTROL0 = 0x1A0; ///< "Audio Control 0"
constexpr uint32_t AUD_CTL0_TYPE = 0x3;      ///< input: 3 MPEG, 2 PES, 1 ES
constexpr uint32_t AUD_CTL0_TYPE_MPEG = 3;
constexpr uint32_t AUD_CTL0_TYPE_PES = 2;
constexpr uint32_t AUD_CTL0_TYPE_ES = 1;
constexpr uint32_t AUD_CTL0_DOWNLOAD = 0x8;  ///< instruction download under way
constexpr uint32_t AUD_CTL0_LOADED = 0x40;   ///< set after a download
constexpr uint32_t AUD_CTL0_CLIP = 0x80;     ///< input from the clip queue
constexpr uint32_t AUD_CTL0_PLAY = 0x100;    ///< decoding on
constexpr uint32_t AUD_CTL0_SYNC = 0x200;    ///< frames wait for the STC to reach their PTS
constexpr uint32_t AUD_CTL0_PCM_MIX = 0x800; ///< queue 2 mixed into the output
constexpr uint32_t AUD_CTL0_INIT = 0x444;    ///< OR-ed with the type code at initialisation
constexpr uint32_t AUD_CTL0_INIT_CLIP = 0x4C4;

constexpr uint32_t AUD_REG_CONTROL1 = 0x1A1; ///< "Audio Control 1"
constexpr uint32_t AUD_CTL1_INIT = 0x11;
constexpr uint32_t AUD_CTL1_MUTE = 0x400;
constexpr uint32_t AUD_CTL1_LEFT_ONLY = 0x2000;
constexpr uint32_t AUD_CTL1_RIGHT_ONLY = 0x4000;
constexpr uint32_t AUD_CTL1_CHANNELS = 0x6000;

constexpr uint32_t AUD_REG_CONTROL2 = 0x1A2; ///< "Audio Control 2"
constexpr uint32_t AUD_CTL2_BASE_AC3 = 0x800;
constexpr uint32_t AUD_CTL2_BASE_MPEG = 0x1; ///< MPEG and MP3
constexpr uint32_t AUD_CTL2_BASE_PCM = 0x3;
constexpr uint32_t AUD_CTL2_INIT = 0x10;
constexpr uint32_t AUD_CTL2_MUTE = 0x4000; ///< output off (mute and stop)
constexpr uint32_t AUD_CTL2_PAUSE = 0x8000;

constexpr uint32_t AUD_REG_RESET = 0x1A3;    ///< written 0 by the error recovery
constexpr uint32_t AUD_REG_INT_STAT = 0x1A4; ///< "Interrupt Stat": a read clears the event bits
constexpr uint32_t AUD_REG_INT_MASK = 0x1A5; ///< "Interrupt Mask"
constexpr uint32_t AUD_REG_DECODER_STATUS = 0x1A6; ///< "Decoder Status"
constexpr uint32_t AUD_STATUS_CLOCK_ACCESS = 0x2;  ///< an STC or PTS access is under way
constexpr uint32_t AUD_STATUS_HIGH = 0x8000;
constexpr uint32_t AUD_REG_STC = 0x1A7;            ///< "STC": three 16-bit parts
constexpr uint32_t AUD_REG_CHANNEL_STATUS = 0x1A8; ///< "Channel Status": bits 7-6 the mode
constexpr uint32_t AUD_REG_PTS = 0x1AA;            ///< "PTS": as the STC
constexpr uint32_t AUD_REG_TONE = 0x1AB;           ///< "Tone Gen Cntrl"
constexpr uint32_t AUD_TONE_CODE = 0xFF;           ///< 45-92, the MIDI note
constexpr unsigned AUD_TONE_DURATION_SHIFT = 8;    ///< 5 bits, 0.1 s
constexpr uint32_t AUD_TONE_DURATION = 0x1F;
constexpr unsigned AUD_TONE_ATTENUATION_SHIFT = 16; ///< 3 bits, 7 the quietest
constexpr uint32_t AUD_TONE_ATTENUATION = 0x7;
constexpr uint32_t AUD_TONE_START = 0x80000; ///< reads 1 while a tone sounds
constexpr uint32_t AUD_TONE_FIRST_CODE = 45;
constexpr uint32_t AUD_TONE_LAST_CODE = 92;
constexpr uint32_t AUD_REG_QUEUE2_LENGTH = 0x1AC; ///< "Queued Len 2"
constexpr uint32_t AUD_REG_STREAM_ID = 0x1AE;     ///< "Stream ID": mask << 8 | id
constexpr uint32_t AUD_STREAM_ID_MPEG = 0xE0C0;   ///< streams 0xC0-0xDF
constexpr uint32_t AUD_STREAM_ID_AC3 = 0xFFBD;    ///< private stream 1
constexpr uint32_t AUD_REG_QUEUE_ADDRESS = 0x1AF; ///< "Queued Address"
constexpr uint32_t AUD_REG_DSP_STATUS = 0x1B0;    ///< "DSP Status"
constexpr uint32_t AUD_DSP_IDLE = 0x1;            ///< nothing is being played
constexpr uint32_t AUD_DSP_FRAMES = 0x2;          ///< valid frames arrive
constexpr uint32_t AUD_DSP_LOCKED = 0x4;          ///< locked to the stream
constexpr uint32_t AUD_REG_QUEUE_LENGTH = 0x1B1;  ///< "Queued Length"
constexpr uint32_t AUD_QUEUE_VALID = 0x80000000;  ///< cleared when the decoder takes the entry
constexpr uint32_t AUD_QUEUE_BUSY = 0x20000000;   ///< the decoder still works on queued data
constexpr uint32_t AUD_QUEUE_LENGTH = 0x00FFFFFF;
constexpr uint32_t AUD_REG_DSP_CONTROL = 0x1B2; ///< "DSP Control"
constexpr uint32_t AUD_REG_INST_DATA = 0x1B4;   ///< "Inst Data"
constexpr uint32_t AUD_REG_SEGMENT1 = 0x1B6;    ///< address >> 7
constexpr uint32_t AUD_REG_SEGMENT2 = 0x1B7;
constexpr uint32_t AUD_REG_ATTENUATION_FRONT = 0x1B9; ///< "Attenuation Fr": left << 8 | right
constexpr uint32_t AUD_REG_ATTENUATION_REAR = 0x1BA;
constexpr uint32_t AUD_REG_ATTENUATION_CENTRE = 0x1BB;
constexpr unsigned AUD_ATTENUATION_LEFT_SHIFT = 8;
constexpr uint32_t AUD_ATTENUATION_FIELD = 0x3F; ///< 0 full level, 63 silent
constexpr uint32_t AUD_REG_RB_FULLNESS = 0x1B8;  ///< "RB Fullness": clip bytes held, bits 15-8
constexpr uint32_t AUD_RB_FULLNESS = 0xFF00;
constexpr uint32_t AUD_REG_SEGMENT3 = 0x1BC;       ///< address >> 7 | rate buffer size << 28
constexpr uint32_t AUD_REG_OFFSET_ADDRESS = 0x1BD; ///< "Offset Address"
/// "Working Length": with RB Fullness's field, the clip bytes taken in and not yet heard.
constexpr uint32_t AUD_REG_WORKING_LENGTH = 0x1BE;
constexpr uint32_t AUD_WORKING_LENGTH = 0x1FFFFF;
constexpr uint32_t AUD_FRAME_HEADER_OFFSET =
    8; ///< in the 4 KB page (Offset Address & 63) of segment 1

// Events: bits of Interrupt Stat and Interrupt Mask.
constexpr uint32_t AUD_EVENT_LOCKED = 0x80000;   ///< DSP Status 0x4 came up
constexpr uint32_t AUD_EVENT_SYNC_LOST = 0x8000; ///< with AUD_EVENT_PTS_FAR
constexpr uint32_t AUD_EVENT_PTS_FAR = 0x4000;   ///< a PTS lies far off the STC
constexpr uint32_t AUD_EVENT_ERRORS = 0x2020;    ///< the decoder's error pattern; a state
constexpr uint32_t AUD_EVENT_QUEUE_END = 0x200;  ///< the queued data has been played; a state
constexpr uint32_t AUD_STATE_BITS = AUD_EVENT_ERRORS | AUD_EVENT_QUEUE_END;
