// The console's flash menu ("flash"): detect and describe the flash devices, read 128 bytes, and
// write a test pattern over a whole 64 KB block.
#pragma once

/// Runs one command on the argument text (the line after "flash" and its blanks). Console task
/// only; a block write stops the whole system for its erase and programming.
void dbg_flash_menu(const char *argument);
void dbg_flash_help();
