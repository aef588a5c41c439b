// Tests of the channel list: paging, digit entry, group jumps, the colour keys and their display
// modes, editing with its save question, and the list while recordings hold the tuners.
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "mw/db/display_mode.h"
#include "mw/db/edit.h"
#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/testing/db_testing.h"
#include "mw/db/zapping.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/pxf/pxf.h"
#include "mw/time/time_manager.h"
#include "tests/support/machine.h"
#include "ui/chlist/chlist_internal.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/cursor_region.h"
#include "ui/framework/keyboard.h"
#include "ui/framework/popup.h"
#include "ui/framework/popup_list.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/menu/init_list.h"
#include "ui/vela/testing/freetype_testing.h"
#include "ui/vela/testing/plane_testing.h"
#include "ui/vela/vela_text.h"

namespace
{

using vela_testing::plane_box;

// The defaults let a test name only what matters to it: {"TV 1"} is a TV service on 346000 kHz.
// Services given the same frequency stand for one transponder, which the grouping and recording
// tests rely on.
struct channel_spec {
    std::string name;
    bool tv = true;
    uint32_t frequency_khz = 346000;
};

// Names count from 1 while channel indexes count from 0, so "TV 1" is channel 0 and "TV 5" is
// channel 4. Keep that offset in mind when a test mixes names and indexes.
std::vector<channel_spec> tv_channels(int n, uint32_t frequency_khz = 346000)
{
    std::vector<channel_spec> out;
    for (int i = 0; i < n; ++i)
        out.push_back({"TV " + std::to_string(i + 1), true, frequency_khz});
    return out;
}

// Fixture that runs a test body inside the simulated machine. Its helpers drive the list by
// putting messages or keys in the UI queue and calling the current screen handler by hand, so each
// pass of the UI loop is under the test's control.
class ChannelList : public test::MachineTest
{
protected:
    /// The channels, the first current, live TV started; the body runs with the list closed.
    void start(const std::vector<channel_spec> &channels, const std::function<void()> &body)
    {
        // An ASSERT that fails directly in here returns from this lambda alone, so the test body
        // is skipped when the set-up did not succeed.
        run([&] {
            test::start_empty_database();
            ASSERT_EQ(screen_testing::start_main_chain(), 0);
            cur_region_create();
            decoder_memory video = mpeg_v_start_up_record();
            ASSERT_EQ(mpeg_v_init(&video), 0);
            dvr_slots_init();
            db_set_live_tuner_id(1);
            // The order of adding gives the indexes: the tests address a channel by its position
            // in this vector.
            for (const channel_spec &c : channels)
                test::add_channel(c.name, c.tv, c.frequency_khz);
            // With no channels there is no index 0 to make current and no view to build around it.
            if (!channels.empty()) {
                set_cur_ch_index(0);
                db_init_channel_list_view(0);
            }
            // Live TV gets five passes to settle, then the messages left from starting are
            // dropped. Otherwise the first passes of the list would meet them instead of the
            // test's own.
            ui_switch_screen(livetv_handler, 0);
            ticks(5);
            screen_testing::drain();
            body();
        });
    }

    /// Opens the list on `channel` as live TV's OK does.
    void open_on(uint16_t channel)
    {
        // The current channel and the view are set before the list opens, because the list takes
        // its page and focus from them. With 23 radio channels from index 20, opening on 27 puts
        // the focus on row 7 of the first page.
        set_cur_ch_index(channel);
        db_init_channel_list_view(channel);
        ASSERT_EQ(chlist_open_from_live(RC_OK), 1);
        ASSERT_EQ(ui_current_screen(), channel_color_key_real_action);
    }

    // Closes a pop-up that a test may have left, returns to live TV and drops what closing posted,
    // so that open_on() can be called again in the same test.
    void close_list()
    {
        osd_popup_close();
        chlist_back_to_live(false);
        ticks(1);
        screen_testing::drain();
    }

    // The handler is fetched anew for every pass, so when one pass changes the screen the next
    // pass already runs the new one.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            ui_current_screen()();
    }

    void keys(std::initializer_list<uint8_t> codes) { screen_testing::keys(codes); }

    // Queues one message and runs one pass to take it. Messages already waiting would come first,
    // so tests drain the queue where earlier steps may have left some.
    void post(uint32_t code, uint32_t p1, uint32_t p2 = 0, uint32_t p3 = 0)
    {
        const ui_msg message{code, p1, p2, p3, 0, 0};
        ui_ring_put(&message);
        ui_current_screen()();
    }

    /// Answers the open pop-up as its key handler would, back on the list.
    void answer(uint32_t value, uint32_t key = 0)
    {
        // Bypasses the pop-up's own key handling: the box is closed and the list's handler
        // restored by hand before the answer is posted. `key` is the key that ended the pop-up, 0
        // when it does not matter.
        osd_popup_close();
        ui_switch_screen(channel_color_key_real_action, 0);
        post(MSG_UI_POPUP_ANSWER, value, key);
    }

    /// Chooses entry `index` of the colour key's pop-up list.
    void choose(uint8_t colour_key, int index)
    {
        ticks(20); // a zap in progress keeps the colour keys off
        keys({colour_key});
        ASSERT_EQ(ui_current_screen(), popup_list_handler);
        // The pop-up opens with its focus on some entry, not necessarily the first, so the walk
        // goes from there in whichever direction is needed. With the focus on 2 and index 0, this
        // loop does nothing and the next one sends two ups.
        for (int i = popup_list_focus(); i < index; ++i)
            keys({RC_DOWN});
        for (int i = popup_list_focus(); i > index; --i)
            keys({RC_UP});
        // Checked before OK, so that a walk that ended elsewhere fails here rather than choosing a
        // wrong entry.
        ASSERT_EQ(popup_list_focus(), index);
        keys({RC_OK});
        ASSERT_EQ(ui_current_screen(), channel_color_key_real_action);
        ticks(1); // the answer
    }

    /// Starts edit function `index` of the white pop-up (0 FAV, 1 lock, 2 offset, 3 move).
    void edit(int index) { choose(RC_WHITE, index); }

