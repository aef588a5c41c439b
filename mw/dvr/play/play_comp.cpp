// Playback components: keeps playback in step with the PID records of the played blocks, chooses
// the audio track and the subtitle entries by the language preferences, starts and stops teletext
// and subtitles of the played recording, and loads its programme information.
#include <cstring>
#include <initializer_list>

#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "drv/minta/av/av.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/xp/xp_dcr.h"
#include "mw/db/settings.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/rec/rec_block.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/epg/epg.h"
#include "mw/pxf/pxf.h"
#include "mw/subtitle/subtitle.h"
#include "platform/chip_regs/video.h"
#include "platform/chip_regs/xp.h"

namespace
{

// The PID of null packets, used here to mark a stream the recording does not have.
constexpr uint16_t NO_PID = 0x1FFF;
constexpr uint32_t HOLDOFF_BLOCKS = 50;
constexpr uint16_t EPG_SLOT_LAST = 3999;
constexpr uint16_t MASK_VIDEO = 0x1;
constexpr uint16_t MASK_PCR = 0x2;
constexpr uint16_t MASK_TTX = 0x4;
// Track i has this bit shifted left by i. Audio starts at bit 3, AC-3 at bit 8 and subtitles at
// bit 11, which leaves room for 5, 3 and 5 entries in 16 bits; one more would share a neighbour's
// bit or be cut off.
constexpr uint16_t MASK_AUDIO = 0x8;
constexpr uint16_t MASK_AC3 = 0x100;
constexpr uint16_t MASK_SUBTITLE = 0x800;
constexpr int PID_CHANGE_PAUSE_MS = 300;
constexpr uint16_t RESET_TRICK = 0x8000;

// Says that subtitles were asked for, not that any are shown: zel_dvr_subtitle_start sets it even
// when neither kind could be started.
uint8_t subtitle_on;

template <typename... Args>
void trace(const char *format, Args... args)
{
    if (dvr_trace_switch)
        kernel::printf(format, args...);
}

uint16_t cut(uint16_t count, uint16_t limit)
{
    // Counts come from the recorded block, so they are limited to the size of the play arrays
    // before they are used as loop bounds.
    return count > limit ? limit : count;
}

/// The first index whose language (either of two) equals the main, else the second preference;
/// `none` when neither is set or matches.
int find_language(uint16_t count, const uint8_t *first, const uint8_t *second, uint8_t main,
                  uint8_t other)
{
    // The main language is looked for in the whole list before the second gets a turn. With first
    // languages 5 and 7, second languages 0 and 9, main 9 and other 5, the result is 1, although
    // entry 0 matches the other preference.
    for (uint8_t wanted : {main, other}) {
        // 0 is a preference that is not set. Without the skip it would match entries whose
        // language is 0.
        if (wanted == 0)
            continue;
        for (uint16_t i = 0; i < count; ++i)
            if (first[i] == wanted || (second && second[i] == wanted))
                return i;
    }
    return -1;
}

void hold_decoders(bool on)
{
    xp_dcr_write_bits(0, XP_REG_UNLOAD_CONFIG, XP_UNLOAD_CONFIG_HOLD_DECODERS, on);
}

/// Stops delivery to the decoders, resets the video rate buffer and starts delivery again.
void restart_video_delivery()
{
    // Delivery is held before the reset, so that nothing new flows into the buffer while it is
    // emptied. The caller is blocked for the whole pause.
    hold_decoders(true);
    vid_resetrb(RESET_TRICK);
    os_delay(PID_CHANGE_PAUSE_MS);
    hold_decoders(false);
}

bool playing_track_changed(const dvr_play_av_info &av, uint16_t mask)
{
    // audio_index counts within the list in use, so the same index means different bits: index 1
    // tests 0x200 for AC-3 and 0x10 for MPEG audio. The range is checked first to keep the shift
    // inside the list's own bits.
    if (av.ac3_selected)
        return av.audio_index < PLAY_AC3_MAX && (mask & (MASK_AC3 << av.audio_index));
    return av.audio_index < PLAY_MPEG_AUDIO_MAX && (mask & (MASK_AUDIO << av.audio_index));
}

uint16_t playing_track_pid(const dvr_play_av_info &av)
{
    // An index outside the list gives NO_PID, which dvr_play_change_pid treats as no audio to
    // play.
    if (av.ac3_selected)
        return av.audio_index < PLAY_AC3_MAX ? av.ac3_pid[av.audio_index] : NO_PID;
    return av.audio_index < PLAY_MPEG_AUDIO_MAX ? av.mpeg_audio_pid[av.audio_index] : NO_PID;
}

} // namespace

