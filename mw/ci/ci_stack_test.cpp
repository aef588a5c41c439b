// Tests of the Common Interface stack's lower layers against the module model: physical, link and
// transport layers, their messaging and timers, and hostile modules.
#include <algorithm>
#include <random>

#include "drv/minta/gpio/gpio.h"
#include "drv/minta/i2c/i2c.h"
#include "mw/ci/ci_link.h"
#include "mw/ci/ci_msg.h"
#include "mw/ci/ci_start.h"
#include "mw/ci/ci_trans.h"
#include "mw/ci/testing/ci_machine.h"

using namespace testing;
using sim::CamBytes;
using test::CiMachine;

namespace
{

constexpr sim::Time MS = sim::MILLISECOND;
using Direction = sim::CamModule::Direction;

/// The tags of the host's TPDUs, in order.
std::vector<uint8_t> tags(const std::vector<test::HostTpdu> &tpdus, size_t from = 0)
{
    std::vector<uint8_t> result;
    for (size_t i = from; i < tpdus.size(); ++i)
        result.push_back(tpdus[i].bytes[0]);
    return result;
}

std::vector<uint8_t> session_codes()
{
    std::vector<uint8_t> codes;
    for (const test::SessionEvent &event : CiMachine::session())
        codes.push_back(event.code);
    return codes;
}

/// The sizes of the host's LPDUs from `from` on.
std::vector<size_t> host_lpdu_sizes(const CiMachine &machine, size_t from)
{
    std::vector<size_t> sizes;
    for (size_t i = from; i < machine.lpdus.size(); ++i) {
        if (machine.lpdus[i].first == Direction::FromHost)
            sizes.push_back(machine.lpdus[i].second.size());
    }
    return sizes;
}

class CiStack : public test::CiMachineTest
{
};

class Negotiation : public test::CiMachineTest, public WithParamInterface<std::pair<int, int>>
{
};

TEST_P(Negotiation, InsertionResetsConfiguresNegotiatesAndOpensAConnection)
{
    std::vector<std::pair<sim::Time, bool>> reset_edges;
    board.gpio.watch(31, [&](bool high) { reset_edges.emplace_back(board.clock.now(), high); });
    std::vector<std::pair<uint32_t, uint8_t>> attribute_writes;
    run([&] {
        start();
        sim::CamModule::Config config;
        config.offered_size = uint16_t(GetParam().first);
        sim::CamModule &module = insert(1, config);
        module.on_attribute_write = [&](uint32_t address, uint8_t value) {
            attribute_writes.emplace_back(address, value);
        };
        sleep(1 * sim::SECOND);
        const std::vector<manager_msg> ui = take_ui();
        ASSERT_EQ(ui.size(), 1u);
        EXPECT_EQ(ui[0].code, 0x50502u);
        EXPECT_EQ(ui[0].p1, 1u);
        EXPECT_EQ(module.negotiated_size(), GetParam().second);
        EXPECT_EQ(module.cor(), 0x0F);
        EXPECT_EQ(ci_get_book().module[0].initialising, 1);
        EXPECT_EQ(ci_get_book().module[0].state, 1);
    });
    ASSERT_GE(reset_edges.size(), 2u);
    EXPECT_TRUE(reset_edges[0].second);
    EXPECT_THAT(attribute_writes, ElementsAre(std::pair<uint32_t, uint8_t>(0x200, 0x0F)));
    ASSERT_FALSE(tpdus.empty());
    EXPECT_EQ(tpdus[0].bytes, (CamBytes{0x82, 0x01, 0x01}));
    ASSERT_FALSE(session().empty());
    EXPECT_EQ(session()[0].code, CI_TR_OPEN);
    EXPECT_EQ(session()[0].tcid, 1);
}

INSTANTIATE_TEST_SUITE_P(OfferedSizes, Negotiation,
                         Values(std::pair(1024, 256), std::pair(64, 64), std::pair(256, 256)));

TEST_F(CiStack, LinkUpAndTheFirstPollWithinHalfASecondOfInsertion)
{
    run([&] {
        start();
        sleep(200 * MS);
        const sim::Time inserted = now();
        insert();
        sleep(1 * sim::SECOND);
        ASSERT_GE(tpdus.size(), 2u);
        EXPECT_LT(tpdus[0].when - inserted, 500 * MS);
        EXPECT_EQ(tpdus[1].bytes, (CamBytes{0xA0, 0x01, 0x01}));
        EXPECT_LT(tpdus[1].when - inserted, 500 * MS);
    });
}

TEST_F(CiStack, AnEmptySlotGivesNoEventsAndUsesNoHeap)
{
    run([&] {
        start();
        sleep(500 * MS);
        const size_t heap = board.kernel.heap_in_use();
        sleep(2 * sim::SECOND);
        EXPECT_TRUE(take_ui().empty());
        EXPECT_TRUE(session().empty());
        EXPECT_EQ(board.kernel.heap_in_use(), heap);
    });
}

TEST_F(CiStack, PollsAtOnceAfterCreationThenOnTheFourthTimerPass)
{
    run([&] {
        start();
        insert();
        sleep(2 * sim::SECOND);
    });
    ASSERT_GE(tpdus.size(), 5u);
    EXPECT_EQ(tpdus[1].bytes, (CamBytes{0xA0, 0x01, 0x01}));
    // The empty T_SB after creation polls at once: as soon as the answer is read.
    EXPECT_LT(tpdus[1].when - tpdus[0].when, 150 * MS);
    for (size_t i = 2; i < tpdus.size(); ++i) {
        EXPECT_EQ(tpdus[i].bytes, (CamBytes{0xA0, 0x01, 0x01}));
        // 70 ms of timer time after the empty T_SB was read: three passes of 20 ms count down.
        EXPECT_GE(tpdus[i].when - tpdus[i - 1].when, 60 * MS) << i;
        EXPECT_LT(tpdus[i].when - tpdus[i - 1].when, 400 * MS) << i;
    }
}

TEST_F(CiStack, DataFromTheModuleIsFetchedWithTRcvUntilItHasNoMore)
{
    run([&] {
        start();
        sim::CamModule &module = insert();
        sleep(1 * sim::SECOND);
        const size_t from = tpdus.size();
        module.send_spdu(1, {0x91, 0x04, 0x00, 0x01});
        module.send_spdu(1, {0x92, 0x07});
        sleep(1 * sim::SECOND);
        const std::vector<uint8_t> sent = tags(tpdus, from);
        // A poll finds DA; T_RCV brings the first SPDU with DA again; T_RCV the second.
        ASSERT_GE(sent.size(), 3u);
        EXPECT_THAT(std::vector<uint8_t>(sent.begin(), sent.begin() + 3),
                    ElementsAre(0xA0, 0x81, 0x81));
    });
    std::vector<CamBytes> spdus;
    for (const test::SessionEvent &event : session()) {
        if (event.code == CI_TR_SPDU)
            spdus.push_back(event.spdu);
    }
    EXPECT_THAT(spdus, ElementsAre(CamBytes{0x91, 0x04, 0x00, 0x01}, CamBytes{0x92, 0x07}));
}

class SpduLengths : public test::CiMachineTest,
                    public WithParamInterface<std::pair<size_t, std::vector<size_t>>>
{
};

TEST_P(SpduLengths, LongSpdusGoInPiecesOf1023)
{
    std::vector<CamBytes> received;
    run([&] {
        start();
        sim::CamModule &module = insert();
        module.on_spdu = [&](uint8_t, const CamBytes &spdu) { received.push_back(spdu); };
        sleep(1 * sim::SECOND);
        const size_t from = tpdus.size();
        CamBytes spdu(GetParam().first);
        for (size_t i = 0; i < spdu.size(); ++i)
            spdu[i] = uint8_t(i);
        send_spdu(1, spdu);
        sleep(2 * sim::SECOND);
        std::vector<size_t> pieces;
        for (size_t i = from; i < tpdus.size(); ++i) {
            const CamBytes &tpdu = tpdus[i].bytes;
            if (tpdu.size() > 3 && (tpdu[0] == 0xA0 || tpdu[0] == 0xA1)) {
                const size_t header = tpdu[1] == 0x82 ? 5 : tpdu[1] == 0x81 ? 4 : 3;
                pieces.push_back(tpdu.size() - header);
                EXPECT_EQ(tpdu[0], pieces.size() < GetParam().second.size() ? 0xA1 : 0xA0);
            }
        }
        EXPECT_EQ(pieces, GetParam().second);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0], spdu);
    });
}

