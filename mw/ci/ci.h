// The Common Interface host stack.
#pragma once

/// 0 on success.
int drv_ci_init();
