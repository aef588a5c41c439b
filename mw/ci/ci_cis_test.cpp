// Tests of the CIS check: the tuples a DVB module must carry, and CIS bytes that lie.
#include "mw/ci/ci_cis.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using Bytes = std::vector<uint8_t>;

// Describes one configuration table entry. The defaults give a host string with its NUL and an fs
// bit that makes bytes() add one more byte.
struct Entry {
    uint8_t indx; ///< TPCE_INDX: bit 7 interface byte, bit 6 default, bits 0-5 the index
    // The explicit length keeps the NUL as a ninth character; a string made from the bare literal
    // would stop before it.
    std::string host = std::string("DVB_HOST\0", 9);
    uint8_t fs = 0x08;
};

// Builds a CIS image whose defaults parse to address 0x200 and index 0x0F. Each case changes only
// what it tests, and bytes() works out the links again, so a changed string never leaves a wrong
// length behind.
struct Cis {
    std::vector<uint8_t> radr = {0x00, 0x02}; ///< one or two bytes, low first
    uint8_t last = 0x0F;
    std::string version = "DVB_CI_V1.00";
    std::vector<Entry> entries = {{0xC0 | 0x0F}};

    Bytes bytes() const
    {
        Bytes cis;
        auto tuple = [&](uint8_t code, const Bytes &body) {
            cis.push_back(code);
            cis.push_back(uint8_t(body.size()));
            cis.insert(cis.end(), body.begin(), body.end());
        };
        tuple(0x15, {0x05, 0x00, 'A', 0, 'B', 0, 0xFF});
        tuple(0x20, {0x34, 0x12, 0x01, 0x00});
        // The first byte is the address size less one: 1 for the default two bytes, 0 for a single
        // byte.
        Bytes config{uint8_t(radr.size() - 1), last};
        config.insert(config.end(), radr.begin(), radr.end());
        config.push_back(0x03);
        config.push_back(0xC0);
        // This inner link counts the two bytes that follow it plus the version, so 14 for the
        // default 12 characters.
        config.push_back(uint8_t(2 + version.size()));
        config.push_back(0x41);
        config.push_back(0x02);
        config.insert(config.end(), version.begin(), version.end());
        tuple(0x1A, config);
        for (const Entry &entry : entries) {
            Bytes body{entry.indx, 0x04, entry.fs};
            // Without bit 0x08 the 0x22 byte is missing altogether, and 0xC0 directly follows fs.
            if (entry.fs & 0x08)
                body.push_back(0x22);
            body.push_back(0xC0);
            body.push_back(uint8_t(entry.host.size()));
            body.insert(body.end(), entry.host.begin(), entry.host.end());
            const std::string pd("DVB_CI_MODULE\0", 14);
            body.push_back(0xC1);
            body.push_back(uint8_t(pd.size()));
            body.insert(body.end(), pd.begin(), pd.end());
            tuple(0x1B, body);
        }
        cis.push_back(0xFF);
        cis.push_back(0x00);
        // The default tuples and end mark take 73 bytes; the fill brings the image to the full
        // 256.
        cis.resize(CI_CIS_BYTES, 0xFF);
        return cis;
    }
};