INSTANTIATE_TEST_SUITE_P(Lengths, SpduLengths,
                         Values(std::pair(size_t(1024), std::vector<size_t>{1024}),
                                std::pair(size_t(1025), std::vector<size_t>{1023, 2}),
                                std::pair(size_t(3000), std::vector<size_t>{1023, 1023, 954})));

class TpduFragments : public test::CiMachineTest,
                      public WithParamInterface<std::pair<size_t, std::vector<size_t>>>
{
};

TEST_P(TpduFragments, ATpduGoesInLpdusOfTheBufferSize)
{
    run([&] {
        start();
        insert();
        sleep(1 * sim::SECOND);
        const size_t from = lpdus.size();
        // An SPDU of n bytes makes a T_data_last of n + 4 bytes.
        send_spdu(1, CamBytes(GetParam().first - 4, 0x5A));
        sleep(50 * MS);
        const std::vector<size_t> sizes = host_lpdu_sizes(*this, from);
        ASSERT_GE(sizes.size(), GetParam().second.size());
        EXPECT_EQ(
            std::vector<size_t>(sizes.begin(), sizes.begin() + long(GetParam().second.size())),
            GetParam().second);
    });
}

INSTANTIATE_TEST_SUITE_P(Sizes, TpduFragments,
                         Values(std::pair(size_t(254), std::vector<size_t>{256}),
                                std::pair(size_t(255), std::vector<size_t>{256, 3})));

