// Tests of the tuner manager and its tuner tasks, on the front-end models; and of live tuning on
// the whole image with the demo network.
#include "mw/tuner/tuner.h"

#include "drv/common/msg/msg.h"
#include "drv/minta/av/av.h"
#include "drv/minta/demux/drv_demux_table.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/i2c/i2c.h"
#include "drv/minta/sys/dbg.h"
#include "mw/tuner/testing/tuner_params.h"
#include "sim/network.h"
#include "system/stbmain.h"
#include "tests/support/machine.h"
#include "ui/framework/ui.h"

using testing::HasSubstr;

namespace
{

using test::tuning;

using sim::MILLISECOND;
using sim::SECOND;

// The one transponder that the fixture's network carries, in the units of the request: 474000 kHz
// and 6900 thousand symbols a second stand for the model's 474'000'000 and 6'900'000, and
// modulation 2 is what locks on its 64-QAM carrier.
const tuner_tp_params TP_474 = tuning(474000, 6900, 2);

/// A live request as the channel manager makes it.
int request_live(const tuner_tp_params &p, uint32_t tune_mode = 0x1234)
{
    // The fields not set below stay zero. The indexes 3 and 4 are mere marks: the first test reads
    // them back from the manager and from the result.
    tune_request request{};
    request.TUNER_ID = TUNER_ANY;
    request.Bucket = TUNER_NO_BUCKET;
    request.Caller = TUNER_CALLER_CHANNEL;
    request.TP_index = 3;
    request.Channel_index = 4;
    request.Tune_mode = tune_mode;
    request.parameters = p;
    return drv_tmgr_post_request(&request);
}

// The message size has to be that of manager_msg, since receive() takes any other length for no
// message at all.
os_queue_id new_queue()
{
    return msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Fifo);
}

/// The next message, or code 0 after `ms`.
manager_msg receive(os_queue_id queue, int ms)
{
    // Code 0 stands for "nothing came", so this helper suits only queues whose messages have other
    // codes.
    manager_msg message{};
    if (os_receive_msg(queue, &message, sizeof message, ms) != sizeof message)
        message = {};
    return message;
}

bool is_register_write_or_pll(const std::string &line)
{
    // The prefix has 5 characters and the ending 2, so a length of 12 leaves 5: two hex bytes with
    // a space between them, a register and its value. Transfers to this address of any other
    // length are not counted, which keeps the tasks' lock polls out of the count.
    const bool register_write =
        line.size() == 12 && line.starts_with("S 18 ") && line.ends_with(" P");
    return register_write || line.starts_with("S C2 ") || line.starts_with("S C3 ");
}

// The tests run the real manager and tuner tasks against the board's models. The body runs as a
// task of the simulated machine and plays the channel manager, the recorder and the UI by reading
// their queues.
class TunerManager : public test::Machine, public testing::Test
{
protected:
    TunerManager() : Machine(config()) {}

    static sim::BoardConfig config()
    {
        sim::BoardConfig config;
        // A single carrier, so a request that is off in any parameter finds nothing else to lock
        // on. Level 64 and quality 81 are the values that the signal test expects back.
        config.network = {{.frequency_hz = 474'000'000,
                           .symbol_rate = 6'900'000,
                           .qam = 64,
                           .signal_level = 64,
                           .signal_quality = 81}};
        return config;
    }

    void run_manager(const std::function<void()> &body)
    {
        // An ASSERT that fails in here leaves only this lambda, so the body is not run on a
        // manager that did not start. The three queues are made before the manager, which sends
        // its answers to them, and the trace starts after it, so that the transfers of the
        // start-up are not in it.
        run([&] {
            gpio_init();
            ASSERT_EQ(i2c_init(), 0);
            qid_ch_manager = new_queue();
            qid_dvr_ch_manager = new_queue();
            OsdRequestQueue = new_queue();
            ASSERT_EQ(drv_tuner_manager_init(), 1);
            board.i2c1.start_trace();
            body();
        });
    }

    /// Waits for the channel manager's result and gives its copy back.
    manager_msg result(int ms = 5000)
    {
        const manager_msg message = receive(qid_ch_manager, ms);
        if (message.code == MSG_CHM_TUNNING_COMPLETE) {
            // The message carries a pointer to the manager's copy of the job. It is copied before
            // the release, because after that the memory is no longer this task's to read.
            job = *reinterpret_cast<const tune_request *>(message.p2);
            drv_tmgr_release_result(reinterpret_cast<const tune_request *>(message.p2));
        }
        return message;
    }

