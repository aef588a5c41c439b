// The running-recording screens on the whole firmware with the demo network's channels: REC on
// Lantern One during the news names the recording News-001 and shows the REC icon; STOP opens
// "REC Information" (rows and legend against FreeType), pause ticks its box and continue clears it;
// the instant banner shortens the recording, which then ends at the new duration; a second
// recording and a reservation on other transponders make REC on a third open "REC Overlap
// Control", whose left key and Save let the request record shorter.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/pxf/pxf.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/rec_timer/rec_timer_msg.h"
#include "mw/time/time_manager.h"
#include "platform/kernel/kernel.h"
#include "sim/network.h"
#include "system/stbmain.h"
#include "tests/support/machine.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "tests/system/testing/screen_testing.h"
#include "tests/system/testing/text_testing.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_text.h"
#include "ui/live/live.h"
#include "ui/live/osd_flags.h"
#include "ui/pvr/instant_rec.h"
#include "ui/pvr/mini_menu.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/rec_banner.h"
#include "ui/vela/vela_text.h"

namespace
{

using system_testing::pixels_of;
using system_testing::region_at;

constexpr uint16_t LANTERN_ONE = 0; // channel 1, transponder 306 MHz
constexpr uint16_t CMELAK_TV = 3;   // channel 3, 314 MHz
constexpr uint16_t DEMO_INFO = 6;   // 338 MHz
constexpr uint8_t CZECH = 2;

/// FreeType's rendering of one text over a ground colour.
std::vector<uint8_t> rendered(int w, int h, uint8_t ground, int x, int y, const char *text,
                              uint8_t colour)
{
    return system_testing::rendered(w, h, ground, {{x, y, text, colour}});
}

/// Columns [x0, x0 + w) of a region's pixels.
std::vector<uint8_t> columns(const Vela_Region *r, int x0, int w)
{
    std::vector<uint8_t> out;
    if (!r)
        return out;
    for (int row = 0; row < r->h; ++row)
        out.insert(out.end(), r->pixels + row * r->w + x0, r->pixels + row * r->w + x0 + w);
    return out;
}

std::vector<uint8_t> rendered_columns(int w, int h, uint8_t ground, int x, int y, const char *text,
                                      uint8_t colour, int x0, int cw)
{
    const std::vector<uint8_t> all = rendered(w, h, ground, x, y, text, colour);
    std::vector<uint8_t> out;
    for (int row = 0; row < h; ++row)
        out.insert(out.end(), all.begin() + row * w + x0, all.begin() + row * w + x0 + cw);
    return out;
}

const char *czech(uint16_t id)
{
    return ui_text_in_column(CZECH, id);
}

class RecScreensOnTheDemoChannels : public system_testing::DemoChannelsTest
{
protected:
    /// The demo channels with a formatted disk, then `body`.
    void boot(const std::function<void()> &body)
    {
        boot_on_a_formatted_disk(state.path(), DEMO_CHANNELS, DEMO_NETWORK, body);
    }

    void tune(uint16_t channel)
    {
        const std::string number = std::to_string(db_get_channel_number(channel));
        for (char digit : number)
            press(std::string(1, digit).c_str());
        press("ok");
        ASSERT_TRUE(wait_for([&] { return get_cur_ch_index() == channel; }));
        sleep(3 * sim::SECOND);
    }

    /// The slot recording `channel`, or DVR_RECORD_SLOTS.
    static int slot_of(uint16_t channel)
    {
        for (int s = 0; s < DVR_RECORD_SLOTS; ++s)
            if (dvr_get_record_state(uint8_t(s)) == 1 &&
                dvr_get_record_channel(uint8_t(s)) == channel)
                return s;
        return DVR_RECORD_SLOTS;
    }

    static int bucket_of(int slot)
    {
        const uint16_t mask = dvr_get_rec_resource_status(uint8_t(slot));
        for (int bit = 2; bit <= 5; ++bit)
            if (mask & (1u << bit))
                return bit - 2;
        return -1;
    }

