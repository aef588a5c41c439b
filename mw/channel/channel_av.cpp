// Service start: the live decoders from the stored PIDs, corrected from the PMT, and the choice of
// audio track and channel.
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/minta/av/av.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "mw/channel/channel.h"
#include "mw/channel/channel_dispatch.h"
#include "mw/channel/channel_state.h"
#include "mw/ci/ci.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/db/zapping.h"
#include "mw/epg/epg.h"
#include "mw/lang/iso639.h"
#include "mw/si/si.h"
#include "mw/subtitle/subtitle.h"
#include "mw/tuner/tuner.h"

namespace
{

constexpr uint16_t NO_PID = 0x1FFF;
// Start value of the indexes handed to zel_channel_start_ca(); one that no step has set goes out
// as 255.
constexpr uint8_t NOT_CHOSEN = 255;
constexpr uint8_t DUAL_CHANNEL = 2;
constexpr uint32_t STREAM_AC3 = 0;
constexpr uint32_t STREAM_MPEG = 1;
// Stored offset that leaves the master volume as it is: offset 7 adds 0, offset 5 takes 2 away,
// offset 9 adds 2.
constexpr int NEUTRAL_OFFSET = 7;
constexpr uint8_t BOTH_CHANNELS = 0, LEFT_CHANNEL = 1, RIGHT_CHANNEL = 2;

/// The fields of a channel record that the service start uses.
struct channel_fields {
    uint16_t tp, program, video_pid, audio_pid, pcr_pid;
    uint8_t digital, tv, audio_by_user, audio_index, video_index, sub_by_user, sub_index,
        dvbsub_index, stereo, service_type, vol_offset;
};

// Returns a snapshot by value. Functions below go on using it after they have stored new PIDs, so
// `f` still holds the old ones, which is what the comparisons with the PMT need.
channel_fields read_channel(uint16_t ch)
{
    // All fields start at 0, so one that the lookup leaves alone is not indeterminate.
    channel_fields f{};
    db_get_channel_info(ch, &f.tp, &f.program, &f.video_pid, &f.audio_pid, &f.pcr_pid, &f.digital,
                        &f.tv, &f.audio_by_user, &f.audio_index, &f.video_index, &f.sub_by_user,
                        &f.sub_index, &f.dvbsub_index, &f.stereo, &f.service_type, &f.vol_offset);
    return f;
}

uint16_t language_of(const char *code)
{
    return iso639_code_index(code);
}

bool known(uint16_t language)
{
    return language != ISO639_NOT_FOUND;
}

bool pin_pending()
{
    return chm_ui_lock_pending() != 0;
}

void stop_ttx()
{
    drv_demux_stop_ttx(0);
}

} // namespace

/// The channel whose service the live job starts. The channel manager's live channel, so that a
/// zap that does not make the channel current (the console's "ch change") still corrects its own
/// record; the database's current channel before the first live start.
uint16_t zel_channel_live_channel()
{
    const uint16_t ch = chm.current_channel;
    // The initial 0x1FFF of the manager's channel means that no live start has set it yet; an
    // entry that the database no longer accepts also falls back to the current channel.
    return ch != NO_PID && db_is_valid_channel(ch) ? ch : get_cur_ch_index();
}

// ---- Start and stop

void zel_channel_start_av_from_db(uint16_t channel)
{
    const channel_fields f = read_channel(channel);
    // A record that is not digital touches no decoder here, but the volume, the channel mode and
    // the stored offset at the end are still applied.
    if (f.digital) {
        if (!f.tv) {
            chm_ops.stop_pcr();
            chm_ops.stop_audio();
            stop_ttx();
            drv_subt_stop();
            zel_channel_set_subtitle_resumed(0);
            // The stops above run even with a PIN pending, so a locked service ends up with
            // nothing playing; only the starts are held back.
            if (!pin_pending()) {
                chm_ops.start_pcr(f.pcr_pid);
                chm_ops.start_audio(f.audio_pid);
            }
        } else if (!drv_video_is_clip_on()) {
            // Reached only while no clip is on. During a clip a TV service neither stops nor
            // starts a decoder here.
            chm_ops.stop_pcr();
            chm_ops.stop_audio();
            chm_ops.stop_video();
            stop_ttx();
            // A DVB subtitle that still decodes for this same channel survives the start. In the
            // other cases the decoder stops and, through the flag operation, the saved subtitle is
            // forgotten too, so that the old one cannot be resumed on the new service.
            if (!zel_channel_subtitle_kept(channel)) {
                drv_subt_stop();
                zel_channel_set_subtitle_resumed(0);
            }
            if (!pin_pending()) {
                chm_ops.start_pcr(f.pcr_pid);
                chm_ops.start_video(f.video_pid);
                chm_ops.start_audio(f.audio_pid);
            }
        }
    }
    if (!chm_ui_muted()) {
        // A low master volume with a low offset would go below 0: that is silence.
        const int volume = get_volume() + f.vol_offset - NEUTRAL_OFFSET;
        // Volume 3 with offset 2 gives 3 + 2 - 7 = -2 and is set as 0; volume 10 with offset 9
        // gives 12. A muted set skips this, so that a zap does not bring the sound back.
        chm_ops.set_volume(volume < 0 ? 0 : volume);
    }
    mpeg_a_set_channel_mode(f.stereo);
    set_cur_vol_offset(f.vol_offset);
}

