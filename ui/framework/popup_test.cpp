// Tests of the pop-ups: layout, keys, answers, PIN entry and time-outs.
#include "ui/framework/popup.h"

#include <vector>

#include "ui/vela/vela.h"

#include "drv/common/timer/timer_drv.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/settings.h"
#include "tests/support/machine.h"
#include "ui/framework/ui.h"

namespace
{

using sim::MILLISECOND;
using sim::SECOND;

// Drives the pop-ups as a user would and checks the boxes drawn, the answers in the ring and the
// screen that is current afterwards. Each test runs its body through start(), which prepares the
// timer, the ring and this empty handler as the screen to return to. open() shows a pop-up, keys()
// passes key codes to whichever screen is current, and answers() empties the ring. Since the ring
// is shared by all steps of a test, answers must be drained before the next step counts its own.
void popup_opener() {}

// Fixture with the set-up and the helpers for opening, typing and collecting answers.
class Popup : public test::MachineTest
{
protected:
    // Without UI_mgr the answers go straight to the ring; the test plays UI_mgr's part.
    void start(const std::function<void()> &body)
    {
        // The ring and the opener's screen must be in place before a pop-up opens, because it
        // remembers the current screen and posts its answer to the ring.
        run([&] {
            os_timer_init();
            ui_ring_init();
            ui_switch_screen(popup_opener, 0);
            body();
        });
    }

    // Opens without a time-out, in no particular chain, with RC_OK as answer key. The depth of 200
    // is the base for the depths 201 and 202 expected below.
    void open(uint32_t kind, uint32_t lines = 1, const char *text2 = nullptr)
    {
        osd_popup_open(kind, 0, -1, nullptr, 200, lines, "Question", text2, RC_OK, 4);
    }

    // Feeds keys to the current screen, one call each.
    void keys(std::initializer_list<uint8_t> codes)
    {
        for (uint8_t key : codes) {
            ui_ring_put_key(key);
            // The current screen is fetched again for each key, since a key may close the pop-up.
            // Keys after that go to the empty opener, which leaves them in the ring until
            // answers() drains it.
            ui_current_screen()();
        }
    }

    // Empties the ring and keeps the pop-up answers alone, in order of arrival; other messages are
    // thrown away. A second call straight after it gives an empty list.
    std::vector<ui_msg> answers()
    {
        std::vector<ui_msg> out;
        while (ui_ring_count() > 0) {
            ui_msg message;
            ui_ring_get(&message);
            if (message.code == MSG_UI_POPUP_ANSWER)
                out.push_back(message);
        }
        return out;
    }

