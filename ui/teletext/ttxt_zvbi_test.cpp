// Teletext against libzvbi's decoding of the same packets, made by tsbuild: the characters of
// each national option, in the region of EN 300 706 that gives the option the set the firmware
// chooses, as the page renderer and the subtitle renderer pick their glyphs; and the cells of a
// page on the screen, in the glyph of libzvbi's character and in its colours.
#include <libzvbi.h>

#include <cstdlib>

#include "mw/lang/iso639.h"
#include "mw/teletext/testing/ttx_testing.h"
#include "mw/teletext/ttx_insert.h"
#include "mw/teletext/ttxt_decode.h"
#include "mw/teletext/ttxt_national.h"
#include "mw/teletext/ttxt_state.h"
#include "sim/screen.h"
#include "tools/tsbuild/teletext.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/teletext/ttxt_glyphs.h"
#include "ui/teletext/ttxt_render.h"
#include "ui/teletext/ttxt_screen.h"

namespace
{

/// Codes 0x20-0x7F on rows 1-3, 32 a row, and the G2 characters of row 2 over row 5.
std::string description(int option)
{
    std::string text = "page number=100 national=" + std::to_string(option) + "\n";
    text += "  enhancement\n    position row=5\n";
    for (int c = 0x20; c < 0x40; ++c)
        text += "    character column=" + std::to_string(c - 0x20) +
                " code=" + std::to_string(c + 0x20) + " set=g2\n";
    char code[8];
    for (int row = 1; row <= 3; ++row) {
        text += "  row number=" + std::to_string(row) + " text=\"";
        for (int c = 0; c < 32; ++c) {
            std::snprintf(code, sizeof code, "{%02x}", 0x20 * row + c);
            text += code;
        }
        text += "\"\n";
    }
    // Ends the page for libzvbi.
    return text + "page number=1FF\n";
}

struct ZvbiCell {
    unsigned unicode;
    int foreground; ///< teletext colour 0-7
    int background;
};

/// libzvbi's cells of rows 0-5 of a page (0x100 by default).
std::vector<std::vector<ZvbiCell>> libzvbi_cells(const tsbuild::TeletextCycle &packets, int region,
                                                 int page = 0x100)
{
    vbi_decoder *vbi = vbi_decoder_new();
    vbi_event_handler_register(
        vbi, VBI_EVENT_TTX_PAGE, [](vbi_event *, void *) {}, nullptr);
    vbi_teletext_set_default_region(vbi, region);
    double time = 1.0;
    for (const tsbuild::TeletextPacket &packet : packets) {
        vbi_sliced sliced{};
        sliced.id = VBI_SLICED_TELETEXT_B;
        sliced.line = 7;
        for (size_t i = 0; i < packet.bytes.size(); ++i)
            sliced.data[i] = tsbuild::reverse_bits(packet.bytes[i]);
        vbi_decode(vbi, &sliced, 1, time);
        time += 0.04;
    }
    std::vector<std::vector<ZvbiCell>> rows;
    vbi_page pg{};
    if (vbi_fetch_vt_page(vbi, &pg, page, VBI_ANY_SUBNO, VBI_WST_LEVEL_1p5, 25, FALSE)) {
        for (int row = 0; row <= 5; ++row) {
            std::vector<ZvbiCell> cells;
            for (int c = 0; c < 40; ++c) {
                const vbi_char &ch = pg.text[row * pg.columns + c];
                cells.push_back({ch.unicode, int(ch.foreground), int(ch.background)});
            }
            rows.push_back(cells);
        }
        vbi_unref_page(&pg);
    }
    vbi_decoder_delete(vbi);
    return rows;
}

/// libzvbi's characters of rows 0-5 of page 100.
std::vector<std::vector<unsigned>> libzvbi_page(const tsbuild::TeletextCycle &packets, int region)
{
    std::vector<std::vector<unsigned>> rows;
    for (const auto &cells : libzvbi_cells(packets, region)) {
        rows.emplace_back();
        for (const ZvbiCell &cell : cells)
            rows.back().push_back(cell.unicode);
    }
    return rows;
}

/// Characters drawn here for libzvbi's: the G2 marks as combining characters (they are laid over
/// letters), the Turkish lira sign for a private character, the letters the languages write for
/// look-alikes in libzvbi's tables (Đ đ, not Ð ð; Ă ă Î, not Ǎ ǎ Í; Lithuanian ę, not ȩ), and Й й,
/// which Russian needs, for Ѝ ѝ.
constexpr std::pair<uint32_t, uint32_t> ACCEPTED[] = {
    {0x0300, 0x02CB}, {0x0301, 0x02CA}, {0x0302, 0x02C6}, {0x0303, 0x02DC}, {0x0304, 0x02C9},
    {0x0306, 0x02D8}, {0x0307, 0x02D9}, {0x0308, 0x00A8}, {0x0323, 0x002E}, {0x030A, 0x02DA},
    {0x0327, 0x02CF}, {0x0332, 0x02CD}, {0x030B, 0x02DD}, {0x0328, 0x02DB}, {0x030C, 0x02C7},
    {0x20BA, 0xE800}, {0x0110, 0x00D0}, {0x0111, 0x00F0}, {0x0102, 0x01CD}, {0x0103, 0x01CE},
    {0x00CE, 0x00CD}, {0x0119, 0x0229}, {0x0419, 0x040D}, {0x0439, 0x045D},
};

/// libzvbi's character, or the one drawn here for it.
uint32_t ours_for(uint32_t ours, uint32_t theirs)
{
    for (const auto &[here, there] : ACCEPTED) {
        if (ours == here && theirs == there)
            return theirs;
    }
    return ours;
}

class TtxtNational : public test::MachineTest
{
};

TEST_F(TtxtNational, EachOptionDrawsTheCharactersLibzvbiDecodes)
{
    // The language of the settings, the option, and the region (G0 designation << 3) in which
    // EN 300 706 gives that option the set the firmware chooses. The page family draws Cyrillic
    // options 1 and 3 and Arabic with other sets, so they are not compared.
    const struct {
        const char *language;
        int option;
        int region;
        bool subtitle_family; ///< which has the set too
    } cases[] = {
        {"ENG", 0, 0, true},  {"ENG", 1, 0, true},  {"ENG", 2, 0, true},  {"ENG", 3, 0, true},
        {"ENG", 4, 0, true},  {"ENG", 5, 0, true},  {"ENG", 6, 0, true},  {"POL", 0, 8, true},
        {"TUR", 6, 16, true}, {"SCR", 5, 24, true}, {"RUM", 7, 24, true}, {"GRE", 7, 48, true},
        {"RUS", 2, 32, true}, {"RUS", 3, 32, true}, {"RUS", 4, 32, true},
    };
    run([&] {
        for (const auto &c : cases) {
            const tsbuild::TeletextCycle packets =
                tsbuild::read_teletext(description(c.option), "codes");
            const auto theirs = libzvbi_page(packets, c.region);
            ASSERT_EQ(theirs.size(), 6u) << c.language << c.option;

            ASSERT_EQ(osd_ttxt_store_alloc(), 1);
            osd_ttxt_start = 1;
            txt_cur_page = 100;
            txt_cur_subpage = 1;
            page_searching = 1;
            osd_ttxt_set_national(iso639_code_index(c.language));
            for (const tsbuild::TeletextPacket &packet : packets)
                osd_ttxt_decode_packet(packet.bytes.data());
            ASSERT_EQ(nation_option, c.option);
            const uint8_t *stored = osd_ttxt_page_buffer(100, 1);
            for (int row = 1; row <= 3; ++row) {
                for (int column = 0; column < 32; ++column) {
                    const uint8_t code = stored[(row - 1) * 40 + column];
                    ASSERT_EQ(code, 0x20 * row + column);
                    uint32_t page = 0, subtitle = 0;
                    ttxt_page_glyph(code, &page);
                    const uint32_t expected = theirs[size_t(row)][size_t(column)];
                    EXPECT_EQ(ours_for(page, expected), expected)
                        << c.language << " option " << c.option << " code " << int(code);
                    if (c.subtitle_family) {
                        ttxt_subtitle_glyph(code, &subtitle);
                        EXPECT_EQ(ours_for(subtitle, expected), expected)
                            << c.language << " option " << c.option << " subtitle code "
                            << int(code);
                    }
                }
            }
            // The overlay of row 5 holds the G2 characters; in the Latin regions the page
            // family's G2 glyphs carry libzvbi's characters.
            for (int column = 0; column < 32 && c.region < 32; ++column) {
                const uint8_t over = ttxt_overlay[5][column][0];
                ASSERT_EQ(over, 0x80 + 0x40 + column);
                uint32_t g2 = 0;
                ttxt_page_g2_glyph(uint8_t(over - 0x80), &g2);
                EXPECT_EQ(ours_for(g2, theirs[5][size_t(column)]), theirs[5][size_t(column)])
                    << c.language << " option " << c.option << " G2 " << int(over - 0x80);
            }
            osd_ttxt_start = 0;
            osd_ttxt_store_free();
        }
    });
}

TEST_F(TtxtNational, DanishAndNorwegianHaveTheirThirteenCharacters)
{
    const uint8_t positions[13] = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E,
                                   0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};
    const uint32_t expected[13] = {U'#', U'¤', U'É', U'Æ', U'Ø', U'Å', U'Ü',
                                   U'_', U'é', U'æ', U'ø', U'å', U'ü'};
    run([&] {
        osd_ttxt_set_national(iso639_code_index("DAN"));
        nation_option = 2;
        for (int i = 0; i < 13; ++i) {
            uint32_t page = 0, subtitle = 0;
            ttxt_page_glyph(positions[i], &page);
            ttxt_subtitle_glyph(positions[i], &subtitle);
            EXPECT_EQ(page, expected[i]) << i;
            EXPECT_EQ(subtitle, expected[i]) << i;
        }
        nation_option = 0;
    });
}

} // namespace