    test::TempDir state;
};

TEST_F(RecScreensOnTheDemoChannels, IconBannerPauseAndAShorterRecording)
{
    boot([&] {
        tune(LANTERN_ONE);
        press("record");
        ASSERT_TRUE(wait_for([] { return slot_of(LANTERN_ONE) < DVR_RECORD_SLOTS; }));
        const int slot = slot_of(LANTERN_ONE);
        ASSERT_TRUE(wait_for([&] { return dvr_get_record_file_index(uint8_t(slot)) != 0xFFFF; }));
        EXPECT_STREQ(dvr_get_record_name(uint8_t(slot)), "News-001");

        // The REC icon, until 50 passes later.
        ASSERT_TRUE(wait_for([] { return osd_get_rec_icon_shown() != 0; }, 5 * sim::SECOND));
        const Vela_Region *icon = region_at(600, 70, 68, 64);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->pixels[(23 + 8) * 68 + 7 + 8], 196) << "the red recording symbol";
        EXPECT_TRUE(wait_for([] { return osd_get_rec_icon_shown() == 0; }, 5 * sim::SECOND));
        EXPECT_EQ(region_at(600, 70, 68, 64), nullptr);

        // STOP: "REC Information" with one recording, two rows.
        press("stop");
        ASSERT_EQ(ui_current_screen(), mini_rec_banner_handler);
        EXPECT_EQ(mini_menu_struct.count, 2);
        const char *title = czech(658);
        EXPECT_TRUE(pixels_of(region_at(68, 73, 380, 30)) ==
                    rendered(380, 30, 17, (380 - dvb_text_get_width(title)) / 2, 5, title, 61))
            << "the title";
        const Vela_Region *titles = region_at(68, 103, 230, 60);
        ASSERT_NE(titles, nullptr);
        const std::vector<uint8_t> row_title = columns(titles, 27, 203);
        EXPECT_TRUE(std::vector<uint8_t>(row_title.begin(), row_title.begin() + 30 * 203) ==
                    rendered_columns(230, 30, 248, 27, 5, "1 News-001", 252, 27, 203))
            << "the row's title";
        const Vela_Region *legend = region_at(68, 136, 380, 30);
        ASSERT_NE(legend, nullptr);
        // The gaps after the words shrink from 10 pixels as far as the four words need.
        const auto legend_word = [&](uint16_t id) {
            const int w = dvb_text_get_width(czech(id));
            const int words = 30 + dvb_text_get_width(czech(117)) + 20 +
                              dvb_text_get_width(czech(247)) + 21 + w + 21 +
                              dvb_text_get_width(czech(822));
            const int gap = std::clamp((380 - words) / 3, 0, 10);
            const int pause_x = 30 + dvb_text_get_width(czech(117)) + gap + 20 +
                                dvb_text_get_width(czech(247)) + gap + 21;
            return columns(legend, pause_x, w) ==
                   rendered_columns(380, 30, 17, pause_x, 5, czech(id), 70, pause_x, w);
        };
        EXPECT_TRUE(legend_word(593)) << "Pause";
        // Up and down with one recording change nothing.
        press("down");
        press("up");
        EXPECT_EQ(mini_menu_struct.focus, 0);

        // Pause: the record manager's skip flag; the box and "Continue" by the next refresh.
        const int bucket = bucket_of(slot);
        ASSERT_GE(bucket, 0);
        press("pause");
        EXPECT_TRUE(wait_for([&] { return zel_dvr_get_rec_skip(uint8_t(bucket)) == 1; }));
        EXPECT_TRUE(wait_for([] { return mini_menu_struct.check[0] == 1; }, 2 * sim::SECOND));
        EXPECT_TRUE(legend_word(160)) << "Continue";
        press("pause");
        EXPECT_TRUE(wait_for([&] { return zel_dvr_get_rec_skip(uint8_t(bucket)) == 0; }));
        EXPECT_TRUE(wait_for([] { return mini_menu_struct.check[0] == 0; }, 2 * sim::SECOND));
        EXPECT_TRUE(legend_word(593)) << "Pause again";

        // Ten minutes in, blue opens "Current Record Setup"; 5, down, Store: 12 minutes.
        press("exit");
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_FALSE(osd_get_mini_rec_banner_shown());
        uint16_t minutes = 0, seconds = 0;
        ASSERT_TRUE(wait_for(
            [&] {
                zel_dvr_get_rec_time(uint8_t(bucket), &minutes, &seconds);
                return minutes >= 10;
            },
            11 * sim::MINUTE));
        press("stop");
        ASSERT_EQ(ui_current_screen(), mini_rec_banner_handler);
        press("blue");
        ASSERT_EQ(ui_current_screen(), instant_rec_handler);
        const char *setup = czech(171);
        const Vela_Region *frame = region_at(60, 60, 350, 170);
        ASSERT_NE(frame, nullptr);
        const int setup_w = dvb_text_get_width(setup);
        EXPECT_TRUE(columns(frame, (350 - setup_w) / 2, setup_w).size() == size_t(setup_w * 170));
        press("5");
        press("down");
        const Vela_Region *duration = region_at(70, 100, 330, 30);
        ASSERT_NE(duration, nullptr);
        const Vela_Region *remaining = region_at(70, 130, 330, 30);
        ASSERT_NE(remaining, nullptr);
        const int label_w = dvb_text_get_width(czech(234));
        const int value_w = dvb_text_get_width("12 min ");
        // Right-aligned in the box from the label + 15 to the row's end.
        EXPECT_TRUE(
            columns(duration, 330 - value_w, value_w) ==
            rendered_columns(330, 30, 254, 330 - value_w, 5, "12 min ", 70, 330 - value_w, value_w))
            << "the duration at 10 minutes recorded, label " << label_w;
        const int remaining_w = dvb_text_get_width("2 min ");
        EXPECT_TRUE(columns(remaining, 330 - remaining_w, remaining_w) ==
                    rendered_columns(330, 30, 254, 330 - remaining_w, 5, "2 min ", 150,
                                     330 - remaining_w, remaining_w))
            << "the remaining time";
        press("down");
        press("ok");
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(dvr_get_record_duration(uint8_t(slot)), 12);
        // It ends at 12 minutes.
        EXPECT_TRUE(
            wait_for([&] { return dvr_get_record_state(uint8_t(slot)) == 0; }, 3 * sim::MINUTE));
        char name[40] = {};
        file_get_file_name(0, name);
        EXPECT_STREQ(name, "News-001");
    });
}

