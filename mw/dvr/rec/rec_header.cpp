// The recording header: the service's components, CA descriptors and event.
#include "mw/dvr/rec/rec_header.h"

#include <cstring>

#include "drv/common/util/endian.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "mw/ci/ci.h"
#include "mw/db/fields.h"
#include "mw/db/settings.h"
#include "mw/dvr/play/play_info.h"
#include "mw/dvr/rec/rec_bucket.h"
#include "mw/epg/epg.h"
#include "mw/lang/iso639.h"
#include "mw/si/si_store.h"
#include "mw/time/time_manager.h"

namespace
{

// The last index of the name field, which is cleared over 38 bytes.
constexpr uint32_t CHANNEL_NAME_MAX = 37;
// The descriptor tag of the MPEG CA_descriptor, whose body starts with a 2-byte system ID and a
// 2-byte PID word.
constexpr uint8_t TAG_CA = 0x09;
/// No language preference is set: row 0 of the table.
constexpr uint8_t NO_PREFERENCE = 0;

/// The chosen positions of `count` candidates, 'limit' at most: `first` (when below count), then
/// those that match `main`, then `second`, then those that `rest` takes, each once.
template <typename Match, typename Rest>
uint8_t choose(int count, int limit, int first, Match matches, uint8_t main, uint8_t second,
               Rest rest, uint8_t *chosen)
{
    // `chosen` needs room for `limit` positions. With 4 candidates, limit 3, first = 2 and main
    // matching 0 and 2, the result is 2, 0 and then 1 if `rest` accepts it; position 3 no longer
    // fits.
    uint8_t n = 0;
    bool taken[256] = {};
    const auto take = [&](int i) {
        if (n < limit && !taken[i]) {
            taken[i] = true;
            chosen[n++] = static_cast<uint8_t>(i);
        }
    };
    if (first >= 0 && first < count)
        take(first);
    // The main language is gone through completely before the second, so its matches win when the
    // places run short.
    for (const uint8_t language : {main, second}) {
        // An unset preference has to be skipped, or it would favour entries whose language index
        // happens to be 0.
        if (language == NO_PREFERENCE)
            continue;
        for (int i = 0; i < count; ++i) {
            if (matches(i, language))
                take(i);
        }
    }
    for (int i = 0; i < count; ++i) {
        if (rest(i))
            take(i);
    }
    return n;
}

// A stream can carry two languages, and one match is enough. Without a language table no stream
// matches, and the streams are left to the later step of choose().
bool pair_matches(const si_lang_pair *pairs, int i, uint8_t language)
{
    return pairs && (rec_language_index(pairs[i].left) == language ||
                     rec_language_index(pairs[i].right) == language);
}

void put_languages(uint8_t *h, uint32_t left, uint32_t right, int k, const si_lang_pair *pair)
{
    h[left + k] = pair ? rec_language_index(pair->left) : REC_NO_LANGUAGE;
    h[right + k] = pair ? rec_language_index(pair->right) : REC_NO_LANGUAGE;
}

/// The CA PIDs of a collection's descriptors into the header's list, each once, 19 at most.
void add_ca_pids(uint8_t *h, const uint8_t *descriptors, uint16_t length)
{
    // Continues from the count in the header, so a PID found at several levels is listed once over
    // the whole recording. The caller has to set the count to 0 before the first level.
    uint16_t count = be16(h + RH_CA_PID_COUNT);
    for (uint32_t at = 0; at + 2 <= length;) {
        const uint8_t size = descriptors[at + 1];
        // A descriptor whose length runs past the collection ends the walk; the PIDs found before
        // it are kept.
        if (at + 2 + size > length)
            break;
        // A size below 4 has no room for the system ID and the PID word.
        if (descriptors[at] == TAG_CA && size >= 4) {
            // The PID is the lower 13 bits of the word after the system ID. With E1 E0 there, the
            // word 0xE1E0 gives 0x01E0.
            const uint16_t pid = be16(descriptors + at + 4) & 0x1FFF;
            bool known = false;
            for (uint16_t k = 0; k < count; ++k)
                known |= be16(h + RH_CA_PIDS + 2 * k) == pid;
            // When the list is full, further PIDs are dropped and the count stays at the limit.
            if (!known && count < REC_MAX_CA_PIDS)
                put_be16(h + RH_CA_PIDS + 2 * count++, pid);
        }
        at += 2 + size;
    }
    put_be16(h + RH_CA_PID_COUNT, count);
}

/// One level's collections into the tail and the tables at `lengths`, `ids` and `offsets`.
void store_level(uint8_t *h, uint8_t *tail, const si_ca_block *block, uint32_t lengths,
                 uint32_t ids, uint32_t offsets)
{
    for (int k = 0; k < SI_CA_SLOTS; ++k) {
        // The table entries are reset before anything is decided, so a skipped slot reads as
        // length 0 and offset 0xFFFF and not as values of an earlier recording.
        put_be16(h + lengths + 2 * k, 0);
        put_be16(h + ids + 2 * k, 0);
        put_be16(h + offsets + 2 * k, 0xFFFF);
        if (!block || !block->descriptors[k] || block->length[k] == 0)
            continue;
        // The levels are appended one after another to a single tail. With 30 bytes used and a
        // collection of 12, the offset becomes 30 and the new length 42.
        const uint16_t used = be16(h + FH_TAIL_LENGTH);
        const uint16_t length = block->length[k];
        // The tail holds whole collections only.
        if (used + length > PXF_TAIL_BYTES)
            continue;
        std::memcpy(tail + used, block->descriptors[k], length);
        put_be16(h + lengths + 2 * k, length);
        put_be16(h + ids + 2 * k, block->ca_system_id[k]);
        put_be16(h + offsets + 2 * k, used);
        put_be16(h + FH_TAIL_LENGTH, static_cast<uint16_t>(used + length));
        // Comes after the space check, so the PID list names only PIDs whose descriptors are in
        // the tail.
        add_ca_pids(h, block->descriptors[k], length);
    }
}

// Fills the parts that do not depend on the choice of components. The program must be set;
// rec_build_header() checks that before the call.
void channel_part(rec_bucket &b, uint8_t *h)
{
    const pid_table_rec &p = *b.program;
    put_be16(h + FH_SERVICE_INDEX, b.channel_index);
    std::memset(h + FH_CHANNEL_NAME, 0, CHANNEL_NAME_MAX + 1);
    // At most 25 bytes are copied into the cleared field, so a zero follows the name even when it
    // is longer.
    if (const char *name = db_get_channel_name(b.channel_index))
        std::memcpy(h + FH_CHANNEL_NAME, name, strnlen(name, 25));
    h[FH_LOCK_INFO] = b.lock;
    // A CA system that the mask has no bit for scrambles the service all the same.
    const bool scrambled = si_record_is_scrambled(p);
    // rec_build_header() reads this flag later to decide whether the CA part is built, so it has
    // to be written first.
    h[FH_SCRAMBLE] = scrambled;
    h[RH_FREE_TO_AIR] = !scrambled;
    uint16_t mjd = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    time_get_local_date_time(&mjd, nullptr, nullptr, nullptr, &hour, &minute, nullptr, nullptr);
    put_be32(h + FH_START_MJD, mjd);
    // The hour goes into the upper half and the minute into the lower: 20:15 becomes 0x0014000F.
    put_be32(h + FH_START_TIME, static_cast<uint32_t>(hour) << 16 | minute);
    // The type is taken only when both video tables exist; otherwise it is 0.
    const bool video = p.video_count > 0 && p.video_pids && p.video_stream_types;
    h[RH_VIDEO_TYPE] = video ? p.video_stream_types[0] : 0;
    put_be32(h + FH_BOOKMARKS, 0);
}

} // namespace

