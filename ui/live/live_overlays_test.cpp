// Tests of the live-TV overlays without the rest of live TV: the focus rule, the front-panel
// text, the volume, the sleep timer, the banner's progress bar, the information and signal boxes.
#include <cstring>
#include <string>

#include "drv/common/msg/msg.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/testing/db_testing.h"
#include "mw/db/zapping.h"
#include "mw/power/power_timer.h"
#include "mw/si/dvb_charset.h"
#include "tests/support/machine.h"
#include "ui/framework/cursor_region.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/framework/ui.h"
#include "ui/live/banner.h"
#include "ui/live/info_box.h"
#include "ui/live/list_focus.h"
#include "ui/live/live.h"
#include "ui/live/live_zap.h"
#include "ui/live/option_popup.h"
#include "ui/live/volume.h"
#include "ui/vela/vela_screen.h"

namespace
{

// Checks the live-TV overlays by sending keys and idle calls and then reading back settings, shown
// flags, the current screen and the regions of the main chain. The first three tests call plain
// functions with tables of input and expected output. The others share a fixture that starts a
// simulated machine with an empty database and a main chain, and run their body inside it.
// Channels are added by the tests that need them, and the list view is built again after each such
// change.
TEST(ListMoveFocus, MovesByRowsAndPagesWithWrapAround)
{
    struct Case {
        uint16_t index, total;
        uint8_t page, key;
        uint16_t next;
        uint8_t redraw;
    } cases[] = {
        {11, 12, 5, RC_RIGHT, 1, 128},   // last page to the same row of the first
        {3, 12, 5, RC_LEFT, 11, 128},    // row 3 of the last page is past the end
        {7, 12, 5, RC_PAGE_UP, 11, 128}, // 12 is past the end
        {0, 4, 5, RC_UP, 3, 130},        // one page: the wrap redraws two rows
        {0, 1, 5, RC_DOWN, 0, 255},      // a single row never moves
        {0, 1, 5, RC_RIGHT, 0, 255},
        {0, 12, 5, RC_UP, 11, 128},   // a wrap up on several pages
        {11, 12, 5, RC_DOWN, 0, 128}, // and down
        {4, 12, 5, RC_DOWN, 5, 128},  // onto the first row of a page
        {6, 12, 5, RC_UP, 5, 130},
        {5, 12, 5, RC_UP, 4, 128},       // onto the last row of a page
        {2, 4, 5, RC_PAGE_DOWN, 2, 255}, // page keys on a single page
        {2, 12, 5, RC_CHANNEL_DOWN, 7, 128},
        {7, 12, 5, RC_CHANNEL_UP, 2, 128},
        {3, 12, 5, RC_OK, 3, 255},
    };
    for (const Case &c : cases) {
        // 0 is none of the three redraw codes, so a call that leaves it unwritten fails the check.
        uint8_t redraw = 0;
        EXPECT_EQ(list_move_focus(c.index, c.total, c.page, c.key, &redraw), c.next)
            << c.index << " of " << c.total << " key " << int(c.key);
        EXPECT_EQ(redraw, c.redraw) << c.index << " of " << c.total << " key " << int(c.key);
    }
}

// The width is the elapsed share of the event times 50. Times pack the day above bit 16, so one
// day is 65536 in the packed value but 1440 minutes, and a plain subtraction across midnight would
// go wrong.
TEST(BannerProgress, CountsMinutesAcrossMidnight)
{
    const auto at = [](uint32_t mjd, int hour, int minute) {
        return mjd << 16 | static_cast<uint32_t>(hour * 60 + minute);
    };
    // 30 of 60 minutes, with midnight between start and now.
    EXPECT_EQ(banner_progress_width(at(100, 23, 30), at(101, 0, 30), at(101, 0, 0)), 25);
    // Before the start the bar is empty, and after the end it stays full at 50.
    EXPECT_EQ(banner_progress_width(at(100, 23, 30), at(101, 0, 30), at(100, 23, 0)), 0);
    EXPECT_EQ(banner_progress_width(at(100, 23, 30), at(101, 0, 30), at(101, 1, 0)), 50);
    // 90 of 120 minutes make 37.5, which is cut to 37.
    EXPECT_EQ(banner_progress_width(at(100, 10, 0), at(100, 12, 0), at(100, 11, 30)), 37);
}

TEST(BannerEventText, FoldsSelectorsAndPairsAsTheGuideDoes)
{
    using namespace std::string_literals;
    struct Case {
        // A std::string, as some selectors contain a zero byte; the s suffix on those literals
        // keeps the bytes after it.
        std::string raw;
        const char *language;
        std::string drawn;
    };
    const Case cases[] = {
        {"News", nullptr, "News"},                          // no table named
        {"News", "eng", "\x06News"},                        // the language's table
        {"\x10\x00\x02Zpr\xE1vy"s, "cze", "\x06Zpr\xE1vy"}, // 8859-2 by three bytes
        {"\x10\x00\x05\xC0\xD1"s, "rus", "\x01\xC0\xD1"},   // 8859-5 by three bytes
        {"\x05Tv\xE5"s, "swe", "\x05Tv\xE5"},               // one-byte selector kept
        {"\x0B\xA1"s, "est", "\x0B\xA1"},                   // the last one-byte table
        {"\xCFZirafa", nullptr, "\x06\xAEirafa"},           // 6937 pair, default table
        {"K\xC8ustenk\xC8uche", "ger",
         "\x06K\xFC"
         "stenk\xFC"
         "che"},                  // 6937 pairs, German
        {"\x10\x00"s, "cze", ""}, // a cut selector
        {"", "cze", ""},
    };
    for (const Case &c : cases) {
        char out[64];
        // The length is passed along because the text may hold zero bytes, where a C string would
        // end.
        dvb_text_event_text(out, sizeof out, c.raw.data(), static_cast<int>(c.raw.size()),
                            c.language);
        EXPECT_EQ(std::string(out), c.drawn) << c.raw;
    }
    // Six bytes hold the table byte, four letters and the closing zero, so the text is cut but
    // still terminated.
    char small[6];
    dvb_text_event_text(small, sizeof small, "Tagesschau", 10, "ger");
    EXPECT_EQ(std::string(small), "\x06Tage");
}

// Fixture for the tests that need a database, a region chain and the UI ring.
class LiveOverlays : public test::MachineTest
{
protected:
    // Database, main chain and cursor region come up in this order before the body. A failed
    // ASSERT leaves the inner function at once, so the body does not run without a chain.
    void start(const std::function<void()> &body)
    {
        run([&] {
            test::start_empty_database();
            ASSERT_EQ(screen_testing::start_main_chain(), 0);
            cur_region_create();
            body();
        });
    }