    uint32_t only_answer()
    {
        const auto all = answers();
        EXPECT_EQ(all.size(), 1u);
        // 0xFF is no value of osd_popup_answer, so a missing answer also fails the caller's
        // comparison instead of reading an empty vector.
        return all.empty() ? 0xFF : all[0].p1;
    }
};

TEST_F(Popup, BoxesLieWhereTheirKindSays)
{
    start([&] {
        const struct {
            uint32_t kind, lines;
            // A second line makes a box 30 pixels higher. The message box grows downwards from y
            // 275, 65 to 95, while the PIN box grows upwards and keeps its bottom: 205 + 104 and
            // 175 + 134 are both 309.
            int32_t y, h;
        } cases[] = {{OSD_POPUP_MESSAGE, 1, 275, 65},      {OSD_POPUP_MESSAGE, 2, 275, 95},
                     {OSD_POPUP_KEY, 2, 275, 95},          {OSD_POPUP_YES_NO, 1, 205, 104},
                     {OSD_POPUP_PIN, 1, 205, 104},         {OSD_POPUP_PIN, 2, 175, 134},
                     {OSD_POPUP_ICON_MESSAGE, 1, 275, 50}, {OSD_POPUP_ICON_MESSAGE, 2, 275, 80},
                     {OSD_POPUP_SAVE_CUT, 1, 205, 104},    {OSD_POPUP_KEY_TEXT, 1, 205, 65},
                     {OSD_POPUP_TEXT, 1, 225, 103}};
        // The pop-ups are left open on purpose: each opening has to replace the one before, and
        // the empty ring is checked after the loop.
        for (const auto &c : cases) {
            open(c.kind, c.lines, "Second");
            const Vela_Region *box = osd_popup_get_box();
            ASSERT_NE(box, nullptr) << c.kind;
            EXPECT_EQ(box->x, 171);
            EXPECT_EQ(box->w, 382);
            EXPECT_EQ(box->y, c.y) << c.kind;
            EXPECT_EQ(box->h, c.h) << c.kind;
            // One above the depth of 200 passed by open().
            EXPECT_EQ(box->depth, 201);
            EXPECT_EQ(box->visible, 1);
        }
        open(OSD_POPUP_ENTER_PIN);
        EXPECT_EQ(osd_popup_get_box(), nullptr);
        EXPECT_TRUE(answers().empty()); // each open closed the one before without an answer
        osd_popup_close();
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
    });
}

TEST_F(Popup, TheFrameButtonsAndPinFieldAreDrawnInTheirColours)
{
    start([&] {
        open(OSD_POPUP_YES_NO);
        const Vela_Region *box = osd_popup_get_box();
        ASSERT_NE(box, nullptr);
        // Pixels are stored row by row, so a point lies at y * width + x.
        const auto at = [](const Vela_Region *r, int x, int y) { return r->pixels[y * r->w + x]; };
        EXPECT_EQ(at(box, 0, 0), 255);    // the rounded corner
        EXPECT_EQ(at(box, 100, 3), 42);   // the top edge
        EXPECT_EQ(at(box, 0, 30), 42);    // the left edge, two pixels
        EXPECT_EQ(at(box, 2, 30), 254);   // inside
        EXPECT_EQ(at(box, 100, 60), 42);  // below the text, from half the height
        EXPECT_EQ(at(box, 100, 95), 42);  // down to 8 pixels above the bottom
        EXPECT_EQ(at(box, 100, 96), 254); // the bottom edge
        int text = 0;
        for (int y = 20; y < 40; ++y)
            for (int x = 0; x < box->w; ++x)
                text += at(box, x, y) == 70;
        // Counts pixels in the text colour over 20 rows. The bound is loose, so the test needs
        // some text there but not exact glyph shapes.
        EXPECT_GT(text, 50);
        keys({RC_EXIT});
        // Drops the answer to the exit key, so that the later check for an empty ring sees its own
        // step alone.
        answers();

        // Buttons and the PIN field stand one depth above the box, in the chain given.
        Vela_Region_Chain chain{0, 0, 720, 576, nullptr, nullptr, 0, 255, 0, nullptr};
        // Collects the regions at 202, which is 200 plus one for the box and one for what stands
        // on it. The pointers hold only until the next opening, which deletes these regions, so
        // the list is fetched again each time.
        const auto above_box = [&] {
            std::vector<const Vela_Region *> out;
            for (const Vela_Region *r = chain.first; r; r = r->next)
                if (r->depth == 202)
                    out.push_back(r);
            return out;
        };
        osd_popup_open(OSD_POPUP_YES_NO_YES, 0, -1, &chain, 200, 1, "Question", nullptr, 0, 4);
        auto regions = above_box();
        // An assertion, not an expectation: a wrong count ends the body before the regions are
        // looked at.
        ASSERT_EQ(regions.size(), 2u);
        for (const Vela_Region *b : regions) {
            // Two buttons of 191 fill the box width of 382.
            EXPECT_EQ(b->w, 191);
            EXPECT_EQ(b->h, 34);
            EXPECT_EQ(b->y, 265);
            EXPECT_EQ(b->blend, VELA_BLEND_OPAQUE);
            // "Yes" (x 171) is focused in kind 5: filled 127; "No" 42.
            EXPECT_EQ(b->pixels[0], b->x == 171 ? 127 : 42) << b->x;
        }
        osd_popup_open(OSD_POPUP_SAVE_DISCARD, 0, -1, &chain, 200, 1, "Question", nullptr, 0, 4);
        regions = above_box();
        ASSERT_EQ(regions.size(), 3u);
        for (const Vela_Region *b : regions) {
            EXPECT_EQ(b->w, 124);
            EXPECT_EQ(b->y, 263);
            // 295 is 171 + 124, the second of the three buttons, which has the focus at the start.
            EXPECT_EQ(b->pixels[0], b->x == 295 ? 127 : 42) << b->x;
        }
        osd_popup_open(OSD_POPUP_PIN, 0, -1, &chain, 200, 1, "PIN", nullptr, 0, 4);
        regions = above_box();
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0]->x, 171);
        EXPECT_EQ(regions[0]->y, 263);
        EXPECT_EQ(regions[0]->w, 382);
        EXPECT_EQ(regions[0]->h, 30);
        EXPECT_EQ(regions[0]->pixels[0], 127);
        // The chain is a local variable, so the pop-up has to be closed before the chain goes out
        // of scope.
        osd_popup_close();
        EXPECT_EQ(chain.first, nullptr); // every region deleted
        set_pin_code(0);
        open(OSD_POPUP_PIN);
        // One digit is not a complete entry and must not produce an answer.
        keys({1});
        EXPECT_TRUE(answers().empty());
        osd_popup_close();
    });
}

