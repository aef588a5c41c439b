// Tests of UI_mgr's loop, the UI ring, screen switching and UI_mgr's own table.
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/front/front_key.h"
#include "mw/dvr/dvr_msg.h"
#include "tests/support/machine.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/guide/guide.h"
#include "ui/live/live.h"
#include "ui/menu/main_menu.h"
#include "ui/pvr/pvr.h"
#include "ui/setup/setup.h"

namespace
{

using sim::MILLISECOND;
using sim::SECOND;

// A screen that counts its calls and leaves the ring alone, unless told to read it.
struct probe {
    // Written by the handler in UI_mgr and read or reset by the test body between sleeps.
    int calls = 0;
    bool reads = false;
    std::vector<ui_msg> read;
    void (*once)() = nullptr;
};
probe screen;

void probe_handler()
{
    screen.calls++;
    if (screen.once) {
        // The hook is copied and cleared before it runs, so it runs once and may install a new one
        // for the next call.
        auto once = screen.once;
        screen.once = nullptr;
        once();
    }
    // With reads off, messages stay in the ring, where a test can count what the table left
    // behind.
    while (screen.reads && ui_ring_count() > 0) {
        ui_msg message;
        screen.read.push_back(*ui_ring_get(&message));
    }
}

class UiManager : public test::MachineTest
{
protected:
    void start(const std::function<void()> &body)
    {
        run([&] {
            os_timer_init();
            ASSERT_EQ(ui_init(), 0);
            // The probe is not among the handlers that change class or state, so each body starts
            // with both still at their live TV values.
            ui_switch_screen(probe_handler, 0);
            body();
        });
    }

    void send(uint32_t code, uint32_t p1 = 0, uint32_t p2 = 0)
    {
        // A full queue fails the test here instead of blocking it. The 50 ms sleep then lets
        // UI_mgr take the message and call the screen before the caller looks at the results.
        ASSERT_EQ(zel_send_msg_to_ui_manager(code, p1, p2, 0, 0, OS_NO_WAIT), 0);
        sleep(50 * MILLISECOND);
    }

