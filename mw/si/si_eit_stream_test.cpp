// The EPG store filled from a built stream's EIT, against what libdvbpsi's EIT and descriptor
// decoders read from the same sections, with the language and joining rules applied to them.
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tools/tsbuild/dvbpsi.h"
#include "tools/tsbuild/stream_testing.h"

#include <dvbpsi/demux.h>
#include <dvbpsi/dr_4d.h>
#include <dvbpsi/dr_4e.h>
#include <dvbpsi/dr_54.h>
#include <dvbpsi/dr_55.h>

#include "drv/common/util/endian.h"
#include "mw/db/flash_records.h"
#include "mw/db/settings.h"
#include "mw/db/tables.h"
#include "mw/db/testing/db_testing.h"
#include "mw/epg/epg.h"
#include "mw/si/si_store.h"
#include "tests/support/machine.h"
#include "ui/setup/setup.h"

namespace
{

// Checks the EPG store against an independent decoder. A stream is built from DESCRIPTION and its
// EIT sections are read back, then go two ways: through libdvbpsi and reference_event into one
// map, and through parse_eit_section into the store, which stored() reads out into a second map.
// Both maps use the same key and the same Stored form, so one comparison covers all events. The
// reference side repeats the language, joining and length rules in its own code and must change
// together with the parser's.
constexpr size_t EIT_PACKET = 188;
constexpr uint16_t EIT_PID = 0x12;

// The events cover several cases: a menu language text beside a foreign one, a details text of
// over 600 bytes that cannot fit one descriptor's 255, an event with no menu language, and an
// empty content descriptor. The second transponder's event reaches the store through the tables
// for other transports.
const std::string DESCRIPTION = R"(network id=0x10 name="Test"
clock utc=2026-03-02T18:10:00
repeat schedule_other=2s
transponder name=first id=1 frequency=306000
  service id=101 name="One" pmt_pid=0x100
    component pid=0x101 type=2
    event start=2026-03-02T18:00:00 duration=30min name="Zprávy" text="Dnes" language=cze
      descriptor tag=0x4d data="656e67044e65777305546f646179"
      descriptor tag=0x54 data="2300"
      descriptor tag=0x55 data="435a450c454e4709"
    event duration=1h30min name="Film" text="Drama" details="Čas )" +
                                std::string(600, 'x') +
                                R"(" language=eng
    event duration=45min name="Spät" details="Nur deutsch" language=ger
      descriptor tag=0x4d data="66726503547264020000"
  service id=102 name="Two" pmt_pid=0x110
    component pid=0x111 type=2
    event start=2026-03-02T18:05:00 duration=2h name="Lang" language=fre
      descriptor tag=0x54 data=""
transponder name=second id=2 frequency=314000
  service id=201 name="Three" pmt_pid=0x100
    component pid=0x201 type=2
    event start=2026-03-02T17:50:00 duration=1h5min30s name="Elsewhere" text="There"
)";

/// One event in the form both sides are brought to.
struct Stored {
    std::string title;
    std::string description;
    // Days as a Modified Julian Date, the upper 16 bits of the start time.
    uint16_t mjd;
    uint8_t hour, minute;
    // Whole minutes; both sides leave out the seconds.
    uint16_t duration;
    uint8_t rating, content;
    // Compares all members, so a field added here must be filled by both reference_event and
    // stored.
    bool operator==(const Stored &) const = default;
};

// GoogleTest finds this by its name and uses it in failure messages. Descriptions can run to
// thousands of bytes, so only the size and the first 40 are shown.
void PrintTo(const Stored &s, std::ostream *os)
{
    *os << "{" << s.title << " | " << s.description.size() << ":" << s.description.substr(0, 40)
        << " | " << s.mjd << " " << int{s.hour} << ":" << int{s.minute} << " " << s.duration
        << "min r" << int{s.rating} << " c" << int{s.content} << "}";
}

/// (mode, service id, event id)
using Bytes = tsbuild::Bytes;
using Key = std::tuple<int, uint16_t, uint16_t>;
using Events = std::map<Key, Stored>;

// Looks at the low 8 bits only, so callers can pass a shifted time without masking it: 0x123418
// gives 18.
uint8_t from_bcd(uint32_t v)
{
    return static_cast<uint8_t>((v >> 4 & 0xF) * 10 + (v & 0xF));
}

