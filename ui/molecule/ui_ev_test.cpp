// Tests of the widget set: the failure report, text fitting and paging, the scroll bar and the
// text field.
#include <string>

#include "tests/support/machine.h"
#include "ui/fonts/dvb_text.h"
#include "ui/molecule/ui_ev_selm_dlg.h"
#include "ui/molecule/ui_ev_txt_area.h"
#include "ui/molecule/ui_ev_txt_fld.h"
#include "ui/molecule/ui_ev_txt_list.h"
#include "ui/molecule/ui_ev_util.h"
#include "ui/molecule/ui_ev_vsbar.h"
#include "ui/vela/testing/canvas_testing.h"
#include "ui/vela/vela_text.h"

namespace
{

using test::MachineTest;
using vela_testing::canvas;

TEST_F(MachineTest, ExceptionPrintsFaultsOnly)
{
    run([&] {
        take_console();
        EXCEPTION(1, 500, "w", 1);
        EXPECT_EQ(take_console(), "");
        EXCEPTION(1, 499, "w", 2);
        EXPECT_EQ(take_console(), "EXCEPTION 499 at w:2\n");
        EXCEPTION(2, 600, "w", 3);
        EXPECT_EQ(take_console(), "EXCEPTION 600 at w:3\n");
        EXCEPTION(3, 1, "w", 4);
        EXPECT_EQ(take_console(), "");
    });
}

// A text of repeated "W" about `extra` pixels wider than `width`.
std::string wider_than(int width, int extra)
{
    std::string text;
    while (dvb_text_get_width(text.c_str()) < width + extra)
        text += 'i';
    return text;
}

TEST_F(MachineTest, ALineIsCutOnlyBeyondItsTolerance)
{
    run([&] {
        const int width = 200;
        const std::string near = wider_than(width, 30), far = wider_than(width, 50);
        int n = 0;
        ASSERT_EQ(
            ui_ev_text_line_length(near.c_str(), int(near.size()), width, VELA_DEFAULT_FONT, &n, 0),
            1);
        EXPECT_EQ(n, int(near.size()));
        ui_ev_text_line_length(far.c_str(), int(far.size()), width, VELA_DEFAULT_FONT, &n, 0);
        EXPECT_LT(n, int(far.size()));

        canvas whole(400, 30, 255), expected(400, 30, 255), cut(400, 30, 255);
        ui_ev_draw_text_in_field(near.c_str(), int(near.size()), 0, 0, width, VELA_DEFAULT_FONT, 70,
                                 &whole.region, 0, 0);
        Vela_GR_Put_Str(0, 0, near.c_str(), 70, &expected.region, VELA_DEFAULT_FONT);
        EXPECT_TRUE(whole.pixels == expected.pixels);
        ui_ev_draw_text_in_field(far.c_str(), int(far.size()), 0, 0, width, VELA_DEFAULT_FONT, 70,
                                 &cut.region, 0, 0);
        EXPECT_LE(cut.rightmost(70), width + 40);
        EXPECT_FALSE(cut.pixels == whole.pixels);

        // Wrap ends the line after the blank.
        const int two = dvb_text_get_width("WWWWWW W") - 40;
        ASSERT_GT(two, 0);
        ui_ev_text_line_length("WWWWWW WWWWWW", 13, two, VELA_DEFAULT_FONT, &n, 1);
        EXPECT_EQ(n, 7);
        EXPECT_EQ(take_console(), "");
    });
}

TEST_F(MachineTest, PagesOfAText)
{
    run([&] {
        const char *text = "1\n2\n3\n4\n5\n6\n7";
        int pages = 0;
        ASSERT_EQ(ui_ev_text_layout(text, 13, 300, 60, 20, VELA_DEFAULT_FONT, &pages, 1), 1);
        EXPECT_EQ(pages, 3);
        canvas page2(300, 60, 255), page5(300, 60, 255);
        ui_ev_draw_text_page(text, 13, 0, 0, 300, 60, 20, 2, VELA_DEFAULT_FONT, 70, &page2.region,
                             0, 1);
        ui_ev_draw_text_page(text, 13, 0, 0, 300, 60, 20, 5, VELA_DEFAULT_FONT, 70, &page5.region,
                             0, 1);
        EXPECT_TRUE(page2.pixels == page5.pixels);
        EXPECT_NE(page2.rightmost(70), -1);

        char out[16];
        EXPECT_EQ(ui_ev_strip_charset_prefix("\x06 abc", out, 5), 3);
        EXPECT_STREQ(out, "abc");
        EXPECT_EQ(ui_ev_strip_charset_prefix("a bc", out, 4), 4);
        EXPECT_STREQ(out, "a bc");
    });
}

TEST_F(MachineTest, ScrollBarBandsAndPages)
{
    run([&] {
        canvas c(20, 220, 0);
        ui_ev_vsbar_object *bar = ui_ev_vsbar_create(0, 10, 10, 200, 0, 100, 0, 10, 1, 2, 3, 4, 7);
        ui_ev_vsbar_show(bar);
        ASSERT_EQ(ui_ev_vsbar_draw(bar, &c.region), 1);
        const auto band = [&](uint8_t colour) {
            int first = -1, n = 0;
            for (int y = 0; y < 220; ++y)
                if (c.at(5, y) == colour) {
                    if (first < 0)
                        first = y;
                    ++n;
                }
            return std::pair{first - 10, n};
        };
        // Bands nest, so each colour shows outside the next one.
        EXPECT_EQ(band(2), (std::pair{0, 4 + 3}));
        EXPECT_EQ(band(3), (std::pair{4, 4 + 3}));
        EXPECT_EQ(band(4), (std::pair{8, 6}));

        ui_ev_vsbar_set_mode(bar, 1);
        ui_ev_vsbar_set_total(bar, 0, 25);
        ui_ev_vsbar_set_view(bar, 20, 10);
        ui_ev_vsbar_draw(bar, &c.region);
        // Three pages: the thumb is the last third of the track.
        EXPECT_EQ(c.at(5, 10 + 134), 2);
        EXPECT_EQ(c.at(5, 10 + 132), 1);

        ui_ev_vsbar_set_auto_hide(bar, 1);
        ui_ev_vsbar_set_total(bar, 0, 5);
        ui_ev_vsbar_set_view(bar, 0, 8);
        ui_ev_vsbar_set_size(bar, 10, 200);
        EXPECT_EQ(bar->header.w, 0);
        EXPECT_EQ(bar->set_h, 200);
        ui_ev_vsbar_destroy(bar);
    });
}

TEST_F(MachineTest, MaskedFieldEntry)
{
    run([&] {
        ui_ev_txt_fld_object *field =
            ui_ev_txt_fld_create(0, 0, 200, 30, 2, 2, 2, 2, VELA_DEFAULT_FONT, 70, 0, 1, 254,
                                 nullptr, nullptr, nullptr, 0, 0, 0, 0, 3);
        ASSERT_NE(field, nullptr);
        ui_ev_txt_fld_show(field);
        canvas c(200, 30, 255);
        int result = -1;
        ui_ev_txt_fld_proc_key(field, 1, &result);
        EXPECT_EQ(result, 2); // not editable
        ui_ev_txt_fld_set_editable(field, 1);
        ui_ev_txt_fld_set_input_mode(field, 2, 4);
        for (uint8_t key : {1, 2}) {
            ui_ev_txt_fld_proc_key(field, key, &result);
            EXPECT_EQ(result, 0);
        }
        ui_ev_txt_fld_draw(field, &c.region);
        EXPECT_STREQ(ui_ev_txt_fld_display(field), "**??");
        for (uint8_t key : {3, 4, 5})
            ui_ev_txt_fld_proc_key(field, key, &result);
        EXPECT_EQ(field->count, 1);
        EXPECT_EQ(field->text[0], '5');
        ui_ev_txt_fld_set_input_mode(field, 1, 4);
        ui_ev_txt_fld_proc_key(field, 7, &result);
        ui_ev_txt_fld_draw(field, &c.region);
        EXPECT_STREQ(ui_ev_txt_fld_display(field), "7???");
        ui_ev_txt_fld_set_text_limited(field, "1234", 4, 4);
        ui_ev_txt_fld_proc_key(field, 9, &result);
        EXPECT_EQ(field->text[0], '9');
        EXPECT_EQ(field->count, 1);
        ui_ev_txt_fld_destroy(field);
    });
}

} // namespace