    /// Channels 1..n on one transponder, the first current, the TV view built.
    void channels(int n)
    {
        // Names count from 1 but indexes from 0, so "Channel 1" is index 0, the one made current.
        // The view is built last, when all channels exist.
        for (int i = 0; i < n; ++i)
            test::add_channel("Channel " + std::to_string(i + 1));
        set_cur_ch_index(0);
        db_init_channel_list_view(0);
    }

    // The first region whose corner is exactly at (x, y), or null, which callers should assert
    // against before use.
    Vela_Region *region_at(int32_t x, int32_t y)
    {
        for (Vela_Region *r = br_region_chain_ptr->first; r; r = r->next)
            if (r->x == x && r->y == y)
                return r;
        return nullptr;
    }

    // Counts the chain's regions, so a test can compare before and after without knowing what else
    // is on it.
    int regions()
    {
        int n = 0;
        for (Vela_Region *r = br_region_chain_ptr->first; r; r = r->next)
            ++n;
        return n;
    }
};

TEST_F(LiveOverlays, FrontPanelTextByDisplayNumber)
{
    start([&] {
        // Four characters and the closing zero.
        char text[5];
        fp_channel_text(5, text);
        EXPECT_STREQ(text, "wwww"); // empty list view
        channels(3);
        struct {
            int number;
            const char *text;
        } cases[] = {{5, "wwww"}, {1, "CH01"}, {3, "CH03"}, {0xFFFF, "wwww"}};
        for (const auto &c : cases) {
            fp_channel_text(c.number, text);
            EXPECT_STREQ(text, c.text) << c.number;
        }
        // Adds 997 channels to the first three, so display numbers 1 to 1000 exist and 1001 is the
        // first one past the end.
        for (int i = 3; i < 1000; ++i)
            test::add_channel("More " + std::to_string(i));
        // The new channels have display numbers only after the view is built again.
        db_init_channel_list_view(0);
        for (const auto &c :
             {std::pair{5, "CH05"}, {100, "C100"}, {1000, "1000"}, {1001, "wwww"}}) {
            fp_channel_text(c.first, text);
            EXPECT_STREQ(text, c.second) << c.first;
        }
        set_cur_ch_index_temp(0xFFFF);
        fp_channel_text(5, text);
        EXPECT_STREQ(text, "wwww"); // no current channel
    });
}

TEST_F(LiveOverlays, VolumeStepsMuteAndTheBar)
{
    start([&] {
        channels(1);
        // A step is two levels, except that step 0 is level 1; LEFT then takes step 1 down to step
        // 0.
        set_volume(2); // step 1
        osd_volume_bar_process(VOLUME_DRAW, RC_LEFT);
        EXPECT_EQ(osd_get_volume_bar_shown(), 1);
        osd_volume_bar_process(VOLUME_DRAW, RC_VOLUME_DOWN); // at step 0: nothing
        // Key 255 stands for a tick without a key. The bar survives 74 of them and goes at the
        // 75th, which is also when the level is stored.
        for (int i = 0; i < 74; ++i)
            osd_volume_bar_process(VOLUME_DRAW, 255);
        EXPECT_EQ(get_volume(), 2); // stored only when the bar goes
        EXPECT_EQ(osd_get_volume_bar_shown(), 1);
        osd_volume_bar_process(VOLUME_DRAW, 255);
        EXPECT_EQ(osd_get_volume_bar_shown(), 0);
        EXPECT_EQ(get_volume(), 1); // step 0 is level 1, not silence

        // Mute at step 0 unmutes at level 2; the mute icon stays meanwhile.
        set_volume(2);
        osd_volume_bar_process(VOLUME_DRAW, RC_LEFT);
        osd_volume_bar_process(VOLUME_DRAW, RC_MUTE);
        EXPECT_EQ(get_mute_flag(), 1);
        EXPECT_EQ(get_volume(), 1); // stored at once while muted
        // Far more than the 75 ticks that close the bar otherwise: while muted it stays.
        for (int i = 0; i < 200; ++i)
            osd_volume_bar_process(VOLUME_DRAW, 255);
        EXPECT_EQ(osd_get_volume_bar_shown(), 1);
        osd_volume_bar_process(VOLUME_DRAW, RC_MUTE);
        EXPECT_EQ(get_mute_flag(), 0);
        // Lets the bar time out, since the level after unmuting is stored only then.
        for (int i = 0; i < 75; ++i)
            osd_volume_bar_process(VOLUME_DRAW, 255);
        EXPECT_EQ(get_volume(), 2);

        // Up at step 32 while muted only unmutes.
        set_volume(64);
        osd_volume_bar_process(VOLUME_MUTE_ONLY, RC_MUTE);
        EXPECT_EQ(get_mute_flag(), 1);
        // Step 32 is the top, so the key has no higher step to go to and the level is still 64
        // after the time-out.
        osd_volume_bar_process(VOLUME_DRAW, RC_VOLUME_UP);
        EXPECT_EQ(get_mute_flag(), 0);
        for (int i = 0; i < 75; ++i)
            osd_volume_bar_process(VOLUME_DRAW, 255);
        EXPECT_EQ(get_volume(), 64);
        EXPECT_EQ(volume_step_to_level(0), 1);
        EXPECT_EQ(volume_level_to_step(64), 32);
        EXPECT_EQ(volume_level_to_step(0), 0);
    });
}

TEST_F(LiveOverlays, VolumeOffsetPopUpShowsAndStoresTheOffset)
{
    start([&] {
        channels(1);
        // The stored value is the offset plus 7: 0 reads as - 7, 7 as + 0 and 15 as + 8.
        for (const auto &c : {std::pair{7, "+ 0"}, {0, "- 7"}, {15, "+ 8"}}) {
            char text[8];
            volume_offset_text(static_cast<uint8_t>(c.first), text);
            EXPECT_STREQ(text, c.second);
        }
        volume_offset_popup_open();
        // Opening the pop-up does not make its handler the current screen, so the test switches to
        // it before sending keys.
        ui_switch_screen(volume_offset_popup_handler, 0);
        EXPECT_EQ(osd_get_volume_offset_shown(), 1);
        screen_testing::keys({RC_RIGHT, RC_RIGHT, RC_OK});
        EXPECT_EQ(osd_get_volume_offset_shown(), 0);
        // Two steps right from the neutral 7.
        EXPECT_EQ(db_apply_channel_vol_offset(0), 9);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(osd_get_tv_refresh(), 1);

        // Opened from the option pop-up it returns there.
        set_option_menu_origin(1);
        // With the origin flag set, EXIT must lead back to the option pop-up and clear the flag,
        // so that it does not affect a later opening.
        volume_offset_popup_open();
        ui_switch_screen(volume_offset_popup_handler, 0);
        screen_testing::keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), option_popup_handler);
        EXPECT_EQ(get_option_menu_origin(), 0);
    });
}