    size_t changes_on_the_bus()
    {
        // Taking the trace also empties it. Tests therefore call this once and drop the count, and
        // the next call counts only what came in between.
        const auto lines = board.i2c1.take_trace();
        return std::count_if(lines.begin(), lines.end(), is_register_write_or_pll);
    }

    // The job of the last tuning result that result() received. A timeout or another message
    // leaves the former one here.
    tune_request job{};
};

TEST_F(TunerManager, LiveRequestLocksAfterTheSequencesOwnWaits)
{
    run_manager([&] {
        // Taken before the request is posted, so the time measured includes the way through the
        // manager and back.
        const sim::Time start = now();
        ASSERT_EQ(request_live(TP_474), 0);
        const manager_msg answer = result();
        const sim::Time took = now() - start;
        EXPECT_EQ(answer.code, MSG_CHM_TUNNING_COMPLETE);
        EXPECT_EQ(answer.p1, 1u);
        EXPECT_EQ(job.Tune_mode, 0x1234u);
        EXPECT_EQ(job.Channel_index, 4);
        EXPECT_EQ(job.parameters.frequency, 474000u);
        // 100 + 10 + 2 x 50 ms, one lock poll and six confirmation polls of 50 ms: 56 ticks of
        // sleeps. Each sleep ends at a tick, so the bus time before it is absorbed; what is
        // left is the last transfers and the messages, within the next tick.
        EXPECT_GE(took, 560 * MILLISECOND);
        // 56 ticks make 560 ms, so a tick is 10 ms and the upper bound leaves room for just one
        // more.
        EXPECT_LT(took, 570 * MILLISECOND);

        // The UI hears of the lock later than the channel manager of the result: the tuner task
        // reports it at its first idle poll, 100 ms after its queue has run empty. 200 ms covers
        // that poll.
        const manager_msg ui = receive(OsdRequestQueue, 200);
        EXPECT_EQ(ui.code, MSG_UI_TUNER_LOCKED);
        EXPECT_EQ(ui.p1, TUNER_A);
        EXPECT_EQ(drv_tmgr_get_tuner_status(TUNER_A), TUNER_STATUS_LOCKED);
        EXPECT_EQ(drv_tmgr_get_lock_status(TUNER_A), 1);
        EXPECT_EQ(drv_tmgr_get_current_tp_index(TUNER_A), 3);
        EXPECT_EQ(gpio_get_tss0_source(), TSS_SOURCE_TUNER_A);
    });
    // The answer alone could be right by chance; this checks that the model itself sits on the
    // network's carrier.
    EXPECT_EQ(board.tuner_a.transponder(), &board.network[0]);
}

TEST_F(TunerManager, RequestsForTheLockedTransponderAreAnsweredAtOnce)
{
    run_manager([&] {
        ASSERT_EQ(request_live(TP_474), 0);
        ASSERT_EQ(result().p1, 1u);
        // Long enough for the first locked poll and its report, so that the tuning and what
        // follows it are over before the trace is emptied.
        sleep(200 * MILLISECOND);
        changes_on_the_bus();

        const sim::Time start = now();
        ASSERT_EQ(request_live(TP_474, 0x5678), 0);
        EXPECT_EQ(result(50).p1, 1u);
        // A real tuning takes at least 560 ms, so an answer within 10 ms can only come from the
        // state already held.
        EXPECT_LT(now() - start, 10 * MILLISECOND);
        EXPECT_EQ(job.Tune_mode, 0x5678u);

        // The message carries this variable's address, so it must live until the manager has read
        // it; waiting for the answer below sees to that.
        const tuner_tp_params same = TP_474;
        zel_send_msg_to_tuner_manager(MSG_TMGR_TUNE_BUCKET,
                                      TUNER_A << 16 | TUNER_CALLER_CHANNEL_HDD, 2, 7,
                                      reinterpret_cast<uintptr_t>(&same));
        const manager_msg recorded = receive(qid_dvr_ch_manager, 50);
        EXPECT_EQ(recorded.code, MSG_HDD_CHM_TUNNING_COMPLETE);
        EXPECT_EQ(recorded.p1, 1u);
        EXPECT_EQ(recorded.p2, 1u) << "the tuner was there already";
        // The bucket number given with the request comes back here; the next test sends 1 and gets
        // 1.
        EXPECT_EQ(recorded.p3, 2u);
        EXPECT_EQ(changes_on_the_bus(), 0u);
    });
}

