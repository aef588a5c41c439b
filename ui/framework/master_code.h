// The service master code: a build setting beside the console's credentials. Never print it.
#pragma once

#include <cstdint>

/// The four-digit code that opens the service download menu.
extern const uint16_t ui_master_code;
/// 1 when the PIN pop-ups also accept the master code (operator support), 0 by default.
extern const int ui_pin_accepts_master_code;
