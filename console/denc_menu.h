// The console's video encoder menu ("d").
#pragma once

#include <cstdint>

/// Runs one command of the menu on the argument text (the line after "d" and its blanks).
/// 0 for a known command, -1 for an unknown one. Console task only.
int denc_debug_menu(const char *argument);

void denc_menu_help();
void denc_dump_regs();
/// Prints one register of either encoder; a number outside them prints an error.
int denc_read_reg(uint32_t number);
/// Writes and prints one register of either encoder; a number outside them writes nothing.
int denc_write_reg(uint32_t number, uint32_t value);
/// Sets a mode twice, as the menu does, printing `name` on a failure.
int denc_apply_mode(int mode, const char *name);