uint8_t rec_language_index(const char *code)
{
    // Exactly three letters are read and a zero is added, so the code in a table needs no
    // terminator.
    char text[4] = {code[0], code[1], code[2], 0};
    const uint16_t index = iso639_code_index(text);
    // A code outside the table becomes REC_NO_LANGUAGE, which keeps it apart from the valid row
    // numbers.
    return index < ISO639_ROWS ? static_cast<uint8_t>(index) : REC_NO_LANGUAGE;
}

// The offsets are assigned by position. Their order must follow the fields of rec_pid_layout, and
// as they are plain numbers the compiler does not notice two that are swapped.
const rec_pid_layout REC_HEADER_LAYOUT = {
    RH_AUDIO_COUNT,
    RH_AC3_COUNT,
    RH_AUDIO_PIDS,
    RH_AUDIO_LEFT,
    RH_AUDIO_RIGHT,
    RH_AC3_PIDS,
    RH_AC3_LEFT,
    RH_AC3_RIGHT,
    RH_TTX_COUNT,
    RH_TTX_PID,
    RH_TTX_MAGAZINE,
    RH_TTX_PAGE,
    RH_TTX_LANGUAGE,
    RH_SUBTITLE_COUNT,
    RH_SUBTITLE_PIDS,
    RH_SUBTITLE_TYPE,
    RH_SUBTITLE_LANGUAGE,
    RH_SUBTITLE_COMPOSITION,
    RH_SUBTITLE_ANCILLARY,
    FH_VIDEO_PID,
    RH_PCR_PID,
};