// Starts the stored PIDs with no stop before and no look at the PIN flag, unlike
// zel_channel_start_av_from_db(); the caller has to know that the service may be shown.
void zel_channel_start_av_pids()
{
    const channel_fields f = read_channel(zel_channel_live_channel());
    if (f.tv)
        chm_ops.start_video(f.video_pid);
    chm_ops.start_audio(f.audio_pid);
    chm_ops.start_pcr(f.pcr_pid);
}

void zel_channel_start_av_pids2()
{
    zel_channel_start_av_pids();
}

void zel_channel_stop_av()
{
    chm_ops.stop_pcr();
    chm_ops.stop_audio();
    chm_ops.stop_video();
    stop_ttx();
    drv_subt_stop();
    // Besides the flag this clears the saved subtitle, so a later resume finds nothing until the
    // PMT is applied again.
    zel_channel_set_subtitle_resumed(0);
}

void zel_channel_stop_av_keep_subtitle()
{
    // With no DVB subtitle chosen there is nothing to keep, and the full stop also stops the clock
    // and forgets a saved teletext subtitle.
    if (!zel_channel_dvb_subtitle_chosen()) {
        zel_channel_stop_av();
        return;
    }
    // The clock goes on too: the subtitle pages are shown at their time stamps.
    chm_ops.stop_audio();
    chm_ops.stop_video();
    stop_ttx();
}

void zel_channel_restart_video()
{
    const channel_fields f = read_channel(zel_channel_live_channel());
    // Blanking is off only around this start, so that the last picture may stay during the change.
    // The setting outlives the call: a return added before it goes back to 1 would change later
    // stops as well.
    av_set_blank_on_stop(0);
    chm_ops.start_video(f.video_pid);
    av_set_blank_on_stop(1);
}

void zel_channel_stop_video_noblank()
{
    drv_demux_stop_video_noblank(0);
}

void zel_channel_stop_pcr()
{
    chm_ops.stop_pcr();
}

void zel_channel_stop_video()
{
    chm_ops.stop_video();
}

void zel_channel_stop_audio()
{
    chm_ops.stop_audio();
}

// The decoders stop before the EPG and SI stores are emptied. Afterwards
// zel_channel_find_program() has to wait for new tables before it can give an index again.
void zel_channel_stop_all()
{
    zel_channel_stop_av();
    epg_db_clear();
    si_reset_store();
}

uint8_t zel_channel_get_video_index()
{
    return read_channel(zel_channel_live_channel()).video_index;
}

// Checks the stored index against the parsed PMT: with 2 videos, index 1 is valid and 2 is not. A
// radio channel has no video to check and counts as valid; a TV program that is not parsed yet
// counts as invalid.
int zel_channel_video_index_valid()
{
    const channel_fields f = read_channel(zel_channel_live_channel());
    if (!f.tv)
        return 1;
    const uint16_t index = zel_channel_find_program(f.program);
    if (index == SI_NO_NUMBER)
        return 0;
    return f.video_index < si_get_video_count(index) ? 1 : 0;
}

void zel_channel_start_ca(uint16_t index, uint8_t video_index, uint8_t track, uint8_t ac3)
{
    drv_ci_processing_start(index, video_index, track, ac3, 0);
}

// ---- Language pairs

