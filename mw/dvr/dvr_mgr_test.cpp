// The DVR manager task against queues in the places of the record, play, record-timer managers
// and the UI: requests, answers, the busy flag on every path, the reserved start.
#include <array>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "mw/db/fields.h"
#include "mw/db/testing/db_testing.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/testing/rec_testing.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/usb/usb_file.h"
#include "tests/support/machine.h"

namespace
{

using namespace test;

// Drives the DVR manager task by message and plays its neighbours by hand: plain queues stand
// where the record manager, the record-timer manager and the UI would listen. A test body runs
// inside run_mgr(), sends a request, reads what the manager passed on, and sends back the answer a
// neighbour would give. Between messages it reads the manager's shared state directly: the busy
// flag, the record slots and the resource masks. A request taken from a queue is gone, so the
// order of the reads is part of each test.
os_queue_id manager_queue()
{
    return msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Fifo);
}

class DvrMgrTest : public MachineTest
{
protected:
    /// With `record_manager` false no record manager exists (no disk).
    void run_mgr(const std::function<void()> &body, bool record_manager = true)
    {
        // The database and the current channel come first, since the manager's choice of tuner
        // depends on the transponder of live TV. The queues exist before Dvrmgr_init() so that the
        // task has somewhere to send from its first message on.
        run([&] {
            start_rec_drivers();
            start_empty_database();
            live = add_channel("Live");
            other = add_channel("Other", true, 354000);
            set_cur_ch_index_temp(live);
            if (record_manager)
                qid_dvr_rec_manager = manager_queue();
            OsdRequestQueue = manager_queue();
            qid_rec_tmr_manager = manager_queue();
            ASSERT_EQ(Dvrmgr_init(), 0);
            // Drops what start-up printed, so that a later console check sees the output of its
            // own test.
            take_console();
            body();
        });
    }

    void send(uint32_t code, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0, uint32_t p4 = 0)
    {
        // The manager works in its own task. The pause of simulated time lets it finish with this
        // message, because the state checks that follow a send() have nothing else to wait on.
        ASSERT_EQ(zel_send_msg_to_dvr_manager(code, p1, p2, p3, p4), 0);
        sleep(100 * sim::MILLISECOND);
    }

    // When nothing arrives in time the message comes back with code 0, which the tests use to show
    // that no request or notice was sent.
    manager_msg rec() { return receive(qid_dvr_rec_manager, 500); }
    manager_msg ui() { return receive(OsdRequestQueue, 500); }

    /// An instant recording of the live channel in slot 0, confirmed as table index 0.
    void start_recording()
    {
        // An ASSERT_ that fails in here leaves only this helper, not the test that called it. Both
        // queued messages are read on the way, so the caller starts with empty queues and the busy
        // flag down.
        send(MSG_DVR_REC_START, live, 30, 0, REC_KIND_USER);
        const manager_msg start = rec();
        ASSERT_EQ(start.code, MSG_RMGR_START_RECORD);
        send(MSG_DVR_REC_START_SUCCESS, live, 0, 0);
        ASSERT_EQ(ui().code, MSG_UI_DVR_REC_START_SUCCESS);
    }

    /// A reserved item of `channel` that ends long after now: the recording's duration is
    /// capped by the minutes left, whatever the clock.
    static std::array<uint8_t, RR_ITEM_BYTES> reserved_item(uint16_t channel)
    {
        std::array<uint8_t, RR_ITEM_BYTES> item{};
        // The channel goes in high byte first: channel 5 gives the bytes 0x00, 0x05.
        item[2] = static_cast<uint8_t>(channel >> 8);
        item[3] = static_cast<uint8_t>(channel);
        item[8] = 0xFF;
        item[9] = 0xFF;
        return item;
    }

    uint16_t live = 0, other = 0;
};

