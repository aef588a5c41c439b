// EIT sections into the EPG store: the transponder a section belongs to, the texts picked by
// language, content and rating, one eit_event_info per event.
//
// Every read is bounded by the section.
#include <cstring>

#include "drv/common/util/endian.h"
#include "drv/minta/demux/drv_demux_table.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/epg/epg.h"
#include "mw/lang/iso639.h"
#include "mw/si/si_eit.h"
#include "mw/si/si_manager.h"
#include "mw/si/si_store.h"
#include "platform/kernel/kernel.h"

namespace
{

// Turns one EIT section into entries of the EPG store. parse_eit_section settles the transponder
// through si_eit_resolve_tp, walks the events and, inside each, the descriptors, then hands the
// filled record to EPG_event_save. The short and extended parsers ask language_rule whether to
// take a text, using state that lives for one event. The event record, the fill level of the
// extended text and the resolver's memo are single static objects, so parsing must not overlap
// between threads. Lengths that run past their container are counted in si_overrun_count, and the
// data is cut or dropped.
constexpr uint8_t TABLE_PF_ACTUAL = 0x4E;
constexpr uint8_t TABLE_PF_OTHER = 0x4F;
constexpr uint8_t TAG_SHORT_EVENT = 0x4D;
constexpr uint8_t TAG_EXTENDED_EVENT = 0x4E;
constexpr uint8_t TAG_CONTENT = 0x54;
constexpr uint8_t TAG_PARENTAL_RATING = 0x55;
// Events start after the 8-byte long section header, the transport stream id, the original network
// id and two single bytes: 8 + 2 + 2 + 1 + 1.
constexpr uint32_t EVENT_LOOP = 14;
// Event id 2, start 5, duration 3, then 2 bytes shared by the running status and the descriptor
// loop length.
constexpr uint32_t EVENT_HEAD = 12;
constexpr int CRC_BYTES = 4;
constexpr uint16_t NO_TP = 0xFFFF;
constexpr uint8_t TEXT_SELECTOR_3 = 0x10;
// One byte of each text field is reserved for the closing zero.
constexpr int TITLE_MAX = EIT_TITLE_BYTES - 1;
constexpr int SHORT_MAX = EIT_SHORT_BYTES - 1;
constexpr int EXTENDED_MAX = EIT_EXTENDED_BYTES - 1;
constexpr int MEMO_SLOTS = 4;

// One remembered answer for one kind of table. `known` tells a filled slot from a zeroed one,
// because 0 is a possible transport stream id.
struct memo_slot {
    bool known;
    uint16_t transport_stream_id;
    uint16_t tp;
};

struct resolver_memo {
    bool known;
    uint16_t original_network_id;
    uint16_t tp;
    memo_slot slots[MEMO_SLOTS];
};

resolver_memo memo;
eit_event_info event;
// Bytes of extended text joined so far, without the closing zero. It outlives a single call
// because one text arrives in several descriptors.
uint16_t extended_fill;

// The arguments are evaluated even when tracing is off; only the printing depends on the switch.
template <typename... A>
void desc_trace(const char *format, A... args)
{
    if (eit_descriptor_print)
        kernel::printf(format, args...);
}

// 0x45 gives 4 * 10 + 5 = 45. Digits are not checked, but even 0xFF gives 165 and still fits the
// byte.
uint8_t bcd(uint8_t value)
{
    return static_cast<uint8_t>((value >> 4) * 10 + (value & 0x0F));
}

bool other_table(uint8_t table_id)
{
    return table_id == TABLE_PF_OTHER || (table_id >= 0x60 && table_id <= 0x6F);
}

// The order of the mask tests matters little for schedules, since 0x61 & 0x50 is 0x40: it fails
// the first mask and lands in slot 3. The result indexes memo.slots, so -1 must be ruled out
// first.
int slot_of(uint8_t table_id)
{
    if (table_id == TABLE_PF_ACTUAL)
        return 0;
    if (table_id == TABLE_PF_OTHER)
        return 1;
    if ((table_id & 0x50) == 0x50)
        return 2;
    if ((table_id & 0x60) == 0x60)
        return 3;
    return -1;
}

// Only a to z are folded, so "ger" equals "GER" while other bytes must match exactly.
bool same_language(const uint8_t *a, const uint8_t *b)
{
    for (int k = 0; k < 3; ++k) {
        const auto fold = [](uint8_t c) {
            return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
        };
        if (fold(a[k]) != fold(b[k]))
            return false;
    }
    return true;
}

/// What the language rule makes of a descriptor.
enum class take { skip, again, first };

/// The rule the short and extended event descriptors share; `ui` marks the extended one's
/// traces.
take language_rule(const uint8_t *language, bool *matched, uint8_t *first_language, bool ui)
{
    const char *code = reinterpret_cast<const char *>(language);
    const int l0 = language[0], l1 = language[1], l2 = language[2];
    if (iso639_is_menu_language(code)) {
        if (*matched) {
            desc_trace(ui ? " UI same lang. <%c%c%c>\n" : " same lang. <%c%c%c>\n", l0, l1, l2);
            return take::again;
        }
        // Reached even when another language was taken before. Answering `first` here tells the
        // extended parser to start its text over.
        desc_trace(ui ? "UI same lang. <%c%c%c>\n" : "same lang. <%c%c%c>\n", l0, l1, l2);
        *matched = true;
        return take::first;
    }
    // Once the menu language has been seen, no other language is taken for this event, not even
    // the one met first.
    if (*matched) {
        desc_trace(ui ? " UI diff lang. <%c%c%c>\n" : " diff lang. <%c%c%c>\n", l0, l1, l2);
        return take::skip;
    }
    // A zero first byte means no language has been noted yet, so the caller must hand in a zeroed
    // array for each new event.
    if (first_language[0] == 0) {
        desc_trace("first lang. <%c%c%c>\n", l0, l1, l2);
        std::memcpy(first_language, language, 3);
        first_language[3] = 0;
        return take::first;
    }
    if (same_language(first_language, language)) {
        desc_trace(" same with first lang. <%c%c%c>\n", l0, l1, l2);
        return take::again;
    }
    desc_trace(" diff with first lang. <%c%c%c>\n", l0, l1, l2);
    return take::skip;
}

} // namespace

