// The console's login flag, the debug prints that honour it, and the debug switches.
#include "drv/minta/sys/dbg.h"

#include <cstdio>

#include "drv/minta/uart/uart.h"
#include "platform/kernel/kernel.h"

// Keeps the console's login flag and lets it gate the debug prints: while it is 0, both printing
// functions return before any output. Reading a sub-shell line clears the flag if the carrier
// dropped, which silences those prints as well.
uint32_t dbg_switch_word;
int32_t wex_xp_debug = 0;

static uint32_t login_flag;

uint32_t dbg_login_get()
{
    return login_flag;
}

void dbg_login_set(uint32_t value)
{
    login_flag = value;
}

bool dbg_shell_gets(char *line, size_t size)
{
    kernel::gets(line, size);
    // Asked after the blocking read, so that a hang-up during the wait also counts.
    if (!uart0_carrier_dropped())
        return true;
    login_flag = 0;
    line[0] = '\0';
    return false;
}

void dbg_hex_dump(const char *title, const void *data, size_t length)
{
    if (!login_flag)
        return;
    kernel::printf("%s:\n", title);
    for (size_t i = 0; i < length; ++i) {
        // Breaks the row before bytes 16, 32 and so on; exactly 16 bytes therefore leave no empty
        // row.
        if (i > 0 && i % 16 == 0)
            kernel::printf("\n");
        kernel::printf(" %02x", static_cast<const uint8_t *>(data)[i]);
    }
    kernel::printf("\n");
}

void dbg_trace(const char *file, int line, const char *format, ...)
{
    if (!login_flag)
        return;
    char text[104];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    kernel::printf("%s: %d line: %s", file, line, text);
}
