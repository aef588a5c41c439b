// The task `channel`: the jobs of the live tuner, their table plans and their reactions.
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/channel/channel.h"
#include "mw/channel/channel_dispatch.h"
#include "mw/channel/channel_state.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/search.h"
#include "mw/db/storage.h"
#include "mw/dvr/play/play_bucket.h"
#include "mw/ota/ota.h"
#include "mw/si/si.h"
#include "mw/time/time_manager.h"
#include "mw/tuner/tuner.h"
#include "platform/kernel/kernel.h"

// The state of the current job, written by the handlers below without a lock. The functions at the
// end of the file hand out single fields to other tasks, so two successive calls may see two
// different jobs.
chm_state chm;

namespace
{

constexpr int TASK_PRIORITY = 18;
constexpr int TASK_STACK_BYTES = 10240;
constexpr int FACTORY_PAUSE_MS = 100;
// Stands for "none" in two places: as the last tuned transponder after a stop, which makes the
// next tuning count as a new transponder, and as the service id of a channel without a service in
// on_pmt.
constexpr uint16_t NO_INDEX = 0x1FFF;
constexpr uint8_t SDT_ACTUAL = 0x42;
constexpr uint8_t SDT_OTHER = 0x46;
constexpr uint32_t TUNE_LOCKED = 1;
constexpr uint32_t STATUS_CAPTURED = 0;
constexpr uint32_t STATUS_MISSING = 1;
constexpr uint32_t MODE_BAT_THEN_SDT = 0x40005;
constexpr uint32_t OTA_MODE_AUTO = 0x55;
constexpr uint32_t OTA_MODE_MANUAL = 0xAA;

bool live()
{
    // Tells the kind of the last job, not that it is still running: MSG_CHM_STOP_CHANNEL leaves
    // the mode as it was.
    return chm.mode == MSG_CHM_START_CHANNEL;
}

/// A playback of the disk owns demultiplexer 0 and the decoders: a live start that comes meanwhile
/// (live TV starting up while a play was asked for at once) is taken over by it, and its end
/// starts live TV on the current channel.
bool playback_owns_demux()
{
    return pvr_input_selected() != 0;
}

// ---- Table masks

void mark(uint16_t bit, uint32_t status)
{
    // Done means answered, not captured: a missing table sets its bit in both masks. The failed
    // bit is cleared first, so a capture that follows a miss leaves the bit in tables_done alone.
    chm.tables_done |= bit;
    chm.tables_failed &= static_cast<uint16_t>(~bit);
    // The PMT handler passes its own status codes through here; a value other than STATUS_MISSING
    // counts as done without failure.
    if (status == STATUS_MISSING)
        chm.tables_failed |= bit;
}

void clear_tables()
{
    chm.tables_done = 0;
    chm.tables_failed = 0;
}

void notify(uint32_t code, uint32_t p1)
{
    // The result of the send is not handed on, so no handler can react to a notice that did not
    // get through.
    chm_ops.notify_ui(code, p1, CHM_SEND_WAIT_TICKS);
}

// ---- Posting to the own queue

/// Posts without waiting: the task is the queue's only reader, so a full queue would never drain
/// while it waited. 0 posted.
int post_to_self(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    // The field order is a contract with handle(): for MSG_CHM_REQUEST_TUNE p1 is the start code,
    // p2 the transponder, p3 the search flag and p4 the manual flag.
    const manager_msg message = {code, p1, p2, p3, p4, 0};
    return os_send_msg(qid_ch_manager, &message, sizeof message, OS_NO_WAIT, 0);
}

// Declared ahead because the calls form a ring: request_tune may call it directly, it may call
// retune, and retune calls request_tune. The last parameter breaks the ring.
void handle_tune_request(uint32_t start_code, uint32_t tp, uint32_t search, uint32_t manual,
                         bool retune_on_drop);

/// Queues a tuning behind what is already there; on a full queue it is handled at once (and a
/// drop of it is only logged, so that a retune cannot nest in another).
void request_tune(uint32_t start_code, uint16_t tp, uint8_t search, uint8_t manual)
{
    // A queued request comes back through handle() with retune_on_drop set; the direct call passes
    // false.
    if (post_to_self(MSG_CHM_REQUEST_TUNE, start_code, tp, search, manual) != 0)
        handle_tune_request(start_code, tp, search, manual, false);
}

/// The live service is tuned again after a pause; the decoders keep running meanwhile.
void retune()
{
    // The pause blocks the whole task, so messages that arrive meanwhile wait in the queue and are
    // handled before the tuning that is queued here.
    os_delay(CHM_RETUNE_DELAY_MS);
    zel_channel_si_all_init(0);
    request_tune(MSG_CHM_START_CHANNEL, chm.current_tp, 0, 0);
}

/// A table request of the live job that could not be posted ends in a retune rather than in a
/// job that waits for a result for ever.
void live_request(int result)
{
    // Outside live mode a failed request has no consequence here; searches and checks go on
    // without it.
    if (result != 0 && live())
        retune();
}

// ---- Tuning

/// The tuning area of a transponder record is big-endian; the tuner's parameters are in processor
/// order.
void params_from_db(uint16_t tp, tuner_tp_params *params)
{
    db_tuning_area area{};
    db_get_tp_tune_info(tp, &area);
    params->frequency = area.get(db_tuning::FREQUENCY);
    params->symbolate = area.get(db_tuning::SYMBOL_RATE);
    params->tp_word6 = area.get(db_tuning::VERSION_WORD);
    params->polarisation = area.get(db_tuning::POLARISATION);
    params->satellite = area.get(db_tuning::SAT);
    params->tp_byte8 = area.get(db_tuning::RESERVED);
    params->tp_bit5 = area.get(db_tuning::TUNING_FLAG);
    params->modulation = area.get(db_tuning::MODULATION);
}

} // namespace

