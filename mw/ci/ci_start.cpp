// The start of the Common Interface stack.
#include "mw/ci/ci_start.h"

#include "drv/minta/ci/ci_slot.h"
#include "drv/minta/i2c/i2c.h"
#include "mw/ci/ci.h"
#include "mw/ci/ci_msg.h"
#include "mw/ci/ci_upper.h"

namespace
{

os_queue_id timer_queue = 0;

struct task_row {
    const char *name;
    os_task_entry entry;
    uint8_t layer; // 0: the timer task, whose queue the stack does not post to
};

const task_row TASKS[] = {
    {"ci_physic", ci_phys_task, CI_LAYER_PHYS},  {"ci_link", ci_link_task, CI_LAYER_LINK},
    {"ci_trans", ci_trans_task, CI_LAYER_TRANS}, {"ci_sess", ci_sess_task, CI_LAYER_SESS},
    {"ci_appl", ci_appl_task, CI_LAYER_APPL},    {"ci_timer", ci_timer_task, 0},
};

} // namespace

int drv_ci_init()
{
    return ci_start(STB_CI_SLOT_TYPE, ci_sess_task, ci_appl_task);
}

int ci_start(int slot_type, os_task_entry sess_task, os_task_entry appl_task)
{
    switch (slot_type) {
    case CI_SLOT_TYPE_DIRECT:
        ci_set_slot_ops(ci_slot_ops_direct());
        break;
    case CI_SLOT_TYPE_CIMAX:
        cimax_bind(i2c_get_bus_ops(0));
        if (cimax_init() != 1) {
            kernel::printf("ci: the CI controller does not start; no Common Interface\n");
            return -1;
        }
        ci_set_slot_ops(ci_slot_ops_cimax());
        break;
    default:
        kernel::printf("sys_info_desc: NOCI\n");
        return -1;
    }
    ci_set_semaphores(os_create_semaphore(0), os_create_semaphore(0));
    for (const task_row &task : TASKS) {
        os_task_entry entry = task.entry;
        if (task.layer == CI_LAYER_SESS)
            entry = sess_task;
        else if (task.layer == CI_LAYER_APPL)
            entry = appl_task;
        os_queue_id *queue = task.layer ? ci_task_queue_slot(task.layer) : &timer_queue;
        os_create_task(task.name, entry, 0, CI_TASK_PRIORITY, CI_TASK_STACK_BYTES,
                       CI_QUEUE_MESSAGES, sizeof(ci_post), queue);
    }
    return 0;
}

void ci_timer_task(uint32_t)
{
    for (;;) {
        ci_timer_pass();
        ci_ca_pmt_supervise();
        os_delay(10);
    }
}
