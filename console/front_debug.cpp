// The console's key injection and its front-panel test commands.
#include "console/front_debug.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "drv/common/msg/msg.h"
#include "drv/minta/front/front.h"
#include "drv/minta/front/front_key.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint8_t NO_KEY = 255;

struct key_name {
    const char *name;
    uint8_t code;
    /// Characters compared; 0 for the name's own length, one more than that for the whole text.
    size_t compared = 0;
};

/// Searched in this order, so a text that begins with a digit is that digit ("10" is key 1).
constexpr key_name KEY_NAMES[] = {
    {"down", 13},     {"up", 12},       {"chup", 26},       {"chdn", 27},  {"left", 10},
    {"right", 11},    {"1", 1},         {"2", 2},           {"3", 3},      {"4", 4},
    {"5", 5},         {"6", 6},         {"7", 7},           {"8", 8},      {"9", 9},
    {"0", 0},         {"ok", 15},       {"menu", 16},       {"amode", 23}, {"vmode", 54},
    {"fav", 22},      {"sat", 33},      {"guide", 24},      {"radio", 20}, {"exit", 28},
    {"mute", 14},     {"mup", 17},      {"mdw", 18},        {"view", 39},  {"red", 45},
    {"green", 46},    {"yellow", 47},   {"blue", 32},       {"white", 48}, {"rew", 69},
    {"dvr", 79},      {"play", 65},     {"stop", 64},       {"ff", 70},    {"fs", 74, 3},
    {"rs", 75},       {"pause", 66},    {"tshift", 104, 5}, {"rec", 73},   {"pageup", 41},
    {"pagedown", 40}, {"subtitle", 38}, {"ttxt", 53},       {"info", 25},  {"question", 51},
    {"option", 51},   {"call", 44},     {"mosaic", 57},     {"zoom", 58},  {"all", 56},
    {"progup", 43},   {"progdn", 42},   {"repall", 67},     {"fj", 72},    {"rj", 71},
    {"repab", 48},
};
static_assert(std::size(KEY_NAMES) == 61);

// ---- The front-panel commands

constexpr uint8_t TEST_HOUR = 17;
constexpr uint8_t TEST_MINUTE = 25;
constexpr uint32_t TEST_ALARM_MINUTES = 2;
constexpr uint8_t LAST_HOUR = 23;
constexpr uint8_t LAST_MINUTE = 59;
constexpr uint8_t CLOCK_NOT_SET = 255;

void show_direct_text()
{
    kernel::printf("direct data\r\n");
    drv_front_send_display("data");
}

void rotate()
{
    drv_front_send_rotate();
}

void prepower_on()
{
    drv_front_send_ac_prepower_state(1);
}

void prepower_off()
{
    drv_front_send_ac_prepower_state(0);
}

void power_off()
{
    drv_front_send_power_off();
}

void power_restart()
{
    drv_front_send_ac_power_restart();
}

void report_power_restart()
{
    kernel::printf(" Power Restart \n");
}

void set_test_time()
{
    drv_front_send_full_time_set(0, 0, 0, TEST_HOUR, TEST_MINUTE, 0);
}

void acknowledge()
{
    drv_front_send_ack();
}

void ask_minute()
{
    drv_front_send_min_time_req();
}

void ask_full_time()
{
    drv_front_send_full_time_req();
}

void set_test_alarm()
{
    drv_front_send_set_alarm_time(TEST_ALARM_MINUTES, FRONT_ALARM_POWER_OFF);
}

void clear_alarm()
{
    drv_front_send_clear_alarm_time();
}

void run_all()
{
    rotate();
    set_test_time();
    ask_minute();
    ask_full_time();
    set_test_alarm();
    power_off();
}

void set_day(const char *word)
{
    int weekday, language;
    if (std::sscanf(word + 3, "%d %d", &weekday, &language) < 2) {
        kernel::printf("Incorrect number of arguments was specified\r\n");
        kernel::printf("Usage: day <day><lang>  ie. day 7 3\n");
        return;
    }
    drv_front_send_date(static_cast<uint8_t>(weekday), static_cast<uint8_t>(language));
}

/// Puts the front clock one minute before midnight of its day, so that the date change shows.
void change_date()
{
    kernel::printf("date cahnge test\n");
    uint8_t year, month, day, hour, minute, weekday;
    if (drv_front_get_time(&year, &month, &day, &hour, &minute, &weekday) == CLOCK_NOT_SET) {
        kernel::printf("!!Time is not set yet\n");
        return;
    }
    kernel::printf("%dy, %dm, %dd   %dh,%dm,%ds\n", year, month, day, LAST_HOUR, LAST_MINUTE, 0);
    drv_front_send_full_time_set(year, month, day, LAST_HOUR, LAST_MINUTE, 0);
}

struct front_command {
    const char *word;
    size_t compared;
    void (*action)(const char *word);
};

template <void (*function)()>
void plain(const char *)
{
    function();
}

constexpr front_command FRONT_COMMANDS[] = {
    {"direct1", 7, plain<show_direct_text>},
    {"rotate", 6, plain<rotate>},
    {"ac_pwron", 8, plain<prepower_on>},
    {"ac_pwroff", 9, plain<prepower_off>},
    {"off", 3, plain<power_off>},
    {"restart", 7, plain<power_restart>},
    {"pwr_reset", 9, plain<report_power_restart>},
    {"time", 4, plain<set_test_time>},
    {"ack", 4, plain<acknowledge>}, // the whole text
    {"min_req", 7, plain<ask_minute>},
    {"full_req", 8, plain<ask_full_time>},
    {"alarmon", 7, plain<set_test_alarm>},
    {"alarmoff", 8, plain<clear_alarm>},
    {"auto", 4, plain<run_all>},
    {"day", 3, set_day},
    {"dchange", 7, plain<change_date>},
};

} // namespace

uint8_t dbg_key_lookup(const char *name)
{
    for (const key_name &key : KEY_NAMES) {
        const size_t compared = key.compared ? key.compared : std::strlen(key.name);
        if (std::strncmp(name, key.name, compared) == 0)
            return key.code;
    }
    kernel::printf("Not exist key\n");
    return NO_KEY;
}

int dbg_key_send(const char *name)
{
    const uint8_t key = dbg_key_lookup(name);
    if (key == NO_KEY)
        return -1;
    return zel_send_msg_to_ui_manager(MSG_UI_KEY, key, 0, 0, 0, OS_WAIT_FOREVER);
}

int front_debug_menu(const char *word)
{
    for (const front_command &command : FRONT_COMMANDS) {
        if (std::strncmp(word, command.word, command.compared) == 0) {
            command.action(word);
            break;
        }
    }
    return 0;
}