TEST_F(RecScreensOnTheDemoChannels, TheConflictPopUpShortensTheRequestBeforeAReservation)
{
    boot([&] {
        // Lantern One records; Čmelák TV is reserved from 20 minutes on.
        tune(LANTERN_ONE);
        press("record");
        ASSERT_TRUE(wait_for([] { return slot_of(LANTERN_ONE) < DVR_RECORD_SLOTS; }));
        const uint32_t now = time_get_local_packed();
        auto *item = static_cast<uint8_t *>(kernel::malloc(RR_ITEM_BYTES));
        ASSERT_NE(item, nullptr);
        reserved_rec_item_clear(item);
        rr_set_channel(item, CMELAK_TV);
        rr_set_update_type(item, RR_ONCE);
        const uint32_t start = now + 20, end = now + 50;
        rr_set_start(item, start);
        rr_set_end(item, end);
        rr_set_name(item, "Zpravy-001");
        ASSERT_EQ(zel_send_msg_to_rec_timer_manager(MSG_RTM_ADD_ITEM,
                                                    reinterpret_cast<uint32_t>(item), 0, 0, 0),
                  0);
        ASSERT_TRUE(wait_for([] { return reserved_rec_get_count() == 1; }));
        press("exit");

        // REC on Demo Info: the request, the recording and the reservation.
        tune(DEMO_INFO);
        press("record");
        ASSERT_EQ(ui_current_screen(), rec_overlap_handler);
        ASSERT_EQ(mini_menu_struct.count, 4);
        EXPECT_EQ(mini_menu_struct.type[0], MINI_MENU_REQUEST);
        EXPECT_EQ(mini_menu_struct.type[1], MINI_MENU_RUNNING);
        EXPECT_EQ(mini_menu_struct.type[2], MINI_MENU_RESERVED);
        const int bars_x = 135 + 8 + 190, rows_y = 281 - 15 * 3;
        const Vela_Region *bars = region_at(bars_x, rows_y, 260, 30 * 5);
        ASSERT_NE(bars, nullptr);
        EXPECT_EQ(bars->pixels[(30 * 2 + 15) * 260 + 25], 229) << "painted on the reservation";
        const Vela_Region *types = region_at(135 + 8 + 70, rows_y, 120, 30 * 5);
        ASSERT_NE(types, nullptr);
        for (int row = 0; row < 3; ++row) {
            const char *word = czech(row == 0 ? 166 : row == 1 ? 671 : 689);
            const int w = dvb_text_get_width(word);
            const std::vector<uint8_t> cell(types->pixels + row * 30 * 120,
                                            types->pixels + (row + 1) * 30 * 120);
            const uint8_t colour = row == 0 ? 252 : row == 1 ? 143 : 107;
            EXPECT_TRUE(cell ==
                        rendered(120, 30, row == 0 ? 248 : 254, (120 - w) / 2, 5, word, colour))
                << "type word of row " << row;
        }

        // Left held on the request until it ends before the reservation starts: no conflict.
        const uint32_t request_start = mini_menu_struct.start[0];
        while ((mini_menu_struct.end[0] & 0xFFFF) >= (start & 0xFFFF))
            press("left");
        const uint32_t minutes = (mini_menu_struct.end[0] & 0xFFFF) - (request_start & 0xFFFF);
        EXPECT_EQ(bars->pixels[(30 * 2 + 15) * 260 + 25], 253) << "no longer painted";
        press("yellow");
        ASSERT_TRUE(wait_for([] { return slot_of(DEMO_INFO) < DVR_RECORD_SLOTS; }));
        EXPECT_EQ(dvr_get_record_duration(uint8_t(slot_of(DEMO_INFO))), minutes);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(dvr_get_record_count(), 2);
    });
}

