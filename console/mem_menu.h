// The console's memory menu ("m"): dump, fill, read and write the address space, the free heap,
// and an endless memory test.
//
// Every address goes through the processor's address map: a range that nothing answers at, that
// wraps or that straddles two regions prints "Invalid address specified\n" and touches nothing.
// Fills and the memory test take the chip's memory only.
#pragma once

#include <cstdint>

/// Runs one command on the argument text (the line after "m" and its blanks): 0, or -1 after
/// "unknown memory command\n\r". "test" does not return unless its range is refused. Console task
/// only.
int mem_debug_menu(const char *argument);

/// Prints `count` bytes rounded up to whole words, four words to a line. -1 for a count of 0 or an
/// invalid range, with nothing printed for the count.
int mem_display(uint32_t address, uint32_t count);
/// "address count pattern..." (hexadecimal, separated by blanks or commas).
void mem_fill(const char *text);
void mem_show_available();
/// Returns 1 at once when the range is refused or its probe fails; never returns otherwise.
int mem_test_run(uint32_t start, uint32_t end);

// The test's passes over [start, end) of chip memory: 0 when clean, 1 after printing the first
// error.
int mem_test_clear(uint32_t start, uint32_t end);
int mem_test_set(uint32_t start, uint32_t end);
int mem_test_march_1(uint32_t start, uint32_t end);
int mem_test_march_0(uint32_t start, uint32_t end);
int mem_test_mem_addr(uint32_t start, uint32_t end);