TEST_F(CiStack, TwoConnectionsAlternateTheirLpdus)
{
    run([&] {
        start();
        sim::CamModule::Config config;
        config.connection_requests = 1;
        insert(1, config);
        sleep(2 * sim::SECOND);
        ASSERT_THAT(session_codes(), Contains(CI_TR_OPEN).Times(2));
        // Two long TPDUs reach the link layer together, as the transport layer hands them over.
        const size_t from = lpdus.size();
        for (const uint8_t tcid : {1, 2}) {
            auto *tpdu = static_cast<uint8_t *>(ci_mem_alloc(1005));
            const CamBytes data(1000, tcid);
            ASSERT_EQ(ci_tpdu_build(0xA0, tcid, {0, data.data(), 1000}, tpdu), 1005);
            ci_layer_msg msg = ci_msg_make(0x32, CI_LN_TPDU, 12);
            ci_msg_set_slot(msg, 1);
            msg.bytes[6] = tcid;
            ci_msg_set_data(msg, tpdu);
            ci_msg_set_u16(msg, 12, 1005);
            ASSERT_EQ(ci_send(msg), 1);
        }
        sleep(3 * sim::SECOND);
        std::vector<uint8_t> order;
        for (size_t i = from; i < lpdus.size(); ++i) {
            const auto &[direction, lpdu] = lpdus[i];
            if (direction == Direction::FromHost && lpdu.size() == 256)
                order.push_back(lpdu[0]);
        }
        ASSERT_GE(order.size(), 6u);
        EXPECT_THAT(std::vector<uint8_t>(order.begin(), order.begin() + 6),
                    ElementsAre(1, 2, 1, 2, 1, 2));
    });
}

TEST_F(CiStack, ARequestForANinthConnectionIsRefused)
{
    run([&] {
        start();
        sim::CamModule::Config config;
        config.connection_requests = 8;
        insert(1, config);
        sleep(6 * sim::SECOND);
    });
    std::vector<CamBytes> answers;
    for (const test::HostTpdu &tpdu : tpdus) {
        if (tpdu.bytes[0] == 0x87 || tpdu.bytes[0] == 0x88)
            answers.push_back(tpdu.bytes);
    }
    ASSERT_EQ(answers.size(), 8u);
    // Each request comes on a poll of any connection; the answers name connections 2-8, then 1.
    for (uint8_t i = 0; i < 7; ++i) {
        EXPECT_EQ(answers[i][0], 0x87);
        EXPECT_EQ(answers[i][3], i + 2);
    }
    EXPECT_EQ(answers[7][0], 0x88);
    EXPECT_EQ(answers[7][1], 0x02);
    EXPECT_EQ(answers[7][3], 0x01);
    EXPECT_THAT(session_codes(), Contains(CI_TR_OPEN).Times(8));
}