TEST_F(DvrMgrTest, InstantRecordStartAndStop)
{
    run_mgr([&] {
        send(MSG_DVR_REC_START, live, 30, 1, REC_KIND_USER);
        const manager_msg start = rec();
        ASSERT_EQ(start.code, MSG_RMGR_START_RECORD);
        // The recording is of live TV's own transponder, so it shares tuner A (0x1000) and TSS-0
        // (0x0100) with it and adds bucket 0 (0x0004).
        EXPECT_EQ(start.p2, 0x1104u);
        EXPECT_EQ(start.p3, REC_KIND_USER);
        // The start block holds the channel at byte 0, the minutes at byte 2 and the lock flag at
        // byte 4. The manager has a single such block, so it is read while this request is still
        // the one in flight.
        const auto *block = pointer_to<const uint8_t>(start.p1);
        EXPECT_EQ(*reinterpret_cast<const uint16_t *>(block), live);
        EXPECT_EQ(*reinterpret_cast<const uint16_t *>(block + 2), 30);
        EXPECT_EQ(block[4], 1);
        EXPECT_EQ(dvr_is_busy(), 1);
        EXPECT_EQ(dvr_get_rec_resource_status(0), 0x1104);
        // Until the record manager confirms, the slot holds its mask but its state stays 0.
        // Resources therefore count as held before the recording counts as running.
        EXPECT_EQ(dvr_get_record_state(0), 0) << "requested";
        EXPECT_EQ(dvr_get_main_resource_status(), 0x1104);

        // Table index 7 differs from slot 0 and bucket 0, so a mix-up of the three numbers shows
        // in the checks below.
        send(MSG_DVR_REC_START_SUCCESS, live, 0, 7);
        const manager_msg started = ui();
        EXPECT_EQ(started.code, MSG_UI_DVR_REC_START_SUCCESS);
        EXPECT_EQ(started.p1, 7u);
        EXPECT_EQ(dvr_is_busy(), 0);
        EXPECT_EQ(dvr_get_record_state(0), 1);
        EXPECT_EQ(dvr_get_record_file_index(0), 7);
        EXPECT_EQ(zel_dvr_is_recording(), 1);

        send(MSG_DVR_REC_STOP, 0);
        const manager_msg stop = rec();
        EXPECT_EQ(stop.code, MSG_RMGR_STOP_RECORD);
        // The stop names the recording by its mask. The table index travels in p2 to come back in
        // the answer, and p3 at 0 asks for that answer, without which the busy flag would stay up.
        EXPECT_EQ(stop.p1, 0x1104u);
        EXPECT_EQ(stop.p2, 7u);
        EXPECT_EQ(stop.p3, 0u);
        EXPECT_EQ(dvr_is_busy(), 1);
        send(MSG_DVR_REC_STOP_SUCCESS, live, 0, 7);
        const manager_msg stopped = ui();
        EXPECT_EQ(stopped.code, MSG_UI_DVR_REC_STOP_SUCCESS);
        EXPECT_EQ(stopped.p1, live);
        EXPECT_EQ(dvr_is_busy(), 0);
        EXPECT_EQ(zel_dvr_is_recording(), 0);
        EXPECT_EQ(dvr_get_rec_resource_status(0), 0);
        // Only live TV's tuner A and TSS-0 are left: 0x1104 without bucket 0 is 0x1100.
        EXPECT_EQ(dvr_get_main_resource_status(), 0x1100);
    });
}

TEST_F(DvrMgrTest, StartFailureFreesTheSlotAndTellsTheUi)
{
    run_mgr([&] {
        send(MSG_DVR_REC_START, live, 30, 0, REC_KIND_USER);
        ASSERT_EQ(rec().code, MSG_RMGR_START_RECORD);
        // A failure carries the reason first, then channel and bucket, unlike the success message,
        // which begins with the channel.
        send(MSG_DVR_REC_START_FAIL, REC_ERR_DISK_FULL, live, 0);
        const manager_msg failed = ui();
        EXPECT_EQ(failed.code, MSG_UI_DVR_REC_START_FAIL);
        EXPECT_EQ(failed.p1, REC_ERR_DISK_FULL);
        EXPECT_EQ(dvr_is_busy(), 0);
        // A requested slot already counts as taken, so a refused start has to release it along
        // with its mask, or the next start would find one slot fewer.
        EXPECT_EQ(dvr_is_slot_taken(0), 0);
        EXPECT_EQ(dvr_get_main_resource_status(), 0x1100);
        EXPECT_THAT(take_console(), testing::HasSubstr("REC start fail because of 0x9\n"));
    });
}

