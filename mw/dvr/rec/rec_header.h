// The recording header: the first 1,536 bytes of a recording's file header, which describe the
// recorded service (components with their languages and the user's choices, CA descriptors in the
// header's tail, the programme event) beside the fields the recording volume keeps itself.
//
// Built by the record manager's task when a normal or time-shift recording starts; big-endian.
#pragma once

#include <cstdint>

#include "mw/pxf/pxf.h"

struct pid_table_rec;
struct rec_bucket;

// ---- Offsets in the header, beside those of mw/pxf/pxf.h (FH_)

constexpr uint32_t RH_FREE_TO_AIR = 84;
constexpr uint32_t RH_SERVICE_TYPE = 85;
constexpr uint32_t RH_PCR_PID = 88;
constexpr uint32_t RH_VIDEO_TYPE = 92;
constexpr uint32_t RH_AC3_MODE = 96;
constexpr uint32_t RH_STEREO_MODE = 97;
constexpr uint32_t RH_AUDIO_INDEX = 98;
constexpr uint32_t RH_AUDIO_COUNT = 100;
constexpr uint32_t RH_AC3_COUNT = 102;
constexpr uint32_t RH_AUDIO_PIDS = 104;  ///< u16 x 5, in choice order
constexpr uint32_t RH_AUDIO_LEFT = 114;  ///< u8 x 5, language indexes
constexpr uint32_t RH_AUDIO_RIGHT = 119; ///< u8 x 5
constexpr uint32_t RH_AC3_PIDS = 124;    ///< u16 x 3
constexpr uint32_t RH_AC3_LEFT = 130;
constexpr uint32_t RH_AC3_RIGHT = 133;
constexpr uint32_t RH_TTX_COUNT = 136; ///< of the service
/// 1: the first entry is the user's choice or of the subtitle languages; 0: none wanted;
/// REC_SUBTITLE_NONE_CHOSEN: the user chose none (headers written before it knew this hold 0 or 1).
constexpr uint32_t RH_TTX_WANTED = 138;
constexpr uint32_t RH_TTX_PID = 140;
constexpr uint32_t RH_TTX_MAGAZINE = 144; ///< u8 x 4
constexpr uint32_t RH_TTX_PAGE = 148;
constexpr uint32_t RH_TTX_LANGUAGE = 152;
constexpr uint32_t RH_SUBTITLE_COUNT = 156; ///< of the service
/// 1: the first entry is the user's choice; 0: no choice of the user's, the play takes the entry
/// of the subtitle languages; REC_SUBTITLE_NONE_CHOSEN: the user chose none.
constexpr uint32_t RH_SUBTITLE_WANTED = 158;
constexpr uint16_t REC_SUBTITLE_NONE_CHOSEN = 0xFFFF;
constexpr uint32_t RH_SUBTITLE_PIDS = 160;        ///< u16 x 4
constexpr uint32_t RH_SUBTITLE_TYPE = 168;        ///< u8 x 4
constexpr uint32_t RH_SUBTITLE_LANGUAGE = 172;    ///< u8 x 4
constexpr uint32_t RH_SUBTITLE_COMPOSITION = 176; ///< u16 x 4, 0xFFFF empty
constexpr uint32_t RH_SUBTITLE_ANCILLARY = 184;   ///< u16 x 4, 0xFFFF empty
constexpr uint32_t RH_COMPONENT_LIST = 192;       ///< 16 bytes the recording side leaves zero
constexpr uint32_t RH_CA_PID_COUNT = 208;
constexpr uint32_t RH_CA_PIDS = 210; ///< u16 x 19
// The CA collections: u16 x 8 lengths, u16 x 8 CA system ids, u16 x 8 offsets in the tail, by
// level.
constexpr uint32_t RH_CA_PROGRAM_LENGTHS = 288;
constexpr uint32_t RH_CA_PROGRAM_IDS = 304;
constexpr uint32_t RH_CA_VIDEO_LENGTHS = 320;
constexpr uint32_t RH_CA_VIDEO_IDS = 336;
constexpr uint32_t RH_CA_AUDIO_LENGTHS = 352; ///< 16 bytes per audio track
constexpr uint32_t RH_CA_AUDIO_IDS = 432;
constexpr uint32_t RH_CA_AC3_LENGTHS = 512; ///< 16 bytes per AC-3 track
constexpr uint32_t RH_CA_AC3_IDS = 560;
constexpr uint32_t RH_CA_TTX_LENGTHS = 608;
constexpr uint32_t RH_CA_TTX_IDS = 624;
constexpr uint32_t RH_CA_PROGRAM_OFFSETS = 644;
constexpr uint32_t RH_CA_VIDEO_OFFSETS = 660;
constexpr uint32_t RH_CA_AUDIO_OFFSETS = 676;
constexpr uint32_t RH_CA_AC3_OFFSETS = 756;
constexpr uint32_t RH_CA_TTX_OFFSETS = 804;
constexpr uint32_t RH_CA_LEVEL_BYTES = 16;

