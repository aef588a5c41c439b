// The channel-HDD manager: tuning and PAT/PMT capture for the record buckets.
#include "mw/dvr/rec/channel_hdd.h"

#include "drv/common/msg/msg.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/dvr/rec/si_hdd.h"
#include "mw/tuner/tuner.h"
#include "platform/kernel/kernel.h"

// Runs one state machine per record bucket: idle, tuning, waiting for the PAT, waiting for the
// PMT, then watching the PMT. A start message fills the bucket from the database and enters at the
// first step still needed; each result message moves it on, and the outcome goes to the record
// manager. A single task handles the messages and, after each receive, counts down the running
// steps, so handlers never overlap. A result that does not fit the bucket's status is printed and
// dropped, which disposes of late answers after a stop or timeout.
uint8_t channel_hdd_debug;

namespace
{

constexpr int TASK_PRIORITY = 18;
constexpr int TASK_STACK = 10240;
// Also the tick of the step countdowns: 100 passes last about 2 s on a quiet queue, 300 about 6 s
// and 400 about 8 s.
constexpr int RECEIVE_MS = 20;
// A PMT version has five bits, 0 to 31, so 255 cannot match a real one.
constexpr uint8_t UNKNOWN_VERSION = 255;
constexpr uint16_t NONE = 0xFFFF;

struct channel_hdd_bucket_state {
    uint8_t status;
    uint8_t tuner_id;
    uint8_t pmt_version; ///< of the PMT last reported; UNKNOWN_VERSION
    uint16_t tp;
    uint16_t channel;
    uint16_t service_id;
    uint16_t countdown; ///< passes left for the current step; 0 none
    // Its address is sent to the tuner manager, so it has to outlive the handler that sends it.
    tuner_tp_params tuning;
};

channel_hdd_bucket_state buckets[CHANNEL_HDD_BUCKETS];

// Forgetting the PMT version makes the next capture count as a first one, reported as ready and
// not as a new version. Of the tuning only the frequency is reset.
void clear_bucket(channel_hdd_bucket_state &b)
{
    b.status = CHANNEL_HDD_IDLE;
    b.countdown = 0;
    b.tuner_id = 0;
    b.tp = NONE;
    b.channel = NONE;
    b.service_id = NONE;
    b.pmt_version = UNKNOWN_VERSION;
    b.tuning.frequency = 0;
}

// Only the two successful results carry the program record; its address is passed, not a copy, so
// the receiver sees the record as it is when it reads.
void reply(uint32_t result, uint8_t bucket)
{
    uint32_t record = 0;
    if (result == CHANNEL_HDD_READY || result == CHANNEL_HDD_NEW_VERSION)
        record = reinterpret_cast<uintptr_t>(si_hdd_program_record(bucket));
    zel_send_msg_to_rec_manager(MSG_RMGR_CHANNEL_RESULT, result, bucket, record, 0);
}

/// The transponder's tuning as the tuner manager takes it.
tuner_tp_params tuning_of(uint16_t tp)
{
    db_tuning_area area{};
    db_get_tp_tune_info(tp, &area);
    tuner_tp_params params{};
    params.frequency = area.get(db_tuning::FREQUENCY);
    params.symbolate = area.get(db_tuning::SYMBOL_RATE);
    params.tp_word6 = area.get(db_tuning::VERSION_WORD);
    params.polarisation = area.get(db_tuning::POLARISATION);
    params.satellite = area.get(db_tuning::SAT);
    params.tp_byte8 = area.get(db_tuning::RESERVED);
    params.tp_bit5 = area.get(db_tuning::TUNING_FLAG);
    params.modulation = area.get(db_tuning::MODULATION);
    params.status = TUNER_PARAMS_SET;
    return params;
}

// Leaves status and countdown to the caller. The transponder has to be looked up before the
// tuning, which is read by it.
void fill_bucket(channel_hdd_bucket_state &b, uint8_t tuner, uint16_t channel)
{
    b.tuner_id = tuner;
    b.channel = channel;
    b.tp = db_get_channel_tp_index(channel);
    b.service_id = db_get_channel_service_id(channel);
    b.tuning = tuning_of(b.tp);
}

// The right transponder without a lock counts as not tuned, so the bucket goes through the tuner
// manager again.
bool channel_hdd_is_tuned(const channel_hdd_bucket_state &b)
{
    tuner_tp_params current{};
    drv_tmgr_get_current_tp(&current, b.tuner_id);
    return drv_tmgr_is_same_tp(&current, &b.tuning) && drv_tmgr_get_lock_status(b.tuner_id);
}

// Used for the first capture and for every recapture; each call starts the full countdown again.
// Status and countdown are set before the message goes out, because the SI tasks read the status
// without a lock.
void start_pmt(channel_hdd_bucket_state &b, uint8_t bucket, uint16_t tp)
{
    b.status = CHANNEL_HDD_WAIT_PMT;
    b.countdown = CHANNEL_HDD_PMT_PASSES;
    zel_send_msg_to_si_hdd_manager(MSG_SIHDD_START_PMT, bucket, tp, SI_HDD_PMT_CAPTURE,
                                   b.service_id);
}

// The request names the demultiplexer first, since the PAT belongs to it and is shared by its two
// buckets.
void start_pat(channel_hdd_bucket_state &b, uint8_t bucket)
{
    b.status = CHANNEL_HDD_WAIT_PAT;
    b.countdown = CHANNEL_HDD_PAT_PASSES;
    zel_send_msg_to_si_hdd_manager(MSG_SIHDD_START_PAT, rec_bucket_demux(bucket), bucket, b.tp, 0);
}

void start_channel(const manager_msg &m)
{
    const auto tuner = static_cast<uint8_t>(m.p1);
    const auto demux = static_cast<uint16_t>(m.p2);
    const auto bucket = static_cast<uint8_t>(m.p3);
    const auto channel = static_cast<uint16_t>(m.p4);
    if (channel_hdd_debug > 1) {
        kernel::printf("CH HDD: Start Channel: tuner= %d, bucket=%d, demux = %d, ch_index = %d\n",
                       tuner, bucket, demux, channel);
    }
    // A bad request is printed and dropped without a reply. The demultiplexer from the message is
    // only checked and printed; the steps below derive it from the bucket.
    if (bucket >= CHANNEL_HDD_BUCKETS || (demux != 1 && demux != 2) ||
        (tuner != TUNER_A && tuner != TUNER_B)) {
        kernel::printf("Error: zel_channel_hdd_Task: MSG_HDD_CHM_START_CHANNEL: tuner=%d, demux = "
                       "%d, bucket = %d, ch_index = %d\n",
                       tuner, demux, bucket, channel);
        return;
    }
    channel_hdd_bucket_state &b = buckets[bucket];
    // A bucket whose PMT is being watched is busy too, and must be stopped before it can take
    // another channel.
    if (b.status != CHANNEL_HDD_IDLE) {
        kernel::printf("CH HDD: Start Channel: #ERROR bucket[%d] state = %d\n", bucket, b.status);
        reply(CHANNEL_HDD_BUSY, bucket);
        return;
    }
    fill_bucket(b, tuner, channel);
    if (!channel_hdd_is_tuned(b)) {
        drv_tmgr_set_tp_valid(&b.tuning);
        b.status = CHANNEL_HDD_TUNING;
        b.countdown = CHANNEL_HDD_TUNE_PASSES;
        // The first word packs the tuner above the caller's number: tuner 2 gives 0x20000 with the
        // caller in the low half.
        zel_send_msg_to_tuner_manager(MSG_TMGR_TUNE_BUCKET,
                                      static_cast<uint32_t>(tuner) << 16 | TUNER_CALLER_CHANNEL_HDD,
                                      bucket, channel, reinterpret_cast<uintptr_t>(&b.tuning));
        return;
    }
    // The PAT may already have been captured for this demultiplexer, for instance by its other
    // bucket; then the PMT can be asked for at once.
    if (si_hdd_get_pat_done(rec_bucket_demux(bucket))) {
        if (channel_hdd_debug > 1)
            kernel::printf("\tCH HDD: Start Channel: Same TP, PAT Done, PMT Start\n");
        start_pmt(b, bucket, b.tp);
    } else {
        if (channel_hdd_debug > 1)
            kernel::printf("\tCH HDD: Start Channel: Same TP, PAT Start\n");
        start_pat(b, bucket);
    }
}

/// Takes the bucket from a message word; null (the message dropped) beyond the four.
channel_hdd_bucket_state *bucket_of(uint32_t word)
{
    // Only the low byte counts: 0x103 is bucket 3, while 4 gives null.
    const auto bucket = static_cast<uint8_t>(word);
    return bucket < CHANNEL_HDD_BUCKETS ? &buckets[bucket] : nullptr;
}

void tuning_complete(const manager_msg &m)
{
    const auto bucket = static_cast<uint8_t>(m.p3);
    if (channel_hdd_debug > 1) {
        kernel::printf("CH HDD: Tuning Complete : bucket = %d, result = %d, same tp = %d\n", bucket,
                       m.p1, m.p2);
    }
    channel_hdd_bucket_state *b = bucket_of(m.p3);
    if (!b || b->status != CHANNEL_HDD_TUNING) {
        kernel::printf("Warning: zel_channel_hdd_Task: MSG_HDD_CHM_TUNNING_COMPLETE: status is not "
                       "tuning[%d]\n",
                       b ? b->status : 255);
        return;
    }
    if (m.p1 != 1) {
        // The bucket is idle again before the failure is reported, so a new start sent in answer
        // to it is not refused as busy.
        clear_bucket(*b);
        reply(CHANNEL_HDD_TUNE_FAILED, bucket);
        return;
    }
    // An earlier PAT is reused only if the tuner reports the same transponder; after a real change
    // it would describe the old one.
    if (m.p2 == 1 && si_hdd_get_pat_done(rec_bucket_demux(bucket)))
        start_pmt(*b, bucket, b->tp);
    else
        start_pat(*b, bucket);
}

void pat_result(const manager_msg &m)
{
    const auto bucket = static_cast<uint8_t>(m.p2);
    if (channel_hdd_debug > 1) {
        kernel::printf("CH HDD: Result PAT: bucket = %d, result = %d, tp = %d\n", bucket, m.p1,
                       m.p3);
    }
    channel_hdd_bucket_state *b = bucket_of(m.p2);
    // Also taken while waiting for or watching the PMT: a fresh PAT then starts the PMT capture
    // over, and a failed one ends the bucket.
    if (!b || (b->status != CHANNEL_HDD_WAIT_PAT && b->status != CHANNEL_HDD_WAIT_PMT)) {
        kernel::printf(
            "Warning: zel_channel_hdd_Task: MSG_HDD_CHM_RESULT_PAT: status is not PAT[%d]\n",
            b ? b->status : 255);
        return;
    }
    if (m.p1 != 0) {
        clear_bucket(*b);
        reply(CHANNEL_HDD_PAT_FAILED, bucket);
        return;
    }
    start_pmt(*b, bucket, static_cast<uint16_t>(m.p3));
}

void pmt_result(const manager_msg &m)
{
    const auto bucket = static_cast<uint8_t>(m.p2);
    if (channel_hdd_debug > 1) {
        kernel::printf("CH HDD: Result PMT: bucket = %d, result = %d, tp = %d\n", bucket, m.p1,
                       m.p3);
    }
    channel_hdd_bucket_state *b = bucket_of(m.p2);
    if (!b || b->status != CHANNEL_HDD_WAIT_PMT) {
        kernel::printf(
            "Warning: zel_channel_hdd_Task: MSG_HDD_CHM_RESULT_PMT: status is not PMT[%d]\n",
            b ? b->status : 255);
        return;
    }
    // The version last reported is kept across the recapture, so the next result can be compared
    // with it.
    if (m.p1 == SI_HDD_PMT_CHANGED) {
        start_pmt(*b, bucket, static_cast<uint16_t>(m.p3));
        return;
    }
    if (m.p1 != 0 && m.p1 != 3) {
        clear_bucket(*b);
        reply(CHANNEL_HDD_PMT_FAILED, bucket);
        return;
    }
    // The status stays at waiting for the PMT during the watch, so that later changes are
    // accepted; with the countdown at 0 the watch cannot time out.
    b->countdown = 0;
    zel_send_msg_to_si_hdd_manager(MSG_SIHDD_START_PMT, bucket, m.p3, SI_HDD_PMT_WATCH,
                                   b->service_id);
    const uint8_t version = si_hdd_program_record(bucket)->pmt_version;
    // A first capture with version 4 is reported as ready; a later one with 5 as a new version,
    // and another with 4 as ready again.
    const bool changed = b->pmt_version != UNKNOWN_VERSION && b->pmt_version != version;
    reply(changed ? CHANNEL_HDD_NEW_VERSION : CHANNEL_HDD_READY, bucket);
    b->pmt_version = version;
}

// Acts whatever the bucket's status is, so stopping an idle bucket still sends the stop to the SI
// manager.
void stop_channel(const manager_msg &m)
{
    const auto bucket = static_cast<uint8_t>(m.p1);
    channel_hdd_bucket_state *b = bucket_of(m.p1);
    if (!b)
        return;
    b->status = CHANNEL_HDD_IDLE;
    b->countdown = 0;
    const uint8_t demux = rec_bucket_demux(bucket);
    // Flipping the lowest bit gives the other bucket on the same demultiplexer: 0 with 1, 2 with
    // 3. While that one is active, the captured PAT stays valid for it.
    if (buckets[bucket ^ 1].status == CHANNEL_HDD_IDLE)
        si_hdd_set_pat_done(demux, 0);
    clear_bucket(*b);
    if (channel_hdd_debug > 1)
        kernel::printf("CH HDD: Stop Channel: bucket = %d\n", bucket);
    zel_send_msg_to_si_hdd_manager(MSG_SIHDD_STOP, demux, bucket, 0, 0);
}

// Runs after the message handling, so a step begun in this pass already loses one count.
void countdown_pass()
{
    for (uint8_t bucket = 0; bucket < CHANNEL_HDD_BUCKETS; ++bucket) {
        channel_hdd_bucket_state &b = buckets[bucket];
        // The decrement is reached only for an active bucket with a running countdown; a count of
        // 1 drops to 0 and expires in this pass.
        if (b.status == CHANNEL_HDD_IDLE || b.countdown == 0 || --b.countdown != 0)
            continue;
        kernel::printf("Warning: zel_channel_hdd_Task : timeout: bucket = %d, status = %d\n",
                       bucket, b.status);
        // The status picks the failure to report, so the bucket is cleared only afterwards. A new
        // start waits in this task's own queue and finds the bucket idle.
        switch (b.status) {
        case CHANNEL_HDD_TUNING:
            reply(CHANNEL_HDD_TUNE_FAILED, bucket);
            break;
        case CHANNEL_HDD_WAIT_PAT:
            reply(CHANNEL_HDD_PAT_FAILED, bucket);
            break;
        case CHANNEL_HDD_WAIT_PMT:
            reply(CHANNEL_HDD_PMT_FAILED, bucket);
            break;
        default:
            kernel::printf("abnormal case: zel_channel_hdd_Task: status = %d\n", b.status);
            break;
        }
        clear_bucket(b);
    }
}

void zel_channel_hdd_Task(uint32_t)
{
    for (;;) {
        manager_msg m{};
        if (os_receive_msg(qid_dvr_ch_manager, &m, sizeof m, RECEIVE_MS) == sizeof m) {
            if (channel_hdd_debug > 0) {
                kernel::printf("CH HDD: 0x%08x p1 = 0x%x p2 = 0x%x p3 = 0x%x p4 = 0x%x\n", m.code,
                               m.p1, m.p2, m.p3, m.p4);
            }
            switch (m.code) {
            case MSG_HDD_CHM_START_CHANNEL:
                start_channel(m);
                break;
            case MSG_HDD_CHM_STOP_CHANNEL:
                stop_channel(m);
                break;
            case MSG_HDD_CHM_TUNNING_COMPLETE:
                tuning_complete(m);
                break;
            case MSG_HDD_CHM_RESULT_PAT:
                pat_result(m);
                break;
            case MSG_HDD_CHM_RESULT_PMT:
                pmt_result(m);
                break;
            default:
                kernel::printf("ERROR: zel_channel_hdd_Task: unkwon message(CH_HDD) : 0x%08x\n",
                               m.code);
                break;
            }
        }
        // Reached after a message as well as after an empty receive, so a busy queue shortens the
        // timeouts.
        countdown_pass();
    }
}

} // namespace

