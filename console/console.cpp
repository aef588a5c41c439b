// The console's loop, and the words that work without a login.
#include "console/console.h"

#include "console/commands.h"
#include "console/login.h"
#include "drv/common/util/cmd_text.h"
#include "drv/minta/sys/dbg.h"
#include "drv/minta/uart/uart.h"
#include "mw/db/defaults.h"
#include "platform/kernel/kernel.h"

void (*console_load_test_channels)() = db_make_cable_test_db;
void (*console_login_ended)(int accepted) = nullptr;

static void handle_line(const char *line)
{
    // The factory's test word needs no login, and its line then goes on like any other.
    if (starts_with(line, "c_test_c")) {
        kernel::printf("\n Load Tuner Test Channel");
        console_load_test_channels();
    }

    if (starts_with(line, "login")) {
        const int accepted = dbg_login() && !uart0_carrier_dropped();
        if (accepted)
            dbg_login_set(1);
        if (console_login_ended)
            console_login_ended(accepted);
    } else if (starts_with(line, "logout")) {
        dbg_login_set(0);
        kernel::printf("logout success\n");
    } else if (dbg_login_get()) {
        dbg_run_command(line);
    }
}

void debug_console_loop()
{
    char line[CONSOLE_LINE_SIZE];
    while (uart0_owner != UART0_OWNER_DOWNLOAD) {
        kernel::printf(">");
        kernel::gets(line, sizeof line);
        // A terminal that hung up ends its session. A serial line without carrier detect never
        // does this; a terminal server does, as the TCP console of the simulator.
        if (uart0_carrier_dropped())
            dbg_login_set(0);
        if (line[0] != '\0')
            handle_line(line);
    }
}
