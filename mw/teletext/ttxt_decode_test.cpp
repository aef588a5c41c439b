// The teletext decoder and page store, the national option table and teletext-subtitle mode.
#include "mw/teletext/ttxt_decode.h"

#include <algorithm>

#include "mw/lang/iso639.h"
#include "mw/teletext/testing/ttx_testing.h"
#include "mw/teletext/ttxt_national.h"
#include "mw/teletext/ttxt_state.h"

namespace
{

using test::Bytes;

// Filled by the hooks below and not reset by the fixture, so a test that reads either one clears
// it first.
std::vector<int> drawn_rows;
int erased = 0;

void note_row(int row)
{
    drawn_rows.push_back(row);
}

void note_erased(int)
{
    ++erased;
}

class TtxtDecode : public test::MachineTest
{
protected:
    /// The store open on page 100, as the screen opens it.
    void with_store(const std::function<void()> &body)
    {
        // The body runs only if the allocation succeeds, since a failed ASSERT leaves the lambda.
        // Rows are stored only when both the memory and osd_ttxt_start are there.
        run([&] {
            ttxt_render.draw_row = note_row;
            ttxt_render.page_erased = note_erased;
            ASSERT_EQ(osd_ttxt_store_alloc(), 1);
            osd_ttxt_start = 1;
            txt_cur_page = 100;
            txt_cur_subpage = 1;
            // With the search on and the store empty, the first header of page 100 is taken
            // whatever its subpage.
            page_searching = 1;
            body();
            osd_ttxt_start = 0;
            osd_ttxt_store_free();
        });
    }
    static void feed(const Bytes &packet) { osd_ttxt_decode_packet(packet.data()); }
    static std::string row_text(uint32_t page, uint32_t subpage, int row)
    {
        // Asking for the buffer can create the slot or fall back to the first version, so the text
        // alone does not prove where a row went; tests check the received flag or slot count as
        // well. The page must lie in 100-899.
        const uint8_t *buffer = osd_ttxt_page_buffer(page, subpage);
        return std::string(reinterpret_cast<const char *>(buffer) + (row - 1) * 40, 40);
    }
    static std::string padded(const std::string &text)
    {
        // The text may be at most 40 characters, or the subtraction wraps.
        return text + std::string(40 - text.size(), ' ');
    }
};

TEST_F(TtxtDecode, HeadersChooseWhereRowsGo)
{
    // Magazine 0 stands for 8. The pages 0x1A and 0xF0 each have one non-decimal digit, which is
    // enough to refuse them. Subcode 0x3F7F has digits above 9 and 0x0100 is beyond 99, so both
    // land in subpage 1.
    const struct {
        int magazine;
        uint8_t page;
        uint16_t subcode;
        uint32_t stored_page; ///< 0: the row is not stored
        uint32_t subpage;
    } cases[] = {
        {1, 0x23, 0x0000, 123, 1}, {1, 0x23, 0x0001, 123, 1}, {0, 0x88, 0x0000, 888, 1},
        {2, 0x1A, 0x0000, 0, 1},   {2, 0xF0, 0x0000, 0, 1},   {3, 0x45, 0x0025, 345, 25},
        {3, 0x46, 0x3F7F, 346, 1}, {4, 0x50, 0x0100, 450, 1},
    };
    with_store([&] {
        // The cases share one store, so subcodes 0 and 1 of page 123 write the same version.
        for (const auto &c : cases) {
            feed(test::ttx_header(c.magazine, c.page, c.subcode, 0, "header"));
            feed(test::ttx_row(c.magazine, 3, "text of the row"));
            const int m = c.magazine == 0 ? 8 : c.magazine;
            EXPECT_EQ(osd_ttxt_mags[m].page, c.stored_page) << int(c.page);
            if (c.stored_page == 0)
                continue;
            EXPECT_EQ(osd_ttxt_mags[m].subpage, c.subpage);
            EXPECT_EQ(row_text(c.stored_page, c.subpage, 3), padded("text of the row"));
            EXPECT_EQ(osd_ttxt_page_received(1, c.stored_page, c.subpage), 1);
        }
        // Subpage 25 lives in slot 23, with slots 0-22 made before it.
        EXPECT_EQ(osd_ttxt_version_count(345), 24u);
        // A time-filling header stops the magazine's rows until the next page.
        EXPECT_EQ(osd_ttxt_page_received(0, 201, 0), 0);
    });
}

TEST_F(TtxtDecode, RowsAreDrawnWhenTheyChangeAndC4ClearsTheDisplayedPage)
{
    with_store([&] {
        drawn_rows.clear();
        feed(test::ttx_header(1, 0x00, 0, 0, "header"));
        // The header alone ends the search, before any row has come.
        EXPECT_EQ(page_searching, 0);
        feed(test::ttx_row(1, 5, "same in the first thirty-eight columnsAB"));
        // Differs from the row before only in columns 38 and 39, which the store does not compare.
        feed(test::ttx_row(1, 5, "same in the first thirty-eight columnsCD"));
        feed(test::ttx_row(1, 5, "changed"));
        // Row 0 comes from the header, the first 5 from the new text and the second from
        // "changed"; the row that differs only at its end adds nothing.
        EXPECT_EQ(drawn_rows, (std::vector<int>{0, 5, 5}));
        // The second row was not stored again.
        EXPECT_EQ(row_text(100, 1, 5), padded("changed"));
        erased = 0;
        feed(test::ttx_header(1, 0x00, 0, 0x10, "header")); // C4
        EXPECT_EQ(erased, 1);
        // Erased rows hold zero bytes, not spaces.
        EXPECT_EQ(row_text(100, 1, 5), std::string(40, '\0'));
        // C4 on another page erases that page only.
        feed(test::ttx_header(1, 0x01, 0, 0x10, "header"));
        // Still 1: the hook runs only for the displayed version, and page 101 is not on screen.
        EXPECT_EQ(erased, 1);
    });
}

TEST_F(TtxtDecode, EditorialLinksAreStoredAndNonDecimalDigitsPointToThePageItself)
{
    // Builds the six bytes of one link. The subcode digits are F, 7, F, 3, with the low magazine
    // bit in bit 3 of the fourth byte and the other two in bits 2-3 of the sixth.
    const auto link = [](uint8_t units, uint8_t tens, int magazine_bits) {
        return Bytes{
            test::ttx_ham(units), test::ttx_ham(tens),
            test::ttx_ham(0xF),   test::ttx_ham(uint8_t(7 | (magazine_bits & 1) << 3)),
            test::ttx_ham(0xF),   test::ttx_ham(uint8_t(3 | (magazine_bits >> 1 & 3) << 2))};
    };
    with_store([&] {
        feed(test::ttx_header(1, 0x50, 0, 0, "header"));
        Bytes data = {test::ttx_ham(0)};
        // One digit above 9 is enough to make a link point to its own page, as in the fifth one,
        // with units 3 and tens C.
        for (const Bytes &l : {link(1, 5, 0), link(0, 6, 1), link(0xF, 0xF, 0), link(0xA, 0xB, 0),
                               link(3, 0xC, 0), link(9, 9, 7)})
            data.insert(data.end(), l.begin(), l.end());
        // The control byte comes after the designation byte and 6 * 6 link bytes, at packet byte
        // 39.
        data.push_back(test::ttx_ham(8));
        feed(test::ttx_raw(1, 27, data));
        EXPECT_EQ(osd_ttxt_get_links_flag(150, 1), 1);
        EXPECT_EQ(osd_ttxt_get_link_control(150, 1), 8);
        // Magazine bits flip the page's own magazine: 1 ^ 1 is 0, that is 8; 1 ^ 1 ^ 6 is 6.
        const uint32_t expected[6] = {151, 860, 150, 150, 150, 699};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(osd_ttxt_get_link_page(150, 1, i), expected[i]) << i;
        // The link's subcode has digits of 15, which are read as subpage 1.
        EXPECT_EQ(osd_ttxt_get_link_subpage(150, 1, 0), 1u);
        // Outside the pages, and for a slot not made, the getters give their defaults.
        EXPECT_EQ(osd_ttxt_get_link_page(950, 1, 0), 100u);
        EXPECT_EQ(osd_ttxt_get_links_flag(150, 7), 0);
        EXPECT_EQ(osd_ttxt_get_link_page(150, 7, 0), 100u);
        // The reads of subpage 7 above must not have made slots.
        EXPECT_EQ(osd_ttxt_version_count(150), 0u);
    });
}

TEST_F(TtxtDecode, SubpageVersionsStayUnderTheirCap)
{
    with_store([&] {
        // Asks for 100 * 98 = 9800 slots of 986 bytes, over four times the cap. Pages are filled
        // in turn, so the room for 2126 slots ends within page 221, after subpage 69.
        for (int page = 0; page < 100; ++page) {
            for (int sub = 1; sub <= 99; ++sub) {
                // Page and subcode are sent as decimal digits in nibbles: 42 becomes 0x42.
                const uint8_t p = uint8_t((page / 10) << 4 | page % 10);
                const uint16_t code = uint16_t((sub / 10) << 4 | sub % 10);
                feed(test::ttx_header(2, p, code, 0, "h"));
                feed(test::ttx_row(2, 1, "x"));
            }
        }
        EXPECT_LE(osd_ttxt_subpage_bytes(), TTXT_SUBPAGE_CAP);
        // The lower bound shows that the cap is really used up: 2126 slots take 2096236 bytes, 916
        // short of it.
        EXPECT_GT(osd_ttxt_subpage_bytes(), TTXT_SUBPAGE_CAP - 2000);
        // A version beyond the cap went into the page's first version.
        EXPECT_EQ(row_text(299, 1, 1), padded("x"));
    });
}

TEST_F(TtxtDecode, EnhancementTripletsWriteTheOverlayOfTheDisplayedPage)
{
    const auto triplet = [](int address, int mode, int data) {
        // The reverse of the unpacking in decode_enhancement: address bits go to 2, 4-6 and 8-9,
        // mode to 10-14, data to 16-22. The check bits stay 0, as the decoder does not look at
        // them.
        const uint32_t bits =
            uint32_t((address & 1) << 2 | (address >> 1 & 7) << 4 | (address >> 4 & 3) << 8 |
                     (mode & 31) << 10 | (data & 127) << 16);
        Bytes out;
        for (int i = 0; i < 3; ++i)
            out.push_back(test::ttx_reverse(uint8_t(bits >> (8 * i))));
        return out;
    };
    with_store([&] {
        // Puts page 100 on screen and resets the latch, so the packet with designation 0 raises it
        // to 0 and its guarded modes may write.
        feed(test::ttx_header(1, 0x00, 0, 0, "header"));
        Bytes data = {test::ttx_ham(0)};
        // Address 43 selects row 3, the next three write columns 6, 7 and 8, and address 63 with
        // mode 0x1F closes the latch.
        for (const Bytes &t : {triplet(43, 0x04, 5), triplet(6, 0x09, 'Z'), triplet(7, 0x0F, 0x41),
                               triplet(8, 0x13, 'a'), triplet(63, 0x1F, 0)})
            data.insert(data.end(), t.begin(), t.end());
        // The five triplets and the designation byte make 16 bytes; eight zero triplets fill up to
        // 40. Their data is below 0x20, so they write nothing.
        while (data.size() < 40)
            data.insert(data.end(), {0, 0, 0});
        feed(test::ttx_raw(1, 26, data));
        EXPECT_EQ(ttxt_overlay[3][6][0], 'Z');
        EXPECT_EQ(ttxt_overlay[3][7][0], 0x41 + 0x80);
        EXPECT_EQ(ttxt_overlay[3][8][0], 'a');
        EXPECT_EQ(ttxt_overlay[3][8][1], 0x13);
        EXPECT_EQ(osd_ttxt_mags[1].latch, 0xFF);
    });
}

TEST_F(TtxtDecode, NationalOptionsFollowTheLanguage)
{
    // The other rows differ from the XXZ row in single entries, such as POL in entry 0 and TUR in
    // entry 6, except RUS, which changes five.
    const struct {
        const char *code;
        uint32_t subsets[8];
    } cases[] = {
        {"XXZ", {13, 52, 143, 65, 39, 104, 0, 600}},   {"POL", {91, 52, 143, 65, 39, 104, 0, 600}},
        {"TUR", {13, 52, 143, 65, 39, 104, 156, 600}}, {"SCR", {13, 52, 143, 65, 39, 130, 0, 600}},
        {"DAN", {13, 52, 169, 65, 39, 104, 0, 600}},   {"RUM", {13, 52, 143, 65, 39, 104, 0, 117}},
        {"GRE", {13, 52, 143, 65, 39, 104, 0, 500}},   {"RUS", {200, 52, 26, 78, 300, 400, 0, 600}},
    };
    run([&] {
        for (const auto &c : cases) {
            // The languages are set one after another without a reset, so each case also shows
            // that the entries of the one before are put back: POL sets entry 0 to 91 and TUR
            // expects 13 again.
            osd_ttxt_set_national(iso639_code_index(c.code));
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(nation_option_subset[i], c.subsets[i]) << c.code << i;
        }
        // Three national positions, 0x23, 0x24 and 0x40, come before 0x5B, and 0x7E is the last of
        // the thirteen. A character that is the same in all sets gives -1.
        EXPECT_EQ(ttxt_national_position(0x5B), 3);
        EXPECT_EQ(ttxt_national_position(0x7E), 12);
        EXPECT_EQ(ttxt_national_position('A'), -1);
    });
}

TEST_F(TtxtDecode, TeletextSubtitlesStartOnlyOnADecimalPage)
{
    run([&] {
        // The units digit A is not decimal, so the mode stays off.
        osd_ttxt_subtitle_start(0, 0, 0x8A);
        EXPECT_EQ(osd_ttxt_subtitle_is_on(), 0);
        osd_ttxt_subtitle_start(0, 0, 0x88);
        EXPECT_EQ(osd_ttxt_subtitle_is_on(), 1);
        EXPECT_EQ(txt_cur_page, 888u);
        EXPECT_EQ(video_display, 1);
        osd_ttxt_subtitle_start(0, 1, 0x50); // refused while on
        EXPECT_EQ(txt_cur_page, 888u);
        // In subtitle mode every header of the page moves the subpage.
        feed(test::ttx_header(0, 0x88, 0x0003, 0x40, ""));
        // No store is opened in this test; the subpage comes from the header alone.
        EXPECT_EQ(txt_cur_subpage, 3u);
        osd_ttxt_subtitle_stop();
        EXPECT_EQ(osd_ttxt_subtitle_is_on(), 0);
        EXPECT_EQ(video_display, 0);
        // Stopping twice must be harmless.
        osd_ttxt_subtitle_stop();
        // Throws away what was printed so far, so that the line count below covers the dump alone.
        take_console();
        osd_ttxt_dump_state();
        const std::string dump = take_console();
        EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 12);
        // The page number outlives the end of subtitle mode.
        EXPECT_THAT(dump, testing::HasSubstr("txt_cur_page\t\t888\n"));
    });
}

} // namespace

