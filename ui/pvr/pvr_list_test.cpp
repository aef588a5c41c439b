// Tests of the recorded-file list on recordings of the board's disk: the table, its order and
// pages, the texts it draws, and the keys that play, delete, lock, rename and stop.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/settings.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/pxf/pxf.h"
#include "ui/framework/keyboard.h"
#include "ui/framework/popup.h"
#include "ui/framework/popup_list.h"
#include "ui/media/media.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/pvr_list.h"
#include "ui/pvr/pvr_text.h"
#include "ui/pvr/testing/disk_testing.h"

namespace
{

constexpr uint32_t MJD_2026_03_02 = 61101;

class RecordedList : public pvr_testing::DiskScreenTest
{
protected:
    void start_list(const std::function<void()> &body)
    {
        start([&] {
            qid_dvr_manager = msgQCreate(32, sizeof(manager_msg), WaitOrder::Fifo);
            dvr_slots_init();
            body();
        });
    }

    /// A recording of `seconds` from hour:minute of the day; its table index.
    static uint16_t add(const char *name, uint32_t seconds = 600, int hour = 20, int minute = 0,
                        uint32_t mjd = MJD_2026_03_02)
    {
        pxf_file_handle *file = nullptr;
        EXPECT_GE(drv_fs_fopen(&file, 0xFFFF, name, PXF_MODE_WRITE), 0);
        const uint16_t index = drv_fs_get_file_table_index(file->file_index);
        EXPECT_EQ(drv_fs_fclose(file), 0);
        file_fast_info[index].start_mjd = mjd;
        file_fast_info[index].start_time = uint32_t(hour) << 16 | uint32_t(minute);
        file_fast_info[index].duration_ms = seconds * 1000;
        return index;
    }
    static void add_many(int count)
    {
        for (int i = 0; i < count; ++i)
            add(("rec " + std::to_string(i)).c_str(), 600 + i);
    }

    static void open_list() { open(WM_PVR_LIST, pvr_list_handler); }

    /// The file index of the focused row, -1 without a focus.
    static int focused_file()
    {
        const pvr_file_entry *entry = pvr_list_focused();
        return entry ? entry->file_index : -1;
    }
    static std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < pvr_list.file_count; ++i)
            out.push_back(pvr_file_table[i].name);
        return out;
    }

    static std::vector<manager_msg> requests()
    {
        std::vector<manager_msg> out;
        manager_msg m;
        while (os_receive_msg(qid_dvr_manager, &m, sizeof m, 0) == sizeof m)
            out.push_back(m);
        return out;
    }

    static void pin(int value)
    {
        keys({uint8_t(value / 1000 % 10), uint8_t(value / 100 % 10), uint8_t(value / 10 % 10),
              uint8_t(value % 10)});
    }
    static void answer(uint32_t p1)
    {
        const ui_msg message{MSG_UI_POPUP_ANSWER, p1, 0, 0, 0, 0};
        osd_popup_close();
        ui_ring_put(&message);
        pump();
    }
    /// Chooses `row` in the option list of a colour key.
    static void choose(uint8_t key, uint32_t row)
    {
        keys({key});
        ASSERT_EQ(ui_current_screen(), popup_list_handler);
        const ui_msg message{MSG_UI_POPUP_LIST_ANSWER, POPUP_LIST_CHOSEN, row, 0, 0, 0};
        ui_switch_screen(help_pop_process_function_ptr(), 0);
        ui_ring_put(&message);
        pump();
    }

    /// Slot 0 records the recording `index`.
    static void record_into(uint16_t index, uint16_t minutes = 30)
    {
        dvr_set_record_file_index(0, index);
        dvr_set_record_kind(0, REC_KIND_USER);
        dvr_set_record_duration(0, minutes);
        dvr_set_record_state(0, 1);
    }
};

// ---- Texts