TEST_F(Popup, YesNoAndThreeButtonKeys)
{
    start([&] {
        open(OSD_POPUP_YES_NO); // "No" focused
        // The pop-up has made its own handler current; the opener's comes back with the answer, as
        // checked below.
        EXPECT_NE(ui_current_screen(), popup_opener);
        keys({RC_OK});
        EXPECT_EQ(only_answer(), OSD_ANSWER_NO);
        EXPECT_EQ(ui_current_screen(), popup_opener);
        open(OSD_POPUP_YES_NO_YES);
        // After up and down, a single right must still lead from "Yes" to "No".
        keys({RC_UP, RC_DOWN, RC_RIGHT, RC_OK});
        EXPECT_EQ(only_answer(), OSD_ANSWER_NO);
        open(OSD_POPUP_YES_NO);
        // The digit must neither close the box nor answer; the exit key then cancels.
        keys({7, RC_EXIT});
        EXPECT_EQ(only_answer(), OSD_ANSWER_CANCEL);

        // Focus starts on the second button; left from the first goes to the third.
        const struct {
            uint32_t kind;
            std::vector<uint8_t> keys;
            uint32_t answer;
        } cases[] = {
            {OSD_POPUP_SAVE_DISCARD, {RC_OK}, OSD_ANSWER_SECOND},
            {OSD_POPUP_SAVE_DISCARD, {RC_LEFT, RC_OK}, OSD_ANSWER_FIRST},
            {OSD_POPUP_SAVE_CUT, {RC_LEFT, RC_LEFT, RC_OK}, OSD_ANSWER_CANCEL},
            {OSD_POPUP_NOW_LATER, {RC_OK}, OSD_ANSWER_NOW},
            {OSD_POPUP_NOW_LATER, {RC_RIGHT, RC_OK}, OSD_ANSWER_LATER},
            {OSD_POPUP_NOW_LATER, {RC_LEFT, RC_OK}, OSD_ANSWER_CANCEL},
            {OSD_POPUP_NOW_LATER, {RC_RIGHT, RC_RIGHT, RC_RIGHT, RC_OK}, OSD_ANSWER_NOW},
            {OSD_POPUP_SAVE_CUT, {RC_MENU}, OSD_ANSWER_CANCEL},
        };
        // The NOW_LATER rows walk the ring of three: right from "Now" gives "Later", left gives
        // the cancelling button, and three steps right come back to "Now".
        for (const auto &c : cases) {
            open(c.kind);
            // keys() takes an initializer list, which cannot be made from a vector, so the codes
            // are passed one by one.
            for (uint8_t key : c.keys)
                keys({key});
            EXPECT_EQ(only_answer(), c.answer) << c.kind;
        }
    });
}

TEST_F(Popup, PinEntryAnswersByItsDigits)
{
    start([&] {
        // A stored PIN of 0 stands for the four digits 0000, so leading zeros have to be typed.
        set_pin_code(0);
        open(OSD_POPUP_PIN);
        keys({0, 0, 0, 0});
        EXPECT_EQ(only_answer(), OSD_ANSWER_YES);
        set_pin_code(1234);
        open(OSD_POPUP_PIN);
        keys({1, 2, 3, 4});
        EXPECT_EQ(only_answer(), OSD_ANSWER_YES);
        // The fourth digit alone ends the entry and closes the pop-up; no OK key is needed.
        EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
        // The service code is no PIN unless the build allows it.
        open(OSD_POPUP_PIN);
        keys({8, 4, 2, 6});
        EXPECT_EQ(only_answer(), OSD_ANSWER_NO);
        // Left takes back a digit; with none entered it does nothing.
        open(OSD_POPUP_PIN);
        // The entry runs: nothing, 1, 19, back to 1, then 12, 123 and 1234.
        keys({RC_LEFT, 1, 9, RC_LEFT, 2, 3, 4});
        EXPECT_EQ(only_answer(), OSD_ANSWER_YES);
        // Three digits and exit: cancelled, with the key.
        open(OSD_POPUP_PIN);
        keys({1, 2, 3, RC_EXIT});
        const auto cancelled = answers();
        ASSERT_EQ(cancelled.size(), 1u);
        EXPECT_EQ(cancelled[0].p1, OSD_ANSWER_CANCEL);
        EXPECT_EQ(cancelled[0].p2, RC_EXIT);
        // The entry starts afresh.
        open(OSD_POPUP_PIN_TEXT, 2, "Enter");
        // If the three digits typed before the exit key were kept, the 1 here would complete the
        // entry and the answer would be wrong.
        keys({1, 2, 3, 4});
        EXPECT_EQ(only_answer(), OSD_ANSWER_YES);
    });
}

