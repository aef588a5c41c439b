// Tests of the managers' senders.
#include "drv/common/msg/msg.h"

#include "platform/core/format.h"
#include "tests/support/machine.h"

namespace
{

using Senders = test::MachineTest;
using Send = int (*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);

template <auto send>
int without_waiting(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    return send(code, p1, p2, p3, p4, OS_NO_WAIT);
}

struct Sender {
    const char *manager;
    Send send;
    uint32_t first;
    uint32_t last;
    os_queue_id &queue;
    const char *queue_name;
    bool waits;
};

#define WAITING(manager, first, queue)                                                             \
    Sender                                                                                         \
    {                                                                                              \
#manager, zel_send_msg_to_##manager, first, first + 0xFFFD, queue, #queue, true            \
    }

const Sender SENDERS[] = {
    WAITING(tuner_manager, 0x10001, qid_tuner_manager),
    WAITING(si_manager, 0x20001, qid_si_manager),
    {"parser_manager", zel_send_msg_to_parser_manager, 0x30001, 0x3FFFE, qid_si_parser,
     "qid_si_parser", false},
    WAITING(channel_manager, 0x40001, qid_ch_manager),
    {"ui_manager", without_waiting<zel_send_msg_to_ui_manager>, 0x50001, 0x6FFFE, OsdRequestQueue,
     "OsdRequestQueue", false},
    {"time_manager", without_waiting<zel_send_msg_to_time_manager>, 0x70001, 0x7FFFE,
     qid_tm_manager, "qid_tm_manager", false},
    WAITING(rec_timer_manager, 0x80001, qid_rec_tmr_manager),
    WAITING(power_manager, 0x90001, qid_pwr_manager),
    WAITING(power_timer_manager, 0xA0001, qid_pwr_tmr_manager),
    WAITING(dvr_manager, 0x1010001, qid_dvr_manager),
    WAITING(rec_manager, 0x1020001, qid_dvr_rec_manager),
    WAITING(play_manager, 0x1030001, qid_dvr_play_manager),
    WAITING(channel_hdd_manager, 0x1040001, qid_dvr_ch_manager),
    WAITING(si_hdd_manager, 0x1050001, qid_dvr_si_manager),
    WAITING(si_hdd_parser, 0x1060001, qid_dvr_si_parser),
};

TEST_F(Senders, PostOnlyTheirOwnCodes)
{
    run([&] {
        for (const Sender &sender : SENDERS) {
            SCOPED_TRACE(sender.manager);
            sender.queue = msgQCreate(2, sizeof(manager_msg), WaitOrder::Priority);
            for (uint32_t code : {sender.first - 1, sender.last + 1}) {
                EXPECT_EQ(sender.send(code, 0, 0, 0, 0), -1);
                EXPECT_EQ(take_console(),
                          sim::format("zel_send_msg_to_%s ERR: Unknown Message : msg = 0x%08x",
                                      sender.manager, code));
            }
            for (uint32_t code : {sender.first, sender.last}) {
                EXPECT_EQ(sender.send(code, 1, 2, 3, 4), 0);
                manager_msg got{};
                EXPECT_EQ(os_receive_msg(sender.queue, &got, sizeof got, OS_NO_WAIT), 24);
                EXPECT_THAT(got, testing::FieldsAre(code, 1, 2, 3, 4, testing::_));
            }
        }
    });
}

TEST_F(Senders, ReportAManagerThatHasNotStarted)
{
    run([&] {
        for (const Sender &sender : SENDERS) {
            EXPECT_EQ(sender.send(sender.first, 5, 0, 0, 0), -1);
            EXPECT_EQ(take_console(),
                      sim::format("os_send_msg(), Qid is NULL. 0x%08x 0x00000005\r\n"
                                  "os_send_msg ERR : %s, result = -1\n",
                                  sender.first, sender.queue_name));
        }
    });
}

TEST_F(Senders, WaitForRoomOrLoseTheMessage)
{
    run([] {
        for (const Sender &sender : SENDERS) {
            sender.queue = msgQCreate(1, sizeof(manager_msg), WaitOrder::Priority);
            sender.send(sender.first, 0, 0, 0, 0);
            sim::spawn_task("slow manager", 18, [&sender] {
                manager_msg message;
                os_delay(1000);
                os_receive_msg(sender.queue, &message, sizeof message, OS_NO_WAIT);
            });
            EXPECT_EQ(sender.send(sender.first, 0, 0, 0, 0), sender.waits ? 0 : -1)
                << sender.manager;
        }
    });
}

} // namespace