TEST(CisCheck, DvbModulesAndTheirDefects)
{
    Cis two_entries;
    two_entries.entries = {{0xC0 | 0x0E}, {0xC0 | 0x0F}};
    Cis one_byte_radr;
    one_byte_radr.radr = {0x80};
    Cis cor_4094;
    // Low byte first, 0xFE 0x0F is 0x0FFE, or 4094, the highest address accepted; the next case is
    // one above it.
    cor_4094.radr = {0xFE, 0x0F};
    Cis cor_4095;
    cor_4095.radr = {0xFF, 0x0F};
    Cis index_zero;
    // Last index and entry agree on 0 and both flag bits stay set, so only the zero index can
    // cause the refusal.
    index_zero.last = 0;
    index_zero.entries = {{0xC0}};
    Cis no_default;
    no_default.entries = {{0x80 | 0x0F}};
    Cis no_dot;
    no_dot.version = "DVB_CI_V100";
    Cis other_host;
    // Nine characters, as many as the good string with its NUL, so only the last byte differs.
    other_host.entries = {{0xC0 | 0x0F, "DVB_HOSTS"}};
    Cis host_without_nul;
    host_without_nul.entries = {{0xC0 | 0x0F, "DVB_HOST"}};
    Cis not_last_only;
    not_last_only.entries = {{0xC0 | 0x0E}};
    Cis no_interface;
    no_interface.entries = {{0x40 | 0x0F}};
    Cis no_io;
    no_io.entries = {{0xC0 | 0x0F, std::string("DVB_HOST\0", 9), 0x04}};

    // For a refused CIS the address and index columns are just fillers, since the loop compares
    // them only when the result is 0.
    const struct {
        const char *name;
        Bytes cis;
        int result;
        uint16_t cor;
        uint8_t index;
    } cases[] = {
        {"built-in", Cis().bytes(), 0, 0x200, 0x0F},
        {"two-byte address, low byte first", cor_4094.bytes(), 0, 4094, 0x0F},
        {"one-byte address", one_byte_radr.bytes(), 0, 0x80, 0x0F},
        {"address 4095", cor_4095.bytes(), -1, 0, 0},
        {"an entry that is not the last passed over", two_entries.bytes(), 0, 0x200, 0x0F},
        {"only an entry that is not the last", not_last_only.bytes(), -1, 0, 0},
        {"index 0", index_zero.bytes(), -1, 0, 0},
        {"no default bit", no_default.bytes(), -1, 0, 0},
        {"no interface byte", no_interface.bytes(), -1, 0, 0},
        {"neither power nor I/O", no_io.bytes(), -1, 0, 0},
        {"DVB_CI_V100", no_dot.bytes(), -1, 0, 0},
        {"another host string", other_host.bytes(), -1, 0, 0},
        {"host string without NUL", host_without_nul.bytes(), 0, 0x200, 0x0F},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t cor = 0;
        uint8_t index = 0;
        EXPECT_EQ(ci_cis_parse(c.cis.data(), int(c.cis.size()), &cor, &index), c.result);
        if (c.result == 0) {
            EXPECT_EQ(cor, c.cor);
            EXPECT_EQ(index, c.index);
        }
    }
}

TEST(CisCheck, NoReadPastTheBytesOrATuplesLink)
{
    const Bytes good = Cis().bytes();
    // Every cut of a good CIS, and every link byte made to run past the end, is refused or
    // parsed inside its bytes (AddressSanitizer watches the copies on the heap).
    for (size_t cut = 0; cut < 70; ++cut) {
        // The last default entry ends at byte 71, so even the longest cut, 69 bytes, lacks its
        // final two bytes.
        const Bytes part(good.begin(), good.begin() + long(cut));
        uint16_t cor = 0;
        uint8_t index = 0;
        const std::vector<uint8_t> heap(part);
        EXPECT_EQ(ci_cis_parse(heap.data(), int(heap.size()), &cor, &index), -1) << cut;
    }
    // Each byte from 1 to 79 is overwritten in turn, links and contents alike. As the first link,
    // 254 ends exactly at byte 256; as the second, at byte 10, it would end at 265. The result
    // isn't checked, because a changed content byte may still leave a valid CIS.
    for (size_t at = 1; at < 80; ++at) {
        Bytes bad = good;
        bad[at] = 0xFE;
        uint16_t cor = 0;
        uint8_t index = 0;
        ci_cis_parse(bad.data(), int(bad.size()), &cor, &index);
    }
    const Bytes junk(CI_CIS_BYTES, 0xFF);
    uint16_t cor = 0;
    uint8_t index = 0;
    EXPECT_EQ(ci_cis_parse(junk.data(), int(junk.size()), &cor, &index), -1);
}

} // namespace
