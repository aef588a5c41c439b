// EIT sections into the EPG store: texts by language, joined extended texts, rating and content,
// the transponder a section belongs to.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "drv/common/util/endian.h"
#include "mw/db/fields.h"
#include "mw/db/settings.h"
#include "mw/db/tables.h"
#include "mw/db/testing/db_testing.h"
#include "mw/epg/epg.h"
#include "mw/epg/testing/epg_events_testing.h"
#include "mw/si/si.h"
#include "mw/si/si_eit.h"
#include "mw/si/si_store.h"
#include "mw/si/testing/si_streams_testing.h"
#include "tests/support/machine.h"
#include "ui/setup/setup.h"

namespace
{

using test::Bytes;

// Tests the parser on sections put together byte by byte. The helpers nest: descriptor builders
// feed event(), events feed eit(), and parse() gives the result to parse_eit_section. The tests
// then read the now/next and schedule lists of the store, or its counters of saved events. The
// fixture starts each test body with an empty database, one channel, English as the menu language
// and a fresh EPG.
constexpr uint16_t EIT_TODAY = 60000;

void eit_put16(Bytes &b, unsigned value)
{
    b.push_back(static_cast<uint8_t>(value >> 8));
    b.push_back(static_cast<uint8_t>(value));
}

Bytes eit_join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The length is a single byte, so a body must stay within 255 bytes or the descriptor would state
// a wrong size.
Bytes eit_descriptor(uint8_t tag, const Bytes &body)
{
    Bytes d = {tag, static_cast<uint8_t>(body.size())};
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

// `language` must have exactly 3 characters, because the parser expects the name length right
// after them.
Bytes short_event(const std::string &language, const std::string &name, const std::string &text)
{
    Bytes body(language.begin(), language.end());
    body.push_back(static_cast<uint8_t>(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(static_cast<uint8_t>(text.size()));
    body.insert(body.end(), text.begin(), text.end());
    return eit_descriptor(0x4D, body);
}

// `number` and `last` share one byte, 4 bits each, so neither may exceed 15.
Bytes extended_event(int number, int last, const std::string &language, const std::string &text)
{
    Bytes body = {static_cast<uint8_t>(number << 4 | last)};
    body.insert(body.end(), language.begin(), language.end());
    body.push_back(4); // one item that is not kept
    body.insert(body.end(), {1, 'x', 1, 'y'});
    body.push_back(static_cast<uint8_t>(text.size()));
    body.insert(body.end(), text.begin(), text.end());
    return eit_descriptor(0x4E, body);
}

// Builds the 12-byte head followed by the descriptors. Only hour and minute vary; date, seconds
// and duration are the same for all events.
Bytes event(uint16_t id, uint8_t hour, uint8_t minute, const Bytes &descriptors,
            uint8_t running = 4)
{
    Bytes e;
    eit_put16(e, id);
    eit_put16(e, EIT_TODAY);
    // Hour and minute are written as BCD: 21 becomes 2 << 4 | 1 = 0x21.
    e.insert(e.end(), {static_cast<uint8_t>(hour / 10 << 4 | hour % 10),
                       static_cast<uint8_t>(minute / 10 << 4 | minute % 10), 0x00});
    e.insert(e.end(), {0x01, 0x30, 0x15}); // 1:30:15
    const unsigned length = static_cast<unsigned>(descriptors.size());
    // The running status takes the top 3 bits and the loop length the low 12 of these two bytes,
    // so the descriptors must stay below 4096 bytes.
    e.push_back(static_cast<uint8_t>(running << 5 | length >> 8));
    e.push_back(static_cast<uint8_t>(length));
    e.insert(e.end(), descriptors.begin(), descriptors.end());
    return e;
}

// The body opens with 6 bytes: both ids, a zero and the table id. Together with the 8-byte section
// header they put the first event at offset 14, where the parser looks for it.
Bytes eit(uint8_t table_id, uint16_t service_id, const std::vector<Bytes> &events,
          uint16_t ts_id = 1, uint16_t onid = 1, uint8_t version = 3)
{
    Bytes body;
    eit_put16(body, ts_id);
    eit_put16(body, onid);
    body.push_back(0);
    body.push_back(table_id);
    for (const Bytes &e : events)
        body.insert(body.end(), e.begin(), e.end());
    return test::long_section(table_id, service_id, body, version);
}

void parse(uint16_t tp, const Bytes &bytes)
{
    // The copy has exactly the section's size, so a read past its end leaves the allocation and a
    // memory checker can see it.
    std::vector<uint8_t> exact(bytes);
    parse_eit_section(tp, si_section_view(exact.data(), static_cast<uint32_t>(exact.size())));
}

// The text ends at the first zero byte, so it cannot show a text that starts with a selector
// containing a zero.
std::string text_at(const uint8_t *field)
{
    const char *t = reinterpret_cast<const char *>(static_cast<uintptr_t>(be32(field)));
    return t ? t : "";
}

class SiEit : public test::MachineTest
{
protected:
    // The body runs last because it needs what is set up before it: the channel that gives `tp`,
    // the menu language and the emptied stores.
    void run_eit(const std::function<void()> &body)
    {
        run([&] {
            test::start_empty_database();
            set_menu_language(0); // English
            tp = db_get_channel_tp_index(test::add_channel("One"));
            si_reset_store();
            epg_init();
            body();
        });
    }

    /// The now/next head of service 1 on the transponder.
    const epg_event_rec *now(uint16_t service_id = 1) const
    {
        // Index 0 stands for no event and becomes a null pointer, which the tests assert against
        // before they read the record.
        const uint16_t i = epg_find_first_event(tp, service_id);
        return i ? &epg_mem_now_next[i] : nullptr;
    }

    // Filled by run_eit before the body runs; until then it is no valid answer for a lookup.
    uint16_t tp = 0;
};

TEST_F(SiEit, AnEventTakesItsFieldsFromTheSection)
{
    run_eit([&] {
        // Two events in one section: the first carries rating and content without any text, the
        // second a title, so fields carried over from one to the other would show.
        parse(tp,
              eit(0x4E, 1,
                  {event(0x1234, 21, 45,
                         eit_join({eit_descriptor(0x54, {0x12, 0x34, 0x56, 0x78}),
                                   eit_descriptor(0x55, {'D', 'E', 'U', 12, 'E', 'N', 'G', 9})})),
                   event(0x1235, 23, 15, short_event("eng", "Late", ""), 1)}));
        const epg_event_rec *r = now();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(be16(r->event_id), 0x1234);
        EXPECT_EQ(be16(r->start), EIT_TODAY);
        EXPECT_EQ(r->start[2], 21);
        EXPECT_EQ(r->start[3], 45);
        EXPECT_EQ(be16(r->duration), 90) << "seconds dropped";
        // The status byte packs the running status 4 above the section's version 3: 4 << 5 | 3 =
        // 131.
        EXPECT_EQ(r->status, 4 << 5 | 3);
        EXPECT_EQ(r->content, 0x12);
        // Germany's 12 comes first and is the fallback; the ENG entry then replaces it with 9.
        EXPECT_EQ(r->rating, 9) << "the menu language's country";
        // The second event hangs behind the first through `next`, an index into the same array.
        const epg_event_rec &f = epg_mem_now_next[be16(r->next)];
        EXPECT_EQ(text_at(f.title), "Late");
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(f.language), 3), "eng");
        EXPECT_EQ(f.status >> 5, 1);
    });
}

TEST_F(SiEit, TheMenuLanguageWinsAndOtherwiseTheFirstLanguageMet)
{
    run_eit([&] {
        // In event 1 the German texts are taken at first, the English ones replace them and the
        // French are skipped. Event 2 has no English, so German stays the language and its second
        // descriptor brings a new text.
        parse(tp, eit(0x4E, 1,
                      {event(1, 10, 0,
                             eit_join({short_event("ger", "Titel", "Text"),
                                       short_event("ENG", "Title", "Text en"),
                                       short_event("fre", "Titre", "Texte")})),
                       event(2, 11, 0,
                             eit_join({short_event("ger", "Erster", "Eins"),
                                       short_event("fre", "Second", "Deux"),
                                       short_event("GER", "", "Zwei")}))}));
        const epg_event_rec *r = now();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(text_at(r->title), "Title");
        EXPECT_EQ(text_at(r->description), "Text en");
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(r->language), 3), "ENG");
        const epg_event_rec &f = epg_mem_now_next[be16(r->next)];
        EXPECT_EQ(text_at(f.title), "Erster") << "a name of length 0 leaves the title";
        EXPECT_EQ(text_at(f.description), "Zwei") << "the same first language, any case";
        // The code is stored as the last taken descriptor spelled it, here in capitals.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(f.language), 3), "GER");
    });
}

