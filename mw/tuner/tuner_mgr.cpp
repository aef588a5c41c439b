// The task tuner_mgr: chooses the tuner for each request, routes the live stream and answers.
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/sys/dbg.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/storage.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/play/play_bucket.h"
#include "mw/tuner/qam.h"
#include "mw/tuner/tuner_state.h"
#include "platform/kernel/kernel.h"

namespace
{

// Serves tuning requests one after another in a single task. It looks for a tuner already on the
// wanted transponder or picks one, copies the request into that tuner's job, routes the live
// stream and posts an order to the tuner's own task. The result comes back as a message and goes
// to the requesters whose Caller bits are set in the job. A tune_request passes between tasks by
// address, in slots that one side takes and the other gives back. Jobs, slots and drop counters
// are changed here under `guard`, and sends are made outside it.
constexpr int TASK_PRIORITY = 20;
constexpr int TASK_STACK_BYTES = 10240;
// Also the quiet time on the queue after which owed results are tried again.
constexpr int RECEIVE_MS = 100;
constexpr int REQUEST_SLOTS = 8;
constexpr int RESULT_SLOTS = 4;
// At least 6000 ticks pass between two warnings about lost messages; losses in between are only
// counted.
constexpr uint32_t DROP_REPORT_TICKS = 60 * 100;

// Changed only inside a critical section, so that finding a free slot and taking it is one step
// and two tasks cannot get the same slot.
enum class slot_state : uint8_t { Free, Taken };

// The address of `request` is what the message carries, and it is also the key by which the slot
// is found again when it is given back.
struct request_slot {
    slot_state state = slot_state::Free;
    tune_request request{};
};

/// The manager's state, changed by tuner_mgr only except where a field says otherwise.
struct tuner_manager {
    // The order is fixed: unit_a() and unit_b() index this array directly.
    tuner_unit units[2] = {{.id = TUNER_A, .name = 'A'}, {.id = TUNER_B, .name = 'B'}};
    tuner_tp_params manual{};
    /// Requests posted to tuner_mgr: taken by the sender, given back by tuner_mgr.
    request_slot requests[REQUEST_SLOTS];
    /// Copies of a job sent with MSG_CHM_TUNNING_COMPLETE: taken by tuner_mgr, given back by the
    /// channel manager.
    request_slot results[RESULT_SLOTS];
    // Failed sends since the last warning; set back to 0 when a warning is due.
    uint32_t dropped = 0;
    uint32_t drop_reported_at = 0;
    // Tells "never warned" from "warned at tick 0", so the first loss is reported at once.
    bool drop_reported = false;
};

tuner_manager tmgr;

/// Critical section for fields that other tasks read or write.
using guard = os_critical_guard;

tuner_unit &unit_a()
{
    return tmgr.units[0];
}

tuner_unit &unit_b()
{
    return tmgr.units[1];
}

// Clearing the job also sets its parameters to TUNER_PARAMS_NOT_SET, so drv_tmgr_is_same_tp()
// matches no request with it until a first transponder is stored.
void reset_state(tuner_unit &unit)
{
    guard lock;
    unit.state = {};
    unit.state.TUNER_ID = unit.id;
    unit.state.Bucket = TUNER_NO_BUCKET;
    unit.state.TP_index = TUNER_NO_INDEX;
    unit.state.Channel_index = TUNER_NO_INDEX;
    unit.result_owed = false;
}

// ---- Results

/// A copy of the job that stays put until the channel manager gives it back; null when none.
const tune_request *take_result_copy(const tune_request &state)
{
    // Covers the search and the copy, because the channel manager may give back a slot from its
    // own task at the same moment.
    guard lock;
    for (request_slot &slot : tmgr.results) {
        if (slot.state == slot_state::Free) {
            slot.state = slot_state::Taken;
            slot.request = state;
            return &slot.request;
        }
    }
    return nullptr;
}

// Answers each requester whose bit is set in Caller and clears the bit only when its send
// succeeded. With Caller 0x11 and a full channel-HDD queue, 0x10 remains; the result and type are
// then kept in the unit, and the task loop calls this again with them. `tune_type` is 1 when the
// tuner was already there, 0 when it tuned.
void drv_tuner_report_result(tuner_unit &unit, uint8_t tune_type, uint8_t result)
{
    tune_request &state = unit.state;
    if (tmgr_trace()) {
        kernel::printf("message to channel : caller(0x%x) bucket(%d), tune_type(%d) "
                       "tunning_result(%d)\n",
                       state.Caller, state.Bucket, tune_type, result);
    }
    if (state.Caller & TUNER_CALLER_CHANNEL) {
        const tune_request *copy = take_result_copy(state);
        // With all result slots taken `copy` is null, nothing is sent, and the answer stays owed
        // like one that failed in the queue.
        const bool sent =
            copy && tmgr_send(qid_ch_manager, "qid_ch_manager", MSG_CHM_TUNNING_COMPLETE, result,
                              reinterpret_cast<uintptr_t>(copy)) == 0;
        if (sent) {
            guard lock;
            state.Caller &= ~TUNER_CALLER_CHANNEL;
        } else if (copy) {
            // The channel manager never got this address, so the slot has to be given back here or
            // it would stay taken.
            drv_tmgr_release_result(copy);
        }
    }
    if (state.Caller & TUNER_CALLER_CHANNEL_HDD) {
        if (tmgr_send(qid_dvr_ch_manager, "qid_dvr_ch_manager", MSG_HDD_CHM_TUNNING_COMPLETE,
                      result, tune_type, state.Bucket) == 0) {
            // Bucket is cleared together with the bit: the job can then accept another recording
            // request, which joins only while Bucket is TUNER_NO_BUCKET.
            guard lock;
            state.Caller &= ~TUNER_CALLER_CHANNEL_HDD;
            state.Bucket = TUNER_NO_BUCKET;
        }
    }
    // What could not be sent stays owed: its Caller bit is still set.
    unit.result_owed = state.Caller != 0;
    unit.owed_result = result;
    unit.owed_type = tune_type;
}

// Only the tuner that route_live() last stored as live reaches the UI. A status other than
// TUNER_STATUS_LOCKED is shown as unlocked.
void drv_tuner_report_lock(uint8_t tuner, uint8_t status)
{
    if (tuner != DB_GET_LIVE_TUNER_ID())
        return;
    tmgr_send(OsdRequestQueue, "OsdRequestQueue",
              status == TUNER_STATUS_LOCKED ? MSG_UI_TUNER_LOCKED : MSG_UI_TUNER_UNLOCKED, tuner,
              0);
}

// ---- Requests

/// Posts the tuning order, with the parameters in the order's own words.
void order_tuning(tuner_unit &unit)
{
    const tuner_tp_params &p = unit.state.parameters;
    // An older result still owed must go first, or the idle retry would report it for the new job.
    unit.result_owed = false;
    // The values travel in the message itself, so a later change of the job does not alter an
    // order already queued. The last word holds the modulation in bits 0-7 and the status in bits
    // 8-15: 64-QAM with set parameters is 0x0202. If the order cannot be posted, the requesters
    // get result 0, since no tuner task will answer them.
    if (tmgr_send(unit.queue, unit.id == TUNER_A ? "a_tuner" : "b_tuner", TUNER_ORDER_TUNE,
                  p.frequency, unit.state.Search, p.symbolate,
                  p.modulation | uint32_t{p.status} << 8) != 0)
        drv_tuner_report_result(unit, 0, 0);
}

void answer_at_once(tuner_unit &unit)
{
    if (tmgr_trace())
        kernel::printf("tuner_id(%d) same_tp\n", unit.id);
    drv_tuner_report_result(unit, 1, 1);
}

bool is_recording_request(const tune_request &request)
{
    return request.Caller & TUNER_CALLER_CHANNEL_HDD;
}

/// The live path for tuner `tuner`: its transport-stream input, fed to demux 0.
void route_live(uint8_t tuner)
{
    if (tuner != TUNER_A && tuner != TUNER_B) {
        kernel::printf("Error : copy_to_tune_tp_info: tuiner_id error: %d\n", tuner);
        return;
    }
    // drv_tuner_report_lock() compares with this id, so from here on the UI hears of this tuner's
    // lock changes.
    db_set_live_tuner_id(tuner);
    uint8_t input = 0;
    // An input already fed by this tuner is kept. Otherwise TSS0 is switched to it, or TSS1 if a
    // recording uses TSS0; switching an input in use would put another tuner's stream into that
    // recording. The comparison relies on the source numbers being the tuner ids.
    if (gpio_get_tss0_source() == tuner) {
        input = 0;
    } else if (gpio_get_tss1_source() == tuner) {
        input = 1;
    } else if (!zel_dvr_is_ts_used_by_rec(0)) {
        gpio_set_tss0_source(tuner);
        input = 0;
    } else if (!zel_dvr_is_ts_used_by_rec(1)) {
        gpio_set_tss1_source(tuner);
        input = 1;
    } else {
        kernel::printf("Error: Tuner_%c: copy_to_tune_tp_info: ts0--%d, ts1--%d\n",
                       tuner == TUNER_A ? 'A' : 'B', gpio_get_tss0_source(),
                       gpio_get_tss1_source());
    }
    // A playback of the disk feeds demultiplexer 0 (a play asked for while live TV starts up): it
    // keeps its input, and live TV is routed anew when the playback ends.
    if (!pvr_input_selected())
        bucket_set_demux_input(input, 0);
    zel_dvr_set_live_resource(tuner, input);
}

// Replace makes the request the tuner's new job. Join adds a requester to a job whose transponder
// it shares, leaving the parameters alone.
enum class copy_mode : uint8_t { Replace = 0, Join = 1 };

void copy_to_tune_tp_info(copy_mode mode, tuner_unit &unit, const tune_request &request)
{
    tune_request &state = unit.state;
    // Only live requests move the live path; a recording leaves the demultiplexer and the live
    // tuner id as they are.
    if (!is_recording_request(request))
        route_live(state.TUNER_ID);
    if (tmgr_trace()) {
        kernel::printf("caller(0x%02x) mode(%d) t_channel(%d) s_channe(%d)\n", request.Caller,
                       static_cast<int>(mode), state.Channel_index, request.Channel_index);
    }
    // MSG_TMGR_TUNE_BUCKET brings a channel but no TP_index, so the index is looked up. This is
    // done ahead of the guard, which then covers little more than the copying.
    const uint16_t recorded_tp =
        is_recording_request(request) ? db_get_channel_tp_index(request.Channel_index) : 0;

    guard lock;
    if (mode == copy_mode::Replace) {
        // A recording leaves Channel_index as it was, while a live request clears Bucket.
        if (is_recording_request(request)) {
            state.Bucket = request.Bucket;
            state.TP_index = recorded_tp;
        } else {
            state.Bucket = TUNER_NO_BUCKET;
            state.TP_index = request.TP_index;
            state.Channel_index = request.Channel_index;
        }
        state.Caller = request.Caller;
        state.Tune_mode = request.Tune_mode;
        state.Search = request.Search;
        state.parameters = request.parameters;
        return;
    }
    // The parameters are not copied: serve_same_tp() joins only after frequency, symbol rate and
    // modulation have matched.
    if (!is_recording_request(request)) {
        state.Caller |= request.Caller;
        state.Tune_mode = request.Tune_mode;
        state.Search = request.Search;
        state.Channel_index = request.Channel_index;
        // While a recording still waits for its result, Bucket must stay, because the answer
        // carries it. A job with Caller 0x10 becomes 0x11 and keeps its bucket; one with 0x01 has
        // it cleared.
        if (!(state.Caller & TUNER_CALLER_CHANNEL_HDD))
            state.Bucket = TUNER_NO_BUCKET;
    } else if (state.Bucket == TUNER_NO_BUCKET) {
        // A job holds one bucket at a time. Another recording request that arrives while it is
        // held changes nothing in the job.
        state.Bucket = request.Bucket;
        state.Caller |= request.Caller;
        state.TP_index = recorded_tp;
    } else {
        kernel::printf("already bucket\n");
    }
}

/// The fixed routings of the factory-test channel set, by Channel_index.
void handle_factory_request(const tune_request &request)
{
    // Three separate choices: `tuner` gets the tuning order and becomes the live resource,
    // `state_unit` takes the request as its job, and `input` feeds demux 0. Channel_index 3 gives
    // tuner B, unit B and input 0.
    uint8_t tuner = TUNER_A;
    tuner_unit *state_unit = &unit_a();
    uint8_t input = 0;
    switch (request.Channel_index) {
    case 2:
        gpio_set_ci_ts_path(0);
        gpio_set_tss0_source(TSS_SOURCE_TUNER_A);
        break;
    case 3:
        tuner = TUNER_B;
        state_unit = &unit_b();
        gpio_set_ci_ts_path(0);
        gpio_set_tss0_source(TSS_SOURCE_TUNER_B);
        break;
    case 4:
        input = 1;
        gpio_set_ci_ts_path(0);
        gpio_set_tss0_source(TSS_SOURCE_TUNER_A);
        gpio_set_tss1_source(TSS_SOURCE_TUNER_A);
        break;
    case 5:
        gpio_set_ci_ts_path(1);
        gpio_set_tss0_source(TSS_SOURCE_TUNER_A);
        break;
    case 6:
        state_unit = &unit_b();
        input = 3;
        gpio_set_ci_ts_path(0);
        gpio_set_tss1_source(TSS_SOURCE_TUNER_B);
        gpio_set_tss0_source(TSS_SOURCE_FIFO);
        break;
    default:
        gpio_set_tss0_source(TSS_SOURCE_TUNER_A);
        break;
    }
    // For a live request this also runs route_live(), which picks an input by its own rules. The
    // fixed demux input and live resource are therefore set after it, so that they win.
    copy_to_tune_tp_info(copy_mode::Replace, *state_unit, request);
    if (request.Channel_index == 6) {
        bucket_set_demux_input(0, 1);
        bucket_set_demux_input(1, 2);
    }
    bucket_set_demux_input(input, 0);
    zel_dvr_set_live_resource(tuner, input);
    // Channel_index 6 tunes tuner A with the job it already had.
    order_tuning(tuner == TUNER_A ? unit_a() : unit_b());
}

/// Serves the request on a tuner that is on its transponder already. False when it is not.
bool serve_same_tp(tuner_unit &unit, const tune_request &request)
{
    // The tuner's job goes second because only the second argument must be marked set; a tuner
    // that has had no transponder yet never matches.
    if (!drv_tmgr_is_same_tp(&request.parameters, &unit.state.parameters))
        return false;
    const bool recording = request.TUNER_ID != TUNER_ANY;
    // A locked tuner needs no order, so the answer goes out from here.
    if (unit.status == TUNER_STATUS_LOCKED) {
        copy_to_tune_tp_info(copy_mode::Join, unit, request);
        answer_at_once(unit);
    } else if (unit.status == TUNER_STATUS_TUNING) {
        // The running tuning reports to every requester; an older result still owed would not.
        copy_to_tune_tp_info(copy_mode::Join, unit, request);
        unit.result_owed = false;
        const uint16_t tp = db_get_channel_tp_index(request.Channel_index);
        if (tmgr_trace() && recording) {
            kernel::printf("DVR TUNER(%d) LOCKING : CALLER(0x%02x) tp_index(%d)\n", unit.id,
                           request.Caller, tp);
        } else if (tmgr_trace()) {
            kernel::printf("TUNER %c LOCKING : CALLER(0x%02x) tp_index(%d)\n", unit.name,
                           request.Caller, tp);
        }
    } else {
        // The tuner is neither locked nor tuning, so it is ordered again. A live request joins, so
        // that a recording still waiting on this tuner keeps its Caller bit and bucket and is
        // answered by the same tuning.
        copy_to_tune_tp_info(recording ? copy_mode::Replace : copy_mode::Join, unit, request);
        order_tuning(unit);
    }
    return true;
}

void handle_live_request(const tune_request &request)
{
    // Sharing comes first because it moves no tuner and so works beside a recording on the same
    // transponder. Once tuner A has served the request, tuner B is not asked.
    if (serve_same_tp(unit_a(), request) || serve_same_tp(unit_b(), request))
        return;
    for (tuner_unit *unit : {&unit_a(), &unit_b()}) {
        // A recording tuner cannot leave its transponder without breaking the recording. With
        // neither recording, tuner A is taken.
        if (dvr_is_tuner_recording(unit->id))
            continue;
        if (tmgr_trace())
            kernel::printf("request tuner_%c for tuning live_tp\n", unit->name + 'a' - 'A');
        copy_to_tune_tp_info(copy_mode::Replace, *unit, request);
        order_tuning(*unit);
        return;
    }
    kernel::printf("cur tp index : tuner_a(%d) tuner_b(%d)\n", unit_a().state.TP_index,
                   unit_b().state.TP_index);
    kernel::printf("can't tunning for tp_index(%d)\n", request.TP_index);
}

void handle_recording_request(const tune_request &request)
{
    // The requester has already chosen the tuner, so no recording check is made here; an id other
    // than TUNER_A means B.
    tuner_unit &unit = request.TUNER_ID == TUNER_A ? unit_a() : unit_b();
    if (serve_same_tp(unit, request))
        return;
    if (tmgr_trace())
        kernel::printf("request tuner_%d for tuning dvr_tp\n", unit.id);
    copy_to_tune_tp_info(copy_mode::Replace, unit, request);
    order_tuning(unit);
}

void drv_tuner_handle_request(const tune_request &request)
{
    // The factory-test channel set overrides both other paths, whatever TUNER_ID says.
    if (db_is_factory_test_db())
        handle_factory_request(request);
    else if (request.TUNER_ID == TUNER_ANY)
        handle_live_request(request);
    else
        handle_recording_request(request);
}

/// The request that MSG_TMGR_TUNE points to, copied; its slot is free again.
bool take_request(uint32_t address, tune_request *out)
{
    const auto *request = reinterpret_cast<const tune_request *>(address);
    if (!request)
        return false;
    // Copy and release share one critical section: as soon as the slot is free, another sender may
    // overwrite it.
    guard lock;
    *out = *request;
    // An address outside the slots is still copied but frees nothing.
    for (request_slot &slot : tmgr.requests) {
        if (&slot.request == request)
            slot.state = slot_state::Free;
    }
    return true;
}

void drv_tuner_manager_task(uint32_t)
{
    for (;;) {
        manager_msg message;
        const int received =
            os_receive_msg(qid_tuner_manager, &message, sizeof message, RECEIVE_MS);
        // Owed results are retried only after 100 ms without a message, so new requests and
        // results go first. Each retry clears the bits it could deliver, and result_owed drops
        // once none is left.
        if (received == OS_RECEIVE_TIMEOUT) {
            for (tuner_unit &unit : tmgr.units) {
                if (unit.result_owed)
                    drv_tuner_report_result(unit, unit.owed_type, unit.owed_result);
            }
            continue;
        }
        // Anything but a whole message, a receive error included, is printed and skipped before
        // its fields are used.
        if (received != sizeof message) {
            kernel::printf("ERROR: os_receive_msg(dvr_tuner_manager_task) : [%d]", received);
            continue;
        }
        if (tmgr_trace() && message.code != MSG_TMGR_LOCK_STATUS)
            kernel::printf("TUNER_MGR : CODE(0x%08x)\n", message.code);

        // Zeroed for each message, so the fields that MSG_TMGR_TUNE_BUCKET does not bring, such as
        // Search and Tune_mode, are 0.
        tune_request request{};
        switch (message.code) {
        case MSG_TMGR_TUNE:
            if (take_request(message.p1, &request))
                drv_tuner_handle_request(request);
            break;
        case MSG_TMGR_TUNE_BUCKET:
            // p1 = 0x00020010 gives tuner 2 and Caller 0x10.
            request.TUNER_ID = static_cast<uint8_t>(message.p1 >> 16);
            request.Caller = static_cast<uint8_t>(message.p1);
            request.Bucket = static_cast<uint8_t>(message.p2);
            request.Channel_index = static_cast<uint16_t>(message.p3);
            // A null address leaves zeroed parameters, whose status 0 means not set.
            if (const auto *params = reinterpret_cast<const tuner_tp_params *>(message.p4))
                request.parameters = *params;
            drv_tuner_handle_request(request);
            break;
        case MSG_TMGR_TUNE_RESULT:
            // Type 0 tells the channel-HDD manager that the tuner really tuned, unlike the type 1
            // of answer_at_once().
            drv_tuner_report_result(message.p1 == TUNER_A ? unit_a() : unit_b(), 0,
                                    static_cast<uint8_t>(message.p2));
            break;
        case MSG_TMGR_LOCK_STATUS:
            drv_tuner_report_lock(static_cast<uint8_t>(message.p1),
                                  static_cast<uint8_t>(message.p2));
            break;
        default:
            kernel::printf("Unkwon Message(drv_tuner_manager_task) : [0x%x]\n", message.code);
            break;
        }
    }
}

bool start_tuner(tuner_unit &unit, const char *task_name, os_task_entry entry, int bus,
                 const char *failure)
{
    // Reset and binding come before the task is created, since the task may run at once and needs
    // the bus. drv_tmgr_is_tuning is the test the driver asks between its steps.
    drv_qam_reset(unit.id);
    unit.bus = i2c_get_bus_ops(bus);
    drv_qam_bind(unit.id, unit.bus, drv_tmgr_is_tuning);
    if (!os_create_task(task_name, entry, 0, TASK_PRIORITY, TASK_STACK_BYTES, MANAGER_QUEUE_DEPTH,
                        sizeof(manager_msg), &unit.queue)) {
        kernel::printf("%s", failure);
        return false;
    }
    unit.status = TUNER_STATUS_FAILED;
    return true;
}

} // namespace