    // The focus is a row of the visible page, not a channel; this gives the channel index that the
    // row stands for.
    uint16_t focused() { return chlist_row_channel(chlist_focus()); }

    /// The open pop-up is of `kind` and shows the texts: its box as a pop-up opened with them.
    void expect_popup(uint32_t kind, const char *text1, const char *text2 = nullptr)
    {
        // Compares by picture: the shown box is copied, a reference pop-up with the same kind and
        // the expected texts is opened, and both boxes must match pixel for pixel. Afterwards no
        // pop-up is open, but the screen handler is the earlier one and chlist_state keeps its
        // popup_context, so answer() can still follow.
        ASSERT_EQ(osd_popup_get_kind(), kind);
        // The pixels are copied because opening the reference pop-up replaces the box. A missing
        // box gives an empty vector.
        const auto box_pixels = [] {
            const Vela_Region *r = osd_popup_get_box();
            return r ? std::vector<uint8_t>(r->pixels, r->pixels + r->w * r->h)
                     : std::vector<uint8_t>{};
        };
        const std::vector<uint8_t> shown = box_pixels();
        // Without this check, two missing boxes would compare as equal.
        ASSERT_FALSE(shown.empty());
        const ui_screen_handler screen = ui_current_screen();
        // The count of texts follows `text2`: a null one gives a one-line pop-up and an empty
        // string in its place.
        osd_popup_open(kind, 0, 0, br_region_chain_ptr, 200, text2 ? 2 : 1, text1,
                       text2 ? text2 : "", 0, VELA_POPUP_CENTRED);
        EXPECT_EQ(shown, box_pixels()) << text1;
        osd_popup_close();
        ui_switch_screen(screen, 0);
    }

    // Reads the simulated chip itself rather than the program's settings in RAM, so a match shows
    // that the value was really written.
    std::vector<uint8_t> eeprom(size_t offset, size_t n)
    {
        auto bytes = board.eeprom.bytes().subspan(offset, n);
        return {bytes.begin(), bytes.end()};
    }

    /// Two recordings: slot 0 on `a` with tuner A, slot 1 on `b` with tuner `tuner_b` (1 A, 2 B).
    void record(uint16_t a, uint16_t b, uint16_t tuner_b)
    {
        // Fills in the slot fields without starting a recording. The tuner goes into the top four
        // bits of the resource status: 1 << 12 is 0x1000 for tuner A, 2 << 12 is 0x2000 for B. A
        // second call overwrites both slots, which lets one test try two situations.
        dvr_set_record_state(0, 1);
        dvr_set_record_channel(0, a);
        dvr_set_rec_resource_status(0, 1u << 12);
        dvr_set_record_state(1, 1);
        dvr_set_record_channel(1, b);
        dvr_set_rec_resource_status(1, static_cast<uint16_t>(tuner_b << 12));
    }
};

TEST_F(ChannelList, PagingWrapsAndPullsTheFocusIntoTheFilledRows)
{
    // 20 TV channels and 23 radio channels: two views of 20 and of 23 rows.
    std::vector<channel_spec> channels = tv_channels(20);
    // Radio channels follow the 20 TV channels, so their indexes run from 20 to 42 and row r of
    // the radio view is channel 20 + r.
    for (int i = 0; i < 23; ++i)
        channels.push_back({"Radio " + std::to_string(i + 1), false});
    // `current` is the channel the list opens on and decides which of the two views is used.
    // `start`, `fill` and `focus` are the first row, the number of filled rows and the focused row
    // of the page after the key.
    struct paging_case {
        uint16_t current;
        uint8_t key;
        uint16_t start, fill;
        uint8_t focus;
    };
    // Page-down goes towards lower rows and page-up towards higher ones, both wrapping. Channel 42
    // is radio row 22, shown as focus 2 on the page that starts at 20; page-up wraps to row 0 and
    // keeps focus 2, as that row is filled there too.
    const paging_case cases[] = {
        {0, RC_PAGE_DOWN, 10, 10, 0}, // back from the first page of 20: rows 10-19
        {27, RC_PAGE_DOWN, 20, 3, 2}, // 23 rows: back to rows 20-22, the focus on 7 pulled to 2
        {42, RC_PAGE_UP, 0, 10, 2},   // forward from the last page wraps to row 0
        {20, RC_UP, 20, 3, 2},        // up on the first row: the last page's last row
        {29, RC_DOWN, 10, 10, 0},     // down past the last row: the next page's first
        {9, RC_DOWN, 10, 10, 0},      // 20 rows: 9 is the first page's last row
        {19, RC_PAGE_UP, 0, 10, 9},   // forward from the last page of 20
    };
    start(channels, [&] {
        // Each case closes and reopens the list, so no page or focus carries over from the case
        // before.
        for (const paging_case &c : cases) {
            SCOPED_TRACE(c.current);
            open_on(c.current);
            keys({c.key});
            EXPECT_EQ(chlist_page.page_start_index, c.start);
            EXPECT_EQ(chlist_page.list_fill_count, c.fill);
            EXPECT_EQ(chlist_focus(), c.focus);
            close_list();
        }
    });
}

