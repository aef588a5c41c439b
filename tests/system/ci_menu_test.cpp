// The CA menu screen on the whole firmware with the demo network's channels and the built-in module
// in the slot: the module's menu opened from the main menu, its pages, the PIN enquiry, the answers
// the module receives, and the ways back to the main menu.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/board/cam/cam_module.h"
#include "platform/board/cam/ci_slots.h"
#include "sim/screen.h"
#include "tests/support/scratch.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "ui/ci/ci_menu_screen.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/menu/init_list.h"
#include "ui/menu/main_menu.h"
#include "ui/vela/testing/plane_testing.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// Each test hands its steps to with_module, which boots the receiver on its own copy of the demo
// images and puts a module in slot 1. The steps then press keys and compare two sides: what the
// receiver shows, through ci_menu_view_state, and what the module received, through answers. The
// module's log keeps growing until clear_log, so a test clears it just before the key whose answer
// it compares.
class CiMenuScreen : public system_testing::DemoChannelsTest
{
protected:
    // Borrowed from the module that with_module moves into the slot, and null until then. The
    // steps use it only while that module is inserted.
    sim::CamApplication *module = nullptr;

    // The images are copied because the receiver runs on them as its own state. The module goes in
    // once the receiver is up, and the five seconds leave time for its sessions to open before the
    // first key.
    void with_module(sim::CamAppDescription description, const std::function<void()> &body)
    {
        test::TempDir state;
        for (const char *image : {"eeprom.bin", "flash.bin"})
            std::filesystem::copy_file(std::filesystem::path(DEMO_CHANNELS) / image,
                                       state.path() / image);
        test::in_fresh_process([&] {
            boot(state.path(), DEMO_NETWORK, [&] {
                sim::CamModule::Config config;
                config.application = description;
                auto inserted = std::make_unique<sim::CamModule>(machine->board.clock, config);
                // Taken before the move below, which leaves the unique_ptr empty.
                module = inserted->application();
                machine->board.ci->insert(1, std::move(inserted));
                sleep(5 * sim::SECOND);
                body();
            });
        });
    }

    /// From live TV: the main menu's Common Interface row, OK.
    void open_module_menu()
    {
        press("menu");
        // Rows of level 0 head a group and the others are counted within it. With heading, item,
        // item, heading, item, the last row is group 1, item 0.
        int group = -1, item = 0, want_group = -1, want_item = 0;
        for (int row = 0; main_menu_table[row].level != MAIN_MENU_LEVEL_END; ++row) {
            if (main_menu_table[row].level == 0) {
                ++group;
                item = 0;
                continue;
            }
            if (main_menu_table[row].id == WM_NO_CI_MODULE) {
                want_group = group;
                want_item = item;
            }
            ++item;
        }
        ASSERT_GE(want_group, 0);
        // The focus is read again after each press, and the bounds end the loops if it never
        // arrives.
        for (int i = 0; i < 4 && main_menu_focus_column() != 0; ++i)
            press("left");
        for (int i = 0; i < 2 * MAIN_MENU_GROUPS && main_menu_focused_group() != want_group; ++i)
            press(main_menu_focused_group() < want_group ? "down" : "up");
        press("right");
        for (int i = 0; i < MAIN_MENU_ROWS && main_menu_focused_item() != want_item; ++i)
            press(main_menu_focused_item() < want_item ? "down" : "up");
        press("ok");
        sleep(1 * sim::SECOND);
    }

    /// The module's MMI objects from the host.
    std::vector<Bytes> answers()
    {
        std::vector<Bytes> out;
        // Besides the 9F 88 tags this lets through a tag ending in 22, such as enter_menu, 9F 80
        // 22.
        for (const Bytes &apdu : module->apdus(true)) {
            if (apdu.size() >= 3 && apdu[0] == 0x9F && (apdu[1] == 0x88 || apdu[2] == 0x22))
                out.push_back(apdu);
        }
        return out;
    }

    std::string row_text(int index) const
    {
        // The rows lie in one block at a fixed stride, each ending in a zero byte. A view without
        // rows gives an empty string, but the index is not checked.
        const ci_menu_view view = ci_menu_view_state();
        return view.rows ? std::string(view.rows + index * CI_MENU_ROW_BYTES) : "";
    }

    void shot(const char *name)
    {
        sim::write_png(test::scratch_file(std::string(name) + ".png"),
                       machine->board.display.capture());
    }
};