    // Empties the ring from the test's side, oldest message first; of use while the probe is not
    // reading.
    std::vector<ui_msg> drain()
    {
        std::vector<ui_msg> out;
        while (ui_ring_count() > 0) {
            ui_msg message;
            out.push_back(*ui_ring_get(&message));
        }
        return out;
    }
};

TEST(UiRing, TwentyPutsKeepNineteenAndCountTheDrop)
{
    test::Machine machine;
    machine.run([] {
        // No UI_mgr runs in this test, so the ring holds just what the test puts in.
        ui_ring_init();
        EXPECT_EQ(ui_ring_count(), 0);
        ui_msg message;
        ui_ring_get(&message);
        EXPECT_EQ(message.code, 0u);
        EXPECT_EQ(message.p1, UI_RING_EMPTY_KEY);
        for (uint32_t i = 0; i < 20; ++i) {
            // p1 numbers the messages 0 to 19, which lets the loop below check the order and show
            // that number 19 was the one dropped.
            const ui_msg m{0x50100 + i, i, 0, 0, 0, 0};
            ui_ring_put(&m);
        }
        EXPECT_EQ(ui_ring_count(), 19);
        EXPECT_EQ(ui_ring_dropped(), 1u);
        for (uint32_t i = 0; i < 19; ++i)
            EXPECT_EQ(ui_ring_get(&message)->p1, i);
        EXPECT_EQ(ui_ring_count(), 0);
        // Both indexes now stand at 19, so this put fills the last slot and wraps write to 0.
        ui_ring_put_key(RC_OK);
        ui_ring_get(&message);
        EXPECT_EQ(message.code, MSG_UI_KEY);
        EXPECT_EQ(message.p1, RC_OK);
    });
}

TEST_F(UiManager, ASilentSecondCallsTheScreenThirtyThreeTimes)
{
    start([&] {
        sleep(100 * MILLISECOND);
        // The count starts after a settling sleep. One second over 30 ms per receive is 33.3,
        // hence 33 or 34 depending on where the second begins.
        screen.calls = 0;
        sleep(SECOND);
        // A 20 ms receive lasts three ticks.
        EXPECT_GE(screen.calls, 33);
        EXPECT_LE(screen.calls, 34);
        // A message adds one call, with the message at the ring's tail.
        screen.calls = 0;
        send(0x50100, 7);
        EXPECT_EQ(ui_ring_count(), 1);
        EXPECT_EQ(drain()[0].p1, 7u);
    });
}

TEST_F(UiManager, TheMuteKeyOutsideLiveTvIsNotRinged)
{
    start([&] {
        // The state byte alone decides: the probe stays current in both halves of the test.
        ui_set_state(UI_STATE_MAIN_MENU);
        send(MSG_UI_KEY, RC_MUTE);
        EXPECT_EQ(ui_ring_count(), 0);
        ui_set_state(UI_STATE_LIVE);
        send(MSG_UI_KEY, RC_MUTE);
        EXPECT_EQ(ui_ring_count(), 1);
    });
}

TEST_F(UiManager, TheReservedRecordPromptByScreen)
{
    start([&] {
        ui_switch_screen(search_progress_handler, 0);
        send(MSG_UI_DVR_RESERVED_REC_PROMPT);
        // Zero shows that the prompt was consumed, since a prompt left in the ring would be
        // counted or handled by the search screen.
        EXPECT_EQ(ui_ring_count(), 0);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);

        // The conflict pop-up is handed the prompt in the ring: it closes and asks itself.
        ui_switch_screen(rec_overlap_handler, 0);
        send(MSG_UI_DVR_RESERVED_REC_PROMPT);
        // The table put the re-prompt in place of the prompt, and the overlap screen has already
        // read it in the same pass.
        EXPECT_EQ(ui_ring_count(), 0);
        EXPECT_NE(ui_current_screen(), rec_overlap_handler);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO_YES);
        EXPECT_EQ(ui_popup_question, UI_QUESTION_RESERVED_RECORD);
        osd_popup_close();
        // Cleared so that the next step proves the question is set again, not left over.
        ui_popup_question = 0;

        ui_switch_screen(probe_handler, 0);
        send(MSG_UI_DVR_RESERVED_REC_PROMPT);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO_YES);
        EXPECT_EQ(ui_popup_question, UI_QUESTION_RESERVED_RECORD);
        const Vela_Region *box = osd_popup_get_box();
        ASSERT_NE(box, nullptr);
        // The box lies one above the depth asked for: 230 gives 231.
        EXPECT_EQ(box->depth, 231);
        EXPECT_EQ(box->x, 171);
        EXPECT_EQ(box->w, 382);
        // The prompt's 10 s time-out answers "Yes", to the screen below.
        screen.reads = true;
        // With the 50 ms inside send(), this looks about 9.05 s after the opening and the next
        // check about 11.05 s, on either side of the 10 s limit.
        sleep(9 * SECOND);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_YES_NO_YES);
        sleep(2 * SECOND);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
        EXPECT_EQ(ui_current_screen(), probe_handler);
        ASSERT_FALSE(screen.read.empty());
        // The last message is checked, as earlier ones such as the prompt itself may have been
        // read before it. The table leaves a Yes in the ring, so the probe gets it.
        EXPECT_EQ(screen.read.back().code, MSG_UI_POPUP_ANSWER);
        EXPECT_EQ(screen.read.back().p1, OSD_ANSWER_YES);
    });
}

TEST_F(UiManager, MovingAndHddFullOpenTheirPopUps)
{
    start([&] {
        send(MSG_UI_MOVING);
        EXPECT_EQ(ui_ring_count(), 0); // consumed
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE);
        EXPECT_EQ(ui_global_popup_state, UI_GLOBAL_POPUP_MOVING);
        ASSERT_NE(osd_popup_get_box(), nullptr);
        EXPECT_EQ(osd_popup_get_box()->depth, 501);
        EXPECT_EQ(osd_popup_get_box()->h, 65);

        // Sent while the moving pop-up is still open; the kind reported afterwards is that of the
        // newer one.
        send(MSG_UI_DVR_HDD_FULL);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_KEY);
        const Vela_Region *box = osd_popup_get_box();
        ASSERT_NE(box, nullptr);
        // The second line adds 30 to the one-line height of 65.
        EXPECT_EQ(box->h, 95); // two lines
        EXPECT_EQ(box->depth, 201);
        // OK is the closing key: the answer is 3.
        screen.reads = true;
        send(MSG_UI_KEY, RC_OK);
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
        ASSERT_FALSE(screen.read.empty());
        EXPECT_EQ(screen.read.back().code, MSG_UI_POPUP_ANSWER);
        EXPECT_EQ(screen.read.back().p1, OSD_ANSWER_KEY);
    });
}

TEST_F(UiManager, WithTheQueueFullAnAnswerStillReachesItsOpener)
{
    start([&] {
        // The hook runs on UI_mgr itself, so nothing empties the queue while the loop fills it.
        screen.once = [] {
            // Inside UI_mgr: the queue takes thirty, then the answer goes straight to the ring.
            const ui_msg filler{0x50100, 0, 0, 0, 0, 0};
            while (os_send_msg(OsdRequestQueue, &filler, sizeof filler, OS_NO_WAIT, 0) == 0) {
            }
            ui_post_message(MSG_UI_POPUP_ANSWER, OSD_ANSWER_NO, 0, 0, 0);
        };
        screen.reads = true;
        sleep(SECOND);
        ASSERT_GE(screen.read.size(), 1u);
        // The answer is first although it was posted last: it went straight into the ring, and the
        // probe read it before UI_mgr returned to the queue.
        EXPECT_EQ(screen.read[0].code, MSG_UI_POPUP_ANSWER);
        EXPECT_EQ(screen.read[0].p1, OSD_ANSWER_NO);
        // The answer and thirty fillers. More than the ring's nineteen arrive because each filler
        // leaves the queue singly and is read before the next.
        EXPECT_EQ(screen.read.size(), 31u);
    });
}