TEST_F(CiStack, RemovalClosesTheConnectionAndFreesWhatItHeld)
{
    run([&] {
        start();
        sleep(500 * MS);
        const size_t heap = board.kernel.heap_in_use();
        sim::CamModule &module = insert();
        sleep(1 * sim::SECOND);
        module.send_spdu(1, CamBytes(700, 3));
        send_spdu(1, CamBytes(2000, 4));
        sleep(120 * MS);
        board.ci->remove(1);
        sleep(1 * sim::SECOND);
        EXPECT_EQ(take_ui_codes(), (std::vector<uint32_t>{0x50502, 0x50505}));
        EXPECT_EQ(session().back().code, CI_TR_CLOSED);
        EXPECT_EQ(board.kernel.heap_in_use(), heap);

        // Inserted again, the module is announced and gets a connection with tcid 1 again.
        tpdus.clear();
        insert();
        sleep(1 * sim::SECOND);
        EXPECT_EQ(take_ui_codes(), std::vector<uint32_t>{0x50502});
        ASSERT_FALSE(tpdus.empty());
        EXPECT_EQ(tpdus[0].bytes, (CamBytes{0x82, 0x01, 0x01}));
    });
}

TEST_F(CiStack, LinkDownWhileCreatingTellsTheSessionNothing)
{
    run([&] {
        start();
        sim::CamModule::Config config;
        config.silent = true;
        insert(1, config);
        sleep(1 * sim::SECOND);
        board.ci->remove(1);
        sleep(500 * MS);
        EXPECT_TRUE(session().empty());
    });
}

TEST_F(CiStack, ASilentModuleIsInitialisedAgainWithoutASecondInsertionNotice)
{
    run([&] {
        start();
        sim::CamModule::Config config;
        config.silent = true;
        insert(1, config);
        sleep(30 * sim::SECOND);
        EXPECT_EQ(take_ui_codes(), (std::vector<uint32_t>{0x50502, 0x50505}));
    });
    ASSERT_GE(tpdus.size(), 2u);
    EXPECT_EQ(tpdus[1].bytes, (CamBytes{0x82, 0x01, 0x01}));
    EXPECT_GE(tpdus[1].when - tpdus[0].when, 15 * sim::SECOND);
    EXPECT_LT(tpdus[1].when - tpdus[0].when, 20 * sim::SECOND);
    EXPECT_THAT(console(), HasSubstr("the module does not answer on connection 1"));
}

TEST_F(CiStack, AWriteErrorHasTheModuleInitialisedAgain)
{
    run([&] {
        start();
        sim::CamModule &module = insert();
        sleep(1 * sim::SECOND);
        module.config().write_error = true;
        sleep(3 * sim::SECOND);
        EXPECT_THAT(console(), HasSubstr("write to the module failed"));
        EXPECT_THAT(console(), HasSubstr("does not take a buffer size"));
        module.config().write_error = false;
        tpdus.clear();
        sleep(3 * sim::SECOND);
        ASSERT_FALSE(tpdus.empty());
        EXPECT_EQ(tpdus[0].bytes, (CamBytes{0x82, 0x01, 0x01}));
        EXPECT_EQ(take_ui_codes(), (std::vector<uint32_t>{0x50502, 0x50505}));
    });
}

TEST_F(CiStack, EndlessTDataMoreEndsInTheConnectionsDeletion)
{
    run([&] {
        start();
        sim::CamModule &module = insert();
        sleep(1 * sim::SECOND);
        module.config().endless_more = true;
        module.send_spdu(1, {0x91});
        sleep(120 * sim::SECOND);
    });
    EXPECT_THAT(console(), HasSubstr("SPDU of more than 65535 bytes"));
    EXPECT_THAT(tags(tpdus), Contains(0x84));
    EXPECT_THAT(session_codes(), Contains(CI_TR_CLOSED));
}

TEST_F(CiStack, AOneByteLpduIsDroppedAndTheStackGoesOn)
{
    run([&] {
        start();
        sim::CamModule &module = insert();
        sleep(1 * sim::SECOND);
        module.config().one_byte_lpdu = true;
        sleep(30 * sim::SECOND);
        EXPECT_THAT(tags(tpdus), Contains(0x82));
        // Polls go on once the module answers again.
        EXPECT_EQ(tpdus.back().bytes[0], 0xA0);
    });
}