TEST_F(ChannelList, DigitsKeepFourAndConfirmAfterNinetyIdleCalls)
{
    start(tv_channels(20), [&] {
        open_on(0);
        // The fifth digit starts a new number instead of shifting the old one: after 6554 the key
        // 0 gives 0, not 5540.
        const uint16_t expected[] = {6, 65, 655, 6554, 0};
        const uint8_t digits[] = {6, 5, 5, 4, 0};
        for (int i = 0; i < 5; ++i) {
            keys({digits[i]});
            EXPECT_EQ(chlist_state.digit_number, expected[i]);
            EXPECT_EQ(chlist_state.digit_active, 1);
        }
        // 0 names no channel: the status line says so, "Channel", the number, "No Channel".
        {
            // Builds the expected status line as 534 by 24 pixels of ground 118, onto which the
            // three texts are laid.
            std::vector<uint8_t> expected(534 * 24, 118);
            // The number starts 15 pixels after the end of "Channel", and the message 18 pixels
            // after the end of the number, so both positions follow the measured text widths.
            const int number_x = 10 + dvb_text_get_width("Channel") + 15;
            const std::pair<int, const char *> texts[] = {
                {10, "Channel"},
                {number_x, "0"},
                {number_x + dvb_text_get_width("0") + 18, "No Channel"}};
            // Each text is rendered alone on ground 1, which here serves as transparent: pixels
            // that differ from 1 are letter or shadow and are copied, the rest leave the line as
            // it is.
            for (const auto &[x, text] : texts) {
                const auto one = vela_testing::freetype_picture(text, 534, 24, x, 0, 86,
                                                                Vela_GR_Shadow_Colour(86), 1);
                for (size_t i = 0; i < expected.size(); ++i)
                    if (one[i] != 1)
                        expected[i] = one[i];
            }
            EXPECT_TRUE(plane_box(93, 150, 534, 24) == expected);
        }
        // After the time-out the entry is dropped without a zap.
        const uint16_t zapped = livetv_last_zap_channel;
        // 95 passes go beyond the 91 that end an idle entry. Channel 0 was current before, so the
        // last zapped channel is compared as well to show that nothing was played again.
        ticks(95);
        EXPECT_EQ(chlist_state.digit_active, 0);
        EXPECT_EQ(get_cur_ch_index(), 0);
        EXPECT_EQ(livetv_last_zap_channel, zapped);

        // A digit key's code is the digit itself, so this types 12. Ninety passes later the entry
        // must still be open, which pins the limit from below.
        keys({1, 2});
        ticks(90);
        EXPECT_EQ(chlist_state.digit_active, 1);
        ticks(1); // the 91st call posts OK to itself
        // This pass takes the posted OK, which ends the entry and zaps to the channel with number
        // 12.
        ticks(1);
        EXPECT_EQ(chlist_state.digit_active, 0);
        EXPECT_EQ(get_cur_ch_index(), db_find_list_channel_by_number(12));
        EXPECT_EQ(focused(), get_cur_ch_index());
        EXPECT_EQ(livetv_last_zap_channel, get_cur_ch_index());
    });
}

TEST_F(ChannelList, AZapPlaysAtOnceAndTheLastFocusAfterFifteenPasses)
{
    start(tv_channels(12), [&] {
        open_on(0);
        // With no zap waiting, the first step is played at once. The two that follow fall into the
        // wait and merely move the focus, so channel 1 keeps playing.
        keys({RC_DOWN});
        EXPECT_EQ(livetv_last_zap_channel, 1);
        keys({RC_DOWN, RC_DOWN});
        EXPECT_EQ(livetv_last_zap_channel, 1);
        // Thirteen passes are still too few. The next two complete the wait, and channel 3, where
        // the focus came to rest, is played.
        ticks(13);
        EXPECT_EQ(livetv_last_zap_channel, 1);
        ticks(2);
        EXPECT_EQ(livetv_last_zap_channel, 3);
        EXPECT_EQ(get_cur_ch_index(), 3);
    });
}

TEST_F(ChannelList, RightOnAChannelOfAGroupedViewJumpsToItsGroupThenTheNext)
{
    // Three transponders give three groups: channels 0 to 2, 3 and 4, and 5 and 6. Channels 3 and
    // 5 are therefore the first of the second and third group, which the checks below use. The
    // suffixes "b" and "c" keep the names distinct.
    std::vector<channel_spec> channels = tv_channels(3, 346000);
    for (const auto &c : tv_channels(2, 354000))
        channels.push_back({c.name + "b", true, 354000});
    for (const auto &c : tv_channels(2, 362000))
        channels.push_back({c.name + "c", true, 362000});
    start(channels, [&] {
        // The display mode is set before open_on(), which builds the view from it; with SORT_TP
        // the rows are grouped under transponder headers.
        db_set_display_mode(1, 1, DB_ANY, DB_NONE, DB_NONE, DB_ANY, SORT_TP, DB_ANY, DB_ANY, DB_ANY,
                            0, "*", 0);
        open_on(1);
        ASSERT_EQ(focused(), 1);
        // Kind 0 is a channel row; header rows have another kind, and their `item` is the
        // transponder index.
        ASSERT_EQ(chlist_page.rows[chlist_focus()].kind, 0);
        keys({RC_RIGHT});
        // Its own group's header first, then, by the right key it posted, the next group's.
        ticks(1);
        // This refers to a row of the page itself, which the next key may refill, so the check
        // after that key looks its row up again.
        const chlist_row &row = chlist_page.rows[chlist_focus()];
        EXPECT_NE(row.kind, 0);
        EXPECT_EQ(row.item, db_get_channel_tp_index(3));
        // From a header a single press is enough to reach the next group's header, with no extra
        // pass for a posted key.
        keys({RC_RIGHT});
        EXPECT_EQ(chlist_page.rows[chlist_focus()].item, db_get_channel_tp_index(5));
    });
}

TEST_F(ChannelList, ColourKeysStoreANewDisplayModeAtOnce)
{
    start(tv_channels(4), [&] {
        open_on(0);
        // Both counters are taken before the first choice, so the checks show that choosing the
        // setting already in force causes neither a write nor a zap.
        const unsigned writes = board.eeprom.write_cycles();
        const uint16_t zapped = livetv_last_zap_channel;
        // Green, "All" again: nothing is written and nothing zapped.
        choose(RC_GREEN, 0);
        EXPECT_EQ(board.eeprom.write_cycles(), writes);
        EXPECT_EQ(livetv_last_zap_channel, zapped);
        // Green, "FAV 1": record 1 (TV) holds it in the EEPROM at once.
        choose(RC_GREEN, 1);
        // Display mode records are 32 bytes each from offset 640. The TV record is number 1, at
        // 672, so its FAV byte is at 673 and the grouping byte checked below at 679.
        EXPECT_EQ(eeprom(640 + 32 * 1 + 1, 1), std::vector<uint8_t>{1});
        EXPECT_EQ(UI_global_display_mode.fav, 1);
        // Blue, "TP": the grouping.
        choose(RC_BLUE, 1);
        EXPECT_EQ(eeprom(640 + 32 * 1 + 7, 1), std::vector<uint8_t>{SORT_TP});
    });
}

