// The console's login flag, the debug prints that are silent while it is 0, and the debug switches.
#pragma once

#include <cstddef>
#include <cstdint>

/// Non-zero while a user is logged in on the console; 0 at boot.
uint32_t dbg_login_get();
void dbg_login_set(uint32_t value);

/// Reads a line of a console sub-shell into `line` (at most `size` - 1 characters), blocking until
/// it is complete. Returns false, with the login cleared and the line to be dropped, when the
/// terminal hung up since the previous line: whoever types now may be someone else, so the shell
/// returns to the top, where a login is asked for again. Console task only.
bool dbg_shell_gets(char *line, size_t size);

/// Prints the title and the bytes, 16 to a line.
void dbg_hex_dump(const char *title, const void *data, size_t length);

/// Prints the message, cut to 103 characters, behind its file and line.
[[gnu::format(printf, 3, 4)]] void dbg_trace(const char *file, int line, const char *format, ...);
inline void dbg_trace_null(const char *, int, ...) {}

/// The console A/V menu's debug level ("c debug"), which the video and live A/V traces read: 0 at
/// start; traces of video events print above 1.
extern int32_t wex_xp_debug;

/// One trace switch for each module; 0 until start-up loads it from the EEPROM. After that only the
/// console task changes it.
extern uint32_t dbg_switch_word;

constexpr uint32_t DBG_SWITCH_FLASH = 0x00000001;
constexpr uint32_t DBG_SWITCH_EEPROM = 0x00000002;
constexpr uint32_t DBG_SWITCH_TUNER = 0x00000008;
constexpr uint32_t DBG_SWITCH_USB = 0x00000020;
constexpr uint32_t DBG_SWITCH_PHONE = 0x00000040;
constexpr uint32_t DBG_SWITCH_CI = 0x00000080;
constexpr uint32_t DBG_SWITCH_TIMER = 0x00000100;
constexpr uint32_t DBG_SWITCH_PSI = 0x00000200;
constexpr uint32_t DBG_SWITCH_SCAN = 0x00000400;
constexpr uint32_t DBG_SWITCH_CH = 0x00000800;
constexpr uint32_t DBG_SWITCH_DB = 0x00001000;
constexpr uint32_t DBG_SWITCH_POPUP = 0x00002000;
constexpr uint32_t DBG_SWITCH_OSD = 0x00004000;
constexpr uint32_t DBG_SWITCH_DEMUX = 0x00008000;
constexpr uint32_t DBG_SWITCH_IPCOM = 0x00010000;
constexpr uint32_t DBG_SWITCH_KEY = 0x00040000;
constexpr uint32_t DBG_SWITCH_FRONT = 0x00080000;
constexpr uint32_t DBG_SWITCH_PS2 = 0x00100000;
constexpr uint32_t DBG_SWITCH_IRKEYBOARD = 0x00200000;
constexpr uint32_t DBG_SWITCH_MEM = 0x00400000;
constexpr uint32_t DBG_SWITCH_POWER = 0x00800000;
constexpr uint32_t DBG_SWITCH_CMOS = 0x20000000;
constexpr uint32_t DBG_SWITCH_RECOVERY = 0x40000000;
constexpr uint32_t DBG_SWITCH_ERROR = 0x80000000;
constexpr uint32_t DBG_SWITCH_ALL = 0xFFFFFFFF;
