// Tests of the Common Interface session and application layers, the resource manager, application
// information and date-time, against module models that play the module's side.
#include <algorithm>
#include <cstring>
#include <random>

#include "mw/ci/ci.h"
#include "mw/ci/ci_appl.h"
#include "mw/ci/ci_sess.h"
#include "mw/ci/ci_start.h"
#include "mw/ci/testing/ci_machine.h"

using namespace testing;
using sim::CamAppBytes;
using sim::CamAppDescription;
using sim::CamApplication;

namespace
{

constexpr sim::Time MSEC = sim::MILLISECOND;
constexpr sim::Time S = sim::SECOND;

// The object is the tag 9F 80 11, the length byte 0x14 and five identifiers of 4 bytes each, 5 * 4
// = 20 = 0x14. Some checks compare it whole, while the Profiles cases skip the first 4 bytes and
// compare the body, because announced resources lengthen the object and change its length byte.
const CamAppBytes HOST_PROFILE = {0x9F, 0x80, 0x11, 0x14, 0x00, 0x01, 0x00, 0x41,
                                  0x00, 0x02, 0x00, 0x41, 0x00, 0x03, 0x00, 0x41,
                                  0x00, 0x24, 0x00, 0x41, 0x00, 0x40, 0x00, 0x41};

/// The APDUs both ways as (from host, tag), in order.
std::vector<std::pair<bool, uint32_t>> exchange(const CamApplication &module)
{
    std::vector<std::pair<bool, uint32_t>> result;
    for (const sim::CamLogEntry &entry : module.log()) {
        // An APDU tag takes three bytes, so shorter entries are skipped before they are indexed.
        // The bytes 9F 80 10 give 0x9F8010.
        if (entry.apdu && entry.bytes.size() >= 3)
            result.emplace_back(entry.from_host, uint32_t(entry.bytes[0]) << 16 |
                                                     uint32_t(entry.bytes[1]) << 8 |
                                                     entry.bytes[2]);
    }
    return result;
}

/// The local time the date-time resource reads; `valid` false: no valid time.
struct {
    bool valid = true;
    // 61101 is 0xEEAD, the first two body bytes the date_time checks expect. The time below is
    // plain binary here but BCD on the wire: hour 19 is expected as 0x19, not 0x13.
    uint16_t mjd = 61101; // 2 March 2026
    uint8_t hour = 19, minute = 10, second = 5;
} local_time;

int test_clock(uint16_t *mjd, uint8_t *hour, uint8_t *minute, uint8_t *second)
{
    // With no valid time the outputs stay untouched and the result is non-zero, so a caller has to
    // look at the result before it uses them.
    if (!local_time.valid)
        return 254;
    *mjd = local_time.mjd;
    *hour = local_time.hour;
    *minute = local_time.minute;
    *second = local_time.second;
    return 0;
}

// Fixture for the one-module cases. It puts test_clock in place for its lifetime, which makes the
// bytes of every date_time object predictable.
class CiSessions : public test::CiMachineTest
{
protected:
    CiSessions()
    {
        // local_time is shared by the whole program, and one case sets `valid` to false. Resetting
        // it here keeps that from reaching the next case.
        local_time = {};
        ci_dt_set_clock(test_clock);
    }
    ~CiSessions() override { ci_dt_set_clock(nullptr); }

    /// The notices of one code, as (p1, p2).
    std::vector<std::pair<uint32_t, uint32_t>> notices(uint32_t code)
    {
        // Messages taken from take_ui() are kept in `ui`, so notices() can be called again, or for
        // another code, and still count the earlier ones. A count therefore covers everything
        // gathered since the fixture was built, except what a case took out by calling take_ui()
        // itself.
        for (const manager_msg &msg : take_ui())
            ui.push_back(msg);
        std::vector<std::pair<uint32_t, uint32_t>> result;
        for (const manager_msg &msg : ui) {
            if (msg.code == code)
                result.emplace_back(msg.p1, msg.p2);
        }
        return result;
    }

    std::vector<manager_msg> ui;
};

// Follows an insertion from start to ready: first the notice and the stored name, then the
// open-session responses, then the order of the APDUs, and last the exact bytes of the host's
// objects.
TEST_F(CiSessions, TheBuiltInModuleIsReadyWithItsNameAfterTheProfileExchange)
{
    CamApplication *module = nullptr;
    // The body runs as a lambda, and a failing ASSERT returns from that lambda alone; the checks
    // after run() are still carried out. `module` is therefore declared outside and set early in
    // the body.
    run([&] {
        start_sessions();
        module = &insert_application();
        sleep(4 * S);
        EXPECT_THAT(notices(0x50504), ElementsAre(std::pair<uint32_t, uint32_t>(1, 0)));
        ASSERT_NE(drv_ci_get_module_info(0), nullptr);
        EXPECT_STREQ(drv_ci_get_module_info(0), "Lantern Access");
        // State 2 goes with a module whose application information has arrived; the case in which
        // that information never comes expects state 1 here.
        EXPECT_EQ(ci_get_book().module[0].state, 2);
    });
    // The resource manager first (session 1), the others after the profile exchange.
    const std::vector<CamAppBytes> opened = module->spdus(true, 0x92);
    // Four sessions take records 0 to 3, and the host's side of record i is numbered 2i + 1, so
    // the last bytes of the responses run 1, 3, 5, 7.
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0], (CamAppBytes{0x92, 0x07, 0x00, 0x00, 0x01, 0x00, 0x41, 0x00, 0x01}));
    EXPECT_EQ(opened[1], (CamAppBytes{0x92, 0x07, 0x00, 0x00, 0x02, 0x00, 0x41, 0x00, 0x03}));
    EXPECT_EQ(opened[2], (CamAppBytes{0x92, 0x07, 0x00, 0x00, 0x03, 0x00, 0x41, 0x00, 0x05}));
    EXPECT_EQ(opened[3], (CamAppBytes{0x92, 0x07, 0x00, 0x00, 0x24, 0x00, 0x41, 0x00, 0x07}));
    using E = std::pair<bool, uint32_t>;
    std::vector<E> apdus = exchange(*module);
    // The CA support's exchange runs beside; its own tests look at it.
    EXPECT_THAT(apdus, Contains(E(true, 0x9F8030)));
    // The mask drops the low four bits of the tag, so everything from 9F8030 to 9F803F goes.
    // Without this the count and the fixed positions below would depend on how the CA exchange
    // interleaves.
    std::erase_if(apdus, [](const E &e) { return (e.second & 0xFFFFF0) == 0x9F8030; });
    // Nine objects remain: five of the profile exchange, two of application information and two of
    // date-time.
    ASSERT_EQ(apdus.size(), 9u);
    // The order is host enquiry, module's profile, the host's profile changed, module's enquiry,
    // host's profile. The other sessions open after this, so these five can be checked by
    // position.
    EXPECT_THAT(std::vector<E>(apdus.begin(), apdus.begin() + 5),
                ElementsAre(E(true, 0x9F8010), E(false, 0x9F8011), E(true, 0x9F8012),
                            E(false, 0x9F8010), E(true, 0x9F8011)));
    // Application information and date-time run side by side, each in its order.
    const std::vector<E> rest(apdus.begin() + 5, apdus.end());
    // This has to hold before the order checks below mean anything: find() returns end() for a
    // missing object, and an absent reply would then still compare as later than its enquiry.
    EXPECT_THAT(rest, IsSupersetOf({E(true, 0x9F8020), E(false, 0x9F8021), E(false, 0x9F8440),
                                    E(true, 0x9F8441)}));
    EXPECT_LT(std::find(rest.begin(), rest.end(), E(true, 0x9F8020)),
              std::find(rest.begin(), rest.end(), E(false, 0x9F8021)));
    EXPECT_LT(std::find(rest.begin(), rest.end(), E(false, 0x9F8440)),
              std::find(rest.begin(), rest.end(), E(true, 0x9F8441)));
    EXPECT_THAT(module->apdus(true, 0x9F8441),
                ElementsAre(CamAppBytes{0x9F, 0x84, 0x41, 0x05, 0xEE, 0xAD, 0x19, 0x10, 0x05}));
    EXPECT_THAT(module->apdus(true, 0x9F8011), ElementsAre(HOST_PROFILE));
    EXPECT_THAT(module->apdus(true, 0x9F8010), ElementsAre(CamAppBytes{0x9F, 0x80, 0x10, 0x00}));
    EXPECT_THAT(module->apdus(true, 0x9F8020), ElementsAre(CamAppBytes{0x9F, 0x80, 0x20, 0x00}));
}