TEST_F(TunerManager, LiveAndRecordingRequestsShareOneTuning)
{
    run_manager([&] {
        ASSERT_EQ(request_live(TP_474), 0);
        // 50 ms into a tuning of about 560 ms, so the second request meets one that is still under
        // way.
        sleep(50 * MILLISECOND);
        const tuner_tp_params same = TP_474;
        zel_send_msg_to_tuner_manager(MSG_TMGR_TUNE_BUCKET,
                                      TUNER_A << 16 | TUNER_CALLER_CHANNEL_HDD, 1, 7,
                                      reinterpret_cast<uintptr_t>(&same));
        EXPECT_EQ(result().p1, 1u);
        // Both callers' bits are in the one job, though it was the live request that started it.
        EXPECT_EQ(job.Caller, TUNER_CALLER_CHANNEL | TUNER_CALLER_CHANNEL_HDD)
            << "the copy is taken as the result goes out";
        const manager_msg recorded = receive(qid_dvr_ch_manager, 100);
        EXPECT_EQ(recorded.code, MSG_HDD_CHM_TUNNING_COMPLETE);
        EXPECT_EQ(recorded.p1, 1u);
        EXPECT_EQ(recorded.p2, 0u) << "a tuning was done";
        EXPECT_EQ(recorded.p3, 1u);
    });
}

TEST_F(TunerManager, InvalidParametersFailWithoutTouchingTheFrontEnd)
{
    run_manager([&] {
        sleep(100 * MILLISECOND);
        changes_on_the_bus();
        // Each set differs from the good transponder in one value, the symbol rate or the
        // frequency, so each limit is tested by itself.
        for (const auto &p : {tuning(474000, 7501, 2), tuning(870001, 6900, 2)}) {
            const sim::Time start = now();
            ASSERT_EQ(request_live(p), 0);
            EXPECT_EQ(result(100).p1, 0u);
            EXPECT_LT(now() - start, 10 * MILLISECOND);
        }
        // An unlocked tuner is tuned again after 20 polls of 100 ms, that is 2 s. Waiting 3 s
        // shows that poll() too checks the parameters before it tunes.
        sleep(3 * SECOND);
        EXPECT_EQ(changes_on_the_bus(), 0u) << "only the lock polls read";
    });
}

class NoMatch : public TunerManager, public testing::WithParamInterface<tuner_tp_params>
{
};

// One set is 500 kHz off, one has a symbol rate of 6875 for 6900, one has another modulation. All
// of them have to pass drv_tmgr_params_valid, or the task would never retune.
INSTANTIATE_TEST_SUITE_P(OffTheCarrier, NoMatch,
                         testing::Values(tuning(474500, 6900, 2), tuning(474000, 6875, 2),
                                         tuning(474000, 6900, 3)));

TEST_P(NoMatch, FailsAndRetunesEveryTwoSeconds)
{
    run_manager([&] {
        ASSERT_EQ(request_live(GetParam()), 0);
        EXPECT_EQ(result().p1, 0u);
        board.i2c1.take_trace();
        // 20 unlocked polls take 2 s and each retune adds its own time, so 7 s hold two or three
        // retunes but not four.
        sleep(7 * SECOND);
        const auto lines = board.i2c1.take_trace();
        const auto pll_writes = std::count_if(lines.begin(), lines.end(), [](auto &line) {
            // "S C2 " with two data bytes and " P" has 12 characters, so a longer line carries at
            // least three bytes. One such write counts as one retune: without a search,
            // drv_tuner_tune calls drv_qam_tune once and its second attempt only asks for the lock
            // again.
            return line.starts_with("S C2 ") && line.size() > 12;
        });
        EXPECT_GE(pll_writes, 2);
        EXPECT_LE(pll_writes, 3);
        EXPECT_FALSE(board.tuner_a.locked());
    });
}