TEST_F(LiveOverlays, SleepTimerStepsAndRounds)
{
    start([&] {
        // Set first because the pop-up returns to the screen it was opened from; unlike the volume
        // offset, opening it also switches to its handler.
        ui_switch_screen(livetv_handler, 0);
        sleep_timer_popup_open(br_region_chain_ptr, 200);
        EXPECT_EQ(ui_current_screen(), sleep_timer_popup_handler);
        EXPECT_EQ(sleep_timer_popup_minutes(), 0u);
        // Twelve presses climb by 15 minutes to 180, the highest value.
        for (uint32_t expected = 15; expected <= 180; expected += 15) {
            screen_testing::keys({RC_RIGHT});
            EXPECT_EQ(sleep_timer_popup_minutes(), expected);
        }
        // One more press wraps to 0, and LEFT from 0 wraps back to 180. SLEEP then steps forward
        // like RIGHT, again to 0.
        screen_testing::keys({RC_RIGHT});
        EXPECT_EQ(sleep_timer_popup_minutes(), 0u);
        screen_testing::keys({RC_LEFT});
        EXPECT_EQ(sleep_timer_popup_minutes(), 180u);
        screen_testing::keys({RC_SLEEP});
        EXPECT_EQ(sleep_timer_popup_minutes(), 0u);
        // The idle calls close it as OK does.
        for (int i = 0; i < 200; ++i)
            sleep_timer_popup_handler();
        EXPECT_EQ(ui_current_screen(), sleep_timer_popup_handler);
        // The 201st call without a key closes the pop-up, so the 200 before it must leave it open.
        sleep_timer_popup_handler();
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(osd_get_tv_refresh(), 1);
    });
}