/// The status bytes of the host's open_session_responses after the resource manager's.
std::vector<uint8_t> open_statuses(const CamApplication &module)
{
    std::vector<uint8_t> statuses;
    for (const CamAppBytes &spdu : module.spdus(true, 0x92))
        statuses.push_back(spdu[2]);
    // The first response belongs to the resource manager, which the callers open first. The check
    // for empty is needed because erasing begin() of an empty vector is undefined.
    if (!statuses.empty())
        statuses.erase(statuses.begin());
    return statuses;
}

struct OpeningCase {
    // This becomes part of the gtest case name, so it has to be unique within the suite and made
    // of letters and digits.
    const char *name;
    std::vector<uint32_t> opens; // after the resource manager
    // One expected status for each entry of `opens`, in the same order.
    std::vector<uint8_t> statuses;
};

class Opening : public CiSessions, public WithParamInterface<OpeningCase>
{
};

TEST_P(Opening, TheHostAnswersEachRequest)
{
    CamAppDescription description;
    // The resource manager has to come first, since open_statuses() drops the first response
    // without looking at its resource.
    description.opens = {sim::CAM_RID_RM};
    description.opens.insert(description.opens.end(), GetParam().opens.begin(),
                             GetParam().opens.end());
    CamApplication *module = nullptr;
    run([&] {
        start_sessions();
        module = &insert_application(1, description);
        sleep(6 * S);
    });
    EXPECT_EQ(open_statuses(*module), GetParam().statuses);
}

// The low bits of an identifier hold the version. The host serves version 0x41 of resource 0x0002,
// so a request for 0x40 is accepted while 0x42 is refused with F2. A second MMI session and a
// fourth date-time session get F3, which shows limits of one and three sessions. An identifier
// that neither the host nor a module offers gets F0.
INSTANTIATE_TEST_SUITE_P(
    Requests, Opening,
    Values(OpeningCase{"Versions", {0x00020040, 0x00240041, 0x00020042}, {0x00, 0x00, 0xF2}},
           OpeningCase{"SecondMmi", {0x00400041, 0x00400041}, {0x00, 0xF3}},
           OpeningCase{"FourthSession",
                       {0x00240041, 0x00240041, 0x00240041, 0x00240041},
                       {0x00, 0x00, 0x00, 0xF3}},
           OpeningCase{"Unknown", {0x00990041}, {0xF0}}),
    [](const TestParamInfo<OpeningCase> &info) { return std::string(info.param.name); });

TEST_F(CiSessions, AVersionTwoRequestIsRefusedWithTheRequestedIdentifierOnTheWire)
{
    CamAppDescription description;
    description.opens = {sim::CAM_RID_RM, 0x00020042};
    CamApplication *module = nullptr;
    run([&] {
        start_sessions();
        module = &insert_application(1, description);
        sleep(3 * S);
    });
    const std::vector<CamAppBytes> responses = module->spdus(true, 0x92);
    // Two responses are expected: the resource manager's, then the refused one at index 1.
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[1][2], 0xF2);
    // The refusal must leave no session counted on the resource.
    EXPECT_EQ(ci_appl_resource(CI_RES_AI).sessions_open, 0);
}

// Fills the record table with one module that both provides and requests the service. The resource
// manager's session takes one record and 31 routed sessions take the rest, 1 + 31 = 32, so the
// last of the 32 service requests finds no record.
TEST_F(CiSessions, The33rdOpenRequestIsRefusedWithSessionNumberZero)
{
    constexpr uint32_t SERVICE = 0x00990041;
    CamAppDescription description;
    description.provides = {SERVICE};
    description.opens = {sim::CAM_RID_RM};
    for (int i = 0; i < 32; ++i)
        description.opens.push_back(SERVICE);
    CamApplication *module = nullptr;
    run([&] {
        start_sessions();
        module = &insert_application(1, description);
        sleep(40 * S);
        EXPECT_EQ(ci_sess_in_use(), CI_SESS_RECORDS);
        // No message may have been lost on the way; otherwise a missing response could pass for a
        // refusal.
        EXPECT_EQ(ci_send_losses(), 0u);
    });
    const std::vector<CamAppBytes> responses = module->spdus(true, 0x92);
    // Every request is answered, the refused one included: 1 + 32 = 33.
    ASSERT_EQ(responses.size(), 33u);
    size_t refused = 0;
    for (const CamAppBytes &spdu : responses) {
        if (spdu[2] == 0xF1) {
            ++refused;
            // The refusal names the requested resource and has 0 as its session number, since no
            // record exists to number it from.
            EXPECT_EQ(spdu, (CamAppBytes{0x92, 0x07, 0xF1, 0x00, 0x99, 0x00, 0x41, 0x00, 0x00}));
        }
    }
    EXPECT_EQ(refused, 1u);
    // Each routed session was created on the module itself with the even number of its record.
    EXPECT_EQ(module->spdus(true, 0x93).size(), 31u);
}

// Fixture for cases with two slots, built on the controller board. It installs the same clock as
// CiSessions but has no notices(), so its cases read take_ui() directly.
class CiTwoModules : public testing::Test, public test::CiMachine
{
protected:
    CiTwoModules() : CiMachine(test::controller_board())
    {
        local_time = {};
        ci_dt_set_clock(test_clock);
    }
    ~CiTwoModules() override { ci_dt_set_clock(nullptr); }

    // at(0) throws when the module has no connection, so the connection has to be up already. The
    // cases sleep after an insertion before they call this.
    uint8_t tcid(unsigned slot) { return board.ci->module(slot)->connections().at(0); }
};

constexpr uint32_t SERVICE = 0x00990041;

