// The subtitle of the live service: the DVB or teletext subtitle chosen by the language settings,
// saved when the PMT is applied and shown when the live-TV screens ask for it.
#include "drv/minta/av/av.h"
#include "mw/channel/channel.h"
#include "mw/channel/channel_dispatch.h"
#include "mw/channel/channel_state.h"
#include "mw/db/fields.h"
#include "mw/db/settings.h"
#include "mw/lang/iso639.h"
#include "mw/si/si.h"
#include "mw/subtitle/subtitle.h"

namespace
{

constexpr uint16_t NO_PID = 0x1FFF;
constexpr uint16_t NO_PAGE = 0xFFFF;
constexpr uint8_t KIND_TELETEXT = 0, KIND_DVB = 1, KIND_NONE = 255;

/// Static for the life of the system; written only by the operations of this file.
struct subtitle_state {
    // When this is set, the four fields below describe the chosen stream; drop_dvb() resets them
    // together with it.
    uint8_t dvb_chosen = 0;
    uint16_t dvb_channel = 0xFFFF; ///< the channel whose DVB subtitle is chosen
    uint16_t dvb_pid = NO_PID;
    uint16_t dvb_composition = NO_PAGE, dvb_ancillary = NO_PAGE;
    // The saved subtitle is what a resume shows. Its three values depend on the kind: PID,
    // composition page and ancillary page for DVB; language, magazine and page for teletext.
    uint8_t resumed = 0;
    uint8_t saved_kind = KIND_NONE;
    uint16_t saved_a = NO_PAGE, saved_b = NO_PAGE, saved_c = NO_PAGE;
};

subtitle_state subt;

/// The SI record of the live channel's program, 0xFFFF when it is not parsed.
uint16_t live_program(uint16_t ch)
{
    uint16_t program = SI_NO_NUMBER;
    db_get_channel_info(ch, nullptr, &program, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return zel_channel_find_program(program);
}

/// Normal and hard-of-hearing DVB subtitles (EN 300 468 component types).
bool usable_type(uint8_t type)
{
    return (type >= 0x10 && type <= 0x13) || (type >= 0x20 && type <= 0x23);
}

/// The entry that the user chose, else the first in the main, then the second subtitle language.
/// `language_of(i)` gives entry i's language row. Returns the 1-based number, 0 none.
template <typename LanguageOf>
uint8_t choose_entry(uint8_t by_user, uint8_t stored, int count, LanguageOf language_of)
{
    // A user's 0 means None and is returned as it is, so the languages are not tried. A number
    // beyond the list is ignored: with 3 entries, 2 is kept, while 4 falls through to the language
    // settings.
    if (by_user && stored <= count)
        return stored;
    // The main language is looked for in the whole list before the second one. With entries (eng,
    // deu), main deu and second eng, the result is 2.
    for (const uint16_t wanted : {get_main_subtitle_lang(), get_second_subtitle_lang()}) {
        if (wanted == 0)
            continue;
        for (int i = 0; i < count; ++i) {
            if (language_of(i) == wanted)
                return static_cast<uint8_t>(i + 1);
        }
    }
    return 0;
}

/// Whether the user chose None in the teletext subtitle list for the channel.
bool teletext_none_chosen(uint16_t channel)
{
    uint8_t by_user = 0, stored = 0;
    db_get_channel_sub_sel(channel, &by_user, &stored);
    return by_user && stored == 0;
}

/// Forgets a saved teletext subtitle, which must not come back.
void drop_saved_teletext()
{
    // A saved DVB subtitle is left alone, as it does not depend on the teletext list.
    if (subt.saved_kind != KIND_TELETEXT)
        return;
    subt.saved_kind = KIND_NONE;
    subt.saved_a = subt.saved_b = subt.saved_c = NO_PAGE;
}

// Clears the choice and stops the decoder, but leaves the saved subtitle as it is.
void drop_dvb()
{
    subt.dvb_chosen = 0;
    subt.dvb_channel = 0xFFFF;
    subt.dvb_pid = NO_PID;
    subt.dvb_composition = subt.dvb_ancillary = NO_PAGE;
    drv_subt_stop();
}

/// Whether the chosen DVB subtitle is this stream and decodes.
bool decoding(uint16_t pid, uint16_t composition, uint16_t ancillary)
{
    // All three numbers must match, because several subtitles can share one PID and differ only in
    // their pages. The running check comes last and catches a decoder that was stopped while the
    // choice stayed.
    return subt.dvb_chosen && pid != NO_PID && pid == subt.dvb_pid &&
           composition == subt.dvb_composition && ancillary == subt.dvb_ancillary &&
           chm_ui_dvb_subtitle_is_running();
}

} // namespace

void zel_channel_set_subtitle_resumed(uint8_t flag)
{
    subt.resumed = flag;
    // Clearing the flag also forgets the saved subtitle. Code that wants to save one must
    // therefore do so after this call, not before.
    if (flag == 0) {
        subt.saved_kind = KIND_NONE;
        subt.saved_a = subt.saved_b = subt.saved_c = NO_PAGE;
    }
}

uint8_t zel_channel_get_subtitle_resumed()
{
    return subt.resumed;
}

void zel_channel_save_subtitle(uint8_t kind, uint16_t a, uint16_t b, uint16_t c)
{
    subt.saved_kind = kind;
    subt.saved_a = a;
    subt.saved_b = b;
    subt.saved_c = c;
}

uint8_t zel_channel_get_saved_subtitle(uint16_t *a, uint16_t *b, uint16_t *c)
{
    *a = subt.saved_a;
    *b = subt.saved_b;
    *c = subt.saved_c;
    return subt.saved_kind;
}

uint8_t zel_channel_dvb_subtitle_chosen()
{
    return subt.dvb_chosen;
}

uint8_t zel_channel_subtitle_kept(uint16_t channel)
{
    // Tells the service start whether the decoder may run on: the same channel is starting again
    // and its subtitle still decodes.
    return subt.dvb_chosen && channel == subt.dvb_channel && chm_ui_dvb_subtitle_is_running();
}

uint16_t zel_channel_choose_dvb_subtitle(uint8_t *number)
{
    const uint16_t ch = zel_channel_live_channel();
    // An index from the SI store holds only while the program is parsed, so it is looked up anew
    // on each call.
    const uint16_t index = live_program(ch);
    *number = 0;
    if (index == SI_NO_NUMBER)
        return 0;
    uint8_t by_user = 0, stored = 0;
    db_get_channel_dvbsub_sel(ch, &by_user, &stored);
    const int count = si_get_dvb_subtitle_count(index);
    const auto language_of = [index](int i) {
        si_dvb_subtitle_entry entry{};
        if (!si_get_dvb_subtitle_info(index, static_cast<uint16_t>(i), &entry))
            return ISO639_NOT_FOUND;
        return iso639_code_index(entry.language);
    };
    *number = choose_entry(by_user, stored, count, language_of);
    // The number is 1-based and the list 0-based. The result is the language row of the chosen
    // entry, or 0 when there is none.
    return *number == 0 ? 0 : language_of(*number - 1);
}

uint16_t zel_channel_choose_ttx_subtitle(uint8_t *magazine, uint8_t *page, uint8_t *number)
{
    const uint16_t ch = zel_channel_live_channel();
    const uint16_t index = live_program(ch);
    *number = 0;
    if (index == SI_NO_NUMBER)
        return 0;
    uint8_t by_user = 0, stored = 0;
    db_get_channel_sub_sel(ch, &by_user, &stored);
    const int count = si_get_ttx_subtitle_count(index);
    const auto language_of = [index](int i) {
        si_ttx_subtitle_entry entry{};
        if (!si_get_ttx_subtitle_info(index, static_cast<uint16_t>(i), &entry))
            return ISO639_NOT_FOUND;
        return iso639_code_index(entry.language);
    };
    *number = choose_entry(by_user, stored, count, language_of);
    // Without a choice `magazine` and `page` are not written, so the caller must give them values
    // first.
    if (*number == 0)
        return 0;
    const auto i = static_cast<uint16_t>(*number - 1);
    *magazine = si_get_ttx_subtitle_magazine(index, i);
    *page = si_get_ttx_subtitle_page(index, i);
    return language_of(i);
}

int zel_channel_apply_subtitle(uint8_t start, uint16_t index)
{
    uint8_t number = 0;
    // With DVB subtitles switched off, `number` stays 0 and the code below drops a running one as
    // if none had been found.
    const uint16_t language = get_dvb_subtitling() ? zel_channel_choose_dvb_subtitle(&number) : 0;
    if (number == 0) {
        drop_dvb();
        return 0;
    }
    const auto i = static_cast<uint16_t>(number - 1);
    const uint16_t pid = si_get_dvb_subtitle_pid(index, i);
    const uint16_t composition = si_get_dvb_subtitle_composition_page(index, i);
    const uint16_t ancillary = si_get_dvb_subtitle_ancillary_page(index, i);
    // Tested before drop_dvb(), which would stop the decoder and clear the numbers that are
    // compared here. The same stream is thus kept without a gap.
    if (decoding(pid, composition, ancillary)) {
        // Decoding went on (over the main menu): the page it holds shows again at once.
        zel_channel_save_subtitle(KIND_DVB, pid, composition, ancillary);
        subt.resumed = 1;
        return 1;
    }
    drop_dvb();
    // A stream without a PID, without either page or of another type cannot be shown. The earlier
    // choice has already been dropped, so 0 leaves teletext free to take over.
    if (pid == NO_PID || (composition == NO_PAGE && ancillary == NO_PAGE) ||
        !usable_type(si_get_dvb_subtitle_type(index, i)))
        return 0;
    const uint16_t ch = zel_channel_live_channel();
    // Row 0 counts as no language: the stored number goes to 0, while DB_SELECT_KEEP leaves open
    // who chose it.
    if (language == 0) {
        db_set_channel_dvbsub_sel(ch, DB_SELECT_KEEP, 0);
        drop_dvb();
        return 0;
    }
    subt.dvb_pid = pid;
    subt.dvb_composition = composition;
    subt.dvb_ancillary = ancillary;
    subt.dvb_channel = ch;
    db_set_channel_dvbsub_sel(ch, DB_SELECT_KEEP, number);
    subt.dvb_chosen = 1;
    if (start == 1) {
        // Must come before the save, which it would otherwise wipe. With start 1 the subtitle is
        // only prepared, and zel_channel_resume_subtitle() starts the decoder later.
        zel_channel_set_subtitle_resumed(0);
        zel_channel_save_subtitle(KIND_DVB, pid, composition, ancillary);
    } else {
        subt.resumed = 1;
        zel_channel_save_subtitle(KIND_DVB, pid, composition, ancillary);
        drv_subt_start(pid, composition, ancillary);
    }
    return 1;
}

int zel_channel_start_dvb_subtitle(uint16_t index)
{
    return zel_channel_apply_subtitle(0, index);
}

void zel_channel_apply_teletext(uint16_t index, uint8_t dvb_chosen)
{
    const uint16_t ch = zel_channel_live_channel();
    // Stopped before the PID is looked up, so that a service without teletext does not keep the
    // previous page on the screen.
    osd_ttxt_subtitle_stop();
    const uint16_t pid = si_get_ttx_pid(index);
    if (pid == NO_PID)
        return;
    drv_demux_start_ttx(0, pid);
    uint8_t magazine = 0, page = 0, number = 0;
    const uint16_t language = zel_channel_choose_ttx_subtitle(&magazine, &page, &number);
    if (language != 0) {
        db_set_channel_sub_sel(ch, DB_SELECT_KEEP, number);
        // A chosen DVB subtitle has filled the saved values already and takes precedence; the
        // teletext number is still stored in the channel record.
        if (!dvb_chosen)
            zel_channel_save_subtitle(KIND_TELETEXT, language, magazine, page);
    } else {
        db_set_channel_sub_sel(ch, DB_SELECT_KEEP, 0);
        osd_ttxt_subtitle_stop();
        drop_saved_teletext();
    }
}

void zel_channel_apply_ttx_subtitle(uint8_t start, uint16_t index)
{
    zel_channel_apply_teletext(index, subt.dvb_chosen);
    // With start 0 the subtitle shows at once, but only if the step above, or an earlier one, left
    // a teletext subtitle saved.
    if (start == 0 && subt.saved_kind == KIND_TELETEXT) {
        subt.resumed = 1;
        osd_ttxt_subtitle_start(subt.saved_a, static_cast<uint8_t>(subt.saved_b),
                                static_cast<uint8_t>(subt.saved_c));
    }
}

void zel_channel_start_subtitle(uint16_t index)
{
    // A DVB choice needs only a resume, since its values were saved when it was made; teletext is
    // chosen again from the SI store.
    if (subt.dvb_chosen)
        zel_channel_resume_subtitle();
    else
        zel_channel_apply_ttx_subtitle(0, index);
}

void zel_channel_resume_subtitle()
{
    // The teletext list's None is stored for the channel at once, before the next PMT.
    if (subt.saved_kind == KIND_TELETEXT && teletext_none_chosen(zel_channel_live_channel()))
        drop_saved_teletext();
    // Nothing saved means nothing to show, and the resumed flag keeps its value.
    if (subt.saved_kind == KIND_NONE)
        return;
    if (subt.saved_kind == KIND_DVB) {
        // A decoder already on this stream goes on untouched. Otherwise it is stopped first, so
        // that it does not start over one still working on another stream.
        if (!decoding(subt.saved_a, subt.saved_b, subt.saved_c)) {
            drv_subt_stop();
            drv_subt_start(subt.saved_a, subt.saved_b, subt.saved_c);
        }
    } else {
        osd_ttxt_subtitle_stop();
        osd_ttxt_subtitle_start(subt.saved_a & 0xFF, static_cast<uint8_t>(subt.saved_b & 0xFF),
                                static_cast<uint8_t>(subt.saved_c & 0xFF));
    }
    subt.resumed = 1;
}