TEST(RecordedListTexts, SizesRemainingSpaceAndDates)
{
    struct size_case {
        uint32_t sectors;
        const char *text;
    };
    for (const size_case &c :
         {size_case{3'000'000, "File size  : 1.50 GB"},
          size_case{2'012'000, "File size  : 1.00 GB"}, size_case{1999, "File size  : 1 MB"},
          size_case{1'998'000, "File size  : 1022 MB"},
          size_case{2'022'000, "File size  : 1.01 GB"},
          size_case{2'300'000, "File size  : 1.14 GB"}}) {
        char text[80];
        pvr_list_file_size_text(c.sectors, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.sectors;
    }
    char text[80];
    pvr_list_remain_text(1234567, text, sizeof text);
    EXPECT_STREQ(text, "DVR Remain : 1,234 GB");
    pvr_list_remain_text(999, text, sizeof text);
    EXPECT_STREQ(text, "DVR Remain : 999 MB");

    pvr_file_entry entry{};
    entry.start_date = MJD_2026_03_02;
    entry.start_time = 23u << 16 | 30;
    entry.duration = 3600;
    pvr_list_date_text(entry, text, sizeof text);
    EXPECT_STREQ(text, "[Mar/02/2026, 23:30 - 00:30]");
    entry.start_date = 0;
    entry.duration = 30;
    pvr_list_date_text(entry, text, sizeof text);
    EXPECT_STREQ(text, "[___/__/__, 00:00 - 00:01]");
}

TEST(RecordedListTexts, AComposedLineTakesTheSelectorOfItsFirstText)
{
    const std::pair<std::string, std::string> cases[] = {
        {"[\x06"
         "B\xF8"
         "e/02/2026]",
         "\x06[B\xF8"
         "e/02/2026]"},
        {"\x06Voln\xE9 : 76 GB", "\x06Voln\xE9 : 76 GB"},
        {"42 Hodina 32 \x06Min\xFAta", "\x06"
                                       "42 Hodina 32 Min\xFAta"},
        {"CH 1. \x10", "CH 1. "},
        {"CH 1. \x05Name \x06x", "\x05"
                                 "CH 1. Name x"},
        {"plain", "plain"},
        {"", ""}};
    for (const auto &[in, out] : cases) {
        char text[64] = {};
        std::memcpy(text, in.data(), in.size());
        pvr_text_selector_first(text);
        EXPECT_EQ(std::string(text, out.size()), out) << testing::PrintToString(in);
        EXPECT_EQ(text[out.size()], 0);
    }
}

// ---- The table

TEST_F(RecordedList, AnEmptyDiskHasNoFocusAndBlankRows)
{
    start_list([&] {
        open_list();
        EXPECT_EQ(pvr_list.focus_row, PVR_LIST_NO_FOCUS);
        for (int r = 0; r < PVR_LIST_PAGE_ROWS; ++r) {
            EXPECT_EQ(title(r), " ");
            EXPECT_EQ(init_list_object->rows[r]->skip, 1u);
        }
        keys({RC_DOWN, RC_GREEN, RC_OK});
        EXPECT_EQ(ui_current_screen(), pvr_list_handler);
        EXPECT_FALSE(popup_open()) << "green on an empty list does nothing";
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

TEST_F(RecordedList, PagesWrapBothWays)
{
    struct page_case {
        int count;
        std::vector<uint8_t> keys;
        uint32_t page_start;
        uint8_t rows, focus;
    };
    const page_case cases[] = {
        {16, {RC_RIGHT}, 8, 8, 0},
        {16, {RC_RIGHT, RC_RIGHT}, 0, 8, 0},
        {16, {RC_LEFT}, 8, 8, 0},
        {17, {RC_LEFT}, 16, 1, 0},
        {17, {RC_UP}, 16, 1, 0},
        {16, {RC_UP}, 8, 8, 7},
        {16, {RC_DOWN, RC_DOWN, RC_DOWN, RC_DOWN, RC_DOWN, RC_DOWN, RC_DOWN, RC_DOWN}, 8, 8, 0},
    };
    for (const page_case &c : cases) {
        test::in_fresh_process([&] {
            start_list([&] {
                add_many(c.count);
                open_list();
                for (uint8_t key : c.keys)
                    keys({key});
                EXPECT_EQ(pvr_list.page_start, c.page_start) << c.count;
                EXPECT_EQ(pvr_list.rows_on_page, c.rows) << c.count;
                EXPECT_EQ(pvr_list.focus_row, c.focus) << c.count;
                EXPECT_EQ(shown(0), std::to_string(c.page_start + 1));
            });
        });
    }
}

TEST_F(RecordedList, AToZFoldsTheFirstLetterOnlyAndTheOrderIsKept)
{
    start_list([&] {
        add("bob");
        add("Bob");
        add("Anna");
        add("bOB");
        add("alpha");
        open_list();
        choose(RC_YELLOW, PVR_SORT_NAME);
        // Capitals after the first letter sort first; "Bob" and "bob" are equals.
        const std::vector<std::string> sorted = names();
        ASSERT_EQ(sorted.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(sorted.begin(), sorted.begin() + 3),
                  (std::vector<std::string>{"alpha", "Anna", "bOB"}));
        EXPECT_THAT(std::vector<std::string>(sorted.begin() + 3, sorted.end()),
                    testing::UnorderedElementsAre("Bob", "bob"));
        EXPECT_EQ(get_pvr_list_option(), PVR_SORT_NAME);
        keys({RC_EXIT});
        open_list();
        EXPECT_EQ(pvr_list_sort_order(), PVR_SORT_NAME) << "the order is read back at opening";
    });
}

TEST_F(RecordedList, ANewSortKeepsTheFocusedRecordingTheFirstOfEquals)
{
    start_list([&] {
        for (int i = 0; i < 10; ++i)
            add(("r" + std::to_string(i)).c_str(), 1000 - i * 10, 10, i);
        add("twin a", 5, 9, 0);
        add("twin b", 5, 9, 0);
        open_list();
        keys({RC_RIGHT, RC_DOWN});
        ASSERT_EQ(focused_file(), 9);
        choose(RC_YELLOW, PVR_SORT_SIZE);
        EXPECT_EQ(focused_file(), 9);
        EXPECT_EQ(pvr_list_focused_index(), 2u) << "third shortest";
        keys({RC_DOWN});
        EXPECT_EQ(focused_file(), 8);
        // Back to the order of the volume, with the second twin focused: the first one takes it.
        choose(RC_YELLOW, PVR_SORT_DATE);
        while (focused_file() != 11)
            keys({RC_DOWN});
        choose(RC_YELLOW, PVR_SORT_SIZE);
        EXPECT_EQ(focused_file(), 10);
    });
}

// ---- Deleting

TEST_F(RecordedList, MarkedRecordingsAreDeletedFromTheHighestIndex)
{
    start_list([&] {
        add_many(9);
        open_list();
        choose(RC_BLUE, PVR_EDIT_DELETE);
        ASSERT_EQ(pvr_list.delete_mode, 1);
        for (int target : {2, 5, 7}) {
            while (focused_file() != target)
                keys({RC_DOWN});
            keys({RC_OK});
        }
        machine->take_console();
        keys({RC_EXIT});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO);
        answer(OSD_ANSWER_YES);
        const std::string console = machine->take_console();
        const size_t seven = console.find("table_index 7, temp_i 7\n");
        const size_t five = console.find("table_index 5, temp_i 5\n");
        const size_t two = console.find("table_index 2, temp_i 2\n");
        ASSERT_NE(seven, std::string::npos) << console;
        EXPECT_LT(seven, five);
        EXPECT_LT(five, two);
        EXPECT_THAT(console, testing::HasSubstr("main_header->fat[7].file_index "));
        EXPECT_EQ(names(),
                  (std::vector<std::string>{"rec 0", "rec 1", "rec 3", "rec 4", "rec 6", "rec 8"}));
        EXPECT_EQ(pvr_list.delete_mode, 0);
    });
}

TEST_F(RecordedList, DeletingRowZeroOfPageTwoFocusesTheLastRowOfPageOne)
{
    start_list([&] {
        add_many(10);
        open_list();
        keys({RC_RIGHT});
        ASSERT_EQ(pvr_list.page_start, 8u);
        keys({RC_GREEN});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO);
        answer(OSD_ANSWER_YES);
        EXPECT_EQ(pvr_list.file_count, 9u);
        EXPECT_EQ(pvr_list.page_start, 0u);
        EXPECT_EQ(pvr_list.focus_row, 7);
        EXPECT_EQ(ui_current_screen(), pvr_list_handler);
    });
}

TEST_F(RecordedList, ExitInDeleteModeAsksOnlyWithAMarkAndNoClearsThem)
{
    start_list([&] {
        add_many(3);
        open_list();
        choose(RC_BLUE, PVR_EDIT_DELETE);
        keys({RC_EXIT});
        EXPECT_FALSE(popup_open());
        EXPECT_EQ(pvr_list.delete_mode, 0);
        choose(RC_BLUE, PVR_EDIT_DELETE);
        keys({RC_OK, RC_EXIT});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO);
        answer(OSD_ANSWER_NO);
        EXPECT_EQ(pvr_list.delete_mode, 0);
        EXPECT_EQ(pvr_file_table[0].delete_mark, 0);
        EXPECT_EQ(pvr_list.file_count, 3u);
    });
}

TEST_F(RecordedList, ARecordingBeingWrittenIsNotDeleted)
{
    start_list([&] {
        add_many(2);
        record_into(1);
        open_list();
        keys({RC_DOWN});
        ASSERT_EQ(focused_file(), 1);
        keys({RC_GREEN});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_ICON_MESSAGE) << "pop-up 13";
        EXPECT_EQ(pvr_list.delete_mode, 0);
        osd_popup_close();
        // Marked in delete mode it is passed over.
        choose(RC_BLUE, PVR_EDIT_DELETE);
        keys({RC_UP, RC_OK, RC_OK, RC_EXIT});
        answer(OSD_ANSWER_YES);
        EXPECT_EQ(pvr_list.file_count, 1u);
        EXPECT_STREQ(pvr_file_table[0].name, "rec 1");
    });
}