uint16_t si_eit_resolve_tp(uint8_t table_id, uint16_t original_network_id,
                           uint16_t transport_stream_id, uint16_t tp)
{
    const bool other = other_table(table_id);
    // With capture mode 0 the ids of an actual table are not compared: the caller's transponder is
    // taken as it is. Only tables for other transports are looked up.
    if (si_store.eit_capture_mode == 0) {
        memo = {};
        return other ? db_find_tp_by_ts_id(transport_stream_id, original_network_id) : tp;
    }
    const int kind = slot_of(table_id);
    // `kind >= 0` has to stand before the slot accesses, because slot_of gives -1 for a table of
    // no known kind.
    if (memo.known && memo.original_network_id == original_network_id && memo.tp == tp &&
        kind >= 0 && memo.slots[kind].known &&
        memo.slots[kind].transport_stream_id == transport_stream_id)
        return memo.slots[kind].tp;
    memo.known = true;
    memo.original_network_id = original_network_id;
    memo.tp = tp;
    uint16_t result;
    if (other) {
        result = db_find_tp_by_ts_id(transport_stream_id, original_network_id);
    } else {
        // An actual table must carry both ids of the transponder it was received on, otherwise its
        // events are dropped.
        result =
            db_get_tp_onid(tp) == original_network_id && db_get_tp_tsid(tp) == transport_stream_id
                ? tp
                : NO_TP;
        // Returning here leaves the slot untouched, so a mismatch is not remembered as an answer.
        if (result == NO_TP)
            return NO_TP;
    }
    if (kind >= 0)
        memo.slots[kind] = {true, transport_stream_id, result};
    return result;
}