namespace
{

using sim::MILLISECOND;

constexpr uint16_t ZVBI_PID = 0x1F4;
constexpr int CELL_W = 15, CELL_H = 19;
/// The screen's colours of the teletext colours 0-7.
constexpr uint8_t SCREEN_RGB[8][3] = {{0, 0, 0},   {255, 11, 11}, {0, 225, 0},   {255, 255, 60},
                                      {0, 0, 225}, {225, 0, 225}, {0, 200, 200}, {240, 240, 240}};

class TtxtCells : public test::MachineTest
{
protected:
    /// The packets through demultiplexer 0, a dozen a PES, the screen's pump after each.
    void broadcast(const tsbuild::TeletextCycle &packets)
    {
        for (size_t at = 0; at < packets.size(); at += 12) {
            std::vector<test::Bytes> units;
            for (size_t i = at; i < packets.size() && i < at + 12; ++i)
                units.push_back(test::ttx_unit(packets[i].unit_id, 0, 8, packets[i].bytes));
            test::ttx_send(*this,
                           test::ttx_ts(ZVBI_PID, test::ttx_pes(units, std::nullopt), &counter_));
            sleep(20 * MILLISECOND);
            for (int i = 0; i < 6; ++i)
                ui_current_screen()();
        }
    }
    /// The teletext screen on page 100, fed from demultiplexer 0's PID.
    void open_teletext_screen()
    {
        test::ttx_start_board(16);
        ASSERT_EQ(screen_testing::start_main_chain(), 0);
        ASSERT_EQ(Vela_GR_Enable_Region_Chain(br_region_chain_ptr), 1);
        ASSERT_EQ(drv_ttx_start(0, ZVBI_PID), 0);
        ASSERT_EQ(osd_ttxt_start_page(0), 1);
        ui_switch_screen(osd_ttxt_handler, 0);
    }
    uint8_t counter_ = 0;
};

/// The page-family glyph of a character of the Latin G0 set or a national sub-set; none for a
/// space.
const uint8_t *latin_glyph(unsigned unicode)
{
    if (unicode == ' ')
        return nullptr;
    for (int i = 0; i < 96; ++i) {
        if (ttxt_page_latin_g0_unicode[i] == unicode)
            return ttxt_page_latin_g0[i];
    }
    for (int i = 0; i < 182; ++i) {
        if (ttxt_page_national_unicode[i] == unicode)
            return ttxt_page_national[i];
    }
    ADD_FAILURE() << "no glyph for U+" << std::hex << unicode;
    return nullptr;
}

/// Pixels of the cell that are not the glyph's in its colours.
int wrong_pixels(const sim::Image &shot, int row, int column, const ZvbiCell &cell)
{
    const uint8_t *glyph = latin_glyph(cell.unicode);
    int wrong = 0;
    for (int y = 0; y < CELL_H; ++y) {
        for (int x = 0; x < CELL_W; ++x) {
            const bool ink = glyph && ((glyph[y * 2] << 8 | glyph[y * 2 + 1]) >> (15 - x) & 1);
            const uint8_t *want = SCREEN_RGB[(ink ? cell.foreground : cell.background) & 7];
            const uint8_t *p =
                shot.pixel(unsigned(50 + CELL_W * column + x), unsigned(50 + CELL_H * row + y));
            for (int c = 0; c < 3; ++c) {
                if (std::abs(p[c] - want[c]) > 8) {
                    ++wrong;
                    break;
                }
            }
        }
    }
    return wrong;
}

TEST_F(TtxtCells, EachCellShowsLibzvbisCharacterInItsColours)
{
    const tsbuild::TeletextCycle packets = tsbuild::read_teletext(
        R"(page number=100 national=6
  row number=1 text="{red}Red {green}Green {yellow}Yellow {blue}Blue"
  row number=2 text="{blue}{new background}{white}On blue {black background}{cyan}Cyan"
  row number=3 text="{magenta}Magenta {white}White {conceal}shown"
  row number=4 text="{yellow}{new background}{red}Red on yellow {steady}(x) 42%"
  row number=5 text="{green}Příští týden: {white}čerstvé zprávy"
page number=1FF
)",
        "cells");
    const auto theirs = libzvbi_cells(packets, 0);
    ASSERT_EQ(theirs.size(), 6u);
    run([&] {
        ASSERT_NO_FATAL_FAILURE(open_teletext_screen());
        broadcast(packets);
        ASSERT_EQ(page_searching, 0);
        const sim::Image shot = board.display.capture();
        for (int row = 1; row <= 5; ++row) {
            for (int column = 0; column < 40; ++column) {
                const ZvbiCell &cell = theirs[size_t(row)][size_t(column)];
                EXPECT_EQ(wrong_pixels(shot, row, column, cell), 0)
                    << "row " << row << " column " << column << " U+" << std::hex << cell.unicode
                    << " colours " << cell.foreground << " on " << cell.background;
            }
        }
        screen_testing::keys({RC_EXIT});
    });
}

