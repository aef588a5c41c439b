// The start of the Common Interface stack: its six tasks, their queues and its two semaphores.
#pragma once

#include <cstdint>

#include "drv/common/os/os.h"

constexpr int CI_TASK_PRIORITY = 19;
constexpr int CI_TASK_STACK_BYTES = 10240;
constexpr int CI_QUEUE_MESSAGES = 10;

/// Builds the slot-operation table for interface type 1 (the direct slot) or 2 (the CI controller
/// on I2C bus 0, which must start first), creates the semaphores and then the tasks ci_physic,
/// ci_link, ci_trans, ci_sess, ci_appl and ci_timer. 0; -1 with a console line for another type or
/// a CI controller that does not start, and then nothing is created. Once, from the start-up task.
/// The session and application layers run `sess_task` and `appl_task`.
int ci_start(int slot_type, os_task_entry sess_task, os_task_entry appl_task);

/// The task entries.
void ci_phys_task(uint32_t);
void ci_link_task(uint32_t);
void ci_trans_task(uint32_t);
void ci_sess_task(uint32_t);
void ci_appl_task(uint32_t);
void ci_timer_task(uint32_t);
