// Teletext through the whole path against an independent decoder: pages go through demultiplexer
// 0 into the VBI lines of the video decoder model and into the page store; libzvbi decodes the
// captured lines, and its pages must hold the characters and links the store holds.
#include <libzvbi.h>

#include "mw/teletext/testing/ttx_testing.h"
#include "mw/teletext/ttx_insert.h"
#include "mw/teletext/ttxt_decode.h"
#include "mw/teletext/ttxt_state.h"

namespace
{

using sim::MILLISECOND;
using test::Bytes;

constexpr uint16_t ZVBI_PID = 0x1F4;

/// Text of a row without the characters the national options change.
std::string row_text(int page, int row)
{
    std::string text = "Page " + std::to_string(page) + " row " + std::to_string(row) + ": ";
    // The literal has 79 characters, so index 79 picks its terminating zero, the alpha black code.
    // Page 100, row 1: the prefix takes 16 places, the index starts at 107 % 80 = 27, and the row
    // goes on with A to X. On row 6 it starts at 62 and reaches the zero at i = 17.
    for (int i = 0; text.size() < 40; ++i)
        text += "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789.,:;!?()-+=*/<>"
            [(page + row * 7 + i) % 80];
    return text;
}

// Builds one link of packet 27: page units, page tens, then four subcode digits whose spare bits
// carry the magazine. `none` sets both page digits to 0xF, which names no page.
Bytes link_bytes(int magazine, int page, bool none = false)
{
    const uint8_t units = none ? 0xF : uint8_t(page % 10),
                  tens = none ? 0xF : uint8_t(page / 10 % 10);
    // The target magazine is stored relative to the sending one, by exclusive or, with 8 counted
    // as 0. From magazine 1, page 300 gives 3 ^ 1 = 2, so the fourth and sixth bytes code 7 and 7;
    // page 888 gives 1, so they code 15 and 3.
    const int m = page / 100 % 8 ^ magazine;
    return {test::ttx_ham(units), test::ttx_ham(tens),
            test::ttx_ham(0xF),   test::ttx_ham(uint8_t(7 | (m & 1) << 3)),
            test::ttx_ham(0xF),   test::ttx_ham(uint8_t(3 | (m >> 1 & 3) << 2))};
}

class TtxZvbi : public test::MachineTest
{
protected:
    void send(const std::vector<Bytes> &packets)
    {
        std::vector<Bytes> units;
        for (size_t i = 0; i < packets.size(); ++i)
            units.push_back(test::ttx_unit(2, 0, i == 0 ? 7 : int(7 + i), packets[i]));
        test::ttx_send(*this,
                       test::ttx_ts(ZVBI_PID, test::ttx_pes(units, std::nullopt), &counter_));
        sleep(40 * MILLISECOND);
        // A packet is valid until the next ttx_get_packet, so each is decoded before the following
        // one is fetched.
        while (const uint8_t *packet = ttx_get_packet())
            osd_ttxt_decode_packet(packet);
    }
    uint8_t counter_ = 0;
};

TEST_F(TtxZvbi, StoredPagesEqualLibzvbisDecodingOfTheVbiLines)
{
    const int pages[] = {100, 150, 199};
    run([&] {
        test::ttx_start_board(16);
        ASSERT_EQ(drv_ttx_start(0, ZVBI_PID), 0);
        ASSERT_EQ(osd_ttxt_store_alloc(), 1);
        // Units reach the display queue while this is set; without it the page store would get no
        // packets to compare.
        osd_ttxt_start = 1;
        txt_cur_page = 100;
        txt_cur_subpage = 1;
        for (const int page : pages) {
            // The header takes the two lower page digits in BCD, 0x50 for page 150; the magazine
            // goes in separately.
            const uint8_t code = uint8_t((page / 10 % 10) << 4 | page % 10);
            std::vector<Bytes> packets = {test::ttx_header(1, code, 0, 1 << 11, "HEADER  SERVICE")};
            Bytes links = {test::ttx_ham(0)};
            // The first four links are the ones compared at the end. From page 199 the first two
            // lead to 200 and 201, so they cross into another magazine.
            for (const Bytes &l :
                 {link_bytes(1, page + 1), link_bytes(1, page + 2), link_bytes(1, 300),
                  link_bytes(1, 888), link_bytes(1, 0, true), link_bytes(1, 100)})
                links.insert(links.end(), l.begin(), l.end());
            links.push_back(test::ttx_ham(0xF));
            // One leading byte, six links of six bytes and one closing byte make 38; two more fill
            // the packet's 40 data bytes.
            links.resize(40, test::ttx_ham(0));
            packets.push_back(test::ttx_raw(1, 27, links));
            for (int row = 1; row <= 23; ++row) {
                packets.push_back(test::ttx_row(1, row, row_text(page, row)));
                if (packets.size() == 15) {
                    send(packets);
                    packets.clear();
                }
            }
            send(packets);
        }
        send({test::ttx_header(1, 0xFF, 0, 1 << 11, "")}); // ends the last page
        for (int i = 0; i < 3; ++i)
            send({}); // the stream goes on, so that the last chain goes out
        sleep(200 * MILLISECOND);

        vbi_decoder *vbi = vbi_decoder_new();
        ASSERT_NE(vbi, nullptr);
        // libzvbi decodes teletext only while someone listens for its pages.
        vbi_event_handler_register(
            vbi, VBI_EVENT_TTX_PAGE, [](vbi_event *, void *) {}, nullptr);
        const auto &lines = board.video.vbi_capture();
        ASSERT_FALSE(lines.empty());
        double decoded_time = 1.0;
        for (size_t at = 0; at < lines.size();) {
            std::vector<vbi_sliced> field;
            const sim::Time time = lines[at].time;
            // Lines with the same capture time form one field and go to libzvbi in one call.
            for (; at < lines.size() && lines[at].time == time; ++at) {
                vbi_sliced sliced{};
                sliced.id = VBI_SLICED_TELETEXT_B;
                sliced.line = lines[at].line + (lines[at].field ? 313 : 0);
                // Byte 0 is the framing code, which libzvbi does not take; it wants the 42 bytes
                // after it, in the opposite bit order.
                for (int i = 0; i < 42; ++i)
                    sliced.data[i] = test::ttx_reverse(lines[at].bytes[1 + i]);
                field.push_back(sliced);
            }
            decoded_time += 0.04; // libzvbi takes each call for a frame
            vbi_decode(vbi, field.data(), int(field.size()), decoded_time);
        }
        for (const int page : pages) {
            vbi_page pg{};
            const int bcd = (page / 100) << 8 | (page / 10 % 10) << 4 | page % 10;
            // The final TRUE asks for navigation, which fills the nav_link entries compared below.
            ASSERT_TRUE(
                vbi_fetch_vt_page(vbi, &pg, bcd, VBI_ANY_SUBNO, VBI_WST_LEVEL_1p5, 25, TRUE))
                << page;
            const uint8_t *ours = osd_ttxt_page_buffer(uint32_t(page), 1);
            for (int row = 1; row <= 23; ++row) {
                // Control codes (the rows hold alpha black) show as spaces.
                std::string theirs, stored;
                for (int c = 0; c < 40; ++c) {
                    theirs += char(pg.text[row * pg.columns + c].unicode);
                    // The store begins at row 1, so row 2 starts at byte 40; libzvbi's page has
                    // the header as row 0, so its index needs no minus one.
                    const uint8_t ch = ours[(row - 1) * 40 + c];
                    stored += char(ch < 0x20 ? ' ' : ch);
                }
                EXPECT_EQ(stored, theirs) << page << " row " << row;
            }
            for (int i = 0; i < 4; ++i) {
                const int linked = int(osd_ttxt_get_link_page(uint32_t(page), 1, i));
                EXPECT_EQ((linked / 100) << 8 | (linked / 10 % 10) << 4 | linked % 10,
                          pg.nav_link[i].pgno)
                    << page << " link " << i;
            }
            // The fetched page is released before the decoder it came from is deleted.
            vbi_unref_page(&pg);
        }
        vbi_decoder_delete(vbi);
        osd_ttxt_start = 0;
        osd_ttxt_store_free();
    });
}

} // namespace