TEST_F(CiStack, SizeRegistersOf65535ReinitialiseTheModuleSilently)
{
    run([&] {
        start();
        sim::CamModule &module = insert();
        sleep(1 * sim::SECOND);
        module.config().size_65535 = true;
        module.send_spdu(1, {0x91});
        sleep(500 * MS);
        module.config().size_65535 = false;
        tpdus.clear();
        sleep(2 * sim::SECOND);
        EXPECT_EQ(take_ui_codes(), (std::vector<uint32_t>{0x50502, 0x50505}));
        EXPECT_THAT(session_codes(), Contains(CI_TR_CLOSED));
        ASSERT_FALSE(tpdus.empty());
        EXPECT_EQ(tpdus[0].bytes, (CamBytes{0x82, 0x01, 0x01}));
    });
}

TEST_F(CiStack, AModuleThatNeverSetsFreeIsReportedAndNothingHangs)
{
    run([&] {
        start();
        sim::CamModule::Config config;
        config.never_free = true;
        insert(1, config);
        sleep(20 * sim::SECOND);
        EXPECT_THAT(console(), HasSubstr("ci: slot 1: the module does not take a buffer size"));
        EXPECT_TRUE(tpdus.empty());
        board.ci->remove(1);
        sleep(1 * sim::SECOND);
        take_ui();
        insert();
        sleep(1 * sim::SECOND);
        ASSERT_FALSE(tpdus.empty());
    });
}

TEST_F(CiStack, ARefusedModuleIsAnnouncedOnceAndLeftAlone)
{
    run([&] {
        start();
        sim::CamModule::Config config;
        config.cis = CamBytes(64, 0xFF);
        sim::CamModule &module = insert(1, config);
        sleep(3 * sim::SECOND);
        EXPECT_EQ(take_ui_codes(), (std::vector<uint32_t>{0x50502, 0x50505}));
        EXPECT_EQ(module.cor(), 0);
        EXPECT_TRUE(lpdus.empty());
        EXPECT_THAT(console(), HasSubstr("the module's CIS is refused"));
        board.ci->remove(1);
        sleep(500 * MS);
        insert();
        sleep(1 * sim::SECOND);
        EXPECT_EQ(take_ui_codes(), std::vector<uint32_t>{0x50502});
    });
}

TEST_F(CiStack, TimersPostOnTheirPass)
{
    std::vector<std::pair<uint16_t, sim::Time>> expiries;
    static std::vector<std::pair<uint16_t, sim::Time>> *log = &expiries;
    static sim::Board *clock_board = &board;
    run([&] {
        gpio_init();
        OsdRequestQueue = msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Fifo);
        ASSERT_EQ(ci_start(1, ci_sess_task,
                           [](uint32_t) {
                               for (;;) {
                                   uint8_t kind = 0;
                                   ci_layer_msg msg{};
                                   uint16_t timer = 0;
                                   ci_appl_request request{};
                                   ci_appl_receive(&kind, &msg, &timer, &request);
                                   if (kind == CI_POST_TIMER) {
                                       log->emplace_back(timer, clock_board->clock.now());
                                       ci_timer_stop(timer);
                                   }
                               }
                           }),
                  0);
        EXPECT_EQ(ci_timer_start(130, 0), 130);
        EXPECT_EQ(ci_timer_start(131, 19), 131);
        EXPECT_EQ(ci_timer_start(132, 40), 132);
        EXPECT_EQ(ci_timer_start(133, 1000), 133);
        sleep(2 * sim::SECOND);
    });
    ASSERT_EQ(expiries.size(), 4u);
    EXPECT_EQ(expiries[0].first, 130);
    EXPECT_EQ(expiries[1].first, 131);
    // The same pass posts both; each post takes a little time.
    EXPECT_LT(expiries[1].second - expiries[0].second, 1 * MS);
    const sim::Time pass = expiries[2].second - expiries[0].second; // countdowns 1 and 2
    EXPECT_GT(pass, 10 * MS);
    EXPECT_NEAR(double(expiries[3].second - expiries[0].second), double(53 * pass),
                double(1 * MS)); // countdown 54
}

TEST_F(CiStack, ATimerTableOfEightyEntriesIsFull)
{
    run([&] {
        for (int i = 0; i < CI_TIMER_COUNT; ++i)
            ASSERT_EQ(ci_timer_start(uint16_t(200 + i), 100), 200 + i);
        EXPECT_EQ(ci_timer_start(300, 100), CI_TIMER_NONE);
        EXPECT_EQ(ci_timer_stop(205), 1);
        EXPECT_EQ(ci_timer_stop(205), 0);
        EXPECT_EQ(ci_timer_start(300, 100), 300);
    });
}