namespace
{

TEST_F(TtxtDecode, APageShownFromTheStoreIsDrawnAgainInTheOptionOfItsHeader)
{
    // What counts is the new header's option against option 0 on screen, not the stored one: {0,
    // 6} is drawn again and {0, 0} is not.
    const struct {
        int stored_option;
        int header_option;
        bool drawn_again;
    } cases[] = {{6, 6, true}, {0, 0, false}, {1, 1, true}, {0, 6, true}};
    with_store([&] {
        for (const auto &c : cases) {
            // Page 100 on screen in option 0; page 150 stored before it is selected.
            page_searching = 0;
            // With page 100 on screen the next header and row only go to the store. This is set
            // again for each case because the loop leaves page 150 selected.
            txt_cur_page = 100;
            nation_option = 0;
            feed(test::ttx_header(1, 0x50, 0, test::ttx_national(c.stored_option), "header"));
            feed(test::ttx_row(1, 2, "row"));
            // Selected: drawn from the store at once, with the option of the page before.
            txt_cur_page = 150;
            nation_option = 0;
            drawn_rows.clear();
            feed(test::ttx_header(1, 0x50, 0, test::ttx_national(c.header_option), "header"));
            EXPECT_EQ(nation_option, c.header_option);
            // Row 0 is left out, since the header itself draws it in every case.
            const size_t rows = size_t(std::count_if(drawn_rows.begin(), drawn_rows.end(),
                                                     [](int row) { return row != 0; }));
            // A redraw covers rows 1-24, though only row 2 was ever received.
            EXPECT_EQ(rows, c.drawn_again ? 24u : 0u) << c.stored_option << c.header_option;
        }
    });
}

} // namespace