// ---- Shared with the tuner tasks

tuner_unit *tmgr_unit(uint8_t tuner)
{
    // Null for an id other than 1 or 2; callers must test for it before using the unit.
    if (tuner == TUNER_A)
        return &unit_a();
    return tuner == TUNER_B ? &unit_b() : nullptr;
}

bool tmgr_trace()
{
    return dbg_switch_word & DBG_SWITCH_TUNER;
}

// Sends wait a bounded time: a manager that has stopped taking messages must not stop the tuners.
int tmgr_send(os_queue_id queue, const char *queue_name, uint32_t code, uint32_t p1, uint32_t p2,
              uint32_t p3, uint32_t p4)
{
    const manager_msg message{code, p1, p2, p3, p4, 0};
    // A queue id of 0, as before the receiver exists, counts as a failed send and does not reach
    // msgQSend().
    if (queue && msgQSend(queue, &message, sizeof message, TMGR_SEND_TICKS, false) == OK)
        return 0;
    uint32_t dropped;
    bool report;
    {
        guard lock;
        dropped = ++tmgr.dropped;
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
        // 0x100 it is 512, still below 6000.
        report = !tmgr.drop_reported || tickGet() - tmgr.drop_reported_at >= DROP_REPORT_TICKS;
        if (report) {
            tmgr.drop_reported = true;
            tmgr.drop_reported_at = tickGet();
            // The local `dropped` already holds the count for the warning, this message included.
            tmgr.dropped = 0;
        }
    }
    // Printed after the guard is released, so the critical section stays short.
    if (report) {
        kernel::printf("Warning: tuner: message 0x%08x to %s not sent (%u lost since the last "
                       "report)\n",
                       code, queue_name, dropped);
    }
    return -1;
}

