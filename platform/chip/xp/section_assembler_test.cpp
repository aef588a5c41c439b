// Tests of section reassembly and of the check of finished sections.
#include "platform/chip/xp/section_assembler.h"

#include <random>

#include <gtest/gtest.h>

#include "platform/chip/xp/packet_testing.h"
#include "platform/chip/xp/section_check.h"

using namespace test;

namespace
{

// Feeds hand-made packets through the assembler and compares the sections that come out with those
// that went in. One helper plays the receiver: it cuts the stream into packets, feeds each and
// drains it before the next. The tests cover intact streams at every alignment, single kinds of
// damage, and random bytes. The last one checks the CRC code against a known value and against
// sections with one bit flipped.
constexpr uint16_t ASSEMBLER_PID = 0x12;

Sections assemble(const Bytes &packets)
{
    sim::SectionAssembler assembler;
    Sections sections;
    for (size_t at = 0; at < packets.size(); at += 188) {
        const Bytes packet(&packets[at], &packets[at] + 188); // its own block, for the sanitizer
        assembler.feed(sim::TsPacket(packet.data()));
        // One packet can complete several sections, so it is drained before the next feed. They
        // are copied because the returned views do not outlast the next call.
        for (auto section = assembler.next(); !section.empty(); section = assembler.next())
            sections.emplace_back(section.begin(), section.end());
    }
    return sections;
}

Bytes part(const Bytes &bytes, size_t from, size_t to)
{
    return {bytes.begin() + from, bytes.begin() + to};
}

Bytes with_byte(Bytes bytes, size_t index, uint8_t value)
{
    bytes[index] = value;
    return bytes;
}

TEST(XpSectionAssembler, FindsSectionsWhereverTheyStartAndEnd)
{
    // The first size moves the others over every position, headers split between packets included.
    for (size_t size = 12; size < 12 + 184; ++size) {
        // The others cover the edges: 3 bytes is a header with length 0, and 4096 is the largest
        // size the assembler accepts.
        const Sections sections = {make_section(0x50, size), make_short_section(0x80, 3),
                                   make_section(0x51, 20), make_section(0x52, 4096),
                                   make_section(0x53, 183)};
        ASSERT_EQ(assemble(Packetizer(ASSEMBLER_PID)(sections)), sections) << size;
    }
}

TEST(XpSectionAssembler, DamageCostsOnlyTheSectionUnderWay)
{
    // The 400 bytes of the first section are split as 183 + 184 + 33. The second section lies
    // wholly in the last packet, so it can be found by the pointer even when the first is lost.
    const Bytes first = make_section(0x50, 400), second = make_section(0x51, 30);
    const Bytes start = make_packet(ASSEMBLER_PID, 0, Bytes{0} + part(first, 0, 183), true);
    const Bytes middle = make_packet(ASSEMBLER_PID, 1, part(first, 183, 367));
    // The counter is a parameter because the cases put different numbers of packets before this
    // one.
    const auto end = [&](uint8_t counter) {
        return make_packet(ASSEMBLER_PID, counter, Bytes{33} + part(first, 367, 400) + second,
                           true);
    };
    // A field of 200 bytes would put the payload at offset 205, beyond the packet's 188 bytes, so
    // there is none.
    const Bytes long_adaptation = with_byte(with_byte(middle, 3, 0x31), 4, 200);
    // The same 184 bytes in two packets: 1 + 83 + 100 and 1 + 99 + 84 each fill the room after the
    // header. The zero bytes keep the discontinuity flag clear.
    const Bytes split_middle =
        with_byte(make_packet(ASSEMBLER_PID, 1, Bytes{83} + Bytes(83, 0) + part(first, 183, 283)),
                  3, 0x31) +
        with_byte(make_packet(ASSEMBLER_PID, 2, Bytes{99} + Bytes(99, 0) + part(first, 283, 367)),
                  3, 0x32);

    // Where only the second section is expected, the damage cost the first one and the pointer
    // found the next start. A third copy counts as a break, since just one repeat is allowed. A
    // start packet with an unchanged counter but other bytes is no repeat either. A start without
    // the unit flag goes unseen, and stuffing ends the search in its packet.
    const struct {
        const char *what;
        Bytes packets;
        Sections expected;
    } cases[] = {
        {"whole", start + middle + end(2), {first, second}},
        {"adaptation fields", start + split_middle + end(3), {first, second}},
        {"no payload", start + pcr_packet(ASSEMBLER_PID, 0) + middle + end(2), {first, second}},
        {"sent twice", start + start + middle + middle + end(2) + end(2), {first, second}},
        {"sent three times", start + middle + middle + middle + end(2), {second}},
        {"counter jumps", start + middle + end(5), {second}},
        {"start missed", middle + end(2), {second}},
        {"cut short", start + end(1), {second}},
        {"scrambled", start + with_byte(middle, 3, 0x91) + end(2), {second}},
        {"adaptation field too long", start + long_adaptation + end(2), {second}},
        {"pointer too long", start + middle + with_byte(end(2), 4, 184), {}},
        {"spliced at the same counter", start + end(0), {second}},
        {"after stuffing", make_packet(ASSEMBLER_PID, 0, Bytes{0, 0xFF} + second, true), {}},
        {"unannounced start",
         start + middle + make_packet(ASSEMBLER_PID, 2, part(first, 367, 400) + second),
         {first}},
        {"over 4096 bytes",
         Packetizer(ASSEMBLER_PID)({make_section(0x50, 4097), second}),
         {second}},
    };
    for (const auto &[what, packets, expected] : cases)
        EXPECT_EQ(assemble(packets), expected) << what;
}

TEST(XpSectionAssembler, RandomPacketsGiveOnlySectionsAsLongAsTheySay)
{
    std::mt19937 random(1);
    Bytes packets(3000 * 188);
    for (size_t i = 0; i < packets.size(); ++i) {
        // A quarter of the bytes are 0 to 3, which makes short pointers and lengths common enough
        // for sections to be completed.
        const uint8_t byte = random() % 4 ? random() : random() % 4;
        // Every packet has a payload, is unscrambled and continues the counter, so that reassembly
        // is not cut short all the time.
        packets[i] = i % 188 == 3 ? (byte & 0x30) | 0x10 | i / 188 % 16 : byte;
    }
    const Sections sections = assemble(packets);
    // Keeps the loop below from passing for want of sections.
    EXPECT_GT(sections.size(), 10u);
    for (const Bytes &section : sections)
        EXPECT_EQ(section.size(), 3u + ((section[1] & 0x0F) << 8 | section[2]));
}

TEST(XpSectionCheck, AsksForACrcWhereverThereIsOne)
{
    // The usual check value of CRC-32/MPEG-2, independent of the bitwise loop in make_section.
    // Nine bytes take one round of eight and one of the single-byte loop.
    EXPECT_EQ(sim::section_crc(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0x0376E6E7u);

    for (const uint8_t table : {0x00, 0x02, 0x42, 0x6F, 0x73}) {
        const Bytes section = make_section(table, 29);
        EXPECT_TRUE(sim::section_is_intact(section));
        // Bit 15 is the syntax indicator. With it cleared, the table id alone must still demand
        // the CRC.
        for (size_t bit = 8; bit < section.size() * 8; ++bit) {
            const Bytes damaged = with_byte(section, bit / 8, section[bit / 8] ^ 1 << bit % 8);
            EXPECT_FALSE(sim::section_is_intact(damaged)) << int{table} << ", bit " << bit;
        }
    }
    EXPECT_FALSE(sim::section_is_intact(make_section(0x90, 7))); // no room for the long header
    EXPECT_TRUE(sim::section_is_intact(make_short_section(0x70, 8)));
    EXPECT_FALSE(sim::section_is_intact(make_short_section(0x70, 9)));
    EXPECT_TRUE(sim::section_is_intact(make_short_section(0x80, 50)));
}

} // namespace