// ---- Block PID records

uint16_t dvr_play_check_block_pids(dvr_play_av_info *av, const uint8_t *h)
{
    // Compares the PID record in block header h with av, copies what differs and returns a mask of
    // it for dvr_play_change_pid. After a change the next 50 calls only count down; a change in
    // those blocks is found later, because the stored record count still differs.
    if (av->pid_check_holdoff != 0) {
        --av->pid_check_holdoff;
        return 0;
    }
    // Without the mark the block has no PID record, and an equal change count means that this
    // record was already taken in.
    if (be16(h + RB_PID_MARK) != REC_PID_RECORD_MARK ||
        be16(h + RB_PID_CHANGES) == av->pid_record_count)
        return 0;
    uint16_t mask = 0;
    // Writes the field and sets its bit only on a difference, so av holds the new values by the
    // time the mask is acted on.
    auto take = [&mask](uint16_t &field, uint16_t value, uint16_t bit) {
        if (field != value) {
            field = value;
            mask |= bit;
        }
    };
    take(av->video_pid, be16(h + RB_VIDEO_PID), MASK_VIDEO);
    take(av->pcr_pid, be16(h + RB_PCR_PID), MASK_PCR);
    take(av->ttx_pid, be16(h + RB_TTX_PID), MASK_TTX);
    const uint16_t ttx_count = cut(be16(h + RB_TTX_COUNT), PLAY_TTX_MAX);
    for (uint16_t i = 0; i < ttx_count; ++i) {
        // The entry word is the teletext PID, as the recording header gives it.
        const uint16_t pid = be16(h + RB_TTX_PID);
        const uint8_t magazine = h[RB_TTX_MAGAZINE + i];
        const uint8_t page = h[RB_TTX_PAGE + i];
        if (av->ttx_entry_pid[i] != pid || av->ttx_magazine[i] != magazine ||
            av->ttx_page[i] != page) {
            av->ttx_entry_pid[i] = pid;
            av->ttx_magazine[i] = magazine;
            av->ttx_page[i] = page;
            mask |= MASK_TTX;
        }
    }
    // A new list of entries is chosen from by the languages, unless the user chose none.
    if (ttx_count != av->ttx_count) {
        av->ttx_count = ttx_count;
        if (!(av->ttx_none_chosen && av->ttx_index == 0))
            av->ttx_index = hdd_select_block_ttx_index(h);
    }
    const uint16_t subtitle_count = cut(be16(h + RB_SUBTITLE_COUNT), PLAY_SUBTITLE_MAX);
    for (uint16_t i = 0; i < subtitle_count; ++i) {
        // Subtitle i has its own bit, 0x2000 for i = 2. A change of type, language or page raises
        // the same bit as a change of PID.
        const auto bit = static_cast<uint16_t>(MASK_SUBTITLE << i);
        take(av->subt_pid[i], be16(h + RB_SUBTITLE_PIDS + 2 * i), bit);
        const uint8_t type = h[RB_SUBTITLE_TYPE + i];
        const uint16_t language = h[RB_SUBTITLE_LANGUAGE + i];
        const uint16_t composition = be16(h + RB_SUBTITLE_COMPOSITION + 2 * i);
        const uint16_t ancillary = be16(h + RB_SUBTITLE_ANCILLARY + 2 * i);
        if (av->subt_type[i] != type || av->subt_language[i] != language ||
            av->subt_composition[i] != composition || av->subt_ancillary[i] != ancillary) {
            av->subt_type[i] = type;
            av->subt_language[i] = language;
            av->subt_composition[i] = composition;
            av->subt_ancillary[i] = ancillary;
            mask |= bit;
        }
    }
    if (subtitle_count != av->subt_count) {
        av->subt_count = subtitle_count;
        if (!(av->subt_none_chosen && av->subt_index == 0))
            av->subt_index = hdd_select_block_subtitle_index(h);
    }
    // Chosen from the block itself and not from av, so it does not matter that the track lists are
    // copied only below.
    av->audio_index = hdd_select_block_audio_index(av, h);
    const uint16_t audio_count = cut(be16(h + RB_AUDIO_COUNT), PLAY_MPEG_AUDIO_MAX);
    for (uint16_t i = 0; i < audio_count; ++i) {
        const auto bit = static_cast<uint16_t>(MASK_AUDIO << i);
        take(av->mpeg_audio_pid[i], be16(h + RB_AUDIO_PIDS + 2 * i), bit);
        if (av->mpeg_audio_lang1[i] != h[RB_AUDIO_LEFT + i] ||
            av->mpeg_audio_lang2[i] != h[RB_AUDIO_RIGHT + i]) {
            av->mpeg_audio_lang1[i] = h[RB_AUDIO_LEFT + i];
            av->mpeg_audio_lang2[i] = h[RB_AUDIO_RIGHT + i];
            mask |= bit;
        }
    }
    const uint16_t ac3_count = cut(be16(h + RB_AC3_COUNT), PLAY_AC3_MAX);
    for (uint16_t i = 0; i < ac3_count; ++i) {
        const auto bit = static_cast<uint16_t>(MASK_AC3 << i);
        take(av->ac3_pid[i], be16(h + RB_AC3_PIDS + 2 * i), bit);
        if (av->ac3_lang1[i] != h[RB_AC3_LEFT + i] || av->ac3_lang2[i] != h[RB_AC3_RIGHT + i]) {
            av->ac3_lang1[i] = h[RB_AC3_LEFT + i];
            av->ac3_lang2[i] = h[RB_AC3_RIGHT + i];
            mask |= bit;
        }
    }
    av->ac3_count = ac3_count;
    av->mpeg_audio_count = audio_count;
    // Stored even if nothing differed, so that the following blocks with the same count are passed
    // over quickly.
    av->pid_record_count = be16(h + RB_PID_CHANGES);
    // Only a real difference starts the holdoff. A new video PID and a new PID of the second MPEG
    // track, for example, give 0x1 and 0x10, printed as 0x11.
    if (mask != 0) {
        av->pid_check_holdoff = HOLDOFF_BLOCKS;
        kernel::printf("play pid changed : 0x%x\n", mask);
    }
    return mask;
}

