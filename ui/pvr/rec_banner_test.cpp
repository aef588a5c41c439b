// Tests of the mini record banner, the REC icon, the instant-record banner and the record-conflict
// pop-up over record slots set by hand, with the managers' queues read back.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/storage.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/rec_timer/rec_timer.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"
#include "ui/framework/popup.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/framework/ui_text.h"
#include "ui/live/live.h"
#include "ui/live/osd_flags.h"
#include "ui/pvr/instant_rec.h"
#include "ui/pvr/mini_menu.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/rec_banner.h"
#include "ui/pvr/rec_overlap_popup.h"
#include "ui/vela/vela_text.h"

namespace
{

// Drives the record screens with key codes and posted messages, then checks the mini menu's
// fields, the pop-up kind, the current screen and the messages sent to the managers.
// RecScreens::start builds an empty database, four channels, the three manager queues and the
// record slots, and then runs the test's body over live TV. The bodies read the queues back with
// sent() and the UI ring with screen_testing::drain(). Both take messages out, so what one step
// sent has to be read or thrown away before the next step is checked. BANNER_DAY is the day that
// at() puts into the packed times.
constexpr uint16_t BANNER_DAY = 60000;

// One running recording; entry i of the list given to start() fills record slot i. The name is a
// borrowed pointer, and the tests pass string literals.
struct Recording {
    uint16_t channel;
    const char *name;
    uint16_t planned;  ///< minutes
    uint32_t recorded; ///< seconds
};

// The helpers are static because many test bodies are lambdas without a capture, which could not
// call a member function that needs the fixture object.
class RecScreens : public test::MachineTest
{
protected:
    // Runs the body inside the test machine after the set-up. Slot, file index and bucket are the
    // same number i for each recording, so a test can tell from p1 alone which recording a message
    // means.
    void start(const std::vector<Recording> &recordings, const std::function<void()> &body)
    {
        run([&] {
            test::start_empty_database();
            ASSERT_EQ(screen_testing::start_main_chain(), 0);
            for (int i = 0; i < 4; ++i)
                test::add_channel("Channel " + std::to_string(i + 1), true,
                                  306000 + 8000 * static_cast<uint32_t>(i));
            db_init_channel_list_view(0);
            // The queues are made here and read back by sent(), so a message stays queued until
            // the test takes it out.
            for (os_queue_id *q : {&qid_dvr_manager, &qid_dvr_rec_manager, &qid_rec_tmr_manager})
                *q = msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Priority);
            // Live TV has to be current before a banner or pop-up opens, because closing returns
            // to the screen that was current at the opening. The tests check for livetv_handler
            // afterwards.
            ui_switch_screen(livetv_handler, 0);
            for (size_t i = 0; i < recordings.size(); ++i) {
                const auto slot = static_cast<uint8_t>(i);
                const Recording &r = recordings[i];
                dvr_set_record_state(slot, 1);
                dvr_set_record_channel(slot, r.channel);
                dvr_set_record_duration(slot, r.planned);
                dvr_set_record_file_index(slot, static_cast<uint16_t>(i));
                dvr_set_record_name(slot, r.name);
                // Bucket i: bit i + 2 of the slot's resources.
                dvr_set_rec_resource_status(slot, static_cast<uint16_t>(1u << (i + 2)));
                zel_dvr_set_rec_time(slot, r.recorded);
            }
            body();
        });
    }

    // Takes out what is queued, without waiting, until a receive gives no whole message. A second
    // call therefore returns only what was sent after the first, and some tests call it just to
    // throw messages away.
    static std::vector<manager_msg> sent(os_queue_id queue)
    {
        std::vector<manager_msg> out;
        manager_msg m{};
        while (msgQReceive(queue, &m, sizeof m, NO_WAIT) == sizeof m)
            out.push_back(m);
        return out;
    }

    // Puts one message into the UI ring and calls the current screen's handler once. A handler
    // such as rec_overlap_handler takes one message per call, so messages left over from an
    // earlier step should be drained first.
    static void post(uint32_t code, uint32_t p1 = 0)
    {
        const ui_msg m{code, p1, 0, 0, 0, 0};
        ui_ring_put(&m);
        ui_current_screen()();
    }

    static void keys(std::initializer_list<uint8_t> codes) { screen_testing::keys(codes); }