TEST_F(CiStack, TheSeventhMessageOnARouteWaitsForTheReceiver)
{
    run([&] {
        start();
        sleep(100 * MS);
        std::vector<sim::Time> took;
        for (int i = 0; i < 7; ++i) {
            const sim::Time before = now();
            ci_layer_msg msg = ci_msg_make(0x54, 0x40 + uint8_t(i), 0);
            EXPECT_EQ(ci_send(msg), 1);
            took.push_back(now() - before);
        }
        for (int i = 0; i < 6; ++i)
            EXPECT_LT(took[i], 1 * MS) << i;
        EXPECT_GE(took[6], 10 * MS);
        // A route without a mailbox sends nothing and says 1.
        EXPECT_EQ(ci_send(ci_msg_make(0x13, 0x11, 0)), 1);
    });
}

TEST(TpduCoding, LengthFieldsTakeOneTwoOrThreeBytes)
{
    const struct {
        uint16_t data;
        CamBytes header;
    } cases[] = {{99, {0xA0, 0x64, 0x05}},
                 {199, {0xA0, 0x81, 0xC8, 0x05}},
                 {299, {0xA0, 0x82, 0x01, 0x2C, 0x05}},
                 {0, {0xA0, 0x01, 0x05}}};
    for (const auto &c : cases) {
        std::vector<uint8_t> data(c.data, 0x11);
        std::vector<uint8_t> buffer(c.data + 10);
        const int length = ci_tpdu_build(0xA0, 5, {0, data.data(), c.data}, buffer.data());
        ASSERT_EQ(length, int(c.header.size() + c.data));
        EXPECT_EQ(CamBytes(buffer.begin(), buffer.begin() + long(c.header.size())), c.header);
        uint8_t tag = 0;
        ci_tpdu_info info{};
        EXPECT_EQ(ci_tpdu_parse(buffer.data(), length, 5, &tag, &info), length);
        EXPECT_EQ(info.length, c.data);
    }
    uint8_t buffer[4];
    EXPECT_EQ(ci_tpdu_build(0x88, 3, {1, nullptr, 0}, buffer), 4);
    EXPECT_THAT(buffer, ElementsAre(0x88, 0x02, 0x03, 0x01));
    EXPECT_EQ(ci_tpdu_build(0x80, 3, {}, buffer), 0);
}

TEST(TpduCoding, ParsingRefusesWhatDoesNotFit)
{
    const struct {
        CamBytes bytes;
        int result;
    } cases[] = {
        {{0x80, 0x02, 0x01, 0x80}, 4},
        {{0x80, 0x02, 0x02, 0x80}, -1},       // another tcid
        {{0xA0, 0x05, 0x01, 0x00}, -1},       // runs past the bytes
        {{0xA0, 0x00, 0x01}, -1},             // no room for the tcid
        {{0xA0, 0x83, 0x00, 0x00, 0x01}, -1}, // a length form that does not exist
        {{0x99, 0x01, 0x01}, -1},             // a tag the host does not take
        {{0x80, 0x01, 0x01}, -1},             // T_SB without its status
        {{0x83, 0x01, 0x01, 0x80, 0x02, 0x01, 0x00}, 3},
        {{0xA0, 0x82}, -1},
    };
    for (const auto &c : cases) {
        uint8_t tag = 0;
        ci_tpdu_info info{};
        EXPECT_EQ(ci_tpdu_parse(c.bytes.data(), int(c.bytes.size()), 1, &tag, &info), c.result)
            << testing::PrintToString(c.bytes);
    }
}

/// A module with random faults: CIS bytes, offered sizes, LPDUs, TPDU tags, length forms.
class HostileModule : public test::CiMachineTest, public WithParamInterface<unsigned>
{
};