/// A teletext writer of this test's own, after EN 300 706: the packets of level 1 pages of one
/// magazine, each byte as the standard gives it (Hamming 8/4 codewords, characters with odd
/// parity) and carried bit-reversed in the data units, as EN 300 472 sends them.
class OwnTeletextWriter
{
public:
    /// A page header with its erase bit (C4) and national option (C12 C13 C14); the page number
    /// is two hex digits.
    void header(int magazine, int page, int national, const std::string &text)
    {
        Bytes p = address(magazine, 0);
        const int c12 = national >> 2 & 1, c13 = national >> 1 & 1, c14 = national & 1;
        // Page units and tens, subcode S1-S4 (0) with C4 in S2 and C5, C6 clear in S4, C7-C10,
        // C11-C14.
        const uint8_t control[8] = {uint8_t(page & 15),
                                    uint8_t(page >> 4 & 15),
                                    0,
                                    8,
                                    0,
                                    0,
                                    0,
                                    uint8_t(c12 << 1 | c13 << 2 | c14 << 3)};
        for (const uint8_t value : control)
            p.push_back(HAMMING84[value]);
        characters(p, text, 32);
        packets_.push_back({0x02, reversed(p)});
    }
    /// Row 1-23 of the page last begun.
    void row(int magazine, int number, const std::string &text)
    {
        Bytes p = address(magazine, number);
        characters(p, text, 40);
        packets_.push_back({0x02, reversed(p)});
    }
    const tsbuild::TeletextCycle &packets() const { return packets_; }

private:
    using Bytes = std::vector<uint8_t>;
    static constexpr uint8_t HAMMING84[16] = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
                                              0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA};

    static Bytes address(int magazine, int row)
    {
        return {HAMMING84[(magazine & 7) | (row & 1) << 3], HAMMING84[row >> 1 & 15]};
    }
    static void characters(Bytes &p, const std::string &text, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const auto c = uint8_t(i < text.size() ? uint8_t(text[i]) & 0x7F : ' ');
            p.push_back(__builtin_parity(c) ? c : uint8_t(c | 0x80));
        }
    }
    static Bytes reversed(Bytes p)
    {
        for (uint8_t &b : p)
            b = tsbuild::reverse_bits(b);
        return p;
    }
    tsbuild::TeletextCycle packets_;
};

