// Tests of the selection list, the calendar and the on-screen keyboard: keys and answers.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drv/minta/ata/ata.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/settings.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr.h"
#include "mw/pxf/pxf.h"
#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"
#include "ui/framework/aspect_popup.h"
#include "ui/framework/calendar.h"
#include "ui/framework/keyboard.h"
#include "ui/framework/popup_list.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_text.h"
#include "ui/live/live.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// An empty screen handler that plays the screen behind a pop-up. start() makes it current, so a
// test can tell that a pop-up has closed when ui_current_screen() is this function again. It takes
// nothing from the message ring, so an answer stays there until answers() reads it.
void opener() {}

class Dialogs : public test::MachineTest
{
protected:
    // Runs `body` inside the simulated machine, with the region chain started and opener() as the
    // current screen. A pop-up opened first thing in a body therefore has opener() to go back to.
    void start(const std::function<void()> &body)
    {
        run([&] {
            // An ASSERT leaves only the function it stands in: if the chain does not start, this
            // lambda returns and the body is skipped. An ASSERT inside a body likewise ends just
            // that body.
            ASSERT_EQ(screen_testing::start_main_chain(), 0);
            ui_switch_screen(opener, 0);
            body();
        });
    }

    void keys(std::initializer_list<uint8_t> codes) { screen_testing::keys(codes); }
    // Some tests call this only to throw an answer away, so that the next size check counts its
    // own message alone.
    std::vector<ui_msg> answers(uint32_t code) { return screen_testing::drain(code); }

    // Opens a list of `count` items with `focus` chosen and makes its handler current. The global
    // popup_list has to be filled before popup_list_open(), and the switch is made here because
    // opening the list is a separate step from showing its handler.
    void open_list(int count, int focus)
    {
        popup_list.count = uint32_t(count);
        for (int i = 0; i < count; ++i) {
            std::snprintf(popup_list.text[i], POPUP_LIST_ITEM_BYTES, "Item %d", i);
            // Values start at 100 so that an answer's value cannot be mistaken for its index: item
            // 2 answers with value 102 and index 2.
            popup_list.value[i] = uint32_t(100 + i);
        }
        popup_list_set_context(55, 0);
        popup_list_open(300, 200, 120, 130, 4, focus, 42);
        ui_switch_screen(popup_list_handler, 0);
    }

    std::string text()
    {
        // Room for the longest text: 37 characters, the two leading bytes and the NUL make 40.
        char out[48];
        osd_keyboard_get_text(out, sizeof out);
        // Skips the 0x06 and the blank that osd_keyboard_get_text() puts before the text.
        return out + 2;
    }
};

TEST_F(Dialogs, SelectionListPagesAndWraps)
{
    start([&] {
        // With seven items the expected moves fit pages of five that keep the row. Right from 1
        // goes to 6, from 2 it would be 7 and stops at the last item 6, and from 6 (second page,
        // row 1) it wraps to 1. Left from 3 wraps to row 3 of the second page, which would be 8,
        // and stops at 6. Up and down step by one and wrap at the ends.
        struct {
            int from;
            uint8_t key;
            int to;
        } cases[] = {{2, RC_RIGHT, 6}, {6, RC_RIGHT, 1}, {1, RC_RIGHT, 6}, {3, RC_LEFT, 6},
                     {0, RC_LEFT, 5},  {0, RC_UP, 6},    {6, RC_DOWN, 0}};
        for (const auto &c : cases) {
            open_list(7, c.from);
            keys({c.key});
            EXPECT_EQ(popup_list_focus(), c.to) << c.from << " " << int(c.key);
            keys({RC_EXIT});
            EXPECT_EQ(ui_current_screen(), opener);
            const auto got = answers(MSG_UI_POPUP_LIST_ANSWER);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].p1, POPUP_LIST_CANCELLED);
            // Cancelling puts the focus back to where the list was opened, whatever the keys did
            // in between.
            EXPECT_EQ(popup_list_focus(), c.from);
        }
        open_list(7, 0);
        keys({RC_DOWN, RC_DOWN, RC_OK});
        const auto got = answers(MSG_UI_POPUP_LIST_ANSWER);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].p1, POPUP_LIST_CHOSEN);
        EXPECT_EQ(got[0].p2, 102u);
        EXPECT_EQ(got[0].p3, 2u);
        // Choosing an item also has to delete the list's regions, so the chain is empty again.
        EXPECT_EQ(br_region_chain_ptr->first, nullptr);
    });
}