    // Calls the handler with nothing posted, for work that a screen does by counting its passes.
    static void idle(int passes)
    {
        for (int i = 0; i < passes; ++i)
            ui_current_screen()();
    }
};

TEST_F(RecScreens, TheBannerRowsAndItsFocusOverThreeRecordings)
{
    start({{0, "News-001", 60, 600}, {1, "Film-001", 90, 30}, {2, "Sport-001", 0, 5}}, [] {
        mini_rec_banner_create(0);
        ASSERT_EQ(ui_current_screen(), mini_rec_banner_handler);
        EXPECT_TRUE(osd_get_mini_rec_banner_shown());
        // Three recordings and one more row. The focus keys below go from the third recording to
        // the first and back, so the fourth row does not take the focus.
        EXPECT_EQ(mini_menu_struct.count, 4);
        EXPECT_STREQ(mini_menu_struct.title[0], "1 News-001");
        // 600 of 3600 planned seconds are 16.67 percent, and the fraction is cut off, not rounded.
        EXPECT_STREQ(mini_menu_struct.value_text[0][0], "00:10:00(16%)");
        EXPECT_STREQ(mini_menu_struct.value_text[2][0], "00:00:05(0%)") << "a plan of 0 minutes";
        keys({RC_DOWN});
        EXPECT_EQ(mini_menu_struct.focus, 1);
        keys({RC_DOWN, RC_DOWN});
        EXPECT_EQ(mini_menu_struct.focus, 0) << "down from the third goes to the first";
        keys({RC_UP});
        EXPECT_EQ(mini_menu_struct.focus, 2) << "up from the first goes to the third";
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_FALSE(osd_get_mini_rec_banner_shown());
        EXPECT_FALSE(mini_menu_is_open());
    });
}

// The second row is the one that takes no focus, so with a single recording the focus has nowhere
// to go and stays at 0.
TEST_F(RecScreens, OneRecordingHasTwoRowsAndUpAndDownDoNothing)
{
    start({{0, "News-001", 60, 600}}, [] {
        mini_rec_banner_create(0);
        EXPECT_EQ(mini_menu_struct.count, 2);
        keys({RC_DOWN, RC_UP});
        EXPECT_EQ(mini_menu_struct.focus, 0);
        post(MSG_UI_DVR_REC_START_SUCCESS, 1);
        EXPECT_EQ(ui_current_screen(), livetv_handler) << "a recording started closes it";
        mini_rec_banner_create(0);
        post(MSG_UI_DVR_REC_STOP_SUCCESS, 0);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_FALSE(osd_get_mini_rec_banner_shown());
    });
}

// One text as the drawing hook reported it, with the flag that says whether it was cut.
struct legend_word {
    std::string text;
    bool clipped;
};
// Kept outside the test because the hook's lambda captures nothing. It is cleared before the
// drawing under test.
std::vector<legend_word> legend_words;

TEST_F(RecScreens, TheLegendHoldsEveryWordInEveryLanguage)
{
    start({{0, "News-001", 60, 600}}, [] {
        // From here on every text drawn is recorded, including those of the banner's opening and
        // of the keys.
        vela_text_drawn_notify = [](const Vela_Text_Drawn &d) {
            legend_words.push_back({d.text, d.clipped});
        };
        for (uint8_t language = 0; language < UI_TEXT_LANGUAGES; ++language) {
            ui_text_select_column(language);
            // Both states are needed, since the same place in the legend reads Pause or Continue
            // and either word could be the one too long for it.
            for (bool paused : {false, true}) {
                mini_rec_banner_create(0);
                if (paused)
                    keys({RC_PAUSE});
                // Drops the words recorded while the banner opened and took the key, so that the
                // search below sees a single drawing of the legend.
                legend_words.clear();
                mini_rec_banner_draw_legend();
                // Change, Edit, Pause or Continue, Stop.
                for (uint16_t id : {117, 247, paused ? 160 : 593, 822}) {
                    const std::string word = ui_text_table(id);
                    const auto found =
                        std::find_if(legend_words.begin(), legend_words.end(),
                                     [&](const legend_word &w) { return w.text == word; });
                    ASSERT_NE(found, legend_words.end()) << int(language) << " " << word;
                    EXPECT_FALSE(found->clipped) << int(language) << " " << word;
                }
                // The second press takes the pause back, so the next round starts with a running
                // recording.
                if (paused)
                    keys({RC_PAUSE});
                keys({RC_EXIT});
            }
        }
        // The hook and the selected language are global and would outlast this test.
        vela_text_drawn_notify = nullptr;
        ui_text_select_column(0);
    });
}