// With Dolby Digital on and AC-3 tracks in the block, only these are searched, and the index
// counts within that list; there is no second search among the MPEG tracks. Without a match it is
// 0, the first track.
uint8_t hdd_select_block_audio_index(dvr_play_av_info *, const uint8_t *h)
{
    const uint8_t main = get_main_audio_lang();
    const uint8_t second = get_second_audio_lang();
    const uint16_t ac3_count = cut(be16(h + RB_AC3_COUNT), PLAY_AC3_MAX);
    int found;
    if (get_dolby_digital() && ac3_count != 0)
        found = find_language(ac3_count, h + RB_AC3_LEFT, h + RB_AC3_RIGHT, main, second);
    else
        found = find_language(cut(be16(h + RB_AUDIO_COUNT), PLAY_MPEG_AUDIO_MAX), h + RB_AUDIO_LEFT,
                              h + RB_AUDIO_RIGHT, main, second);
    return static_cast<uint8_t>(found < 0 ? 0 : found);
}

// The index counts from 1, so that 0 can mean no subtitles: a find at position 2 gives 3, and no
// match, -1, gives 0.
uint8_t hdd_select_block_subtitle_index(const uint8_t *h)
{
    const int found =
        find_language(cut(be16(h + RB_SUBTITLE_COUNT), PLAY_SUBTITLE_MAX), h + RB_SUBTITLE_LANGUAGE,
                      nullptr, get_main_subtitle_lang(), get_second_subtitle_lang());
    return static_cast<uint8_t>(found + 1);
}

