// The main menu and the dialogs on the whole firmware, with keys pressed on the remote control
// through the front-panel model: a label against FreeType's rendering, the item column's slide as
// each composition shows it, and the on-screen keyboard, the selection list and the calendar opened
// from a screen's own handler, as the screens that edit names and dates open them.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "drv/minta/osd/hal_osd.h"
#include "mw/db/settings.h"
#include "platform/board/front/front_keys.h"
#include "platform/kernel/kernel.h"
#include "sim/screen.h"
#include "system/stbmain.h"
#include "tests/support/machine.h"
#include "tests/support/scratch.h"
#include "tests/system/testing/full_image_testing.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/calendar.h"
#include "ui/framework/keyboard.h"
#include "ui/framework/popup_list.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_text.h"
#include "ui/menu/main_menu.h"
#include "ui/vela/testing/freetype_testing.h"
#include "ui/vela/testing/plane_testing.h"
#include "ui/vela/vela_screen.h"

namespace
{

/// The row of the menu whose handler the dialog tests replace: "Record Timer Setting".
constexpr int TIMER_ROW = 14;

class MenuOnTheFullImage : public test::MachineTest
{
protected:
    void boot() { full_image::boot(*this); }
    void press(const char *name) { full_image::press(*this, name); }
    void press(std::initializer_list<const char *> names) { full_image::press(*this, names); }

