// What the database asks of the user interface; the bodies are in the wiring
// (system/db_dispatch.cpp).
#pragma once

#include <cstdint>

/// The UI text with this id in the menu language; null when there is none.
const char *db_ui_text(uint16_t id);