// Fixed to English, which has to agree with the set_menu_language(0) call in the test.
bool is_menu_language(const uint8_t *code)
{
    std::string c(reinterpret_cast<const char *>(code), 3);
    std::transform(c.begin(), c.end(), c.begin(), ::toupper);
    return c == "ENG";
}

/// The language rule, told plainly: the menu language's descriptors when there are any, else
/// those of the first language met.
template <typename D>
bool taken(const std::vector<D *> &all, const D *d)
{
    // The whole list is searched first because a menu language descriptor may come after the one
    // being asked about.
    const auto menu = std::find_if(all.begin(), all.end(),
                                   [](const D *x) { return is_menu_language(x->i_iso_639_code); });
    if (menu != all.end())
        return is_menu_language(d->i_iso_639_code);
    // `d` comes from `all`, so the list is not empty here and front() is valid.
    std::string first(reinterpret_cast<const char *>(all.front()->i_iso_639_code), 3);
    std::string mine(reinterpret_cast<const char *>(d->i_iso_639_code), 3);
    std::transform(first.begin(), first.end(), first.begin(), ::toupper);
    std::transform(mine.begin(), mine.end(), mine.begin(), ::toupper);
    return first == mine;
}

Stored reference_event(const dvbpsi_eit_event_t *e)
{
    Stored s{};
    // The start time holds 40 bits: 16 of date, then hour, minute and second as one BCD byte each.
    s.mjd = static_cast<uint16_t>(e->i_start_time >> 24);
    s.hour = from_bcd(static_cast<uint32_t>(e->i_start_time >> 16));
    s.minute = from_bcd(static_cast<uint32_t>(e->i_start_time >> 8));
    // For 1h5min30s the field is 0x010530: shifting by 16 leaves 01 and by 8 leaves 05 in the low
    // byte, so the result is 65.
    s.duration =
        static_cast<uint16_t>(from_bcd(e->i_duration >> 16) * 60 + from_bcd(e->i_duration >> 8));
    std::vector<dvbpsi_short_event_dr_t *> shorts;
    std::vector<dvbpsi_extended_event_dr_t *> extendeds;
    std::string short_text;
    bool first_rating = true;
    // Texts are only collected in this loop. Which of them count can be decided once all languages
    // of the event are known.
    for (dvbpsi_descriptor_t *d = e->p_first_descriptor; d; d = d->p_next) {
        if (d->i_tag == 0x4D) {
            shorts.push_back(dvbpsi_DecodeShortEventDr(d));
        } else if (d->i_tag == 0x4E) {
            extendeds.push_back(dvbpsi_DecodeExtendedEventDr(d));
        } else if (d->i_tag == 0x54) {
            const dvbpsi_content_dr_t *c = dvbpsi_DecodeContentDr(d);
            // A descriptor without entries gives 0, the same value the parser stores for a body
            // shorter than one entry.
            s.content = c && c->i_contents_number ? c->p_content[0].i_type : 0;
        } else if (d->i_tag == 0x55) {
            const dvbpsi_parental_rating_dr_t *r = dvbpsi_DecodeParentalRatingDr(d);
            // The first country's rating stands unless the loop below finds the menu language;
            // `first_rating` makes the earliest match win.
            s.rating = r && r->i_ratings_number ? r->p_parental_rating[0].i_rating : 0;
            for (int k = 0; r && k < r->i_ratings_number; ++k) {
                uint8_t code[3] = {
                    static_cast<uint8_t>(r->p_parental_rating[k].i_country_code >> 16),
                    static_cast<uint8_t>(r->p_parental_rating[k].i_country_code >> 8),
                    static_cast<uint8_t>(r->p_parental_rating[k].i_country_code)};
                if (is_menu_language(code) && first_rating) {
                    s.rating = r->p_parental_rating[k].i_rating;
                    first_rating = false;
                }
            }
        }
    }
    for (const auto *d : shorts) {
        if (!taken(shorts, d))
            continue;
        // A later taken descriptor replaces an earlier one, but an empty name or text leaves the
        // earlier value, as in the parser.
        if (d->i_event_name_length)
            s.title.assign(reinterpret_cast<const char *>(d->i_event_name), d->i_event_name_length);
        if (d->i_text_length)
            short_text.assign(reinterpret_cast<const char *>(d->i_text), d->i_text_length);
    }
    std::string extended;
    for (const auto *d : extendeds) {
        if (!taken(extendeds, d))
            continue;
        std::string piece(reinterpret_cast<const char *>(d->i_text), d->i_text_length);
        // Pieces after the first lose their 3-byte selector, so the joined text has at most the
        // one at its start.
        if (!extended.empty() && piece.size() >= 3 && piece[0] == 0x10)
            piece.erase(0, 3);
        extended += piece;
    }
    // The same limit as the parser's extended text field, without its closing zero.
    extended = extended.substr(0, 3839);
    // When both texts exist the description is the short one, a newline and the extended one. The
    // extended text no longer stands at the start, so its selector goes too.
    if (!short_text.empty() && !extended.empty()) {
        if (extended.size() >= 3 && extended[0] == 0x10)
            extended.erase(0, 3);
        s.description = short_text + "\n" + extended;
    } else {
        s.description = short_text.empty() ? extended : short_text;
    }
    return s;
}

