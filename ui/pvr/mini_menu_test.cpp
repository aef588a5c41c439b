// Tests of the mini menu: geometry of both forms, the value cell's arrows and digit hint, focus and
// value steps, the time bars with their painted conflict minutes, and the paging arithmetic.
#include "ui/pvr/mini_menu.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mw/rec_timer/rec_overlap.h"
#include "tests/support/machine.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/vela/testing/plane_testing.h"
#include "ui/vela/vela_screen.h"

namespace
{

// Every start and end in these tests falls on this one day, so two times differ only in their low
// 16 bits, the minutes.
constexpr uint16_t MENU_DAY = 60000;

// Edges are inclusive. The defaults lie outside the 720 x 576 plane and are inverted, so a
// comparison that finds no difference leaves x1 at -1, which the tests read as "nothing drawn".
struct Box {
    int x0 = 720, y0 = 576, x1 = -1, y1 = -1;
};

/// Where the plane differs from `blank`.
Box changed(const std::vector<uint8_t> &blank)
{
    const std::vector<uint8_t> now = vela_testing::plane_box(0, 0, 720, 576);
    Box b;
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 720; ++x)
            if (now[static_cast<size_t>(y * 720 + x)] != blank[static_cast<size_t>(y * 720 + x)]) {
                // Each differing pixel widens the box, so separate changes merge into one
                // rectangle: the result proves the outer edges, not that everything between them
                // was drawn.
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

uint8_t pixel(int x, int y)
{
    return vela_testing::plane_box(x, y, 1, 1)[0];
}

// Runs a test body inside a fresh simulated machine, limited to one hour of its time. A failed
// ASSERT_EQ returns from the inner lambda only, so `body` is then skipped and the test counts as
// failed.
void run(const std::function<void()> &body)
{
    test::Machine machine;
    machine.time_limit = sim::HOUR;
    machine.run([&] {
        ASSERT_EQ(screen_testing::start_main_chain(), 0);
        // The record is global and keeps its contents after closing, so without this the flags,
        // focus and value indexes of one test would reach the next.
        std::memset(&mini_menu_struct, 0, sizeof mini_menu_struct);
        body();
    });
}

// Fills `n` rows, each with the five values "0" to "4", and puts the focus on row 0. Row flags and
// value indexes are not written and stay as the caller left them.
void plain_rows(int n)
{
    mini_menu_struct.count = static_cast<uint8_t>(n);
    mini_menu_struct.focus = 0;
    for (int r = 0; r < n; ++r) {
        std::snprintf(mini_menu_struct.title[r], MINI_MENU_TITLE_BYTES, "Row %d", r);
        mini_menu_struct.value_count[r] = 5;
        for (int v = 0; v < 5; ++v)
            std::snprintf(mini_menu_struct.value_text[r][v], MINI_MENU_VALUE_BYTES, "%d", v);
    }
}

// Packs the day into the high half and the minute into the low half: 19:20 gives 19 * 60 + 20 =
// 1160. The largest minute of a day, 1439, never reaches the day's bits.
uint32_t menu_time(uint16_t mjd, int hour, int minute)
{
    return static_cast<uint32_t>(mjd) << 16 | static_cast<uint32_t>(hour * 60 + minute);
}

/// A conflict row of the three-column form.
void conflict_row(int r, uint8_t type, uint16_t tp, uint32_t start, uint32_t end)
{
    // Titles count from 1 while rows count from 0. The transponder number also serves as the
    // channel, so rows on different transponders have different channels too.
    std::snprintf(mini_menu_struct.title[r], MINI_MENU_TITLE_BYTES, "CH%d", r + 1);
    mini_menu_struct.type[r] = type;
    mini_menu_struct.transponder[r] = tp;
    mini_menu_struct.channel[r] = tp;
    mini_menu_struct.start[r] = start;
    mini_menu_struct.end[r] = end;
}

/// Opens the three-column form of the record's entries (count entries + the closing row); the
/// time-bar column's left edge on the screen.
int open_conflicts(int entries)
{
    // The closing row lies directly after the entries, at index `entries`, and is counted with
    // them. Its no-focus flag stays in the record, so a longer list opened later needs the record
    // cleared first.
    mini_menu_struct.count = static_cast<uint8_t>(entries + 1);
    mini_menu_struct.mini_menu_row_flag[entries] = MINI_MENU_NO_FOCUS;
    std::strcpy(mini_menu_struct.title[entries], " ");
    mini_menu_open_3col(111, 1, 0, 2, 0, 190, 260, 50, 659);
    // The columns take 190 + 260 = 450 pixels and are centred without the borders: the frame
    // starts at 135, the titles 8 further right, and the bars at 333. The number of entries has no
    // part in this.
    return (720 - 450) / 2 + 8 + 190;
}

// Screen y of the first row. R counts the entries, the closing row and the spare row; the title
// adds one more. Seven entries give R = 9, a height of 310, a frame top of 133 and a first row at
// 176.
int rows_top(int entries)
{
    const int R = entries + 2;
    return (576 - ((R + 1) * 30 + 10)) / 2 + 43;
}

TEST(MiniMenu, GeometryOfBothForms)
{
    run([] {
        // Taken before anything is opened and used for both forms, so the second comparison also
        // depends on the first menu having been removed completely.
        const std::vector<uint8_t> blank = vela_testing::plane_box(0, 0, 720, 576);
        plain_rows(2);
        // Centre flag 1 replaces x by (720 - 370) / 2 = 175, while 255 is not the centring value
        // for y and keeps 150. Two rows and the title give the height 3 * 30 + 26 = 116.
        mini_menu_open(77, 1, 0, 255, 150, 150, 220, 1, 247);
        Box b = changed(blank);
        EXPECT_EQ(b.x0, 175);
        EXPECT_EQ(b.x1, 175 + 370 + 16 - 1);
        EXPECT_EQ(b.y0, 150);
        EXPECT_EQ(b.y1, 150 + 3 * 30 + 26 - 1);
        mini_menu_close();
        EXPECT_EQ(changed(blank).x1, -1) << "closing leaves nothing";

        // Seven entries and the closing row: nine rows with the spare one, centred at y 133.
        for (int r = 0; r < 7; ++r)
            conflict_row(r, r == 0 ? MINI_MENU_REQUEST : MINI_MENU_RESERVED,
                         static_cast<uint16_t>(r), menu_time(MENU_DAY, 19, 0),
                         menu_time(MENU_DAY, 19, 30));
        open_conflicts(7);
        b = changed(blank);
        EXPECT_EQ(b.x0, 135);
        EXPECT_EQ(b.x1, 135 + 466 - 1);
        EXPECT_EQ(b.y0, 133);
        mini_menu_close_3col();
        EXPECT_EQ(changed(blank).x1, -1);
    });
}

TEST(MiniMenu, TheDigitHintSitsTwentyPixelsFurtherRightBesideTheArrows)
{
    run([] {
        plain_rows(1);
        std::strcpy(mini_menu_struct.value_text[0][0], "12:30");
        const int w = dvb_text_get_width("12:30");
        // The value column starts after the frame's left edge at 175, the 8-pixel border and the
        // 150-pixel title column, at 333. The text is centred in its 220 pixels, so the expected
        // hint position follows from the font's own width.
        const int column_x = 175 + 8 + 150;
        const int left = column_x + (220 - w) / 2;
        const int y = 150 + 43;
        const auto value_cell = [&] { return vela_testing::plane_box(column_x, y, 220, 30); };
        const auto hint_at = [&](int x) { return vela_testing::plane_box(x, y, 50, 30); };

        mini_menu_struct.mini_menu_row_flag[0] = MINI_MENU_DIGITS;
        mini_menu_open(77, 1, 0, 255, 150, 150, 220, 1, 247);
        // The sample starts 5 pixels right of the text and is kept as the reference: with arrows
        // the same pixels must appear 20 further right, which the comparison below checks byte for
        // byte.
        const std::vector<uint8_t> hint = hint_at(left + w + 5);
        EXPECT_NE(std::count(hint.begin(), hint.end(), 252), 0) << "the hint in colour 252";
        mini_menu_close();

        mini_menu_struct.mini_menu_row_flag[0] = MINI_MENU_ARROWS | MINI_MENU_DIGITS;
        mini_menu_open(77, 1, 0, 255, 150, 150, 220, 1, 247);
        EXPECT_EQ(hint_at(left + w + 25), hint);
        const std::vector<uint8_t> both = value_cell();
        mini_menu_close();

        // Unfocused (the focus on another row), neither arrows nor hint: as with no flags.
        plain_rows(2);
        std::strcpy(mini_menu_struct.value_text[0][0], "12:30");
        mini_menu_struct.focus = 1;
        mini_menu_open(77, 1, 0, 255, 150, 150, 220, 1, 247);
        const std::vector<uint8_t> plain = value_cell();
        mini_menu_close();
        mini_menu_struct.mini_menu_row_flag[0] = MINI_MENU_ARROWS | MINI_MENU_DIGITS;
        mini_menu_open(77, 1, 0, 255, 150, 150, 220, 1, 247);
        EXPECT_EQ(value_cell(), plain);
        EXPECT_NE(plain, both);
        mini_menu_close();
    });
}

TEST(MiniMenu, FocusStepsOverRowsThatTakeNoneAndValuesWrap)
{
    run([] {
        plain_rows(4);
        // The last row refuses the focus, so both wraps have to pass it: up from row 0 skips row 3
        // and lands on 2, and down from row 2 skips it and lands on 0.
        mini_menu_struct.mini_menu_row_flag[3] = MINI_MENU_NO_FOCUS;
        mini_menu_open(77, 1, 0, 255, 150, 150, 220, 1, 247);
        EXPECT_EQ(mini_menu_move_focus(0, 12), 2);
        EXPECT_EQ(mini_menu_struct.focus, 2);
        EXPECT_EQ(mini_menu_move_focus(2, 13), 0);
        EXPECT_EQ(mini_menu_move_focus(0, 15), 0) << "another key keeps the row";
        // Row 0 has five values and stands at index 0, so left wraps to 4; the two steps right
        // then go to 0 and 1. Each call starts from the index the previous one stored.
        EXPECT_EQ(mini_menu_redraw_focus(0, 10), 4);
        EXPECT_EQ(mini_menu_struct.value_index[0], 4);
        EXPECT_EQ(mini_menu_redraw_focus(0, 11), 0);
        EXPECT_EQ(mini_menu_redraw_focus(0, 11), 1);
        mini_menu_close();
    });
}

TEST(MiniMenu, TimeBarsAndTheirConflictMinutes)
{
    run([] {
        // Request 19:00-20:00 on transponder 1; a running recording on 2 until 19:40; a
        // reservation on 3 from 19:20: minutes 20 to 40 are in conflict on all three rows.
        conflict_row(0, MINI_MENU_REQUEST, 1, menu_time(MENU_DAY, 19, 0),
                     menu_time(MENU_DAY, 20, 0));
        conflict_row(1, MINI_MENU_RUNNING, 2, menu_time(MENU_DAY, 18, 0),
                     menu_time(MENU_DAY, 19, 40));
        conflict_row(2, MINI_MENU_RESERVED, 3, menu_time(MENU_DAY, 19, 20),
                     menu_time(MENU_DAY, 21, 0));
        const int x = open_conflicts(3);
        const int top = rows_top(3);
        // `column` is both a pixel offset in the bar column and a minute after the request's
        // start, 19:00, since the column is 260 pixels wide for 260 minutes.
        struct Case {
            int row, column;
            uint8_t colour;
        };
        // Both ends of the conflict are painted: minutes 20 and 40 are 243 on the request's row,
        // while 10 and 41 keep the bar colour 253. The painted colour depends on the row type: 243
        // request, 239 running, 229 reserved. Colour 254 is the background outside a bar, as at
        // minute 41 of the running row, which ended at 40.
        for (const Case &c : {
                 Case{0, 10, 253},
                 Case{0, 20, 243},
                 Case{0, 40, 243},
                 Case{0, 41, 253},
                 Case{1, 30, 239},
                 Case{1, 41, 254},
                 Case{2, 19, 254},
                 Case{2, 25, 229},
                 Case{2, 50, 253},
             }) {
            SCOPED_TRACE(testing::Message() << "row " << c.row << " minute " << c.column);
            // The bar's middle line; the focused row 0 lies on the focus colour outside its bar.
            const uint8_t shown = pixel(x + c.column, top + 30 * c.row + 15);
            EXPECT_EQ(shown, c.row == 0 && c.colour == 254 ? 248 : c.colour);
        }
        // The closing row has no bar.
        const std::vector<uint8_t> closing = vela_testing::plane_box(x, top + 90, 260, 30);
        EXPECT_EQ(std::count(closing.begin(), closing.end(), 253), 0);
        // The check agrees.
        rec_overlap_entry list[3];
        // The entries come from the same record the bars were drawn from, so the check and the
        // painting are compared on identical times and transponders.
        for (int i = 0; i < 3; ++i)
            list[i] = {mini_menu_struct.type[i],    0, mini_menu_struct.transponder[i],
                       mini_menu_struct.channel[i], 0, mini_menu_struct.start[i],
                       mini_menu_struct.end[i]};
        EXPECT_EQ(reserved_rec_check_conflict(3, list), 1);
        mini_menu_close_3col();

        // Two transponders with two entries each: nothing painted.
        std::memset(&mini_menu_struct, 0, sizeof mini_menu_struct);
        // From 19:10 to 19:30 all four entries overlap, yet on two transponders only. The previous
        // list was painted just where three different transponders met, so it is distinct
        // transponders that count, not entries.
        conflict_row(0, MINI_MENU_REQUEST, 1, menu_time(MENU_DAY, 19, 0),
                     menu_time(MENU_DAY, 20, 0));
        conflict_row(1, MINI_MENU_RUNNING, 1, menu_time(MENU_DAY, 18, 0),
                     menu_time(MENU_DAY, 20, 0));
        conflict_row(2, MINI_MENU_RUNNING, 2, menu_time(MENU_DAY, 18, 0),
                     menu_time(MENU_DAY, 20, 0));
        conflict_row(3, MINI_MENU_RESERVED, 2, menu_time(MENU_DAY, 19, 10),
                     menu_time(MENU_DAY, 19, 30));
        open_conflicts(4);
        // `x` from the first list still holds because the columns do not move with the number of
        // entries; the row top does, and is computed again for four.
        const std::vector<uint8_t> bars = vela_testing::plane_box(x, rows_top(4), 260, 120);
        for (uint8_t painted : {243, 239, 229})
            EXPECT_EQ(std::count(bars.begin(), bars.end(), painted), 0);
        mini_menu_close_3col();

        // A reservation 200 minutes after a 260-minute request, 120 long: a 60-minute bar.
        std::memset(&mini_menu_struct, 0, sizeof mini_menu_struct);
        conflict_row(0, MINI_MENU_REQUEST, 1, menu_time(MENU_DAY, 12, 0),
                     menu_time(MENU_DAY, 16, 20));
        conflict_row(1, MINI_MENU_RESERVED, 1, menu_time(MENU_DAY, 15, 20),
                     menu_time(MENU_DAY, 17, 20));
        open_conflicts(2);
        // One pixel line through the middle of the second row: 30 for the first row plus 15. The
        // bar would run from minute 200 to 320 but is cut at the column's end, leaving columns 200
        // to 259.
        const std::vector<uint8_t> bar = vela_testing::plane_box(x, rows_top(2) + 45, 260, 1);
        EXPECT_EQ(std::count(bar.begin(), bar.end(), 253), 60);
        EXPECT_EQ(bar[199], 254);
        EXPECT_EQ(bar[200], 253);
        mini_menu_close_3col();
    });
}

TEST(MiniMenuPage, ArithmeticOfTheKeys)
{
    struct Case {
        uint8_t total, per_page;
        int32_t row, top;
        int key;
        int result;
        int32_t new_row, new_top;
    };
    // Up from the very first item goes to the last full page, top 20 - 5 = 15 and row 4. At a page
    // edge the window scrolls by one and the row stays. With three items in five rows a wrap still
    // returns 128, although the top remains 0.
    for (const Case &c : {
             Case{20, 5, 0, 0, 12, 128, 4, 15},
             Case{20, 5, 2, 3, 12, 130, 1, 3},
             Case{20, 5, 0, 3, 12, 128, 0, 2},
             Case{20, 5, 4, 3, 13, 128, 4, 4},
             Case{20, 5, 4, 15, 13, 128, 0, 0},
             Case{20, 5, 1, 15, 13, 130, 2, 15},
             // Fewer items than rows: the focus steps over the items only.
             Case{3, 5, 2, 0, 13, 128, 0, 0},
             Case{3, 5, 0, 0, 12, 128, 2, 0},
             Case{3, 5, 0, 0, 13, 130, 1, 0},
             Case{20, 5, 1, 1, 15, 255, 1, 1},
         }) {
        SCOPED_TRACE(testing::Message()
                     << int(c.total) << " " << c.row << " " << c.top << " " << c.key);
        // The index must equal top + row on entry, and the last check below requires the same
        // relation after every key, including one that changes nothing.
        mini_menu_page = {c.total, c.per_page, c.top + c.row, c.row, c.top};
        EXPECT_EQ(mini_menu_page_key(c.key), c.result);
        EXPECT_EQ(mini_menu_page.row, c.new_row);
        EXPECT_EQ(mini_menu_page.top, c.new_top);
        EXPECT_EQ(mini_menu_page.index, c.new_top + c.new_row);
    }
}

} // namespace