void parse_short_event_descriptor(const uint8_t *d, eit_event_info *e, bool *matched,
                                  uint8_t *first_language)
{
    const uint8_t length = d[1];
    const uint8_t *body = d + 2;
    // Language 3, name length 1 and text length 1 are the least a descriptor can hold.
    if (length < 5) {
        ++si_overrun_count;
        return;
    }
    if (language_rule(body, matched, first_language, false) == take::skip)
        return;
    std::memcpy(e->language, body, 3);
    uint32_t at = 3;
    const uint8_t name_length = body[at++];
    uint32_t n = name_length;
    // A name longer than the descriptor is cut to what is there: with length 10 and a stated name
    // of 20, `at` is 4 and 6 bytes remain.
    if (at + n > length) {
        ++si_overrun_count;
        n = length - at;
    }
    desc_trace("event_name_length = %d(%d)\n", name_length, static_cast<int>(n));
    // An empty name leaves the title from an earlier taken descriptor in place. The stored length
    // counts the closing zero.
    if (n != 0) {
        const uint32_t kept = n > TITLE_MAX ? TITLE_MAX : n;
        std::memcpy(e->title, body + at, kept);
        e->title[kept] = 0;
        put_be16(e->title_length, static_cast<uint16_t>(kept + 1));
    }
    at += n;
    // A cut name uses up the whole body, so there is no text length byte left to read.
    if (at >= length)
        return;
    const uint8_t text_length = body[at++];
    uint32_t m = text_length;
    if (at + m > length) {
        ++si_overrun_count;
        m = length - at;
    }
    desc_trace("event_desc_length = %d(%d)\n", text_length, static_cast<int>(m));
    if (m != 0) {
        const uint32_t kept = m > SHORT_MAX ? SHORT_MAX : m;
        std::memcpy(e->short_text, body + at, kept);
        e->short_text[kept] = 0;
        put_be16(e->short_length, static_cast<uint16_t>(kept + 1));
    }
}

void parse_extended_event_descriptor(const uint8_t *d, eit_event_info *e, bool *matched,
                                     uint8_t *first_language)
{
    const uint8_t length = d[1];
    const uint8_t *body = d + 2;
    // Number 1, language 3, items length 1 and text length 1 make 6.
    if (length < 6) {
        ++si_overrun_count;
        return;
    }
    const int number = body[0] >> 4;
    desc_trace("descriptor num=%d/%d, <%c%c%c>\n", number, body[0] & 0x0F, body[1], body[2],
               body[3]);
    if (number == 0) {
        desc_trace("first descriptor.\n");
        extended_fill = 0;
    }
    const take decision = language_rule(body + 1, matched, first_language, true);
    if (decision == take::skip)
        return;
    // The menu language replaces whatever another language has already put into the text, so
    // writing starts again at 0.
    if (decision == take::first)
        extended_fill = 0;
    std::memcpy(e->language, body + 1, 3);
    uint32_t at = 4;
    const uint32_t items = body[at++];
    at += items;
    // The items are stepped over unread. Their length comes from the stream and may point past the
    // body, where no text length byte exists.
    if (at >= length) {
        ++si_overrun_count;
        return;
    }
    uint32_t piece = body[at++];
    if (at + piece > length) {
        ++si_overrun_count;
        piece = length - at;
    }
    const uint8_t *text = body + at;
    // Each piece may open with its own 3-byte character table selector. Only the one at the start
    // of the joined text is kept, as a later one would land in the middle of it.
    if (extended_fill != 0 && piece >= 3 && text[0] == TEXT_SELECTOR_3) {
        text += 3;
        piece -= 3;
    }
    // With a limit of 3839 and 3600 bytes already joined, a piece of 240 is cut to 239. A full
    // text takes nothing more, and the closing zero still fits.
    if (extended_fill + piece > EXTENDED_MAX)
        piece = extended_fill < EXTENDED_MAX ? EXTENDED_MAX - extended_fill : 0;
    desc_trace("extended descriptor leng=%d, %d\n", static_cast<int>(piece), extended_fill);
    std::memcpy(e->extended_text + extended_fill, text, piece);
    e->extended_text[extended_fill + piece] = 0;
    put_be16(e->extended_length, static_cast<uint16_t>(extended_fill + piece + 1));
    extended_fill = static_cast<uint16_t>(extended_fill + piece);
}

void parse_parental_rating_descriptor(const uint8_t *d, eit_event_info *e)
{
    const uint8_t length = d[1];
    const uint8_t *body = d + 2;
    // The first country's rating is the fallback when no entry matches the menu language; a body
    // too short for one entry gives 0.
    e->rating = length >= 4 ? body[3] : 0;
    for (uint32_t at = 0; at + 4 <= length; at += 4) {
        if (iso639_is_menu_language(reinterpret_cast<const char *>(body + at))) {
            e->rating = body[at + 3];
            return;
        }
    }
}

void parse_content_descriptor(const uint8_t *d, eit_event_info *e)
{
    // Entries are 2 bytes each; only the first byte of the first entry is kept.
    e->content = d[1] >= 2 ? d[2] : 0;
}