namespace
{

// One buffer for all callers of zel_channel_get_audio_lang_pairs(): the next successful call
// overwrites what an earlier pointer shows.
uint8_t mpeg_pairs[SI_MAX_AUDIO * sizeof(si_lang_pair)];

/// Position of the first pair with either language (255 none) and its side (1 left, 2 right).
void find_lang(uint16_t index, uint8_t ac3, uint16_t lang_a, uint16_t lang_b, uint8_t *position,
               uint8_t *side)
{
    // Serves both kinds of track, so it relies on SI_MAX_AC3 being no larger than SI_MAX_AUDIO.
    si_lang_pair pairs[SI_MAX_AUDIO];
    const int n = ac3 ? si_get_ac3_lang_pairs(index, pairs, SI_MAX_AC3)
                      : si_get_audio_lang_pairs(index, pairs, SI_MAX_AUDIO);
    *position = 255;
    *side = 0;
    for (int i = 0; i < n; ++i) {
        const uint16_t left = language_of(pairs[i].left);
        const uint16_t right = language_of(pairs[i].right);
        // The first matching track wins, whichever of the two languages it has: lang_a gets no
        // preference over lang_b. With tracks (fra, fra) and (deu, eng), asking for eng or ita
        // gives position 1, side 2. If both sides match, the left one is reported.
        if (left == lang_a || left == lang_b || right == lang_a || right == lang_b) {
            *position = static_cast<uint8_t>(i);
            *side = left == lang_a || left == lang_b ? 1 : 2;
            return;
        }
    }
}

} // namespace

// Returns a copy in the static buffer, or null when there are no pairs. The count is not returned,
// and entries past it may be left over from an earlier call, so the caller needs the count from
// the SI store.
const uint8_t *zel_channel_get_audio_lang_pairs(uint16_t index)
{
    si_lang_pair pairs[SI_MAX_AUDIO];
    const int n = si_get_audio_lang_pairs(index, pairs, SI_MAX_AUDIO);
    if (n <= 0)
        return nullptr;
    std::memcpy(mpeg_pairs, pairs, n * sizeof(si_lang_pair));
    return mpeg_pairs;
}

uint8_t zel_channel_find_lang(uint16_t index, uint8_t ac3, uint16_t lang_a, uint16_t lang_b)
{
    uint8_t position, side;
    find_lang(index, ac3, lang_a, lang_b, &position, &side);
    return position;
}

// Gives 0 when no track matches; otherwise it belongs to the track whose position
// zel_channel_find_lang() returns for the same arguments.
uint8_t zel_channel_find_lang_side(uint16_t index, uint8_t ac3, uint16_t lang_a, uint16_t lang_b)
{
    uint8_t position, side;
    find_lang(index, ac3, lang_a, lang_b, &position, &side);
    return side;
}

// ---- Audio choice

int zel_channel_choose_mpeg_audio(uint16_t index, uint8_t *stereo, uint8_t user)
{
    // Returns the position among the MPEG tracks alone, -1 when there are none and -2 when the
    // user's stored track is not an MPEG one. `stereo` is not written on -1, so the caller must
    // give it a value first.
    const int n = si_get_audio_count(index);
    if (n == 0)
        return -1;
    const channel_fields f = read_channel(zel_channel_live_channel());
    const int n_ac3 = si_get_ac3_count(index);
    // Dual channel means two languages in one stream, one on each side; it changes how the sides
    // of a pair are read below. It is asked for TV channels only.
    const bool dual = f.tv && chm_ops.audio_mode() == DUAL_CHANNEL;
    if (user == 1 && f.audio_by_user) {
        // The stored index counts the AC-3 tracks first and the MPEG tracks after them. With 2
        // AC-3 and 3 MPEG tracks, 2 to 4 are MPEG: 3 returns 3 - 2 = 1, while 0, 1 and 5 return
        // -2.
        if (f.audio_index < n_ac3 || f.audio_index >= n_ac3 + n) {
            *stereo = f.stereo;
            return -2;
        }
        // A single MPEG track leaves the user nothing to choose, so the languages decide its
        // channel mode instead of the stored one.
        if (n != 1) {
            *stereo = f.stereo;
            return f.audio_index - n_ac3;
        }
    }
    si_lang_pair pairs[SI_MAX_AUDIO];
    const int pair_count = si_get_audio_lang_pairs(index, pairs, SI_MAX_AUDIO);
    if (pair_count <= 0) {
        *stereo = f.stereo;
        return 0;
    }
    // The main language is tried on all tracks before the second, so a later track in the main
    // language beats an earlier one in the second. A setting of 0 is skipped.
    for (const uint16_t wanted : {get_main_audio_lang(), get_second_audio_lang()}) {
        if (wanted == 0)
            continue;
        for (int i = 0; i < pair_count; ++i) {
            const uint16_t left = language_of(pairs[i].left);
            const uint16_t right = language_of(pairs[i].right);
            if (left == wanted) {
                // In dual channel an unknown right side may still be another language, so only the
                // left is played. Otherwise an unknown right side is taken as part of the same
                // sound, and both are played.
                if (dual)
                    *stereo = right == wanted ? BOTH_CHANNELS : LEFT_CHANNEL;
                else
                    *stereo = right == wanted || !known(right) ? BOTH_CHANNELS : LEFT_CHANNEL;
                return i;
            }
            if (right == wanted) {
                // The left side has already failed to match here, so dual channel always plays the
                // right alone; without dual channel, an unknown left side lets both play.
                if (dual)
                    *stereo = RIGHT_CHANNEL;
                else
                    *stereo = !known(left) ? BOTH_CHANNELS : RIGHT_CHANNEL;
                return i;
            }
        }
    }
    *stereo = f.stereo;
    // No wanted language was found, so the first track is taken. The raw codes are compared, not
    // their table rows: two different codes that the table does not know still count as two
    // languages, and only the left is played.
    if (dual && std::memcmp(pairs[0].left, pairs[0].right, sizeof pairs[0].left) != 0)
        *stereo = LEFT_CHANNEL;
    return 0;
}

