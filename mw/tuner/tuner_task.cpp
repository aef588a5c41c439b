// The tasks a_tuner and b_tuner: each tunes its front end on order and keeps it locked.
#include "mw/tuner/qam.h"
#include "mw/tuner/tuner_state.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr int POLL_MS = 100;
constexpr uint8_t UNLOCKED_POLLS_TO_RETUNE = 20; ///< 2 s
constexpr uint32_t LOCKED_POLLS_TO_CONFIRM = 40; ///< 4 s

/// What a tuner task keeps for itself.
struct tuner_task_state {
    tuner_tp_params params{}; ///< of the last order
    uint8_t search = 0;
    uint8_t unlocked_polls = 0;
    uint32_t locked_polls = 0;
    uint32_t order = 0; ///< orders taken, so that a stale "finished" notice is known
    bool result_owed = false;
    uint8_t owed_result = 0;
    bool lock_owed = false;
    uint8_t owed_lock = 0;
};

void report_result(tuner_unit &unit, tuner_task_state &task, uint8_t result)
{
    task.result_owed = tmgr_send(qid_tuner_manager, "qid_tuner_manager", MSG_TMGR_TUNE_RESULT,
                                 unit.id, result) != 0;
    task.owed_result = result;
}

void report_lock(tuner_unit &unit, tuner_task_state &task, uint8_t status)
{
    task.lock_owed = tmgr_send(qid_tuner_manager, "qid_tuner_manager", MSG_TMGR_LOCK_STATUS,
                               unit.id, status) != 0;
    task.owed_lock = status;
}

/// Posts the "finished" notice to the task's own queue, so that the result reaches tuner_mgr
/// after the tuning call has returned. With the queue full it is handled here and now.
void finish(tuner_unit &unit, tuner_task_state &task, uint8_t status, uint8_t result)
{
    const manager_msg notice{TUNER_ORDER_FINISHED, status, result, task.order, 0, 0};
    if (msgQSend(unit.queue, &notice, sizeof notice, NO_WAIT, false) == OK)
        return;
    unit.status = status;
    report_result(unit, task, result);
}

void drv_tuner_tune(tuner_unit &unit, tuner_task_state &task)
{
    unit.status = TUNER_STATUS_TUNING;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 0 || task.search == 1)
            drv_qam_tune(unit.id, &task.params);
        if (drv_tmgr_is_locked(unit.id)) {
            unit.status = TUNER_STATUS_LOCKED;
            return finish(unit, task, TUNER_STATUS_LOCKED, 1);
        }
    }
    finish(unit, task, TUNER_STATUS_FAILED, 0);
}

void take_order(tuner_unit &unit, tuner_task_state &task, const manager_msg &order)
{
    task.params = {};
    task.params.frequency = order.p1;
    task.params.symbolate = static_cast<uint16_t>(order.p3);
    task.params.modulation = static_cast<uint8_t>(order.p4);
    task.params.status = static_cast<uint8_t>(order.p4 >> 8);
    task.search = static_cast<uint8_t>(order.p2);
    ++task.order;
    unit.status = TUNER_STATUS_ORDERED;
    if (drv_tmgr_params_valid(&task.params))
        drv_tuner_tune(unit, task);
    else
        finish(unit, task, TUNER_STATUS_FAILED, 0);
}

void poll(tuner_unit &unit, tuner_task_state &task)
{
    if (drv_tmgr_is_locked(unit.id)) {
        task.unlocked_polls = 0;
        if (task.locked_polls % LOCKED_POLLS_TO_CONFIRM == 0) {
            report_lock(unit, task, TUNER_STATUS_LOCKED);
            unit.status = TUNER_STATUS_LOCKED;
        }
        // Tuner A confirms its status at every locked poll, tuner B only with the report.
        if (unit.id == TUNER_A)
            unit.status = TUNER_STATUS_LOCKED;
        ++task.locked_polls;
        return;
    }
    task.locked_polls = 0;
    if (++task.unlocked_polls % UNLOCKED_POLLS_TO_RETUNE != 0)
        return;
    task.unlocked_polls = 0;
    unit.status = TUNER_STATUS_FAILED;
    // Parameters that an order could not tune are not tried again either.
    if (task.params.frequency != 0 && drv_tmgr_params_valid(&task.params))
        drv_tuner_tune(unit, task);
    report_lock(unit, task, TUNER_STATUS_FAILED);
}

[[noreturn]] void tuner_task(tuner_unit &unit)
{
    tuner_task_state task;
    for (;;) {
        manager_msg message;
        if (os_receive_msg(unit.queue, &message, sizeof message, POLL_MS) == sizeof message) {
            if (message.code == TUNER_ORDER_TUNE) {
                take_order(unit, task, message);
            } else if (message.code == TUNER_ORDER_FINISHED) {
                // A notice of an order that a newer one has replaced would answer the new job.
                if (message.p3 == task.order) {
                    unit.status = static_cast<uint8_t>(message.p1);
                    report_result(unit, task, static_cast<uint8_t>(message.p2));
                }
            } else {
                kernel::printf("Unkwon Message(%c_tuner_task) : [0x%x]\n", unit.name + 'a' - 'A',
                               message.code);
            }
            continue;
        }
        if (task.result_owed)
            report_result(unit, task, task.owed_result);
        if (task.lock_owed)
            report_lock(unit, task, task.owed_lock);
        if (task.search == 0)
            poll(unit, task);
    }
}

} // namespace

void a_tuner_task(uint32_t)
{
    tuner_task(*tmgr_unit(TUNER_A));
}

void b_tuner_task(uint32_t)
{
    tuner_task(*tmgr_unit(TUNER_B));
}
