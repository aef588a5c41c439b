// The console's repeat-key test: the key list, its shell and the timer that posts the keys.
#include "console/repeat_key.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console_line.h"
#include "console/front_debug.h"
#include "drv/common/msg/msg.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/common/util/cmd_text.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/gpt/gpt.h"
#include "drv/minta/sys/dbg.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint8_t NO_KEY = 255;
constexpr uint32_t POWER_ON_PERIOD_MS = 3000;
constexpr uint32_t RESET_PERIOD_MS = 1000;
constexpr int LIST_SLOTS = REPEAT_KEY_MAX + 1;
constexpr uint32_t MS_PER_HOUR = 3'600'000;

/// The test is running while it holds a timer, that is while `timer` is not NO_TIMER.
constexpr timer_handle NO_TIMER = 0xFFFFFFFF;

struct repeat_key_state_t {
    uint8_t repeat_key_mode = KEY_REPEAT_SEQ;
    uint8_t count = 0;
    uint8_t position = 0;
    uint32_t period_ms = POWER_ON_PERIOD_MS;
    timer_handle timer = NO_TIMER;
    uint32_t elapsed_ms = 0;
    uint8_t print = 0;
    uint8_t keys[LIST_SLOTS] = {};
    uint32_t last_tick = 0;
    /// Set by a key that the full queue refused, cleared by one that went in; so a run of dropped
    /// keys prints one line.
    bool dropping = false;
};

repeat_key_state_t repeat_key_state;

void clear_keys()
{
    repeat_key_state.count = 0;
    repeat_key_state.position = 0;
    std::memset(repeat_key_state.keys, NO_KEY, sizeof repeat_key_state.keys);
}

/// The timer may run at interrupt level and must not hold up the other timers, so it does not wait
/// for room, and it posts without the sender's own line for each failed send.
void post_key(uint8_t key)
{
    const manager_msg message = {MSG_UI_KEY, key, 0, 0, 0, 0};
    if (os_send_msg(OsdRequestQueue, &message, sizeof message, OS_NO_WAIT, 0) == 0) {
        repeat_key_state.dropping = false;
    } else if (!repeat_key_state.dropping) {
        repeat_key_state.dropping = true;
        kernel::printf("repeat key 0x%02X dropped: the UI queue is full\n", key);
    }
}

void print_help()
{
    kernel::printf("\nKey repeat action test ====================\n");
    kernel::printf("mode  - one/once/seq/rand action mode\n");
    kernel::printf("start - start repeat key test\n");
    kernel::printf("stop  - stop repeat key test\n");
    kernel::printf("reset - reset key value\n");
    kernel::printf("time  - time setting (in millisec)\n");
    kernel::printf("view  - view current setting\n");
    kernel::printf("reset - reset all value to default\n");
    kernel::printf("keyreset - all key value delete\n");
    kernel::printf("cntreset - key count reset\n");
}

void set_time(const char *line)
{
    // The number is read from offset 5, where a line of "time" alone has its terminator.
    int ms;
    if (std::strlen(line) >= 5 && std::sscanf(line + 5, "%d", &ms) == 1) {
        kernel::printf("periodic : %d\n", ms);
        repeat_key_set_period(static_cast<uint32_t>(ms));
    } else {
        kernel::printf("timeout value ???\n");
    }
}

/// Runs the line as a shell word; false for "return" and "quit".
bool run_line(const char *line)
{
    if (starts_with(line, "help"))
        print_help();
    else if (starts_with(line, "return") || starts_with(line, "quit"))
        return false;
    else if (starts_with(line, "mode"))
        repeat_key_set_mode(skip_blanks(line + 4));
    else if (starts_with(line, "start"))
        repeat_key_test_start();
    else if (starts_with(line, "stop"))
        repeat_key_test_stop();
    else if (starts_with(line, "time"))
        set_time(line);
    else if (starts_with(line, "reset"))
        repeat_key_reset();
    else if (starts_with(line, "keyreset"))
        repeat_key_keyreset();
    else if (starts_with(line, "cntreset"))
        repeat_key_cntreset();
    else if (starts_with(line, "view"))
        repeat_key_view();
    else if (starts_with(line, "debug"))
        repeat_key_state.print ^= 1;
    else
        repeat_key_add(line);
    return true;
}

} // namespace

int repeat_key_test_shell()
{
    repeat_key_add("down");
    char line[CONSOLE_LINE_SIZE];
    for (;;) {
        kernel::printf("key> ");
        // A terminal that hung up leaves the shell; the next user starts logged out at the top.
        if (!dbg_shell_gets(line, sizeof line))
            return 0;
        kernel::printf("\r\n");
        if (!run_line(line))
            return 0;
    }
}

void repeat_key_add(const char *name)
{
    const uint8_t key = dbg_key_lookup(name);
    if (key == NO_KEY)
        return;
    if (repeat_key_state.count >= REPEAT_KEY_MAX) {
        kernel::printf("repeat key test buffer is full\n");
        return;
    }
    repeat_key_state.keys[repeat_key_state.count++] = key;
}