TEST_F(UiManager, TimeOutsAnswerByKind)
{
    start([&] {
        screen.reads = true;
        // Yes/no pop-ups time out with their default answer, the others with the time-out answer.
        const struct {
            uint32_t kind, answer;
        } cases[] = {{OSD_POPUP_YES_NO, OSD_ANSWER_NO},
                     {OSD_POPUP_YES_NO_YES, OSD_ANSWER_YES},
                     {OSD_POPUP_MESSAGE, OSD_ANSWER_TIMEOUT},
                     {OSD_POPUP_SAVE_CUT, OSD_ANSWER_TIMEOUT}};
        for (const auto &c : cases) {
            screen.read.clear();
            osd_popup_open(c.kind, 0, 1000, nullptr, 100, 1, "Text", nullptr, 0, 4);
            // The checks fall at 900 and 1300 ms, before and after the 1000 ms limit.
            sleep(900 * MILLISECOND);
            EXPECT_EQ(osd_popup_get_kind(), c.kind);
            sleep(400 * MILLISECOND);
            EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
            EXPECT_EQ(ui_current_screen(), probe_handler);
            // Exactly one answer is expected; a timer that fired twice would show up here.
            ASSERT_EQ(screen.read.size(), 1u) << c.kind;
            EXPECT_EQ(screen.read[0].code, MSG_UI_POPUP_ANSWER);
            EXPECT_EQ(screen.read[0].p1, c.answer) << c.kind;
        }
        // A pop-up closed before its time-out gives no late answer.
        screen.read.clear();
        osd_popup_open(OSD_POPUP_MESSAGE, 0, 500, nullptr, 100, 1, "Text", nullptr, 0, 4);
        // Replaces the first pop-up at once. After 1000 ms the first one's 500 ms have passed but
        // the second one's 3000 have not, so an answer now could come only from the closed pop-up.
        osd_popup_open(OSD_POPUP_MESSAGE, 0, 3000, nullptr, 100, 1, "Text", nullptr, 0, 4);
        sleep(1000 * MILLISECOND);
        EXPECT_TRUE(screen.read.empty());
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_MESSAGE);
    });
}

TEST_F(UiManager, SwitchingSetsClassAndState)
{
    start([&] {
        ui_switch_screen(main_menu_handler, 1);
        EXPECT_EQ(ui_get_state(), UI_STATE_MAIN_MENU);
        EXPECT_EQ(ui_get_screen_class(), UI_CLASS_MAIN_MENU);
        EXPECT_FALSE(ui_is_live_state());
        ui_switch_screen(epg_handler, 1);
        EXPECT_EQ(ui_get_screen_class(), UI_CLASS_EPG);
        EXPECT_EQ(ui_get_state(), UI_STATE_MAIN_MENU); // other handlers leave it
        ui_switch_screen(livetv_handler, 0);
        EXPECT_TRUE(ui_is_live_state());
        EXPECT_TRUE(ui_is_live_screen());
        // An unusual state is set on purpose, to show that neither the list screen nor going back
        // changes it.
        ui_set_state(UI_STATE_SEARCH);
        // Remembers live TV, which the back call and the last check on the previous screen both
        // rely on.
        ui_switch_screen(pvr_list_handler, 1);
        ui_back_screen(); // to live TV: class and state stay
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(ui_get_screen_class(), UI_CLASS_PVR_LIST);
        EXPECT_EQ(ui_get_state(), UI_STATE_SEARCH);
        // Going back to live TV must register its repeat keys just as a switch does.
        EXPECT_TRUE(front_key_is_repeatable(RC_CHANNEL_DOWN));
        // Nothing has been saved yet, so the current screen stays.
        EXPECT_EQ(ui_restore_screen(), 0);
        ui_save_screen();
        ui_switch_screen(probe_handler, 0);
        EXPECT_EQ(ui_restore_screen(), 1);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        ui_screen_handler previous;
        // Still the screen remembered before the recordings list: back, save, restore and a switch
        // without remember leave it alone.
        EXPECT_EQ(ui_get_prev_screen(&previous), livetv_handler);
        EXPECT_EQ(previous, livetv_handler);
    });
}

} // namespace