void parse_eit_section(uint16_t tp, si_section section)
{
    if (eit_parse_off == 1)
        return;
    const uint8_t *s = section.data;
    // The header and the CRC must both fit, which also keeps the subtraction for `end` from
    // wrapping below zero.
    if (section.length < EVENT_LOOP + CRC_BYTES)
        return;
    const uint8_t table_id = s[0];
    const uint16_t tp2 = si_eit_resolve_tp(table_id, be16(s + 10), be16(s + 8), tp);
    if (tp2 == NO_TP)
        return;
    const uint16_t service_id = be16(s + 3);
    const uint8_t mode = table_id == TABLE_PF_ACTUAL || table_id == TABLE_PF_OTHER ? 0 : 1;
    const uint32_t end = section.length - CRC_BYTES;
    uint8_t count = 0;
    for (uint32_t at = EVENT_LOOP; at + EVENT_HEAD <= end;) {
        const uint8_t *ev = s + at;
        // The low 12 bits are the loop length; the upper 3 bits of the same byte are the running
        // status read further down.
        uint32_t loop = be16(ev + 10) & 0x0FFF;
        // The last event is cut at the CRC rather than lost, so its head and complete descriptors
        // still count.
        if (at + EVENT_HEAD + loop > end) {
            ++si_overrun_count;
            loop = end - at - EVENT_HEAD;
        }
        // The record is reused for each event; without clearing, an event lacking a descriptor
        // would carry the previous one's texts and language.
        std::memset(&event, 0, sizeof event);
        put_be16(event.tp, tp2);
        put_be16(event.service_id, service_id);
        event.version = static_cast<uint8_t>(s[5] >> 1 & 0x1F);
        std::memcpy(event.event_id, ev, 2);
        event.start[0] = ev[2];
        event.start[1] = ev[3];
        event.start[2] = bcd(ev[4]);
        event.start[3] = bcd(ev[5]);
        event.start[4] = bcd(ev[6]);
        // Minutes only: 01:30:15 becomes 1 * 60 + 30 = 90 and the seconds byte is not read.
        put_be16(event.duration, static_cast<uint16_t>(bcd(ev[7]) * 60 + bcd(ev[8])));
        event.running_status = ev[10] >> 5;
        ++count;
        if (debug_eit_printf) {
            kernel::printf("EIT section. Tp=%x, id=%x, service_id=%x, evt tp = %x\n", tp, table_id,
                           service_id, tp2);
        }
        bool matched = false;
        uint8_t first_language[4] = {};
        const uint8_t *descriptors = ev + EVENT_HEAD;
        for (uint32_t k = 0; k + 2 <= loop;) {
            const uint8_t *d = descriptors + k;
            if (d[1] == 0)
                break;
            // A descriptor reaching past the loop ends the walk, since nothing after it can be
            // located. The event is still saved with what was gathered.
            if (k + 2 + d[1] > loop) {
                ++si_overrun_count;
                break;
            }
            switch (d[0]) {
            case TAG_SHORT_EVENT:
                desc_trace("SHORT_EVENT_DESCRIPTOR\n");
                parse_short_event_descriptor(d, &event, &matched, first_language);
                break;
            case TAG_EXTENDED_EVENT:
                desc_trace("EXTENDED_EVENT_DESCRIPTOR\n");
                parse_extended_event_descriptor(d, &event, &matched, first_language);
                break;
            case TAG_CONTENT:
                desc_trace("CONTENT_DESCRIPTOR\n");
                parse_content_descriptor(d, &event);
                break;
            case TAG_PARENTAL_RATING:
                desc_trace("PARENTAL_RATING_DESCRIPTOR\n");
                parse_parental_rating_descriptor(d, &event);
                break;
            default:
                break;
            }
            k += 2 + d[1];
        }
        EPG_event_save(mode, count, &event);
        at += EVENT_HEAD + loop;
    }
}

void si_toggle_eit_capture()
{
    // The flag reads true while capture is off, so this branch turns it on: flag first, then the
    // request. The other branch stops the demux before it sets the flag.
    if (si_manager_eit_capture_off()) {
        si_manager_set_eit_capture_off(0);
        si_request_start_eit(0, si_get_current_tp(), 0, 0);
        kernel::printf("From now on, Capture EIT.\n");
    } else {
        drv_demux_stop_eit(0);
        si_manager_set_eit_capture_off(1);
        kernel::printf("From now on, Not capture EIT.\n");
    }
}