TEST_F(RecordedList, ALockedRecordingAmongTheDeletedAsksThePin)
{
    start_list([&] {
        add_many(2);
        ASSERT_EQ(drv_fs_set_lock_info(1, 1), 0);
        open_list();
        keys({RC_DOWN, RC_GREEN});
        answer(OSD_ANSWER_YES);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_PIN);
        pin(1234);
        EXPECT_EQ(pvr_list.file_count, 2u) << "a wrong PIN deletes nothing";
        keys({RC_GREEN});
        answer(OSD_ANSWER_YES);
        pin(0);
        EXPECT_EQ(pvr_list.file_count, 1u);
    });
}

// ---- Locks and plays

TEST_F(RecordedList, LockModeAsksThePinAndSavesOnlyOnYes)
{
    start_list([&] {
        add_many(3);
        set_channel_lock(0);
        open_list();
        choose(RC_BLUE, PVR_EDIT_LOCK);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_PIN) << "whatever Channel Lock";
        pin(0);
        ASSERT_EQ(pvr_list.lock_mode, 1);
        keys({RC_OK});
        keys({RC_EXIT});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO);
        answer(OSD_ANSWER_NO);
        uint8_t lock = 9;
        ASSERT_EQ(drv_fs_get_lock_info(0, &lock), 0);
        EXPECT_EQ(lock, 0) << "No drops every toggle";
        EXPECT_EQ(pvr_file_table[0].lock, 0);

        choose(RC_BLUE, PVR_EDIT_LOCK);
        pin(0);
        const int toggled = focused_file();
        keys({RC_OK, RC_EXIT});
        answer(OSD_ANSWER_YES);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE) << "Saving Information";
        ASSERT_EQ(drv_fs_get_lock_info(uint16_t(toggled), &lock), 0);
        EXPECT_EQ(lock, 1);
    });
}