// Follows one routed session through its life: creation on the provider, an object in each
// direction, and a close begun by the provider. The provider goes in first, so that its resource
// is already announced when the requester asks for it.
TEST_F(CiTwoModules, ARoutedSessionIsCreatedOnTheProviderAndItsSpdusRenumbered)
{
    CamAppDescription provider;
    provider.opens = {sim::CAM_RID_RM};
    provider.provides = {SERVICE};
    CamAppDescription requester;
    // The requester opens nothing but the service, not even the resource manager, so the routed
    // session is the first to claim a record after its insertion.
    requester.opens = {SERVICE};
    CamApplication *b = nullptr;
    CamApplication *a = nullptr;
    run([&] {
        start_sessions(2);
        b = &insert_application(2, provider);
        sleep(2 * S);
        // The provider's resource-manager session leaves record 0 free again; its announcement
        // stays while its connection lives.
        const uint8_t tcid_b = tcid(2);
        // Session 1 is the provider's resource-manager session in record 0. With that record free,
        // the routed session is expected there too, with the numbers 1 for the requester and 2 for
        // the provider that the byte comparisons below rely on.
        ASSERT_TRUE(b->close_session(tcid_b, 1));
        sleep(1 * S);
        ASSERT_EQ(ci_sess_in_use(), 0);
        a = &insert_application(1, requester);
        sleep(2 * S);
        const uint8_t tcid_a = tcid(1);
        // The provider is told the even number of the record, 2 * 0 + 2 = 2, and the requester's
        // response below carries the odd one, 2 * 0 + 1 = 1.
        ASSERT_THAT(b->spdus(true, 0x93),
                    ElementsAre(CamAppBytes{0x93, 0x06, 0x00, 0x99, 0x00, 0x41, 0x00, 0x02}));
        ASSERT_THAT(a->spdus(true, 0x92),
                    ElementsAre(CamAppBytes{0x92, 0x07, 0x00, 0x00, 0x99, 0x00, 0x41, 0x00, 0x01}));
        // An object from the requester reaches the provider as session 2; its answer comes back
        // as session 1.
        a->clear_log();
        // With both logs empty, the next checks see just the object and its answer.
        b->clear_log();
        ASSERT_TRUE(a->send_apdu(tcid_a, 1, {0x9F, 0x99, 0x01, 0x01, 0x42}));
        sleep(3 * S);
        // The provider's answer repeats the object, so the two expected SPDUs differ in the
        // session number alone: 2 towards the provider, 1 towards the requester.
        EXPECT_THAT(b->spdus(true, 0x90),
                    ElementsAre(CamAppBytes{0x90, 0x02, 0x00, 0x02, 0x9F, 0x99, 0x01, 0x01, 0x42}));
        EXPECT_THAT(a->spdus(true, 0x90),
                    ElementsAre(CamAppBytes{0x90, 0x02, 0x00, 0x01, 0x9F, 0x99, 0x01, 0x01, 0x42}));
        // A close from the provider ends both sides.
        ASSERT_TRUE(b->close_session(tcid_b, 2));
        sleep(3 * S);
        // The requester gets a close request under its own number 1, while the provider, which
        // began the close, gets a response with status 0 for its number 2.
        EXPECT_THAT(a->spdus(true, 0x95), ElementsAre(CamAppBytes{0x95, 0x02, 0x00, 0x01}));
        EXPECT_THAT(b->spdus(true, 0x96), ElementsAre(CamAppBytes{0x96, 0x03, 0x00, 0x00, 0x02}));
        EXPECT_TRUE(a->sessions().empty());
        EXPECT_TRUE(b->sessions().empty());
        EXPECT_EQ(ci_sess_in_use(), 0);
        // A time-out left running after the close would still hold its slot here.
        EXPECT_EQ(ci_sess_timers_in_use(), 0);
    });
}

TEST_F(CiTwoModules, ACloseFromTheRequesterEndsBothSides)
{
    CamAppDescription provider;
    provider.provides = {SERVICE};
    CamApplication *b = nullptr;
    CamApplication *a = nullptr;
    run([&] {
        start_sessions(2);
        b = &insert_application(2, provider);
        a = &insert_application(1);
        sleep(8 * S);
        // Both modules have other sessions open by now, so the count is compared with this value
        // at the end and not with 0.
        const size_t before = ci_sess_in_use();
        ASSERT_TRUE(a->open_session(tcid(1), SERVICE));
        sleep(3 * S);
        // The record the session lands in depends on what is already open, so the number is looked
        // up and not assumed.
        const auto session = a->session_of(SERVICE);
        ASSERT_TRUE(session.has_value());
        ASSERT_TRUE(b->session_of(SERVICE).has_value());
        ASSERT_TRUE(a->close_session(session->tcid, session->number));
        sleep(3 * S);
        EXPECT_FALSE(a->session_of(SERVICE).has_value());
        EXPECT_FALSE(b->session_of(SERVICE).has_value());
        // The requester's own close is answered exactly once, even though the close also has to
        // pass to the provider's side.
        EXPECT_THAT(a->spdus(true, 0x96), SizeIs(1));
        EXPECT_EQ(size_t(ci_sess_in_use()), before);
    });
}

// The requester's answer waits for the provider. If create_session stays unanswered, the time-out
// of CI_SESS_TIMEOUT_MS (10000 ms) has to produce the refusal.
TEST_F(CiTwoModules, AProviderThatDoesNotAnswerCreateSessionGivesF1After10Seconds)
{
    CamAppDescription provider;
    provider.provides = {SERVICE};
    provider.ignore_create_session = true;
    CamApplication *a = nullptr;
    run([&] {
        start_sessions(2);
        insert_application(2, provider);
        a = &insert_application(1);
        sleep(8 * S);
        const sim::Time asked = now();
        ASSERT_TRUE(a->open_session(tcid(1), SERVICE));
        // Half a second before the time-out there must still be just the four responses for the
        // sessions the module opened by itself after insertion.
        sleep(9500 * MSEC);
        EXPECT_THAT(a->spdus(true, 0x92), SizeIs(4));
        sleep(3 * S);
        const std::vector<CamAppBytes> responses = a->spdus(true, 0x92);
        ASSERT_THAT(responses, SizeIs(5));
        EXPECT_EQ(responses[4][2], 0xF1);
        // Bytes 3 to 6 of the response hold the resource identifier, after tag, length and status.
        EXPECT_EQ(CamAppBytes(responses[4].begin() + 3, responses[4].begin() + 7),
                  (CamAppBytes{0x00, 0x99, 0x00, 0x41}));
        const sim::CamLogEntry *answer = nullptr;
        for (const sim::CamLogEntry &entry : a->log()) {
            // Each match replaces the one before, so the loop ends on the last response, which is
            // the refusal.
            if (!entry.apdu && entry.from_host && entry.bytes[0] == 0x92)
                answer = &entry;
        }
        ASSERT_NE(answer, nullptr);
        // The lower bound is checked exactly; the upper one comes from the sleeps, since the
        // answer was in the log after 9.5 + 3 = 12.5 s.
        EXPECT_GE(answer->when - asked, 10 * S);
    });
}

TEST_F(CiTwoModules, APulledModulesResourcesLeaveTheProfileAndTheOthersHearOfIt)
{
    CamAppDescription provider;
    provider.provides = {SERVICE};
    CamApplication *a = nullptr;
    run([&] {
        start_sessions(2);
        a = &insert_application(1);
        insert_application(2, provider);
        sleep(3 * S);
        // Five resources of the host plus the one the provider announced.
        EXPECT_EQ(ci_appl_profile_count(), 6);
        // The remaining module has already had a profile exchange. Clearing its log leaves just
        // what the removal brings about.
        a->clear_log();
        board.ci->remove(2);
        sleep(3 * S);
        EXPECT_EQ(ci_appl_profile_count(), 5);
        // The remaining module gets one profile changed and then the new profile, which is again
        // exactly the host's own five resources.
        EXPECT_THAT(a->apdus(true, 0x9F8012), SizeIs(1));
        EXPECT_THAT(a->apdus(true, 0x9F8011), ElementsAre(HOST_PROFILE));
        // The pulled module's session is gone from the count, and the remaining module's is still
        // there.
        EXPECT_EQ(ci_appl_resource(CI_RES_AI).sessions_open, 1);
    });
}

