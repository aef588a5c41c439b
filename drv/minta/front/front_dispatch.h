// What the front-panel driver asks of the layers above it: the managers it tells of clock, alarm
// and power-key packets, the settings it keeps, and the user interface's keys. The bodies are in
// the wiring (system/front_dispatch.cpp).
#pragma once

#include <cstdint>

/// Tells the time manager that a minute tick has arrived.
void front_tell_minute_tick();
/// Tells the time manager that the whole clock has arrived.
void front_tell_full_clock();
/// Tells the record-timer manager that an alarm of `kind` has gone off; `id` is its timer.
void front_tell_alarm(int kind, uint8_t id);
/// Tells the power manager that the power key was pressed.
void front_tell_power_key();
/// The stored state to return to when mains comes back.
int front_ac_prepower_setting();
/// The stored month-carry bit, and its store.
uint8_t front_month_carry_setting();
void front_set_month_carry_setting(uint8_t carry);
/// Whether keys go to the user interface: only while the receiver runs (front_calls.power_state).
bool front_keys_enabled();
