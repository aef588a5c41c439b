// The PAT, PMT, SDT and NIT parsers on hand-made sections, and the store they fill.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mw/si/si.h"
#include "mw/si/si_manager.h"
#include "mw/si/si_store.h"
#include "mw/si/testing/si_streams_testing.h"
#include "tests/support/machine.h"

namespace
{

using test::Bytes;

// Writes the high byte first, as section fields are: 0x1234 gives 0x12, 0x34. Bits above the
// sixteenth are lost.
void put16(Bytes &b, unsigned value)
{
    b.push_back(static_cast<uint8_t>(value >> 8));
    b.push_back(static_cast<uint8_t>(value));
}

Bytes si_text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// The length is one byte, so the body must have at most 255 bytes; 256 would be written as 0.
Bytes descriptor(uint8_t tag, const Bytes &body)
{
    Bytes d = {tag, static_cast<uint8_t>(body.size())};
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes section(uint8_t table_id, uint16_t extension, const Bytes &body, uint8_t version = 0)
{
    return test::long_section(table_id, extension, body, version);
}

// Each program takes four bytes: its number, then the PID under three set reserved bits, so that
// 0x100 is written as 0xE100. The parser has to mask them.
Bytes pat(std::initializer_list<std::pair<unsigned, unsigned>> programs, uint16_t ts_id = 1)
{
    Bytes body;
    for (const auto &[number, pid] : programs) {
        put16(body, number);
        put16(body, 0xE000 | pid);
    }
    return section(0x00, ts_id, body);
}

// One entry of the PMT's stream loop. stream(0x02, 0x101, {}) gives 02 E1 01 F0 00: type, PID and
// a 12-bit length of 0 under four set bits.
Bytes stream(uint8_t type, unsigned pid, const Bytes &descriptors)
{
    Bytes s = {type};
    put16(s, 0xE000 | pid);
    put16(s, 0xF000 | static_cast<unsigned>(descriptors.size()));
    s.insert(s.end(), descriptors.begin(), descriptors.end());
    return s;
}

// With the section's 8 header bytes in front, the PCR PID lies at bytes 8 and 9, the program
// descriptors' length at 10 and 11 and the descriptors from 12 on. The malformed cases below patch
// bytes by these offsets.
Bytes pmt(uint16_t program, unsigned pcr_pid, const Bytes &info, const Bytes &streams,
          uint8_t version = 0)
{
    Bytes body;
    put16(body, 0xE000 | pcr_pid);
    put16(body, 0xF000 | static_cast<unsigned>(info.size()));
    body.insert(body.end(), info.begin(), info.end());
    body.insert(body.end(), streams.begin(), streams.end());
    return section(0x02, program, body, version);
}

// The PID is written as given, without reserved bits added, so a test can choose the top three
// bits and see whether the parser clears them.
Bytes ca(unsigned system, unsigned pid, const Bytes &data = {})
{
    Bytes body;
    put16(body, system);
    put16(body, pid);
    body.insert(body.end(), data.begin(), data.end());
    return descriptor(0x09, body);
}

// Running status, the scrambled bit and the top four bits of the length share one byte: running 4,
// scrambled and 12 bytes of descriptors give 0x90, 0x0C. The length must stay under 4096.
Bytes service_entry(uint16_t id, const Bytes &descriptors, uint8_t running = 4, bool scrambled = 0)
{
    Bytes e;
    put16(e, id);
    e.push_back(0xFC);
    const unsigned length = static_cast<unsigned>(descriptors.size());
    e.push_back(static_cast<uint8_t>(running << 5 | (scrambled ? 0x10 : 0) | length >> 8));
    e.push_back(static_cast<uint8_t>(length));
    e.insert(e.end(), descriptors.begin(), descriptors.end());
    return e;
}

// The name is given as bytes because it may begin with a character table selector, which can hold
// a zero byte, as in 0x10 0x00 0x02.
Bytes service_descriptor(uint8_t type, const std::string &provider, const Bytes &name)
{
    Bytes body = {type, static_cast<uint8_t>(provider.size())};
    body.insert(body.end(), provider.begin(), provider.end());
    body.push_back(static_cast<uint8_t>(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    return descriptor(0x48, body);
}

Bytes sdt(uint8_t table_id, uint16_t ts_id, uint16_t onid, const Bytes &services)
{
    Bytes body;
    put16(body, onid);
    body.push_back(0xFF);
    body.insert(body.end(), services.begin(), services.end());
    return section(table_id, ts_id, body);
}

// Both numbers are BCD, written as hexadecimal digits. 0x03620000 is 362.0000 MHz. The symbol rate
// has seven digits and a four-bit FEC behind them: 0x0069000, or 6.9000 Msymbol/s, is split into
// 0x0069 and 0x0005.
Bytes cable(unsigned frequency_bcd, uint8_t modulation, unsigned symbol_rate_bcd)
{
    Bytes body;
    put16(body, frequency_bcd >> 16);
    put16(body, frequency_bcd & 0xFFFF);
    put16(body, 0xFFF2);
    body.push_back(modulation);
    put16(body, symbol_rate_bcd >> 12);
    put16(body, (symbol_rate_bcd & 0xFFF) << 4 | 0x5);
    return descriptor(0x44, body);
}

// Two loops, each under its own 12-bit length. The transport loop is built apart because its
// length goes in front of it. Each transport gets network_id as its original network id too.
Bytes nit(uint16_t network_id, const Bytes &network_descriptors,
          std::initializer_list<std::pair<uint16_t, Bytes>> transports)
{
    Bytes body;
    put16(body, 0xF000 | static_cast<unsigned>(network_descriptors.size()));
    body.insert(body.end(), network_descriptors.begin(), network_descriptors.end());
    Bytes loop;
    for (const auto &[ts_id, descriptors] : transports) {
        put16(loop, ts_id);
        put16(loop, network_id);
        put16(loop, 0xF000 | static_cast<unsigned>(descriptors.size()));
        loop.insert(loop.end(), descriptors.begin(), descriptors.end());
    }
    put16(body, 0xF000 | static_cast<unsigned>(loop.size()));
    body.insert(body.end(), loop.begin(), loop.end());
    return section(0x40, network_id, body);
}

/// Each section goes from a heap block of its own exact size, so that AddressSanitizer sees any
/// read past it.
template <typename F>
void feed(const Bytes &bytes, F parse)
{
    std::vector<uint8_t> exact(bytes);
    parse(si_section_view(exact.data(), static_cast<uint32_t>(exact.size())));
}

void parse_pat(const Bytes &s)
{
    feed(s, parse_pat_section);
}

void parse_pmt(const Bytes &s)
{
    feed(s, parse_pmt_section);
}

void parse_sdt(const Bytes &s)
{
    feed(s, parse_sdt_section);
}

void parse_nit(const Bytes &s)
{
    feed(s, [](si_section section) { parse_nit_section(0, section); });
}

// Still "?" when the call writes nothing for the index.
std::string name_of(uint16_t index)
{
    char name[256] = "?";
    si_get_service_name(index, name);
    return name;
}

int count_lines(const std::string &text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class SiParse : public test::MachineTest
{
protected:
    // The store is global, so it is emptied first, inside run(), for the body to begin without
    // another test's records.
    void run_store(const std::function<void()> &body)
    {
        run([&] {
            si_reset_store();
            body();
        });
    }
};

TEST_F(SiParse, APatAddsEachProgramOnceInItsOrder)
{
    run_store([] {
        parse_pat(pat({{0, 0x10}, {0x10, 0x100}, {0x20, 0x200}}));
        ASSERT_EQ(si_get_program_count(), 3);
        parse_pat(pat({{0, 0x10}, {0x10, 0x100}, {0x20, 0x200}}));
        EXPECT_EQ(si_get_program_count(), 3);
        // Program 0x10 comes with another PID, 0x111, and 0x30 is new: one record is added and
        // 0x10 keeps 0x100.
        parse_pat(pat({{0x10, 0x111}, {0x30, 0x300}}));
        EXPECT_EQ(si_get_program_count(), 4);
        const uint16_t numbers[] = {0, 0x10, 0x20, 0x30};
        const uint16_t pids[] = {0x10, 0x100, 0x200, 0x300};
        for (uint16_t i = 0; i < 4; ++i) {
            EXPECT_EQ(si_find_program(numbers[i]), i);
            EXPECT_EQ(si_store.programs[i].pmt_pid, pids[i]) << "a known program keeps its PID";
        }
        EXPECT_EQ(si_get_program_index(0x40), 0xFFFF);
    });
}

TEST_F(SiParse, APmtFillsEveryFieldOfItsRecord)
{
    run_store([] {
        parse_pat(pat({{0, 0x10}, {0x65, 0x100}}));
        // Three CA descriptors of two systems. The top bits of 0xE234 and 0xF235 check the masking
        // to 13 bits: they become 0x234 and 0x1235.
        const Bytes info =
            join({ca(0x0B00, 0xE234, {1, 2}), ca(0x0B00, 0xF235), ca(0x0601, 0x236)});
        // Types 3 and 4 are audio; type 6 is told apart by its descriptors: 0x6A for AC-3, 0x59
        // for DVB subtitles and 0x56 for teletext. Type 0x0B ends up among the OTA PIDs.
        const Bytes streams = join({
            stream(0x02, 0x101, {}),
            stream(0x03, 0x102, descriptor(0x0A, join({si_text("ger"), {0}}))),
            stream(0x04, 0x103, descriptor(0x0A, join({si_text("eng"), {0}, si_text("LTU"), {0}}))),
            stream(0x06, 0x104,
                   join({descriptor(0x6A, {0x00}), descriptor(0x0A, join({si_text("eng"), {0}}))})),
            stream(0x06, 0x105,
                   descriptor(0x59, join({si_text("ger"),
                                          {0x10, 0x00, 0x01, 0x00, 0x02},
                                          si_text("eng"),
                                          {0x20, 0x00, 0x03, 0x00, 0x04}}))),
            stream(0x06, 0x106,
                   descriptor(0x56,
                              join({si_text("ger"), {0x09, 0x00}, si_text("cze"), {0x13, 0x88}}))),
            stream(0x0B, 0x107, {}),
        });
        parse_pmt(pmt(0x65, 0x101, info, streams, 7));

        const uint16_t r = si_get_program_index(0x65);
        ASSERT_EQ(r, 1);
        EXPECT_EQ(si_get_pmt_version(r), 7);
        EXPECT_EQ(si_get_pcr_pid(r), 0x101);
        EXPECT_EQ(si_get_video_count(r), 1);
        EXPECT_EQ(si_get_video_pid(r, 0), 0x101);
        EXPECT_EQ(si_get_video_stream_type(r, 0), 2);
        EXPECT_EQ(si_get_audio_count(r), 2);
        EXPECT_EQ(si_get_audio_pid(r, 0), 0x102);
        EXPECT_EQ(si_get_audio_pid(r, 1), 0x103);
        // An index beyond the count gives 0x1FFF, the null PID.
        EXPECT_EQ(si_get_audio_pid(r, 2), 0x1FFF);
        char left[4] = {}, right[4] = {};
        ASSERT_EQ(si_get_audio_lang_pair(r, 0, left, right), 1);
        EXPECT_STREQ(left, "ger");
        // A stream with one language gets three spaces on the right; with two, the second goes
        // there, and LTU is stored as LIT.
        EXPECT_STREQ(right, "   ");
        ASSERT_EQ(si_get_audio_lang_pair(r, 1, left, right), 1);
        EXPECT_STREQ(left, "eng");
        EXPECT_STREQ(right, "LIT");
        EXPECT_EQ(si_get_ac3_count(r), 1);
        EXPECT_EQ(si_get_ac3_pid(r, 0), 0x104);
        si_lang_pair ac3[3];
        ASSERT_EQ(si_get_ac3_lang_pairs(r, ac3, 3), 1);
        // The pair is read as six bytes from left on, three for each side, with no closing zero
        // between them. A single AC-3 language fills both sides.
        EXPECT_EQ(std::string(ac3[0].left, 6), "engeng");
        EXPECT_EQ(si_get_dvb_subtitle_count(r), 2);
        EXPECT_EQ(si_get_dvb_subtitle_pid(r, 1), 0x105);
        EXPECT_EQ(si_get_dvb_subtitle_type(r, 1), 0x20);
        EXPECT_EQ(si_get_dvb_subtitle_composition_page(r, 1), 3);
        EXPECT_EQ(si_get_dvb_subtitle_ancillary_page(r, 1), 4);
        EXPECT_EQ(si_get_ttx_pid(r), 0x106);
        // The first byte of a teletext entry has the type in its upper five bits and the magazine
        // in the lower three: 0x09 is type 1, magazine 1, and 0x13 is type 2, magazine 3. Type 2,
        // the subtitle page, is kept.
        ASSERT_EQ(si_get_ttx_subtitle_count(r), 1) << "only the subtitle page is kept";
        EXPECT_EQ(si_get_ttx_subtitle_magazine(r, 0), 3);
        EXPECT_EQ(si_get_ttx_subtitle_page(r, 0), 0x88);
        EXPECT_EQ(si_get_ota_pid_count(), 1);
        EXPECT_EQ(si_get_ota_pid(0), 0x107);

        EXPECT_EQ(si_get_ca_system_mask(r), 16 | 4);
        static si_ca_info info_copy;
        ASSERT_EQ(si_get_program_ca_info(r, &info_copy), 0);
        EXPECT_EQ(info_copy.ca_system_id[0], 0x0B00);
        EXPECT_EQ(info_copy.ca_system_id[1], 0x0601);
        EXPECT_EQ(info_copy.ca_system_id[2], 0);
        // Descriptors of one system are put together. The first system has 2 + 6 bytes with
        // private data and 2 + 4 without, which makes 14; the second system's 6 follow, 20 in all.
        ASSERT_EQ(info_copy.length[0], 8 + 6);
        ASSERT_EQ(info_copy.length[1], 6);
        const Bytes slots(info_copy.data, info_copy.data + 20);
        EXPECT_EQ(slots, (Bytes{9,    6,    0x0B, 0x00, 0x02, 0x34, 1,    2,    9,    4,
                                0x0B, 0x00, 0x12, 0x35, 9,    4,    0x06, 0x01, 0x02, 0x36}))
            << "the CA PIDs' reserved bits are cleared";

        parse_pmt(pmt(0x65, 0x1FF, {}, {}, 8));
        EXPECT_EQ(si_get_pmt_version(r), 7) << "a valid record takes no second PMT";
    });
}

TEST_F(SiParse, AProgramThatThePatLacksTakesANewRecord)
{
    run_store([] {
        parse_pat(pat({{0, 0x10}, {0x10, 0x100}, {0x20, 0x200}}));
        parse_pmt(pmt(0x10, 0x101, {}, stream(2, 0x101, {})));
        // Record 2 still waits for its PMT; the stranger must not take it.
        parse_pmt(pmt(0x99, 0x901, {}, stream(2, 0x901, {})));
        EXPECT_EQ(si_get_program_count(), 4);
        EXPECT_EQ(si_get_program_index(0x20), 2);
        EXPECT_EQ(si_get_program_index(0x99), 3);
        // The accessor answers 0x1FFF until the record has its PMT, while the store already holds
        // the PID from the PAT.
        EXPECT_EQ(si_get_pmt_pid(2), 0x1FFF) << "record 2 is not valid yet";
        EXPECT_EQ(si_store.programs[2].pmt_pid, 0x200);
        // A service that neither PAT nor PMT has brought takes the next free record, not the
        // waiting record 2.
        parse_sdt(
            sdt(0x42, 1, 0x55, service_entry(0x77, service_descriptor(1, "P", si_text("New")))));
        EXPECT_EQ(si_get_program_index(0x77), 4);
        EXPECT_EQ(si_get_program_count(), 5);
        EXPECT_EQ(si_store.programs[2].program_number, 0x20);
    });
}

TEST_F(SiParse, TheSdtNamesServicesOnceEach)
{
    run_store([] {
        parse_pat(pat({{0x10, 0x100}, {0x20, 0x200}}));
        // Four kinds of service: a plain one, a time-shifted one (0x4C), an NVOD reference (0x4B)
        // and one whose name starts with a three-byte table selector.
        const Bytes services = join({
            service_entry(0x10, service_descriptor(1, "Prov", si_text("One")), 4, true),
            service_entry(0x1A2B, join({service_descriptor(1, "Prov", si_text("Shifted")),
                                        descriptor(0x4C, {0x00, 0x10})})),
            service_entry(0x30, join({service_descriptor(4, "Prov", si_text("Ref")),
                                      descriptor(0x4B, {0, 1, 0, 1, 0, 2})})),
            service_entry(0x20, service_descriptor(2, "Prov", Bytes{0x10, 0x00, 0x02, 'R', 'a'})),
        });
        parse_sdt(sdt(0x42, 0x1234, 0x55, services));
        parse_sdt(sdt(0x42, 0x1234, 0x55, services));
        uint16_t nid, tsid, onid, bid;
        si_get_ts_ids(&nid, &tsid, &onid, &bid);
        EXPECT_EQ(tsid, 0x1234);
        EXPECT_EQ(onid, 0x55);
        EXPECT_EQ(si_get_sdt_service_count(), 4) << "no service is listed twice";
        // The time-shifted service gets its name from its id, in hexadecimal, and the name in its
        // descriptor is not used.
        EXPECT_EQ(name_of(si_find_program(0x1A2B)), "NVOD1A2B");
        EXPECT_EQ(si_store.programs[si_find_program(0x1A2B)].flags & SI_FLAG_VALID, SI_FLAG_VALID);
        // The selector 0x10 0x00 0x02 is stored as the single byte 0x06.
        EXPECT_EQ(std::string(si_store.programs[1].service_name), "\x06Ra");
        // The PAT's records keep their places; the NVOD reference gives its record back.
        EXPECT_EQ(si_find_program(0x10), 0);
        // Those records wait for their PMTs, so the accessors do not answer for them yet.
        EXPECT_EQ(si_get_service_type(0), 255);
        // No SI_FLAG_VALID: the SDT fills the type, name and flags of a PAT record, and its PMT is
        // still to come.
        EXPECT_EQ(si_store.programs[0].flags, SI_FLAG_FREE_CA | 4 << SI_RUNNING_SHIFT);
        EXPECT_EQ(si_store.programs[0].service_type, 1);
        EXPECT_EQ(std::string(si_store.programs[0].service_name), "One");
        EXPECT_EQ(si_get_program_count(), 3);
        EXPECT_EQ(si_get_program_index(0x30), 0xFFFF);

        parse_sdt(
            sdt(0x46, 0x2000, 0x55, service_entry(0x40, service_descriptor(1, "P", si_text("O")))));
        parse_sdt(
            sdt(0x46, 0x2000, 0x55, service_entry(0x40, service_descriptor(1, "P", si_text("O")))));
        EXPECT_EQ(si_store.sdt_other_count, 1);
        EXPECT_EQ(si_get_program_count(), 3) << "SDT other adds no record";
    });
}

TEST_F(SiParse, NamesWithoutASelectorHaveTheirIso6937PairsFolded)
{
    // Without a selector a name is ISO 6937: 0xCF 'Z' is one letter, Z with caron (8859-2 0xAE).
    // Behind a selector the bytes are that table's and stay.
    const struct {
        Bytes name;
        std::string stored;
    } cases[] = {
        {Bytes{0xCF, 'Z', 'i', 'r', 'a', 'f', 'a'}, "\xAEirafa"},
        {Bytes{'C', 0xC2, 'e', 'z', 0xCF, 'c'}, "C\xE9z\xE8"},
        {Bytes{'A', 'b', 0xC8}, "Ab "},
        {Bytes{0x05, 0xCF, 'Z'}, "\x05\xCFZ"},
        {Bytes{0x10, 0x00, 0x02, 0xCF, 'Z'}, "\x06\xCFZ"},
        {Bytes{'P', 'l', 'a', 'i', 'n'}, "Plain"},
    };
    run_store([&] {
        for (const auto &c : cases) {
            // A fresh store for each case, so that a name kept from the case before cannot pass
            // for this one's. In the third case 0xC8 has no letter after it and becomes a space.
            si_reset_store();
            parse_pat(pat({{0x10, 0x100}}));
            parse_sdt(sdt(0x42, 0x1234, 0x55,
                          service_entry(0x10, service_descriptor(1, "Prov", c.name))));
            EXPECT_EQ(std::string(si_store.programs[0].service_name), c.stored);
        }
    });
}

TEST_F(SiParse, TheNitKeepsTheCableTransponders)
{
    run_store([] {
        const Bytes name = descriptor(0x40, join({si_text("Network"),
                                                  {0x86, 0x8A},
                                                  si_text("NameOfTwentyFive!"),
                                                  {0x9F},
                                                  si_text("x")}));
        // Transports 1 and 2 are kept. The others each lack something: 3 has modulation 0, 4 has
        // symbol rate 0, and 5 has a cable descriptor of 4 bytes where a full one has 11.
        parse_nit(nit(0x33, name,
                      {{1, cable(0x03620000, 3, 0x0069000)},
                       {2, cable(0x03700000, 1, 0x0068750)},
                       {3, cable(0x03780000, 0, 0x0069000)},
                       {4, cable(0x03860000, 3, 0x0000000)},
                       {5, Bytes{0x44, 4, 1, 2, 3, 4}}}));
        si_store.nit_parsed = 1;
        ASSERT_EQ(si_get_nit_tp_count(), 2);
        uint32_t frequency;
        uint8_t polarisation, fec, modulation;
        uint16_t symbol_rate;
        ASSERT_EQ(si_get_nit_tp_info(0, &frequency, &polarisation, &symbol_rate, &fec, &modulation),
                  0);
        EXPECT_EQ(frequency, 362000U);
        // The modulation comes out one lower than in the descriptor: 3 is read back as 2, and 1 as
        // 0.
        EXPECT_EQ(modulation, 2);
        EXPECT_EQ(symbol_rate, 6900);
        ASSERT_EQ(si_get_nit_tp_info(1, &frequency, &polarisation, &symbol_rate, &fec, &modulation),
                  0);
        EXPECT_EQ(modulation, 0) << "16-QAM is kept";
        EXPECT_EQ(symbol_rate, 6875);
        EXPECT_EQ(si_store.nit_tps[1].transport_stream_id, 2);
        // The control bytes 0x86 and 0x8A are left out and the name is cut at 20 characters, 7 of
        // Network and 13 of what follows.
        EXPECT_EQ(std::string(si_store.network_name), "NetworkNameOfTwentyF");
        char copy[21];
        EXPECT_EQ(si_get_network_name(copy), 19);
        uint16_t nid, tsid, onid, bid;
        si_get_ts_ids(&nid, &tsid, &onid, &bid);
        EXPECT_EQ(nid, 0x33);
    });
}

TEST_F(SiParse, TheSdtAndNitSwitchesTraceTheServicesAndTheNetworkName)
{
    run_store([&] {
        parse_pat(pat({{0x10, 0x100}}));
        const Bytes services = join({
            service_entry(0x10, service_descriptor(1, "Prov", si_text("One")), 4, true),
            service_entry(0x30, join({service_descriptor(4, "Prov", si_text("Ref")),
                                      descriptor(0x4B, {0, 1, 0, 1, 0, 0x31})})),
        });
        const Bytes name = descriptor(0x40, si_text("Net"));
        take_console();
        parse_sdt(sdt(0x42, 0x1234, 0x55, services));
        parse_nit(nit(0x33, name, {{1, cable(0x03620000, 3, 0x0069000)}}));
        EXPECT_EQ(take_console(), "") << "the switches are off";
        debug_sdt_printf = 1;
        debug_nit_printf = 1;
        parse_sdt(sdt(0x42, 0x1234, 0x55, services));
        parse_nit(nit(0x33, name, {{1, cable(0x03620000, 3, 0x0069000)}}));
        // The switches are global, so they go off again before the checks; a test that came later
        // would print as well otherwise.
        debug_sdt_printf = 0;
        debug_nit_printf = 0;
        const std::string out = take_console();
        for (const char *line :
             {"\nservice_id = 16, table_index = 0\n", "service_id:0x10, running_status:4\n",
              "SERVICE type 1\n", "tsid=1234 onid=55 sid=10, type=1, free_CA=1\n",
              "SDTServiceNum=2, provider name = Prov\n", "NVOD_serviceID = 31\n",
              "Now save SDT info(not exist PAT/PMT). table_index=1\n", "<descriptor, desc_ptr=0x",
              "start=0x", "<NETWORK_NAME_DESCRIPTOR>\nNet\n", "network name = Net\n"})
            EXPECT_THAT(out, testing::HasSubstr(line)) << out;
    });
}

TEST_F(SiParse, AResetReleasesEveryRecord)
{
    run_store([] {
        // The largest free block is the measure: smaller once the records are taken, and the same
        // again after the reset if they were all given back.
        const size_t before = memFindMax();
        parse_pat(pat({{0x10, 0x100}}));
        // CA descriptors stand in the program, an audio stream and an AC-3 stream, so that
        // whatever is kept for them has to be released too.
        parse_pmt(pmt(0x10, 0x101, ca(0x0100, 0x20),
                      join({stream(3, 0x102, ca(0x0500, 0x21)), stream(3, 0x103, {}),
                            stream(6, 0x104, join({descriptor(0x6A, {}), ca(0x0600, 0x22)}))})));
        parse_sdt(sdt(0x42, 1, 1, service_entry(0x10, service_descriptor(1, "P", si_text("N")))));
        EXPECT_LT(static_cast<size_t>(memFindMax()), before);
        si_reset_store();
        EXPECT_EQ(static_cast<size_t>(memFindMax()), before);
        EXPECT_EQ(si_get_program_number(0), 0xFFFF);
        EXPECT_EQ(si_store.programs[0].pmt_pid, 0x1FFF);
    });
}

TEST_F(SiParse, SortingLeavesTheRecordsAlone)
{
    run_store([] {
        parse_pat(pat({{0x30, 0x100}, {0x10, 0x200}, {0x20, 0x300}}));
        parse_pmt(pmt(0x30, 0x101, {}, {}));
        parse_pmt(pmt(0x20, 0x301, {}, {}));
        si_sort_programs(3);
        // By number alone the order would be 1, 2, 0. Record 1 has no PMT, so it goes last, behind
        // 0x20 in record 2 and 0x30 in record 0. The records themselves stay where they are.
        EXPECT_EQ(si_get_sorted_program(0), 2);
        EXPECT_EQ(si_get_sorted_program(1), 0);
        EXPECT_EQ(si_get_sorted_program(2), 1);
        EXPECT_EQ(si_get_sorted_program(3), 0xFFFF);
        EXPECT_EQ(si_store.programs[1].program_number, 0x10);
    });
}

TEST_F(SiParse, MalformedSectionsAreNeverReadBeyondTheirEnd)
{
    run_store([] {
        // Lengths past the end, short descriptors and loops off by one.
        Bytes long_info = pmt(0x10, 0x101, ca(0x0100, 0x20), {});
        // Byte 11 is the low byte of the program descriptors' length, now 255 where 6 bytes are
        // there.
        long_info[11] = 0xFF;
        Bytes long_es = pmt(0x10, 0x101, {}, stream(3, 0x102, descriptor(0x0A, si_text("ger"))));
        // Byte 16 is the low byte of the stream's descriptor length: 9 where the descriptor has 5.
        long_es[16] = 9;
        const Bytes corpus[] = {
            long_info,
            long_es,
            pmt(0x11, 0x101, {}, stream(6, 0x102, Bytes{0x56, 7, 'g', 'e', 'r', 0x10, 0})),
            pmt(0x12, 0x101, {}, stream(6, 0x102, Bytes{0x59, 9, 'g', 'e', 'r', 0x10, 0, 1, 0, 2})),
            pmt(0x13, 0x101, Bytes{0x09, 2, 0x01, 0x00}, stream(3, 0x102, Bytes{0x0A, 1, 'g'})),
            pmt(0x14, 0x101, {}, stream(3, 0x102, Bytes{0x0A})),
            sdt(0x42, 1, 1, service_entry(0x10, Bytes{0x48, 5, 1, 9, 'a', 'b', 'c'})),
            sdt(0x42, 1, 1, Bytes{0x00, 0x10, 0xFC, 0x8F, 0xFF, 0x48}),
            sdt(0x42, 1, 1, service_entry(0x11, Bytes{0x4C, 1, 0x00})),
            nit(1, Bytes{0x40, 30, 'a'}, {}),
            nit(1, {}, {{1, Bytes{0x44, 10, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}}}),
            nit(1, Bytes{0x4A, 30, 0, 1, 0, 1, 0, 1, 0x81}, {}),
            Bytes{0x02, 0xB0, 0x05, 0, 1},
            Bytes{0x00, 0xB0},
            Bytes{0x42},
        };
        // Each section goes to all five parsers, whatever its table id, so a parser also gets
        // bodies laid out for another table.
        for (const Bytes &s : corpus) {
            parse_pat(s);
            parse_pmt(s);
            parse_sdt(s);
            parse_nit(s);
            feed(s, parse_bat_section);
        }
        EXPECT_GT(si_overrun_count, 0U);

        // A fixed seed gives the same bytes in each run, so a failure can be repeated. The loop
        // itself has no expectations; a read past the end shows through feed() under
        // AddressSanitizer.
        std::mt19937 random(17);
        for (int round = 0; round < 3000; ++round) {
            Bytes s = corpus[round % std::size(corpus)];
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < flips && !s.empty(); ++i)
                s[random() % s.size()] = static_cast<uint8_t>(random());
            // Every third round gives up the corpus for 0 to 63 random bytes, the empty section
            // included.
            if (round % 3 == 0) {
                s.resize(random() % 64);
                for (uint8_t &byte : s)
                    byte = static_cast<uint8_t>(random());
            }
            parse_pat(s);
            parse_pmt(s);
            parse_sdt(s);
            parse_nit(s);
            feed(s, parse_bat_section);
            // The records pile up between resets, so the parsers also run on a store that earlier
            // rounds have filled.
            if (round % 500 == 0)
                si_reset_store();
        }
        si_reset_store();
    });
}

TEST_F(SiParse, TheTraceBufferKeepsWhatFits)
{
    run_store([] {
        const std::string line(100, 'x');
        for (int i = 0; i < 12; ++i)
            si_trace_append((line + "\n").c_str());
        int length;
        const char *buffer = si_trace_text(&length);
        // Ten lines of 101 bytes make 1010; 12 more of the eleventh reach 1022 and the twelfth
        // adds nothing.
        EXPECT_EQ(length, 1022) << "the eleventh line is cut before its newline";
        EXPECT_EQ(buffer[1009], '\n');
        EXPECT_EQ(buffer[1021], 'x');
        si_clear_trace_buffer();
        si_trace_append("a\nb\n");
        buffer = si_trace_text(&length);
        // One call takes one line: what follows its first newline is not kept.
        EXPECT_EQ(std::string(buffer, length), "a\n");
    });
}

TEST_F(SiParse, TheSwitchesAndEitCommandsAnswerInTheirOrder)
{
    const struct {
        const char *word;
        const char *output;
    } cases[] = {
        {"desk", "print=1\n"}, // compared on two letters
        {"delta", "print=0\n"},
        {"notify", "From now on, Skip notify EIT section.\n"},
        {"notify", "From now on, Notify EIT section.\n"},
        {"parse", "From now on, Skip parsing EIT section.\n"},
        {"counter", "Unknown command.\n"},
        {"dump_sch2", ""},
    };
    run_store([&] {
        take_console();
        for (const auto &c : cases) {
            // The commands toggle, so the cases depend on their order: desk turns the printing on
            // and delta, with the same two letters, turns it off again.
            si_eit_debug_command(c.word);
            EXPECT_EQ(take_console(), c.output) << c.word;
        }
        si_eit_debug_command("h");
        EXPECT_EQ(count_lines(take_console()), 6);
        // 2 sets the value; another word turns a non-zero value to 0 and 0 to 1.
        si_toggle_debug_pmt_printf("2");
        si_toggle_debug_pmt_printf("x");
        si_toggle_debug_pmt_printf("x");
        si_toggle_debug_pat_printf();
        EXPECT_EQ(take_console(), "debug_pmt_printf = 2\ndebug_pmt_printf = 0\n"
                                  "debug_pmt_printf = 1\ndebug_pat_printf = 1\n");
    });
}

TEST_F(SiParse, AnEmptyStoreDumpsItsHeaderOnly)
{
    run_store([] { si_show_cur_tp_info(); });
    // With no transponder set the index is 0xFFFF, printed as 65535.
    EXPECT_EQ(console(), " cur_tp_info tpindex = 65535, nid=0, tsid=0, onid = 0, bid=0\n\n");
}

} // namespace
