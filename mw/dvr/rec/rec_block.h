// The recording stream block: a recording file is a run of 33,280-byte blocks, each a header
// sector and 64 sectors of transport stream; six blocks make a group of exactly 1,024 packets, the
// sixth carrying 56 data sectors and 8 of filler (0xFF).
//
// The header sector (big-endian) lets a reader find block boundaries, the PIDs valid for the
// block, whether its data are scrambled, and map time to position. The writer keeps one header
// buffer per recording (the open file's sector buffer) and calls these as it begins each block.
#pragma once

#include <cstdint>

constexpr uint32_t REC_SECTOR_BYTES = 512;
constexpr uint32_t REC_BLOCK_SECTORS = 65;
constexpr uint32_t REC_BLOCK_DATA_SECTORS = 64;
constexpr uint32_t REC_BLOCK_BYTES = REC_BLOCK_SECTORS * REC_SECTOR_BYTES;
constexpr uint32_t REC_GROUP_BLOCKS = 6;
constexpr uint32_t REC_SIXTH_DATA_SECTORS = 56;
constexpr uint32_t REC_FILLER_SECTORS = 8;
constexpr uint32_t REC_GROUP_PACKETS = 1024;
/// Milliseconds of one time mark.
constexpr uint32_t REC_MARK_MS = 500;

// ---- The block header
constexpr uint32_t RB_MAGIC = 0; ///< 8 bytes
constexpr char REC_BLOCK_MAGIC[8] = {'[', 'M', 'U', 'R', 'A', 'X', ' ', 'A'};
constexpr uint32_t RB_HEADER_LENGTH = 8;
constexpr uint32_t RB_DATA_BYTES = 16;             ///< 0x8000, or 0x7000 in a group's sixth block
constexpr uint32_t RB_DURATION = 24;               ///< ms recorded when the block was begun
constexpr uint32_t RB_PREVIOUS = 28;               ///< start sector of the previous block
constexpr uint32_t RB_START = 32;                  ///< this block's start sector
constexpr uint32_t RB_NEXT_DATA = 36;              ///< start + 66
constexpr uint32_t RB_PREVIOUS_TIME_MARK = 40;     ///< 500 ms units
constexpr uint32_t RB_PREVIOUS_POSITION_MARK = 44; ///< sectors
constexpr uint32_t RB_TIME_MARK = 48;
constexpr uint32_t RB_POSITION_MARK = 52;
constexpr uint32_t RB_SEQUENCE = 56; ///< 1 in the first block of a recording
constexpr uint32_t RB_SCRAMBLED = 60;
// The PID record, 64 to 171.
constexpr uint32_t RB_AUDIO_COUNT = 64;
constexpr uint32_t RB_AC3_COUNT = 66;
constexpr uint32_t RB_AUDIO_PIDS = 68;
constexpr uint32_t RB_AUDIO_LEFT = 78;
constexpr uint32_t RB_AUDIO_RIGHT = 83;
constexpr uint32_t RB_AC3_PIDS = 88;
constexpr uint32_t RB_AC3_LEFT = 94;
constexpr uint32_t RB_AC3_RIGHT = 97;
constexpr uint32_t RB_TTX_COUNT = 100;
constexpr uint32_t RB_TTX_PID = 102;
constexpr uint32_t RB_TTX_MAGAZINE = 104;
constexpr uint32_t RB_TTX_PAGE = 108;
constexpr uint32_t RB_TTX_LANGUAGE = 112;
constexpr uint32_t RB_SUBTITLE_COUNT = 116;
constexpr uint32_t RB_SUBTITLE_PIDS = 118;
constexpr uint32_t RB_SUBTITLE_TYPE = 126;
constexpr uint32_t RB_SUBTITLE_LANGUAGE = 130;
constexpr uint32_t RB_SUBTITLE_COMPOSITION = 134;
constexpr uint32_t RB_SUBTITLE_ANCILLARY = 142;
constexpr uint32_t RB_VIDEO_PID = 164;
constexpr uint32_t RB_PCR_PID = 166;
constexpr uint32_t RB_PID_CHANGES = 168; ///< applied PMT version changes
constexpr uint32_t RB_PID_MARK = 170;
constexpr uint16_t REC_PID_RECORD_MARK = 0x1234;

/// The writer's time and position marks.
struct rec_block_marks {
    uint32_t time_mark;     ///< duration / 500 when it last changed
    uint32_t position_mark; ///< start sector of the first block begun in that step
    uint32_t duration_ms;   ///< the latest block's recorded duration
};

/// Block n's data bytes.
constexpr uint32_t rec_block_data_bytes(uint32_t block)
{
    return block % REC_GROUP_BLOCKS == REC_GROUP_BLOCKS - 1 ? 0x7000 : 0x8000;
}

/// The magic and the header length, when the writer starts.
void rec_block_header_init(uint8_t *header);
/// Fills the fields of a block begun at `start_sector` (a multiple of 65) with `duration_ms`
/// recorded (or the block before's, where that is more: a recorded time never goes back), moving
/// the marks on; a block at sector 0 starts the marks and the sequence afresh.
void rec_block_begin(uint8_t *header, rec_block_marks *marks, uint32_t start_sector,
                     uint32_t duration_ms);
/// After the block's header sector was written: the next block names it as its previous one.
void rec_block_end(uint8_t *header, uint32_t start_sector);

/// The bucket's PID record from its captured program record, in the recording header's choice
/// order; `change` 0 starts the change count at 0, otherwise it grows by one. Nothing without an
/// open file or a program record.
void rec_update_block_pids(uint8_t bucket, uint8_t change);
/// What a new program record changes against the bucket's PID record: bit 0 video PID, 1 PCR
/// PID, 2 teletext PID, 3 + i audio PID i, 8 + i AC-3 PID i, 11 + i DVB subtitle PID i, 15 the
/// service names a CA system while the recording is stored in clear and was started free to air.
/// 0 without an open file or a program record.
uint16_t rec_get_component_changes(uint8_t bucket);
constexpr uint16_t REC_CHANGE_SCRAMBLED = 0x8000;
/// The bucket's PID record copied from its recording header (a descramble recording).
void rec_init_block_pids(uint8_t bucket, uint8_t unused);