TEST_F(SiEit, AnEventWithoutATakenDescriptorHasNoLanguage)
{
    run_eit([&] {
        // The first event leaves a language in the parser's shared record; the second has only a
        // content descriptor and must not inherit it.
        parse(tp, eit(0x4E, 1,
                      {event(1, 10, 0, short_event("ENG", "Title", "")),
                       event(2, 11, 0, eit_descriptor(0x54, {0x20, 0}))}));
        const epg_event_rec *r = now();
        ASSERT_NE(r, nullptr);
        const epg_event_rec &f = epg_mem_now_next[be16(r->next)];
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(f.language), 3), std::string(3, '\0'));
    });
}

TEST_F(SiEit, ExtendedPiecesJoinWithoutTheSecondSelector)
{
    run_eit([&] {
        // The length is given explicitly because the selector contains a zero byte.
        const std::string selector("\x10\x00\x02", 3);
        // "Deutsch" is joined as the first language met, then the English piece numbered 0 starts
        // over at 0 with 3 + 7 = 10 bytes. The next piece loses its selector and adds 7, which
        // makes 17.
        parse(tp, eit(0x50, 1,
                      {event(1, 10, 0,
                             eit_join({extended_event(0, 2, "ger", "Deutsch"),
                                       extended_event(0, 1, "eng", selector + "First, "),
                                       extended_event(1, 1, "eng", selector + "second.")}))},
                      0, 0));
        const uint16_t i = epg_find_schedule_first(tp, 1);
        ASSERT_NE(i, 0);
        // Reads the 17 bytes by count, since a C string would end at the zero inside the selector.
        const std::string d(reinterpret_cast<const char *>(
                                static_cast<uintptr_t>(be32(epg_mem_schedule[i].description))),
                            3 + 14);
        EXPECT_EQ(d, selector + "First, second.");
    });
}