TEST_F(ChannelList, RedSwitchesToTheRadioListAndPlaysItsChannel)
{
    start({{"TV 1"}, {"TV 2"}, {"Radio 1", false}, {"Radio 2", false}}, [&] {
        // Channel 3 is the second radio channel. Landing on it shows that the remembered channel
        // is used and not simply the first of the radio list.
        db_set_last_radio_ch(3);
        open_on(1);
        choose(RC_RED, 1); // "Radio"
        EXPECT_EQ(db_access_index, 0);
        EXPECT_EQ(UI_global_display_mode.mode, 0);
        EXPECT_FALSE(db_is_tv_channel(focused()));
        EXPECT_EQ(focused(), 3);
        EXPECT_EQ(livetv_last_zap_channel, 3);
        // The TV list's record was stored first, the radio list's loaded.
        EXPECT_EQ(eeprom(640 + 32 * 1, 1), std::vector<uint8_t>{1});
    });
}

TEST_F(ChannelList, ThePopUpsOwnKeyClosesItAndLeftRightWalkTheColours)
{
    // `from` is the colour key that opens a pop-up, `key` the arrow pressed in it. `recording`
    // tells whether a DVR slot is marked as recording meanwhile.
    struct walk_case {
        bool recording;
        uint8_t from;
        uint8_t key;
        uint8_t kind; ///< of the pop-up then open
    };
    // The colours form a ring: red, green, blue, white and back to red. While recording, green and
    // white drop out, so from red or blue both arrows lead to the other one.
    const walk_case cases[] = {
        {false, RC_RED, RC_RIGHT, CHLIST_KIND_FAV},
        {false, RC_RED, RC_LEFT, CHLIST_KIND_EDIT},
        {false, RC_BLUE, RC_RIGHT, CHLIST_KIND_EDIT},
        {true, RC_RED, RC_RIGHT, CHLIST_KIND_GROUP}, // green passed over
        {true, RC_RED, RC_LEFT, CHLIST_KIND_GROUP},  // white passed over
        {true, RC_BLUE, RC_RIGHT, CHLIST_KIND_MODE}, // white passed over
        {true, RC_BLUE, RC_LEFT, CHLIST_KIND_MODE},  // green passed over
    };
    start(tv_channels(3), [&] {
        open_on(0);
        keys({RC_GREEN});
        ASSERT_EQ(ui_current_screen(), popup_list_handler);
        // The key that opened the pop-up closes it when pressed again, and the list is back
        // without another pop-up.
        keys({RC_GREEN});
        ticks(1);
        EXPECT_EQ(ui_current_screen(), channel_color_key_real_action);
        for (const walk_case &c : cases) {
            SCOPED_TRACE(testing::Message() << int(c.from) << " " << int(c.key) << c.recording);
            // One slot in state 1 is enough to count as recording. It is set for each case, so a
            // recording case does not affect a later one.
            dvr_set_record_state(2, c.recording ? 1 : 0);
            keys({c.from});
            ASSERT_EQ(ui_current_screen(), popup_list_handler);
            keys({c.key});
            ticks(1); // the answer, which opens the neighbour
            EXPECT_EQ(ui_current_screen(), popup_list_handler);
            EXPECT_EQ(color_key_info.open_mode, c.kind);
            // Exit closes the neighbour's pop-up and the pass takes its answer, leaving the plain
            // list for the next case.
            keys({RC_EXIT});
            ticks(1);
            ASSERT_EQ(ui_current_screen(), channel_color_key_real_action);
        }
    });
}

TEST_F(ChannelList, YesSavesTheEditAndNoUndoesEveryChangeOfIt)
{
    start(tv_channels(5), [&] {
        open_on(0);
        edit(0); // FAV Selection
        ASSERT_EQ(chlist_edit_active(), CHLIST_EDITING);
        keys({RC_OK}); // channel 0 into FAV 1
        // Favourite groups are bits of the mask: FAV 1 is bit 0, hence the value 1.
        EXPECT_EQ(db_get_channel_fav_mask(0), 1);
        keys({RC_EXIT});
        expect_popup(OSD_POPUP_YES_NO, "Do you want to save?");
        answer(OSD_ANSWER_YES);
        EXPECT_EQ(chlist_edit_active(), 0);
        // Reloads the stored data, so the mask found afterwards comes from what Yes saved and not
        // from the edited copy in memory.
        db_load_system_data();
        EXPECT_EQ(db_get_channel_fav_mask(0), 1);

        // A lock, an offset and a move, then No.
        set_channel_lock(0);
        db_init_channel_list_view(0);
        close_list();
        open_on(0);
        edit(1);
        keys({RC_OK});
        EXPECT_EQ(db_get_channel_lock(0), 1);
        keys({RC_EXIT});
        answer(OSD_ANSWER_NO);
        EXPECT_EQ(db_get_channel_lock(0), 0);
        edit(2);
        // The offset is edited on the focused channel, so that is read back here rather than
        // assumed to be channel 0.
        const uint16_t channel = focused();
        const uint8_t offset = chlist_stored_vol_offset(channel);
        keys({RC_LEFT, RC_LEFT});
        // The offset stops at 0, so two steps down give exactly minus 2 only while the starting
        // value is at least 2.
        EXPECT_EQ(chlist_stored_vol_offset(channel), offset - 2);
        keys({RC_EXIT});
        answer(OSD_ANSWER_NO);
        EXPECT_EQ(chlist_stored_vol_offset(channel), offset);
        edit(3);
        // The first OK picks the focused channel up, the second drops it two rows further down.
        keys({RC_OK, RC_DOWN, RC_DOWN, RC_OK});
        // Joining the first three names catches a change of order at any of these positions with
        // one comparison.
        EXPECT_NE(std::string(db_get_channel_name(0)) + db_get_channel_name(1) +
                      db_get_channel_name(2),
                  "TV 1TV 2TV 3");
        keys({RC_EXIT});
        answer(OSD_ANSWER_NO);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(std::string(db_get_channel_name(static_cast<uint16_t>(i))),
                      "TV " + std::to_string(i + 1));
        EXPECT_EQ(db_get_channel_fav_mask(0), 1); // saved before
        // The display mode was not part of the edit.
        EXPECT_EQ(UI_global_display_mode.mode, 1);
    });
}