// Turns the positions in `c` into PIDs and languages of `p` at the offsets of the layout. The
// positions must come from the same `p`. Free places are written too, with the values for none, so
// nothing of an earlier content remains.
void rec_put_components(uint8_t *h, const rec_pid_layout &l, const rec_component_choice &c,
                        const pid_table_rec &p)
{
    const bool video = p.video_count > 0 && p.video_pids;
    put_be16(h + l.video_pid, video ? p.video_pids[0] : REC_NO_PID);
    put_be16(h + l.pcr_pid, p.pcr_pid);
    put_be16(h + l.audio_count, c.audio_count);
    put_be16(h + l.ac3_count, c.ac3_count);
    for (int k = 0; k < REC_MAX_AUDIO; ++k) {
        const bool used = k < c.audio_count;
        put_be16(h + l.audio_pids + 2 * k, used ? p.audio_pids[c.audio[k]] : REC_NO_PID);
        // A stream without a language table keeps its PID and gets REC_NO_LANGUAGE on both sides.
        put_languages(h, l.audio_left, l.audio_right, k,
                      used && p.audio_lang_pairs ? &p.audio_lang_pairs[c.audio[k]] : nullptr);
    }
    for (int k = 0; k < REC_MAX_AC3; ++k) {
        const bool used = k < c.ac3_count;
        put_be16(h + l.ac3_pids + 2 * k, used ? p.ac3_pids[c.ac3[k]] : REC_NO_PID);
        put_languages(h, l.ac3_left, l.ac3_right, k,
                      used && p.ac3_lang_pairs ? &p.ac3_lang_pairs[c.ac3[k]] : nullptr);
    }
    // This is the service's count and not the number of chosen entries, so it can be larger than
    // the places below. Places without an entry hold 255, and rec_header_to_play_info() limits the
    // count when it reads it.
    put_be16(h + l.ttx_count, p.ttx_count);
    put_be16(h + l.ttx_pid, p.teletext_pid);
    for (int k = 0; k < REC_MAX_TTX; ++k) {
        const si_ttx_subtitle_entry *e =
            k < c.ttx_count ? &p.ttx_subtitle_entries[c.ttx[k]] : nullptr;
        // Three bits hold the magazine, so magazine 8 is stored as 0, as teletext itself codes it.
        h[l.ttx_magazine + k] = e ? e->magazine & 7 : 255;
        h[l.ttx_page + k] = e ? e->page : 255;
        h[l.ttx_language + k] = e ? rec_language_index(e->language) : REC_NO_LANGUAGE;
    }
    put_be16(h + l.subtitle_count, p.dvb_subtitle_count);
    for (int k = 0; k < REC_MAX_SUBTITLES; ++k) {
        const bool used = k < c.subtitle_count;
        const si_dvb_subtitle_entry *e = used ? &p.dvb_subtitle_entries[c.subtitle[k]] : nullptr;
        put_be16(h + l.subtitle_pids + 2 * k,
                 used ? p.dvb_subtitle_pids[c.subtitle[k]] : REC_NO_PID);
        h[l.subtitle_type + k] = e ? e->type : 255;
        h[l.subtitle_language + k] = e ? rec_language_index(e->language) : REC_NO_LANGUAGE;
        put_be16(h + l.subtitle_composition + 2 * k, e ? e->composition_page : 0xFFFF);
        put_be16(h + l.subtitle_ancillary + 2 * k, e ? e->ancillary_page : 0xFFFF);
    }
}

