// Tests of the CA PMT: its building from a source, the programme's CA systems and the module
// classes; and of the CA support resource against a module model.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mw/ci/ci.h"
#include "mw/ci/ci_appl.h"
#include "mw/ci/ci_ca.h"
#include "mw/ci/testing/ci_machine.h"
#include "mw/si/si_store.h"
#include "platform/board/cam/ci_slots.h"
#include "platform/chip_regs/ci.h"
#include "tests/support/scratch.h"

using namespace testing;
using Bytes = std::vector<uint8_t>;

namespace
{

// The id that most cases share. `ready()` without a description expects the model module to report
// it, and `ca_module_class()` has no special rule for it, so it falls to class 1 with a period of
// 130 passes.
constexpr uint16_t TEST_CA = 0x4C41;

/// A source with no streams and empty tables.
ca_pmt_source empty_source()
{
    // Zeroing makes each table empty, because a slot with id 0 ends the walk over a table. The
    // PIDs need SI_NO_PID set by hand: `ca_pmt_build()` would take a PID of 0 as a stream and
    // write an entry for it.
    ca_pmt_source s{};
    s.video_pid = s.teletext_pid = SI_NO_PID;
    for (uint16_t &pid : s.audio_pids)
        pid = SI_NO_PID;
    for (uint16_t &pid : s.ac3_pids)
        pid = SI_NO_PID;
    return s;
}

/// "Lantern One": programme 101, video 0x101, audio 0x102 and 0x103.
ca_pmt_source lantern_one()
{
    // The PMT version stays 0, which the builder shifts left and joins with a low bit of 1. That
    // is the 0x01 after programme number 0x0065 in the expected objects.
    ca_pmt_source s = empty_source();
    s.program_number = 101;
    s.video_pid = 0x101;
    s.video_type = 2;
    s.audio_pids[0] = 0x102;
    s.audio_pids[1] = 0x103;
    return s;
}

/// A CA descriptor of `id` with `extra` private bytes.
Bytes ca_descriptor(uint16_t id, uint16_t ca_pid, int extra = 0)
{
    // The second byte counts what follows it: 4 for id and PID, plus the private bytes. PID 0x100
    // becomes 0xE1 0x00, the shift binding tighter than the OR. `collect_table()` reads the id
    // back from bytes 2 and 3.
    Bytes d = {0x09,        uint8_t(4 + extra),          uint8_t(id >> 8),
               uint8_t(id), uint8_t(0xE0 | ca_pid >> 8), uint8_t(ca_pid)};
    for (int i = 0; i < extra; ++i)
        d.push_back(uint8_t(i));
    return d;
}

/// Adds a slot of descriptors of one system to a table.
void add_system(si_ca_info &table, uint16_t id, const Bytes &descriptors)
{
    // Slots carry no offset of their own, so the new bytes must start right after the summed
    // lengths of the slots in use. An id of 0 must not be passed: it marks a free slot and would
    // hide this one and those after it.
    int used = 0;
    int k = 0;
    while (k < SI_CA_SLOTS && table.ca_system_id[k] != 0)
        used += table.length[k++];
    // The assertions need a function returning void, and on failure they leave only this helper;
    // the calling test goes on with the table as it was.
    ASSERT_LT(k, SI_CA_SLOTS);
    ASSERT_LE(used + int(descriptors.size()), SI_CA_BLOCK_BYTES);
    std::memcpy(&table.data[used], descriptors.data(), descriptors.size());
    table.length[k] = uint16_t(descriptors.size());
    table.ca_system_id[k] = id;
}

// Takes the source by value, as it fills in the systems list and the cases' sources must stay as
// given. The fixed arguments show in the expected bytes: list management 3 right after the length,
// command 1 in front of the descriptors of a level.
Bytes build(ca_pmt_source s, bool with, const std::vector<uint16_t> &module)
{
    s.system_count = uint8_t(ca_pmt_collect(s, s.systems));
    // The builder needs the full CA_PMT_BYTES even for a short object: it writes the body 6 bytes
    // in, checks room against that size, and then moves the body up behind the real header. The
    // vector is cut to the returned length afterwards.
    Bytes out(CA_PMT_BYTES);
    const int length = ca_pmt_build(s, 3, 1, with, module.data(), int(module.size()), out.data());
    out.resize(size_t(length));
    return out;
}

struct BuildCase {
    // Becomes the test's name suffix, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char *name;
    ca_pmt_source source;
    bool with;
    std::vector<uint16_t> module;
    // The whole APDU, with its three tag bytes and the length field.
    Bytes expected;
    /// What tshark's DVB-CI dissector reads in it: list management, programme number, stream
    /// types, elementary PIDs, ca_pmt_cmd_ids and CA system ids.
    const char *dissected;
};

// Six columns parted by tabs. The two trailing tabs stand for the empty command and system columns
// of an object without descriptors, and must stay for the comparison to match.
constexpr const char *LANTERN_ONE_DISSECTED =
    "0x03\t0x0065\t0x02,0x03,0x03\t0x0101,0x0102,0x0103\t\t";

/// The object sent by the host on session 3 of transport connection 1, as a DVB-CI capture (link
/// type 235) of one LPDU, read back by tshark's fields; empty without tshark.
std::string tshark_reads(const Bytes &apdu)
{
    // Without the tool the result is an empty string, on which the callers skip or leave out the
    // comparison.
    if (std::system("command -v tshark > /dev/null 2>&1") != 0)
        return {};
    // The length byte counts the connection id, the four bytes of session header and the APDU,
    // hence the 5. It is a single byte, so the APDU may have at most 122 bytes to stay in the
    // short form below 128; the longest case here has 44.
    Bytes lpdu = {0x01, 0x00, 0xA0, uint8_t(apdu.size() + 5), 0x01, 0x90, 0x02, 0x00, 0x03};
    lpdu.insert(lpdu.end(), apdu.begin(), apdu.end());
    // The length in this head is big-endian, unlike the little-endian fields of the capture file
    // around it.
    const Bytes record_head = {0x00, 0xFE, uint8_t(lpdu.size() >> 8), uint8_t(lpdu.size())};
    const std::string file = test::scratch_file("ca_pmt.pcap").string();
    {
        // The stream lives only in this block, so that its destructor has flushed and closed the
        // file before tshark opens it.
        std::ofstream out(file, std::ios::binary);
        const auto put32 = [&](uint32_t v) {
            const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
            out.write(reinterpret_cast<const char *>(b), 4);
        };
        // The reader learns the file's byte order from this magic number, so it has to go through
        // the same little-endian writer as the other fields.
        put32(0xA1B2C3D4);
        // Two 16-bit fields written as one word: little-endian output gives 02 00 04 00, major 2
        // and then minor 4.
        put32(0x00040002); // version 2.4
        put32(0);
        put32(0);
        put32(65535);
        // The link type selects the dissector; with another value tshark would not read the record
        // as DVB-CI.
        put32(235);
        const uint32_t length = uint32_t(record_head.size() + lpdu.size());
        // The record header: a timestamp of 1 s and 0 µs, then the captured and the original
        // length, equal because nothing is cut off.
        put32(1);
        put32(0);
        put32(length);
        put32(length);
        out.write(reinterpret_cast<const char *>(record_head.data()), 4);
        out.write(reinterpret_cast<const char *>(lpdu.data()), std::streamsize(lpdu.size()));
    }
    // The order of the -e options is the order of the columns in the `dissected` strings; a field
    // added here has to be added there at the same place.
    const std::string command = "tshark -r " + file +
                                " -T fields -e dvb-ci.ca.ca_pmt_list_management"
                                " -e dvb-ci.ca.program_number -e dvb-ci.ca.stream_type"
                                " -e dvb-ci.ca.elementary_pid -e dvb-ci.ca.ca_pmt_cmd_id"
                                " -e dvb-ci.ca.ca_system_id 2> /dev/null";
    std::string text;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    // One record gives one line, so a single newline is removed. The tabs before it stay, as they
    // mark empty columns.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    // A tool that runs but reads nothing must not look like a missing tool: this text makes the
    // comparison fail where an empty string would skip the test.
    return text.empty() ? "(nothing dissected)" : text;
}

ca_pmt_source one_system()
{
    // Lifts the programme info from 0 to 7 bytes, the command id and a 6-byte descriptor, so the
    // body grows from 21 (0x15) to 28 (0x1C) when the module has the system.
    ca_pmt_source s = lantern_one();
    add_system(s.program_ca, TEST_CA, ca_descriptor(TEST_CA, 0x100));
    return s;
}

ca_pmt_source scrambled_ac3()
{
    ca_pmt_source s = one_system();
    // The AC-3 table is filled on purpose: the expected object still has a zero ES info for PID
    // 0x104, so only the 5 bytes of the entry are added and the body is 28 + 5 = 33 (0x21).
    s.ac3_pids[0] = 0x104;
    add_system(s.ac3_ca[0], TEST_CA, ca_descriptor(TEST_CA, 0x100));
    return s;
}

ca_pmt_source with_teletext()
{
    // Starts from a programme that already has a descriptor, because the builder gives teletext
    // its own only after an earlier level has added one. The entry adds 5 + 7 bytes: 28 + 12 = 40
    // (0x28).
    ca_pmt_source s = one_system();
    s.teletext_pid = 0x105;
    add_system(s.teletext_ca, TEST_CA, ca_descriptor(TEST_CA, 0x100));
    return s;
}

// The body of 0x15 = 21 bytes is 4 for list management, number and version, 2 for an empty
// programme info, and 3 streams of 5 bytes.
const Bytes LANTERN_ONE_CLEAR = {0x9F, 0x80, 0x32, 0x15, 0x03, 0x00, 0x65, 0x01, 0x00,
                                 0x00, 0x02, 0x01, 0x01, 0x00, 0x00, 0x03, 0x01, 0x02,
                                 0x00, 0x00, 0x03, 0x01, 0x03, 0x00, 0x00};

class CaPmtBuild : public TestWithParam<BuildCase>
{
};

TEST_P(CaPmtBuild, GivesTheObject)
{
    EXPECT_EQ(build(GetParam().source, GetParam().with, GetParam().module), GetParam().expected);
}

// Checks the expected bytes against an independent reader, so that a mistake made alike in the
// builder and in the byte tables would still show.
TEST_P(CaPmtBuild, TsharkReadsTheObjectAlike)
{
    const std::string dissected =
        tshark_reads(build(GetParam().source, GetParam().with, GetParam().module));
    if (dissected.empty())
        GTEST_SKIP() << "no tshark";
    EXPECT_EQ(dissected, GetParam().dissected);
}

// The first three cases reach the same clear object by different ways: no tables at all,
// descriptors switched off, and a module without the programme's system. In OneSystem the matching
// id is the module's second, so the whole list has to be searched.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, CaPmtBuild,
    Values(
        BuildCase{
            "FreeToAir", lantern_one(), true, {TEST_CA}, LANTERN_ONE_CLEAR, LANTERN_ONE_DISSECTED},
        BuildCase{"WithoutDescriptors",
                  one_system(),
                  false,
                  {TEST_CA},
                  LANTERN_ONE_CLEAR,
                  LANTERN_ONE_DISSECTED},
        BuildCase{"ModuleOfAnotherSystem",
                  one_system(),
                  true,
                  {0x0100},
                  LANTERN_ONE_CLEAR,
                  LANTERN_ONE_DISSECTED},
        BuildCase{"OneSystem",
                  one_system(),
                  true,
                  {0x0100, TEST_CA},
                  {0x9F, 0x80, 0x32, 0x1C, 0x03, 0x00, 0x65, 0x01, 0x00, 0x07, 0x01,
                   0x09, 0x04, 0x4C, 0x41, 0xE1, 0x00, 0x02, 0x01, 0x01, 0x00, 0x00,
                   0x03, 0x01, 0x02, 0x00, 0x00, 0x03, 0x01, 0x03, 0x00, 0x00},
                  "0x03\t0x0065\t0x02,0x03,0x03\t0x0101,0x0102,0x0103\t0x01\t0x4c41"},
        BuildCase{"Ac3IsType6WithoutDescriptors",
                  scrambled_ac3(),
                  true,
                  {TEST_CA},
                  {0x9F, 0x80, 0x32, 0x21, 0x03, 0x00, 0x65, 0x01, 0x00, 0x07, 0x01, 0x09, 0x04,
                   0x4C, 0x41, 0xE1, 0x00, 0x02, 0x01, 0x01, 0x00, 0x00, 0x06, 0x01, 0x04, 0x00,
                   0x00, 0x03, 0x01, 0x02, 0x00, 0x00, 0x03, 0x01, 0x03, 0x00, 0x00},
                  "0x03\t0x0065\t0x02,0x06,0x03,0x03\t0x0101,0x0104,0x0102,0x0103\t0x01\t0x4c41"},
        BuildCase{"TeletextAfterADescriptor",
                  with_teletext(),
                  true,
                  {TEST_CA},
                  {0x9F, 0x80, 0x32, 0x28, 0x03, 0x00, 0x65, 0x01, 0x00, 0x07, 0x01,
                   0x09, 0x04, 0x4C, 0x41, 0xE1, 0x00, 0x02, 0x01, 0x01, 0x00, 0x00,
                   0x03, 0x01, 0x02, 0x00, 0x00, 0x03, 0x01, 0x03, 0x00, 0x00, 0x06,
                   0x01, 0x05, 0x00, 0x07, 0x01, 0x09, 0x04, 0x4C, 0x41, 0xE1, 0x00},
                  "0x03\t0x0065\t0x02,0x03,0x03,0x06\t0x0101,0x0102,0x0103,0x0105\t0x01,0x01\t"
                  "0x4c41,0x4c41"}),
    [](const TestParamInfo<BuildCase> &info) { return std::string(info.param.name); });