TEST_F(Dialogs, SelectionListScrollBarAndColourCycles)
{
    start([&] {
        // Five items are the most that need no scroll bar; the sixth adds two regions.
        open_list(5, 0);
        int regions = 0;
        for (Vela_Region *r = br_region_chain_ptr->first; r; r = r->next)
            ++regions;
        EXPECT_EQ(regions, 2); // no scroll bar
        keys({RC_EXIT});
        answers(MSG_UI_POPUP_LIST_ANSWER);

        // With six items, a track and a thumb, above the frame and the item area that would
        // hide them.
        open_list(6, 0);
        // The depths are collected in chain order, so this checks the order of the regions as well
        // as their number.
        std::vector<int32_t> depths;
        for (Vela_Region *r = br_region_chain_ptr->first; r; r = r->next)
            depths.push_back(r->depth);
        EXPECT_EQ(depths, (std::vector<int32_t>{250, 251, 252, 253}));
        keys({RC_EXIT});
        answers(MSG_UI_POPUP_LIST_ANSWER);

        popup_list.count = 3;
        // Each pass opens the list with one colour as its context, and a press of right must
        // answer with the next colour instead of turning the page. The first colour is repeated at
        // the end so that cycle[i + 1] exists for the fourth pass and shows the wrap from green to
        // blue.
        const uint8_t cycle[] = {RC_BLUE, RC_WHITE, RC_RED, RC_GREEN, RC_BLUE};
        for (int i = 0; i < 4; ++i) {
            popup_list_set_context(7, cycle[i]);
            popup_list_open(100, 100, 120, 130, 0, 0, 42);
            ui_switch_screen(popup_list_handler, 0);
            keys({RC_RIGHT});
            const auto got = answers(MSG_UI_POPUP_LIST_ANSWER);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].p1, POPUP_LIST_COLOUR_KEY);
            EXPECT_EQ(got[0].p2, cycle[i + 1]);
            EXPECT_EQ(got[0].p3, RC_RIGHT);
        }
        // Empties the console first, so that the comparison below sees only what the two pushes
        // print: the overflow line once, not twice.
        take_console();
        help_push_process_function_ptr(opener);
        help_push_process_function_ptr(opener);
        EXPECT_EQ(take_console(), "\n help_push_process_function_ptr - Overflow");
    });
}