// Moves the component fields between two blocks that order them differently. The bytes are copied
// as they are, so the words stay big-endian and no value is interpreted. The two blocks must not
// overlap, and both need the full number of places for each list.
void rec_copy_components(uint8_t *to, const rec_pid_layout &t, const uint8_t *from,
                         const rec_pid_layout &f)
{
    // The member pointer picks the same field's offset in both layouts, so a field cannot be read
    // from one place and written to another by mistake.
    const auto words = [&](uint32_t rec_pid_layout::*field, int count) {
        std::memcpy(to + t.*field, from + f.*field, 2 * count);
    };
    const auto bytes = [&](uint32_t rec_pid_layout::*field, int count) {
        std::memcpy(to + t.*field, from + f.*field, count);
    };
    // A field added to rec_pid_layout has to be added to this list as well, or it is not carried
    // over.
    words(&rec_pid_layout::video_pid, 1);
    words(&rec_pid_layout::pcr_pid, 1);
    words(&rec_pid_layout::audio_count, 1);
    words(&rec_pid_layout::ac3_count, 1);
    words(&rec_pid_layout::audio_pids, REC_MAX_AUDIO);
    bytes(&rec_pid_layout::audio_left, REC_MAX_AUDIO);
    bytes(&rec_pid_layout::audio_right, REC_MAX_AUDIO);
    words(&rec_pid_layout::ac3_pids, REC_MAX_AC3);
    bytes(&rec_pid_layout::ac3_left, REC_MAX_AC3);
    bytes(&rec_pid_layout::ac3_right, REC_MAX_AC3);
    words(&rec_pid_layout::ttx_count, 1);
    words(&rec_pid_layout::ttx_pid, 1);
    bytes(&rec_pid_layout::ttx_magazine, REC_MAX_TTX);
    bytes(&rec_pid_layout::ttx_page, REC_MAX_TTX);
    bytes(&rec_pid_layout::ttx_language, REC_MAX_TTX);
    words(&rec_pid_layout::subtitle_count, 1);
    words(&rec_pid_layout::subtitle_pids, REC_MAX_SUBTITLES);
    bytes(&rec_pid_layout::subtitle_type, REC_MAX_SUBTITLES);
    bytes(&rec_pid_layout::subtitle_language, REC_MAX_SUBTITLES);
    words(&rec_pid_layout::subtitle_composition, REC_MAX_SUBTITLES);
    words(&rec_pid_layout::subtitle_ancillary, REC_MAX_SUBTITLES);
}