TEST(CaPmt, TheEmptyObjectIsTheFixedTenBytes)
{
    // Larger than the object, so the returned length is checked before the vector is cut to it for
    // the comparison.
    Bytes out(16);
    ASSERT_EQ(ca_pmt_build_empty(out.data()), 10);
    out.resize(10);
    EXPECT_EQ(out, (Bytes{0x9F, 0x80, 0x32, 0x06, 0x03, 0x00, 0x01, 0xFF, 0xF0, 0x00}));
    const std::string dissected = tshark_reads(out);
    if (!dissected.empty()) {
        EXPECT_EQ(dissected, "0x03\t0x0001\t\t\t\t");
    }
}

TEST(CaPmt, ThirtySystemsKeep28)
{
    ca_pmt_source s = lantern_one();
    for (int i = 0; i < 30; ++i) {
        // Fills the tables in the order in which `ca_pmt_collect()` visits them, eight slots each:
        // 0 to 7 programme, 8 to 15 video, 16 to 23 the first audio, 24 to 29 the second. The ids
        // kept are therefore the first 28.
        si_ca_info &table = i < 8 ? s.program_ca : i < 16 ? s.video_ca : s.audio_ca[(i - 16) / 8];
        add_system(table, uint16_t(0x1000 + i), ca_descriptor(uint16_t(0x1000 + i), 0x100));
    }
    // Four spare zeroed entries, so that a write past the limit shows up as a non-zero value at
    // index 28.
    uint16_t systems[CA_PMT_SYSTEMS + 4] = {};
    ASSERT_EQ(ca_pmt_collect(s, systems), 28);
    // The last id kept is 0x1000 + 27 = 0x101B; 0x101C and 0x101D are dropped.
    EXPECT_EQ(systems[27], 0x101B);
    EXPECT_EQ(systems[28], 0);
}