TEST_F(LiveOverlays, SleepTimerRoundsARunningTimeAndStoresTheShownOne)
{
    start([&] {
        // The running time comes from the power timer manager, which this test therefore has to
        // start.
        ASSERT_EQ(pwrtmr_manager_init(), 0);
        ui_switch_screen(livetv_handler, 0);
        // From 37 the keys go to the neighbouring multiples of 15, 45 and 30, and not to 52 or 22.
        for (auto [key, expected] : {std::pair{RC_RIGHT, 45u}, {RC_LEFT, 30u}}) {
            zel_send_msg_to_power_timer_manager(0xA0001, 2, 0, 37, 0);
            // Gives the manager's task time to take the message before the pop-up reads the
            // running time.
            sleep(sim::SECOND);
            sleep_timer_popup_open(br_region_chain_ptr, 200);
            EXPECT_EQ(sleep_timer_popup_minutes(), 37u);
            screen_testing::keys({key});
            EXPECT_EQ(sleep_timer_popup_minutes(), expected);
            // EXIT stores the shown value too; the sleep after it again lets the manager take it.
            screen_testing::keys({RC_EXIT});
            sleep(sim::SECOND);
            // Start values that differ from the expected minutes, so a call that writes nothing
            // cannot pass.
            uint8_t hour = 0xFF, minute = 0;
            ASSERT_EQ(pwrtmr_get_sleep_time(&hour, &minute), 0);
            EXPECT_EQ(minute, expected);
        }
    });
}

