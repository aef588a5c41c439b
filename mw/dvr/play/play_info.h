// The component record of a playback: what the play manager plays of a recording, filled from the
// recording header at every start and kept up with the blocks' PID records.
#pragma once

#include <cstdint>

constexpr unsigned PLAY_MPEG_AUDIO_MAX = 5;
constexpr unsigned PLAY_AC3_MAX = 3;
constexpr unsigned PLAY_TTX_MAX = 4;
constexpr unsigned PLAY_SUBTITLE_MAX = 4;

struct dvr_play_av_info {
    uint8_t has_video; ///< 0 for a radio recording
    uint8_t video_type;
    uint16_t video_pid; ///< 0x1FFF none
    uint8_t ac3_selected;
    uint8_t channel_mode; ///< channel mode of the playing MPEG track: 0, 1, 2
    uint16_t mpeg_audio_count;
    uint16_t ac3_count;
    uint16_t audio_index; ///< of the playing track, in the list ac3_selected chooses
    uint16_t mpeg_audio_pid[PLAY_MPEG_AUDIO_MAX];
    uint8_t mpeg_audio_lang1[PLAY_MPEG_AUDIO_MAX];
    uint8_t mpeg_audio_lang2[PLAY_MPEG_AUDIO_MAX];
    uint16_t ac3_pid[PLAY_AC3_MAX];
    uint8_t ac3_lang1[PLAY_AC3_MAX];
    uint8_t ac3_lang2[PLAY_AC3_MAX];
    uint16_t pcr_pid;
    uint16_t ttx_count;
    uint16_t ttx_index; ///< 1-based teletext subtitle entry, 0 none
    uint16_t ttx_pid;
    // The teletext subtitle entries, as PID, magazine and page.
    uint16_t ttx_entry_pid[PLAY_TTX_MAX];
    uint8_t ttx_magazine[PLAY_TTX_MAX];
    uint8_t ttx_page[PLAY_TTX_MAX];
    uint16_t ttx_language[PLAY_TTX_MAX]; ///< rows of the language code table, 255 none
    uint16_t subt_count;
    uint16_t subt_index; ///< 1-based DVB subtitle entry, 0 none
    uint16_t subt_pid[PLAY_SUBTITLE_MAX];
    uint8_t subt_type[PLAY_SUBTITLE_MAX];
    uint16_t subt_language[PLAY_SUBTITLE_MAX];
    uint16_t subt_composition[PLAY_SUBTITLE_MAX];
    uint16_t subt_ancillary[PLAY_SUBTITLE_MAX];
    /// 1 when the recording was made under the user's None for teletext, or for DVB, subtitles:
    /// while none is selected, blocks with other entries choose none by the languages either.
    uint8_t ttx_none_chosen;
    uint8_t subt_none_chosen;
    // The header's further component list, kept as it came.
    uint16_t component_count;
    uint16_t component_index;
    uint16_t component_words[4];
    uint8_t component_bytes[4];
    uint16_t pid_record_count;  ///< change counter of the last block PID record taken over
    uint32_t pid_check_holdoff; ///< blocks to skip before the next PID-record comparison
    uint32_t sync_pending;
    uint32_t audio_running;
    uint32_t first_picture_shown;
    uint32_t ttx_started;
    uint32_t ttx_subt_started;
    uint32_t dvb_subt_started;
};

/// Fills the record's components from a recording header (mw/dvr/rec/rec_header.h). Counts read
/// from the disk are cut to the record's arrays, and an index beyond its list counts as none
/// (audio: the first track); a teletext count above 4 is cut in the header too. The flags and the
/// PID record's counter are left as they are.
void rec_header_to_play_info(uint8_t *header, dvr_play_av_info *av);
