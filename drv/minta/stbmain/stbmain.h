// The start-up task, which initialises the receiver and then becomes its console.
#pragma once

#include <cstdint>

#include "drv/common/os/os.h"

/// Creates the task "stbmain"; returns its id, 0 on failure.
os_task_id stbmain_start();

/// Runs every start-up step; one that fails is reported and its component is simply missing.
/// Returns 0 when the console loop has given its port away.
int stbmain_task();

/// 1 once every component has had its turn, whether it started or not; 0 before.
uint8_t stbmain_init_done();