// ---- Interface

int drv_tuner_manager_init()
{
    // The manager comes first because the tuner tasks send their results to its queue.
    if (!os_create_task("tuner_mgr", drv_tuner_manager_task, 0, TASK_PRIORITY, TASK_STACK_BYTES,
                        MANAGER_QUEUE_DEPTH, sizeof(manager_msg), &qid_tuner_manager)) {
        kernel::printf("Tuner Manager Task create fail\n");
        return 0;
    }
    // The || stops at the first failure, so tuner B is not started when A's task cannot be
    // created.
    if (!start_tuner(unit_a(), "a_tuner", a_tuner_task, 1, "A Tuner task create fail\n") ||
        !start_tuner(unit_b(), "b_tuner", b_tuner_task, 0, "B Tuner task create fail\n"))
        return 0;
    reset_state(unit_a());
    reset_state(unit_b());
    // With this start setting route_live() finds each tuner on an input of its own and need not
    // switch a source.
    gpio_set_tss0_source(TSS_SOURCE_TUNER_A);
    gpio_set_tss1_source(TSS_SOURCE_TUNER_B);
    return 1;
}

int drv_tmgr_post_request(const tune_request *request)
{
    if (!request)
        return -1;
    request_slot *taken = nullptr;
    {
        // Only the taking of the slot is guarded; the send below may wait for room and must not do
        // so inside a critical section.
        guard lock;
        for (request_slot &slot : tmgr.requests) {
            if (slot.state == slot_state::Free) {
                slot.state = slot_state::Taken;
                slot.request = *request;
                taken = &slot;
                break;
            }
        }
    }
    if (!taken) {
        kernel::printf("Error: drv_tmgr_post_request: no free request slot\n");
        return -1;
    }
    // After a successful send the slot belongs to tuner_mgr and must not be touched here. After a
    // failed one nobody else knows its address, so it is freed at once.
    if (tmgr_send(qid_tuner_manager, "qid_tuner_manager", MSG_TMGR_TUNE,
                  reinterpret_cast<uintptr_t>(&taken->request), 0) != 0) {
        guard lock;
        taken->state = slot_state::Free;
        return -1;
    }
    return 0;
}

