// Tests of the MMI resource and the driver API's answers: a module model opens the MMI session and
// the test sends the module's objects on it.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mw/ci/ci.h"
#include "mw/ci/ci_appl.h"
#include "mw/ci/ci_mmi.h"
#include "mw/ci/testing/ci_machine.h"

using namespace testing;
using Bytes = std::vector<uint8_t>;

namespace
{

constexpr sim::Time MMI_S = sim::SECOND;
constexpr sim::Time MMI_MS = sim::MILLISECOND;

// Picks the shortest form of the length: 5 gives 05, 201 gives 81 C9 and 300 gives 82 01 2C. The
// last form has two length bytes, so a body may hold at most 65535 bytes.
Bytes length_field(size_t length)
{
    if (length < 128)
        return {uint8_t(length)};
    if (length < 256)
        return {0x81, uint8_t(length)};
    return {0x82, uint8_t(length >> 8), uint8_t(length)};
}

// The tag goes out high byte first, then the length of the body alone. CI_TAG_ENQ with the body
// {0x01} becomes 9F 88 07 01 01.
Bytes object(uint32_t tag, const Bytes &body)
{
    Bytes out = {uint8_t(tag >> 16), uint8_t(tag >> 8), uint8_t(tag)};
    const Bytes length = length_field(body.size());
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// An empty string still makes a complete object, 9F 88 03 00, which is how the menus below leave a
// header empty.
Bytes text(const std::string &s, uint32_t tag = CI_TAG_TEXT_LAST)
{
    return object(tag, Bytes(s.begin(), s.end()));
}

/// A menu object: choice_nb, title, subtitle, bottom, the items.
Bytes menu(uint32_t tag, uint8_t choice_nb, const std::vector<std::string> &texts)
{
    // choice_nb is written as given and not counted from the texts, so a test can state a number
    // that disagrees with the items that follow.
    Bytes body = {choice_nb};
    for (const std::string &t : texts) {
        const Bytes part = text(t);
        body.insert(body.end(), part.begin(), part.end());
    }
    return object(tag, body);
}

/// The stored items as strings.
std::vector<std::string> items()
{
    std::vector<std::string> out;
    const uint8_t *at = drv_ci_mmi_items();
    const uint8_t *end = at + drv_ci_mmi_items_bytes();
    // Each step reads a two-byte length and skips that many bytes: "1" and "2" are stored as 00 01
    // 31 00 01 32, so the walk moves by 3 twice and ends at 6. A null pointer from the driver
    // gives an empty list.
    while (at && at + 2 <= end) {
        const int length = at[0] << 8 | at[1];
        out.emplace_back(reinterpret_cast<const char *>(at + 2), size_t(length));
        at += 2 + length;
    }
    return out;
}

// An absent block reads as "-", which keeps it apart from a stored block of length 0, which reads
// as an empty string.
std::string block(const uint8_t *b)
{
    return b ? std::string(reinterpret_cast<const char *>(b + 2), size_t(b[0] << 8 | b[1])) : "-";
}

// A test calls ready() first, inside run(): send() and the driver calls depend on the session,
// connection and slot that it finds.
class Mmi : public test::CiMachineTest
{
protected:
    sim::CamApplication *module = nullptr;
    uint16_t session = 0;
    uint8_t tcid = 0;
    // Index into the MMI resource's slots, not the session number. The driver's answer calls take
    // this index, and an enquiry's notice carries it in p1.
    int mmi_slot = -1;

    void ready()
    {
        start_sessions();
        sim::CamAppDescription description;
        description.opens.push_back(sim::CAM_RID_MMI);
        module = &insert_application(1, description);
        // The module opens its MMI session in simulated time, so the session can be looked up only
        // after this wait.
        sleep(5 * MMI_S);
        const auto s = module->session_of(sim::CAM_RID_MMI);
        ASSERT_TRUE(s.has_value());
        session = s->number;
        tcid = s->tcid;
        // The module knows its session by number and the host by slot, so the number is matched
        // here to get the index. A slot counts only while its state is not 0.
        for (int i = 0; i < CI_RESOURCE_SLOTS; ++i) {
            const ci_session_slot &slot = ci_appl_resource(CI_RES_MMI).slots[i];
            if (slot.state != 0 && slot.session == session)
                mmi_slot = i;
        }
        ASSERT_GE(mmi_slot, 0);
        // Notices and log entries from the start are dropped, so that the tests can compare whole
        // lists with only what their own objects caused.
        take_ui();
        module->clear_log();
    }
    // The second of simulated time lets the host handle the object before the caller looks at the
    // result. It also counts towards any delay a test is measuring.
    void send(const Bytes &apdu)
    {
        ASSERT_TRUE(module->send_apdu(tcid, session, apdu));
        sleep(1 * MMI_S);
    }
    std::vector<Bytes> mmi_from_host()
    {
        std::vector<Bytes> out;
        for (const Bytes &apdu : module->apdus(true)) {
            // Only tags starting 9F 88 belong to the MMI resource; the host's objects for other
            // resources would otherwise shift the indexes the tests use. The size is tested first
            // because the two bytes are then read.
            if (apdu.size() >= 3 && apdu[0] == 0x9F && apdu[1] == 0x88)
                out.push_back(apdu);
        }
        return out;
    }
};

TEST_F(Mmi, MoreMoreLastShowAsOneMenuWithTheFirstHeaders)
{
    run([&] {
        ready();
        send(menu(CI_TAG_MENU_MORE, 2, {"Lantern Access", "", "Bottom", "1", "2"}));
        send(menu(CI_TAG_MENU_MORE, 2, {"Other", "Sub", "", "3", "4"}));
        // A _more part is stored silently. The UI hears of the menu once, when the _last part has
        // completed it.
        EXPECT_THAT(take_ui_codes(), IsEmpty());
        // For each header the first text that isn't empty stays: "Lantern Access" is not replaced
        // by "Other" or "Last", and "Sub" fills the empty subtitle and then holds against "Late".
        // Items are appended, 2 + 2 + 1 = 5.
        send(menu(CI_TAG_MENU_LAST, 1, {"Last", "Late", "Late", "5"}));
        EXPECT_THAT(take_ui_codes(), ElementsAre(0x50506u));
        EXPECT_EQ(drv_ci_mmi_item_count(0), 5);
        EXPECT_THAT(items(), ElementsAre("1", "2", "3", "4", "5"));
        EXPECT_EQ(block(drv_ci_mmi_title(0)), "Lantern Access");
        EXPECT_EQ(block(drv_ci_mmi_subtitle(0)), "Sub"); // the first part left it empty
        EXPECT_EQ(block(drv_ci_mmi_bottom()), "Bottom");
        EXPECT_EQ(drv_ci_mmi_title(1), nullptr);
        EXPECT_EQ(drv_ci_mmi_item_count(1), 1);
    });
}

TEST_F(Mmi, ChoiceNb255TakesEveryItemAndAListIsNoticed)
{
    run([&] {
        ready();
        // 255 is not compared with the number of items, so the three that follow are all taken. An
        // ordinary value such as 3 with a single item is refused, as a later test shows.
        send(menu(CI_TAG_LIST_LAST, 255, {"T", "S", "B", "a", "b", "c"}));
        EXPECT_THAT(take_ui_codes(), ElementsAre(0x50507u));
        EXPECT_THAT(items(), ElementsAre("a", "b", "c"));
    });
}

// The callable gets the slot index found by ready(), and the expected bytes are the whole object
// with tag and length.
struct AnswerCase {
    const char *name;
    std::function<int(uint32_t)> answer;
    Bytes expected;
};

// Each in a process of its own: the module model closes its MMI session after some of them.
class MmiAnswer : public Mmi, public WithParamInterface<AnswerCase>
{
};

TEST_P(MmiAnswer, BecomesItsObject)
{
    run([&] {
        ready();
        // A result of 0 says only that the driver took the answer. The object is sent afterwards
        // by the stack, hence the wait before the module's log is read.
        EXPECT_EQ(GetParam().answer(uint32_t(mmi_slot)), 0);
        sleep(300 * MMI_MS);
        EXPECT_EQ(mmi_from_host().at(0), GetParam().expected);
    });
}

// Item indexes start at 0 but choices on the wire at 1, so item 0 is sent as 01 and the menu key
// as 00. Key 28 sends close_mmi for a menu and an enquiry alike. In an enquiry answer the first
// body byte is 1 when text follows and 0 for the menu key, so four digits make a body of 5 bytes.
INSTANTIATE_TEST_SUITE_P(Answers, MmiAnswer,
                         Values(AnswerCase{"SelectItem0",
                                           [](uint32_t s) { return drv_ci_menu_select(s, 0); },
                                           {0x9F, 0x88, 0x0B, 0x01, 0x01}},
                                AnswerCase{"MenuKey",
                                           [](uint32_t s) { return drv_ci_menu_answer(s, 16); },
                                           {0x9F, 0x88, 0x0B, 0x01, 0x00}},
                                AnswerCase{"ExitOnAMenu",
                                           [](uint32_t s) { return drv_ci_menu_answer(s, 28); },
                                           {0x9F, 0x88, 0x00, 0x01, 0x00}},
                                AnswerCase{"MenuKeyOnAnEnquiry",
                                           [](uint32_t s) { return drv_ci_enq_answer(s, 16); },
                                           {0x9F, 0x88, 0x08, 0x01, 0x00}},
                                AnswerCase{"ExitOnAnEnquiry",
                                           [](uint32_t s) { return drv_ci_enq_answer(s, 28); },
                                           {0x9F, 0x88, 0x00, 0x01, 0x00}},
                                AnswerCase{"FourDigits",
                                           [](uint32_t s) {
                                               return drv_ci_enq_answer_text(
                                                   4, (const uint8_t *)"1234", s);
                                           },
                                           {0x9F, 0x88, 0x08, 0x05, 0x01, '1', '2', '3', '4'}}),
                         [](const TestParamInfo<AnswerCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(Mmi, AnAnswerOf200CharactersTakesTheLongerLengthField)
{
    run([&] {
        ready();
        // The answ_id byte counts towards the length: 200 + 1 = 201, which no longer fits the
        // one-byte form that ends at 127. The header is then 3 tag bytes, 2 length bytes and the
        // answ_id, 6 in all.
        const std::string digits(200, '7');
        drv_ci_enq_answer_text(200, reinterpret_cast<const uint8_t *>(digits.data()),
                               uint32_t(mmi_slot));
        sleep(300 * MMI_MS);
        const std::vector<Bytes> sent = mmi_from_host();
        ASSERT_GE(sent.size(), 1u);
        EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 6),
                  (Bytes{0x9F, 0x88, 0x08, 0x81, 201, 0x01}));
        EXPECT_EQ(sent[0].size(), 6u + 200);
    });
}

TEST_F(Mmi, AnEnquiryIsNoticedWithItsTextBlindnessAndLength)
{
    run([&] {
        ready();
        // The first byte asks for blind input and the second gives the expected answer length;
        // they arrive as p2 and p3 of the notice. The prompt follows as bare bytes, not wrapped in
        // a text object.
        Bytes body = {0x01, 0x04};
        const std::string prompt = "Enter PIN";
        body.insert(body.end(), prompt.begin(), prompt.end());
        send(object(CI_TAG_ENQ, body));
        const std::vector<manager_msg> ui = take_ui();
        ASSERT_EQ(ui.size(), 1u);
        EXPECT_EQ(ui[0].code, 0x50508u);
        EXPECT_EQ(ui[0].p1, uint32_t(mmi_slot));
        EXPECT_EQ(ui[0].p2, 1u);
        EXPECT_EQ(ui[0].p3, 4u);
        // With argument 1 the text is read as a zero-terminated string, without the two length
        // bytes that block() skips for argument 0.
        EXPECT_STREQ(reinterpret_cast<const char *>(drv_ci_mmi_subtitle(1)), "Enter PIN");
    });
}

TEST_F(Mmi, DisplayControlIsAnsweredForHighLevelOnly)
{
    run([&] {
        ready();
        // Command 1 with mode 1 is accepted and the mode is repeated in the reply, 01 01. Another
        // mode is answered with F1 and another command with F0, each as a single byte.
        send(object(CI_TAG_DISPLAY_CONTROL, {0x01, 0x01}));
        send(object(CI_TAG_DISPLAY_CONTROL, {0x01, 0x02}));
        send(object(CI_TAG_DISPLAY_CONTROL, {0x02}));
        EXPECT_THAT(mmi_from_host(), ElementsAre(Bytes{0x9F, 0x88, 0x02, 0x02, 0x01, 0x01},
                                                 Bytes{0x9F, 0x88, 0x02, 0x01, 0xF1},
                                                 Bytes{0x9F, 0x88, 0x02, 0x01, 0xF0}));
    });
}

TEST_F(Mmi, CloseMmiWithADelayClosesTheSessionThatLaterAndTellsTheUiAtOnce)
{
    run([&] {
        ready();
        const sim::Time sent = now();
        // The delay is 3 s and send() itself uses 1 s of it, so the checks that follow fall inside
        // the delay: the UI has its notice but no 0x95 has been sent.
        send(object(CI_TAG_CLOSE_MMI, {0x01, 0x03}));
        EXPECT_THAT(take_ui_codes(), ElementsAre(0x5050Au));
        EXPECT_TRUE(module->spdus(true, 0x95).empty());
        sleep(4 * MMI_S);
        const std::vector<sim::CamLogEntry> &log = module->log();
        sim::Time closed = 0;
        // Looks for the host's own session message starting 0x95, leaving out APDUs, whose bytes
        // could start with the same value. Zero remains when there was none, and the assertion
        // after the loop catches that.
        for (const sim::CamLogEntry &entry : log) {
            if (entry.from_host && !entry.apdu && !entry.bytes.empty() && entry.bytes[0] == 0x95)
                closed = entry.when;
        }
        ASSERT_NE(closed, 0);
        EXPECT_GE(closed - sent, 3 * MMI_S);
        // The stack's timers run ms / 20 + ms / 210 passes: 3.28 s, and the module is polled.
        EXPECT_LT(closed - sent, 3 * MMI_S + 800 * MMI_MS);
        EXPECT_EQ(ci_appl_resource(CI_RES_MMI).sessions_open, 0);
    });
}

TEST_F(Mmi, ObjectsThatRunPastTheApduAreRefused)
{
    run([&] {
        ready();
        // A text whose length claims more than the menu holds.
        Bytes body = {0x01, 0x9F, 0x88, 0x03, 0x40, 'x'};
        // The text claims 0x40 = 64 bytes where one follows. object() still writes a correct outer
        // length, so the error lies only inside the menu.
        send(object(CI_TAG_MENU_LAST, body));
        // Too few items for choice_nb.
        send(menu(CI_TAG_MENU_LAST, 3, {"T", "S", "B", "1"}));
        // An enquiry without its length byte.
        send(object(CI_TAG_ENQ, {0x01}));
        EXPECT_THAT(take_ui_codes(), IsEmpty());
        EXPECT_THAT(mmi_from_host(), IsEmpty());
    });
}

TEST_F(Mmi, SeededObjectsNeverBreakTheStore)
{
    run([&] {
        ready();
        // The fixed seed makes every run send the same objects, so a failure can be repeated.
        std::mt19937 random(57);
        const uint32_t tags[] = {CI_TAG_CLOSE_MMI, CI_TAG_DISPLAY_CONTROL, CI_TAG_ENQ,
                                 CI_TAG_MENU_LAST, CI_TAG_MENU_MORE,       CI_TAG_LIST_LAST,
                                 CI_TAG_LIST_MORE};
        for (int round = 0; round < 60; ++round) {
            Bytes body;
            const uint32_t tag = tags[random() % 7];
            if (tag == CI_TAG_MENU_LAST || tag == CI_TAG_LIST_LAST || tag == CI_TAG_MENU_MORE ||
                tag == CI_TAG_LIST_MORE) {
                const uint8_t choices[] = {0, 1, 3, 255};
                body.push_back(choices[random() % 4]);
                // Zero to six texts: fewer than three leave headers missing, and six give three
                // items. Lengths run to 149, so both the one-byte and the 0x81 length forms occur.
                const int texts = int(random() % 7);
                for (int t = 0; t < texts; ++t) {
                    const Bytes part = text(std::string(random() % 150, 'a'));
                    body.insert(body.end(), part.begin(), part.end());
                }
                // The cut leaves 0 to size - 1 bytes and may fall inside a text. The outer length
                // is computed after it, so the parser meets the break within the body.
                if (random() % 3 == 0 && !body.empty())
                    body.resize(random() % body.size()); // cut anywhere
            } else {
                const int length = int(random() % 6);
                for (int i = 0; i < length; ++i)
                    body.push_back(uint8_t(random()));
                if (tag == CI_TAG_CLOSE_MMI && length >= 2)
                    body[1] = 0; // no delays that outlast the test
            }
            // send() asserts that the module can send, so it must not be called once the session
            // has gone.
            if (!module->session_of(sim::CAM_RID_MMI))
                break; // a close_mmi ended the session
            send(object(tag, body));
            // Whatever came, the store reads consistently.
            EXPECT_EQ(size_t(drv_ci_mmi_item_count(0)), items().size());
        }
    });
}

} // namespace