TEST_F(Dialogs, CalendarDates)
{
    // The century rule: 2000 divides by 400 and is a leap year, 2100 divides by 100 but not by 400
    // and is not, and 2004 is an ordinary leap year.
    EXPECT_EQ(calendar_days_in_month(2000, 2), 29);
    EXPECT_EQ(calendar_days_in_month(2100, 2), 28);
    EXPECT_EQ(calendar_days_in_month(2004, 2), 29);
    start([&] {
        // The year is passed as two digits, 7 for 2007. April has 30 days, so day 31 is brought
        // down to 30.
        calendar_popup_open(br_region_chain_ptr, 100, 7, 4, 31);
        EXPECT_EQ(calendar_get_view().day, 30);
        calendar_popup_delete();
        // Makes opener() current again before the next opening, because the exit key below must
        // lead back to it. The single answer counted there also shows that the deletion above
        // posted none.
        ui_switch_screen(opener, 0);

        // One day right of 2007-12-31 carries into the month and the year and gives 2008-01-01.
        calendar_popup_open(br_region_chain_ptr, 100, 7, 12, 31);
        keys({RC_RIGHT});
        auto v = calendar_get_view();
        EXPECT_EQ(v.year, 2008u);
        EXPECT_EQ(v.month, 1);
        EXPECT_EQ(v.day, 1);
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), opener);
        auto got = answers(MSG_UI_CALENDAR_ANSWER);
        ASSERT_EQ(got.size(), 1u);
        // The exit key answers with the date too, and the year goes out as two digits: 8 for 2008.
        EXPECT_EQ(got[0].p1, 8u);
        EXPECT_EQ(got[0].p2, 1u);
        EXPECT_EQ(got[0].p3, 1u);

        // Year 2000 is the lower end. Left from January 1 wraps the day and month to December 31
        // but leaves the year at 2000.
        calendar_popup_open(br_region_chain_ptr, 100, 0, 1, 1);
        keys({RC_LEFT});
        v = calendar_get_view();
        EXPECT_EQ(v.year, 2000u);
        EXPECT_EQ(v.month, 12);
        EXPECT_EQ(v.day, 31);
        keys({RC_OK});
        EXPECT_EQ(answers(MSG_UI_CALENDAR_ANSWER).size(), 1u);

        // Up on day 5 goes to the month row; down on day 25 of a 30-day month to the year row.
        calendar_popup_open(br_region_chain_ptr, 100, 7, 9, 5);
        keys({RC_UP});
        EXPECT_EQ(calendar_get_view().field, CALENDAR_MONTH);
        EXPECT_EQ(calendar_get_view().day, 5);
        keys({RC_OK}); // not in the day field: nothing
        EXPECT_EQ(ui_current_screen(), calendar_handler);
        // The first down returns from the month row to the days with day 5 kept; seven steps right
        // then make 12.
        keys({RC_DOWN, RC_RIGHT, RC_RIGHT, RC_RIGHT, RC_RIGHT, RC_RIGHT, RC_RIGHT, RC_RIGHT});
        EXPECT_EQ(calendar_get_view().day, 12);
        // Down moves a whole week: 12, 19, 26.
        keys({RC_DOWN, RC_DOWN});
        EXPECT_EQ(calendar_get_view().day, 26);
        // Left makes 25. A week further would be 32, past the 30 days of September, so the focus
        // leaves the days for the year row.
        keys({RC_LEFT, RC_DOWN});
        EXPECT_EQ(calendar_get_view().field, CALENDAR_YEAR);
        keys({RC_MENU});
        got = answers(MSG_UI_CALENDAR_ANSWER);
        ASSERT_EQ(got.size(), 1u);
        // Leaving the day field did not change the day, and the menu key answers with it from the
        // year row.
        EXPECT_EQ(got[0].p3, 25u);
    });
}

// Weeks start on Sunday, so cell 0 is the Sunday column of the first row.
TEST_F(Dialogs, CalendarGridStartsOnTheWeekday)
{
    start([&] {
        // 2007-04-01 was a Sunday, 2006-04-01 a Saturday.
        calendar_popup_open(br_region_chain_ptr, 100, 7, 4, 1);
        EXPECT_EQ(calendar_get_view().cells[0], 1);
        calendar_popup_delete();
        // A first day on Saturday leaves six cells empty, and day d lies in cell d + 5. Day 30
        // then falls in cell 35, the first cell of a sixth row, which a grid of five rows would
        // not have.
        calendar_popup_open(br_region_chain_ptr, 100, 6, 4, 30);
        const auto v = calendar_get_view();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(v.cells[i], CALENDAR_EMPTY_CELL);
        EXPECT_EQ(v.cells[6], 1);
        EXPECT_EQ(v.cells[35], 30);
        EXPECT_EQ(v.chosen_cell, 35);
        calendar_popup_delete();
        take_console();
        // The pop-up is already deleted here, so the printed date shows that the chosen date
        // outlives it.
        calendar_test("time");
        EXPECT_EQ(take_console(), "Year 2006, Month 4, Date 30\n\r");
    });
}