// Null or an address outside the slots changes nothing. Give each result back exactly once: a
// second call could free a slot that already holds a newer result.
void drv_tmgr_release_result(const tune_request *result)
{
    guard lock;
    for (request_slot &slot : tmgr.results) {
        if (&slot.request == result)
            slot.state = slot_state::Free;
    }
}

void drv_tmgr_set_manual_tp(uint8_t satellite, uint32_t frequency_khz, uint16_t symbol_rate,
                            uint8_t polarisation, uint8_t modulation)
{
    // Guards the five fields together, so a reader does not get a new frequency with an old symbol
    // rate. The stored status stays TUNER_PARAMS_NOT_SET; a copy needs it set, as by
    // drv_tmgr_set_tp_valid(), to pass drv_tmgr_params_valid().
    guard lock;
    tmgr.manual.satellite = satellite;
    tmgr.manual.frequency = frequency_khz;
    tmgr.manual.symbolate = symbol_rate;
    tmgr.manual.polarisation = polarisation;
    tmgr.manual.modulation = modulation;
}

void drv_tmgr_get_manual_tp(tuner_tp_params *out)
{
    guard lock;
    if (out)
        *out = tmgr.manual;
}

void drv_tmgr_set_tp_valid(tuner_tp_params *params)
{
    if (params)
        params->status = TUNER_PARAMS_SET;
}