TEST_F(ChannelList, AMoveBelowTheLastPutsItLastAndADropWithoutAMoveCancels)
{
    start(tv_channels(5), [&] {
        open_on(0);
        edit(3);
        ASSERT_EQ(chlist_edit_index(), CHLIST_FN_MOVE);
        // 0xFFFF in from_ch_index means that no channel is picked up. A drop on the row of the
        // pick must return to that state and leave the order as it was.
        keys({RC_OK, RC_OK}); // picked and dropped in place
        EXPECT_EQ(chlist_move.from_ch_index, 0xFFFF);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(std::string(db_get_channel_name(static_cast<uint16_t>(i))),
                      "TV " + std::to_string(i + 1));
        // TV 1 is picked on row 0 and dropped on row 4, so the others move up by one and it
        // becomes the last.
        keys({RC_OK, RC_DOWN, RC_DOWN, RC_DOWN, RC_DOWN, RC_OK});
        const char *expected[] = {"TV 2", "TV 3", "TV 4", "TV 5", "TV 1"};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(std::string(db_get_channel_name(static_cast<uint16_t>(i))), expected[i]);
        // A move to the middle: TV 2 (now first) before TV 5.
        keys({RC_UP, RC_UP, RC_UP, RC_UP});
        ASSERT_EQ(chlist_focus(), 0);
        // Picked on row 0 and dropped on row 2, TV 2 takes index 2: TV 3 and TV 4 move up, TV 5
        // and TV 1 keep their places.
        keys({RC_OK, RC_DOWN, RC_DOWN, RC_OK});
        const char *middle[] = {"TV 3", "TV 4", "TV 2", "TV 5", "TV 1"};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(std::string(db_get_channel_name(static_cast<uint16_t>(i))), middle[i]);
    });
}

TEST_F(ChannelList, AFullFavouriteGroupRefusesTheNextMember)
{
    start(tv_channels(249), [&] {
        // A group holds 248 members. Channels 0 to 247 fill FAV 1, so channel 248 is the first one
        // too many; a negative result would mean that the database refused one earlier.
        for (uint16_t ch = 0; ch < 248; ++ch)
            ASSERT_GE(db_set_channel_fav_mask(ch, 1), 0);
        open_on(248);
        edit(0);
        keys({RC_OK});
        // The refusal must leave the mask at 0, besides showing the message.
        EXPECT_EQ(db_get_channel_fav_mask(248), 0);
        expect_popup(OSD_POPUP_MESSAGE, "The FAV list is full");
    });
}

TEST_F(ChannelList, LockUnlockAsksForThePinOnlyWithChannelLockOn)
{
    start(tv_channels(3), [&] {
        for (uint8_t setting : {1, 0}) {
            SCOPED_TRACE(setting);
            set_channel_lock(setting);
            open_on(0);
            edit(1);
            if (setting) {
                expect_popup(OSD_POPUP_PIN, "Master Channel Lock", "Enter PIN-code");
                EXPECT_EQ(chlist_state.popup_context, CHLIST_CONTEXT_EDIT_PIN);
                // Editing must not begin before the PIN is accepted; the context is what tells the
                // list which question the coming answer belongs to.
                EXPECT_EQ(chlist_edit_active(), 0);
                answer(OSD_ANSWER_YES);
            }
            EXPECT_EQ(chlist_edit_active(), CHLIST_EDITING);
            EXPECT_EQ(chlist_edit_index(), CHLIST_FN_LOCK);
            // The edit is ended through the save question even though nothing was changed, so the
            // second round starts with no edit active.
            keys({RC_EXIT});
            answer(OSD_ANSWER_NO);
            close_list();
        }
    });
}

TEST_F(ChannelList, RecordingsOnTwoTranspondersMakeTheOthersSkipRows)
{
    // A1, C1, B1, A2: recordings on A and B hold both tuners.
    start({{"A1", true, 346000}, {"C1", true, 362000}, {"B1", true, 354000}, {"A2", true, 346000}},
          [&] {
              // Slot 0 records A1 on tuner A and slot 1 records B1 on tuner B. C1 needs a third
              // transponder and becomes a skip row, while A2 shares A1's.
              record(0, 2, 2);
              open_on(0);
              EXPECT_EQ(init_list.skip[1], 1);
              EXPECT_EQ(init_list.skip[2], 0);
              // Down from row 0 passes over row 1 and lands on row 2, and up passes over it again.
              keys({RC_DOWN});
              EXPECT_EQ(chlist_focus(), 2);
              keys({RC_UP});
              EXPECT_EQ(chlist_focus(), 0);
              close_list();
              // OK on a skip row is refused.
              open_on(1);
              keys({RC_OK});
              EXPECT_EQ(ui_current_screen(), channel_color_key_real_action);
              expect_popup(OSD_POPUP_ICON_MESSAGE, "Can't channel change while recording !");
              close_list();
              // Both on A, tuner B free: every service can be watched.
              record(0, 3, 1);
              open_on(0);
              for (int row = 0; row < 4; ++row)
                  EXPECT_EQ(init_list.skip[row], 0) << row;
          });
}

TEST_F(ChannelList, RecordKeyAndMenuWhileRecording)
{
    start({{"TV 1"}, {"TV 2"}, {"Radio 1", false}}, [&] {
        record(1, 1, 1);
        open_on(2);
        // Discards the console output so far, so that the later check sees what was printed from
        // here on.
        take_console();
        keys({RC_RECORD}); // a radio service is not recorded
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
        close_list();
        open_on(1);
        keys({RC_RECORD});
        EXPECT_THAT(take_console(), testing::HasSubstr("Recording channel \n"));
        expect_popup(OSD_POPUP_MESSAGE, "Recording channel");
        // expect_popup() has closed the message and restored the list's handler, so this key
        // reaches the list. The menu is refused, but the list still gives way to live TV.
        keys({RC_MENU});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        expect_popup(OSD_POPUP_ICON_MESSAGE, "Can't enter menu while recording !");
    });
}