// Two daily items of Čmelák TV on one day: each recording ends at its item's end, the item moves on
// to the next day at once (no lookup misses it, so no sweep has to), and the alarm is set again.
TEST_F(RecScreensOnTheDemoChannels, TwoReservedItemsOfOneChannelEachMoveOnAtTheirEnd)
{
    boot([&] {
        const uint32_t now = time_get_local_packed();
        const uint32_t day = 1u << 16;
        const struct {
            uint32_t start, end;
            const char *name;
        } items[] = {{now + 2, now + 4, "Cmelak-001"}, {now + 6, now + 8, "Cmelak-002"}};
        for (const auto &i : items) {
            auto *item = static_cast<uint8_t *>(kernel::malloc(RR_ITEM_BYTES));
            ASSERT_NE(item, nullptr);
            reserved_rec_item_clear(item);
            rr_set_channel(item, CMELAK_TV);
            rr_set_update_type(item, RR_DAILY);
            rr_set_start(item, i.start);
            rr_set_end(item, i.end);
            rr_set_name(item, i.name);
            ASSERT_EQ(zel_send_msg_to_rec_timer_manager(MSG_RTM_ADD_ITEM,
                                                        reinterpret_cast<uint32_t>(item), 0, 0, 0),
                      0);
        }
        ASSERT_TRUE(wait_for([] { return reserved_rec_get_count() == 2; }));
        const auto moved_on = [&](const auto &i) {
            for (int e = 0; e < RR_MAX_ITEMS; ++e) {
                const uint8_t *item = reserved_rec_list[e].item;
                if (rr_is_used(item) && rr_get_start(item) == i.start + day &&
                    rr_get_end(item) == i.end + day)
                    return true;
            }
            return false;
        };
        for (const auto &i : items) {
            SCOPED_TRACE(i.name);
            // Its recording runs, and it ends with the item's end.
            ASSERT_TRUE(
                wait_for([&] { return slot_of(CMELAK_TV) < DVR_RECORD_SLOTS; }, 4 * sim::MINUTE));
            ASSERT_TRUE(
                wait_for([&] { return slot_of(CMELAK_TV) == DVR_RECORD_SLOTS; }, 3 * sim::MINUTE));
            EXPECT_TRUE(wait_for([&] { return moved_on(i); }, 5 * sim::SECOND))
                << "on to the next day at the end";
        }
        // The alarm: the first item tomorrow, 6 minutes less than a day on, 2 minutes early.
        sleep(2 * sim::SECOND);
        EXPECT_EQ(time_get_local_packed(), items[1].end);
        EXPECT_EQ(rec_timer_minutes_to_next(), 1440u - 6 - 2);
        EXPECT_THAT(machine->console(), testing::Not(testing::HasSubstr("list_index : ch_index")));
    });
}

} // namespace