TEST_F(RecScreens, PauseAndContinueAskTheRecordManagerByBucket)
{
    // Slots 0 to 3 hold the resource masks 0x04, 0x08, 0x10 and 0x20, that is, buckets 0 to 3.
    // Down at the end of each round moves to the next recording.
    start({{0, "A", 60, 0}, {1, "B", 60, 0}, {2, "C", 60, 0}, {3, "D", 60, 0}}, [] {
        mini_rec_banner_create(0);
        for (uint32_t bucket = 0; bucket < 4; ++bucket) {
            SCOPED_TRACE(bucket);
            keys({RC_PAUSE});
            std::vector<manager_msg> out = sent(qid_dvr_rec_manager);
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].code, MSG_RMGR_SKIP_RECORD);
            EXPECT_EQ(out[0].p1, bucket);
            // p2 is 1 for pause and 0 for continue. The second press gives 0 although nobody has
            // answered the first, so the banner keeps the state of its own key.
            EXPECT_EQ(out[0].p2, 1u);
            keys({RC_PAUSE});
            out = sent(qid_dvr_rec_manager);
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].p2, 0u);
            keys({RC_DOWN});
        }
        // The check box follows the manager's skip flag at the next refresh.
        zel_dvr_set_rec_skip(0, 1);
        // Fifty passes are enough to bring a refresh of the rows.
        idle(50);
        EXPECT_EQ(mini_menu_struct.check[0], 1);
    });
}

TEST_F(RecScreens, APauseFlagLeftFromAnEarlierRecordingDoesNotTurnTheFirstKeyIntoContinue)
{
    start({{0, "Old", 60, 0}}, [] {
        mini_rec_banner_create(0);
        // Leaves the banner while the recording is paused, which is the state that must not carry
        // over to the next recording.
        keys({RC_PAUSE, RC_EXIT});
        // Throws away the first pause message, so that the size check below counts the second one
        // alone.
        sent(qid_dvr_rec_manager);
        // A new recording in the slot starts with its bucket's skip flag cleared.
        zel_dvr_set_rec_skip(0, 0);
        mini_rec_banner_create(0);
        keys({RC_PAUSE});
        const std::vector<manager_msg> out = sent(qid_dvr_rec_manager);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].p2, 1u) << "pause, not continue";
    });
}

TEST_F(RecScreens, StopAsksFirstAndOnlyYesStops)
{
    start({{0, "A", 60, 0}, {1, "B", 60, 0}}, [] {
        mini_rec_banner_create(0);
        // The focus is moved to the second recording so that p1 below shows that the focused one
        // is stopped, not the first.
        keys({RC_DOWN, RC_STOP});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO);
        // The test closes the pop-up and posts the answer itself in its place.
        osd_popup_close();
        post(MSG_UI_POPUP_ANSWER, OSD_ANSWER_NO);
        EXPECT_TRUE(sent(qid_dvr_manager).empty()) << "no or the time-out records on";
        // The No above did not move the focus, so Yes still means the second recording.
        post(MSG_UI_POPUP_ANSWER, OSD_ANSWER_YES);
        const std::vector<manager_msg> out = sent(qid_dvr_manager);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].code, MSG_DVR_REC_STOP);
        EXPECT_EQ(out[0].p1, 1u);
    });
}

// The show call counts for nothing while no slot records. Once it has taken effect the icon lasts
// 50 ticks: it is still up after 49 and gone after the next.
TEST_F(RecScreens, TheRecIconForFiftyPasses)
{
    start({}, [] {
        rec_icon_show(1);
        EXPECT_FALSE(osd_get_rec_icon_shown()) << "nothing records";
        dvr_set_record_state(0, 1);
        rec_icon_show(1);
        EXPECT_TRUE(osd_get_rec_icon_shown());
        for (int i = 0; i < 49; ++i)
            rec_icon_tick();
        EXPECT_TRUE(osd_get_rec_icon_shown());
        rec_icon_tick();
        EXPECT_FALSE(osd_get_rec_icon_shown());
    });
}