// The CRC of MPEG-2 sections: highest bit first, starting from all ones, with no inversion at the
// end.
uint32_t crc32(const uint8_t *data, size_t length)
{
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= static_cast<uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000 ? crc << 1 ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

/// libdvbpsi's EIT decoder waits for a whole sub-table, which a schedule's segments never give:
/// each section goes to a decoder of its own as a table of one section.
void decode_one(Bytes section, Events *events)
{
    // Section number, last section number and the segment's last section number become 0, which
    // makes the section a complete table by itself.
    section[6] = 0;
    section[7] = 0;
    section[12] = 0;
    // The header bytes just changed are covered by the CRC, so it must be computed anew or the
    // decoder would reject the section. It is stored highest byte first.
    const uint32_t crc = crc32(section.data(), section.size() - 4);
    for (int k = 0; k < 4; ++k)
        section[section.size() - 4 + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
    const auto handle = tsbuild::new_dvbpsi();
    // The callbacks are plain C function pointers and cannot capture, so the map travels through
    // the `data` argument.
    dvbpsi_AttachDemux(
        handle.get(),
        [](dvbpsi_t *h, uint8_t table_id, uint16_t extension, void *data) {
            // Other table ids get no decoder attached.
            if (table_id < 0x4E || table_id > 0x6F)
                return;
            dvbpsi_eit_attach(
                h, table_id, extension,
                [](void *d, dvbpsi_eit_t *eit) {
                    auto *out = static_cast<Events *>(d);
                    const int mode = eit->i_table_id <= 0x4F ? 0 : 1;
                    // The same event read from a repeated section overwrites its own entry, so
                    // repetitions do not add to the count.
                    for (auto *e = eit->p_first_event; e; e = e->p_next)
                        (*out)[{mode, eit->i_extension, e->i_event_id}] = reference_event(e);
                    // The callback owns the decoded table. Deleting it here is fine because
                    // reference_event has copied the texts into strings.
                    dvbpsi_eit_delete(eit);
                },
                data);
        },
        events);
    // A zero pointer field says that the section starts right after it in the first packet.
    Bytes payload = {0};
    payload.insert(payload.end(), section.begin(), section.end());
    uint8_t continuity = 0;
    // The decoder reports a table when a section after it arrives: the section comes twice.
    for (int copy = 0; copy < 2; ++copy)
        for (size_t at = 0; at < payload.size(); at += EIT_PACKET - 4) {
            uint8_t packet[EIT_PACKET];
            // The rest of the last packet stays 0xFF, which is stuffing after a section.
            std::fill_n(packet, EIT_PACKET, 0xFF);
            packet[0] = 0x47;
            // The start flag is set only on the packet that holds the pointer field; the low bits
            // take the upper part of the PID.
            packet[1] = static_cast<uint8_t>((at == 0 ? 0x40 : 0) | EIT_PID >> 8);
            packet[2] = static_cast<uint8_t>(EIT_PID);
            // The counter runs on across both copies and wraps at 16; a jump would look like lost
            // packets to the decoder.
            packet[3] = static_cast<uint8_t>(0x10 | (continuity++ & 0xF));
            std::copy_n(payload.begin() + static_cast<long>(at),
                        std::min(EIT_PACKET - 4, payload.size() - at), packet + 4);
            dvbpsi_packet_push(handle.get(), packet);
        }
    dvbpsi_DetachDemux(handle.get());
}

Events decode(const tsbuild::Sections &sections)
{
    Events events;
    for (const Bytes &section : sections)
        decode_one(section, &events);
    return events;
}

std::string text_of(const uint8_t *field)
{
    // The record holds the text's address as 4 big-endian bytes, so this works only where text
    // addresses fit 32 bits.
    const char *t = reinterpret_cast<const char *>(static_cast<uintptr_t>(be32(field)));
    if (!t)
        return "";
    // A selector of this kind has a zero as its second byte, at which a C string would end. Its 3
    // bytes are taken by count and the remainder up to the closing zero.
    if (static_cast<uint8_t>(t[0]) == 0x10 && t[1] == 0)
        return std::string(t, 3) + (t + 3);
    return t;
}

Events stored(const std::map<uint16_t, uint16_t> &tp_of_service)
{
    Events events;
    for (const auto &[service, tp] : tp_of_service) {
        for (int mode : {0, 1}) {
            // Index 0 means no event, both for an empty list and at its end.
            uint16_t i = mode == 0 ? epg_find_first_event(tp, service)
                                   : epg_find_schedule_first(tp, service);
            for (; i; i = epg_get_next_event(static_cast<uint8_t>(mode), i)) {
                const epg_event_rec &r = mode == 0 ? epg_mem_now_next[i] : epg_mem_schedule[i];
                // Start bytes 0 and 1 hold the date, 2 the hour and 3 the minute, already
                // converted from BCD.
                events[{mode, service, be16(r.event_id)}] =
                    Stored{text_of(r.title), text_of(r.description), be16(r.start), r.start[2],
                           r.start[3],       be16(r.duration),       r.rating,      r.content};
            }
        }
    }
    return events;
}

class SiEitStream : public test::MachineTest
{
};

TEST_F(SiEitStream, TheStoreHoldsWhatLibdvbpsiReads)
{
    const tsbuild::Bytes stream = tsbuild::build_first_stream(DESCRIPTION);
    const tsbuild::Sections sections = tsbuild::read_sections(stream, EIT_PID);
    // Without sections both maps would be empty and compare equal.
    ASSERT_FALSE(sections.empty());
    const Events reference = decode(sections);
    std::string seen;
    for (const Bytes &section : sections)
        seen += std::to_string(section[0]) + "/" + std::to_string(section[3] << 8 | section[4]) +
                "/" + std::to_string(section[6]) + " ";
    for (const auto &[key, event] : reference)
        seen += "[" + std::to_string(std::get<0>(key)) + " " + std::to_string(std::get<1>(key)) +
                " " + std::to_string(std::get<2>(key)) + "]";
    // Four present/following entries (two for service 101, one each for 102 and 201) and five
    // schedule entries.
    ASSERT_EQ(reference.size(), 9u) << seen;
    run([&] {
        test::start_empty_database();
        set_menu_language(0); // English
        // The transponders are stored with the ids the description gives them, 1 and 2 in network
        // 0x10, so that sections about the other stream can be matched by id.
        const auto first = static_cast<uint16_t>(
            db_store_search_tp(DB_CABLE_SAT, 306000, 0, 6875, 2, 1, 0x10, 0x10, 0));
        const auto second = static_cast<uint16_t>(
            db_store_search_tp(DB_CABLE_SAT, 314000, 0, 6875, 2, 2, 0x10, 0x10, 0));
        si_reset_store();
        epg_init();
        for (const tsbuild::Bytes &section : sections) {
            // A copy of exactly the section's size, so that reading past the section also means
            // reading past the allocation.
            std::vector<uint8_t> exact(section);
            // All sections are passed with the first transponder, the stream they were read from.
            // Events of service 201 must end up on the second one through the ids in their
            // section.
            parse_eit_section(first,
                              si_section_view(exact.data(), static_cast<uint32_t>(exact.size())));
        }
        const Events got = stored({{101, first}, {102, first}, {201, second}});
        EXPECT_EQ(got, reference);
        EXPECT_TRUE(got.count({0, 201, 1})) << "present/following of the other stream";
        EXPECT_TRUE(got.count({1, 201, 1})) << "schedule of the other stream";
    });
}

} // namespace
