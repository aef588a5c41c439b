// The sections of each table, byte by byte against ISO/IEC 13818-1 and EN 300 468.
#include "tools/tsbuild/tables.h"

#include <map>

#include <gmock/gmock.h>

namespace tsbuild
{
namespace
{

/// The time of the clock is the example of EN 300 468 annex C: c079 124500.
constexpr std::string_view SMALL = R"(
network id=0x3001 name=Net version=3
clock utc=1993-10-13T12:45:00
  local_time country=BRA region=2 offset=-03:00 change=1993-10-14T01:00:00 next_offset=-02:30
transponder name=a id=0x0A0B frequency=312000 symbol_rate=27450 qam=256 version=1
  ca system=0x0B00 pid=0x600 data=aa
  service id=0x0102 name=Čt provider=P pmt_pid=0x100 pcr_pid=0x101 version=2
    ca system=0x0B00 pid=0x601
    descriptor in=sdt tag=0x5F data=00000001
    component pid=0x101 type=4 language=cze
    event start=1993-10-13T12:00:00 duration=1h45min30s name=A text=B details=C
  section pid=0x601 table_id=0x80 data=0102 size=7
  section pid=0x602 table_id=0x3B extension=0x1234 version=4 number=1 last=2 data=ee
bouquet id=0x0777 name=B
  member service=0x0102
)";

// Runs the CRC over the whole section with its own CRC at the end. A matching one brings the
// remainder to zero, so it need not be cut out and compared.
bool crc_is_right(const Bytes &section)
{
    uint32_t crc = 0xFFFFFFFF;
    for (const uint8_t byte : section) {
        crc ^= uint32_t{byte} << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc << 1 ^ (crc >> 31 ? 0x04C11DB7 : 0);
    }
    return crc == 0;
}

/// `layout` is hexadecimal, and ends in "CRC" when the section has one.
void expect_section(const Bytes &section, std::string layout)
{
    Bytes body = section;
    if (layout.ends_with("CRC")) {
        // The CRC is checked by calculation and then cut off, which spares the layouts from
        // spelling it out.
        EXPECT_TRUE(crc_is_right(section)) << layout;
        layout.resize(layout.size() - 3);
        body.resize(body.size() - 4);
    }
    // Statement's own parser turns the layout into bytes; blanks in it only group the fields.
    EXPECT_EQ(body, Statement::parse("x data=\"" + layout + "\"").child("x")->hex("data"))
        << layout;
}

size_t be16_at(const Bytes &section, size_t at)
{
    return section.at(at) << 8 | section.at(at + 1);
}

// The upper four bits are flags or reserved, so only twelve count.
size_t length_at(const Bytes &section, size_t at)
{
    return be16_at(section, at) & 0x0FFF;
}

/// Walks the loop from `at` to the CRC. Each entry has a 16-bit id first, and a head that ends with
/// the length of its descriptors.
void collect_ids(const Bytes &section, size_t at, size_t head, std::vector<size_t> &ids)
{
    EXPECT_TRUE(crc_is_right(section));
    // The length field counts what comes after it, and three bytes come before that point.
    EXPECT_EQ(length_at(section, 1) + 3, section.size());
    // The length of the descriptors is in the last two bytes of the head. `ids` is added to, not
    // cleared, so a caller can gather a table over all its sections.
    for (; at < section.size() - 4; at += head + length_at(section, at + head - 2))
        ids.push_back(be16_at(section, at));
    // A wrong length in any entry makes the walk miss the CRC, so landing on it exactly checks
    // them all.
    EXPECT_EQ(at, section.size() - 4);
}

// Ids must run 1, 2, 3 and so on, which shows an entry that was lost, doubled or moved at a cut.
void expect_ids_count_to(const std::vector<size_t> &ids, size_t last)
{
    ASSERT_EQ(ids.size(), last);
    for (size_t i = 0; i < last; ++i)
        ASSERT_EQ(ids[i], i + 1);
}

void expect_numbered(const Sections &sections)
{
    // A table that fits into one section would prove nothing about cutting.
    EXPECT_GT(sections.size(), 1U);
    for (size_t i = 0; i < sections.size(); ++i) {
        EXPECT_LE(sections[i].size(), 1024U);
        EXPECT_EQ(sections[i][6], i);
        EXPECT_EQ(sections[i][7], sections.size() - 1);
    }
}

class TableLayout : public testing::Test
{
protected:
    // Must stay ahead of the two references, which point into it and are set in order of
    // declaration.
    const Network network = read_network(SMALL);
    const Transponder &transponder = network.transponders[0];
    const Service &service = transponder.services[0];
};

TEST_F(TableLayout, ProgramSpecificInformation)
{
    // Length 0x11 is 5 bytes of head, two programs of 4 and the CRC. c3 is the reserved bits,
    // version 1 and the current flag; the first program, 0, leads to the NIT on PID 0x10.
    expect_section(pat_sections(network, transponder).at(0),
                   "00 b011 0a0b c3 00 00  0000 e010  0102 e100 CRC");
    // ffff is the reserved field that cat_sections fills in after the library.
    expect_section(cat_sections(transponder).at(0), "01 b010 ffff c3 00 00  0905 0b00 e600 aa CRC");
    expect_section(pmt_sections(service).at(0), "02 b01e 0102 c5 00 00 e101 f006 0904 0b00 e601"
                                                "04 e101 f006 0a04 637a65 00 CRC");
}

TEST_F(TableLayout, NetworkAndBouquet)
{
    expect_section(nit_sections(network).at(0),
                   "40 f02a 3001 c7 00 00 f005 4003 4e6574 f018 0a0b 3001 f012"
                   "440b 03120000 fff2 05 0274500f  4103 0102 01 CRC");
    // Both loop lengths here, f003 and f005, show their reserved bits set; the inner one is the
    // length that bat_sections rewrites.
    expect_section(bat_sections(network, network.bouquets[0]).at(0),
                   "4a f01b 0777 c1 00 00 f003 4701 42 f00b 0a0b 3001 f005 4103 0102 01 CRC");
}

TEST(TableSections, NetworkWithoutListedTransportStreamsHasAnEmptyLoop)
{
    const Network network = read_network("network id=0x3001 name=Net\n"
                                         "transponder name=a id=1 frequency=1 in_nit=no\n"
                                         "transponder name=b id=2 frequency=2 in_nit=no\n");
    const Sections sections = nit_sections(network);
    ASSERT_EQ(sections.size(), 1U);
    expect_section(sections[0], "40 f012 3001 c1 00 00 f005 4003 4e6574 f000 CRC");
    // 0 is refused as a value of in_nit, not taken for no.
    EXPECT_THROW(read_network("network id=1 name=N\ntransponder name=a id=1 frequency=1 in_nit=0"),
                 Error);
}

TEST_F(TableLayout, ServiceDescriptionActualAndOther)
{
    // 9011 is running status 4, the scrambled bit and 17 bytes of descriptors: 11 for the service
    // and 6 for the private one.
    const std::string descriptors = "9011 4809 01 01 50 05 100002 c8 74  5f04 00000001 CRC";
    expect_section(sdt_sections(network, transponder, true).at(0),
                   "42 f022 0a0b c3 00 00 3001 ff 0102 ff" + descriptors);
    // The flags are fd and not ff: present/following is announced for the other transponder, but
    // no schedule.
    expect_section(sdt_sections(network, transponder, false).at(0),
                   "46 f022 0a0b c3 00 00 3001 ff 0102 fd" + descriptors);
}

TEST_F(TableLayout, PresentAndFollowingAreSectionsZeroAndOne)
{
    const Sections actual = eit_present_following_sections(network, transponder, service, true);
    ASSERT_EQ(actual.size(), 2U);
    // The event runs from 12:00:00 to 13:45:30, so at 12:45 it is present and nothing follows.
    // Section 1 is then 15 bytes after the length: 11 of head and 4 of CRC.
    expect_section(actual[0], "4e f02d 0102 c5 00 01 0a0b 3001 01 4e  0001 c079120000 014530 9012"
                              "4d07 656e67 01 41 01 42  4e07 00 656e67 00 01 43 CRC");
    expect_section(actual[1], "4e f00f 0102 c5 01 01 0a0b 3001 01 4e CRC");
    expect_section(eit_present_following_sections(network, transponder, service, false).at(1),
                   "4f f00f 0102 c5 01 01 0a0b 3001 01 4f CRC");
}

TEST_F(TableLayout, TimeTables)
{
    expect_section(tdt_section(*network.clock), "70 7005 c079124500");
    expect_section(tot_section(network, *network.clock),
                   "73 701a c079124500 f00f 580d 425241 0b 0300 c07a010000 0230 CRC");
    // A network without descriptors still has a TOT, with a loop of length zero.
    expect_section(tot_section(Network(), *network.clock), "73 700b c079124500 f000 CRC");
}

TEST_F(TableLayout, PrivateSections)
{
    expect_section(transponder.sections.at(0).bytes, "80 7004 0102 0506");
    expect_section(transponder.sections.at(1).bytes, "3b b00a 1234 c9 01 02 ee CRC");
}

TEST(TableSections, LargeTablesAreCutBetweenEntries)
{
    // More than the 253 programs of one PAT section, so the PAT is cut as well.
    constexpr size_t COUNT = 300;
    // Names of several lengths move the cuts about.
    for (size_t name_length = 1; name_length <= 12; ++name_length) {
        const std::string name = " name=" + std::string(name_length, 'n');
        std::string many = "network id=1" + name + "\n";
        std::string bouquet = "bouquet id=1" + name + "\n";
        // Copied before transponders are added: `many` gets 300 transponders with one service
        // each, `crowded` one transponder with all 300 services.
        std::string crowded = many + "transponder name=a id=1 frequency=1\n";
        for (size_t i = 1; i <= COUNT; ++i) {
            const std::string n = std::to_string(i);
            const std::string service = "  service pmt_pid=32 id=" + n + name + "\n";
            many += "transponder frequency=1 name=" + n + " id=" + n + "\n" + service;
            bouquet += "  member service=" + n + "\n";
            crowded += service;
        }

        const Network network = read_network(many + bouquet);
        for (const Sections &table :
             {nit_sections(network), bat_sections(network, network.bouquets[0])}) {
            expect_numbered(table);
            std::vector<size_t> ids;
            for (const Bytes &section : table) {
                // Eight bytes of head and two loop lengths, plus the descriptors in between. NIT
                // and BAT have the same layout, so one set of checks serves both.
                const size_t loop = 12 + length_at(section, 8);
                EXPECT_EQ(section[8] >> 4, 0xF);
                // The second loop length must reach exactly to the CRC, with its reserved bits
                // set.
                EXPECT_EQ(be16_at(section, loop - 2), 0xF000 | (section.size() - 4 - loop));
                collect_ids(section, loop, 6, ids);
            }
            expect_ids_count_to(ids, COUNT);
        }

        const Network one = read_network(crowded);
        expect_numbered(pat_sections(one, one.transponders[0]));
        const Sections sdt = sdt_sections(one, one.transponders[0], true);
        expect_numbered(sdt);
        std::vector<size_t> ids;
        // The SDT has no table-wide loop, so its entries start at 11, and their heads have 5
        // bytes.
        for (const Bytes &section : sdt)
            collect_ids(section, 11, 5, ids);
        expect_ids_count_to(ids, COUNT);
    }
}

TEST(TableSections, TheLargestEntriesStayWhole)
{
    // `count` bytes of descriptors, from 774 on.
    const auto descriptors = [](const std::string &line, size_t count) {
        std::string lines;
        // Three full descriptors take 3 * 257 = 771 bytes and the last one has a head of 2, hence
        // count - 773. For 997 its data is 224 bytes long.
        for (const size_t size : {size_t{255}, size_t{255}, size_t{255}, count - 773})
            lines += line + " tag=0x80 data=" + std::string(2 * size, 'a') + "\n";
        return lines;
    };
    // The counts differ because generated descriptors or a component's head take the rest. The
    // network's name descriptor has 3 bytes, so 997 makes 1000; the PMT's component head has 5, so
    // 995 does.
    const Network network = read_network(
        "network id=1 name=N\n" + descriptors("  descriptor", 997) +
        "transponder name=a id=1 frequency=1\n" + descriptors("  descriptor", 982) +
        "  service id=1 name=S pmt_pid=32\n" + descriptors("    descriptor in=sdt", 994) +
        descriptors("    descriptor in=pmt", 995) + "    component pid=33 type=6\n");
    const Transponder &transponder = network.transponders[0];

    using testing::ElementsAre;
    using testing::SizeIs;
    // The network's descriptors fill the first section, so the only entry moves whole into the
    // second.
    EXPECT_THAT(nit_sections(network), ElementsAre(SizeIs(16 + 1000), SizeIs(16 + 6 + 1000)));
    EXPECT_THAT(sdt_sections(network, transponder, true), ElementsAre(SizeIs(15 + 5 + 1000)));
    EXPECT_THAT(pmt_sections(transponder.services[0]), ElementsAre(SizeIs(16 + 1000)));
}

// The clock is at 07:00, so the first event is in segment 2 and segments 0 and 1 come out empty.
Sections schedule_of(const std::string &events, int repeat, bool actual = true)
{
    const Network network = read_network("network id=1 name=N\n"
                                         "clock utc=2026-03-02T07:00:00\n"
                                         "transponder name=a id=1 frequency=1\n"
                                         "  service id=1 name=S pmt_pid=32 repeat_events=" +
                                         std::to_string(repeat) + "\n    " + events);
    const Transponder &transponder = network.transponders[0];
    return eit_schedule_sections(network, transponder, transponder.services[0], actual);
}

TEST(TableSections, ScheduleIsNumberedByThreeHourSegments)
{
    // From 07:00 on the first day to 09:00 on the fifth; two events fit into a section.
    const Sections schedule =
        schedule_of("event name=E duration=1h details=" + std::string(1500, 'd'), 99);

    std::vector<std::array<int, 5>> heads; // table, number, last, segment's last, last table
    std::vector<size_t> ids;
    for (const Bytes &section : schedule) {
        heads.push_back({section[0], section[6], section[7], section[12], section[13]});
        EXPECT_LE(section.size(), 4096U);
        collect_ids(section, 14, 12, ids);
    }
    expect_ids_count_to(ids, 99);
    // Keyed by place in the output. Segment 3 holds three events and needs two sections, 24 and
    // 25, both naming 25 as the segment's last. Its numbers end there, and segment 31 closes table
    // 0x50 at 31 * 8 + 1 = 249.
    const std::map<size_t, std::array<int, 5>> expected = {
        {0, {0x50, 0, 249, 0, 0x51}},   {1, {0x50, 8, 249, 8, 0x51}}, // empty
        {2, {0x50, 16, 249, 16, 0x51}}, {3, {0x50, 24, 249, 25, 0x51}},
        {4, {0x50, 25, 249, 25, 0x51}}, {60, {0x50, 249, 249, 249, 0x51}},
        {61, {0x51, 0, 24, 1, 0x51}},   {67, {0x51, 24, 24, 24, 0x51}},
    };
    // Segments 0 to 2 give 3 sections, 3 to 31 give 58, 32 to 34 give 6, and segment 35 with the
    // last event gives 1.
    ASSERT_EQ(heads.size(), 68U);
    for (const auto &[index, head] : expected)
        EXPECT_EQ(heads[index], head) << index;
    // An empty section: 14 bytes of head and the CRC.
    EXPECT_EQ(schedule[0].size(), 18U);
    EXPECT_EQ(schedule_of("event name=E duration=1h", 1, false).at(0)[0], 0x60);
}

TEST(TableSections, ScheduleFillsSectionsToTheLastByte)
{
    // Each event takes 12 + 8 + (7 * 257 + 8 + 212) = 2039 bytes, half of a section's room.
    const std::string event =
        "event name=E duration=1min details=" + std::string(7 * 249 + 212, 'd');
    const Sections schedule = schedule_of(event, 16);
    // Two empty segments before 07:00, then the eight sections that one segment may have.
    ASSERT_EQ(schedule.size(), 2U + 8U);
    std::vector<size_t> ids;
    for (size_t i = 2; i < schedule.size(); ++i) {
        // Two events of 2039 bytes, 14 of head and 4 of CRC make 4096, so a room counted one byte
        // short would show here.
        EXPECT_EQ(schedule[i].size(), 4096U);
        collect_ids(schedule[i], 14, 12, ids);
    }
    expect_ids_count_to(ids, 16);
    // Sixteen events fill the eight sections, so the seventeenth would need a ninth.
    EXPECT_THROW(schedule_of(event, 17), Error);
}

} // namespace
} // namespace tsbuild