TEST(CaPmt, TeletextCountsOnlyAfterAnotherSystem)
{
    ca_pmt_source s = lantern_one();
    s.teletext_pid = 0x105;
    add_system(s.teletext_ca, TEST_CA, ca_descriptor(TEST_CA, 0x100));
    uint16_t systems[CA_PMT_SYSTEMS] = {};
    // The teletext table is visited only when the count is already above 0, so a programme with
    // descriptors on teletext alone counts as clear.
    EXPECT_EQ(ca_pmt_collect(s, systems), 0);
}

TEST(CaPmt, DescriptorsPastTheBufferAreLeftOutWhole)
{
    ca_pmt_source s = lantern_one();
    // Eight systems of 250-byte descriptors at the programme level and as many on video: more
    // than 2048 bytes together.
    for (int i = 0; i < 4; ++i) {
        // 244 private bytes make a descriptor of 250 bytes, whose length byte is 248 and so still
        // fits. Both levels use the same four ids, and the module has them all.
        add_system(s.program_ca, uint16_t(TEST_CA + i),
                   ca_descriptor(uint16_t(TEST_CA + i), 0x100, 244));
        add_system(s.video_ca, uint16_t(TEST_CA + i),
                   ca_descriptor(uint16_t(TEST_CA + i), 0x100, 244));
    }
    const Bytes out = build(s, true, {TEST_CA, TEST_CA + 1, TEST_CA + 2, TEST_CA + 3});
    ASSERT_LE(out.size(), size_t(CA_PMT_BYTES));
    // A body of 256 bytes or more takes the three-byte length form; with the tag that is the 6
    // added below and the 6 at which the walk starts.
    ASSERT_EQ(out[3], 0x82);
    EXPECT_EQ(size_t(out[4] << 8 | out[5]) + 6, out.size());
    // Walk the object: every descriptor is whole, and every stream is still there.
    size_t at = 6 + 4;
    // Steps over one programme or ES info from `at`. The 12-bit length counts the command id,
    // which is present only when the length is not 0. Landing exactly on `end` proves that no
    // descriptor was cut, since a partial one would carry the walk past it.
    auto info = [&]() {
        const size_t length = size_t((out[at] & 0x0F) << 8 | out[at + 1]);
        at += 2;
        const size_t end = at + length;
        if (length > 0)
            ++at; // cmd_id
        while (at < end) {
            EXPECT_EQ(out[at], 0x09);
            at += 2 + out[at + 1];
        }
        EXPECT_EQ(at, end);
    };
    info();
    std::vector<uint16_t> pids;
    while (at < out.size()) {
        // An entry is the stream type, a 13-bit PID and its info; `at` stands on the type here.
        pids.push_back(uint16_t((out[at + 1] & 0x1F) << 8 | out[at + 2]));
        at += 3;
        info();
    }
    // `write_info()` holds back 5 bytes for each stream still to come, so descriptors cannot push
    // out the entries after them.
    EXPECT_THAT(pids, ElementsAre(0x101, 0x102, 0x103));
}