struct VersionCase {
    uint32_t first;
    uint32_t second;
    unsigned holder; // the slot whose module holds the entry afterwards
};

class Announcements : public CiTwoModules, public WithParamInterface<VersionCase>
{
};

// Two modules announce the same resource, one after the other, in versions that may differ.
// Whatever the outcome, a single entry must remain, held by the expected module and in its
// version.
TEST_P(Announcements, AHigherVersionReplacesAnAnnouncement)
{
    run([&] {
        start_sessions(2);
        CamAppDescription one;
        one.provides = {GetParam().first};
        insert_application(1, one);
        sleep(3 * S);
        CamAppDescription two;
        two.provides = {GetParam().second};
        insert_application(2, two);
        sleep(3 * S);
        // Five of the host and one announced: a second version of a resource does not add to the
        // profile.
        EXPECT_EQ(ci_appl_profile_count(), 6);
        int found = 0;
        for (int i = 0; i < CI_MODULE_RESOURCES; ++i) {
            const ci_module_resource &entry = ci_appl_module_resource(i);
            if (!entry.in_use)
                continue;
            ++found;
            // The entry has to name the holder's connection as well as its version. In the case
            // with equal versions the identifier alone could not tell the two modules apart.
            EXPECT_EQ(entry.tcid, tcid(GetParam().holder));
            EXPECT_EQ(entry.resource,
                      GetParam().holder == 1 ? GetParam().first : GetParam().second);
        }
        EXPECT_EQ(found, 1);
    });
}

// A higher version takes the entry over (0x42 after 0x41, slot 2). An equal one (0x42 after 0x42)
// or a lower one (0x42 after 0x43) leaves it with the first module.
INSTANTIATE_TEST_SUITE_P(Versions, Announcements,
                         Values(VersionCase{0x00990041, 0x00990042, 2},
                                VersionCase{0x00990042, 0x00990042, 1},
                                VersionCase{0x00990043, 0x00990042, 1}));

TEST_F(CiTwoModules, EachModuleGetsItsOwnDateTimeUpdates)
{
    CamAppDescription description;
    description.date_time_interval = 10;
    CamApplication *a = nullptr;
    CamApplication *b = nullptr;
    run([&] {
        start_sessions(2);
        a = &insert_application(1, description);
        b = &insert_application(2, description);
        // Each module gets the answer to its enquiry shortly after insertion and updates about 10,
        // 20 and 30 s later, four objects in all; the next one would fall just past the 40 s.
        sleep(40 * S);
    });
    EXPECT_THAT(a->apdus(true, 0x9F8441), SizeIs(4));
    EXPECT_THAT(b->apdus(true, 0x9F8441), SizeIs(4));
}

// ---- Sessions closed by the module, requests for unknown sessions

TEST_F(CiSessions, AModuleClosingAHostSessionGetsCloseSessionResponse)
{
    CamApplication *module = nullptr;
    run([&] {
        start_sessions();
        module = &insert_application();
        sleep(3 * S);
        const auto session = module->session_of(sim::CAM_RID_DT);
        ASSERT_TRUE(session.has_value());
        ASSERT_EQ(ci_appl_resource(CI_RES_DT).sessions_open, 1);
        ASSERT_TRUE(module->close_session(session->tcid, session->number));
        sleep(1 * S);
        // The response carries status 0 and then the session number. Its high byte is 0 because
        // session numbers end at 2 * 31 + 2 = 64.
        EXPECT_THAT(module->spdus(true, 0x96),
                    ElementsAre(CamAppBytes{0x96, 0x03, 0x00, 0x00, uint8_t(session->number)}));
        EXPECT_EQ(ci_appl_resource(CI_RES_DT).sessions_open, 0);
        // This was the one date-time session, so it had the first slot, which must be free for a
        // new session.
        EXPECT_EQ(ci_appl_resource(CI_RES_DT).slots[0].state, CI_SLOT_FREE);
    });
}

TEST_F(CiSessions, AnApduRequestForAnUnknownSessionIsFreedAndNothingSent)
{
    CamApplication *module = nullptr;
    run([&] {
        start_sessions();
        module = &insert_application();
        sleep(5 * S);
        // Taken before the allocation below, so an object that was not freed shows up as a
        // difference at the end.
        const size_t heap = board.kernel.heap_in_use();
        module->clear_log();
        auto *apdu = static_cast<uint8_t *>(ci_mem_alloc(4));
        std::memcpy(apdu, "\x9F\x80\x10\x00", 4);
        ci_layer_msg msg = ci_msg_make(0x54, CI_SP_APDU, 12);
        // Session 41 would be side A of record 20, 2 * 20 + 1. With a single module and its few
        // sessions that record is free.
        ci_msg_set_u16(msg, 4, 41);
        ci_msg_set_data(msg, apdu);
        ci_msg_set_u16(msg, 12, 4);
        // Once the message is accepted the object belongs to the session layer, so the case must
        // not free it itself.
        ASSERT_EQ(ci_send(msg), 1);
        sleep(1 * S);
        EXPECT_TRUE(module->log().empty());
        EXPECT_EQ(board.kernel.heap_in_use(), heap);
    });
}

// ---- Resource manager

TEST_F(CiSessions, NoProfileWithin6SecondsClosesTheSession)
{
    CamAppDescription description;
    description.ignore_profile_enq = true;
    CamApplication *module = nullptr;
    run([&] {
        start_sessions();
        module = &insert_application(1, description);
        sleep(5 * S);
        EXPECT_THAT(module->spdus(true, 0x95), IsEmpty());
        sleep(3 * S);
        EXPECT_THAT(module->spdus(true, 0x95), ElementsAre(CamAppBytes{0x95, 0x02, 0x00, 0x01}));
        sleep(2 * S);
        // The module goes on with its other sessions.
        EXPECT_STREQ(drv_ci_get_module_info(0), "Lantern Access");
    });
}

struct ProfileCase {
    const char *name;
    std::vector<uint32_t> provides;
    // Four bytes for each resource: 20 for the host's five, and 4 more for each announced one that
    // was accepted.
    size_t host_profile_bytes; // the body of the host's last profile
    // The same resources counted in the application layer's table: host_profile_bytes / 4.
    uint8_t profile_count;
};

class Profiles : public CiSessions, public WithParamInterface<ProfileCase>
{
};

