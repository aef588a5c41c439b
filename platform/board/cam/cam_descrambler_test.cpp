// Tests of the module's descrambler: CA PMTs decide the PIDs and words, DVB-CSA by libdvbcsa.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/board/cam/cam_descrambler.h"

extern "C" {
#include <dvbcsa/dvbcsa.h>
}

namespace
{

using Bytes = std::vector<uint8_t>;
using testing::ElementsAre;

constexpr uint16_t TEST_CA = 0x4C41;
const uint8_t EVEN[8] = {0x11, 0x22, 0x33, 0x66, 0x44, 0x55, 0x66, 0xFF};
const uint8_t ODD[8] = {0x01, 0x02, 0x03, 0x06, 0x04, 0x05, 0x06, 0x0F};

/// A packet of `pid` with a counting payload and, with `adaptation`, a 10-byte adaptation field.
Bytes packet(uint16_t pid, uint8_t seed, bool adaptation = false)
{
    Bytes p(188);
    p[0] = 0x47;
    p[1] = uint8_t(pid >> 8);
    p[2] = uint8_t(pid);
    p[3] = adaptation ? 0x30 : 0x10;
    size_t at = 4;
    if (adaptation) {
        p[4] = 9;
        for (size_t i = 5; i < 14; ++i)
            p[i] = 0xFF;
        at = 14;
    }
    for (size_t i = at; i < 188; ++i)
        p[i] = uint8_t(seed + i);
    return p;
}

/// The packet scrambled with the word its control value names (2 even, 3 odd).
Bytes scrambled(Bytes p, uint8_t control)
{
    dvbcsa_key_s *key = dvbcsa_key_alloc();
    dvbcsa_key_set(control == 2 ? EVEN : ODD, key);
    const size_t at = (p[3] & 0x20) ? 5 + p[4] : 4;
    dvbcsa_encrypt(key, &p[at], unsigned(188 - at));
    dvbcsa_key_free(key);
    p[3] = uint8_t((p[3] & 0x3F) | control << 6);
    return p;
}

Bytes ca_descriptor(uint16_t id)
{
    Bytes d = {0x09, 20, uint8_t(id >> 8), uint8_t(id), 0xE1, 0x00};
    d.insert(d.end(), EVEN, EVEN + 8);
    d.insert(d.end(), ODD, ODD + 8);
    return d;
}

/// A ca_pmt of programme 7 with the given programme-level descriptors and streams
/// (PID, ES descriptors).
Bytes ca_pmt(const Bytes &programme, const std::vector<std::pair<uint16_t, Bytes>> &streams)
{
    Bytes body = {0x03, 0x00, 0x07, 0x01};
    const auto info = [&](const Bytes &descriptors) {
        const size_t length = descriptors.empty() ? 0 : descriptors.size() + 1;
        body.push_back(uint8_t(length >> 8));
        body.push_back(uint8_t(length));
        if (!descriptors.empty()) {
            body.push_back(0x01);
            body.insert(body.end(), descriptors.begin(), descriptors.end());
        }
    };
    info(programme);
    for (const auto &[pid, descriptors] : streams) {
        body.push_back(0x02);
        body.push_back(uint8_t(pid >> 8));
        body.push_back(uint8_t(pid));
        info(descriptors);
    }
    Bytes apdu = {0x9F, 0x80, 0x32};
    if (body.size() >= 128)
        apdu.push_back(0x81);
    apdu.push_back(uint8_t(body.size()));
    apdu.insert(apdu.end(), body.begin(), body.end());
    return apdu;
}

Bytes through(sim::CamDescrambler &module, const Bytes &packets)
{
    const sim::PacketBurst in{packets.data(), packets.size() / 188, 0, 0};
    const sim::PacketBurst &out = module.pass(in);
    return Bytes(out.data, out.data + out.count * 188);
}

TEST(CamDescrambler, EachControlValueOfAListedPid)
{
    sim::CamDescrambler module;
    module.set_systems({0x0100, TEST_CA});
    ASSERT_TRUE(module.ca_pmt(ca_pmt(ca_descriptor(TEST_CA), {{0x101, {}}, {0x102, {}}})));
    EXPECT_THAT(module.pids(), ElementsAre(0x101, 0x102));
    struct Case {
        const char *name;
        Bytes in, out;
    };
    const Bytes clear = packet(0x101, 1);
    const Bytes clear_af = packet(0x102, 2, true);
    Bytes reserved = clear;
    reserved[3] |= 0x40; // control 01: left as it is
    const Case cases[] = {
        {"clear", clear, clear},
        {"control 01", reserved, reserved},
        {"even", scrambled(clear, 2), clear},
        {"odd", scrambled(clear, 3), clear},
        {"odd with an adaptation field", scrambled(clear_af, 3), clear_af},
        {"a PID not listed", scrambled(packet(0x200, 3), 2), scrambled(packet(0x200, 3), 2)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(through(module, c.in), c.out) << c.name;
}

TEST(CamDescrambler, OnlyTheAnnouncedSystemsWordsAndEsInfoBeforeTheProgrammes)
{
    sim::CamDescrambler module;
    module.set_systems({TEST_CA});
    // Programme-level descriptors of another system only: nothing.
    ASSERT_TRUE(module.ca_pmt(ca_pmt(ca_descriptor(0x0100), {{0x101, {}}})));
    EXPECT_TRUE(module.pids().empty());
    // ES-level: that stream only; a new CA PMT of the programme replaces the old.
    ASSERT_TRUE(module.ca_pmt(ca_pmt({}, {{0x101, {}}, {0x103, ca_descriptor(TEST_CA)}})));
    EXPECT_THAT(module.pids(), ElementsAre(0x103));
    const Bytes clear = packet(0x103, 5);
    EXPECT_EQ(through(module, scrambled(clear, 2)), clear);
    module.set_disabled(true);
    EXPECT_EQ(through(module, scrambled(clear, 2)), scrambled(clear, 2));
}

TEST(CamDescrambler, BrokenCaPmtsAreIgnoredAndNeverReadPastTheirEnd)
{
    sim::CamDescrambler module;
    module.set_systems({TEST_CA});
    const Bytes good = ca_pmt(ca_descriptor(TEST_CA), {{0x101, ca_descriptor(TEST_CA)}});
    std::mt19937 random(57);
    for (size_t cut = 0; cut < good.size(); ++cut)
        module.ca_pmt(Bytes(good.begin(), good.begin() + long(cut)));
    for (int round = 0; round < 500; ++round) {
        Bytes bad = good;
        bad[random() % bad.size()] = uint8_t(random());
        const std::vector<uint16_t> before = module.pids();
        if (!module.ca_pmt(bad)) {
            ASSERT_EQ(module.pids(), before) << round << ": a refused CA PMT changed the PIDs";
        }
        const std::vector<uint16_t> pids = module.pids();
        const uint16_t pid = uint16_t(random() % 0x200);
        Bytes p = packet(pid, uint8_t(round));
        p[3] = uint8_t(random());
        p[4] = uint8_t(random());
        const Bytes out = through(module, p);
        // A packet of another PID, or not scrambled, passes as it came; a scrambled one of a
        // listed PID keeps its header but the scrambling control.
        const bool listed = std::find(pids.begin(), pids.end(), pid) != pids.end();
        if (!listed || p[3] >> 6 < 2) {
            ASSERT_EQ(out, p) << round;
        } else {
            ASSERT_EQ(out.size(), 188u);
            EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), Bytes(p.begin(), p.begin() + 3));
            EXPECT_EQ(out[3], p[3] & 0x3F) << round;
        }
    }
    // What the broken ones left is still one state: the good CA PMT replaces its programme and
    // descrambles again.
    ASSERT_TRUE(module.ca_pmt(good));
    EXPECT_THAT(module.pids(), testing::Contains(0x101));
    const Bytes clear = packet(0x101, 3);
    EXPECT_EQ(through(module, scrambled(clear, 2)), clear);
    EXPECT_EQ(through(module, scrambled(clear, 3)), clear);
    module.clear();
    EXPECT_TRUE(module.pids().empty());
    EXPECT_EQ(through(module, scrambled(clear, 2)), scrambled(clear, 2));
}

} // namespace