TEST(CaPmt, ModuleClassesAndPeriods)
{
    struct Case {
        std::vector<uint16_t> module;
        int module_class;
        uint16_t period;
    };
    // Has every id of the cases but 0x1234, the one module that serves nothing and gets class 0.
    const uint16_t programme[] = {TEST_CA, 0x0100, 0x0500, 0x0B00, 0x0622};
    // The class depends on the first id and on the count: 0x0100 alone is 5, first of two is 3,
    // and second after TEST_CA is 1. 0x0622 is matched by its high byte 0x06.
    const Case cases[] = {
        {{0x1234}, 0, 130}, {{TEST_CA}, 1, 130},         {{0x0100, TEST_CA}, 3, 230},
        {{0x0B00}, 3, 230}, {{0x0622}, 3, 230},          {{0x0500}, 4, 180},
        {{0x0100}, 5, 150}, {{TEST_CA, 0x0100}, 1, 130},
    };
    for (const Case &c : cases) {
        const int got = ca_module_class(c.module.data(), int(c.module.size()), programme, 5);
        EXPECT_EQ(got, c.module_class) << c.module[0];
        // Class 0 serves nothing, so its period is not checked, although the table has a value
        // there.
        if (got != 0) {
            EXPECT_EQ(ca_class_period(got), c.period) << c.module[0];
        }
    }
}

// ---- The resource against a module model

/// A recording's header whose programme level holds one CA descriptor of `id`, and its tail.
struct Recording {
    // Large enough for the furthest field read, the teletext offsets that end at byte 820. The
    // zeros leave every count, length and id empty until it is set below.
    Bytes header = Bytes(1024, 0);
    Bytes tail = Bytes(64, 0);
    explicit Recording(uint16_t id)
    {
        auto put16 = [&](size_t at, uint16_t value) {
            header[at] = uint8_t(value >> 8);
            header[at + 1] = uint8_t(value);
        };
        // The slot offsets of all 11 tables, 8 of 2 bytes each: 11 * 16 = 176 bytes from 644.
        // 0xFFFF lies outside the 64-byte tail, so an unused slot cannot point at the real
        // descriptor.
        for (size_t at = 644; at < 820; at += 2)
            put16(at, 0xFFFF);
        header[92] = 2;
        put16(94, 0x101);
        put16(100, 2);
        put16(104, 0x102);
        put16(106, 0x103);
        // No teletext: the expected object has no entry for it. The AC-3 count at 102 stays 0,
        // which gives no AC-3 PIDs either.
        put16(140, 0x1FFF);
        // Slot 0 of the programme level: the descriptor sits at the start of the tail, with its
        // length at 288, its id at 304 and its offset 0 at 644, where `ca_pmt_fill_recording()`
        // reads them.
        const Bytes d = ca_descriptor(id, 0x100);
        std::copy(d.begin(), d.end(), tail.begin());
        put16(288, uint16_t(d.size()));
        put16(304, id);
        put16(644, 0);
    }
};