void rec_choose_components(uint16_t channel, const pid_table_rec &p, rec_component_choice *c)
{
    *c = {};
    // These values stand when the database stores nothing: no PID and no choice by the user.
    uint16_t pid = REC_NO_PID;
    uint8_t by_user = 0;
    uint8_t index = 0;
    uint8_t stereo = 0;
    db_get_channel_audio(channel, &pid, &by_user, &index, &stereo);
    // An AC3 choice counts only if the stored PID is still at the stored index. The range check
    // comes first because it guards the array access. If the PIDs have changed, the index is taken
    // as one of the MPEG list instead.
    const bool ac3_choice = by_user && index < p.ac3_count && pid == p.ac3_pids[index];
    // An index beyond the audio count does no harm: choose() ignores it and goes on with the
    // languages.
    const int audio_first = by_user && !ac3_choice ? index : -1;
    // Without a choice by the user, the modes come from the current decoder and Dolby Digital
    // settings.
    c->stereo_mode = by_user ? stereo : mpeg_a_get_channel_mode();
    c->ac3_mode = by_user ? ac3_choice : get_dolby_digital() != 0;
    const uint8_t main = get_main_audio_lang();
    const uint8_t second = get_second_audio_lang();
    const auto all = [](int) { return true; };
    // The last step accepts every stream, so audio in other or unknown languages fills the places
    // that are left. The user's stream comes first, which is why rec_build_header() can store
    // audio index 0.
    c->audio_count = choose(
        p.audio_pids ? p.audio_count : 0, REC_MAX_AUDIO, audio_first,
        [&](int i, uint8_t language) { return pair_matches(p.audio_lang_pairs, i, language); },
        main, second, all, c->audio);
    c->ac3_count = choose(
        p.ac3_count, REC_MAX_AC3, ac3_choice ? index : -1,
        [&](int i, uint8_t language) { return pair_matches(p.ac3_lang_pairs, i, language); }, main,
        second, all, c->ac3);

    const uint8_t main_sub = get_main_subtitle_lang();
    const uint8_t second_sub = get_second_subtitle_lang();
    // With no preferred subtitle language at all, an invalid choice has nothing to fall back on.
    const bool any_preference = main_sub != NO_PREFERENCE || second_sub != NO_PREFERENCE;

    // The stored subtitle choices count from 1 (0 none): choice k is entry k - 1.
    db_get_channel_sub_sel(channel, &by_user, &index);
    const int ttx_count = p.ttx_subtitle_entries ? p.ttx_count : 0;
    const int ttx_entry = index - 1;
    // The entry must still exist in the present table. Index 3 stands for entry 2 and is invalid
    // when the service now has two entries.
    const bool ttx_valid = by_user && ttx_entry >= 0 && ttx_entry < ttx_count;
    // A stored 0 set by the user means subtitles off. It is kept apart from the case without a
    // choice, where playback may pick by language.
    if (by_user && index == 0)
        c->ttx_wanted = REC_SUBTITLE_NONE_CHOSEN;
    else
        c->ttx_wanted = by_user && (ttx_valid || any_preference);
    const auto ttx_language = [&](int i) {
        return rec_language_index(p.ttx_subtitle_entries[i].language);
    };
    // Unlike audio, entries of unknown language are not used to fill free places. The user's entry
    // is taken whatever its language.
    c->ttx_count = choose(
        ttx_count, REC_MAX_TTX, ttx_valid ? ttx_entry : -1,
        [&](int i, uint8_t language) { return ttx_language(i) == language; }, main_sub, second_sub,
        [&](int i) { return ttx_language(i) != REC_NO_LANGUAGE; }, c->ttx);

    // Reads into the same two variables, so the teletext decisions have to be finished by now.
    db_get_channel_dvbsub_sel(channel, &by_user, &index);
    const int sub_count = p.dvb_subtitle_entries && p.dvb_subtitle_pids ? p.dvb_subtitle_count : 0;
    const auto has_pid = [&](int i) { return p.dvb_subtitle_pids[i] != REC_NO_PID; };
    const auto sub_language = [&](int i) {
        return rec_language_index(p.dvb_subtitle_entries[i].language);
    };
    const int sub_entry = index - 1;
    // The range checks come before has_pid(), which uses the entry as an array index.
    const bool sub_valid = by_user && sub_entry >= 0 && sub_entry < sub_count && has_pid(sub_entry);
    if (by_user && index == 0)
        c->subtitle_wanted = REC_SUBTITLE_NONE_CHOSEN;
    else
        c->subtitle_wanted = by_user && get_dvb_subtitling() && (sub_valid || any_preference);
    // Entries without a PID are left out in each step, since there would be no stream to record
    // for them.
    c->subtitle_count = choose(
        sub_count, REC_MAX_SUBTITLES, sub_valid ? sub_entry : -1,
        [&](int i, uint8_t language) { return has_pid(i) && sub_language(i) == language; },
        main_sub, second_sub,
        [&](int i) { return has_pid(i) && sub_language(i) != REC_NO_LANGUAGE; }, c->subtitle);
}