TEST_F(SiEit, AnExtendedTextStopsAt3839Characters)
{
    run_eit([&] {
        std::vector<Bytes> pieces;
        Bytes descriptors;
        // Sixteen pieces of 240 make 3840 characters, one more than fits. Each is 252 bytes long
        // as a descriptor, 4032 in all, which still fits the 12-bit loop length.
        for (int k = 0; k < 16; ++k) {
            const Bytes d =
                extended_event(k, 15, "eng", std::string(240, static_cast<char>('a' + k)));
            descriptors.insert(descriptors.end(), d.begin(), d.end());
        }
        parse(tp, eit(0x50, 1, {event(1, 10, 0, descriptors)}, 0, 0));
        const uint16_t i = epg_find_schedule_first(tp, 1);
        ASSERT_NE(i, 0);
        const std::string d = text_at(epg_mem_schedule[i].description);
        EXPECT_EQ(d.size(), 3839u);
        // The last piece, k = 15, is the letter p: it starts at 3600 and is cut to 239 characters.
        EXPECT_EQ(d.back(), 'p');
        EXPECT_EQ(d.substr(0, 3), "aaa");
    });
}

TEST_F(SiEit, AScheduleOfAnotherTransportIsDroppedInModeOneOnly)
{
    run_eit([&] {
        // The test's own transport id must differ from the foreign 0x77, or nothing would be
        // dropped below.
        ASSERT_EQ(db_get_tp_tsid(tp), 0);
        const Bytes foreign =
            eit(0x50, 1, {event(1, 10, 0, short_event("eng", "Foreign", ""))}, 0x77, 0x88);
        // In this mode a schedule table for the actual transport is kept only if both of its ids
        // are those of `tp`.
        si_set_eit_capture_mode(1);
        parse(tp, foreign);
        EXPECT_EQ(saved_event_num_of_schedule, 0);
        parse(tp, eit(0x50, 2, {event(1, 10, 0, short_event("eng", "Ours", ""))},
                      db_get_tp_tsid(tp), db_get_tp_onid(tp)));
        EXPECT_EQ(saved_event_num_of_schedule, 1);
        // Same table kind, same ids, different service: the transponder is already known from the
        // section before, and the event must still be saved.
        parse(tp, eit(0x50, 3, {event(1, 10, 0, short_event("eng", "Ours", ""))},
                      db_get_tp_tsid(tp), db_get_tp_onid(tp)));
        EXPECT_EQ(saved_event_num_of_schedule, 2) << "from the memo";
        // A remembered answer for the own transport must not let a foreign section through.
        parse(tp, foreign);
        EXPECT_EQ(saved_event_num_of_schedule, 2);
        // Without the comparison of ids the very same foreign section is kept under the received
        // transponder.
        si_set_eit_capture_mode(0);
        parse(tp, foreign);
        EXPECT_EQ(saved_event_num_of_schedule, 3);
        EXPECT_EQ(si_eit_resolve_tp(0x4F, 0x88, 0x77, tp), 0xFFFF) << "no such transponder";
        EXPECT_EQ(si_eit_resolve_tp(0x61, 0x88, 0x77, tp), 0xFFFF);
        // An actual table is answered with `tp` in mode 0 although the ids do not belong to it;
        // tables 0x4F and 0x61 go through the database instead.
        EXPECT_EQ(si_eit_resolve_tp(0x4E, 0x88, 0x77, tp), tp);
    });
}

