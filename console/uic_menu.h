// The console's interrupt-controller menu ("uic"): its registers, shown and written by hand.
#pragma once

#include <cstdint>

/// Runs one command on the argument text (the line after "uic" and its blanks). Console task only.
void uic_debug_menu(const char *argument);

void uic_menu_help();
void uic_dump_regs();
/// Writes one register of 0x40-0x45 or 0x48: 0, or -1 without writing for any other number (the
/// masked status and the vector are read-only).
int uic_write_reg(uint32_t number, uint32_t value);