TEST_F(Dialogs, KeyboardTaps)
{
    start([&] {
        osd_keyboard_open(200, 210, "", 15, nullptr);
        EXPECT_EQ(ui_current_screen(), osd_keyboard_handler);
        // An empty text opens as a single blank, so there is a character under the cursor from the
        // start.
        EXPECT_EQ(text(), " ");
        // Repeated taps walk along the row of key 2: A, B, C, then 0xC3.
        keys({2, 2, 2, 2});
        EXPECT_EQ(text(), "\xC3");
        keys({2});
        EXPECT_EQ(text(), "\xC8");
        // Seven more taps pass a, b, c, 0xE3, 0xE8 and the digit 2, then wrap to A.
        keys({2, 2, 2, 2, 2, 2, 2});
        EXPECT_EQ(text(), "A");
        // Another digit key replaces the character under the cursor; it does not move on by
        // itself.
        keys({3});
        EXPECT_EQ(text(), "D");
        // Right on the last character puts the cursor behind the text, so the next digit appends.
        keys({RC_RIGHT, 2});
        EXPECT_EQ(text(), "DA");
        // Code 238 counts as one more press of the key before it, so A becomes B.
        keys({238});
        EXPECT_EQ(text(), "DB");
        keys({RC_OK});
        EXPECT_EQ(ui_current_screen(), opener);
        auto got = answers(MSG_UI_TEXT_ENTRY_ANSWER);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].p1, 0u);
        char out[8];
        // The x bytes show how far the call writes: the byte after the returned count must still
        // be x.
        std::memset(out, 'x', sizeof out);
        // The text is still readable after the pop-up has closed. Five bytes: 0x06, a blank, D, B
        // and the NUL.
        EXPECT_EQ(osd_keyboard_get_text(out, sizeof out), 5);
        EXPECT_EQ(std::string(out, 5), std::string("\x06 DB\0", 5));
        EXPECT_EQ(out[5], 'x');
        std::memset(out, 'x', sizeof out);
        // With four bytes only one character fits between the two leading bytes and the NUL.
        EXPECT_EQ(osd_keyboard_get_text(out, 4), 4);
        EXPECT_EQ(std::string(out, 4), std::string("\x06 D\0", 4));
        EXPECT_EQ(out[4], 'x');
        EXPECT_EQ(br_region_chain_ptr->first, nullptr);

        osd_keyboard_open(200, 210, "X", 15, "Name");
        // Deleting the only character leaves a blank, not an empty text.
        keys({RC_RED});
        EXPECT_EQ(text(), " ");
        keys({RC_EXIT});
        got = answers(MSG_UI_TEXT_ENTRY_ANSWER);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].p1, 1u);
    });
}