TEST_F(Popup, ANewPinIsSavedOnlyWhenConfirmed)
{
    start([&] {
        set_pin_code(1111);
        // The first entry only takes the new PIN. It has to outlast the closing of this pop-up,
        // because the confirmation is a separate opening.
        open(OSD_POPUP_NEW_PIN);
        keys({5, 6, 7, 8});
        EXPECT_EQ(only_answer(), OSD_ANSWER_YES);
        open(OSD_POPUP_CONFIRM_PIN);
        keys({5, 6, 7, 9});
        EXPECT_EQ(only_answer(), OSD_ANSWER_NO);
        // The differing confirmation, 5679 against 5678, must leave the stored PIN untouched.
        EXPECT_EQ(get_pin_code(), 1111);
        open(OSD_POPUP_NEW_PIN);
        keys({5, 6, 7, 8});
        // Removes the answer to the new PIN, so that only_answer() below finds just that of the
        // confirmation.
        answers();
        open(OSD_POPUP_CONFIRM_PIN);
        keys({5, 6, 7, 8});
        EXPECT_EQ(only_answer(), OSD_ANSWER_YES);
        EXPECT_EQ(get_pin_code(), 5678);
    });
}

TEST_F(Popup, ThreeWrongPinsLockTheEntryForAMinute)
{
    start([&] {
        set_pin_code(1234);
        // The pop-up is opened anew for each try, so the count of wrong entries must carry over
        // from one opening to the next.
        for (int i = 0; i < OSD_PIN_TRIES; ++i) {
            open(OSD_POPUP_PIN);
            keys({9, 9, 9, 9});
            EXPECT_EQ(only_answer(), OSD_ANSWER_NO);
        }
        open(OSD_POPUP_PIN);
        keys({1, 2, 3, 4});
        EXPECT_EQ(only_answer(), OSD_ANSWER_NO); // refused unchecked
        // One second longer than OSD_PIN_LOCKOUT_MS, so the lock has surely run out.
        sleep(61 * SECOND);
        open(OSD_POPUP_PIN);
        keys({1, 2, 3, 4});
        EXPECT_EQ(only_answer(), OSD_ANSWER_YES);
        // A right entry resets the count.
        for (int i = 0; i < OSD_PIN_TRIES - 1; ++i) {
            open(OSD_POPUP_PIN);
            keys({9, 9, 9, 9});
            answers();
        }
        open(OSD_POPUP_PIN);
        keys({1, 2, 3, 4});
        EXPECT_EQ(only_answer(), OSD_ANSWER_YES);
        open(OSD_POPUP_PIN);
        keys({9, 9, 9, 9});
        answers();
        open(OSD_POPUP_PIN);
        keys({1, 2, 3, 4});
        EXPECT_EQ(only_answer(), OSD_ANSWER_YES);
    });
}

TEST_F(Popup, TheKeyPopUpsCloseByTheirKeys)
{
    start([&] {
        open(OSD_POPUP_KEY);
        // A key other than the answer key leaves this kind open, so the OK that follows still
        // reaches it.
        keys({RC_UP});
        EXPECT_TRUE(answers().empty());
        keys({RC_OK});
        EXPECT_EQ(only_answer(), OSD_ANSWER_KEY);
        open(OSD_POPUP_KEY_TEXT);
        // These three keys do not close the box, while RC_INFO does. It answers as a cancel with
        // the key in p2, which tells it apart from the answer key.
        keys({RC_LEFT, RC_MUTE, RC_ASPECT});
        EXPECT_TRUE(answers().empty());
        keys({RC_INFO});
        const auto other = answers();
        ASSERT_EQ(other.size(), 1u);
        EXPECT_EQ(other[0].p1, OSD_ANSWER_CANCEL);
        EXPECT_EQ(other[0].p2, RC_INFO);
    });
}

} // namespace