TEST_F(RecordedList, ALockedRecordingPlaysOnlyAfterThePin)
{
    for (const uint8_t key : {uint8_t(RC_OK), uint8_t(RC_PLAY), uint8_t(RC_WHITE)}) {
        test::in_fresh_process([&] {
            start_list([&] {
                add_many(2);
                ASSERT_EQ(drv_fs_set_lock_info(1, 1), 0);
                set_channel_lock(0);
                open_list();
                keys({RC_DOWN, key});
                EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_PIN) << int(key);
                pin(1111);
                EXPECT_TRUE(requests().empty()) << "a wrong PIN sends nothing";
                keys({key});
                pin(0);
                const std::vector<manager_msg> sent = requests();
                ASSERT_EQ(sent.size(), 1u) << int(key);
                EXPECT_EQ(sent[0].code, uint32_t(MSG_DVR_PLAY_START));
                EXPECT_EQ(sent[0].p1, 1u);
                EXPECT_EQ(sent[0].p3, 0u);
                EXPECT_EQ(ui_current_screen(), pvr_play_handler);
            });
        });
    }
}

TEST_F(RecordedList, WhiteResumesFromTheLastPosition)
{
    start_list([&] {
        add_many(1);
        open_list();
        pvr_list.last_play_minutes = 3;
        pvr_list.focused_duration = 10;
        keys({RC_WHITE});
        const std::vector<manager_msg> sent = requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, uint32_t(MSG_DVR_PLAY_START));
        EXPECT_EQ(sent[0].p3, 1u);
    });
}