TEST_F(TunerManager, LevelAndQualityReadTheSignal)
{
    run_manager([&] {
        EXPECT_EQ(drv_tmgr_get_signal_level(TUNER_A), 0);
        EXPECT_EQ(drv_tmgr_get_signal_quality(TUNER_A), 0);
        ASSERT_EQ(request_live(TP_474), 0);
        ASSERT_EQ(result().p1, 1u);
        EXPECT_EQ(drv_tmgr_get_signal_level(TUNER_A), 64);
        EXPECT_GE(drv_tmgr_get_signal_quality(TUNER_A), 79);
        EXPECT_LE(drv_tmgr_get_signal_quality(TUNER_A), 81);
        EXPECT_EQ(drv_tmgr_get_signal_level(TUNER_B), 0);
        // An id that is no tuner's reads as 0, just like a tuner without a signal.
        EXPECT_EQ(drv_tmgr_get_signal_level(7), 0);
        board.tuner_a.set_cable(false);
        // No wait is needed after the cable is pulled: the level is read from the front end at the
        // call, not kept from the last poll.
        EXPECT_EQ(drv_tmgr_get_signal_level(TUNER_A), 0);
    });
}

TEST_F(TunerManager, AResultThatCannotBeSentIsSentLater)
{
    run_manager([&] {
        // With id 0 in the global the manager's sends fail, while the real queue is kept aside to
        // be put back.
        const os_queue_id channel = std::exchange(qid_ch_manager, 0);
        ASSERT_EQ(request_live(TP_474), 0);
        // The tuning is over after some 560 ms, so by now the first send has failed and the result
        // has been owed for several turns.
        sleep(2 * SECOND);
        EXPECT_THAT(console(), HasSubstr("Warning: tuner: message 0x00040101 to qid_ch_manager"));
        qid_ch_manager = channel;
        const sim::Time start = now();
        EXPECT_EQ(result(300).p1, 1u);
        // An owed result goes out on the manager's next 100 ms turn; one tick of 10 ms is allowed
        // on top.
        EXPECT_LT(now() - start, 110 * MILLISECOND);
    });
}

TEST_F(TunerManager, TraceSwitchAndParameterRules)
{
    run_manager([&] {
        tuner_tp_params p = tuning(40000, 1000, 4);
        EXPECT_EQ(drv_tmgr_params_valid(&p), 1);
        // Only the status changes, which shows that good numbers alone do not make the parameters
        // valid.
        p.status = 0;
        EXPECT_EQ(drv_tmgr_params_valid(&p), 0);
        drv_tmgr_set_tp_valid(&p);
        EXPECT_EQ(drv_tmgr_params_valid(&p), 1);
        p.modulation = 5;
        EXPECT_EQ(drv_tmgr_params_valid(&p), 0);
        EXPECT_EQ(drv_tmgr_is_same_tp(&TP_474, &TP_474), 1);
        // Equal numbers are not enough for the same transponder when one side is not marked as
        // valid.
        tuner_tp_params unset = TP_474;
        unset.status = 0;
        EXPECT_EQ(drv_tmgr_is_same_tp(&TP_474, &unset), 0);

        drv_tmgr_set_manual_tp(99, 474000, 6900, 1, 2);
        tuner_tp_params manual{};
        drv_tmgr_get_manual_tp(&manual);
        EXPECT_EQ(manual.frequency, 474000u);
        EXPECT_EQ(manual.status, 0) << "set only by drv_tmgr_set_tp_valid";
        EXPECT_EQ(drv_tmgr_get_tuner_status(3), 255);

        dbg_switch_word |= DBG_SWITCH_TUNER; // the console's "debug tuner on"
        ASSERT_EQ(request_live(TP_474), 0);
        // Waits for the answer, so that the lines of the whole exchange are on the console before
        // the machine stops.
        result();
    });
    EXPECT_THAT(console(), HasSubstr("TUNER_MGR : CODE(0x00010001)\n"));
    EXPECT_THAT(console(), HasSubstr("request tuner_a for tuning live_tp\n"));
    EXPECT_THAT(console(), HasSubstr("message to channel : caller(0x1) bucket(255), tune_type(0) "
                                     "tunning_result(1)\n"));
    EXPECT_THAT(console(), HasSubstr("tuner_id is not valid\n"));
}

// ---- The whole image

class LiveTuning : public test::Machine, public testing::Test
{
protected:
    LiveTuning() : Machine(config()) {}

    static sim::BoardConfig config()
    {
        sim::BoardConfig config;
        config.network = sim::load_network(STB_DEMO_NETWORK);
        return config;
    }
};