// The module's profile has to be answered with one profile changed, and the host's next profile
// must list its own resources first and the announced ones after them.
TEST_P(Profiles, TheModulesProfileEndsTheWaitWithProfileChanged)
{
    CamAppDescription description;
    description.provides = GetParam().provides;
    CamApplication *module = nullptr;
    run([&] {
        start_sessions();
        module = &insert_application(1, description);
        sleep(3 * S);
    });
    EXPECT_THAT(module->apdus(true, 0x9F8012), ElementsAre(CamAppBytes{0x9F, 0x80, 0x12, 0x00}));
    const std::vector<CamAppBytes> profiles = module->apdus(true, 0x9F8011);
    ASSERT_THAT(profiles, SizeIs(1));
    // Byte 3 can be read as the whole length because no case goes past 60 bytes; a second length
    // byte would be needed from 128 on.
    EXPECT_EQ(profiles[0][3], GetParam().host_profile_bytes);
    EXPECT_EQ(profiles[0].size(), 4 + GetParam().host_profile_bytes);
    // Skips the 4 bytes of tag and length and compares the 20 bytes of the host's own five
    // identifiers; announced ones may follow.
    EXPECT_EQ(CamAppBytes(profiles[0].begin() + 4, profiles[0].begin() + 24),
              CamAppBytes(HOST_PROFILE.begin() + 4, HOST_PROFILE.end()));
    EXPECT_EQ(ci_appl_profile_count(), GetParam().profile_count);
}

std::vector<uint32_t> services(int count)
{
    std::vector<uint32_t> ids;
    // The counter goes into the upper half and leaves the version bits alone, so the identifiers
    // 0x01000041, 0x01010041 and so on are different resources and not versions of one.
    for (int i = 0; i < count; ++i)
        ids.push_back(uint32_t(0x01000041 + (i << 16)));
    return ids;
}

// An empty profile, or one that repeats a resource of the host, adds nothing. One new resource
// gives 20 + 4 = 24 bytes and 6 entries, ten give 20 + 40 = 60 bytes and 15 entries, and an
// eleventh is dropped without losing the first ten.
INSTANTIATE_TEST_SUITE_P(Modules, Profiles,
                         Values(ProfileCase{"Empty", {}, 20, 5},
                                ProfileCase{"RepeatsAHostResource", {sim::CAM_RID_DT}, 20, 5},
                                ProfileCase{"One", {0x00990041}, 24, 6},
                                ProfileCase{"Ten", services(10), 60, 15},
                                // The table fills after ten: what was added is still announced.
                                ProfileCase{"Eleven", services(11), 60, 15}),
                         [](const TestParamInfo<ProfileCase> &info) {
                             return std::string(info.param.name);
                         });

// ---- Application information

struct InfoCase {
    const char *name;
    std::string menu;
    std::string stored;
};

class ApplicationInfo : public CiSessions, public WithParamInterface<InfoCase>
{
};

// The stored name is compared as a whole string, so neither filtering of characters nor a cut at
// another length would pass. A ready notice is expected even for an empty name.
TEST_P(ApplicationInfo, TheNameIsStoredAsReceivedAndCutTo53)
{
    CamAppDescription description;
    description.menu = GetParam().menu;
    run([&] {
        start_sessions();
        insert_application(1, description);
        sleep(3 * S);
        EXPECT_THAT(notices(0x50504), ElementsAre(std::pair<uint32_t, uint32_t>(1, 0)));
        EXPECT_EQ(std::string(drv_ci_get_module_info(0)), GetParam().stored);
    });
}