namespace
{

struct list_case {
    int16_t mode;
    int rows;
    int16_t focus, view;
    uint8_t key;
    int16_t want_focus, want_view;
    int want_result;
};

class TextList : public MachineTest
{
protected:
    ui_ev_txt_list_object *make(int16_t mode, int rows)
    {
        ui_ev_txt_list_params p{};
        p.x = 10;
        p.y = 10;
        p.w = 300;
        p.h = 4 * 26;
        p.row_height = 26;
        p.scroll_mode = mode;
        p.bar_side = 2;
        p.bar_width = 8;
        p.ac = int16_t(rows);
        p.vc = 4;
        p.font = VELA_DEFAULT_FONT;
        p.row_style.background_style = 1;
        p.row_style.background = 254;
        p.focus_style.background_style = 1;
        p.focus_style.background = 139;
        ui_ev_txt_list_object *list = ui_ev_txt_list_create(&p);
        for (int i = 0; i < rows; ++i)
            ui_ev_txt_list_add_row(list, "row", 3);
        return list;
    }
};

TEST_F(TextList, FocusMovesByModeAndWraps)
{
    run([&] {
        const list_case cases[] = {
            {0, 10, 3, 0, 13, 4, 1, 0}, {0, 10, 9, 6, 13, 9, 6, 3}, {1, 10, 0, 0, 12, 9, 6, 0},
            {2, 10, 3, 0, 13, 4, 4, 0}, {2, 10, 9, 8, 13, 0, 0, 0}, {2, 10, 0, 0, 12, 9, 8, 0},
            {2, 8, 0, 0, 12, 7, 4, 0},  {0, 10, 0, 0, 12, 0, 0, 2}, {0, 10, 2, 0, 15, 2, 0, 4},
        };
        for (const auto &c : cases) {
            ui_ev_txt_list_object *list = make(c.mode, c.rows);
            ui_ev_txt_list_set_view(list, c.view, 4);
            ui_ev_txt_list_set_focus(list, c.focus);
            int result = -1;
            ui_ev_txt_list_proc_key(list, c.key, &result);
            EXPECT_EQ(result, c.want_result) << c.mode << " " << c.focus << " " << int(c.key);
            EXPECT_EQ(list->focus, c.want_focus) << c.mode << " " << c.focus;
            EXPECT_EQ(list->vt, c.want_view) << c.mode << " " << c.focus;
            ui_ev_txt_list_destroy(list);
        }
    });
}

TEST_F(TextList, SetFocusScrollsAndTheRowLimitHolds)
{
    run([&] {
        ui_ev_txt_list_object *list = make(0, 10);
        ui_ev_txt_list_set_focus(list, 9);
        EXPECT_EQ(list->vt, 6);
        canvas c(400, 200, 255);
        ui_ev_txt_list_show(list);
        EXPECT_EQ(ui_ev_txt_list_draw(list, &c.region), 1);
        EXPECT_EQ(c.at(12, 10 + 3 * 26 + 2), 139); // the focused row is the view's last
        ui_ev_txt_list_destroy(list);

        list = make(0, 500);
        take_console();
        EXPECT_EQ(ui_ev_txt_list_add_row(list, "one more", 8), 0);
        EXPECT_EQ(list->row_count, 500);
        EXPECT_NE(take_console().find("EXCEPTION 2 at"), std::string::npos);
        ui_ev_txt_list_destroy(list);
    });
}

} // namespace

