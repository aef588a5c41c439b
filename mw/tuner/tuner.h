// The tuner manager.
#pragma once

/// 1 on success, 0 on failure.
int drv_tuner_manager_init();