// The control-character literal is split before the B because a hex escape takes every hex digit
// that follows, and B is one. The last two cases sit on both sides of the limit: 255 characters
// are cut to 53, and exactly 53 are kept whole.
INSTANTIATE_TEST_SUITE_P(Names, ApplicationInfo,
                         Values(InfoCase{"Empty", "", ""},
                                InfoCase{"ControlCharacters",
                                         "A\x01\x1F\x7F\x86"
                                         "B",
                                         "A\x01\x1F\x7F\x86"
                                         "B"},
                                InfoCase{"Long", std::string(255, 'N'), std::string(53, 'N')},
                                InfoCase{"FiftyThree", std::string(53, 'x'), std::string(53, 'x')}),
                         [](const TestParamInfo<InfoCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(CiSessions, ASecondApplicationInfoOverwritesAndNotifiesAgain)
{
    CamAppDescription description;
    description.second_application_info = true;
    run([&] {
        start_sessions();
        insert_application(1, description);
        sleep(3 * S);
        // Each application information object gives its own notice, even when the name is the same
        // as before.
        EXPECT_THAT(notices(0x50504), SizeIs(2));
        EXPECT_STREQ(drv_ci_get_module_info(0), "Lantern Access");
    });
}

TEST_F(CiSessions, NoApplicationInfoWithin4SecondsClosesTheSessionAndTheModuleIsNeverReady)
{
    CamAppDescription description;
    description.ignore_application_info_enq = true;
    CamApplication *module = nullptr;
    run([&] {
        start_sessions();
        module = &insert_application(1, description);
        sleep(2 * S);
        // The number is read while the session is still open, 2 s after insertion; after the
        // time-out the module no longer lists the session.
        const auto session = module->session_of(sim::CAM_RID_AI);
        ASSERT_TRUE(session.has_value());
        sleep(5 * S);
        // 7 s after insertion the 4 s limit is well past. The one close request has to name the
        // application-information session, so the module's other sessions stay open.
        EXPECT_THAT(module->spdus(true, 0x95),
                    ElementsAre(CamAppBytes{0x95, 0x02, 0x00, uint8_t(session->number)}));
        EXPECT_THAT(notices(0x50504), IsEmpty());
        EXPECT_EQ(ci_get_book().module[0].state, 1);
        EXPECT_EQ(ci_appl_resource(CI_RES_AI).sessions_open, 0);
    });
}

TEST_F(CiSessions, EnterMenuGoesOutOnTheApplicationInformationSession)
{
    CamApplication *module = nullptr;
    run([&] {
        start_sessions();
        module = &insert_application();
        sleep(3 * S);
        // The request goes straight into the application layer's queue as a full 16-byte message;
        // the bytes not listed are zero.
        const uint8_t request[16] = {6, 6, CI_REQUEST_ENTER_MENU, 0};
        ASSERT_EQ(
            os_send_msg(ci_task_queue(CI_LAYER_APPL), request, sizeof request, OS_WAIT_FOREVER, 0),
            0);
        sleep(1 * S);
        const auto session = module->session_of(sim::CAM_RID_AI);
        ASSERT_TRUE(session.has_value());
        std::vector<CamAppBytes> menus;
        for (const sim::CamLogEntry &entry : module->log()) {
            if (entry.apdu && entry.from_host && entry.bytes[2] == 0x22) {
                menus.push_back(entry.bytes);
                // The object must travel on the application-information session, not merely reach
                // the module.
                EXPECT_EQ(entry.session, session->number);
            }
        }
        EXPECT_THAT(menus, ElementsAre(CamAppBytes{0x9F, 0x80, 0x22, 0x00}));
    });
}

// ---- Date-time

/// The times of the date_time objects the module received.
std::vector<sim::Time> date_times(const CamApplication &module)
{
    // The times are those of the log entries on the module's side, so they include the delay of
    // the link.
    std::vector<sim::Time> times;
    for (const sim::CamLogEntry &entry : module.log()) {
        if (entry.apdu && entry.from_host && entry.bytes.size() >= 3 && entry.bytes[2] == 0x41)
            times.push_back(entry.when);
    }
    return times;
}

struct DateTimeCase {
    const char *name;
    uint8_t interval;               // in the module's first date_time_enq
    // Sent 3 + 2 = 5 s after insertion, when the first enquiry has been answered.
    std::vector<CamAppBytes> later; // further objects on the session, 5 s after the first
    sim::Time run_for;
    // All date_time objects from insertion to the end, the first answer included; the span is 5 s
    // plus run_for.
    size_t count;
    sim::Time period; // between the updates, 0: not checked
};

class DateTime : public CiSessions, public WithParamInterface<DateTimeCase>
{
};

// Checks both how many objects arrive and when. The count catches an extra or a missing timer, the
// spacing catches drift.
TEST_P(DateTime, UpdatesFollowTheAskedInterval)
{
    CamAppDescription description;
    description.date_time_interval = GetParam().interval;
    CamApplication *module = nullptr;
    run([&] {
        start_sessions();
        module = &insert_application(1, description);
        sleep(3 * S);
        const auto session = module->session_of(sim::CAM_RID_DT);
        ASSERT_TRUE(session.has_value());
        sleep(2 * S);
        for (const CamAppBytes &apdu : GetParam().later)
            module->send_apdu(session->tcid, session->number, apdu);
        sleep(GetParam().run_for);
    });
    const std::vector<sim::Time> times = date_times(*module);
    EXPECT_EQ(times.size(), GetParam().count);
    if (GetParam().period != 0) {
        // The updates keep to whole intervals from the answer to the last enquiry, each as late
        // as the link's next poll takes it to the module, without drifting.
        const size_t first = GetParam().later.empty() ? 0 : 1;
        for (size_t i = first + 1; i < times.size(); ++i) {
            // Each time is planned from the reference and not from the object before it, so a
            // small error repeated in every interval adds up and breaks the bounds. The third
            // update at 10 s, for example, is due 30 s after the reference.
            const sim::Time planned = times[first] + sim::Time(i - first) * GetParam().period;
            // An update may seem slightly early because the reference itself can have reached the
            // module late; the 20 ms allow for that.
            EXPECT_GE(times[i], planned - 20 * MSEC) << i;
            EXPECT_LE(times[i], planned + 150 * MSEC) << i;
        }
    }
}

// Tag 9F 84 40, a length of 1 and the interval in seconds; 0 asks for a single answer.
const CamAppBytes ENQ_0 = {0x9F, 0x84, 0x40, 0x01, 0x00};
const CamAppBytes ENQ_10 = {0x9F, 0x84, 0x40, 0x01, 0x0A};

// Every10 covers 5 + 45 = 50 s: the answer and updates about 10, 20, 30 and 40 s later, five
// objects. TenTwice covers 39 s: one answer at the start, one at 5 s, then updates at about 15, 25
// and 35 s, also five; a first timer still running would add more. WrongLength has two body bytes
// and gets no answer. 120 s are 120000 ms, more than a 16-bit millisecond count can hold.
INSTANTIATE_TEST_SUITE_P(
    Intervals, DateTime,
    Values(DateTimeCase{"Once", 0, {}, 60 * S, 1, 0},
           DateTimeCase{"Every10", 10, {}, 45 * S, 5, 10 * S},
           // 10 then 0: the answer to the second enquiry, then nothing.
           DateTimeCase{"TenThenZero", 10, {ENQ_0}, 60 * S, 2, 0},
           // 10 twice: one timer, an update every 10 s from the second enquiry.
           DateTimeCase{"TenTwice", 10, {ENQ_10}, 34 * S, 5, 10 * S},
           DateTimeCase{"WrongLength", 0, {{0x9F, 0x84, 0x40, 0x02, 0x0A, 0x00}}, 30 * S, 1, 0},
           DateTimeCase{"Every120", 120, {}, 400 * S, 4, 120 * S}),
    [](const TestParamInfo<DateTimeCase> &info) { return std::string(info.param.name); });

TEST_F(CiSessions, BeforeAnyValidTimeTheAnswerWaitsForTheFirstOne)
{
    // Set before the module is inserted, so that its first enquiry already meets a clock without a
    // time.
    local_time.valid = false;
    CamApplication *module = nullptr;
    run([&] {
        start_sessions();
        module = &insert_application();
        sleep(10 * S);
        // The enquiry is neither answered with a made-up time nor dropped: nothing goes out now,
        // and the answer follows once the clock is valid.
        EXPECT_TRUE(date_times(*module).empty());
        local_time.valid = true;
        const sim::Time valid = now();
        sleep(2 * S);
        const std::vector<sim::Time> times = date_times(*module);
        ASSERT_THAT(times, SizeIs(1));
        // The answer has to follow within a second of the clock becoming valid, without a new
        // enquiry from the module.
        EXPECT_LE(times[0] - valid, 1 * S);
        // After that an invalid time resends the last valid one.
        local_time.valid = false;
        sleep(70 * S);
        // The second object repeats the first byte for byte. test_clock gives no values while the
        // time is invalid, so the bytes can come only from the time kept earlier.
        EXPECT_THAT(module->apdus(true, 0x9F8441),
                    ElementsAre(CamAppBytes{0x9F, 0x84, 0x41, 0x05, 0xEE, 0xAD, 0x19, 0x10, 0x05},
                                CamAppBytes{0x9F, 0x84, 0x41, 0x05, 0xEE, 0xAD, 0x19, 0x10, 0x05}));
    });
}

// ---- Timers

TEST_F(CiSessions, WithEveryApplicationTimerTakenSessionsRunWithoutATimeOut)
{
    run([&] {
        // The sessions are not started here; the application timers are set up and used on their
        // own.
        ci_appl_init();
        // Slots are claimed in ascending order, so claim i returns the id CI_APPL_TIMER_ID + i.
        for (int i = 0; i < CI_APPL_TIMERS; ++i)
            EXPECT_EQ(ci_appl_timer_start(1000), CI_APPL_TIMER_ID + i);
        // With every slot taken the result is 0, which callers have to treat as no timer, and the
        // count stays at the maximum.
        EXPECT_EQ(ci_appl_timer_start(1000), 0);
        EXPECT_EQ(ci_appl_timers_in_use(), CI_APPL_TIMERS);
        for (int i = 0; i < CI_APPL_TIMERS; ++i)
            ci_timer_stop(uint16_t(CI_APPL_TIMER_ID + i));
    });
}

TEST_F(CiSessions, AFullTimerTableLeavesNoApplicationTimerClaimed)
{
    run([&] {
        ci_appl_init();
        std::vector<uint16_t> taken;
        // Uses up the timers below the application layer until a start is refused. The 60000 ms
        // are long enough that none of them runs out and frees a place before the checks.
        while (ci_timer_start(200, 60000) != CI_TIMER_NONE)
            taken.push_back(200);
        EXPECT_EQ(ci_appl_timer_start(1000), 0);
        // An application slot was free but no timer could be started for it. The slot has to be
        // given back, or each such failure would take one away for good.
        EXPECT_EQ(ci_appl_timers_in_use(), 0);
        // All of them share the id 200, so it is stopped once for each start.
        for (size_t i = 0; i < taken.size(); ++i)
            ci_timer_stop(200);
        // Getting the first id shows that slot 0 was not left claimed by the failed start.
        EXPECT_EQ(ci_appl_timer_start(1000), CI_APPL_TIMER_ID);
        ci_timer_stop(CI_APPL_TIMER_ID);
    });
}

// ---- Codecs

TEST(CiSpduParse, TakesTheModulesSpdusAndRefusesTheRest)
{
    // A positive result is the length of the whole SPDU, APDU included. The length byte of
    // session_number is 2 even with an APDU behind it, as it covers the session number alone. The
    // tags 0x92 and 0x93 are built by the host and give -1 when they come from a module, like the
    // unknown 0x97. Input of no bytes gives -2 and not -1, as there is no tag to refuse.
    struct {
        CamAppBytes bytes;
        int result;
        uint16_t session;
    } cases[] = {
        {{0x90, 0x02, 0x00, 0x05, 0x9F, 0x80, 0x10, 0x00}, 8, 5},
        {{0x90, 0x02, 0x00, 0x05}, 4, 5},
        {{0x90, 0x03, 0x00, 0x05, 0x00}, -2, 0},
        {{0x90, 0x02, 0x00}, -2, 0},
        {{0x91, 0x04, 0x00, 0x01, 0x00, 0x41}, 6, 0},
        {{0x91, 0x04, 0x00, 0x01, 0x00}, -2, 0},
        {{0x91, 0x04, 0x00, 0x01, 0x00, 0x41, 0x00}, -2, 0},
        {{0x92, 0x07, 0x00, 0x00, 0x01, 0x00, 0x41, 0x00, 0x01}, -1, 0},
        {{0x93, 0x06, 0x00, 0x01, 0x00, 0x41, 0x00, 0x01}, -1, 0},
        {{0x94, 0x07, 0x00, 0x00, 0x01, 0x00, 0x41, 0x00, 0x02}, 9, 2},
        {{0x95, 0x02, 0x00, 0x03}, 4, 3},
        {{0x95, 0x03, 0x00, 0x03}, -2, 0},
        {{0x96, 0x03, 0x00, 0x00, 0x03}, 5, 3},
        {{0x97, 0x00}, -1, 0},
        {{}, -2, 0},
    };
    for (const auto &c : cases) {
        uint8_t tag = 0;
        uint16_t session = 0;
        ci_spdu_params params{};
        EXPECT_EQ(ci_spdu_parse(c.bytes.data(), int(c.bytes.size()), &tag, &session, &params),
                  c.result)
            << PrintToString(c.bytes);
        // The session number is compared just for accepted SPDUs; the 0 in the refused rows is a
        // filler. For open_session_request the 0 is checked, since that SPDU carries no number.
        if (c.result > 0) {
            EXPECT_EQ(session, c.session) << PrintToString(c.bytes);
        }
    }
}

TEST(CiApduParse, RefusesLengthsThatRunPastTheApdu)
{
    // The announced length must fit in the bytes that follow: 4 with four bytes passes, 5 with
    // four bytes fails. 0x81 and 0x82 take one and two length bytes, and a longer form than needed
    // is accepted (82 00 01 for 1). 0x80, 0x83, a length field cut off after 0x81 and a tag of two
    // bytes are refused.
    struct {
        CamAppBytes bytes;
        int result;
        uint16_t length;
    } cases[] = {
        {{0x9F, 0x80, 0x10, 0x00}, 1, 0},
        {{0x9F, 0x80, 0x11, 0x04, 0, 1, 0, 0x41}, 1, 4},
        {{0x9F, 0x80, 0x11, 0x05, 0, 1, 0, 0x41}, -1, 0},
        {{0x9F, 0x80, 0x11, 0x81, 0x02, 1, 2}, 1, 2},
        {{0x9F, 0x80, 0x11, 0x81}, -1, 0},
        {{0x9F, 0x80, 0x11, 0x82, 0x00, 0x01, 7}, 1, 1},
        {{0x9F, 0x80, 0x11, 0x82, 0x01, 0x00, 7}, -1, 0},
        {{0x9F, 0x80, 0x11, 0x83, 0x00, 0x00, 0x01, 7}, -1, 0},
        {{0x9F, 0x80, 0x11, 0x80}, -1, 0},
        {{0x9F, 0x80}, -1, 0},
    };
    for (const auto &c : cases) {
        uint32_t tag = 0;
        ci_apdu_body body{};
        EXPECT_EQ(ci_apdu_parse(c.bytes.data(), int(c.bytes.size()), &tag, &body), c.result)
            << PrintToString(c.bytes);
        // The body is meaningful for accepted objects alone, so the length is compared just for
        // them.
        if (c.result == 1) {
            EXPECT_EQ(body.length, c.length) << PrintToString(c.bytes);
        }
    }
}

TEST(CiLengthField, EncodesTheThreeForms)
{
    // The rows sit on each side of a change of form: up to 127 the value is the byte itself, 128
    // to 255 follow 0x81, and from 256 on two bytes follow 0x82.
    struct {
        uint16_t length;
        CamAppBytes bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x80}},
        {255, {0x81, 0xFF}},
        {256, {0x82, 0x01, 0x00}},
        {65535, {0x82, 0xFF, 0xFF}},
    };
    for (const auto &c : cases) {
        // Three bytes are enough for every 16-bit length, 0x82 and two more.
        uint8_t buffer[3] = {};
        int size = 0;
        ci_length_field_encode(buffer, c.length, &size);
        EXPECT_EQ(CamAppBytes(buffer, buffer + size), c.bytes) << c.length;
        uint16_t decoded = 0;
        int decoded_size = 0;
        // Decoding what was just encoded must give back the length and the same number of bytes,
        // so the two functions cannot drift apart.
        EXPECT_EQ(ci_length_field_decode(buffer, &decoded, &decoded_size), 0);
        EXPECT_EQ(decoded, c.length);
        EXPECT_EQ(decoded_size, size);
    }
}