TEST_F(RecScreens, TheInstantBannersDurationKeys)
{
    // 600 seconds are 10 recorded minutes, so the least duration the banner accepts is 10 + 2 =
    // 12. The plan of 5 minutes lies below that on purpose.
    start({{0, "News-001", 5, 600}}, [] {
        ASSERT_EQ(instant_rec_banner_open(0), 1);
        ui_switch_screen(instant_rec_handler, 0);
        // 5 then down: at least the recorded minutes + 2.
        keys({5, RC_DOWN});
        EXPECT_EQ(dvr_get_record_duration(0), 5) << "nothing sent before Store";
        // Down left the Duration row, so up goes back to it before the digits are typed.
        keys({RC_UP});
        // 1, 2, 0, 4 leaves 4: the fourth digit starts again.
        keys({1, 2, 0, 4, RC_LEFT});
        keys({RC_DOWN, RC_DOWN, RC_OK}); // Store
        std::vector<manager_msg> out = sent(qid_dvr_rec_manager);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].code, MSG_RMGR_EDIT_RECORD);
        EXPECT_EQ(out[0].p1, 0u);
        // The digits give 1, 12, 120 and then 4. Left takes 4 as 12 and cannot go lower.
        EXPECT_EQ(out[0].p3, 12u) << "4 taken as 12, and left stops there";
        EXPECT_STREQ(reinterpret_cast<const char *>(out[0].p4), "News-001");
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_FALSE(osd_get_instant_rec_shown());

        // Both ends: right at 999 reaches 1000; right at 1000 wraps to the left key's floor, the
        // recorded minutes + 2, not to 0, which lies below what is recorded.
        for (const auto &[from, to] : {std::pair{999u, 1000u}, std::pair{1000u, 12u}}) {
            SCOPED_TRACE(from);
            // Sets the slot directly, since typing takes three digits at most and could not give
            // 1000.
            dvr_set_record_duration(0, static_cast<uint16_t>(from));
            ASSERT_EQ(instant_rec_banner_open(0), 1);
            ui_switch_screen(instant_rec_handler, 0);
            // The focus stays where it was: from Store over File name to Duration.
            keys({RC_UP, RC_UP});
            keys({RC_RIGHT, RC_DOWN, RC_DOWN, RC_OK});
            out = sent(qid_dvr_rec_manager);
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].p3, to);
        }

        // Exit and REC send nothing and keep the duration.
        ASSERT_EQ(instant_rec_banner_open(0), 1);
        ui_switch_screen(instant_rec_handler, 0);
        // The focus is on Store from the round before, so two steps up reach Duration. Right then
        // changes the value that Exit has to drop.
        keys({RC_UP, RC_UP, RC_RIGHT, RC_EXIT});
        EXPECT_TRUE(sent(qid_dvr_rec_manager).empty());
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        ASSERT_EQ(instant_rec_banner_open(0), 1);
        ui_switch_screen(instant_rec_handler, 0);
        // No steps up are needed here: the focus stayed on Duration when Exit closed the banner.
        keys({RC_RIGHT, RC_RECORD});
        EXPECT_TRUE(sent(qid_dvr_rec_manager).empty());
        EXPECT_EQ(ui_current_screen(), livetv_handler);
    });
}

// Builds one row of the conflict list. The fields not named here are zero, so a test that wants a
// repeat sets update_type itself.
rec_overlap_entry entry(uint8_t type, uint16_t channel, uint16_t tp, uint32_t start, uint32_t end)
{
    rec_overlap_entry e{};
    e.type = type;
    e.channel = channel;
    e.tp_index = tp;
    e.start = start;
    e.end = end;
    return e;
}

// Packs a time as the pop-up keeps it, with the day in the upper 16 bits and the minute of the day
// in the lower. at(19, 30) is day 60000 and minute 1170.
uint32_t at(int hour, int minute)
{
    return static_cast<uint32_t>(BANNER_DAY) << 16 | static_cast<uint32_t>(hour * 60 + minute);
}