TEST_F(DvrMgrTest, NoRecordManagerLeavesEverythingFree)
{
    run_mgr(
        [&] {
            // Without the record manager's queue the request cannot be handed on, and the slot and
            // mask chosen for it have to be given back.
            send(MSG_DVR_REC_START, live, 30, 0, REC_KIND_USER);
            EXPECT_THAT(take_console(),
                        testing::HasSubstr("Fail to start record(resource all busy)\n"));
            EXPECT_EQ(dvr_is_busy(), 0);
            EXPECT_EQ(dvr_is_slot_taken(0), 0);
            EXPECT_EQ(dvr_get_rec_resource_status(0), 0);
            EXPECT_EQ(dvr_get_main_resource_status(), 0x1100);
        },
        false);
}

TEST_F(DvrMgrTest, ChannelAlreadyRecorded)
{
    run_mgr([&] {
        start_recording();
        send(MSG_DVR_REC_START, live, 30, 0, REC_KIND_USER);
        const std::string console = take_console();
        EXPECT_THAT(console, testing::HasSubstr("is already recording"));
        EXPECT_THAT(console, testing::HasSubstr("Fail to start record(resource all busy)\n"));
        EXPECT_EQ(dvr_is_busy(), 0);
        // Code 0 means the queue stayed empty: the second request was refused before it reached
        // the record manager.
        EXPECT_EQ(rec().code, 0u);
    });
}

struct BusyCase {
    const char *name;
    std::vector<manager_msg> messages;
};

TEST_F(DvrMgrTest, BusyFlagClearsOnEveryPath)
{
    // Each row is a request with nothing to do, or an answer that matches no recording. No further
    // answer will follow to clear the flag, so it has to be down once the message is handled.
    const std::vector<BusyCase> cases = {
        {"stop of a free slot", {{MSG_DVR_REC_STOP, 2, 0, 0, 0, 0}}},
        {"time-shift stop, nothing playing", {{MSG_DVR_TSHIFT_STOP, 5, 1, 0, 0, 0}}},
        {"time-shift stop, keep", {{MSG_DVR_TSHIFT_STOP, 5, 0, 0, 0, 0}}},
        {"path change fails", {{MSG_DVR_CHANGE_PATH_FAIL, 5, 0, 0, 0, 0}}},
        {"stop answer for an unknown bucket", {{MSG_DVR_REC_STOP_SUCCESS, 9, 3, 0, 0, 0}}},
        {"start answer for an unknown bucket", {{MSG_DVR_REC_START_SUCCESS, 9, 3, 0, 0, 0}}},
        {"stop fails", {{MSG_DVR_REC_STOP_FAIL, 7, 0, 0, 0, 0}}},
    };
    run_mgr([&] {
        for (const BusyCase &c : cases) {
            SCOPED_TRACE(c.name);
            for (const manager_msg &m : c.messages)
                send(m.code, m.p1, m.p2, m.p3, m.p4);
            EXPECT_EQ(dvr_is_busy(), 0);
        }
        // A recording stopped, its answer in: free again.
        start_recording();
        send(MSG_DVR_REC_STOP, 0);
        EXPECT_EQ(dvr_is_busy(), 1);
        send(MSG_DVR_REC_STOP_SUCCESS, live, 0, 0);
        EXPECT_EQ(dvr_is_busy(), 0);
    });
}