    /// Empty when the screen shows the reference in the rectangle, else what differs.
    std::string screen_differs(const char *reference, sim::ScreenRect rect)
    {
        const sim::Image shot = board.display.capture();
        const std::filesystem::path file = std::filesystem::path(SCREENS) / reference;
        std::string difference = std::filesystem::exists(file)
                                     ? sim::compare_screen(shot, sim::read_png(file), rect, 0)
                                     : "no reference " + file.string();
        // What the screen showed in the rectangle, for a look or a new reference.
        if (!difference.empty() && rect.x + rect.width <= shot.width &&
            rect.y + rect.height <= shot.height) {
            const std::filesystem::path got =
                test::scratch_file(std::string(reference) + ".got.png");
            sim::write_png(got, sim::crop(shot, rect));
            difference += "; the screen's rectangle is in " + got.string();
        }
        return difference;
    }
};

// ---- The labels

/// The OSD plane's pixels in a box.
using vela_testing::plane_box;

TEST_F(MenuOnTheFullImage, TheFocusedGroupsLabelIsFreeTypesRenderingOnItsBand)
{
    run([&] {
        boot();
        press("menu");
        // Group 0's row of the group column (138, 123): the band from y 10, 30 high, 58 under
        // the label only (its width + 20), the label at (10, 15) in 252 with its shadow.
        constexpr int COLUMN_X = 138, COLUMN_Y = 123, COLUMN_W = 214, ROW_TOP = 10;
        const char *label = ui_text_table(927);
        ASSERT_STREQ(label, "User Setting");
        std::vector<uint8_t> expected =
            vela_testing::freetype_picture(label, COLUMN_W, 30, 10, 15 - ROW_TOP, 252, 159, 58);
        for (int y = 0; y < 30; ++y)
            for (int x = dvb_text_get_width(label) + 20; x < COLUMN_W; ++x)
                expected[size_t(y * COLUMN_W + x)] = 254;
        EXPECT_TRUE(plane_box(COLUMN_X, COLUMN_Y + ROW_TOP, COLUMN_W, 30) == expected);
    });
}

// ---- The slide of the item column

/// For each composition shown while a key is handled: the right edge of the item column's frame
/// on the OSD plane, on a row through the middle of the column; -1 where the row shows no region
/// right of the menu's right edge.
std::vector<int> frame_edges;
/// And the slide graphic's pixels on the plane at each of them.
std::vector<std::vector<uint8_t>> slide_pages;

void note_composition(const Vela_Region_Chain *chain)
{
    constexpr int ROW = 116 + 134, RIGHT_EDGE_END = 386;
    const auto *plane =
        reinterpret_cast<const uint8_t *>(uintptr_t(chain->front->current_pixel_buffer));
    const uint8_t *row = plane + (ROW - chain->y) * chain->w;
    int edge = -1;
    for (int x = chain->w - 1; x >= RIGHT_EDGE_END - chain->x && edge < 0; --x)
        if (row[x] != chain->background)
            edge = x + chain->x;
    frame_edges.push_back(edge);
    constexpr int SLIDE_X = 138, SLIDE_Y = 334, SLIDE_W = 214, SLIDE_H = 61;
    std::vector<uint8_t> slide;
    for (int y = SLIDE_Y; y < SLIDE_Y + SLIDE_H; ++y) {
        const uint8_t *from = plane + (y - chain->y) * chain->w + SLIDE_X - chain->x;
        slide.insert(slide.end(), from, from + SLIDE_W);
    }
    slide_pages.push_back(slide);
}

TEST_F(MenuOnTheFullImage, TheItemColumnSlidesInAndOutInTwoSteps)
{
    run([&] {
        boot();
        press({"menu", "down"});
        vela_screen_shown_notify = note_composition;
        press("right");
        // Moved in from 154 by 105 twice, put at rest at 331, and shown once more; the frame's
        // last column is 299 pixels right of the column's x. The slide graphic shows the opening
        // page while it moves, then the still page.
        constexpr int LAST = 299;
        EXPECT_EQ(frame_edges, (std::vector<int>{259 + LAST, 364 + LAST, 331 + LAST, 331 + LAST}));
        ASSERT_EQ(slide_pages.size(), 4u);
        const std::vector<uint8_t> opening = slide_pages[0], still = slide_pages[3];
        EXPECT_EQ(slide_pages[1], opening);
        EXPECT_NE(opening, still);
        EXPECT_EQ(slide_pages[2], still);
        frame_edges.clear();
        slide_pages.clear();
        press("left");
        // Out by 80 twice with the closing page, then hidden, and the groups redrawn.
        EXPECT_EQ(frame_edges, (std::vector<int>{251 + LAST, 171 + LAST, -1, -1}));
        ASSERT_EQ(slide_pages.size(), 4u);
        EXPECT_EQ(slide_pages[1], slide_pages[0]);
        EXPECT_NE(slide_pages[0], opening);
        EXPECT_NE(slide_pages[0], still);
        EXPECT_EQ(slide_pages[3], still);
        vela_screen_shown_notify = nullptr;
    });
}

// ---- The Edit group's items in the four menu languages

TEST_F(MenuOnTheFullImage, TheEditGroupOffersMovingAndDeletingTheChannelsInEachLanguage)
{
    // The screens show "Move Channel" and "Delete All Channels" in English, German, Czech and
    // Slovak.
    const char *const screens[] = {"edit_group_english.png", "edit_group_german.png",
                                   "edit_group_czech.png", "edit_group_slovak.png"};
    run([&] {
        boot();
        EXPECT_STREQ(ui_text_table(511), "Move Channel");
        EXPECT_STREQ(ui_text_table(196), "Delete All Channels");
        for (uint8_t language = 0; language < 4; ++language) {
            // As the Language Settings screen changes the language.
            set_menu_language(language);
            ui_set_menu_language_texts();
            press("menu");
            main_menu_redraw();
            // The menu opens again on the group it was left in.
            if (language == 0)
                press({"down", "down", "right"});
            else
                press("right");
            EXPECT_EQ(screen_differs(screens[language], {130, 110, 540, 300}), "")
                << screens[language];
            press("exit");
        }
    });
}

// ---- The dialogs, opened by a screen of the menu

enum class Open { Nothing, Keyboard, List, Calendar };
std::atomic<Open> to_open{Open::Nothing};
std::vector<ui_msg> answers;
std::string typed;

/// A screen as the timer and rename screens are: on the test's word it opens a dialog, and it
/// keeps the dialogs' answers.
void dialog_opener()
{
    switch (to_open.exchange(Open::Nothing)) {
    case Open::Nothing:
        break;
    case Open::Keyboard:
        osd_keyboard_open(200, 200, "", 15, "Name");
        return;
    case Open::List:
        popup_list.count = 7;
        for (uint32_t i = 0; i < popup_list.count; ++i) {
            std::snprintf(popup_list.text[i], POPUP_LIST_ITEM_BYTES, "Choice %u", i + 1);
            popup_list.value[i] = 100 + i;
        }
        popup_list_set_context(77, 0);
        Vela_GR_Set_Back_Flag(br_region_chain_ptr);
        popup_list_open(0, 0, 200, 130, 4, 2, 42);
        ui_switch_screen(popup_list_handler, 0);
        return;
    case Open::Calendar:
        calendar_popup_open(br_region_chain_ptr, 100, 7, 12, 31);
        return;
    }
    ui_msg message;
    ui_ring_get(&message);
    if (message.code == MSG_UI_TEXT_ENTRY_ANSWER || message.code == MSG_UI_POPUP_LIST_ANSWER ||
        message.code == MSG_UI_CALENDAR_ANSWER) {
        answers.push_back(message);
        if (message.code == MSG_UI_TEXT_ENTRY_ANSWER) {
            char text[OSD_KEYBOARD_TEXT_BYTES + 3];
            osd_keyboard_get_text(text, sizeof text);
            typed = text;
        }
    }
}

class DialogsOnTheFullImage : public MenuOnTheFullImage
{
protected:
    /// Opens "Record Timer Setting", whose screen is the test's.
    void open_the_screen()
    {
        main_menu_table[TIMER_ROW].handler = dialog_opener;
        press({"menu", "down", "down", "down", "right", "ok"});
        ASSERT_EQ(ui_current_screen(), dialog_opener);
    }

