// The SI store filled from whole streams, against what libdvbpsi's own decoders read from them.
#include <map>
#include <string>
#include <vector>

#include "mw/si/si.h"
#include "mw/si/si_store.h"
#include "mw/si/testing/si_fixture_testing.h"
#include "tests/support/files.h"
#include "tools/tsbuild/dvbpsi.h"
#include "tools/tsbuild/stream_testing.h"

#include <dvbpsi/demux.h>
#include <dvbpsi/dr_0a.h>
#include <dvbpsi/dr_44.h>
#include <dvbpsi/dr_48.h>

namespace
{

using test::Bytes;
using test::SiResult;
using testing::Contains;
using testing::HasSubstr;
using testing::UnorderedElementsAreArray;

// Feeds whole transport streams to the SI code under run_si and checks what ends up in si_store.
// Two tests use libdvbpsi as the judge: decode() reads the same bytes into a Reference, stored()
// brings the store's contents into the same form through its getters, and the two are compared.
// The other tests describe a stream as tsbuild text and compare getters, results and the console
// dump with values written out in the test. decode() has to read the PAT first, because the PMT
// and SDT steps fill in programs that the PAT step created.
constexpr uint16_t STREAM_TP = 3;
constexpr size_t PACKET = 188;

// Streams are compared member by member and, inside a program, in order. stored() therefore has to
// append them in the order in which the PMT lists them.
struct Stream {
    uint8_t type;
    uint16_t pid;
    std::string language;
    bool operator==(const Stream &) const = default;
};

// The PCR PID starts at 0x1FFF, the null PID, and keeps that value in decode() when no PMT is
// read, so a program known from the PAT alone still compares cleanly.
struct Program {
    uint16_t number;
    uint16_t pmt_pid;
    uint16_t pcr_pid = 0x1FFF;
    std::vector<Stream> streams;
    std::string name;
    uint8_t service_type = 0;
    bool operator==(const Program &) const = default;
};

// Frequency is in kHz and symbol rate in thousands of symbols per second. Modulation is the cable
// descriptor's code less one, so 16-QAM is 0 and 64-QAM is 2.
struct Transponder {
    uint16_t ts_id;
    uint32_t frequency_khz;
    uint8_t modulation;
    uint16_t symbol_rate;
    bool operator==(const Transponder &) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints readable fields when a matcher
// fails. std::hex stays in force for the whole line, so the service type and stream types come out
// in hex too, and int{} keeps a uint8_t from printing as a character.
void PrintTo(const Program &p, std::ostream *os)
{
    *os << std::hex << "{program 0x" << p.number << " pmt 0x" << p.pmt_pid << " pcr 0x" << p.pcr_pid
        << " '" << p.name << "' type " << int{p.service_type} << " streams";
    for (const Stream &s : p.streams)
        *os << " " << int{s.type} << ":0x" << s.pid << ":" << s.language;
    *os << "}";
}

void PrintTo(const Transponder &t, std::ostream *os)
{
    *os << "{ts " << t.ts_id << ", " << t.frequency_khz << " kHz, " << int{t.modulation} << ", "
        << t.symbol_rate << "}";
}

// Reads packed BCD from the highest digit down, so bcd(0x0069000, 7) is 69000. More than 8 digits
// would shift beyond the 32-bit value, and digits above 9 are not rejected.
uint32_t bcd(uint32_t value, int digits)
{
    uint32_t result = 0;
    for (int i = digits - 1; i >= 0; --i)
        result = result * 10 + (value >> (4 * i) & 0xF);
    return result;
}

/// What libdvbpsi reads from the stream.
struct Reference {
    // Keyed by program number, so the PMT and SDT steps can find the entry that the PAT step made.
    std::map<uint16_t, Program> programs;
    std::vector<Transponder> transponders;
};

// Hands one decoder the packets of a single PID, in stream order. The decoder gets a copy of each
// packet, so it cannot alter the caller's stream.
void push(dvbpsi_t *handle, const Bytes &stream, uint16_t pid)
{
    uint8_t packet[PACKET];
    // The stream must start on a packet boundary, as there is no search for the sync byte. A
    // partial packet at the end is left out.
    for (size_t at = 0; at + PACKET <= stream.size(); at += PACKET) {
        if (tsbuild::packet_pid(&stream[at]) == pid) {
            std::copy_n(&stream[at], PACKET, packet);
            dvbpsi_packet_push(handle, packet);
        }
    }
}

// Each pass goes over the whole stream with a handle of its own. The callbacks run inside push(),
// so pointers to the local Reference stay valid, and each callback deletes the table it was given.
Reference decode(const Bytes &stream)
{
    Reference ref;
    {
        const auto handle = tsbuild::new_dvbpsi();
        dvbpsi_pat_attach(
            handle.get(),
            [](void *data, dvbpsi_pat_t *pat) {
                auto *r = static_cast<Reference *>(data);
                for (auto *p = pat->p_first_program; p; p = p->p_next) {
                    // Number 0 in a PAT gives the network PID and is no program. stored() leaves
                    // it out as well.
                    if (p->i_number != 0)
                        r->programs[p->i_number] = {p->i_number, p->i_pid, 0x1FFF, {}, {}, 0};
                }
                dvbpsi_pat_delete(pat);
            },
            &ref);
        push(handle.get(), stream, 0);
        dvbpsi_pat_detach(handle.get());
    }
    // The binding is a reference, so the PMT callback writes straight into the map's element. A
    // PMT decoder is bound to one program number, hence a new handle for each program.
    for (auto &[number, program] : ref.programs) {
        const auto handle = tsbuild::new_dvbpsi();
        dvbpsi_pmt_attach(
            handle.get(), number,
            [](void *data, dvbpsi_pmt_t *pmt) {
                auto *p = static_cast<Program *>(data);
                p->pcr_pid = pmt->i_pcr_pid;
                for (auto *es = pmt->p_first_es; es; es = es->p_next) {
                    std::string language;
                    for (auto *d = es->p_first_descriptor; d; d = d->p_next) {
                        // Tag 0x0A is the ISO 639 language descriptor. Its first code is kept, and
                        // a stream without one keeps an empty language.
                        if (d->i_tag != 0x0A)
                            continue;
                        const dvbpsi_iso639_dr_t *iso = dvbpsi_DecodeISO639Dr(d);
                        if (iso && iso->i_code_count > 0) {
                            language.assign(
                                reinterpret_cast<const char *>(iso->code[0].iso_639_code), 3);
                        }
                    }
                    // Streams are appended and never cleared, so the comparison relies on the
                    // callback running once for each program.
                    p->streams.push_back({es->i_type, es->i_pid, language});
                }
                dvbpsi_pmt_delete(pmt);
            },
            &program);
        push(handle.get(), stream, program.pmt_pid);
        dvbpsi_pmt_detach(handle.get());
    }
    {
        const auto handle = tsbuild::new_dvbpsi();
        // The SDT and NIT PIDs carry several tables, so a demux asks this callback which decoder
        // to attach for a table id and extension. It attaches one for 0x42 and 0x40, the tables
        // about the actual stream and network, and ignores others such as 0x46.
        dvbpsi_AttachDemux(
            handle.get(),
            [](dvbpsi_t *h, uint8_t table_id, uint16_t extension, void *data) {
                if (table_id == 0x42) {
                    dvbpsi_sdt_attach(
                        h, table_id, extension,
                        [](void *d, dvbpsi_sdt_t *sdt) {
                            auto *r = static_cast<Reference *>(d);
                            for (auto *s = sdt->p_first_service; s; s = s->p_next) {
                                for (auto *dr = s->p_first_descriptor; dr; dr = dr->p_next) {
                                    const dvbpsi_service_dr_t *service =
                                        dr->i_tag == 0x48 ? dvbpsi_DecodeServiceDr(dr) : nullptr;
                                    // A service that the PAT did not list is skipped. The count()
                                    // test has to come before operator[], which would otherwise
                                    // create an empty program and upset the comparison.
                                    if (!service || !r->programs.count(s->i_service_id))
                                        continue;
                                    Program &p = r->programs[s->i_service_id];
                                    p.service_type = service->i_service_type;
                                    // The name in the descriptor has no terminator, so its length
                                    // must be passed.
                                    p.name.assign(
                                        reinterpret_cast<const char *>(service->i_service_name),
                                        service->i_service_name_length);
                                }
                            }
                            dvbpsi_sdt_delete(sdt);
                        },
                        data);
                } else if (table_id == 0x40) {
                    dvbpsi_nit_attach(
                        h, table_id, extension,
                        [](void *d, dvbpsi_nit_t *nit) {
                            auto *r = static_cast<Reference *>(d);
                            for (auto *ts = nit->p_first_ts; ts; ts = ts->p_next) {
                                for (auto *dr = ts->p_first_descriptor; dr; dr = dr->p_next) {
                                    const dvbpsi_cable_deliv_sys_dr_t *cable =
                                        dr->i_tag == 0x44 ? dvbpsi_DecodeCableDelivSysDr(dr)
                                                          : nullptr;
                                    if (!cable)
                                        continue;
                                    // The descriptor holds frequency in units of 100 Hz and symbol
                                    // rate in units of 100 symbols per second, both BCD. For
                                    // example 0x03620000 becomes 3620000 and then 362000 kHz, and
                                    // 0x0069000 becomes 69000 and then 6900.
                                    r->transponders.push_back(
                                        {ts->i_ts_id, bcd(cable->i_frequency, 8) / 10,
                                         static_cast<uint8_t>(cable->i_modulation - 1),
                                         static_cast<uint16_t>(bcd(cable->i_symbol_rate, 7) / 10)});
                                }
                            }
                            dvbpsi_nit_delete(nit);
                        },
                        data);
                }
            },
            &ref);
        // One demux serves both PIDs, 0x11 for the SDT and 0x10 for the NIT. The services and
        // transponders they fill are separate, so neither depends on the other.
        push(handle.get(), stream, 0x11);
        push(handle.get(), stream, 0x10);
        dvbpsi_DetachDemux(handle.get());
    }
    return ref;
}

/// What the store holds, in the same form.
Reference stored()
{
    Reference ref;
    for (uint16_t i = 0; i < si_get_program_count(); ++i) {
        const uint16_t number = si_get_program_number(i);
        // Slots numbered 0xFFFF are taken as empty, and number 0 is the network entry. The loop
        // still counts them, because the getters take the slot index and not the program number.
        if (number == 0xFFFF || number == 0)
            continue;
        Program p{number, si_get_pmt_pid(i), si_get_pcr_pid(i), {}, {}, 0};
        const pid_table_rec &rec = si_store.programs[i];
        // Streams are gathered by kind: video, audio, then AC-3. The result equals decode()'s for
        // a PMT that lists them in this same order.
        for (int v = 0; v < si_get_video_count(i); ++v)
            p.streams.push_back({si_get_video_stream_type(i, v), si_get_video_pid(i, v), ""});
        for (int a = 0; a < si_get_audio_count(i); ++a) {
            // Each language is three characters without a terminator, hence the explicit length
            // when a string is made from it.
            char left[3], right[3];
            si_get_audio_lang_pair(i, static_cast<uint16_t>(a), left, right);
            // The store gives three spaces for an audio stream without a language, while decode()
            // leaves the string empty. The push below maps the first form to the second.
            const std::string language(left, 3);
            // The stream type of an audio PID is not kept: MPEG-1 audio is what the builder sends.
            p.streams.push_back({3, si_get_audio_pid(i, a), language == "   " ? "" : language});
        }
        si_lang_pair ac3[SI_MAX_AC3];
        // The returned count bounds the loop. The stream type is written as a constant 6, the
        // private data type under which DVB carries AC-3.
        const int ac3_count = si_get_ac3_lang_pairs(i, ac3, SI_MAX_AC3);
        for (int a = 0; a < ac3_count; ++a)
            p.streams.push_back({6, si_get_ac3_pid(i, a), std::string(ac3[a].left, 3)});
        char name[256];
        si_get_service_name(i, name);
        p.name = name;
        p.service_type = si_get_service_type(i);
        (void)rec;
        ref.programs[number] = p;
    }
    for (int t = 0; t < si_get_nit_tp_count(); ++t) {
        uint32_t frequency;
        uint8_t polarisation, fec, modulation;
        uint16_t symbol_rate;
        si_get_nit_tp_info(t, &frequency, &polarisation, &symbol_rate, &fec, &modulation);
        // The getter does not return the transport stream id, so that is taken from the store
        // directly. Polarisation and FEC are fetched because the call needs somewhere to put them,
        // and take no part in the comparison.
        ref.transponders.push_back(
            {si_store.nit_tps[t].transport_stream_id, frequency, modulation, symbol_rate});
    }
    return ref;
}

// Drops the map's keys, which repeat each program's number, so that a matcher can name the
// programs that differ.
std::vector<Program> values(const std::map<uint16_t, Program> &programs)
{
    std::vector<Program> all;
    for (const auto &[number, program] : programs)
        all.push_back(program);
    return all;
}

class SiStream : public test::SiTest
{
};

TEST_F(SiStream, TheDemoTransponderIsStoredAsLibdvbpsiReadsIt)
{
    const std::string file = test::read_file(DEMO_STREAM);
    const Bytes stream(file.begin(), file.end());
    const Reference reference = decode(stream);
    // Without these counts, a file that decodes to nothing could agree with an empty store and the
    // test would pass.
    ASSERT_EQ(reference.programs.size(), 3U);
    ASSERT_EQ(reference.transponders.size(), 7U) << "the demo network's seven transponders";
    run_si([&] {
        loop(stream);
        capture_all(STREAM_TP);
        // ElementsAre fixes the order as well as the set, so a result that is extra, missing or
        // early fails here. The second member is 0 for a request that completed; the time-out test
        // below shows 1.
        EXPECT_THAT(results(), testing::ElementsAre(SiResult{0x40201, 0}, SiResult{0x40202, 0},
                                                    SiResult{0x40205, 0}, SiResult{0x40204, 0}));
        const Reference store = stored();
        EXPECT_THAT(values(store.programs), UnorderedElementsAreArray(values(reference.programs)));
        // Unlike the programs, the transponders must come in the same order as libdvbpsi read them
        // from the NIT.
        EXPECT_EQ(store.transponders, reference.transponders);

        // Takes away what the console has printed so far, so that the dump holds the output of the
        // next call.
        take_console();
        si_show_cur_tp_info();
        const std::string dump = take_console();
        EXPECT_THAT(dump,
                    HasSubstr(" cur_tp_info tpindex = 3, nid=ff01, tsid=1, onid = ff01, bid=0\n"));
        // Slot 0 is the network entry, so the three programs sit in slots 1 to 3.
        for (uint16_t i = 1; i <= 3; ++i) {
            char line[160];
            // The expected line is made from the getters, whose values were compared with
            // libdvbpsi's above. The fixed 1fff fields state that these programs have no teletext,
            // AC-3 or DVB subtitle PID.
            std::snprintf(line, sizeof line,
                          "%3d p=%04x v(%d)=%04x a(%d)=%04x Txt=1fff pcr=%04x ac3=1fff cas=0000 "
                          "dvbsubt=1fff, \n** MULTI AUDIO PID NUM= %d\n",
                          i, si_get_program_number(i), si_get_video_count(i),
                          si_get_video_pid(i, 0), si_get_audio_count(i), si_get_audio_pid(i, 0),
                          si_get_pcr_pid(i), si_get_audio_count(i));
            EXPECT_THAT(dump, HasSubstr(line));
        }
        EXPECT_THAT(dump, HasSubstr("\r0 th mutiaudio pid = 0x102, L = eng, R =    \n"
                                    "\r1 th mutiaudio pid = 0x103, L = cze, R =    \n"
                                    "Lantern One\nLantern Media\n"));
        EXPECT_THAT(dump, HasSubstr("\ni=  1 valid=1 pgnum=  65 pmtPid= 100\n"));
    });
}

// Covers a service without video whose AC-3 stream has to be counted apart from its two ordinary
// audio streams. Transponders are not compared here.
TEST_F(SiStream, FfmpegsServiceIsStoredAsLibdvbpsiReadsIt)
{
    const std::string file = test::read_file(FFMPEG_STREAM);
    const Bytes stream(file.begin(), file.end());
    const Reference reference = decode(stream);
    ASSERT_EQ(reference.programs.size(), 1U);
    run_si([&] {
        loop(stream);
        capture_all(STREAM_TP);
        const Reference store = stored();
        EXPECT_THAT(values(store.programs), UnorderedElementsAreArray(values(reference.programs)));
        const uint16_t r = si_get_program_index(0x65);
        // 0xFFFF means that the program was not found. The assertion stops the test before that
        // value is used as an index.
        ASSERT_NE(r, 0xFFFF);
        EXPECT_EQ(si_get_audio_count(r), 2);
        EXPECT_EQ(si_get_ac3_count(r), 1);
        EXPECT_EQ(si_get_first_ac3_pid(r), 0x104);
        si_lang_pair ac3;
        ASSERT_EQ(si_get_ac3_lang_pairs(r, &ac3, 1), 1);
        EXPECT_EQ(std::string(ac3.left, 6), "engeng");
        EXPECT_EQ(si_get_video_count(r), 0);
    });
}

TEST_F(SiStream, APmtFromTheStreamBuilderFillsItsRecord)
{
    // Three components share type 6 and can be told apart by their descriptors alone: 0x6A for
    // AC-3, 0x59 for DVB subtitles and 0x56 for teletext. The CA lines repeat one system id to
    // check that its descriptors are grouped.
    const Bytes stream = tsbuild::build_first_stream(R"(network id=0x55 name=N
clock utc=2026-03-02T18:00:00
transponder name=a id=1 frequency=362000 symbol_rate=6900 qam=64 duration=1s
  service id=0x65 name="Full" provider=P pmt_pid=0x100
    ca system=0x0B00 pid=0x1234
    ca system=0x0B00 pid=0x1235
    ca system=0x0601 pid=0x1236
    component pid=0x101 type=2
    component pid=0x102 type=3 language=ger
    component pid=0x103 type=3 language=eng
    component pid=0x104 type=6 language=eng
      descriptor tag=0x6A data=00
    component pid=0x105 type=6
      descriptor tag=0x59 data="67657210 0001 0002"
    component pid=0x106 type=6
      descriptor tag=0x56 data="6765720900 637a651388"
transponder name=b id=2 frequency=370000 symbol_rate=6875 qam=16 duration=1s
)");
    run_si([&] {
        loop(stream);
        capture_all(STREAM_TP);
        const uint16_t r = si_get_program_index(0x65);
        ASSERT_EQ(r, 1) << "after the network entry";
        EXPECT_EQ(si_get_video_pid(r, 0), 0x101);
        ASSERT_EQ(si_get_audio_count(r), 2);
        // The getter fills three characters. The fourth, zeroed here, ends the string for
        // EXPECT_STREQ.
        char left[4] = {}, right[4] = {};
        si_get_audio_lang_pair(r, 0, left, right);
        EXPECT_STREQ(left, "ger");
        si_get_audio_lang_pair(r, 1, left, right);
        EXPECT_STREQ(left, "eng");
        EXPECT_EQ(si_get_ac3_pid(r, 0), 0x104);
        EXPECT_EQ(si_get_dvb_subtitle_pid(r, 0), 0x105);
        EXPECT_EQ(si_get_dvb_subtitle_composition_page(r, 0), 1);
        EXPECT_EQ(si_get_ttx_pid(r), 0x106);
        // The teletext descriptor lists two pages, and just the cze one, ending in 88, counts as a
        // subtitle page. The dump's SUBTITLE line below names the same language.
        EXPECT_EQ(si_get_ttx_subtitle_count(r), 1);
        EXPECT_EQ(si_get_ttx_subtitle_page(r, 0), 0x88);
        // Three CA descriptors give two bits, because 0x0B00 occurs twice and sets its bit once.
        EXPECT_EQ(si_get_ca_system_mask(r), 16 | 4);
        static si_ca_info ca;
        ASSERT_EQ(si_get_program_ca_info(r, &ca), 0);
        // A CA descriptor without private data takes 6 bytes: tag, length, two of system id and
        // two of PID. The two for 0x0B00 share entry 0, making 12, and the one for 0x0601 fills
        // entry 1.
        EXPECT_EQ(ca.length[0], 12);
        EXPECT_EQ(ca.length[1], 6);
        // Byte 4 is the high byte of the first PID, 0x1234. With its three reserved bits set it
        // would read 0xF2.
        EXPECT_EQ(ca.data[4], 0x12) << "reserved bits of the CA PID cleared";
        EXPECT_EQ(si_get_free_ca_mode(r), 1);
        char name[256];
        si_get_service_name(r, name);
        EXPECT_STREQ(name, "Full");
        ASSERT_EQ(si_get_nit_tp_count(), 2) << "16-QAM is kept";
        uint32_t frequency;
        uint8_t polarisation, fec, modulation;
        uint16_t symbol_rate;
        si_get_nit_tp_info(0, &frequency, &polarisation, &symbol_rate, &fec, &modulation);
        EXPECT_EQ(frequency, 362000U);
        EXPECT_EQ(modulation, 2);
        EXPECT_EQ(symbol_rate, 6900);
        si_get_nit_tp_info(1, &frequency, &polarisation, &symbol_rate, &fec, &modulation);
        EXPECT_EQ(modulation, 0);

        take_console();
        si_show_cur_tp_info();
        const std::string dump = take_console();
        EXPECT_THAT(dump, HasSubstr("SUBTITLE cze\n"));
        EXPECT_THAT(dump,
                    HasSubstr("   PCS[0]:Length = 12:09 04 0b 00 12 34 09 04 0b 00 12 35 \n"));
    });
}

// Describes transponders 1 to 5 at 308000 to 340000 kHz with three services each, numbered 100 * t
// + s. The settings text must end in a newline, because the first transponder line follows it
// directly. PMT PIDs repeat between transponders, which is allowed as each is a stream of its own.
std::string five_transponders(const std::string &settings, const std::string &duration)
{
    std::string description = "network id=0x55 name=N\nclock utc=2026-03-02T18:00:00\n" + settings;
    for (int t = 1; t <= 5; ++t) {
        description += "transponder name=t" + std::to_string(t) + " id=" + std::to_string(t) +
                       " frequency=" + std::to_string(300000 + 8000 * t) + " duration=" + duration +
                       "\n";
        for (int s = 0; s < 3; ++s) {
            const int id = 100 * t + s;
            description += "  service id=" + std::to_string(id) + " name=S" + std::to_string(id) +
                           " pmt_pid=" + std::to_string(0x100 + s) + "\n";
        }
    }
    return description;
}

TEST_F(SiStream, TheSdtOtherTimeOutCountsFromItsFirstSection)
{
    // Other transport streams' SDTs every 10 s: a round takes longer than half the time-out.
    const Bytes stream =
        tsbuild::build_first_stream(five_transponders("repeat sdt_other=10s\n", "10s"));
    run_si([&] {
        si_request_start_pat(0, STREAM_TP, 0);
        si_request_start_sdt(0, STREAM_TP, 0x46, 0);
        // Both requests wait 15 s without any stream. The PAT request ends with 1 in that time,
        // while the SDT request must still be open when sections begin to arrive.
        sleep(15 * sim::SECOND);
        loop(stream);
        sleep(25 * sim::SECOND);
        EXPECT_THAT(results(), testing::ElementsAre(SiResult{0x40201, 1}, SiResult{0x40205, 0}));
        // Four other transport streams with three services each. The stream's own three are in its
        // SDT for the actual stream.
        EXPECT_EQ(si_store.sdt_other_count, 12);
    });
}

TEST_F(SiStream, TheSdtOtherCompletesWhenEveryTransportStreamCameRound)
{
    std::string description = "network id=0x55 name=N\nclock utc=2026-03-02T18:00:00\n";
    for (int t = 1; t <= 5; ++t) {
        description += "transponder name=t" + std::to_string(t) + " id=" + std::to_string(t) +
                       " frequency=" + std::to_string(300000 + 8000 * t) + " duration=1s\n";
        for (int s = 0; s < 3; ++s) {
            const int id = 100 * t + s;
            description += "  service id=" + std::to_string(id) + " name=S" + std::to_string(id) +
                           " pmt_pid=" + std::to_string(0x100 + s) + "\n";
        }
    }
    const Bytes stream = tsbuild::build_first_stream(description);
    run_si([&] {
        loop(stream);
        si_request_start_pat(0, STREAM_TP, 0);
        sleep(1 * sim::SECOND);
        si_request_start_sdt(0, STREAM_TP, 0x46, 0);
        sleep(8 * sim::SECOND);
        // The PAT request reports as well, and its result is not what this test is about, so
        // Contains is enough.
        EXPECT_THAT(results(), Contains(SiResult{0x40205, 0}));
        ASSERT_EQ(si_store.sdt_other_count, 12);
        std::vector<uint16_t> ids;
        for (int i = 0; i < si_store.sdt_other_count; ++i)
            ids.push_back(si_store.sdt_other[i].service_id);
        EXPECT_THAT(ids, UnorderedElementsAreArray(
                             {200, 201, 202, 300, 301, 302, 400, 401, 402, 500, 501, 502}));
        // No order of entries is assumed, so just the S that begins each name is checked.
        EXPECT_EQ(std::string(si_store.sdt_other[0].service_name).substr(0, 1), "S");
    });
}

} // namespace
