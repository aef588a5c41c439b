// Tests of the live-TV screen: start-up, digit entry, the key path's special cases, the PIN
// answers, the TV/radio toggle and zapping.
#include <string>

#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/testing/db_testing.h"
#include "mw/db/zapping.h"
#include "tests/support/machine.h"
#include "ui/framework/cursor_region.h"
#include "ui/framework/popup.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/framework/ui.h"
#include "ui/guide/guide.h"
#include "ui/live/live.h"
#include "ui/live/live_zap.h"
#include "ui/setup/setup.h"
#include "ui/vela/vela_screen.h"

namespace
{

class LiveTv : public test::MachineTest
{
protected:
    /// `tv` TV channels, then `radio` radio channels; the first current; live TV started.
    void start(int tv, int radio, const std::function<void()> &body)
    {
        run([&] {
            test::start_empty_database();
            ASSERT_EQ(screen_testing::start_main_chain(), 0);
            cur_region_create();
            // The video decoder, which shows live TV's boot picture.
            decoder_memory video = mpeg_v_start_up_record();
            ASSERT_EQ(mpeg_v_init(&video), 0);
            for (int i = 0; i < tv; ++i)
                test::add_channel("TV " + std::to_string(i + 1));
            for (int i = 0; i < radio; ++i)
                test::add_channel("Radio " + std::to_string(i + 1), false);
            if (tv + radio > 0) {
                set_cur_ch_index(0);
                db_init_channel_list_view(0);
            }
            ui_switch_screen(livetv_handler, 0);
            ticks(5); // boot picture, first entry, upgrade prompt, first display
            screen_testing::drain();
            body();
        });
    }

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            ui_current_screen()();
    }

    void keys(std::initializer_list<uint8_t> codes) { screen_testing::keys(codes); }

    void post(uint32_t code, uint32_t p1, uint32_t p2 = 0)
    {
        const ui_msg message{code, p1, p2, 0, 0, 0};
        ui_ring_put(&message);
        ui_current_screen()();
    }
};

TEST_F(LiveTv, DigitsKeepTheLastFourAndConfirmAfterAPause)
{
    start(6, 0, [&] {
        keys({1, 2, 3, 4, 5});
        EXPECT_EQ(osd_get_digit_entry(), 1);
        EXPECT_EQ(livetv_digit_value(), 5u);
        EXPECT_EQ(osd_get_banner_shown(), 1);
        ticks(45);
        EXPECT_EQ(osd_get_digit_entry(), 1);
        ticks(1); // the OK it posts to itself is taken in the same call
        EXPECT_EQ(osd_get_digit_entry(), 0);
        EXPECT_EQ(get_cur_ch_index(), db_find_list_channel_by_number(5));
        EXPECT_EQ(get_cur_ch_index(), 4);
    });
}

TEST_F(LiveTv, ZeroThenOkLooksUpNumberZero)
{
    start(3, 0, [&] {
        keys({0, RC_OK});
        EXPECT_EQ(osd_get_digit_entry(), 0);
        EXPECT_EQ(get_cur_ch_index(), 0);
    });
}

TEST_F(LiveTv, RepeatRightAfterStartUpRepeatsKeyZero)
{
    start(3, 0, [&] {
        keys({RC_REPEAT});
        EXPECT_EQ(osd_get_digit_entry(), 1);
        EXPECT_EQ(livetv_digit_value(), 0u);
    });
}

TEST_F(LiveTv, OneExitThenADigitIsTheCommonInterfaceRestart)
{
    start(3, 0, [&] {
        keys({RC_EXIT, 1});
        EXPECT_EQ(osd_get_digit_entry(), 0); // consumed by the restart
        keys({RC_EXIT, RC_EXIT, 1});
        EXPECT_EQ(osd_get_digit_entry(), 1);
        EXPECT_EQ(livetv_digit_value(), 1u);
    });
}

TEST_F(LiveTv, PinRequestAsksAndAsksAgainAfterAWrongPin)
{
    start(3, 0, [&] {
        post(0x50e01, 1);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_PIN);
        EXPECT_EQ(ui_popup_context, 1);
        osd_popup_close();
        ui_switch_screen(livetv_handler, 0);
        post(MSG_UI_POPUP_ANSWER, OSD_ANSWER_NO);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_PIN);
        EXPECT_EQ(ui_popup_context, 1);
        osd_popup_close();
        ui_switch_screen(livetv_handler, 0);
        // A key that is not a channel key opens the PIN pop-up again.
        post(MSG_UI_POPUP_ANSWER, OSD_ANSWER_CANCEL, 5);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_PIN);
        EXPECT_EQ(ui_popup_context, 1);
        osd_popup_close();
        ui_switch_screen(livetv_handler, 0);
        // Up cancels the request and zaps on.
        post(MSG_UI_POPUP_ANSWER, OSD_ANSWER_CANCEL, RC_UP);
        EXPECT_EQ(ui_popup_context, 0);
        EXPECT_EQ(get_cur_ch_index(), 1);
    });
}

TEST_F(LiveTv, TvRadioKeyTwiceWithinTheGuardActsOnce)
{
    start(2, 2, [&] {
        ASSERT_TRUE(db_is_tv_channel(get_cur_ch_index()));
        keys({20});
        EXPECT_FALSE(db_is_tv_channel(get_cur_ch_index()));
        ticks(40);
        keys({20});
        EXPECT_FALSE(db_is_tv_channel(get_cur_ch_index()));
        ticks(5);
        keys({20});
        EXPECT_TRUE(db_is_tv_channel(get_cur_ch_index()));
        EXPECT_EQ(get_cur_ch_index(), 0); // the last TV channel
    });
}

TEST_F(LiveTv, QuickZapsPreviewEachChannel)
{
    start(12, 0, [&] {
        keys({RC_UP});
        EXPECT_EQ(get_cur_ch_index(), 1);
        for (uint16_t expected = 2; expected <= 11; ++expected) {
            ticks(4);
            keys({RC_UP});
            EXPECT_EQ(get_cur_ch_index(), expected);
        }
        ticks(20);
        EXPECT_EQ(get_cur_ch_index(), 11);
        keys({RC_UP});
        EXPECT_EQ(get_cur_ch_index(), 0); // wraps
    });
}

TEST_F(LiveTv, EmptyDatabaseAsksForTheMenu)
{
    start(0, 0, [&] {
        // The MENU key it posted to itself opens the first installation.
        EXPECT_EQ(ui_get_state(), 35);
        EXPECT_EQ(ui_current_screen(), language_setup_handler);
    });
}

TEST_F(LiveTv, OkOpensTheChannelList)
{
    start(3, 0, [&] {
        keys({RC_OK});
        EXPECT_EQ(ui_current_screen(), channel_color_key_real_action);
        EXPECT_EQ(osd_get_banner_shown(), 0);
    });
}

TEST_F(LiveTv, AColourKeyOpensTheChannelListAndKeepsTheChannelAsTheLastOne)
{
    start(3, 0, [&] {
        set_cur_ch_index(1);
        db_set_last_tv_ch(0);
        keys({RC_GREEN});
        EXPECT_EQ(ui_current_screen(), channel_color_key_real_action);
        EXPECT_EQ(db_get_last_tv_ch(), 1);
    });
}

TEST_F(LiveTv, GuideOpensTheProgrammeGuideOverAClearedScreen)
{
    start(3, 0, [&] {
        ASSERT_EQ(osd_get_banner_shown(), 1);
        keys({RC_GUIDE});
        EXPECT_EQ(ui_current_screen(), epg_handler);
        EXPECT_EQ(osd_get_banner_shown(), 0);
    });
}

} // namespace