TEST_F(DvrMgrTest, ReservedRecordingPromptAndStart)
{
    run_mgr([&] {
        const auto item = reserved_item(other);
        // The message carries only the item's address, so the item lives for the whole body and
        // serves the second due message too.
        send(MSG_DVR_RESERVED_REC_DUE, address_of(item.data()));
        EXPECT_EQ(ui().code, MSG_UI_DVR_RESERVED_REC_PROMPT);
        EXPECT_EQ(dvr_is_reserved_rec_prompt(), 1);
        send(MSG_DVR_RESERVED_REC_ACCEPTED);
        const manager_msg start = rec();
        ASSERT_EQ(start.code, MSG_RMGR_START_RECORD);
        EXPECT_EQ(start.p3, REC_KIND_RESERVED);
        // Live TV on another transponder holds 0x1100, so the recording gets the other tuner
        // (0x2000) and the other input (0x0200). No bucket is in use yet, which gives bucket 0
        // (0x0004).
        EXPECT_EQ(start.p2, 0x2204u) << "tuner B, TSS-1, demux 1";
        send(MSG_DVR_REC_START_SUCCESS, other, 0, 3);
        const manager_msg outcome = receive(qid_rec_tmr_manager, 500);
        EXPECT_EQ(outcome.code, MSG_RTM_START_RESULT);
        EXPECT_EQ(outcome.p1, RTM_START_OK);
        EXPECT_EQ(dvr_is_reserved_rec_prompt(), 0);

        // Busy on arrival: the record-timer manager tries again later.
        dvr_set_busy(1);
        // With the flag raised by hand the same item gets no prompt for the user, only an answer
        // to the record-timer manager.
        send(MSG_DVR_RESERVED_REC_DUE, address_of(item.data()));
        EXPECT_EQ(receive(qid_rec_tmr_manager, 500).p1, RTM_START_BUSY);
        dvr_set_busy(0);

        // The recording runs out.
        send(MSG_DVR_REC_COMPLETE, other, 0, REC_COMPLETE_DURATION);
        const manager_msg ended = receive(qid_rec_tmr_manager, 500);
        EXPECT_EQ(ended.code, MSG_RTM_REC_ENDED);
        EXPECT_EQ(ended.p1, other);
        EXPECT_EQ(zel_dvr_is_recording(), 0);
    });
}

// A recording that ends on a full disk tells the UI so before it tells it the recording stopped;
// one that runs its time, or that ends on a write error, says only that.
TEST_F(DvrMgrTest, ARecordingEndedByTheFullDiskSaysSoFirst)
{
    struct ending {
        uint32_t reason;
        std::vector<uint32_t> notices;
    };
    // The notices are compared as a whole list, so a wrong order fails as well as a missing or an
    // extra one.
    const ending endings[] = {
        {REC_COMPLETE_DISK_FULL, {MSG_UI_DVR_HDD_FULL, MSG_UI_DVR_REC_STOP_SUCCESS}},
        {REC_COMPLETE_DURATION, {MSG_UI_DVR_REC_STOP_SUCCESS}},
        {REC_COMPLETE_WRITE_ERROR, {MSG_UI_DVR_REC_STOP_SUCCESS}},
    };
    run_mgr([&] {
        for (const ending &e : endings) {
            SCOPED_TRACE(e.reason);
            // Each turn records the same channel again, which works only if the ending before it
            // freed the slot.
            start_recording();
            send(MSG_DVR_REC_COMPLETE, live, 0, e.reason);
            std::vector<uint32_t> notices;
            // Reads until the queue stays silent, so a notice too many would also be caught.
            for (manager_msg m = ui(); m.code != 0; m = ui())
                notices.push_back(m.code);
            EXPECT_EQ(notices, e.notices);
            EXPECT_EQ(zel_dvr_is_recording(), 0);
        }
    });
}

TEST_F(DvrMgrTest, WhileUsbHoldsTheDiskOnlyAReservedRecordingAndATimeShiftsPlayStart)
{
    run_mgr([&] {
        usb_set_hdd_busy(1);
        for (const uint32_t kind : {REC_KIND_USER, REC_KIND_TIME_SHIFT}) {
            send(MSG_DVR_REC_START, live, 30, 0, kind);
            EXPECT_EQ(rec().code, 0u) << kind;
            const manager_msg refused = ui();
            EXPECT_EQ(refused.code, MSG_UI_DVR_REC_START_FAIL) << kind;
            // Reason 0 is none of the REC_ERR_ values, which begin at 1: the refusal comes from
            // the DVR manager, not from a failed start.
            EXPECT_EQ(refused.p1, 0u) << kind;
            EXPECT_EQ(dvr_is_busy(), 0) << kind;
            EXPECT_THAT(take_console(),
                        testing::HasSubstr("dvr manager : can't record , because usb use hdd\n"));
        }
        send(MSG_DVR_PLAY_START, 0, 0, 0);
        EXPECT_THAT(take_console(),
                    testing::HasSubstr("dvr manager : can't play , because usb used by hdd\n"));

        const auto item = reserved_item(other);
        send(MSG_DVR_RESERVED_REC_DUE, address_of(item.data()));
        EXPECT_EQ(ui().code, MSG_UI_DVR_RESERVED_REC_PROMPT);
        send(MSG_DVR_RESERVED_REC_ACCEPTED);
        const manager_msg start = rec();
        EXPECT_EQ(start.code, MSG_RMGR_START_RECORD);
        EXPECT_EQ(start.p3, REC_KIND_RESERVED);
        // Confirms the reserved start, so that the busy flag is down before the next request.
        send(MSG_DVR_REC_START_SUCCESS, other, 0, 3);

        // A time shift whose recording started before the transfer plays.
        usb_set_hdd_busy(0);
        send(MSG_DVR_REC_START, live, 90, 0, REC_KIND_TIME_SHIFT);
        ASSERT_EQ(rec().code, MSG_RMGR_START_RECORD);
        // Bucket 2 follows from the reserved recording, which holds bucket 0 on demux 1. Live TV's
        // transponder is a different one and opens the free demux 2, so the time shift has mask
        // 0x1110.
        send(MSG_DVR_REC_START_SUCCESS, live, 2, 4);
        ASSERT_NE(dvr_slot_of_file_in_use(4), DVR_NO_SLOT);
        // Empties the console, so that the check for a missing refusal looks only at the play
        // request below.
        take_console();
        usb_set_hdd_busy(1);
        send(MSG_DVR_PLAY_START, 4, 0, 2);
        EXPECT_THAT(take_console(), testing::Not(testing::HasSubstr("can't play")));
        usb_set_hdd_busy(0);
    });
}