// Counts from 1 in the same way, with 0 for none, and goes by the subtitle languages, as teletext
// has no preference of its own here.
uint8_t hdd_select_block_ttx_index(const uint8_t *h)
{
    const int found = find_language(cut(be16(h + RB_TTX_COUNT), PLAY_TTX_MAX), h + RB_TTX_LANGUAGE,
                                    nullptr, get_main_subtitle_lang(), get_second_subtitle_lang());
    return static_cast<uint8_t>(found + 1);
}

// Brings decoders and demultiplexer in line with av, which must already hold the new PIDs; the
// mask only tells which of them changed. Normal play handles every kind of stream, the other
// engine states the video alone. It can block for the pause in restart_video_delivery.
int dvr_play_change_pid(dvr_play_ctrl *control, uint16_t mask)
{
    dvr_play_ctrl &c = *control;
    dvr_play_av_info &av = c.av;
    if (c.play_engine_state == PLAY_ENGINE_NORMAL) {
        // Not tied to MASK_VIDEO: in normal play the video is restarted for whatever mask comes
        // in, as long as there is a video PID.
        if (av.video_pid != NO_PID) {
            restart_video_delivery();
            play_video_command(VID_CMD_PLAY, 0,
                               "dvr_play_change_pid() failed : rc = %d, CMD = 0x%04x\n");
            play_video_run();
            // The new PID is set after the rate buffer is reset and the decoder runs again, so its
            // data do not mix with the old stream's.
            hdd_set_video_pid(av.video_pid);
            c.picture_count = 0;
            av.first_picture_shown = 0;
        }
        // A change to a track that is not playing needs no action, since av already has its new
        // PID.
        if (playing_track_changed(av, mask)) {
            if (playing_track_pid(av) == NO_PID) {
                hdd_trick_reset(&av);
            } else {
                // Restarting a radio recording's audio only resumes the decoder: the track's
                // new PID must reach the demultiplexer first, or the new track never plays.
                if (!av.has_video)
                    hdd_set_audio_pid(playing_track_pid(av));
                hdd_restart_audio(&av);
            }
        }
        if (mask & MASK_PCR) {
            if (av.pcr_pid == NO_PID)
                drv_demux_stop_pcr();
            else
                drv_demux_start_pcr(0, av.pcr_pid);
        }
        if (mask & MASK_TTX) {
            if (av.ttx_pid == NO_PID)
                hdd_ttx_stop(&av);
            else
                hdd_ttx_start(&av);
        }
        // subt_index counts from 1, so index 2 tests 0x1000. The range check comes first because
        // index 0, no subtitles, would shift by a negative amount.
        if (av.subt_index >= 1 && av.subt_index <= PLAY_SUBTITLE_MAX &&
            (mask & (MASK_SUBTITLE << (av.subt_index - 1)))) {
            if (av.subt_pid[av.subt_index - 1] == NO_PID)
                hdd_dvb_subt_stop(&av);
            else
                hdd_dvb_subt_start(&av);
        }
        return 0;
    }
    // Outside normal play the other bits are not acted on; their new values just stay in av.
    if (!(mask & MASK_VIDEO))
        return 0;
    // The picture is blanked during the switch. Each path below must reach the unblank at the end,
    // or the screen stays dark.
    mpeg_v_hw_vid_blank();
    const uint8_t engine = c.play_engine_state;
    // These states get the new PID only, without the pause and the reset of the rate buffer.
    if (engine == PLAY_ENGINE_REW || engine == PLAY_ENGINE_SLOW_FORWARD ||
        engine == PLAY_ENGINE_SLOW_REVERSE) {
        hdd_set_video_pid(av.video_pid);
    } else {
        restart_video_delivery();
        hdd_set_video_pid(av.video_pid);
        // Fast forward needs its command again after the reset. The low four bits of the status
        // select the parameter: a status of 0x24 passes 4.
        if (engine == PLAY_ENGINE_FF) {
            play_video_command(VID_CMD_FAST_FORWARD, hdd_ff_parameter(c.status & 0x0F),
                               "dvr_play_change_pid() failed: rc = %d, CMD = 0x%04x\n");
            play_video_run();
            play_display_mode(0x20, 0);
        }
    }
    mpeg_v_hw_vid_unblank();
    return 0;
}