// Writes the header in steps that build on each other: the channel part sets the scramble flag,
// the component choice fixes the order of the streams, and the CA and event parts follow. Without
// a header or program it returns and changes nothing.
void rec_build_header(rec_bucket &b)
{
    if (!b.file || !b.file->header || !b.program)
        return;
    uint8_t *h = b.file->header;
    const pid_table_rec &p = *b.program;
    channel_part(b, h);
    rec_component_choice choice{};
    rec_choose_components(b.channel_index, p, &choice);
    rec_put_components(h, REC_HEADER_LAYOUT, choice, p);
    h[RH_AC3_MODE] = choice.ac3_mode;
    h[RH_STEREO_MODE] = choice.stereo_mode;
    put_be16(h + RH_AUDIO_INDEX, 0);
    put_be16(h + RH_TTX_WANTED, choice.ttx_wanted);
    put_be16(h + RH_SUBTITLE_WANTED, choice.subtitle_wanted);
    h[RH_SERVICE_TYPE] = p.service_type;
    // A recording with sound alone gets 0. With neither video nor audio, the flag is 1.
    h[FH_VIDEO_FLAG] =
        be16(h + FH_VIDEO_PID) != REC_NO_PID || (choice.audio_count == 0 && choice.ac3_count == 0);
    // Set before the event is saved, because the event's rating can still raise the flag to 1.
    h[FH_LOCK_INFO] = b.lock;
    // Clears everything between the two offsets and so relies on the component list lying before
    // the CA PID count in the header.
    std::memset(h + RH_COMPONENT_LIST, 0, RH_CA_PID_COUNT - RH_COMPONENT_LIST);
    if (h[FH_SCRAMBLE]) {
        rec_header_ca_part(b);
    } else {
        // A free service gets an empty tail and PID list explicitly, so none of an earlier
        // scrambled recording's data is read.
        put_be16(h + FH_TAIL_LENGTH, 0);
        put_be16(h + RH_CA_PID_COUNT, 0);
        for (int k = 0; k < REC_MAX_CA_PIDS; ++k)
            put_be16(h + RH_CA_PIDS + 2 * k, REC_NO_PID);
    }
    // Has to happen before the event is saved: a slot number left in the header would be taken as
    // this recording's own and be overwritten.
    put_be16(h + FH_EPG_SLOT, 0xFFFF);
    put_be16(h + FH_EPG_LENGTH, 0xFFFF);
    if (b.mode == REC_MODE_NORMAL)
        rec_save_epg_event(b);
}

// Collects the CA descriptors in the tail, with a table of lengths, system IDs and offsets per
// level. It can be called by itself and then replaces the whole CA part. Without a tail buffer it
// changes nothing.
void rec_header_ca_part(rec_bucket &b)
{
    if (!b.file || !b.file->header || !b.file->tail || !b.program)
        return;
    uint8_t *h = b.file->header;
    uint8_t *tail = b.file->tail;
    const pid_table_rec &p = *b.program;
    // store_level() appends at these two counts, so they start from 0 here and not inside it.
    put_be16(h + FH_TAIL_LENGTH, 0);
    put_be16(h + RH_CA_PID_COUNT, 0);
    for (int k = 0; k < REC_MAX_CA_PIDS; ++k)
        put_be16(h + RH_CA_PIDS + 2 * k, REC_NO_PID);
    // The choice is made again with the same rules, so that CA table k belongs to the stream in
    // PID place k.
    rec_component_choice choice{};
    rec_choose_components(b.channel_index, p, &choice);
    // The order decides who gets the space: if the tail fills up, the later levels, audio and then
    // AC3, are the first to go without.
    store_level(h, tail, &p.program_ca, RH_CA_PROGRAM_LENGTHS, RH_CA_PROGRAM_IDS,
                RH_CA_PROGRAM_OFFSETS);
    store_level(h, tail, &p.video_ca, RH_CA_VIDEO_LENGTHS, RH_CA_VIDEO_IDS, RH_CA_VIDEO_OFFSETS);
    store_level(h, tail, &p.teletext_ca, RH_CA_TTX_LENGTHS, RH_CA_TTX_IDS, RH_CA_TTX_OFFSETS);
    for (int k = 0; k < REC_MAX_AUDIO; ++k) {
        // A place without a stream passes no block. store_level() still runs and clears that
        // place's tables.
        const si_ca_block *block =
            k < choice.audio_count && p.audio_ca ? &p.audio_ca[choice.audio[k]] : nullptr;
        // The tables of the audio streams lie at a fixed distance: stream 2 begins 2 *
        // RH_CA_LEVEL_BYTES after stream 0.
        const uint32_t at = RH_CA_LEVEL_BYTES * k;
        store_level(h, tail, block, RH_CA_AUDIO_LENGTHS + at, RH_CA_AUDIO_IDS + at,
                    RH_CA_AUDIO_OFFSETS + at);
    }
    for (int k = 0; k < REC_MAX_AC3; ++k) {
        const si_ca_block *block =
            k < choice.ac3_count && p.ac3_ca ? &p.ac3_ca[choice.ac3[k]] : nullptr;
        const uint32_t at = RH_CA_LEVEL_BYTES * k;
        store_level(h, tail, block, RH_CA_AC3_LENGTHS + at, RH_CA_AC3_IDS + at,
                    RH_CA_AC3_OFFSETS + at);
    }
}