TEST_F(ChannelList, NoStreamRestartsOnlyAChannelThatNeedsNoPin)
{
    struct restart_case {
        uint8_t locked, channel_lock;
        bool restarts;
    };
    // A PIN is needed only when the channel is locked and the channel lock setting is on. Either
    // one alone must not prevent the restart.
    const restart_case cases[] = {{0, 1, true}, {1, 0, true}, {1, 1, false}};
    start(tv_channels(3), [&] {
        for (const restart_case &c : cases) {
            SCOPED_TRACE(testing::Message() << int(c.locked) << int(c.channel_lock));
            db_set_channel_lock(1, c.locked);
            set_channel_lock(c.channel_lock);
            open_on(1);
            // Forgets the last zapped channel, so finding 1 there afterwards can come only from
            // the restart and not from opening the list.
            livetv_reset_zap_channel();
            livetv_set_lock_pending(1);
            post(0x50102, 0);
            EXPECT_EQ(livetv_last_zap_channel == 1, c.restarts);
            close_list();
        }
    });
}

TEST_F(ChannelList, ExitOnAChannelForgetsTheAcceptedPin)
{
    start(tv_channels(3), [&] {
        // Sets the mark that an accepted PIN leaves, without going through the PIN pop-up.
        livetv_set_channel_unlocked(1, 1);
        open_on(1);
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(livetv_get_channel_unlocked(1), 0);
        EXPECT_EQ(osd_get_tv_refresh(), 1);
    });
}

/// Starts edit function `fn` as the main menu's edit items do.
void start_from_menu(uint8_t fn)
{
    // The open mode and the edit function are set before the pass at the end, which takes the
    // queued pop-up answer and starts the function. No save question or PIN is answered here.
    chlist_set_open_mode(4);
    chlist_set_edit_function(static_cast<uint8_t>(CHLIST_EDITING | fn));
    const ui_msg answer{MSG_UI_POPUP_LIST_ANSWER, POPUP_LIST_CHOSEN, fn, 0, 0, 0};
    ui_ring_put(&answer);
    chlist_set_mode_byte(1);
    ui_current_screen()();
}

TEST_F(ChannelList, EditKeysChangeTheirValueWithinItsRange)
{
    struct step_case {
        uint8_t fn;
        uint8_t key;
        uint32_t from, to; ///< fav_pointer, or the stored volume offset
    };
    // The favourite group wraps within 0 to 7: left from 0 gives 7 and right from 7 gives 0. The
    // volume offset stops at its ends, 0 and 15.
    const step_case cases[] = {
        {CHLIST_FN_FAV, RC_LEFT, 0, 7},       {CHLIST_FN_FAV, RC_RIGHT, 7, 0},
        {CHLIST_FN_FAV, RC_RIGHT, 3, 4},      {CHLIST_FN_VOLUME, RC_LEFT, 0, 0},
        {CHLIST_FN_VOLUME, RC_RIGHT, 15, 15}, {CHLIST_FN_VOLUME, RC_RIGHT, 7, 8},
    };
    start(tv_channels(3), [&] {
        open_on(0);
        for (const step_case &c : cases) {
            SCOPED_TRACE(testing::Message() << int(c.fn) << " " << int(c.key) << " " << c.from);
            start_from_menu(c.fn);
            ASSERT_EQ(chlist_edit_index(), c.fn);
            if (c.fn == CHLIST_FN_FAV) {
                // The starting value is written directly, so each case tests a single key press
                // from a known point.
                chlist_move.fav_pointer = c.from;
                keys({c.key});
                EXPECT_EQ(chlist_move.fav_pointer, c.to);
            } else {
                db_set_channel_vol_offset(0, static_cast<uint8_t>(c.from));
                keys({c.key});
                EXPECT_EQ(chlist_stored_vol_offset(0), c.to);
            }
            // Drops the function without the save question, so the next case can start another
            // one.
            chlist_set_edit_function(0);
        }
    });
}

TEST_F(ChannelList, TheMainMenusMoveItemMovesInsideTheFavouriteGroup)
{
    start(tv_channels(4), [&] {
        // Members are kept in the order they were added, so the group reads 3, 1, 2 although the
        // channel table is 1, 2, 3. That difference is what separates a move within the group from
        // a move in the table.
        for (uint16_t ch : {3, 1, 2})
            ASSERT_GE(db_set_channel_fav_mask(ch, 1), 0); // group order 3, 1, 2
        db_set_display_mode(1, 1, 1, DB_NONE, DB_NONE, DB_ANY, 0, DB_ANY, DB_ANY, DB_ANY, 0, "*",
                            0);
        open_on(3);
        start_from_menu(CHLIST_FN_GROUP_MOVE);
        ASSERT_EQ(chlist_edit_index(), CHLIST_FN_GROUP_MOVE);
        ASSERT_EQ(chlist_page.list_fill_count, 3);
        ASSERT_EQ(focused(), 3);
        keys({RC_OK, RC_DOWN, RC_DOWN, RC_OK}); // 3 after 2: the last
        // Rebuilds the view from the database, so the order checked is the stored group order and
        // not the rows on the screen.
        db_make_list_view(1, 1, DB_ANY, DB_ANY, DB_ANY, DB_NONE, DB_ANY, DB_NONE, "*", 0);
        EXPECT_EQ(db_get_list_channel(0), 1);
        EXPECT_EQ(db_get_list_channel(1), 2);
        EXPECT_EQ(db_get_list_channel(2), 3);
        // The table itself is not reordered.
        EXPECT_EQ(std::string(db_get_channel_name(3)), "TV 4");
    });
}

