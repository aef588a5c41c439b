// What the database asks of the layers above it, the user interface and the power timer; the bodies
// are in the wiring (system/db_dispatch.cpp).
#pragma once

#include <cstdint>

/// The UI text with this id in the menu language; null when there is none.
const char *db_ui_text(uint16_t id);
/// Clears every slot of the power timer, which loading the system data starts empty.
void db_clear_power_timers();
