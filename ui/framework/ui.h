// The user-interface manager.
#pragma once

/// 0 on success, -1 on failure.
int ui_init();
/// 1 while the user interface shows live TV.
int ui_is_live_state();
