// The console word "debug": sets and shows the per-module debug switches. Console task only.
#pragma once

#include <cstdint>

#include "drv/minta/sys/dbg.h"

/// The console's name for the word that the EEPROM driver loads and stores.
inline constexpr uint32_t &dbg_switches = dbg_switch_word;

/// Runs "<module> on" or "<module> off" and returns 0, after which the caller stores the word.
/// Returns -1, with nothing changed, after the status list (no text, or "help") or an error line.
int dbg_switch_command(const char *text);

// `mask` is made of DBG_SWITCH_ bits.
void dbg_switch_on(uint32_t mask);
void dbg_switch_off(uint32_t mask);
/// 1 when any of the bits is set, else 0.
int dbg_switch_get(uint32_t mask);

/// Prints the status list.
void dbg_switch_show();