TEST_F(DvrMgrTest, DeclinedPromptIsDone)
{
    run_mgr([&] {
        // An all-zero item is enough, since a declined prompt never starts a recording from it.
        uint8_t item[RR_ITEM_BYTES] = {};
        send(MSG_DVR_RESERVED_REC_DUE, address_of(item));
        ASSERT_EQ(ui().code, MSG_UI_DVR_RESERVED_REC_PROMPT);
        send(MSG_DVR_RESERVED_REC_DECLINED);
        EXPECT_EQ(receive(qid_rec_tmr_manager, 500).p1, RTM_START_DONE);
        EXPECT_EQ(dvr_is_reserved_rec_prompt(), 0);
    });
}

TEST_F(DvrMgrTest, RepackAfterTheThirdRecordingEnds)
{
    run_mgr([&] {
        // Added like the live channel, without a frequency of its own, so both share a transponder
        // while the third channel sits on another.
        const uint16_t second = add_channel("Live 2");
        const uint16_t channels[3] = {live, second, other};
        // Slot 0 holds bucket 0 on demux 1. Slots 1 and 2 hold buckets 2 and 3, both on demux 2.
        const uint16_t masks[3] = {0x1104, 0x2210, 0x2220};
        for (uint8_t slot = 0; slot < 3; ++slot) {
            record_file[slot].state = 1;
            record_file[slot].kind = REC_KIND_USER;
            record_file[slot].channel_index = channels[slot];
            dvr_set_rec_resource_status(slot, masks[slot]);
        }
        // The slots were filled by hand, and setting a slot's mask does not touch the main mask,
        // so it is rebuilt here.
        dvr_update_main_resource();
        // The third one ends: the second recording of the live transponder moves next to the
        // first, and a path change completes with the record manager's answer.
        send(MSG_DVR_REC_COMPLETE, other, 3, REC_COMPLETE_DURATION);
        const manager_msg move = rec();
        EXPECT_EQ(move.code, MSG_RMGR_CHANGE_PATH);
        EXPECT_EQ(move.p1, 1u);
        EXPECT_EQ(move.p2, 0x2210u);
        // Slot 0's mask 0x1104 with its bucket exchanged for the neighbour: 0x1100 plus 0x0008 for
        // bucket 1.
        EXPECT_EQ(move.p3, 0x1108u);
        EXPECT_EQ(dvr_is_busy(), 1);
        // The new mask takes effect only with this answer. Main is then 0x1104, 0x1108 and live
        // TV's 0x1100 together, which is 0x110C.
        send(MSG_DVR_CHANGE_PATH_SUCCESS, 1, 0x1108);
        EXPECT_EQ(dvr_get_rec_resource_status(1), 0x1108);
        EXPECT_EQ(dvr_get_main_resource_status(), 0x110C);
        EXPECT_EQ(dvr_is_busy(), 0);
    });
}

} // namespace