TEST_F(CiMenuScreen, TheModulesMenuPagesByFourTheEnquiryHidesItsDigitsAndTheMenuKeyCloses)
{
    with_module({}, [&] {
        open_module_menu();
        ASSERT_EQ(ui_current_screen(), ci_mmi_menu_handler);
        ci_menu_view view = ci_menu_view_state();
        EXPECT_TRUE(view.open);
        EXPECT_EQ(view.item_count, 9);
        EXPECT_EQ(view.from, UI_STATE_MAIN_MENU);
        EXPECT_EQ(row_text(0), "Subscription status");
        shot("ci_menu_page1");
        // The title region at (101, 107) and the rows at (101, 255): the ground 17, the focus bar
        // 139 over the first row.
        EXPECT_EQ(vela_testing::plane_box(101, 107, 1, 1)[0], 17);
        // The samples are at y 267 and 297: the bar covers the first and has ended before the
        // second, 30 lines lower.
        EXPECT_EQ(vela_testing::plane_box(110, 255 + 10 + 2, 1, 1)[0], 139);
        EXPECT_EQ(vela_testing::plane_box(110, 255 + 40 + 2, 1, 1)[0], 17);
        // Items 1-4, 5-8, 9, and down on 9 goes round to 1.
        const std::vector<uint16_t> focus_after = {1, 2, 3, 4, 5, 6, 7, 8, 0};
        for (uint16_t expected : focus_after) {
            press("down");
            EXPECT_EQ(ci_menu_view_state().focus, expected);
            if (expected == 8)
                shot("ci_menu_page3");
        }
        // The PIN item: OK, a blind enquiry of 4.
        press("down");
        // Drops the objects sent while the menu was opened, as the whole list is compared next.
        module->clear_log();
        press("ok");
        sleep(1 * sim::SECOND);
        // menu_answ counts choices from 1: focus 1, the second item, is sent as 02.
        EXPECT_EQ(answers(), (std::vector<Bytes>{{0x9F, 0x88, 0x0B, 0x01, 0x02}}));
        view = ci_menu_view_state();
        ASSERT_TRUE(view.open);
        EXPECT_EQ(view.enquiry, 1);
        EXPECT_EQ(row_text(0), "????");
        press("1");
        EXPECT_EQ(row_text(0), "*???");
        // The fourth digit is held back, since it sends the answer without OK; the picture and the
        // cleared log must come before it.
        for (const char *digit : {"2", "3"})
            press(digit);
        shot("ci_menu_enquiry");
        module->clear_log();
        press("4");
        sleep(1 * sim::SECOND);
        // The module answers with its menu again.
        EXPECT_EQ(answers(),
                  (std::vector<Bytes>{{0x9F, 0x88, 0x08, 0x05, 0x01, '1', '2', '3', '4'}}));
        // The module's new menu replaces the enquiry, and the way back is still the main menu.
        EXPECT_EQ(ci_menu_view_state().enquiry, 0);
        EXPECT_EQ(ci_menu_view_state().from, UI_STATE_MAIN_MENU);
        // The menu key: back (menu_answ 0); the module closes the MMI and the main menu is back.
        module->clear_log();
        press("menu");
        sleep(2 * sim::SECOND);
        // Only the first object is compared here, so others may follow it.
        EXPECT_EQ(answers().front(), (Bytes{0x9F, 0x88, 0x0B, 0x01, 0x00}));
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
        EXPECT_FALSE(ci_menu_view_state().open);
        press("exit");
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

TEST_F(CiMenuScreen, ExitClosesTheMmiAndShowsTheMainMenu)
{
    with_module({}, [&] {
        open_module_menu();
        ASSERT_EQ(ui_current_screen(), ci_mmi_menu_handler);
        module->clear_log();
        press("exit");
        sleep(1 * sim::SECOND);
        // The whole list is compared: close_mmi goes alone, with no menu_answ before it.
        EXPECT_EQ(answers(), (std::vector<Bytes>{{0x9F, 0x88, 0x00, 0x01, 0x00}}));
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
        press("exit");
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

TEST_F(CiMenuScreen, ALongItemIsCutTo119CharactersAndAPulledModuleBringsTheMainMenuBack)
{
    sim::CamAppDescription description;
    description.mmi_items = {std::string(150, 'x'), "Second"};
    description.mmi_parts = 2;
    with_module(description, [&] {
        open_module_menu();
        ASSERT_EQ(ui_current_screen(), ci_mmi_menu_handler);
        EXPECT_EQ(ci_menu_view_state().item_count, 2);
        // The last 31 of the 150 characters are dropped, with no mark of the cut.
        EXPECT_EQ(row_text(0), std::string(119, 'x'));
        machine->board.ci->remove(1);
        sleep(2 * sim::SECOND);
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
        press("exit");
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

TEST_F(CiMenuScreen, NoMenuWithin10SecondsOfEnterMenuReinitialisesTheModule)
{
    sim::CamAppDescription description;
    description.no_menu_on_enter = true;
    with_module(description, [&] {
        open_module_menu();
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
        // With the second slept in open_module_menu this makes 13 seconds after OK, past the 10
        // second limit.
        sleep(12 * sim::SECOND);
        EXPECT_EQ(ui_current_screen(), main_menu_handler);
        // The module was initialised again: its sessions opened anew.
        size_t opened = 0;
        // Counts the module's open_session_request objects (tag 91) for the resource manager, 00
        // 01 00 41, whose bytes stand at 2 to 5. The size is tested before byte 5 is read.
        for (const sim::CamLogEntry &entry : module->log())
            opened += !entry.from_host && !entry.apdu && !entry.bytes.empty() &&
                      entry.bytes[0] == 0x91 && entry.bytes.size() >= 6 && entry.bytes[5] == 0x41 &&
                      entry.bytes[3] == 0x01;
        // The log is not cleared in this test, so the opening after insertion counts as one and
        // the initialisation after the timeout adds the second.
        EXPECT_GE(opened, 2u);
        press("exit");
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

} // namespace