// The limits are inclusive: 7500 ksymbol/s passes and 7501 does not. Null gives 0.
int drv_tmgr_params_valid(const tuner_tp_params *params)
{
    return params && params->status == TUNER_PARAMS_SET && params->symbolate >= 1000 &&
                   params->symbolate <= 7500 && params->frequency >= 40000 &&
                   params->frequency <= 870000 && params->modulation <= 4
               ? 1
               : 0;
}

// Only b's status is tested, so the order of the arguments matters. Polarisation, satellite and
// the record's carried fields are not compared.
int drv_tmgr_is_same_tp(const tuner_tp_params *a, const tuner_tp_params *b)
{
    return a && b && b->status == TUNER_PARAMS_SET && a->frequency == b->frequency &&
                   a->symbolate == b->symbolate && a->modulation == b->modulation
               ? 1
               : 0;
}

void drv_tmgr_get_current_tp(tuner_tp_params *out, uint8_t tuner)
{
    const tuner_unit *unit = tmgr_unit(tuner);
    if (!unit) {
        kernel::printf("Error: drv_tmgr_get_current_tp(%d) - tuner_id is not valid\n", tuner);
        unit = &unit_a();
    }
    // The copy is made under the guard because tuner_mgr may be storing a new job meanwhile.
    guard lock;
    if (out)
        *out = unit->state.parameters;
}