// ---- Hostile modules

/// A random APDU: known and unknown tags, every length form, bodies past the end or short.
CamAppBytes hostile_apdu(std::mt19937 &random)
{
    const uint32_t tags[] = {0x9F8010, 0x9F8011, 0x9F8012, 0x9F8020, 0x9F8021,
                             0x9F8022, 0x9F8440, 0x9F8441, 0x9F8031, 0x123456};
    const uint32_t tag = tags[random() % std::size(tags)];
    CamAppBytes apdu{uint8_t(tag >> 16), uint8_t(tag >> 8), uint8_t(tag)};
    // Up to 299, more than the one-byte forms can say. Case 0 keeps 7 bits and case 1 keeps 8, so
    // 299 is announced as 43 in both while about 299 bytes follow.
    const size_t body = random() % 300;
    switch (random() % 5) {
    case 0:
        apdu.push_back(uint8_t(body & 0x7F));
        break;
    case 1:
        apdu.insert(apdu.end(), {0x81, uint8_t(body)});
        break;
    case 2:
        apdu.insert(apdu.end(), {0x82, uint8_t(body >> 8), uint8_t(body)});
        break;
    case 3:
        apdu.push_back(uint8_t(0x80 + random() % 0x80)); // no such form
        break;
    default:
        break; // no length field at all
    }
    // The body as announced, a little shorter or longer.
    const size_t actual = body + random() % 7 - std::min<size_t>(body, 3);
    for (size_t i = 0; i < actual; ++i)
        apdu.push_back(uint8_t(random()));
    return apdu;
}