// Saves the service's current event in an EPG slot and names the slot in the header. It runs when
// the header is built and again at the end of the recording, so the header also carries the slot
// number from one call to the next.
void rec_save_epg_event(rec_bucket &b)
{
    if (!b.file || !b.file->header || !b.program || b.mode != REC_MODE_NORMAL)
        return;
    // 9,762 bytes: not on a manager's stack.
    static epg_now_next_info info;
    uint8_t *h = b.file->header;
    const uint16_t tp = db_get_channel_tp_index(b.channel_index);
    const uint16_t head = epg_find_first_event(tp, b.program->program_number);
    const uint16_t named = be16(h + FH_EPG_SLOT);
    // The checks run in this order because the event is examined only if the lookup returned one;
    // 0 means none.
    if (head == 0 || !epg_is_event_valid(0, head) || !epg_make_now_next_info(head, &info)) {
        // The slot that the header named stays with the recording.
        if (named == 0xFFFF) {
            put_be16(h + FH_EPG_SLOT, 0xFFFF);
            put_be16(h + FH_EPG_LENGTH, 0xFFFF);
        }
        return;
    }
    // The end of a recording writes its event over the one the start saved, so that no slot is
    // taken twice by one recording and lost.
    const uint16_t slot = drv_fs_save_epg_data(&info, REC_EPG_DATA_BYTES, named);
    // If the save fails, the header keeps its previous slot and length.
    if (slot == 0xFFFF)
        return;
    put_be16(h + FH_EPG_SLOT, slot);
    put_be16(h + FH_EPG_LENGTH, REC_EPG_DATA_BYTES);
    // The event has to be above the limit: with 14 set, 15 locks and 14 does not. The flag is only
    // ever raised here, so a lock from the bucket remains.
    if (info.rating > get_parental_rating())
        h[FH_LOCK_INFO] = 1;
}

// The first three arguments are not used. The header and tail of the file give the CA session what
// it needs.
int dvr_put_ca_info(uint8_t, uint8_t, uint8_t, pxf_file_handle *file)
{
    // 255 when no CA session took the stream: it is then not descrambled.
    if (!file)
        return 255;
    return drv_ci_processing_dvr(file->header, file->tail, 0);
}

namespace
{

/// Without the user's choice, the entry that live TV would take: the first recorded one in the
/// 'Main Subtitle', else the 'Second Subtitle' language (1-based, 0 none).
uint16_t subtitle_by_language(const dvr_play_av_info &av)
{
    // Needs the subtitle lists of `av` to be filled. The main language is searched through the
    // whole list first, so an entry 3 in the main language wins over an entry 1 in the second.
    for (const uint8_t language : {get_main_subtitle_lang(), get_second_subtitle_lang()}) {
        if (language == NO_PREFERENCE)
            continue;
        for (uint16_t k = 0; k < av.subt_count; ++k) {
            if (av.subt_pid[k] != REC_NO_PID && av.subt_language[k] == language)
                return static_cast<uint16_t>(k + 1);
        }
    }
    return 0;
}

} // namespace