// Fills in the tuning parameters from one of three sources and posts the request to the tuner.
// Manual wins over Search, and TP_index is a position in the search list when Search is 1 but a
// database index otherwise. Returns 0 when posted; another value means that the request was
// dropped and no result will come from it.
int zel_channel_send_tune_request(tune_request *request)
{
    tuner_tp_params &params = request->parameters;
    if (request->Manual) {
        drv_tmgr_get_manual_tp(&params);
    } else if (request->Search == 1) {
        search_list_get_tp(request->TP_index, &params.frequency, &params.symbolate,
                           &params.modulation);
    } else {
        params_from_db(request->TP_index, &params);
    }
    drv_tmgr_set_tp_valid(&params);
    const int result = chm_ops.post_tune(request);
    if (result != 0)
        kernel::printf("zel_channel_send_tune_request: tune 0x%05x of tp %u dropped\n",
                       static_cast<unsigned>(request->Tune_mode), request->TP_index);
    return result;
}

namespace
{

// Builds the request without touching the job's mode: the start code travels in Tune_mode and
// comes back with the tuning result, where on_tuning_result takes it over. A dropped request is
// tuned again only for a live start that is still wanted.
void handle_tune_request(uint32_t start_code, uint32_t tp, uint32_t search, uint32_t manual,
                         bool retune_on_drop)
{
    tune_request request{};
    request.Bucket = TUNER_NO_BUCKET;
    request.Caller = TUNER_CALLER_CHANNEL;
    request.Channel_index = chm.current_channel;
    request.Tune_mode = start_code;
    request.TP_index = static_cast<uint16_t>(tp);
    request.Search = static_cast<uint8_t>(search);
    request.Manual = static_cast<uint8_t>(manual);
    // The tuner manager copies the request into a slot of its own when it is posted.
    if (zel_channel_send_tune_request(&request) != 0 && retune_on_drop &&
        start_code == MSG_CHM_START_CHANNEL && live())
        retune();
}

// ---- Table plans

void plan_live(bool new_tp, uint16_t tp, uint16_t service_id)
{
    // The short way for a zap within the tuned transponder: if the program is known and its PMT
    // PID is usable, the service is ready without a new PAT. A PID of 0 or SI_NO_PID falls through
    // to the full plan.
    if (!new_tp) {
        const uint16_t index = zel_channel_find_program(service_id);
        const uint16_t pmt_pid = index == SI_NO_NUMBER ? SI_NO_PID : si_get_pmt_pid(index);
        if (index != SI_NO_NUMBER && pmt_pid != 0 && pmt_pid != SI_NO_PID) {
            zel_channel_pmt_ready(index);
            notify(MSG_UI_CHM_SERVICE_READY, 0);
            // If the PMT round is still under way, on_pmt makes this request itself when the round
            // ends.
            if (chm.tables_done & CHM_TABLE_PMT)
                live_request(zel_channel_start_pmt(0, tp, 3, service_id));
            return;
        }
    }
    // The results are joined with |= so that the later requests are still posted after a failed
    // one, and however many fail there is a single retune.
    int failed = zel_channel_si_all_init(0);
    failed |= zel_channel_start_pat(0, tp, 0);
    failed |= zel_channel_start_tdt(0, tp);
    failed |= zel_channel_start_nit(0, tp, 1);
    failed |= zel_channel_start_eit(0, tp, 0, 0);
    live_request(failed);
}

// Chooses the tables to ask for once the tuner has locked. Modes other than live first tell the UI
// of the lock with code 2, the counterpart of the 3 that on_tuning_result sends on failure.
void zel_channel_request_si(bool new_tp, uint32_t mode, uint16_t tp, uint16_t service_id)
{
    switch (mode) {
    case MSG_CHM_START_CHANNEL:
        plan_live(new_tp, tp, service_id);
        break;
    case MSG_CHM_SEARCH_NIT_TP:
        notify(MSG_UI_CHM_TUNE_RESULT, 2);
        zel_channel_start_nit(0, tp, 0);
        break;
    case MSG_CHM_SEARCH_TP:
        notify(MSG_UI_CHM_TUNE_RESULT, 2);
        zel_channel_si_all_init(0);
        zel_channel_start_pat(0, tp, 1);
        // With flag 1 check_search_complete does not wait for the NIT, so it is left out on a
        // newly tuned transponder. On the transponder tuned before, it is requested even then.
        if (!(new_tp && chm.search_flag == 1))
            zel_channel_start_nit(0, tp, 0);
        break;
    case MSG_CHM_OTA_CHECK:
    case MSG_CHM_OTA_CHECK_MANUAL:
        notify(MSG_UI_CHM_TUNE_RESULT, 2);
        zel_channel_si_all_init(0);
        zel_channel_start_pat(0, tp, 1);
        break;
    case MSG_CHM_TIME_SET:
        notify(MSG_UI_CHM_TUNE_RESULT, 2);
        zel_channel_start_tdt(0, tp);
        break;
    default:
        notify(MSG_UI_CHM_TUNE_RESULT, 2);
        break;
    }
}

void on_tuning_result(uint32_t result, uint32_t state_address)
{
    // The state block belongs to the tuner manager: copy it and give it back first thing.
    const auto *block = reinterpret_cast<const tune_request *>(state_address);
    tune_request state{};
    if (block) {
        state = *block;
        drv_tmgr_release_result(block);
    }
    // A result without a state block is a failure whatever its code says. The job's state stays
    // untouched, last_tuned_tp included, and a failed live tuning is printed but neither reported
    // to the UI nor tried again here.
    if (result != TUNE_LOCKED || !block) {
        kernel::printf("tunning fail\n");
        switch (chm.mode) {
        case MSG_CHM_SEARCH_TP:
        case MSG_CHM_SEARCH_NIT_TP:
        case MSG_CHM_TIME_SET:
            notify(MSG_UI_CHM_TUNE_RESULT, 3);
            break;
        case MSG_CHM_OTA_CHECK:
            notify(MSG_UI_CHM_OTA_NOT_LOCKED, 0);
            break;
        case MSG_CHM_OTA_CHECK_MANUAL:
            notify(MSG_UI_CHM_OTA_MANUAL_NOT_LOCKED, 0);
            break;
        default:
            break;
        }
        return;
    }
    // Checked again because a playback may have begun between the request and its result. The
    // block has been given back by now, so leaving here keeps nothing of the tuner's.
    if (state.Tune_mode == MSG_CHM_START_CHANNEL && playback_owns_demux())
        return;
    // The job is read from the tuned request, not from what the handlers stored meanwhile: a
    // result that arrives after a later request sets these fields back to its own channel and
    // transponder.
    chm.mode = state.Tune_mode;
    chm.current_channel = state.Channel_index;
    chm.current_tp = state.TP_index;
    chm.current_service_id = db_get_channel_service_id(chm.current_channel);
    // After a stop last_tuned_tp is NO_INDEX, so even the same transponder counts as new and gets
    // the full plan.
    const bool new_tp = chm.current_tp != chm.last_tuned_tp;
    if (new_tp) {
        chm.last_tuned_tp = chm.current_tp;
        // The other modes cleared their masks when their request was taken; a live start leaves
        // that to this place, so a zap within one transponder keeps the tables it has.
        if (live())
            clear_tables();
        zel_channel_si_all_init(0);
    }
    zel_channel_request_si(new_tp, chm.mode, chm.current_tp, chm.current_service_id);
}

// ---- Table results

/// The refresh of the transponder's services; a version change stays pending while the SDT
/// actual of this round is missing.
void refresh_services(uint16_t tp)
{
    zel_channel_update_services(tp);
    if (!(chm.tables_failed & CHM_TABLE_SDT))
        chm.update_pending = 0;
}

/// Whether the tables that the search flag asks for are all in. Other tables (SDT other, BAT)
/// may be in as well.
void check_search_complete()
{
    if (chm.mode != MSG_CHM_SEARCH_TP)
        return;
    // Stays 0 for flags other than 0 and 1, and such a search gets no completion notice from here.
    uint16_t required = 0;
    if (chm.search_flag == 0)
        required = CHM_TABLE_PMT | CHM_TABLE_SDT | CHM_TABLE_NIT;
    else if (chm.search_flag == 1)
        required = CHM_TABLE_PMT | CHM_TABLE_SDT;
    // Missing tables count as done, so a search completes without them. Nothing remembers that the
    // notice went out: a table that is marked later sends it again.
    if (required != 0 && (chm.tables_done & required) == required)
        notify(MSG_UI_CHM_SEARCH_RESULT, 1);
}

// Goes from the PAT to the PMTs. Live mode names its service; a search or an update check passes
// 0. A missing PAT ends a search with code 4, while live mode tunes again and so repeats for as
// long as the PAT stays away.
void on_pat(uint32_t status)
{
    const uint16_t tp = chm.current_tp;
    if (status == STATUS_CAPTURED) {
        if (live())
            live_request(zel_channel_start_pmt(0, tp, 0, chm.current_service_id));
        else if (chm.mode == MSG_CHM_SEARCH_TP || chm.mode == MSG_CHM_OTA_CHECK ||
                 chm.mode == MSG_CHM_OTA_CHECK_MANUAL)
            zel_channel_start_pmt(0, tp, 0, 0);
    } else if (status == STATUS_MISSING) {
        if (chm.mode == MSG_CHM_SEARCH_TP)
            notify(MSG_UI_CHM_SEARCH_RESULT, 4);
        else if (live())
            retune();
    }
}

void start_ota_check()
{
    // Does nothing outside the two check modes, which lets on_pmt call it without asking for the
    // mode.
    if (chm.mode == MSG_CHM_OTA_CHECK_MANUAL)
        ota_check_start(chm.current_tp, OTA_MODE_MANUAL);
    else if (chm.mode == MSG_CHM_OTA_CHECK)
        ota_check_start(chm.current_tp, OTA_MODE_AUTO);
}

void on_pmt(uint32_t status)
{
    const uint16_t tp = chm.current_tp;
    const uint16_t service = chm.current_service_id;
    // A parsed live PMT and a version change are handled first and return before the mark below:
    // neither ends a PMT round.
    if (status == CHM_PMT_LIVE_PARSED) {
        if (!live())
            return;
        const uint16_t index = zel_channel_find_program(service);
        if (index != SI_NO_NUMBER) {
            zel_channel_pmt_ready(index);
            notify(MSG_UI_CHM_SERVICE_READY, 0);
        } else if (service == NO_INDEX) {
            // A channel without a service id has no program to look up, so its decoders are
            // started without a PMT.
            zel_channel_start_av_pids();
        } else {
            retune();
        }
        return;
    }
    if (status == CHM_PMT_VERSION_CHANGED) {
        if (!live())
            return;
        // The whole round starts again from the PAT. With the masks empty, update_pending makes
        // on_sdt refresh the services once both the new PMT and the SDT have answered.
        clear_tables();
        si_reset_program_table();
        int failed = zel_channel_si_all_init(0);
        failed |= zel_channel_start_pat(0, tp, 0);
        chm.update_pending = 1;
        live_request(failed);
        return;
    }
    mark(CHM_TABLE_PMT, status);
    check_search_complete();
    if (status == CHM_PMT_ALL_CAPTURED) {
        if (live()) {
            zel_channel_apply_subtitle(1, zel_channel_find_program(service));
            // With 3 as its third argument this request follows the end of a PMT round, where
            // on_pat's request passes 0.
            live_request(zel_channel_start_pmt(0, tp, 3, service));
        }
        if (live() || chm.mode == MSG_CHM_SEARCH_TP)
            live_request(zel_channel_start_sdt(0, tp, SDT_ACTUAL, 0));
        start_ota_check();
    } else if (status == CHM_PMT_NOT_CAPTURED) {
        start_ota_check();
        if (live() || chm.mode == MSG_CHM_SEARCH_TP)
            live_request(zel_channel_start_sdt(0, tp, SDT_ACTUAL, 0));
        if (live()) {
            // A live service that the captured programs do not contain is tuned again. NO_INDEX is
            // exempt, since it can never be found and would retune without end.
            if (zel_channel_find_program(service) == SI_NO_NUMBER && service != NO_INDEX)
                retune();
            else
                live_request(zel_channel_start_pmt(0, tp, 3, service));
        }
    }
}

void on_nit(uint32_t status, uint16_t tp)
{
    mark(CHM_TABLE_NIT, status);
    const uint16_t all = CHM_TABLE_PMT | CHM_TABLE_SDT | CHM_TABLE_NIT;
    if (live()) {
        // Here the refresh runs when the NIT comes last of the three. If the SDT comes last,
        // on_sdt refreshes only with an update pending.
        if ((chm.tables_done & all) == all)
            refresh_services(tp);
        if (si_is_ota_announced())
            notify(MSG_UI_CHM_OTA_ANNOUNCED, 0);
    } else if (chm.mode == MSG_CHM_SEARCH_NIT_TP) {
        notify(MSG_UI_CHM_NIT_RESULT, status == STATUS_CAPTURED ? 1 : 7);
    } else if (chm.mode == MSG_CHM_SEARCH_TP) {
        check_search_complete();
    }
}

void on_sdt(uint32_t status)
{
    // The result does not say which SDT it answers; that is read from the state. So the two SDTs
    // are asked for one after the other: actual first, then other from here.
    const bool other = chm.sdt_table_id == SDT_OTHER;
    mark(other ? CHM_TABLE_SDT_OTHER : CHM_TABLE_SDT, status);
    if (live() && chm.sdt_table_id == SDT_ACTUAL) {
        // A refresh that the applied PMT left waiting for the SDT actual of this round.
        const uint16_t pmt_and_sdt = CHM_TABLE_PMT | CHM_TABLE_SDT;
        // This way is needed after a version change, whose restart requests no NIT and so does not
        // reach the refresh in on_nit. A missing SDT passes the test too, but refresh_services
        // then leaves the update pending.
        if (chm.update_pending && (chm.tables_done & pmt_and_sdt) == pmt_and_sdt)
            refresh_services(chm.current_tp);
        live_request(zel_channel_start_sdt(0, chm.current_tp, SDT_OTHER, 0));
    } else if (chm.mode == MSG_CHM_SEARCH_TP)
        check_search_complete();
}

void on_tdt(uint32_t status)
{
    // The two receivers use opposite codes: the UI gets 0 for success, the time manager gets 1. A
    // miss ends the time-set job, while in other modes the TDT is asked for again until it is
    // captured.
    if (status == STATUS_CAPTURED) {
        notify(MSG_UI_CHM_TIME_RESULT, 0);
        time_send_tdt_result(1);
    } else if (chm.mode == MSG_CHM_TIME_SET) {
        notify(MSG_UI_CHM_TIME_RESULT, 1);
        time_send_tdt_result(0);
    } else {
        time_send_tdt_result(0);
        zel_channel_start_tdt(0, chm.current_tp);
    }
}

void on_bat(uint32_t status)
{
    mark(CHM_TABLE_BAT, status);
    if (chm.mode == MSG_CHM_SEARCH_TP)
        check_search_complete();
    else if (chm.mode == MODE_BAT_THEN_SDT)
        zel_channel_start_sdt(0, chm.current_tp, SDT_ACTUAL, 0);
}

// ---- Requests

void on_start_channel(uint16_t channel)
{
    // Comes before any change of state, so a start that is left to the playback leaves the current
    // channel and mode as they were.
    if (playback_owns_demux())
        return;
    chm_ui_note_channel_change(channel);
    chm.current_channel = channel;
    chm.mode = MSG_CHM_START_CHANNEL;
    chm.current_tp = db_get_channel_tp_index(channel);
    // The tuning is normally queued, so the decoders are started on the stored PIDs before the
    // request goes out. With a full queue the order is reversed.
    request_tune(MSG_CHM_START_CHANNEL, chm.current_tp, 0, 0);
    zel_channel_start_av_from_db(channel);
}

void handle(const manager_msg &m)
{
    switch (m.code) {
    case MSG_CHM_START_CHANNEL:
        on_start_channel(static_cast<uint16_t>(m.p1));
        break;
    case MSG_CHM_SEARCH_TP:
        zel_channel_si_all_init(0);
        chm.current_tp = static_cast<uint16_t>(m.p1);
        // The flag and the mode may be set after this call, because the tuning result arrives as a
        // message and is handled after this one.
        request_tune(MSG_CHM_SEARCH_TP, chm.current_tp, 1, 0);
        chm.search_flag = m.p2 & 0xFFFF;
        chm.mode = MSG_CHM_SEARCH_TP;
        clear_tables();
        break;
    case MSG_CHM_SEARCH_NIT_TP:
        chm.mode = MSG_CHM_SEARCH_NIT_TP;
        chm.current_tp = static_cast<uint16_t>(m.p1);
        request_tune(MSG_CHM_SEARCH_NIT_TP, chm.current_tp, 1, 0);
        clear_tables();
        break;
    case MSG_CHM_OTA_CHECK:
    case MSG_CHM_OTA_CHECK_MANUAL:
        chm.current_tp = static_cast<uint16_t>(m.p1);
        chm.mode = m.code;
        // The check does not tune: it uses the transponder the live tuner is locked to, and
        // without a lock it ends at once with a notice.
        if (!drv_tmgr_is_locked(DB_GET_LIVE_TUNER_ID())) {
            notify(m.code == MSG_CHM_OTA_CHECK ? MSG_UI_CHM_OTA_NOT_LOCKED
                                               : MSG_UI_CHM_OTA_MANUAL_NOT_LOCKED,
                   0);
        } else {
            zel_channel_si_all_init(0);
            zel_channel_start_pat(0, chm.current_tp, 1);
        }
        clear_tables();
        break;
    case MSG_CHM_OTA_RESUME:
        ota_check_resume();
        zel_channel_si_all_init(0);
        clear_tables();
        break;
    case MSG_CHM_STOP_CHANNEL:
        if ((m.p2 & 0xFF) == 1)
            drv_video_blank(0);
        // Forces the next start through the full plan, even on the same transponder.
        chm.last_tuned_tp = NO_INDEX;
        zel_channel_si_all_init(0);
        zel_channel_stop_av();
        break;
    case MSG_CHM_TIME_SET:
        chm.mode = MSG_CHM_TIME_SET;
        chm.current_tp = static_cast<uint16_t>(m.p1);
        request_tune(MSG_CHM_TIME_SET, chm.current_tp, 0, 0);
        clear_tables();
        break;
    case MSG_CHM_REQUEST_TUNE:
        handle_tune_request(m.p1, m.p2 & 0xFFFF, m.p3 & 0xFF, m.p4 & 0xFF, true);
        break;
    case MSG_CHM_AUDIO_MODE_CHANGED:
        zel_channel_handle_audio_mode_change();
        break;
    case MSG_CHM_TUNNING_COMPLETE:
        on_tuning_result(m.p1, m.p2);
        break;
    case MSG_CHM_RESULT_PAT:
        on_pat(m.p1);
        break;
    case MSG_CHM_RESULT_PMT:
        on_pmt(m.p1);
        break;
    case MSG_CHM_RESULT_NIT:
        on_nit(m.p1, static_cast<uint16_t>(m.p2));
        break;
    case MSG_CHM_RESULT_SDT:
        on_sdt(m.p1);
        break;
    case MSG_CHM_RESULT_TDT:
        on_tdt(m.p1);
        break;
    case MSG_CHM_RESULT_EIT:
        // Other EIT results are dropped without a notice.
        if (m.p1 <= 1)
            notify(MSG_UI_CHM_EIT_RESULT, m.p1);
        break;
    case MSG_CHM_RESULT_BAT:
        on_bat(m.p1);
        break;
    case MSG_CHM_RESTART_PAT:
        if (live()) {
            int failed = zel_channel_si_all_init(0);
            failed |= zel_channel_start_pat(0, chm.current_tp, 0);
            live_request(failed);
        }
        break;
    default:
        // 0x40005, 0x40006, 0x4000E, the CAT result and unknown codes are taken and dropped.
        break;
    }
}

void zel_channel_Task(uint32_t)
{
    for (;;) {
        manager_msg m;
        if (os_receive_msg(qid_ch_manager, &m, sizeof m, OS_WAIT_FOREVER) < 0)
            continue;
        // With a factory-test database the first two messages are each held up by 100 ms; from the
        // third on the counter is past 1 and the pause is skipped.
        if (db_is_factory_test_db()) {
            if (chm.factory_counter == 0 || chm.factory_counter == 1) {
                kernel::printf("zel_channel_Task() Factory Channel Loop!!!\n");
                os_delay(FACTORY_PAUSE_MS);
            }
            ++chm.factory_counter;
        }
        // Rewritten for each message, so it is true only from a live start until the next message
        // is taken.
        chm.live_start_seen = m.code == MSG_CHM_START_CHANNEL;
        handle(m);
    }
}

} // namespace

int zel_channel_init()
{
    // Creates the task together with its queue and stores the queue's id in qid_ch_manager, so
    // posting must wait until this has run. The message size given here has to match the size used
    // by the senders.
    return static_cast<int>(os_create_task("channel", zel_channel_Task, 0, TASK_PRIORITY,
                                           TASK_STACK_BYTES, MANAGER_QUEUE_DEPTH,
                                           sizeof(manager_msg), &qid_ch_manager));
}

// ---- Snapshots for other tasks

uint32_t zel_channel_get_mode()
{
    return chm.mode;
}

uint16_t zel_channel_get_current_tp()
{
    return chm.current_tp;
}

uint16_t zel_channel_get_current_channel()
{
    return chm.current_channel;
}

uint16_t zel_channel_get_tables_done()
{
    // Holds missing tables as well; tables_failed tells which of them were not captured.
    return chm.tables_done;
}

uint16_t zel_channel_get_tables_failed()
{
    return chm.tables_failed;
}

uint8_t zel_channel_get_update_pending()
{
    return chm.update_pending;
}