class CaResource : public test::CiMachineTest
{
protected:
    // Set by `ready()` and not owned here. Tests also read its log after `run()` has returned.
    sim::CamApplication *module = nullptr;

    void ready(sim::CamAppDescription description = {})
    {
        start_sessions();
        module = &insert_application(1, description);
        // Time for the module to be initialised, open its CA session and report its systems; the
        // tests rely on all three being done when `ready()` returns.
        sleep(4 * sim::SECOND);
    }
};

TEST_F(CaResource, CaInfoIsStoredAndAllSessionsReported)
{
    run([&] {
        sim::CamAppDescription description;
        description.ca_systems = {0x0100, TEST_CA};
        ready(description);
        EXPECT_THAT(take_ui_codes(), Contains(0x50509u));
        EXPECT_EQ(ci_ca_session_count(), 1);
        uint16_t ids[16] = {};
        ASSERT_EQ(ci_ca_module_systems(0, ids), 2);
        EXPECT_EQ(ids[1], TEST_CA);
    });
    // Exactly one enquiry, with an empty body.
    EXPECT_THAT(module->apdus(true, 0x9F8030), ElementsAre(Bytes{0x9F, 0x80, 0x30, 0x00}));
}

TEST_F(CaResource, NoCaInfoWithin15SecondsClosesTheSession)
{
    run([&] {
        sim::CamAppDescription description;
        description.no_ca_info = true;
        ready(description);
        EXPECT_EQ(ci_ca_session_count(), 1);
        // Comes on top of the 4 s in `ready()`, after which the session was still open, so the
        // limit has surely passed.
        sleep(15 * sim::SECOND);
        EXPECT_EQ(ci_ca_session_count(), 0);
        EXPECT_THAT(take_ui_codes(), Not(Contains(0x50509u)));
    });
}

TEST_F(CaResource, ARecordingsCaPmtGoesWithItsSystemsDescriptorsAndTheModuleGetsTheStream)
{
    run([&] {
        ready();
        Recording recording(TEST_CA);
        EXPECT_EQ(drv_ci_processing_dvr(recording.header.data(), recording.tail.data(), 0), 0);
        sleep(1 * sim::SECOND);
        EXPECT_EQ(drv_ci_dvr_mode(), 1);
        EXPECT_EQ(ci_ca_period(1), 130 + 130); // a new module's first request
        drv_ci_dvr_stopped();
        EXPECT_EQ(drv_ci_dvr_mode(), 0);
    });
    // Programme number and version are 0 because a recording's fill keeps those of the last live
    // fill, and none came before. Exactly one object is expected, so a resend would fail the test
    // too.
    EXPECT_THAT(module->apdus(true, 0x9F8032),
                ElementsAre(Bytes{0x9F, 0x80, 0x32, 0x1C, 0x03, 0x00, 0x00, 0x01, 0x00, 0x07, 0x01,
                                  0x09, 0x04, 0x4C, 0x41, 0xE1, 0x00, 0x02, 0x01, 0x01, 0x00, 0x00,
                                  0x03, 0x01, 0x02, 0x00, 0x00, 0x03, 0x01, 0x03, 0x00, 0x00}));
}

TEST_F(CaResource, WithNoCaSessionARecordingIsNotTakenAndLiveRequestsOnlyKeepTheirArguments)
{
    run([&] {
        // No module is inserted, so there is no CA session to take the recording.
        start_sessions();
        Recording recording(TEST_CA);
        EXPECT_EQ(drv_ci_processing_dvr(recording.header.data(), recording.tail.data(), 0), 255);
        EXPECT_EQ(drv_ci_dvr_mode(), 0);
        EXPECT_EQ(drv_ci_processing_start(3, 0, 0, 0, 0), 0);
        EXPECT_EQ(drv_ci_processing_start(65535, 0, 0, 0, 0), 0);
    });
}

TEST_F(CaResource, ALiveRequestWhileARecordingHoldsTheModulesIsRefused)
{
    run([&] {
        ready();
        Recording recording(TEST_CA);
        ASSERT_EQ(drv_ci_processing_dvr(recording.header.data(), recording.tail.data(), 0), 0);
        EXPECT_EQ(drv_ci_processing_start(0, 0, 0, 0, 0), -1);
        sleep(1 * sim::SECOND);
        // Forgets the CA PMT of the recording's start, so that the one counted below can only come
        // from the restart.
        module->clear_log();
        // A module initialised again meanwhile gets the recording's CA PMT again.
        drv_ci_processing_restart();
        sleep(1 * sim::SECOND);
        EXPECT_EQ(module->apdus(true, 0x9F8032).size(), 1u);
    });
}