namespace
{

TEST_F(MachineTest, TextAreaTurnsPages)
{
    run([&] {
        ui_ev_txt_area_params p{};
        p.w = 300;
        p.h = 60;
        p.font = VELA_DEFAULT_FONT;
        p.line_height = 20;
        p.bar_flag = 1;
        p.bar_width = 8;
        p.background_style = 1;
        p.background = 254;
        ui_ev_txt_area_object *area = ui_ev_txt_area_create(&p);
        ASSERT_NE(area, nullptr);
        int result = -1;
        ui_ev_txt_area_set_text(area, "one", 3);
        ui_ev_txt_area_proc_key(area, 13, &result);
        EXPECT_EQ(result, 3);
        ui_ev_txt_area_proc_key(area, 12, &result);
        EXPECT_EQ(result, 2);
        ui_ev_txt_area_set_text(area, "1\n2\n3\n4\n5\n6\n7", 13);
        EXPECT_EQ(area->pages, 3);
        ui_ev_txt_area_set_page(area, 9);
        EXPECT_EQ(area->page, 2);
        ui_ev_txt_area_set_text(area, "1\n2\n3\n4", 7);
        EXPECT_EQ(area->page, 0);
        ui_ev_txt_area_proc_key(area, 13, &result);
        EXPECT_EQ(result, 0);
        canvas c(300, 60, 255);
        ui_ev_txt_area_show(area);
        EXPECT_EQ(ui_ev_txt_area_draw(area, &c.region), 1);
        EXPECT_EQ(area->bar->vt, 1);
        EXPECT_EQ(area->bar->vc, 1);
        ui_ev_txt_area_destroy(area);
    });
}

} // namespace