uint16_t drv_tmgr_get_current_tp_index(uint8_t tuner)
{
    const tuner_unit *unit = tmgr_unit(tuner);
    if (!unit) {
        if (tmgr_trace())
            kernel::printf("drv_tmgr_get_current_tp_index(%d) - tuner id is not valid\n", tuner);
        return 0xFFFF;
    }
    guard lock;
    return unit->state.TP_index;
}

int drv_tmgr_get_lock_status(uint8_t tuner)
{
    // The id is tested first because the driver takes any number but 1 as tuner 2 and would answer
    // for tuner B.
    return tmgr_unit(tuner) ? drv_tmgr_is_locked(tuner) : 0;
}

int drv_tmgr_is_locked(uint8_t tuner)
{
    return drv_qam_is_locked(tuner);
}

namespace
{

int signal_reading(uint8_t tuner, int (*reading)(uint8_t, int))
{
    // Without this test an unknown id would get tuner A's parameters from
    // drv_tmgr_get_current_tp() together with a reading of tuner 2.
    if (!tmgr_unit(tuner))
        return 0;
    tuner_tp_params params;
    drv_tmgr_get_current_tp(&params, tuner);
    // The driver gets the validity as its second argument and answers 0 unless that is 1.
    return reading(tuner, drv_tmgr_params_valid(&params));
}

} // namespace

