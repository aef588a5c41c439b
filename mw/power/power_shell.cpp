// The command loop that the shells of the power manager and the power timer share.
#include "mw/power/power_shell.h"

#include <cstring>

#include "drv/common/util/cmd_text.h"
#include "drv/minta/sys/dbg.h"
#include "platform/kernel/kernel.h"

void power_shell_loop(const char *prompt, const char *help, bool (*run)(const char *line))
{
    for (;;) {
        char line[80];
        kernel::printf("%s", prompt);
        // A terminal that hung up leaves the shell; the next user starts logged out at the top.
        if (!dbg_shell_gets(line, sizeof line))
            return;
        kernel::printf("\r\n");

        if (starts_with(line, "exit"))
            return;
        if (std::strcmp(line, "h") == 0 || starts_with(line, "help"))
            kernel::printf("%s", help);
        else if (line[0] != '\0' && !run(line))
            kernel::printf("unknow command\r\n");
    }
}