    void open(Open dialog, ui_screen_handler handler)
    {
        to_open = dialog;
        sleep(full_image::KEY_PAUSE);
        ASSERT_EQ(ui_current_screen(), handler);
    }

    ui_msg answer()
    {
        EXPECT_EQ(answers.size(), 1u);
        const ui_msg last = answers.empty() ? ui_msg{} : answers.back();
        answers.clear();
        return last;
    }
};

TEST_F(DialogsOnTheFullImage, TheKeyboardTypesLettersFromTheDigitKeys)
{
    run([&] {
        boot();
        open_the_screen();
        open(Open::Keyboard, osd_keyboard_handler);
        EXPECT_EQ(screen_differs("keyboard_open.png", {150, 180, 420, 200}), "");
        press({"2", "right", "3"});
        EXPECT_EQ(screen_differs("keyboard_ad.png", {150, 180, 420, 200}), "");
        press("ok");
        EXPECT_EQ(ui_current_screen(), dialog_opener);
        const ui_msg got = answer();
        EXPECT_EQ(got.code, MSG_UI_TEXT_ENTRY_ANSWER);
        EXPECT_EQ(got.p1, 0u);
        EXPECT_EQ(typed, "\x06 AD");

        open(Open::Keyboard, osd_keyboard_handler);
        press({"2", "exit"});
        EXPECT_EQ(answer().p1, 1u);
        EXPECT_EQ(ui_current_screen(), dialog_opener);
    });
}

TEST_F(DialogsOnTheFullImage, TheSelectionListAnswersTheChosenItem)
{
    run([&] {
        boot();
        open_the_screen();
        open(Open::List, popup_list_handler);
        EXPECT_EQ(screen_differs("list_open.png", {250, 210, 220, 150}), "");
        press("right"); // from 2 to the last item, 6
        EXPECT_EQ(screen_differs("list_last.png", {250, 210, 220, 150}), "");
        press("ok");
        EXPECT_EQ(ui_current_screen(), dialog_opener);
        ui_msg got = answer();
        EXPECT_EQ(got.code, MSG_UI_POPUP_LIST_ANSWER);
        EXPECT_EQ(got.p1, POPUP_LIST_CHOSEN);
        EXPECT_EQ(got.p2, 106u);
        EXPECT_EQ(got.p3, 6u);

        open(Open::List, popup_list_handler);
        press({"down", "exit"});
        got = answer();
        EXPECT_EQ(got.p1, POPUP_LIST_CANCELLED);
        EXPECT_EQ(popup_list_focus(), 2) << "the focus at opening";
        EXPECT_EQ(ui_current_screen(), dialog_opener);
    });
}

TEST_F(DialogsOnTheFullImage, TheCalendarAnswersTheDateShown)
{
    run([&] {
        boot();
        open_the_screen();
        open(Open::Calendar, calendar_handler);
        EXPECT_EQ(screen_differs("calendar_open.png", {165, 130, 395, 295}), "");
        press("right"); // 2007-12-31 to 2008-01-01
        EXPECT_EQ(screen_differs("calendar_next_year.png", {165, 130, 395, 295}), "");
        press("exit");
        EXPECT_EQ(ui_current_screen(), dialog_opener);
        const ui_msg got = answer();
        EXPECT_EQ(got.code, MSG_UI_CALENDAR_ANSWER);
        EXPECT_EQ(got.p1, 8u);
        EXPECT_EQ(got.p2, 1u);
        EXPECT_EQ(got.p3, 1u);
    });
}

} // namespace