int drv_tmgr_get_signal_level(uint8_t tuner)
{
    return signal_reading(tuner, drv_qam_get_signal_level);
}

int drv_tmgr_get_signal_quality(uint8_t tuner)
{
    return signal_reading(tuner, drv_qam_get_signal_quality);
}

uint8_t drv_tmgr_get_tuner_status(uint8_t tuner)
{
    const tuner_unit *unit = tmgr_unit(tuner);
    if (!unit) {
        kernel::printf("tuner_id is not valid\n");
        return 255;
    }
    return unit->status;
}

void drv_tmgr_set_tuner_status(uint8_t tuner, uint8_t status)
{
    if (tuner_unit *unit = tmgr_unit(tuner))
        unit->status = status;
}

// Bound into the driver as its "still going on" test: setting another status while a sequence runs
// makes the driver give up at its next check. An unknown id gives 0.
int drv_tmgr_is_tuning(uint8_t tuner)
{
    const tuner_unit *unit = tmgr_unit(tuner);
    return unit && unit->status == TUNER_STATUS_TUNING ? 1 : 0;
}

void drv_tmgr_debug_command() {}

// Bypasses the manager's queue and the choice of tuner. Only the parameters are replaced, so the
// order carries the Search of the previous job, and its result goes to whatever Caller bits are
// still set there.
void drv_tmgr_tune_direct(const tuner_tp_params *params)
{
    if (!params)
        return;
    bucket_set_demux_input(0, 0);
    {
        guard lock;
        unit_a().state.parameters = *params;
    }
    order_tuning(unit_a());
}

void drv_tmgr_print_request(const tune_request *request)
{
    if (!request)
        return;
    kernel::printf("TUNER_ID : %d\n", request->TUNER_ID);
    kernel::printf("Bucket : %d\n", request->Bucket);
    kernel::printf("Caller : 0x%02x\n", request->Caller);
    kernel::printf("Search : %d\n", request->Search);
    kernel::printf("Manual : %d\n", request->Manual);
    kernel::printf("TP_index : %d\n", request->TP_index);
    kernel::printf("Channel_index : %d\n", request->Channel_index);
    kernel::printf("Tune_mode : 0x%08x\n", request->Tune_mode);
    kernel::printf("frequency : %d\n", request->parameters.frequency);
    kernel::printf("symbolate : %d\n", request->parameters.symbolate);
    kernel::printf("modulation : %d\n", request->parameters.modulation);
}