// One magazine cycle of a German, a Czech/Slovak and an English page, written by the test's own
// writer, while the screen waits for page 100, which never comes. Each stored page, selected
// before it comes again, shows at once in its own national set: every cell of its rows is
// libzvbi's character of the same stream, whatever page was on screen before.
TEST_F(TtxtCells, StoredPagesShowInTheirOwnNationalSets)
{
    const struct {
        int page;
        int national;
        std::string words;
    } pages[] = {
        {0x01, 1, "Gr}~e aus K|ln, Sch}ler"},   // German: Grüße aus Köln, Schüler
        {0x02, 6, "P_^li~ \\lu[ou@k] k$n"},     // Czech: Příliš žluťoučký kůn
        {0x03, 0, "News # and $ at 10 @ noon"}, // English
    };
    OwnTeletextWriter writer;
    for (const auto &p : pages) {
        writer.header(1, p.page, p.national, "Magazine one    10:00:00");
        writer.row(1, 1, "#$@[\\]^_`{|}~ the thirteen national positions");
        writer.row(1, 2, p.words);
        writer.row(1, 3, "Page 10" + std::to_string(p.page));
    }
    writer.header(1, 0xFF, 0, ""); // ends the cycle's last page for libzvbi
    const tsbuild::TeletextCycle &packets = writer.packets();
    run([&] {
        ASSERT_NO_FATAL_FAILURE(open_teletext_screen());
        broadcast(packets);
        ASSERT_EQ(page_searching, 1) << "page 100 never came";
        for (const auto &p : pages) {
            SCOPED_TRACE(100 + p.page);
            const auto theirs = libzvbi_cells(packets, 0, 0x100 + p.page);
            ASSERT_EQ(theirs.size(), 6u);
            osd_ttxt_goto_page(uint32_t(100 + p.page), 1);
            for (int i = 0; i < 6; ++i)
                ui_current_screen()();
            ASSERT_EQ(page_searching, 0) << "shown from the store";
            const sim::Image shot = board.display.capture();
            for (int row = 1; row <= 3; ++row) {
                for (int column = 0; column < 40; ++column) {
                    const ZvbiCell &cell = theirs[size_t(row)][size_t(column)];
                    EXPECT_EQ(wrong_pixels(shot, row, column, cell), 0)
                        << "row " << row << " column " << column << " U+" << std::hex
                        << cell.unicode;
                }
            }
        }
        screen_testing::keys({RC_EXIT});
    });
}

} // namespace