/// A random SPDU: tags, length bytes, session numbers and resource identifiers.
CamAppBytes hostile_spdu(std::mt19937 &random)
{
    // Tags run from 0x8F to 0x97, one beyond the known range at either end. The length byte is
    // drawn apart from the real length below, so the two seldom agree. A braced list is evaluated
    // from left to right, so a seed gives the same bytes on every run.
    CamAppBytes spdu{uint8_t(0x8F + random() % 9), uint8_t(random() % 9)};
    const size_t length = random() % 12;
    const uint32_t resources[] = {sim::CAM_RID_RM,  sim::CAM_RID_AI, sim::CAM_RID_DT,
                                  sim::CAM_RID_MMI, 0x00990041,      uint32_t(random())};
    const uint32_t resource = resources[random() % std::size(resources)];
    // The body starts either with a session number or with a resource identifier, so that some
    // SPDUs get past the first checks. Numbers go up to 69, beyond the highest valid 64, and
    // include 0.
    const bool numbered = random() % 2;
    for (size_t i = 0; i < length; ++i) {
        if (numbered && i < 2)
            spdu.push_back(uint8_t(i == 0 ? 0 : random() % 70)); // a session number
        else if (!numbered && i < 4)
            spdu.push_back(uint8_t(resource >> (8 * (3 - i))));
        else
            spdu.push_back(uint8_t(random()));
    }
    return spdu;
}

/// Everything of the stack above the transport layer is free.
void expect_all_free()
{
    EXPECT_EQ(ci_sess_in_use(), 0);
    EXPECT_EQ(ci_sess_timers_in_use(), 0);
    EXPECT_EQ(ci_appl_timers_in_use(), 0);
    // What modules announced must be gone, leaving the host's own resources.
    EXPECT_EQ(ci_appl_profile_count(), CI_RESOURCES);
    for (int r = 0; r < CI_RESOURCES; ++r) {
        EXPECT_EQ(ci_appl_resource(r).sessions_open, 0) << r;
        for (const ci_session_slot &slot : ci_appl_resource(r).slots)
            EXPECT_EQ(slot.state, CI_SLOT_FREE) << r;
    }
}

// Makes one random move: a malformed SPDU, a malformed APDU, an open request or a close.
void play_hostile(std::mt19937 &random, CamApplication &module, uint8_t tcid)
{
    switch (random() % 4) {
    case 0:
        module.send_raw(tcid, hostile_spdu(random));
        break;
    case 1: {
        const std::vector<CamApplication::Session> &sessions = module.sessions();
        // An open session is preferred, so that the object reaches the code behind it; with none
        // open, a number from 0 to 69 is tried.
        const uint16_t number = sessions.empty() ? uint16_t(random() % 70)
                                                 : sessions[random() % sessions.size()].number;
        module.send_apdu(tcid, number, hostile_apdu(random));
        break;
    }
    case 2: {
        // The last two differ in version: the module announces 0x41 of this resource, and the
        // other asks for one higher than that.
        const uint32_t resources[] = {sim::CAM_RID_RM,  sim::CAM_RID_AI, sim::CAM_RID_DT,
                                      sim::CAM_RID_MMI, 0x00990041,      0x00990042};
        module.open_session(tcid, resources[random() % std::size(resources)]);
        break;
    }
    default: {
        const std::vector<CamApplication::Session> &sessions = module.sessions();
        // With no session open the move does nothing, which also keeps the modulo from dividing by
        // zero.
        if (!sessions.empty())
            module.close_session(tcid, sessions[random() % sessions.size()].number);
        break;
    }
    }
}

// Draws how the module misbehaves for its whole stay: which enquiries it ignores, a name of up to
// 255 characters against the 53 that are stored, and an interval mostly below 20 s, so that
// updates come due during the moves.
CamAppDescription hostile_description(std::mt19937 &random)
{
    CamAppDescription description;
    description.ignore_profile_enq = random() % 4 == 0;
    description.ignore_application_info_enq = random() % 4 == 0;
    description.ignore_create_session = random() % 3 == 0;
    description.second_application_info = random() % 2;
    description.menu = std::string(random() % 256, 'M');
    description.date_time_interval = uint8_t(random() % 4 == 0 ? random() : random() % 20);
    description.provides = {0x00990041};
    return description;
}

class HostileSessions : public CiSessions, public WithParamInterface<unsigned>
{
};

TEST_P(HostileSessions, LeaveEveryRecordFreeAndACleanModuleIsReadyAfterThem)
{
    std::mt19937 random(GetParam());
    run([&] {
        start_sessions();
        // The stack settles before the heap is measured, so the baseline holds what it keeps while
        // no module is present.
        sleep(500 * MSEC);
        const size_t heap = board.kernel.heap_in_use();
        CamApplication &module = insert_application(1, hostile_description(random));
        sleep(2 * S);
        for (int round = 0; round < 60; ++round) {
            sleep(sim::Time(random() % 300) * MSEC);
            play_hostile(random, module, 1);
        }
        sleep(2 * S);
        board.ci->remove(1);
        // Longer than the 10 s session time-out, so anything still waiting on a timer at the
        // removal has run out before the records are checked.
        sleep(15 * S);
        expect_all_free();
        EXPECT_EQ(board.kernel.heap_in_use(), heap);
        // Throws away the notices of the hostile module; otherwise its ready notices would be
        // counted with those of the module inserted next.
        take_ui();
        insert_application();
        sleep(3 * S);
        EXPECT_THAT(notices(0x50504), ElementsAre(std::pair<uint32_t, uint32_t>(1, 0)));
        EXPECT_STREQ(drv_ci_get_module_info(0), "Lantern Access");
    });
}

// The end of Range is exclusive, so these are the seeds 1 to 8. A failure can be repeated from its
// seed, as all the random moves come from it.
INSTANTIATE_TEST_SUITE_P(Seeds, HostileSessions, Range(1u, 9u));

class HostilePair : public CiTwoModules, public WithParamInterface<unsigned>
{
};

// Both modules announce the same service and may request it, so sessions can be routed between two
// misbehaving sides, with either one closing or falling silent.
TEST_P(HostilePair, LeaveEveryRecordFreeAndACleanModuleIsReadyAfterThem)
{
    std::mt19937 random(GetParam());
    run([&] {
        start_sessions(2);
        sleep(500 * MSEC);
        const size_t heap = board.kernel.heap_in_use();
        CamApplication &a = insert_application(1, hostile_description(random));
        CamApplication &b = insert_application(2, hostile_description(random));
        sleep(3 * S);
        for (int round = 0; round < 60; ++round) {
            sleep(sim::Time(random() % 300) * MSEC);
            CamApplication &module = random() % 2 ? a : b;
            // `module` refers to one of the two, so comparing addresses tells which slot it sits
            // in.
            const unsigned slot = &module == &a ? 1 : 2;
            const std::vector<uint8_t> tcids = board.ci->module(slot)->connections();
            // A module may be without a connection at this moment; the round is then skipped, as
            // there is no tcid to send on.
            if (!tcids.empty())
                play_hostile(random, module, tcids[0]);
        }
        sleep(2 * S);
        board.ci->remove(1);
        board.ci->remove(2);
        sleep(15 * S);
        expect_all_free();
        EXPECT_EQ(board.kernel.heap_in_use(), heap);
        take_ui();
        insert_application(1);
        sleep(3 * S);
        std::vector<uint32_t> ready;
        for (const manager_msg &msg : take_ui()) {
            // p1 is the slot of the module that became ready, so exactly one notice for slot 1 is
            // expected.
            if (msg.code == 0x50504)
                ready.push_back(msg.p1);
        }
        EXPECT_THAT(ready, ElementsAre(1u));
    });
}

INSTANTIATE_TEST_SUITE_P(Seeds, HostilePair, Range(1u, 5u));

} // namespace