TEST_F(RecScreens, TheConflictPopUpsTimeKeys)
{
    start({{1, "Running", 120, 600}}, [&] {
        // Nine entries are more than the pop-up holds. It must refuse them before it copies
        // anything, and the current screen stays as it was.
        std::vector<rec_overlap_entry> list(9);
        rec_overlap_list_open(0, 9, list.data());
        EXPECT_NE(take_console().find("list number overflow : 9\n"), std::string::npos);
        EXPECT_NE(ui_current_screen(), rec_overlap_handler);

        // 19:00 to 23:19 is 259 minutes, one below the longest request. The running recording ends
        // at its received stop, and the reserved one starts half an hour after the request.
        list = {entry(RR_OVERLAP_REQUEST, 0, 0, at(19, 0), at(23, 19)),
                entry(RR_OVERLAP_RUNNING, 1, 1, at(18, 0), at(20, 0)),
                entry(RR_OVERLAP_RESERVED, 2, 2, at(19, 30), at(20, 30))};
        list[2].update_type = RR_MONDAY_FRIDAY;
        rec_overlap_list_open(0, 3, list.data());
        ASSERT_EQ(ui_current_screen(), rec_overlap_handler);
        // The request at 259 minutes: right makes 260, then nothing.
        keys({RC_RIGHT});
        EXPECT_EQ(mini_menu_struct.end[0], at(23, 20));
        keys({RC_RIGHT});
        EXPECT_EQ(mini_menu_struct.end[0], at(23, 20));
        // A running row at its received stop: the two-line pop-up, nothing changed.
        keys({RC_DOWN, RC_RIGHT});
        EXPECT_EQ(mini_menu_struct.end[1], at(20, 0));
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE);
        osd_popup_close();
        // A reserved row moved left stops a minute after the request's start.
        keys({RC_DOWN});
        // 29 presses take the start from 19:30 to 19:01, and the other 11 must change nothing.
        for (int i = 0; i < 40; ++i)
            keys({RC_LEFT});
        EXPECT_EQ(mini_menu_struct.start[2], at(19, 1));
        // Yellow: the reserved recording is not in the list any more.
        keys({RC_YELLOW});
        EXPECT_TRUE(sent(qid_rec_tmr_manager).empty());
        osd_popup_close();
        keys({RC_EXIT});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_FALSE(mini_menu_is_open());
    });
}

TEST_F(RecScreens, TheRequestCanBeShortenedToOneMinuteAndMidnightCarriesTheDay)
{
    start({}, [&] {
        // 23:58 to 00:01 of the next day is 3 minutes, so two presses of left reach the minimum
        // and cross midnight on the way.
        const std::vector<rec_overlap_entry> list = {
            entry(RR_OVERLAP_REQUEST, 0, 0, at(23, 58),
                  static_cast<uint32_t>(BANNER_DAY + 1) << 16 | 1),
            entry(RR_OVERLAP_RESERVED, 2, 2, at(23, 59),
                  static_cast<uint32_t>(BANNER_DAY + 1) << 16 | 30)};
        rec_overlap_list_open(0, 2, list.data());
        keys({RC_LEFT});
        EXPECT_EQ(mini_menu_struct.end[0], static_cast<uint32_t>(BANNER_DAY + 1) << 16 | 0);
        keys({RC_LEFT});
        EXPECT_EQ(mini_menu_struct.end[0], at(23, 59))
            << "00:00 moved left is 23:59 the day before";
        keys({RC_LEFT});
        EXPECT_EQ(mini_menu_struct.end[0], at(23, 59)) << "one minute is the least";
        keys({RC_EXIT});
    });
}

