// The play test shell "PLAY>": steps a rewind by hand and keeps three rewind test parameters.
#include <cstdio>
#include <cstring>

#include "drv/common/util/cmd_text.h"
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

/// Reads the number in the text after a word; prints the usage lines when there is none.
bool number_after(const char *rest, const char *usage, int *value)
{
    if (std::sscanf(rest, "%d", value) == 1)
        return true;
    kernel::printf("Incorrect number of arguments was specified\n\r");
    kernel::printf("%s", usage);
    return false;
}

void toggle_step_mode(const char *)
{
    rew_step_mode = rew_step_mode ? 0 : 1;
    kernel::printf(rew_step_mode ? "rewind step control on\n" : "rewind step control off\n");
}

void next_step(const char *rest)
{
    int value = 0;
    if (!number_after(rest, "Usage: next <n step>, ex) next 1 \n\r", &value))
        return;
    if (!rew_step_mode) {
        kernel::printf("ERROR: rewind step control is not on\n");
        return;
    }
    rew_step_count = static_cast<uint8_t>(value);
    kernel::printf("rew go %d step\n", value);
}

void rewind_size(const char *rest)
{
    int value = 0;
    if (!number_after(rest, "Usage: rewsize <packet num>, ex) rewsize 30 \n\r", &value))
        return;
    parameters.rewind_block_size = static_cast<uint8_t>(value);
    kernel::printf("rewind block size = %d (= %d X (1+65) sectors)\n", value, value);
}

/// A rewind speed parameter ("fast" or "slow") from the number after the word.
void set_speed(const char *rest, const char *usage, const char *kind, uint32_t *speed)
{
    int value = 0;
    if (!number_after(rest, usage, &value))
        return;
    *speed = static_cast<uint32_t>(value);
    kernel::printf("%s rew speed parameter = %d\n", kind, value);
}

void fast_speed(const char *rest)
{
    set_speed(rest, "Usage: speed <value>, ex) fspeed 20000 \n\r", "fast",
              &parameters.fast_rewind_speed);
}

void slow_speed(const char *rest)
{
    set_speed(rest, "Usage: speed <value>, ex) sspeed 20000 \n\r", "slow",
              &parameters.slow_rewind_speed);
}

void help(const char *)
{
    kernel::printf("exit/rewstep/next/rewsize \n");
}

/// The first match wins; "h" is a whole line.
constexpr shell_word WORDS[] = {
    {"rewstep", 7, toggle_step_mode},
    {"next", 4, next_step},
    {"rewsize", 7, rewind_size},
    {"fspeed", 6, fast_speed},
    {"sspeed", 6, slow_speed},
    {"h", 2, help},
    {"help", 4, help},
};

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
        if (std::strncmp(line, "exit", 4) == 0)
            return;
        if (!shell_run_word(WORDS, line))
            kernel::printf("unknow command\r\n");
    }
}