int zel_channel_choose_ac3_audio(uint16_t index, uint8_t *stereo, uint8_t user)
{
    // Positions here are those of the combined index, since the AC-3 tracks come first in it.
    // Returns -1 when there is no track or no language pair, and -2 when the user's index lies
    // beyond the AC-3 tracks.
    const int n = si_get_ac3_count(index);
    if (n == 0)
        return -1;
    const channel_fields f = read_channel(zel_channel_live_channel());
    if (user == 1 && f.audio_by_user) {
        if (f.audio_index >= n) {
            *stereo = f.stereo;
            return -2;
        }
        *stereo = BOTH_CHANNELS;
        return f.audio_index;
    }
    si_lang_pair pairs[SI_MAX_AC3];
    const int pair_count = si_get_ac3_lang_pairs(index, pairs, SI_MAX_AC3);
    if (pair_count <= 0) {
        *stereo = f.stereo;
        return -1;
    }
    *stereo = BOTH_CHANNELS;
    for (const uint16_t wanted : {get_main_audio_lang(), get_second_audio_lang()}) {
        if (wanted == 0)
            continue;
        for (int i = 0; i < pair_count; ++i) {
            // Only the left language is compared for AC-3, and the mode stays on both channels.
            if (language_of(pairs[i].left) == wanted)
                return i;
        }
    }
    return 0;
}

namespace
{

/// Puts the decoder in the stream mode of the track, restarting the stored PID when it changes.
void ensure_stream_mode(uint32_t mode, uint16_t stored_pid)
{
    // The mode is set before the PID starts, since the decoder must know the kind of stream. This
    // start happens even when the caller passed restart 0; take_pid() then starts the new PID if
    // it differs.
    if (mpeg_a_get_stream_mode() != mode) {
        mpeg_a_set_stream_mode(mode);
        chm_ops.start_audio(stored_pid);
    }
}

void take_pid(uint16_t pid, uint16_t stored_pid, uint8_t restart, uint8_t *changed)
{
    // An unchanged PID is neither restarted nor reported. With restart 0 a new one is only
    // reported, and the caller stores it. `changed` may be null.
    if (pid == stored_pid)
        return;
    if (restart)
        chm_ops.start_audio(pid);
    if (changed)
        *changed = 1;
}

} // namespace