TEST_P(HostileModule, LeavesNoHeapBehindAndACleanModuleWorksAfterIt)
{
    std::mt19937 random(GetParam());
    run([&] {
        start();
        sleep(500 * MS);
        const size_t heap = board.kernel.heap_in_use();
        sim::CamModule::Config config;
        const uint16_t sizes[] = {0, 1, 2, 15, 257, 1024, 65535};
        config.offered_size = sizes[random() % std::size(sizes)];
        if (random() % 3 == 0) {
            for (int flips = 0; flips < 4; ++flips)
                config.cis[random() % config.cis.size()] = uint8_t(random());
        }
        config.endless_more = random() % 4 == 0;
        config.connection_requests = random() % 12;
        sim::CamModule &module = insert(1, config);
        for (int round = 0; round < 20; ++round) {
            sleep(sim::Time(random() % 400) * MS);
            switch (random() % 6) {
            case 0:
                module.config().one_byte_lpdu = true;
                break;
            case 1:
                module.send_spdu(1, CamBytes(random() % 3000, uint8_t(random())));
                break;
            case 2:
                send_spdu(uint8_t(1 + random() % 3), CamBytes(1 + random() % 2000, 7));
                break;
            case 3:
                module.config().write_error = random() % 2;
                break;
            case 4: {
                // A unit of junk where the module's answer should be.
                CamBytes unit{1, 0, uint8_t(0x80 + random() % 0x30), uint8_t(random()), 1};
                for (int i = 0; i < int(random() % 10); ++i)
                    unit.push_back(uint8_t(random()));
                module.send_spdu(1, unit);
                break;
            }
            default:
                module.config().size_65535 = random() % 8 == 0;
                break;
            }
        }
        board.ci->remove(1);
        sleep(3 * sim::SECOND);
        EXPECT_EQ(board.kernel.heap_in_use(), heap);
        tpdus.clear();
        insert();
        sleep(2 * sim::SECOND);
        ASSERT_FALSE(tpdus.empty());
        EXPECT_EQ(tpdus[0].bytes, (CamBytes{0x82, 0x01, 0x01}));
    });
}

INSTANTIATE_TEST_SUITE_P(Seeds, HostileModule, Range(1u, 13u));

} // namespace

namespace
{

class CiStackOnTheController : public testing::Test, public CiMachine
{
protected:
    CiStackOnTheController() : CiMachine(test::controller_board()) {}
};

TEST_F(CiStackOnTheController, TwoModulesAreServedInTurn)
{
    run([&] {
        start(2);
        insert(1);
        insert(2);
        sleep(3 * sim::SECOND);
        std::vector<std::pair<uint32_t, uint32_t>> ui;
        for (const manager_msg &msg : take_ui())
            ui.emplace_back(msg.code, msg.p1);
        EXPECT_THAT(ui, UnorderedElementsAre(std::pair<uint32_t, uint32_t>(0x50502, 1),
                                             std::pair<uint32_t, uint32_t>(0x50502, 2)));
    });
    // Each module got a connection of its own, and both are polled.
    std::vector<uint8_t> created;
    size_t polls[3] = {};
    for (const test::HostTpdu &tpdu : tpdus) {
        if (tpdu.bytes[0] == 0x82)
            created.push_back(tpdu.tcid);
        if (tpdu.bytes[0] == 0xA0 && tpdu.tcid <= 2)
            ++polls[tpdu.tcid];
    }
    EXPECT_THAT(created, UnorderedElementsAre(1, 2));
    EXPECT_GT(polls[1], 5u);
    EXPECT_GT(polls[2], 5u);
    EXPECT_EQ(board.ci->module(1)->negotiated_size(), 256);
    EXPECT_EQ(board.ci->module(2)->negotiated_size(), 256);
}

TEST_F(CiStackOnTheController, AControllerThatDoesNotAnswerLeavesNoStack)
{
    static_cast<sim::CiController &>(*board.ci).set_present(false);
    run([&] {
        gpio_init();
        ASSERT_EQ(i2c_init(), 0);
        EXPECT_EQ(ci_start(2, ci_sess_task, ci_appl_task), -1);
        EXPECT_THAT(console(), HasSubstr("IIC Write error CIMaX Happen 1"));
        EXPECT_THAT(console(), HasSubstr("the CI controller does not start"));
        EXPECT_FALSE(ci_task_queue(CI_LAYER_PHYS));
    });
}

TEST_F(CiStack, AnotherSlotTypeIsNoCommonInterface)
{
    run([&] {
        EXPECT_EQ(ci_start(3, ci_sess_task, ci_appl_task), -1);
        EXPECT_THAT(console(), HasSubstr("sys_info_desc: NOCI\n"));
    });
}

} // namespace