TEST_F(RecScreens, BlueByTheFocusedRowsType)
{
    start({{1, "Running", 120, 600}}, [&] {
        const std::vector<rec_overlap_entry> list = {
            entry(RR_OVERLAP_REQUEST, 0, 0, at(19, 0), at(20, 0)),
            entry(RR_OVERLAP_RUNNING, 1, 1, at(18, 0), at(20, 0)),
            entry(RR_OVERLAP_RESERVED, 2, 2, at(19, 30), at(20, 30))};
        for (int i = 0; i < RR_MAX_ITEMS; ++i)
            reserved_rec_item_clear(reserved_rec_list[i].item);
        // Index 5 differs from the entry's row in the pop-up, which is 2. The checks on p1 thus
        // show that the index comes from a search of the list and not from the row.
        uint8_t *reserved = reserved_rec_list[5].item;
        rr_set_channel(reserved, 2);
        rr_set_start(reserved, at(19, 30));
        rr_set_end(reserved, at(20, 30));

        // The request: cancelled, nothing recorded.
        rec_overlap_list_open(0, 3, list.data());
        keys({RC_YELLOW});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE) << "yellow unchanged does nothing";
        keys({RC_BLUE});
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE);
        osd_popup_close();
        EXPECT_TRUE(sent(qid_dvr_manager).empty());
        // Empties the UI ring before the pop-up opens again, so its handler does not meet an old
        // message.
        screen_testing::drain();

        // A running recording: stopped, and a second later the opener records again.
        rec_overlap_list_open(0, 3, list.data());
        keys({RC_DOWN, RC_BLUE});
        std::vector<manager_msg> out = sent(qid_dvr_manager);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].code, MSG_DVR_REC_STOP);
        EXPECT_EQ(out[0].p1, 0u);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        // The request to record again goes to the screen below, which has not run since, so it is
        // still in the ring.
        EXPECT_EQ(screen_testing::drain(0x51502).size(), 1u);
        osd_popup_close();

        // A reserved recording: deleted by index; the answer closes with the request's minutes.
        rec_overlap_list_open(0, 3, list.data());
        keys({RC_DOWN, RC_DOWN, RC_BLUE});
        out = sent(qid_rec_tmr_manager);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].code, 0x80105u);
        EXPECT_EQ(out[0].p1, 5u);
        // With the entry's channel, start and end, by which the manager finds it again.
        const auto old_item = [](const manager_msg &m) {
            // p4 carries an address as a number. The item lies in the pop-up's static state and
            // stays readable until the next opening overwrites it. A null gives an empty vector,
            // so the comparison fails without reading through it.
            const uint8_t *old = pointer_to<uint8_t>(m.p4);
            return old ? std::vector<uint32_t>{rr_get_channel(old), rr_get_start(old),
                                               rr_get_end(old)}
                       : std::vector<uint32_t>{};
        };
        EXPECT_EQ(old_item(out[0]), (std::vector<uint32_t>{2, at(19, 30), at(20, 30)}));
        EXPECT_EQ(ui_current_screen(), rec_overlap_handler) << "waiting for the manager";
        post(MSG_UI_RTM_DELETED);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        const std::vector<ui_msg> again = screen_testing::drain(0x51407);
        ASSERT_EQ(again.size(), 1u);
        // The request from 19:00 to 20:00, as minutes.
        EXPECT_EQ(again[0].p1, 60u);

        // New times of a reserved recording: by index and the old item; the answer closes.
        rec_overlap_list_open(0, 3, list.data());
        // Right moves the start of a reserved row, so 19:30 becomes 19:31 and the end stays. The
        // old item must still hold 19:30, because the manager's list does.
        keys({RC_DOWN, RC_DOWN, RC_RIGHT, RC_YELLOW});
        out = sent(qid_rec_tmr_manager);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].code, 0x80106u);
        EXPECT_EQ(out[0].p1, 5u);
        EXPECT_EQ(out[0].p2, at(19, 31));
        EXPECT_EQ(out[0].p3, at(20, 30));
        EXPECT_EQ(old_item(out[0]), (std::vector<uint32_t>{2, at(19, 30), at(20, 30)}));
        post(MSG_UI_RTM_CHANGED);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        screen_testing::drain();
        osd_popup_close();

        // A request that cannot reach the manager: "Reserved record delete failed" at once.
        const os_queue_id queue = qid_rec_tmr_manager;
        // With queue id 0 the send fails, which is the case of a manager that cannot be reached.
        // The real id is put back before the check that nothing was queued.
        qid_rec_tmr_manager = 0;
        rec_overlap_list_open(0, 3, list.data());
        keys({RC_DOWN, RC_DOWN, RC_BLUE});
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE);
        qid_rec_tmr_manager = queue;
        EXPECT_TRUE(sent(qid_rec_tmr_manager).empty());
        osd_popup_close();
        // The failed delete left the conflict pop-up open, so it is closed here.
        keys({RC_EXIT});
    });
}

} // namespace