// Global because the demux callback is a plain function with no argument for the test's own data.
std::vector<std::vector<uint8_t>> sdt_sections;

void keep_sdt(uint16_t, uint8_t, uint16_t, uint32_t status, const uint8_t *section, uint32_t length)
{
    // Calls with another status bring no section and are left out. The bytes are copied, so the
    // demux may use its buffer again after the return.
    if (status == SI_STATUS_SECTION)
        sdt_sections.emplace_back(section, section + length);
}

TEST_F(LiveTuning, TheFirstTransponderReachesDemuxZeroAndFollowsTheCable)
{
    run([&] {
        usrAppInit();
        while (!stbmain_init_done())
            sleep(100 * MILLISECOND);
        // What the channel manager would be; and a UI queue on which this task, the more urgent,
        // gets each message that arrives while it waits, before UI_mgr does.
        qid_ch_manager = new_queue();
        OsdRequestQueue = msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Priority);
        ASSERT_EQ(drv_demux_start_sdt(0, 1, 0x42, 10'000, keep_sdt), 0);
        sleep(SECOND);
        EXPECT_TRUE(sdt_sections.empty()) << "nothing is tuned yet";

        const sim::CableTransponder &first = board.network.front();
        // The network file is in Hz and symbols a second, the request in kHz and thousands of
        // symbols.
        ASSERT_EQ(request_live(tuning(first.frequency_hz / 1000, first.symbol_rate / 1000, 2)), 0);
        // Live TV's start of the current channel comes on the same queue.
        manager_msg answer;
        do {
            // A timeout gives code 0, which also ends the loop, and the assertion after it then
            // fails instead of the test hanging.
            answer = receive(qid_ch_manager, 5000);
        } while (answer.code == 0x40001);
        ASSERT_EQ(answer.code, MSG_CHM_TUNNING_COMPLETE);
        EXPECT_EQ(answer.p1, 1u);
        drv_tmgr_release_result(reinterpret_cast<const tune_request *>(answer.p2));
        EXPECT_EQ(receive(OsdRequestQueue, 500).code, MSG_UI_TUNER_LOCKED);
        sleep(3 * SECOND);
        ASSERT_FALSE(sdt_sections.empty());
        // Bytes 3 and 4 of an SDT section hold the transport stream id, high byte first.
        EXPECT_EQ(sdt_sections[0][3] << 8 | sdt_sections[0][4], 1) << "transport stream 1";

        board.i2c1.start_trace();
        board.tuner_a.set_cable(false);
        const sim::Time out = now();
        manager_msg ui;
        // Live TV restarted live A/V when the tuner reported no lock at start-up: the A/V
        // control's no-stream notices come on this queue too.
        do {
            ui = receive(OsdRequestQueue, 5000);
        } while (ui.code == MSG_UI_TUNER_LOCKED || ui.code == MSG_UI_AV_NO_STREAM);
        EXPECT_EQ(ui.code, MSG_UI_TUNER_UNLOCKED);
        // The loss is reported after 20 unlocked polls, 2 s, and only when the retune that poll()
        // makes first has returned; hence the bound of 3 s.
        EXPECT_GE(now() - out, 2 * SECOND);
        EXPECT_LT(now() - out, 3 * SECOND);
        sleep(5 * SECOND);
        const auto lines = board.i2c1.take_trace();
        const auto pll_writes = std::count_if(lines.begin(), lines.end(), [](auto &line) {
            return line.starts_with("S C2 ") && line.size() > 12;
        });
        EXPECT_GE(pll_writes, 3) << "a retune every 2 s";

        // Empties the queue without waiting, so that old notices are not taken for the answer to
        // the cable's return.
        while (receive(OsdRequestQueue, 0).code != 0) {
        }
        board.tuner_a.set_cable(true);
        const sim::Time in = now();
        // A retune under way when the cable comes back still reports the loss it was made for.
        do {
            ui = receive(OsdRequestQueue, 3000);
        } while (ui.code == MSG_UI_TUNER_UNLOCKED || ui.code == MSG_UI_AV_NO_STREAM);
        EXPECT_EQ(ui.code, MSG_UI_TUNER_LOCKED);
        // The unlocked polls have set locked_polls back to 0, so the first locked poll reports at
        // once and not only at the next 4 s confirmation.
        EXPECT_LT(now() - in, 2 * SECOND);
    });
}

} // namespace