int channel_hdd_manager_init()
{
    // Done before the task exists, so neither it nor a reader meets a bucket that looks like
    // transponder 0. The tuning is emptied here in full, which clear_bucket() does not do.
    for (channel_hdd_bucket_state &b : buckets) {
        clear_bucket(b);
        b.tuning = {};
    }
    const os_task_id task =
        os_create_task("channelHdd", zel_channel_hdd_Task, 0, TASK_PRIORITY, TASK_STACK,
                       MANAGER_QUEUE_DEPTH, sizeof(manager_msg), &qid_dvr_ch_manager);
    return task && qid_dvr_ch_manager ? 0 : -1;
}

// An idle bucket gives 0xFFFF as well, so the value alone does not tell it from a bucket out of
// range.
uint16_t channel_hdd_get_tp(uint8_t bucket)
{
    return bucket < CHANNEL_HDD_BUCKETS ? buckets[bucket].tp : NONE;
}

uint16_t channel_hdd_get_service_id(uint8_t bucket)
{
    return bucket < CHANNEL_HDD_BUCKETS ? buckets[bucket].service_id : NONE;
}

// Here 255 is distinct from idle, which is 0.
uint8_t channel_hdd_get_state(uint8_t bucket)
{
    return bucket < CHANNEL_HDD_BUCKETS ? buckets[bucket].status : 255;
}