TEST_F(CaResource, InvalidatingAReadyModuleRaisesItsResetRequestAndAPictureLeavesItAlone)
{
    run([&] {
        EXPECT_EQ(ci_ca_reset_requested(1), 0);
        drv_ci_invalidate_ca_pmt(1); // no module: nothing
        EXPECT_EQ(ci_ca_reset_requested(1), 0);
        ready();
        drv_ci_invalidate_ca_pmt(1);
        EXPECT_EQ(ci_ca_reset_requested(1), 1);
        // The reset request also ends the supervision, so no resend is pending for the module that
        // is about to go.
        EXPECT_EQ(ci_ca_period(1), CA_PERIOD_OFF);
        // No picture here: the physical layer's next read re-initialises the module, without a
        // second insertion notice.
        take_ui_codes();
        sleep(6 * sim::SECOND);
        EXPECT_EQ(ci_ca_reset_requested(1), 0);
        // Taken once into a variable, as both expectations have to look at the same batch of
        // codes.
        const std::vector<uint32_t> codes = take_ui_codes();
        EXPECT_THAT(codes, Not(Contains(0x50502u)));
        EXPECT_THAT(codes, Contains(0x50504u));
    });
}

// Seeded ca_info objects of every length up to 40 ids, some whose length field claims more bytes
// than the object holds: nothing breaks, the ids are kept only for 1 to 16 of them, never more
// than 16, and the session stays.
class CaInfoSeeds : public CaResource, public WithParamInterface<unsigned>
{
};

TEST_P(CaInfoSeeds, LengthsNeverBreakTheStore)
{
    run([&] {
        ready();
        // The objects are sent on the CA session that the module really opened, as the host would
        // not relate another session number to this slot.
        const std::optional<sim::CamApplication::Session> session =
            module->session_of(sim::CAM_RID_CA);
        ASSERT_TRUE(session);
        // Seeded by the parameter alone, so a failing run can be repeated exactly.
        std::mt19937 random(GetParam());
        for (int i = 0; i < 40; ++i) {
            const int ids = int(random() % 41);
            const bool lying = random() % 4 == 0;
            // An untrue length always claims at least one byte more than is sent: 10 ids are 20
            // bytes, claimed as 21 to 40.
            const int claimed = lying ? ids * 2 + 1 + int(random() % 20) : ids * 2;
            Bytes apdu = {0x9F, 0x80, 0x31};
            if (claimed >= 128)
                apdu.push_back(0x81);
            apdu.push_back(uint8_t(claimed));
            for (int k = 0; k < ids * 2; ++k)
                apdu.push_back(uint8_t(random()));
            ASSERT_TRUE(module->send_apdu(session->tcid, session->number, apdu));
            sleep(1 * sim::SECOND);
            uint16_t got[16] = {};
            const int count = ci_ca_module_systems(0, got);
            EXPECT_LE(count, 16);
            // Only honest objects of 1 to 16 ids have a fixed outcome. For the others just the
            // upper bound above is checked, as the store may keep what an earlier round left.
            if (!lying && ids >= 1 && ids <= 16) {
                EXPECT_EQ(count, ids) << "ca_info of " << ids << " ids";
                // The last id stored must be the last two bytes sent, high byte first, which shows
                // that the list was neither shifted nor cut.
                EXPECT_EQ(got[ids - 1], uint16_t(apdu[apdu.size() - 2] << 8 | apdu.back()));
            }
        }
        EXPECT_EQ(ci_ca_session_count(), 1);
    });
}

// The end of the range is excluded: seeds 1 to 6, 40 objects each.
INSTANTIATE_TEST_SUITE_P(Seeds, CaInfoSeeds, Range(1u, 7u));

// ---- The supervision, with the SI store holding one scrambled programme

/// Programme 0 of the SI store: programme 601, video 0x101, a CA descriptor of `id` at the
/// programme level (none for 0).
void store_programme(uint16_t id)
{
    // Static because the SI store keeps pointers to them, which are followed long after this
    // function has returned.
    static uint16_t video_pid = 0x101;
    static uint8_t video_type = 2;
    static uint8_t descriptor[6];
    const Bytes d = ca_descriptor(id, 0x100);
    std::copy(d.begin(), d.end(), descriptor);
    si_store.program_count = 1;
    si_store.pat_parsed = 1;
    pid_table_rec &p = si_store.programs[0];
    p.program_number = 601;
    p.flags = SI_FLAG_VALID;
    p.video_count = 1;
    p.video_pids = &video_pid;
    p.video_stream_types = &video_type;
    // Has to be set, as a PID of 0 would be taken for a teletext stream.
    p.teletext_pid = SI_NO_PID;
    // For id 0 length, pointer and id are all cleared, so a scrambled programme stored earlier
    // leaves nothing behind.
    p.program_ca.length[0] = id ? sizeof descriptor : 0;
    p.program_ca.descriptors[0] = id ? descriptor : nullptr;
    p.program_ca.ca_system_id[0] = id;
}

/// When the module received each CA PMT, and each request to open its resource manager's session
/// (one per initialisation).
std::vector<sim::Time> times(const sim::CamApplication &module, bool ca_pmt)
{
    std::vector<sim::Time> out;
    for (const sim::CamLogEntry &entry : module.log()) {
        const Bytes &b = entry.bytes;
        // Matches the last tag byte of the ca_pmt object, 0x9F8032.
        if (ca_pmt && entry.from_host && entry.apdu && b.size() > 3 && b[2] == 0x32)
            out.push_back(entry.when);
        // Open requests are session objects, not APDUs: tag 0x91, a length byte and a four-byte
        // resource id, of which bytes 3 and 5 pick out the resource manager.
        if (!ca_pmt && !entry.from_host && !entry.apdu && b.size() == 6 && b[0] == 0x91 &&
            b[3] == 0x01 && b[5] == 0x41)
            out.push_back(entry.when);
    }
    return out;
}