namespace
{

const uint8_t one_pixel_a[] = {11}, one_pixel_b[] = {12}, one_pixel_f[] = {13};
const Vela_Bitmap box_off{VELA_BITMAP_RAW, 1, 1, one_pixel_a, nullptr};
const Vela_Bitmap box_on{VELA_BITMAP_RAW, 1, 1, one_pixel_b, nullptr};
const Vela_Bitmap box_focus{VELA_BITMAP_RAW, 1, 1, one_pixel_f, nullptr};

TEST_F(MachineTest, SelectionGridPlacesCellsAndSkipsHiddenColumns)
{
    run([&] {
        static Vela_Region_Chain chain{0, 0, 720, 576, nullptr, nullptr, 0, 255, 0, nullptr};
        ui_ev_selm_dlg_object *d =
            ui_ev_selm_dlg_create(100, 100, 300, 200, 10, 10, 20, 10, 40, 30, 254, 139, &box_off,
                                  &box_on, &box_focus, &chain, 5);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(ui_ev_selm_dlg_create(0, 0, 199, 200, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                                        nullptr, &chain, 5),
                  nullptr);
        ui_ev_selm_dlg_set_grid(d, 2, 3);
        ui_ev_selm_dlg_set_cell(d, 0, 2, 1);
        EXPECT_EQ(ui_ev_selm_dlg_set_cell(d, 2, 0, 1), 1); // a row past the grid changes nothing
        ui_ev_selm_dlg_set_col_flag(d, 1, -1);
        ui_ev_selm_dlg_show(d);
        ui_ev_selm_dlg_draw(d);
        Vela_Region *r = d->region;
        ASSERT_NE(r, nullptr);
        const auto at = [&](int x, int y) { return r->pixels[y * r->w + x]; };
        EXPECT_EQ(at(10 + 6, 20 + 6), 13);       // focus frame of (0, 0)
        EXPECT_EQ(at(10 + 40 + 9, 20 + 9), 12);  // column 2 right after column 0
        EXPECT_EQ(at(10 + 80 + 9, 20 + 9), 139); // nothing where column 2 would stand
        EXPECT_EQ(at(10 + 9, 20 + 30 + 9), 11);  // row 1
        ui_ev_selm_dlg_set_position(d, 50, 60);
        EXPECT_EQ(d->header.shown, 1u);
        EXPECT_EQ(d->region->x, 50);
        int result = -1;
        ui_ev_selm_dlg_proc_key(d, 15, &result);
        EXPECT_EQ(result, 0);
        ui_ev_selm_dlg_destroy(d);
        EXPECT_EQ(chain.first, nullptr);
    });
}

} // namespace
