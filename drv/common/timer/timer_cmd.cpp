// The console command "timer": lists the software timers and exercises two test timers.
#include "drv/common/timer/timer_drv.h"

#include "drv/common/util/cmd_text.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint32_t TEST_PERIOD_MS = 1000;

constexpr char HELP[] = "-- Application Timer test command ---------------------------------- \r\n"
                        "show     ---  show application timer list                            \r\n"
                        "create_p ---  create periodic timer                                  \r\n"
                        "create_o ---  create one-shot timer                                  \r\n"
                        "start_p  ---  start periodic timer                                   \r\n"
                        "start_o  ---  start one-shot timer                                   \r\n"
                        "stop_p   ---  stop periodic timer                                    \r\n"
                        "stop_o   ---  stop one-shot timer                                    \r\n"
                        "delete_p ---  delete periodic timer                                  \r\n"
                        "delete_o ---  delete one-shottimer                                   \r\n"
                        "-------------------------------------------------------------------- \r\n";

void test_periodic_timer_callback()
{
    kernel::printf("-");
}

void test_oneshot_timer_callback()
{
    kernel::printf(".");
}

struct test_timer {
    char letter; ///< ends the keywords that act on this timer
    int one_shot;
    timer_callback callback;
    const char *name;
    timer_handle handle;
};

test_timer test_timers[] = {
    {'p', TIMER_PERIODIC, test_periodic_timer_callback, "test_periodic_timer_callback", 0},
    {'o', TIMER_ONE_SHOT, test_oneshot_timer_callback, "test_oneshot_timer_callback", 0},
};

struct test_action {
    const char *stem; ///< the keyword without the timer's letter
    const char *label;
    int (*run)(test_timer &timer);
};

constexpr test_action ACTIONS[] = {
    {"create_", "Create",
     [](test_timer &t) { return os_timer_create(&t.handle, t.one_shot, t.callback, t.name); }},
    {"start_", "Start", [](test_timer &t) { return os_timer_start(t.handle, TEST_PERIOD_MS); }},
    {"stop_", "Stop", [](test_timer &t) { return os_timer_stop(t.handle); }},
    {"delete_", "Delete", [](test_timer &t) { return os_timer_delete(&t.handle); }},
};

/// False when the argument names no action on a test timer.
bool run_test_action(const char *argument)
{
    for (const test_action &action : ACTIONS) {
        if (!starts_with(argument, action.stem))
            continue;
        for (test_timer &timer : test_timers) {
            if (argument[std::strlen(action.stem)] == timer.letter) {
                const int result = action.run(timer);
                kernel::printf("Timer %s %s \r\n", action.label, result == 0 ? "Success" : "Fail");
                return true;
            }
        }
    }
    return false;
}

} // namespace

void app_timer_test_cmd(const char *argument)
{
    if (asks_for_help(argument))
        kernel::printf("%s", HELP);
    else if (starts_with(argument, "show"))
        show_timer_list();
    else if (!run_test_action(argument))
        kernel::printf("Unknown command, Type <timer help> \r\n");
}