// ---- Rename, stop, menu, option lists

TEST_F(RecordedList, ARenameReachesTheVolumeAndKeepsItsPlace)
{
    start_list([&] {
        add("alpha");
        add("beta");
        open_list();
        choose(RC_YELLOW, PVR_SORT_NAME);
        choose(RC_BLUE, PVR_EDIT_RENAME);
        keys({RC_OK});
        ASSERT_EQ(ui_current_screen(), osd_keyboard_handler);
        keys({RC_RED, 3, RC_OK});
        ASSERT_EQ(ui_current_screen(), pvr_list_handler);
        char typed[48] = {};
        osd_keyboard_get_text(typed, sizeof typed);
        const std::string renamed = typed + 2;
        ASSERT_NE(renamed, "alpha");
        // Folded, its first letter comes after the other's: a new sort would move it.
        ASSERT_GT(renamed[0] & ~0x20, 'B');
        EXPECT_EQ(title(0), renamed) << "in place until the next sort";
        EXPECT_EQ(names(), (std::vector<std::string>{renamed, "beta"}));
        char name[40] = {};
        ASSERT_EQ(drv_fs_get_file_info(0, name, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(std::string(name), renamed);
        EXPECT_EQ(pvr_list.rename_mode, 1);
        keys({RC_EXIT});
        EXPECT_EQ(pvr_list.rename_mode, 0);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE) << "Saving Information";
    });
}

TEST_F(RecordedList, StopAsksForARunningRecordingOnly)
{
    start_list([&] {
        add_many(2);
        record_into(1);
        open_list();
        machine->take_console();
        keys({RC_STOP});
        EXPECT_THAT(machine->take_console(),
                    testing::HasSubstr("Error, this file is not recording!!\n"));
        EXPECT_FALSE(popup_open());
        keys({RC_DOWN, RC_STOP});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO);
        answer(OSD_ANSWER_YES);
        const std::vector<manager_msg> sent = requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, uint32_t(MSG_DVR_REC_STOP));
        EXPECT_EQ(sent[0].p1, 0u);
        keys({RC_MENU});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_ICON_MESSAGE) << "pop-up 12 while recording";
    });
}

TEST_F(RecordedList, TheOptionListsStepToTheirNeighbours)
{
    start_list([&] {
        add_many(1);
        open_list();
        keys({RC_RED});
        ASSERT_EQ(ui_current_screen(), popup_list_handler);
        keys({RC_LEFT});
        EXPECT_EQ(ui_current_screen(), popup_list_handler);
        EXPECT_EQ(pvr_list.current_tab, PVR_OPTION_EDIT) << "left from Mode opens Edit";
        keys({RC_RIGHT});
        EXPECT_EQ(pvr_list.current_tab, PVR_OPTION_MODE) << "right from Edit opens Mode";
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), pvr_list_handler);
        choose(RC_RED, 2);
        EXPECT_EQ(media_list_get_type(), 2) << "Photos opens the photo album";
        EXPECT_EQ(ui_current_screen(), pho_abm_handler);
        keys({RC_EXIT});
        EXPECT_NE(ui_current_screen(), pho_abm_handler);
        open_list();
        choose(RC_RED, 1);
        EXPECT_EQ(media_list_get_type(), 1) << "Music opens the MP3 browser";
        EXPECT_EQ(ui_current_screen(), mp3_list_handler);
    });
}

TEST_F(RecordedList, ARecordingStartedMeanwhileAppearsWithinASecond)
{
    start_list([&] {
        add_many(1);
        open_list();
        add("new one");
        for (int pass = 0; pass < 50; ++pass)
            ui_current_screen()();
        EXPECT_EQ(pvr_list.file_count, 2u);
        EXPECT_EQ(title(1), "new one");
    });
}

} // namespace