TEST_F(Dialogs, KeyboardLimitsAndEdits)
{
    start([&] {
        const char *twenty = "ABCDEFGHIJKLMNOPQRST";
        const char *forty = "ABCDEFGHIJKLMNOPQRSTABCDEFGHIJKLMNOPQRST";
        // The text keeps one character fewer than the maximum: 15 keeps 14, 30 is first lowered to
        // 27 and keeps 26, and 38 keeps 37.
        struct {
            uint8_t maximum;
            const char *text;
            size_t kept;
        } cases[] = {{15, twenty, 14}, {30, forty, 26}, {38, forty, 37}};
        for (const auto &c : cases) {
            osd_keyboard_open(200, 210, c.text, c.maximum, nullptr);
            EXPECT_EQ(text(), std::string(c.text, c.kept)) << int(c.maximum);
            keys({RC_EXIT});
            answers(MSG_UI_TEXT_ENTRY_ANSWER);
        }
        // The selector and control bytes are dropped.
        osd_keyboard_open(200, 210, "\x06 AB", 15, nullptr);
        EXPECT_EQ(text(), " AB");
        // Insert moves the rest right; at maximum - 2 it only blanks the character.
        keys({RC_RIGHT, RC_YELLOW});
        EXPECT_EQ(text(), "  AB");
        keys({RC_GREEN});
        EXPECT_EQ(text(), " AB");
        // Recall brings back the text as it was after the opening had filtered it, so the 0x06
        // does not return.
        keys({RC_RECALL});
        EXPECT_EQ(text(), " AB");
        keys({RC_EXIT});
        answers(MSG_UI_TEXT_ENTRY_ANSWER);
        osd_keyboard_open(200, 210, "ABCD", 6, nullptr); // 5 characters at most
        keys({RC_RIGHT, RC_RIGHT, RC_RIGHT});
        EXPECT_EQ(text(), "ABCD");
        // From the fourth character, right goes behind the text, as one more fits; the 5 then
        // appends J.
        keys({RC_RIGHT});
        keys({5});
        EXPECT_EQ(text(), "ABCDJ");
        // Right cannot move past the fifth character but still ends the tap, so the 5 starts again
        // at J and does not go on to K.
        keys({RC_RIGHT, 5});
        EXPECT_EQ(text(), "ABCDJ");
        // The text is full and the cursor stands on its last character, so the insert can only
        // blank it.
        keys({RC_YELLOW});
        EXPECT_EQ(text(), "ABCD ");
        keys({RC_EXIT});
    });
}

TEST_F(Dialogs, AspectChoicesWrapAndAreSavedAtOnce)
{
    start([&] {
        set_aspect_ratio(3);
        aspect_popup_open();
        ui_switch_screen(aspect_popup_handler, 0);
        EXPECT_EQ(aspect_popup_is_open(), 1);
        EXPECT_EQ(aspect_popup_choices(), 4);
        // Right from the last of the four choices wraps to 0, and the setting follows at the key
        // press, before OK.
        keys({RC_RIGHT});
        EXPECT_EQ(aspect_popup_choice(), 0);
        EXPECT_EQ(get_aspect_ratio(), 0);
        keys({RC_LEFT});
        EXPECT_EQ(get_aspect_ratio(), 3);
        keys({RC_OK});
        EXPECT_EQ(aspect_popup_is_open(), 0);
        // Unlike the other pop-ups here, this one closes to live TV and not to the opener.
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(br_region_chain_ptr->first, nullptr);
    });
}

// Lies outside the test because the notify hook is a lambda without captures. It holds string
// copies, so the texts can be compared after the pop-ups that drew them are gone.
std::vector<std::string> drawn_texts;

TEST_F(Dialogs, AspectNamesAndHelpTitlesAreInTheMenuLanguage)
{
    start([&] {
        ui_text_select_column(1); // German
        vela_text_drawn_notify = [](const Vela_Text_Drawn &d) { drawn_texts.push_back(d.text); };
        set_aspect_ratio(2);
        aspect_popup_open();
        ui_switch_screen(aspect_popup_handler, 0);
        keys({RC_RIGHT});
        keys({RC_OK});
        for (uint8_t mode : {HELP_MODE_MUSIC, HELP_MODE_PHOTOS}) {
            osd_help_popup_create(mode);
            osd_help_popup_draw();
            osd_help_popup_delete(1);
        }
        // The hook and the language are global, so both are put back before the checks.
        vela_text_drawn_notify = nullptr;
        ui_text_select_column(0);
        for (const char *text : {"Bildformat", "4:3 Voll", "16:9 Voll", "Musik Help", "Fotos Help"})
            EXPECT_NE(std::find(drawn_texts.begin(), drawn_texts.end(), text), drawn_texts.end())
                << text;
    });
}