TEST_F(CaResource, WithoutAPictureTheCaPmtGoesAgainThenTheModuleIsInitialisedAgain)
{
    run([&] {
        store_programme(TEST_CA);
        ready();
        take_ui_codes();
        ASSERT_EQ(drv_ci_processing_start(0, 0, 0, 0, 0), 0);
        sleep(100 * sim::MILLISECOND);
        // The first request after an insertion: 130 + 130 passes.
        EXPECT_LE(ci_ca_period(1), 260);
        // 100 ms are about 5 passes of 20 ms, so roughly 255 of the 260 are left: the countdown
        // has started but hardly moved.
        EXPECT_GT(ci_ca_period(1), 250);
        // Covers the whole course: 260 passes are 5.2 s to the resend, 130 more are 2.6 s to the
        // new initialisation, and the rest is for the module to report its systems again.
        sleep(20 * sim::SECOND);
        const std::vector<sim::Time> pmts = times(*module, true);
        const std::vector<sim::Time> inits = times(*module, false);
        // These guard the indexing below. The first initialisation is the insertion itself and the
        // second the one the supervision asked for; the third CA PMT is the one sent after it.
        ASSERT_GE(pmts.size(), 3u);
        ASSERT_GE(inits.size(), 2u);
        // One pass of ci_timer is about 20 ms.
        const double resend = double(pmts[1] - pmts[0]) / double(sim::SECOND);
        EXPECT_GT(resend, 4.5);
        EXPECT_LT(resend, 6.5);
        // The decision after the next 130 passes: the module is initialised again, with no second
        // insertion notice, and gets a new CA PMT once it has reported its systems.
        const double to_reset = double(inits[1] - pmts[1]) / double(sim::SECOND);
        EXPECT_GT(to_reset, 2.0);
        EXPECT_LT(to_reset, 4.0);
        EXPECT_GT(pmts[2], inits[1]);
        EXPECT_THAT(take_ui_codes(), Not(Contains(0x50502u)));
    });
}

TEST_F(CaResource, AModuleOfAnotherSystemGetsNoDescriptorsAndNoSupervision)
{
    run([&] {
        store_programme(0x0B00);
        ready();
        ASSERT_EQ(drv_ci_processing_start(0, 0, 0, 0, 0), 0);
        // Longer than the 5.2 s after which a supervised module would get its resend, so the
        // single CA PMT below shows that none was due.
        sleep(10 * sim::SECOND);
        EXPECT_EQ(ci_ca_period(1), CA_PERIOD_OFF);
        const std::vector<Bytes> pmts = module->apdus(true, 0x9F8032);
        ASSERT_EQ(pmts.size(), 1u);
        EXPECT_EQ(pmts[0], (Bytes{0x9F, 0x80, 0x32, 0x0B, 0x03, 0x02, 0x59, 0x01, 0x00, 0x00, 0x02,
                                  0x01, 0x01, 0x00, 0x00}));
    });
}

// ---- Two modules

class CaTwoModules : public testing::Test, public test::CiMachine
{
protected:
    // Uses the board with the slot controller, whose registers `routed_through()` reads; with
    // other slots it would report false for both modules.
    CaTwoModules() : CiMachine(test::controller_board()) {}
};

const Bytes EMPTY_CA_PMT = {0x9F, 0x80, 0x32, 0x06, 0x03, 0x00, 0x01, 0xFF, 0xF0, 0x00};
// Programme number 601 is 0x0259. The body of 11 bytes is 4 of header, 2 of empty programme info
// and one 5-byte video entry.
const Bytes PROGRAMME_CLEAR = {0x9F, 0x80, 0x32, 0x0B, 0x03, 0x02, 0x59, 0x01,
                               0x00, 0x00, 0x02, 0x01, 0x01, 0x00, 0x00};

/// Programme 601's CA PMT with the descriptor of `id` at the programme level.
Bytes programme_with(uint16_t id)
{
    // The body is 0x12 = 18: 4 of header, 2 of info length, 7 of command id and descriptor, and 5
    // for the video entry.
    return {0x9F,        0x80, 0x32, 0x12, 0x03, 0x02, 0x59,
            0x01,        0x00, 0x07, 0x01, 0x09, 0x04, uint8_t(id >> 8),
            uint8_t(id), 0xE1, 0x00, 0x02, 0x01, 0x01, 0x00,
            0x00};
}

/// The 16 systems of the fingerprint model: 0x0601 first, 0x0628 last.
std::vector<uint16_t> fingerprint_systems()
{
    // 0x0601, then 0x0610 to 0x061D, then 0x0628: 16 ids, as many as `ci_ca_module_systems()`
    // copies out. With more than one id the 0x06 rule of `ca_module_class()` does not apply, so
    // the class is 1.
    std::vector<uint16_t> ids = {0x0601};
    for (uint16_t i = 0; i < 14; ++i)
        ids.push_back(uint16_t(0x0610 + i));
    ids.push_back(0x0628);
    return ids;
}