// ---- Programme information

void dvr_play_load_epg(pxf_file_handle *file)
{
    if (!file)
        return;
    const uint16_t slot = be16(file->header + FH_EPG_SLOT);
    const uint16_t length = be16(file->header + FH_EPG_LENGTH);
    trace("epg_index = %d epg_len = %d\n", slot, length);
    // Only a slot of the EPG area and a length that fits the now/next record are loaded.
    if (slot == 0 || slot > EPG_SLOT_LAST || length > sizeof(epg_now_next_info)) {
        trace("NO EPG INFORMATION\n");
        return;
    }
    epg_now_next_info *info = epg_get_now_next_info();
    // Loaded straight into the record that epg_get_now_next_info hands out, with no copy in
    // between; the traces below read it back from there.
    file_load_epg_data(slot, info, length);
    trace("now title = %s\n", info->now_title);
    trace("now description = %s\n", info->now_description);
    trace("next title = %s\n", info->next_title);
    trace("next description = %s\n", info->next_description);
}

// ---- Audio track choice

uint8_t hdd_select_audio_index(dvr_play_av_info *av, uint8_t mpeg_list, uint8_t keep)
{
    // Keeps the current track if it still exists in the list that goes with the decoder's mode,
    // AC-3 for mode 0 and MPEG otherwise. In mode 0, index 1 stays with 2 AC-3 tracks, but with 1
    // the languages decide.
    if (keep == 1) {
        const uint32_t mode = mpeg_a_get_stream_mode();
        if ((mode == 0 && av->audio_index < av->ac3_count) ||
            (mode != 0 && av->audio_index < av->mpeg_audio_count))
            return static_cast<uint8_t>(av->audio_index);
    }
    const uint8_t main = get_main_audio_lang();
    const uint8_t second = get_second_audio_lang();
    // 1 searches the MPEG tracks, and any other value the AC-3 tracks.
    const int found = mpeg_list == 1
                          ? find_language(cut(av->mpeg_audio_count, PLAY_MPEG_AUDIO_MAX),
                                          av->mpeg_audio_lang1, av->mpeg_audio_lang2, main, second)
                          : find_language(cut(av->ac3_count, PLAY_AC3_MAX), av->ac3_lang1,
                                          av->ac3_lang2, main, second);
    // 0 is the answer for an empty list and for no match too, so a caller cannot tell these from a
    // match on the first track.
    return static_cast<uint8_t>(found < 0 ? 0 : found);
}

uint16_t zel_dvr_select_audio_index(dvr_play_av_info *av, int kind, int keep)
{
    // Both arguments are cut to 8 bits, so 257 would count as 1.
    return hdd_select_audio_index(av, static_cast<uint8_t>(kind), static_cast<uint8_t>(keep));
}

// ---- Teletext and subtitles of the played recording

void hdd_ttx_start(dvr_play_av_info *av)
{
    // The flag keeps a repeated call, such as one from zel_dvr_subtitle_start, from starting the
    // demultiplexer's teletext twice.
    if (av->ttx_pid == NO_PID || av->ttx_started)
        return;
    av->ttx_started = 1;
    drv_demux_start_ttx(0, av->ttx_pid);
}

void hdd_ttx_stop(dvr_play_av_info *av)
{
    if (av->ttx_pid == NO_PID)
        return;
    av->ttx_started = 0;
    drv_demux_stop_ttx(0);
}