TEST_F(Dialogs, HelpPopupPlacesByMode)
{
    start([&] {
        struct {
            uint8_t mode;
            int32_t y, h;
        } cases[] = {{HELP_MODE_PHOTOS, 185, 205},
                     {HELP_MODE_TIMESHIFT, 200, 105},
                     {HELP_MODE_MUSIC, 200, 180},
                     {HELP_MODE_DVR, 200, 130}};
        for (const auto &c : cases) {
            osd_help_popup_create(c.mode);
            Vela_Region *region = osd_help_popup_region();
            ASSERT_NE(region, nullptr);
            EXPECT_EQ(region->y, c.y) << int(c.mode);
            EXPECT_EQ(region->h, c.h) << int(c.mode);
            // While a help pop-up is open, creating one again or setting another mode must keep
            // the same region; the pointer is compared below.
            osd_help_popup_create(HELP_MODE_DVR);
            osd_help_popup_set_mode(HELP_MODE_DVR);
            EXPECT_EQ(osd_help_popup_region(), region);
            osd_help_popup_draw();
            osd_help_popup_delete(1);
            EXPECT_EQ(osd_help_popup_region(), nullptr);
        }
        EXPECT_EQ(br_region_chain_ptr->first, nullptr);
    });
}

// Needs a disk but no screen, so it builds its own machine instead of using the fixture.
TEST(RecordingFind, TheFirstRecordingThatASlotWritesWithItsName)
{
    sim::BoardConfig config;
    config.disk.master = sim::DiskConfig::Device::Ata;
    config.disk.new_sectors = 6'700'000;
    test::Machine machine(config);
    machine.time_limit = sim::HOUR;
    machine.run([] {
        test::start_empty_database();
        ASSERT_EQ(Ide_init(), 0);
        hdd_io_init();
        ASSERT_EQ(drv_fs_format(), 0);
        ASSERT_EQ(drv_fs_mount(), 0);
        uint16_t index = 0xFFFF;
        char name[RECORDING_NAME_MAX + 1] = {};
        EXPECT_EQ(osd_find_recording_file(&index, name), 0) << "an empty volume";
        auto *sector = static_cast<uint8_t *>(kernel::calloc(1, 512 + 32));
        // Moves the pointer up to a multiple of 32. The step is 1 to 32 bytes (remainder 8 gives
        // 24, remainder 0 gives 32), so the 32 spare bytes always leave 512 usable.
        sector += 32 - reinterpret_cast<uintptr_t>(sector) % 32;
        const std::string long_name(37, 'L');
        // The files take the indices 0 to 3 in this order, so the long name is 2 and Sport is 3.
        for (const char *recording : {"Film", "News", long_name.c_str(), "Sport"}) {
            pxf_file_handle *file = nullptr;
            ASSERT_GE(drv_fs_fopen(&file, 0xFFFF, recording, PXF_MODE_WRITE), 0);
            ASSERT_EQ(drv_fs_fwrite(file, 0, 1, sector, 1), 0);
            ASSERT_EQ(drv_fs_fclose(file), 0);
        }
        EXPECT_EQ(osd_find_recording_file(&index, name), 0) << "no slot writes";
        // Two slots write at once: slot 3 to Sport and slot 1 to the long name. The lower file
        // index is expected first, and Sport once slot 1 has stopped.
        record_file[3].state = 1;
        record_file[3].table_index = 3;
        record_file[1].state = 1;
        record_file[1].table_index = 2;
        ASSERT_EQ(osd_find_recording_file(&index, name), 1);
        EXPECT_EQ(index, 2u) << "the first on the volume, not of the slots";
        EXPECT_EQ(std::string(name), long_name);
        record_file[1].state = 0;
        ASSERT_EQ(osd_find_recording_file(&index, name), 1);
        EXPECT_EQ(index, 3u);
        EXPECT_STREQ(name, "Sport");
    });
}

} // namespace