TEST_F(ChannelList, ASavedDeletionLeavesTheViewAndSkipMarksChannels)
{
    start(tv_channels(4), [&] {
        set_channel_lock(0);
        open_on(0);
        start_from_menu(CHLIST_FN_DELETE);
        keys({RC_OK}); // channel 0 marked; the focus moves on
        // The mark takes effect on the channel at once, before anything is saved. The row leaves
        // the view only after Yes, when 3 of the 4 channels remain.
        EXPECT_EQ(db_get_channel_valid(1, 0), 0);
        EXPECT_EQ(focused(), 1);
        keys({RC_EXIT});
        expect_popup(OSD_POPUP_YES_NO, "Do you want to delete?");
        answer(OSD_ANSWER_YES);
        EXPECT_EQ(chlist_edit_active(), 0);
        EXPECT_EQ(chlist_page.list_fill_count, 3);
        EXPECT_FALSE(db_is_in_list_view(0));
        EXPECT_NE(focused(), 0xFFFF);

        // The deletion moved the rows, so the skip test takes whichever channel has the focus now.
        start_from_menu(CHLIST_FN_SKIP);
        const uint16_t channel = focused();
        keys({RC_OK});
        EXPECT_EQ(db_get_channel_skip(channel), 1);
    });
}

TEST_F(ChannelList, ALockedChannelsPinAnswersStartItOrHandTheKeyOn)
{
    start(tv_channels(3), [&] {
        db_set_channel_lock(1, 1);
        set_channel_lock(1);
        open_on(0);
        // Stands for the request that a zap to a locked channel sends: it asks for the PIN of
        // channel 1 while the focus is still on channel 0.
        post(MSG_UI_CHANNEL_LOCK_REQUEST, 1);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_PIN);
        EXPECT_EQ(chlist_state.popup_context, CHLIST_CONTEXT_CHANNEL_PIN);
        // A key that is no list key asks again; down is handed on to the list.
        answer(OSD_ANSWER_CANCEL, RC_INFO);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_PIN);
        EXPECT_EQ(chlist_state.popup_context, CHLIST_CONTEXT_CHANNEL_PIN);
        answer(OSD_ANSWER_CANCEL, RC_DOWN);
        // Handing down on ends the question: the context is cleared, the focus goes from 0 to 1
        // and no row counts as the last zapped.
        EXPECT_EQ(chlist_state.popup_context, CHLIST_CONTEXT_NONE);
        EXPECT_EQ(focused(), 1);
        EXPECT_EQ(chlist_state.last_zapped, CHLIST_NO_ITEM);
        screen_testing::drain(); // the PIN request of the zap down
        // The PIN accepted: the channel starts and is remembered as unlocked.
        post(MSG_UI_CHANNEL_LOCK_REQUEST, 1);
        // Cleared so that the check below can be met only by a start that follows the accepted
        // PIN.
        livetv_reset_zap_channel();
        answer(OSD_ANSWER_YES);
        EXPECT_EQ(livetv_last_zap_channel, 1);
        EXPECT_EQ(livetv_get_channel_unlocked(1), 1);
        EXPECT_EQ(get_cur_ch_index(), 1);
    });
}

TEST_F(ChannelList, TheGuideKeyWhileEditingAsksToSaveAndThenOpensTheGuide)
{
    start(tv_channels(3), [&] {
        open_on(0);
        edit(0);
        keys({RC_GUIDE});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO);
        EXPECT_EQ(chlist_state.popup_context, CHLIST_CONTEXT_SAVE_GUIDE);
        osd_popup_close();
        ui_switch_screen(channel_color_key_real_action, 0);
        const ui_msg no{MSG_UI_POPUP_ANSWER, OSD_ANSWER_NO, 0, 0, 0, 0};
        ui_ring_put(&no);
        ticks(1);
        EXPECT_EQ(chlist_edit_active(), 0);
        // The guide key is posted again once the edit has ended, rather than handled during the
        // answer. Exactly one key message may be waiting.
        const auto posted = screen_testing::drain(MSG_UI_KEY);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].p1, RC_GUIDE);
    });
}

TEST_F(ChannelList, ARecordingThatStartsMarksTheRowsItMakesUnwatchable)
{
    start({{"A1", true, 346000}, {"B1", true, 354000}, {"C1", true, 362000}}, [&] {
        open_on(0);
        EXPECT_EQ(init_list.skip[2], 0);
        // The list is already open when the slots change, so its skip flags are stale until the
        // next message makes it work them out again. A1 and B1 are on the recorded transponders;
        // C1 would need a third tuner.
        record(0, 1, 2);
        post(0x50a11, 0);
        EXPECT_EQ(init_list.skip[0], 0);
        EXPECT_EQ(init_list.skip[1], 0);
        EXPECT_EQ(init_list.skip[2], 1);
    });
}

TEST_F(ChannelList, RowsShowNamesAndNumbersAsFreeTypeRendersThem)
{
    start(tv_channels(3), [&] {
        open_on(0);
        // Rows of 24 from (93, 191): the number column 50 wide, the name column from x 145.
        struct row_case {
            int row;
            const char *name, *number;
            uint8_t ground, text;
        };
        // Row 0 has the focus and with it its own ground and text colours, 248 and 252. Row 1
        // shows the pair of an ordinary row, 254 and 70.
        const row_case rows[] = {{0, "TV 1", "1", 248, 252}, {1, "TV 2", "2", 254, 70}};
        for (const row_case &r : rows) {
            SCOPED_TRACE(r.row);
            // Row 0 starts at y 191 and row 1 at 215.
            const int top = 191 + 24 * r.row;
            const uint8_t shadow = Vela_GR_Shadow_Colour(r.text);
            EXPECT_TRUE(
                plane_box(145, top, 469, 24) ==
                vela_testing::freetype_picture(r.name, 469, 24, 25, 1, r.text, shadow, r.ground));
            // The number is centred in its 50 pixel column, while the name starts at a fixed 25
            // pixels into its own.
            const int number_x = (50 - dvb_text_get_width(r.number)) / 2;
            EXPECT_TRUE(plane_box(93, top, 50, 24) ==
                        vela_testing::freetype_picture(r.number, 50, 24, number_x, 1, r.text,
                                                       shadow, r.ground));
        }
        // The status line: "Group", ":" and "None" for a plain view.
        EXPECT_EQ(plane_box(93, 150, 534, 24)[0], 118);
    });
}