TEST_F(LiveOverlays, InformationBoxHeightFollowsTheCaSystems)
{
    start([&] {
        test::add_channel("Free");
        // 0x1F has five bits set and 0x7F seven, one for each CA system.
        test::add_channel("Five", true, 346000, 0x1F);
        test::add_channel("Seven", true, 346000, 0x7F);
        struct {
            uint16_t channel;
            // No names give 7 rows of 30. Five names reach 10 rows, and seven stay at that limit,
            // so both boxes are 300 high. The bottom edge is at 350 in each case.
            int32_t y, h;
        } cases[] = {{0, 140, 210}, {1, 50, 300}, {2, 50, 300}};
        for (const auto &c : cases) {
            set_cur_ch_index(c.channel);
            db_init_channel_list_view(c.channel);
            info_box_draw(1, 0xFFFF);
            Vela_Region *box = nullptr;
            // Searched by x and depth, because y is one of the values under test.
            for (Vela_Region *r = br_region_chain_ptr->first; r; r = r->next)
                if (r->x == 400 && r->depth == 200)
                    box = r;
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->y, c.y) << c.channel;
            EXPECT_EQ(box->h, c.h) << c.channel;
            char names[12][20];
            EXPECT_EQ(info_box_ca_names(1, c.channel, names), c.channel == 0   ? 0
                                                              : c.channel == 1 ? 5
                                                                               : 7);
            // The box must go before the next round: an open one keeps its region, and with it the
            // height of the earlier channel.
            osd_info_box(INFO_BOX_HIDE, 0, 0xFFFF);
            EXPECT_EQ(osd_get_info_box_shown(), 0);
        }
        char names[12][20];
        // Bits 0 to 6 are set without a gap here, so names[6] is also table entry 6.
        info_box_ca_names(1, 2, names);
        EXPECT_STREQ(names[0], "Mediaguard");
        EXPECT_STREQ(names[6], "Cryptoworks");
    });
}

TEST_F(LiveOverlays, SignalBoxWithoutBarsAndASecondOpenRefused)
{
    start([&] {
        const int before = regions();
        osd_signal_box_open(br_region_chain_ptr, 101, 0, 0, 107, 300, 168);
        EXPECT_EQ(regions(), before + 1); // the frame alone
        // Empties the console, so that the next check sees the text of the second opening alone.
        take_console();
        osd_signal_box_open(br_region_chain_ptr, 101, 0, 0, 107, 300, 530);
        EXPECT_EQ(take_console(), "Signal_Box_Region is not NULL\n");
        // The refused call must leave the first box as it is and add nothing to the chain.
        EXPECT_EQ(regions(), before + 1);
        osd_signal_box_delete(br_region_chain_ptr);
        EXPECT_EQ(regions(), before);
        // Works again after the delete; with values other than 0 the box has four more regions
        // than the frame.
        osd_signal_box_open(br_region_chain_ptr, 101, 150, 50, 107, 300, 530);
        EXPECT_EQ(regions(), before + 5);
        EXPECT_EQ(osd_signal_box_last_y(), 300);
        osd_signal_box_delete(br_region_chain_ptr);
    });
}

TEST_F(LiveOverlays, OptionPopUpWrapsAndClosesOnWhite)
{
    start([&] {
        channels(1);
        ui_switch_screen(livetv_handler, 0);
        ASSERT_EQ(option_popup_open(RC_WHITE), 1);
        ui_switch_screen(option_popup_handler, 0);
        uint8_t codes[10];
        const int count = option_popup_items(codes);
        EXPECT_EQ(count, 7);
        Vela_Region *rows = region_at(425, 98);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->h, count * 30);
        const auto row_colour = [&](int row) { return rows->pixels[(30 * row + 1) * rows->w + 1]; };
        EXPECT_EQ(row_colour(0), 248);
        // UP from the first row wraps to the last; colour 248 marks the focused row and 254 the
        // others.
        screen_testing::keys({RC_UP});
        EXPECT_EQ(row_colour(0), 254);
        EXPECT_EQ(row_colour(count - 1), 248);
        screen_testing::keys({RC_WHITE});
        EXPECT_EQ(option_popup_is_shown(), 0);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(osd_get_tv_refresh(), 1);
    });
}

TEST_F(LiveOverlays, OverlayFlagsKeepOnlyBitZero)
{
    start([&] {
        // 3 and 2 differ only in bit 0, so the first reads back as 1 and the second as 0.
        osd_set_info_box_shown(3);
        EXPECT_EQ(osd_get_info_box_shown(), 1);
        osd_set_info_box_shown(2);
        EXPECT_EQ(osd_get_info_box_shown(), 0);
        EXPECT_EQ(osd_no_overlay_shown(), 1);
        // A single shown overlay is enough to turn the combined answer to 0.
        osd_set_popup_shown(1);
        EXPECT_EQ(osd_no_overlay_shown(), 0);
        osd_set_popup_shown(0);
        // The module pop-up alone is closed without a composition.
        osd_set_ca_message_shown(1);
        osd_clear_tv_overlays(0);
        EXPECT_EQ(osd_get_ca_message_shown(), 0);
    });
}

} // namespace