constexpr uint8_t REC_NO_LANGUAGE = 255;
constexpr uint16_t REC_EPG_DATA_BYTES = 9762;

/// The components of a program in the order a recording keeps them: indexes into the program
/// record's lists.
struct rec_component_choice {
    uint8_t audio_count;
    uint8_t audio[5];
    uint8_t ac3_count;
    uint8_t ac3[3];
    uint8_t ttx_count;
    uint8_t ttx[4];
    uint8_t subtitle_count;
    uint8_t subtitle[4];
    uint8_t stereo_mode;
    uint8_t ac3_mode;
    uint16_t ttx_wanted;
    uint16_t subtitle_wanted;
};

/// The choice order: for audio the channel's stored user choice, then the tracks in the 'Main
/// Audio' and the 'Second Audio' language, then the others, 5 at most (AC-3 likewise with 3);
/// teletext and DVB subtitles: a valid stored choice, the two subtitle languages, then every entry
/// of a known language, 4 at most.
void rec_choose_components(uint16_t channel, const pid_table_rec &program,
                           rec_component_choice *choice);

/// Where a table of components lies: the recording header and the stream block's PID record have
/// the same fields at different offsets.
struct rec_pid_layout {
    uint32_t audio_count, ac3_count, audio_pids, audio_left, audio_right, ac3_pids, ac3_left,
        ac3_right, ttx_count, ttx_pid, ttx_magazine, ttx_page, ttx_language, subtitle_count,
        subtitle_pids, subtitle_type, subtitle_language, subtitle_composition, subtitle_ancillary,
        video_pid, pcr_pid;
};
extern const rec_pid_layout REC_HEADER_LAYOUT;

/// Writes the program's chosen components into a table: PIDs (0x1FFF empty), language indexes and
/// entry bytes (255 empty), the service's teletext and subtitle counts, the first video PID and the
/// PCR PID.
void rec_put_components(uint8_t *to, const rec_pid_layout &layout,
                        const rec_component_choice &choice, const pid_table_rec &program);
/// Copies every field of one table into another.
void rec_copy_components(uint8_t *to, const rec_pid_layout &to_layout, const uint8_t *from,
                         const rec_pid_layout &from_layout);

/// The language index of a three-letter code (its row in the ISO 639 table), REC_NO_LANGUAGE when
/// it has none.
uint8_t rec_language_index(const char *code);

/// Builds the header of a new normal or time-shift recording in the bucket's open file from its
/// channel and captured program record: channel part, audio and AC-3 tables, service type, video
/// flag, lock flag, teletext and DVB subtitle tables, the CA part of a scrambled service, and for
/// a normal recording the programme event.
void rec_build_header(rec_bucket &bucket);
/// Stores the program record's CA collections in the tail (program, video, teletext, audio tracks,
/// AC-3 tracks, as far as the 14,848-byte tail holds them whole) and their CA PIDs (19 at most).
void rec_header_ca_part(rec_bucket &bucket);
/// Saves the service's present event in an EPG slot and names it in the header; a slot the header
/// names already is written again. Locks the recording when the event is rated above the age
/// limit. Without a valid event both words are 0xFFFF. Normal recordings only.
void rec_save_epg_event(rec_bucket &bucket);

/// Hands the recording's header and tail to the Common Interface; 0, or 255 when no CA session
/// took it (the stream is then not descrambled).
int dvr_put_ca_info(uint8_t mode, uint8_t demux, uint8_t bucket, pxf_file_handle *file);
