// The channel list on the whole firmware, on the receiver set up with the demo network's channels
// (sim/demo): OK in live TV opens it, its rows and boxes as FreeType renders their texts; a
// favourite chosen with white's "FAV Selection" and saved with Yes is in green's "FAV 1" after a
// power cycle.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mw/db/edit.h"
#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/db/zapping.h"
#include "platform/board/front/front_keys.h"
#include "platform/kernel/kernel.h"
#include "sim/network.h"
#include "system/stbmain.h"
#include "tests/support/machine.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "tests/system/testing/screen_testing.h"
#include "tests/system/testing/text_testing.h"
#include "ui/chlist/chlist_internal.h"
#include "ui/chlist/chlist_text.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/popup.h"
#include "ui/framework/popup_list.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/vela/testing/freetype_testing.h"
#include "ui/vela/vela_text.h"

namespace
{

using system_testing::pixels_of;
using system_testing::region_at;
using system_testing::rendered;

/// The pixels of columns [x0, x1) of a picture `w` wide.
std::vector<uint8_t> columns(const std::vector<uint8_t> &picture, int w, int x0, int x1)
{
    std::vector<uint8_t> out;
    for (size_t row = 0; row + size_t(w) <= picture.size(); row += size_t(w))
        out.insert(out.end(), picture.begin() + long(row) + x0, picture.begin() + long(row) + x1);
    return out;
}

std::string first_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int w)
{
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "at " + std::to_string(i % size_t(w)) + "," + std::to_string(i / size_t(w)) +
                   ": " + std::to_string(a[i]) + " not " + std::to_string(b[i]);
    return "none";
}

class ChannelListOnTheDemoChannels : public system_testing::DemoChannelsTest
{
protected:
    void boot(const std::filesystem::path &state, const std::function<void()> &body)
    {
        DemoChannelsTest::boot(state, DEMO_NETWORK, body);
    }

    /// Row `row` of the list: the name column and the number column against FreeType.
    void expect_row(int row, uint16_t channel, bool focused)
    {
        const uint8_t ground = focused ? 248 : 254, text = focused ? 252 : 70;
        const int32_t top = 191 + 24 * row;
        // Left of the lock and scrambled icons (from x 390).
        const auto shown = columns(pixels_of(region_at(145, top, 469, 24)), 469, 0, 380);
        const auto expected = columns(
            rendered(469, 24, ground, {{25, 1, db_get_channel_name(channel), text}}), 469, 0, 380);
        EXPECT_TRUE(shown == expected)
            << "name of row " << row << " " << first_difference(shown, expected, 380) << " "
            << testing::PrintToString(std::string(db_get_channel_name(channel)));
        const std::string number = std::to_string(db_get_channel_number(channel));
        EXPECT_TRUE(pixels_of(region_at(93, top, 50, 24)) ==
                    rendered(50, 24, ground,
                             {{(50 - dvb_text_get_width(number.c_str())) / 2, 1, number, text}}))
            << "number of row " << row;
    }
};

TEST_F(ChannelListOnTheDemoChannels, OkOpensItAndAFavouriteSavedWithYesOutlivesAPowerCycle)
{
    test::TempDir state;
    for (const char *image : {"eeprom.bin", "flash.bin"})
        std::filesystem::copy_file(std::filesystem::path(DEMO_CHANNELS) / image,
                                   state.path() / image);
    test::in_fresh_process([&] {
        boot(state.path(), [&] {
            press("ok");
            ASSERT_EQ(ui_current_screen(), channel_color_key_real_action);
            const uint8_t focus = chlist_focus();
            ASSERT_NE(focus, CHLIST_NO_FOCUS);
            ASSERT_GT(chlist_page.list_fill_count, 1);
            const uint16_t chosen = chlist_row_channel(focus);
            EXPECT_EQ(chosen, get_cur_ch_index());
            for (int row = 0; row < chlist_page.list_fill_count; ++row)
                expect_row(row, chlist_row_channel(uint8_t(row)), row == focus);
            // The frame's top border and the Mode box: "Mode" and the kind of the list.
            EXPECT_TRUE(columns(pixels_of(region_at(89, 146, 542, 4)), 542, 4, 538) ==
                        std::vector<uint8_t>(534 * 4, 42))
                << "top border";
            const bool tv = db_is_tv_channel(chosen);
            const auto box = pixels_of(region_at(123, 59, 132, 40));
            const auto expected_box =
                rendered(132, 40, 254,
                         {{2, 0, chlist_text(CTEXT_MODE), 70},
                          {2, 20, chlist_text(tv ? CTEXT_TV : CTEXT_RADIO), 100}});
            EXPECT_TRUE(box == expected_box)
                << "Mode box " << first_difference(box, expected_box, 132) << " "
                << testing::PrintToString(std::string(chlist_text(CTEXT_MODE)));

            // White, "FAV Selection", OK on the focused channel, exit, Yes.
            press("white");
            ASSERT_EQ(ui_current_screen(), popup_list_handler);
            ASSERT_EQ(popup_list_focus(), 0);
            ASSERT_STREQ(popup_list.text[0], chlist_text(CTEXT_FAV_SELECTION));
            press("ok");
            ASSERT_EQ(chlist_edit_active(), CHLIST_EDITING);
            ASSERT_EQ(chlist_edit_index(), CHLIST_FN_FAV);
            press("ok");
            EXPECT_EQ(db_get_channel_fav_mask(chosen) & 1, 1);
            press("exit");
            ASSERT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO);
            press("left"); // "Yes"
            press("ok");
            ASSERT_TRUE(wait_for([] { return chlist_edit_active() == 0; }));
            sleep(3 * sim::SECOND);
        });
    });
    test::in_fresh_process([&] {
        boot(state.path(), [&] {
            // Boot 1 saved the channel it chose as current.
            const uint16_t chosen = get_cur_ch_index();
            press("ok");
            ASSERT_EQ(ui_current_screen(), channel_color_key_real_action);
            press("green");
            ASSERT_EQ(ui_current_screen(), popup_list_handler);
            press("down"); // "FAV 1"
            press("ok");
            ASSERT_TRUE(wait_for([] { return UI_global_display_mode.fav == 1; }));
            EXPECT_EQ(chlist_page.list_fill_count, 1);
            EXPECT_EQ(chlist_row_channel(0), chosen);
            expect_row(0, chosen, chlist_focus() == 0);
        });
    });
}

} // namespace