void zel_channel_choose_audio(uint16_t channel, uint16_t index, uint8_t *track, uint8_t *ac3,
                              uint8_t restart, uint8_t *changed)
{
    const channel_fields f = read_channel(channel);
    *track = 0;
    *ac3 = 0;
    uint8_t stereo = f.stereo;
    // First pass with the user's choice in force. Both kinds are tried because which of them is
    // used depends on the Dolby setting and on the stored PID further down.
    int a = zel_channel_choose_ac3_audio(index, &stereo, 1);
    int m = zel_channel_choose_mpeg_audio(index, &stereo, 1);
    // Only -1 from both means that there is nothing to play. A -2 goes on, since it says that the
    // stored choice is of the other kind or no longer exists.
    if (a == -1 && m == -1)
        return;
    uint8_t user = f.audio_by_user;
    // With one MPEG track the stored choice is not followed, and the record goes back to automatic
    // selection.
    if (si_get_audio_count(index) == 1)
        user = 0;
    const bool dolby = get_dolby_digital() != 0;
    bool take_ac3 = false;
    bool decided = false;
    if (user) {
        // The user's track is looked up by its PID, not by its index: when the PMT lists the
        // tracks in another order, the same sound is still found and its new index is stored.
        const int ac3_at = si_find_ac3_pid(index, f.audio_pid);
        const int mpeg_at = si_find_audio_pid(index, f.audio_pid);
        if (ac3_at >= 0 && dolby) {
            a = ac3_at;
            take_ac3 = decided = true;
        } else if (mpeg_at >= 0) {
            m = mpeg_at;
            decided = true;
        } else {
            // The chosen PID has left the PMT, or it is AC-3 with Dolby off. The choice is made
            // again by language, and the record is stored as automatic so that the lost choice is
            // not tried again.
            a = zel_channel_choose_ac3_audio(index, &stereo, 0);
            m = zel_channel_choose_mpeg_audio(index, &stereo, 0);
            user = DB_SELECT_AUTOMATIC;
        }
    }
    if (!decided) {
        // With Dolby off, AC-3 is taken only when no MPEG track can be used; with Dolby on, AC-3
        // is taken whenever there is one. With one track of each kind this gives MPEG when off and
        // AC-3 when on.
        if (!dolby)
            take_ac3 = m < 0;
        else
            take_ac3 = a >= 0;
    }
    // The preferred kind may still have no usable track. Then the decoder and the record stay as
    // they are, and track 0 with ac3 0 is returned.
    if (take_ac3 ? a < 0 : m < 0)
        return;
    const int n_ac3 = si_get_ac3_count(index);
    if (take_ac3) {
        ensure_stream_mode(STREAM_AC3, f.audio_pid);
        const uint16_t pid = si_get_ac3_pid(index, a);
        take_pid(pid, f.audio_pid, restart, changed);
        *ac3 = 1;
        *track = static_cast<uint8_t>(a);
        db_set_channel_audio(channel, pid, user, static_cast<uint8_t>(a), stereo);
    } else {
        ensure_stream_mode(STREAM_MPEG, f.audio_pid);
        const uint16_t pid = si_get_audio_pid(index, m);
        take_pid(pid, f.audio_pid, restart, changed);
        mpeg_a_set_channel_mode(stereo);
        *ac3 = 0;
        *track = static_cast<uint8_t>(n_ac3 + m);
        // Stores the combined index, which the choosers take apart again: with 2 AC-3 tracks, MPEG
        // track 1 is stored as 3.
        db_set_channel_audio(channel, pid, user, static_cast<uint8_t>(n_ac3 + m), stereo);
    }
}

void zel_channel_audio_mode_changed(uint32_t mode)
{
    // Only a message leaves here, sent without waiting, so the caller is not held up and touches
    // neither decoder nor record.
    const manager_msg message = {MSG_CHM_AUDIO_MODE_CHANGED, mode, 0, 0, 0, 0};
    os_send_msg(qid_ch_manager, &message, sizeof message, OS_NO_WAIT, 0);
}

void zel_channel_handle_audio_mode_change()
{
    const uint16_t ch = zel_channel_live_channel();
    const channel_fields f = read_channel(ch);
    const uint16_t index = zel_channel_find_program(f.program);
    if (!f.tv || index == SI_NO_NUMBER || mpeg_a_get_stream_mode() != STREAM_MPEG)
        return;
    uint8_t stereo = f.stereo;
    // The returned track is ignored, since only the channel mode may follow the audio mode. When
    // there is no MPEG track `stereo` keeps the stored value, so nothing below happens.
    zel_channel_choose_mpeg_audio(index, &stereo, 1);
    if (stereo != f.stereo) {
        mpeg_a_set_channel_mode(stereo);
        db_set_channel_stereo_mode(ch, stereo);
    }
}

// ---- The PMT