// Reads a stored header back into the form that playback uses. Counts and indexes are limited to
// what the play lists can hold, as they come from the disk. The header is changed in one case, a
// teletext count that is too large.
void rec_header_to_play_info(uint8_t *header, dvr_play_av_info *av)
{
    const uint8_t *const h = header;
    const auto cut = [](uint16_t count, unsigned most) {
        return static_cast<uint16_t>(count > most ? most : count);
    };
    av->has_video = h[FH_VIDEO_FLAG];
    av->video_type = h[RH_VIDEO_TYPE];
    av->video_pid = be16(h + FH_VIDEO_PID);
    av->pcr_pid = be16(h + RH_PCR_PID);
    av->ac3_selected = h[RH_AC3_MODE];
    av->channel_mode = h[RH_STEREO_MODE];

    av->mpeg_audio_count = cut(be16(h + RH_AUDIO_COUNT), PLAY_MPEG_AUDIO_MAX);
    // The places beyond the count are copied as well; in a header built here they hold the values
    // for none.
    for (unsigned k = 0; k < PLAY_MPEG_AUDIO_MAX; ++k) {
        av->mpeg_audio_pid[k] = be16(h + RH_AUDIO_PIDS + 2 * k);
        av->mpeg_audio_lang1[k] = h[RH_AUDIO_LEFT + k];
        av->mpeg_audio_lang2[k] = h[RH_AUDIO_RIGHT + k];
    }
    av->ac3_count = cut(be16(h + RH_AC3_COUNT), PLAY_AC3_MAX);
    for (unsigned k = 0; k < PLAY_AC3_MAX; ++k) {
        av->ac3_pid[k] = be16(h + RH_AC3_PIDS + 2 * k);
        av->ac3_lang1[k] = h[RH_AC3_LEFT + k];
        av->ac3_lang2[k] = h[RH_AC3_RIGHT + k];
    }
    const uint16_t audio_index = be16(h + RH_AUDIO_INDEX);
    // The index counts in the AC3 or the MPEG list, depending on the selected kind, so both counts
    // must be known by now. An index outside that list falls back to the first stream.
    av->audio_index =
        audio_index < (av->ac3_selected ? av->ac3_count : av->mpeg_audio_count) ? audio_index : 0;

    const uint16_t ttx_count = be16(h + RH_TTX_COUNT);
    // The limited count is also written back, so later readers of this header buffer find it in
    // range.
    if (ttx_count > PLAY_TTX_MAX)
        put_be16(header + RH_TTX_COUNT, PLAY_TTX_MAX);
    av->ttx_count = cut(ttx_count, PLAY_TTX_MAX);
    const uint16_t ttx_wanted = be16(h + RH_TTX_WANTED);
    // A wish beyond the list, such as 2 with one entry, becomes 0, no entry. The explicit choice
    // of none is kept in its own flag.
    av->ttx_index = ttx_wanted > 3 || ttx_wanted > av->ttx_count ? 0 : ttx_wanted;
    av->ttx_none_chosen = ttx_wanted == REC_SUBTITLE_NONE_CHOSEN;
    av->ttx_pid = be16(h + RH_TTX_PID);
    for (unsigned k = 0; k < PLAY_TTX_MAX; ++k) {
        // The header stores a single teletext PID, so the entries share it and differ by magazine
        // and page.
        av->ttx_entry_pid[k] = av->ttx_pid;
        av->ttx_magazine[k] = h[RH_TTX_MAGAZINE + k];
        av->ttx_page[k] = h[RH_TTX_PAGE + k];
        av->ttx_language[k] = h[RH_TTX_LANGUAGE + k];
    }

    av->subt_count = cut(be16(h + RH_SUBTITLE_COUNT), PLAY_SUBTITLE_MAX);
    const uint16_t subt_wanted = be16(h + RH_SUBTITLE_WANTED);
    av->subt_index = subt_wanted > av->subt_count ? 0 : subt_wanted;
    av->subt_none_chosen = subt_wanted == REC_SUBTITLE_NONE_CHOSEN;
    for (unsigned k = 0; k < PLAY_SUBTITLE_MAX; ++k) {
        av->subt_pid[k] = be16(h + RH_SUBTITLE_PIDS + 2 * k);
        av->subt_type[k] = h[RH_SUBTITLE_TYPE + k];
        av->subt_language[k] = h[RH_SUBTITLE_LANGUAGE + k];
        av->subt_composition[k] = be16(h + RH_SUBTITLE_COMPOSITION + 2 * k);
        av->subt_ancillary[k] = be16(h + RH_SUBTITLE_ANCILLARY + 2 * k);
    }
    // Comes after the loop because the search reads the PIDs and languages filled there. It
    // applies only when the header holds no wish; a wish that was out of range stays at 0.
    if (subt_wanted == 0)
        av->subt_index = subtitle_by_language(*av);

    // The list is a count, an index, four words from byte 4 and four bytes from byte 12, 16 bytes
    // together. rec_build_header() clears it, so a newly built header gives a count of 0.
    const uint8_t *const list = h + RH_COMPONENT_LIST;
    av->component_count = be16(list);
    av->component_index = be16(list + 2);
    for (unsigned k = 0; k < 4; ++k) {
        av->component_words[k] = be16(list + 4 + 2 * k);
        av->component_bytes[k] = list[12 + k];
    }
}
