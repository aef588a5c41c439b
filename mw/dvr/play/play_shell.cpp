// The play test shell "PLAY>": steps a rewind by hand and keeps three rewind test parameters.
#include <cstdio>
#include <cstring>

#include "drv/minta/sys/dbg.h"
#include "mw/dvr/play/play.h"
#include "platform/kernel/kernel.h"

uint8_t rew_step_mode;
uint8_t rew_step_count;

namespace
{

constexpr size_t LINE_BYTES = 128;

struct play_shell_parameters {
    uint8_t rewind_block_size;
    uint32_t fast_rewind_speed;
    uint32_t slow_rewind_speed;
};

play_shell_parameters parameters;

/// Reads the number after the keyword's `skip` characters; prints the usage lines when there is
/// none.
bool number_after(const char *line, size_t skip, const char *usage, int *value)
{
    if (std::strlen(line) >= skip && std::sscanf(line + skip, "%d", value) == 1)
        return true;
    kernel::printf("Incorrect number of arguments was specified\n\r");
    kernel::printf("%s", usage);
    return false;
}

} // namespace

void play_step_shell()
{
    char line[LINE_BYTES];
    for (;;) {
        kernel::printf("PLAY>");
        if (!dbg_shell_gets(line, sizeof line))
            return;
        if (line[0] == '\0')
            continue;
        int value = 0;
        if (std::strncmp(line, "exit", 4) == 0) {
            return;
        } else if (std::strncmp(line, "rewstep", 7) == 0) {
            rew_step_mode = rew_step_mode ? 0 : 1;
            kernel::printf(rew_step_mode ? "rewind step control on\n"
                                         : "rewind step control off\n");
        } else if (std::strncmp(line, "next", 4) == 0) {
            if (!number_after(line, 4, "Usage: next <n step>, ex) next 1 \n\r", &value))
                continue;
            if (!rew_step_mode) {
                kernel::printf("ERROR: rewind step control is not on\n");
                continue;
            }
            rew_step_count = static_cast<uint8_t>(value);
            kernel::printf("rew go %d step\n", value);
        } else if (std::strncmp(line, "rewsize", 7) == 0) {
            if (!number_after(line, 7, "Usage: rewsize <packet num>, ex) rewsize 30 \n\r", &value))
                continue;
            parameters.rewind_block_size = static_cast<uint8_t>(value);
            kernel::printf("rewind block size = %d (= %d X (1+65) sectors)\n", value, value);
        } else if (std::strncmp(line, "fspeed", 6) == 0) {
            if (!number_after(line, 6, "Usage: speed <value>, ex) fspeed 20000 \n\r", &value))
                continue;
            parameters.fast_rewind_speed = static_cast<uint32_t>(value);
            kernel::printf("fast rew speed parameter = %d\n", value);
        } else if (std::strncmp(line, "sspeed", 6) == 0) {
            if (!number_after(line, 6, "Usage: speed <value>, ex) sspeed 20000 \n\r", &value))
                continue;
            parameters.slow_rewind_speed = static_cast<uint32_t>(value);
            kernel::printf("slow rew speed parameter = %d\n", value);
        } else if (std::strcmp(line, "h") == 0 || std::strncmp(line, "help", 4) == 0) {
            kernel::printf("exit/rewstep/next/rewsize \n");
        } else {
            kernel::printf("unknow command\r\n");
        }
    }
}