namespace
{

/// Video of a TV channel from the PMT: false when a PIN is pending and the application stops.
/// `always` restarts the PID even when it did not change (the restart).
bool apply_video(uint16_t ch, const channel_fields &f, uint16_t index, uint8_t *video_index,
                 bool always, uint8_t *changed)
{
    *video_index = f.video_index;
    const uint16_t pid = si_get_video_pid(index, f.video_index);
    if (always) {
        // The restart uses up the pending flag: this call starts nothing, and the next one is let
        // through.
        if (pin_pending()) {
            chm_ui_set_lock_pending(0);
            return false;
        }
        // A PMT without a video PID falls back on the stored one, so that a restart still has
        // something to start.
        const uint16_t started = pid == NO_PID ? f.video_pid : pid;
        chm_ops.start_video(started);
        db_set_channel_video(ch, started, f.video_index);
        return true;
    }
    // The stored PID is already running from the service start, so an unchanged one is left alone
    // and the picture is not interrupted. The PIN matters only when a start is due, and the flag
    // stays set here.
    if (pid != NO_PID && pid != f.video_pid) {
        if (pin_pending())
            return false;
        chm_ops.start_video(pid);
        db_set_channel_video(ch, pid, f.video_index);
        *changed = 1;
    }
    return true;
}

} // namespace

void zel_channel_apply_pmt(uint16_t index, uint8_t *video_index, uint8_t *track, uint8_t *ac3)
{
    const uint16_t ch = zel_channel_live_channel();
    const channel_fields f = read_channel(ch);
    uint8_t changed = 0;
    if (f.tv) {
        // A pending PIN leaves audio, clock and subtitles untouched as well, so nothing of a
        // locked service starts from its PMT.
        if (!apply_video(ch, f, index, video_index, false, &changed))
            return;
    } else if (pin_pending()) {
        return;
    }
    zel_channel_choose_audio(ch, index, track, ac3, 1, &changed);
    if (!f.tv && !chm_ui_muted())
        drv_audio_unmute();
    const uint16_t pcr = si_get_pcr_pid(index);
    // An unchanged clock keeps running, because a restart would disturb the playback that depends
    // on it.
    if (pcr != f.pcr_pid) {
        chm_ops.start_pcr(pcr);
        db_set_channel_pcr_pid(ch, pcr);
        changed = 1;
    }
    // The DVB subtitle comes first because its result tells the teletext step whether it may save
    // its own; only one subtitle can be saved.
    const uint8_t dvb_chosen = static_cast<uint8_t>(zel_channel_apply_subtitle(1, index));
    zel_channel_apply_teletext(index, dvb_chosen);
    // After a version change the program records have lost what the SDT actual gave them (names,
    // service types) until it is in again; the refresh then waits for it (see the SDT result).
    if (changed && chm.update_pending && (chm.tables_done & CHM_TABLE_SDT) &&
        !(chm.tables_failed & CHM_TABLE_SDT)) {
        // Runs once for each version change, as the flag is cleared right after, and only when a
        // stored PID did change.
        zel_channel_update_services(drv_tmgr_get_current_tp_index(DB_GET_LIVE_TUNER_ID()));
        chm.update_pending = 0;
    }
}

void zel_channel_pmt_ready(uint16_t index)
{
    uint8_t video_index = NOT_CHOSEN, track = NOT_CHOSEN, ac3 = NOT_CHOSEN;
    // Applying may stop early at a pending PIN; conditional access is still started, with 255 for
    // what was not chosen.
    zel_channel_apply_pmt(index, &video_index, &track, &ac3);
    zel_channel_start_ca(index, video_index, track, ac3);
}

void zel_channel_restart_av(uint16_t index)
{
    // Only while the live job is in force: a search or a stopped service restarts nothing.
    if (chm.mode != MSG_CHM_START_CHANNEL)
        return;
    const uint16_t ch = zel_channel_live_channel();
    const channel_fields f = read_channel(ch);
    uint8_t video_index = NOT_CHOSEN, track = NOT_CHOSEN, ac3 = NOT_CHOSEN;
    if (f.tv) {
        // The null pointer is allowed because a forced restart returns before `changed` is
        // written.
        if (!apply_video(ch, f, index, &video_index, true, nullptr))
            return;
    } else if (pin_pending()) {
        chm_ui_set_lock_pending(0);
        return;
    }
    zel_channel_choose_audio(ch, index, &track, &ac3, 1, nullptr);
    const uint16_t pcr = si_get_pcr_pid(index);
    // Started without a comparison, like the video; the audio restarts only when its PID or stream
    // mode changes.
    chm_ops.start_pcr(pcr);
    db_set_channel_pcr_pid(ch, pcr);
    // Forgets the saved subtitle first, so that only what the PMT gives now can be resumed.
    zel_channel_set_subtitle_resumed(0);
    const int dvb_chosen = zel_channel_apply_subtitle(1, index);
    if (!dvb_chosen)
        zel_channel_apply_teletext(index, 0);
    zel_channel_start_ca(index, video_index, track, ac3);
}
