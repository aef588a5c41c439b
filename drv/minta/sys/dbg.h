// The console's login flag, and the debug prints that are silent while it is 0.
#pragma once

#include <cstddef>
#include <cstdint>

/// Non-zero while a user is logged in on the console; 0 at boot.
uint32_t dbg_login_get();
void dbg_login_set(uint32_t value);

/// Prints the title and the bytes, 16 to a line.
void dbg_hex_dump(const char *title, const void *data, size_t length);

/// Prints the message, cut to 103 characters, behind its file and line.
[[gnu::format(printf, 3, 4)]] void dbg_trace(const char *file, int line, const char *format, ...);
inline void dbg_trace_null(const char *, int, ...) {}