uint8_t hdd_dvb_subt_start(dvr_play_av_info *av)
{
    // The result tells zel_dvr_subtitle_start whether DVB subtitles run: on 0 it turns to teletext
    // subtitles instead.
    if (!get_dvb_subtitling() || av->subt_index == 0 || av->subt_index > PLAY_SUBTITLE_MAX)
        return 0;
    const unsigned i = av->subt_index - 1u;
    if (av->subt_pid[i] == NO_PID)
        return 0;
    trace("DVR dvb subt start : index[%d],  PID 0x%x, comp[%d], ancil[%d]\n", av->subt_index,
          av->subt_pid[i], av->subt_composition[i], av->subt_ancillary[i]);
    // The stream decoding since the play's start goes on: a new start would lose its epoch.
    if (av->dvb_subt_started &&
        drv_subt_is_decoding(av->subt_pid[i], av->subt_composition[i], av->subt_ancillary[i]))
        return 1;
    // Another stream, or the same PID with other pages, is being decoded, and it is stopped before
    // the new one starts.
    if (av->dvb_subt_started)
        drv_subt_stop();
    drv_subt_start(av->subt_pid[i], av->subt_composition[i], av->subt_ancillary[i]);
    av->dvb_subt_started = 1;
    return 1;
}

void hdd_dvb_subt_stop(dvr_play_av_info *av)
{
    if (av->subt_index == 0 || av->subt_index > PLAY_SUBTITLE_MAX ||
        av->subt_pid[av->subt_index - 1] == NO_PID)
        return;
    av->dvb_subt_started = 0;
    drv_subt_stop();
}

uint8_t hdd_ttx_subt_start(dvr_play_av_info *av)
{
    if (av->ttx_index == 0 || av->ttx_index > PLAY_TTX_MAX)
        return 0;
    const unsigned i = av->ttx_index - 1u;
    // A page already shown is closed first, so a call after a new choice of entry replaces it.
    if (av->ttx_subt_started)
        osd_ttxt_subtitle_stop();
    osd_ttxt_subtitle_start(av->ttx_language[i], av->ttx_magazine[i], av->ttx_page[i]);
    av->ttx_subt_started = 1;
    return 1;
}

void dvr_play_check_subtitle(dvr_play_ctrl *control)
{
    dvr_play_av_info &av = control->av;
    // The index is checked before it is used, since 0 would read in front of the PID array.
    const bool selected = av.subt_count != 0 && av.subt_index >= 1 &&
                          av.subt_index <= PLAY_SUBTITLE_MAX &&
                          av.subt_pid[av.subt_index - 1] != NO_PID;
    // The start can still refuse when DVB subtitling is switched off. The flag then stays 0, and
    // the next call tries again.
    if (selected && !av.dvb_subt_started)
        hdd_dvb_subt_start(&av);
    else if (!selected && av.dvb_subt_started)
        hdd_dvb_subt_stop(&av);
}

void zel_dvr_subtitle_start(dvr_play_av_info *av)
{
    // Started whichever kind of subtitles follows, so the teletext stream is there if the choice
    // falls on a teletext page.
    hdd_ttx_start(av);
    subtitle_on = 1;
    if (!hdd_dvb_subt_start(av))
        hdd_ttx_subt_start(av);
}

int zel_dvr_subtitle_stop(dvr_play_av_info *av)
{
    // Only teletext subtitles depend on their flag here. The DVB decoder is stopped below in any
    // case, directly and not through hdd_dvb_subt_stop, which does nothing when no entry is
    // chosen.
    if (av->ttx_subt_started)
        osd_ttxt_subtitle_stop();
    hdd_ttx_stop(av);
    av->ttx_subt_started = 0;
    av->dvb_subt_started = 0;
    drv_subt_stop();
    subtitle_on = 0;
    return 0;
}

uint8_t zel_dvr_is_subtitle_on()
{
    return subtitle_on;
}