struct TwoModulesCase {
    const char *name;
    // 0 stores a programme without descriptors, a clear one.
    uint16_t programme_system;
    std::vector<uint16_t> slot1, slot2;
    std::vector<Bytes> to_slot1, to_slot2; ///< the CA PMTs each module gets, in order
    bool through1, through2;               ///< the stream goes through the slot's module
};

/// Whether the controller routes the transport stream through the module of the slot.
bool routed_through(const sim::CiSlots &slots, unsigned slot)
{
    const auto *controller = dynamic_cast<const sim::CiController *>(&slots);
    if (!controller)
        return false;
    // Both bits have to be set: a slot that has only one of them counts as bypassed.
    const uint8_t through = CIMAX_CONTROL_TS_ENABLE | CIMAX_CONTROL_TS_THROUGH;
    return (controller->reg(slot == 1 ? CIMAX_CONTROL_SLOT1 : CIMAX_CONTROL_SLOT2) & through) ==
           through;
}

class CaTwoModulesCases : public CaTwoModules, public WithParamInterface<TwoModulesCase>
{
};

TEST_P(CaTwoModulesCases, EachModuleGetsItsCaPmts)
{
    const TwoModulesCase &c = GetParam();
    // Declared outside the lambda because the logs are compared after the run has ended.
    sim::CamApplication *one = nullptr, *two = nullptr;
    run([&] {
        store_programme(c.programme_system);
        start_sessions(2);
        sim::CamAppDescription first, second;
        first.ca_systems = c.slot1;
        second.ca_systems = c.slot2;
        one = &insert_application(1, first);
        two = &insert_application(2, second);
        sleep(6 * sim::SECOND);
        ASSERT_EQ(ci_ca_session_count(), 2);
        // Drops what the modules received while starting, so that the lists hold only what the
        // request below causes.
        one->clear_log();
        two->clear_log();
        ASSERT_EQ(drv_ci_processing_start(0, 0, 0, 0, 0), 0);
        // Shorter than the 2.6 s of even a plain 130-pass period, so an ordinary resend cannot add
        // to the lists.
        sleep(2 * sim::SECOND);
        EXPECT_EQ(routed_through(*board.ci, 1), c.through1);
        EXPECT_EQ(routed_through(*board.ci, 2), c.through2);
    });
    EXPECT_EQ(one->apdus(true, 0x9F8032), c.to_slot1);
    EXPECT_EQ(two->apdus(true, 0x9F8032), c.to_slot2);
}

// A module without the programme's system still gets the clear object, but the stream passes it
// by. When both match, both get descriptors and the stream runs through both. The lists are
// compared in order, so the empty object has to come before the real one where it is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaTwoModulesCases,
    Values(
        // name, programme system, slot 1's systems, slot 2's, their CA PMTs, routed through 1, 2
        TwoModulesCase{"FreeToAirAroundBoth",
                       0,
                       {TEST_CA},
                       {0x0B00},
                       {PROGRAMME_CLEAR},
                       {PROGRAMME_CLEAR},
                       false,
                       false},
        TwoModulesCase{"TheSecondMatches",
                       TEST_CA,
                       {0x0B00},
                       {TEST_CA},
                       {PROGRAMME_CLEAR},
                       {programme_with(TEST_CA)},
                       false,
                       true},
        TwoModulesCase{"TheFirstMatches",
                       TEST_CA,
                       {TEST_CA},
                       {0x0B00},
                       {programme_with(TEST_CA)},
                       {PROGRAMME_CLEAR},
                       true,
                       false},
        TwoModulesCase{"NeitherMatches",
                       TEST_CA,
                       {0x0B00},
                       {0x1234},
                       {PROGRAMME_CLEAR},
                       {PROGRAMME_CLEAR},
                       false,
                       false},
        TwoModulesCase{"Single0B00MatchesBesideSingle0100",
                       0x0B00,
                       {0x0100},
                       {0x0B00},
                       {PROGRAMME_CLEAR},
                       {programme_with(0x0B00)},
                       false,
                       true},
        // The first request's period of a single-0x0100 module is one pass: its resend follows.
        TwoModulesCase{"Single0100MatchesBesideSingle0B00",
                       0x0100,
                       {0x0100},
                       {0x0B00},
                       {programme_with(0x0100), programme_with(0x0100)},
                       {PROGRAMME_CLEAR},
                       true,
                       false},
        TwoModulesCase{"BothMatch",
                       TEST_CA,
                       {TEST_CA},
                       {0x0100, TEST_CA},
                       {programme_with(TEST_CA)},
                       {programme_with(TEST_CA)},
                       true,
                       true},
        TwoModulesCase{"Single0500GetsTheEmptyObjectFirst",
                       0x0500,
                       {0x0500},
                       {0x0B00},
                       {EMPTY_CA_PMT, programme_with(0x0500)},
                       {PROGRAMME_CLEAR},
                       true,
                       false},
        TwoModulesCase{"TheFingerprintModelGetsTheEmptyObjectFirst",
                       0x0601,
                       fingerprint_systems(),
                       {0x0B00},
                       {EMPTY_CA_PMT, programme_with(0x0601)},
                       {PROGRAMME_CLEAR},
                       true,
                       false}),
    [](const TestParamInfo<TwoModulesCase> &info) { return std::string(info.param.name); });

} // namespace