TEST_F(SiEit, TheParseSwitchSkipsSections)
{
    run_eit([&] {
        // Toggled twice, with the same section parsed after each: it counts only the second time,
        // so the switch alone made the difference.
        si_toggle_eit_parse();
        parse(tp, eit(0x4E, 1, {event(1, 10, 0, short_event("eng", "T", ""))}));
        EXPECT_EQ(saved_event_num_of_now_next, 0);
        si_toggle_eit_parse();
        parse(tp, eit(0x4E, 1, {event(1, 10, 0, short_event("eng", "T", ""))}));
        EXPECT_EQ(saved_event_num_of_now_next, 1);
    });
}

TEST_F(SiEit, MalformedSectionsAreNeverReadBeyondTheirEnd)
{
    run_eit([&] {
        // Holds each kind of descriptor the parser handles, so that damage can strike in any of
        // their length fields as well as in the section and event heads.
        const Bytes good = eit(0x50, 1,
                               {event(1, 10, 0,
                                      eit_join({short_event("eng", "Title", "Text"),
                                                extended_event(0, 0, "eng", "Long"),
                                                eit_descriptor(0x55, {'E', 'N', 'G', 3}),
                                                eit_descriptor(0x54, {0x11, 0})})),
                                event(2, 11, 0, short_event("eng", "Two", "2"))},
                               0, 0);
        // An EIT changes the EPG store only: the receiver's services, their transponders and
        // what the SI store holds stay as they were.
        const uint16_t channels = db_count_channels(), tps = db_count_tps();
        const std::string name = db_get_channel_name(0);
        // A full copy, compared byte by byte at the end, to show that no round changed the SI
        // store.
        const si_store_state store = si_store;
        // The fixed seed gives the same damage on each run, so a failing round can be repeated.
        std::mt19937 random(22);
        for (int round = 0; round < 400; ++round) {
            Bytes bad = good;
            const size_t cut = random() % bad.size();
            // Odd rounds cut the section at a random place, possibly down to nothing; even rounds
            // overwrite one byte, which may turn a length into one that reaches past the end.
            if (round % 2)
                bad.resize(cut);
            else
                bad[cut] = static_cast<uint8_t>(random());
            parse(tp, bad);
            // Checked after each round, so a failure names the damage that caused it instead of a
            // later one.
            ASSERT_EQ(test::check_store(), "") << "round " << round;
        }
        EXPECT_EQ(db_count_channels(), channels);
        EXPECT_EQ(db_count_tps(), tps);
        EXPECT_EQ(db_get_channel_name(0), name);
        EXPECT_EQ(std::memcmp(&store, &si_store, sizeof store), 0);
        // And the parser still takes the good section whole, into an emptied store.
        epg_db_clear();
        parse(tp, good);
        EXPECT_EQ(test::check_store(), "");
        // The good section is found by service and transponder again, which shows that the damaged
        // ones left no state that blocks a later parse.
        const uint16_t i = epg_find_schedule_first(tp, 1);
        ASSERT_NE(i, 0);
        EXPECT_EQ(text_at(epg_mem_schedule[i].title), "Title");
    });
}

} // namespace