void repeat_key_set_mode(const char *word)
{
    static constexpr struct {
        const char *word;
        repeat_key_mode_t mode;
        const char *line;
    } MODES[] = {
        {"one", KEY_REPEAT_ONE, "mode is KEY_REPEAT_ONE\n"},
        {"once", KEY_REPEAT_ONCE, "mode is KEY_REPEAT_ONCE\n"},
        {"seq", KEY_REPEAT_SEQ, "mode is KEY_REPEAT_SEQ\n"},
        {"rand", KEY_REPEAT_RAND, "mode is KEY_REPEAT_RAND\n"},
    };
    for (const auto &mode : MODES) {
        if (starts_with(word, mode.word)) {
            repeat_key_state.repeat_key_mode = mode.mode;
            kernel::printf("%s", mode.line);
            return;
        }
    }
    kernel::printf("Wrong mode\n");
}

void repeat_key_view()
{
    static const char *const MODE_LINES[] = {
        "repeat_key_mode = KEY_REPEAT_ONE_KEY\n",
        "repeat_key_mode = KEY_REPEAT_ONCE\n",
        "repeat_key_mode = KEY_REPEAT_SEQ\n",
        "repeat_key_mode = KEY_REPEAT_RAND\n",
    };
    kernel::printf("%s", MODE_LINES[repeat_key_state.repeat_key_mode]);
    kernel::printf("number of repeat key = %d\n", repeat_key_state.count);
    kernel::printf("timeover period = %d\n", static_cast<int>(repeat_key_state.period_ms));
    kernel::printf("key value = [");
    for (int i = 0; i < repeat_key_state.count; ++i)
        kernel::printf("0x%02x ", repeat_key_state.keys[i]);
    kernel::printf("]\n");
}

void repeat_key_reset()
{
    repeat_key_state.repeat_key_mode = KEY_REPEAT_SEQ;
    repeat_key_state.period_ms = RESET_PERIOD_MS;
    clear_keys();
}

void repeat_key_keyreset()
{
    clear_keys();
}

void repeat_key_cntreset()
{
    repeat_key_state.position = 0;
}

void repeat_key_set_period(uint32_t ms)
{
    repeat_key_state.period_ms = ms;
}

void repeat_key_test_start()
{
    if (repeat_key_state.repeat_key_mode == KEY_REPEAT_ONCE)
        repeat_key_state.position = 0;
    if (repeat_key_state.timer != NO_TIMER) {
        kernel::printf("timer is running !!!\n");
        return;
    }
    // A failed creation leaves the handle at 0: the test then counts as running, without a usable
    // timer, until "stop".
    if (os_timer_create(&repeat_key_state.timer, TIMER_PERIODIC, repeat_key_test_timer_handler,
                        "repeat_key_test_timer_handler") != 0) {
        kernel::printf("repeat_key_test_timer_handler timer_create fail (%p)\r\n",
                       reinterpret_cast<void *>(repeat_key_test_timer_handler));
        return;
    }
    repeat_key_state.last_tick = gpt_read_timebase();
    os_timer_start(repeat_key_state.timer, repeat_key_state.period_ms);
}

void repeat_key_test_stop()
{
    kernel::printf("Key repeat test stop\n");
    os_timer_stop(repeat_key_state.timer);
    os_timer_delete(&repeat_key_state.timer);
    repeat_key_state.timer = NO_TIMER;
    repeat_key_state.elapsed_ms = 0;
}

void repeat_key_test_timer_handler()
{
    repeat_key_state_t &state = repeat_key_state;
    state.elapsed_ms += gpt_elapsed_ms(state.last_tick);
    state.last_tick = gpt_read_timebase();
    if (state.count == 0) {
        kernel::printf("key value is not specified!!!\n");
        return;
    }
    uint8_t key;
    switch (state.repeat_key_mode) {
    case KEY_REPEAT_ONE:
        key = state.keys[0];
        break;
    case KEY_REPEAT_ONCE:
        // A list made shorter since the position was taken starts again at its first key.
        if (state.position >= state.count)
            state.position = 0;
        key = state.keys[state.position++];
        if (state.position >= state.count)
            repeat_key_test_stop();
        break;
    case KEY_REPEAT_SEQ:
        if (state.position >= state.count)
            state.position = 0;
        key = state.keys[state.position++];
        if (state.position >= state.count)
            state.position = 0;
        break;
    default:
        key = state.keys[std::rand() % state.count];
        break;
    }
    if (state.print) {
        const uint32_t seconds = state.elapsed_ms / 1000;
        kernel::printf("\n\r $ Send Key 0x%02X [ %02d:%02d:%02d ]\n", key,
                       static_cast<int>(state.elapsed_ms / MS_PER_HOUR % 256),
                       static_cast<int>(seconds % 3600 / 60), static_cast<int>(seconds % 60));
    }
    post_key(key);
}