TEST_F(ChannelList, TheKeyboardRenamesTheChannelAndTheFavouriteGroup)
{
    start(tv_channels(3), [&] {
        // FAV 1 needs a member, or the view of that group opened further down would have no rows.
        ASSERT_GE(db_set_channel_fav_mask(0, 1), 0);
        open_on(0);
        start_from_menu(CHLIST_FN_RENAME);
        keys({RC_OK});
        ASSERT_EQ(ui_current_screen(), osd_keyboard_handler);
        keys({RC_RED, RC_OK}); // the first letter removed, stored
        ASSERT_EQ(ui_current_screen(), channel_color_key_real_action);
        ticks(1);
        EXPECT_EQ(std::string(db_get_channel_name(0)), "V 1");
        // The title on the screen must follow as well, not just the name in the database.
        EXPECT_EQ(std::string(init_list.item_title[0]), "V 1");
        EXPECT_EQ(chlist_edit_index(), CHLIST_FN_RENAME); // the function goes on
        keys({RC_EXIT});
        answer(OSD_ANSWER_YES);

        // FAV 1 shown: "Rename FAV List" opens the keyboard at once; OK asks to save.
        db_set_display_mode(1, 1, 1, DB_NONE, DB_NONE, DB_ANY, 0, DB_ANY, DB_ANY, DB_ANY, 0, "*",
                            0);
        // The list builds its view when it opens, so it is closed and reopened to show the new
        // display mode.
        close_list();
        open_on(0);
        start_from_menu(CHLIST_FN_GROUP_NAME);
        ASSERT_EQ(ui_current_screen(), osd_keyboard_handler);
        keys({RC_RED, RC_OK});
        ticks(1);
        char name[20];
        chlist_fav_group_name(1, 0, name, sizeof name);
        EXPECT_STREQ(name, "AV 1");
        ticks(1); // the menu key it posted
        expect_popup(OSD_POPUP_YES_NO, "Do you want to save?");
    });
}

/// REC in the list on a formatted disk: the request names the focused channel, its time-shift
/// length and lock flag; a request that cannot be sent leaves the DVR free and says so.
TEST(ChannelListRecord, RecSendsTheFocusedChannelAndAFailedSendFreesTheDvr)
{
    // The first round has a DVR queue to send to, the second has none, so the same REC key takes
    // both the success and the failure path.
    for (const bool dvr_manager : {true, false}) {
        SCOPED_TRACE(dvr_manager);
        // Global state such as qid_dvr_manager would outlive a round; with the queue of the first
        // round still set, the second could not fail to send.
        test::in_fresh_process([&] {
            sim::BoardConfig config;
            config.disk.master = sim::DiskConfig::Device::Ata;
            config.disk.new_sectors = 8'000'000;
            test::Machine machine(config);
            machine.time_limit = sim::HOUR;
            machine.run([&] {
                test::start_empty_database();
                ASSERT_EQ(screen_testing::start_main_chain(), 0);
                cur_region_create();
                decoder_memory video = mpeg_v_start_up_record();
                ASSERT_EQ(mpeg_v_init(&video), 0);
                // The drive, the disk layer and the file system are brought up in this order, as
                // REC needs a formatted disk.
                ASSERT_EQ(Ide_init(), 0);
                hdd_io_init();
                ASSERT_EQ(drv_fs_format(), 0);
                dvr_slots_init();
                // No manager task runs. The test creates the queue and reads the requests from it
                // itself.
                if (dvr_manager)
                    qid_dvr_manager =
                        msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Fifo);
                test::add_channel("TV 1");
                test::add_channel("TV 2");
                // TV 2 carries a lock for the request to report, while the setting is off so that
                // no PIN question gets in the way.
                db_set_channel_lock(1, 1);
                set_channel_lock(0);
                set_cur_ch_index(0);
                db_init_channel_list_view(0);
                ui_switch_screen(livetv_handler, 0);
                for (int i = 0; i < 5; ++i)
                    ui_current_screen()();
                screen_testing::drain();
                time_set_local_date_time(0, 26, 12, 29, 20, 0);
                ASSERT_EQ(chlist_open_from_live(RC_OK), 1);
                screen_testing::keys({RC_DOWN}); // the focus on TV 2, the current one still TV 1
                screen_testing::keys({RC_RECORD});
                if (dvr_manager) {
                    manager_msg m{};
                    ASSERT_EQ(os_receive_msg(qid_dvr_manager, &m, sizeof m, 0), int(sizeof m));
                    EXPECT_EQ(m.code, MSG_DVR_REC_START);
                    EXPECT_EQ(m.p1, 1u);
                    EXPECT_EQ(m.p2, get_timeshift_len());
                    EXPECT_EQ(m.p3, 1u);
                    EXPECT_EQ(m.p4, 4u);
                    // A sent request marks the DVR as busy. With no manager to clear that, the
                    // test does so before each further REC.
                    EXPECT_EQ(dvr_is_busy(), 1);
                    // The conflict screen's duration serves the next REC only.
                    dvr_set_busy(0);
                    const ui_msg duration{0x51407, 260, 0, 0, 0, 0};
                    ui_ring_put(&duration);
                    ui_current_screen()(); // remembers it and posts REC
                    ui_current_screen()();
                    ASSERT_EQ(os_receive_msg(qid_dvr_manager, &m, sizeof m, 0), int(sizeof m));
                    // 260 does not fit into 8 bits, where it would become 4, so this shows that
                    // the duration is passed on in full.
                    EXPECT_EQ(m.p2, 260u) << "all 16 bits";
                    dvr_set_busy(0);
                    screen_testing::keys({RC_RECORD});
                    ASSERT_EQ(os_receive_msg(qid_dvr_manager, &m, sizeof m, 0), int(sizeof m));
                    // The duration from the message was used up by the previous REC, so this one
                    // falls back to the time-shift length.
                    EXPECT_EQ(m.p2, get_timeshift_len());
                } else {
                    // The failed send must take the busy mark back, or later recordings would be
                    // blocked, and the user is told by a pop-up.
                    EXPECT_EQ(dvr_is_busy(), 0);
                    EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_ICON_MESSAGE);
                }
            });
        });
    }
}

} // namespace
