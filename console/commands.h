// The console's command chain.
#pragma once

#include <cstdint>

/// What the commands call in the other subsystems. The chain calls them through this table, which
/// a test may point elsewhere.
struct console_command_ops {
    int (*switch_test)(const char *text);
    int (*front_debug)(const char *word);
    int (*db_shell)(const char *text);
    int (*gpio_test)(const char *arguments);
    void (*fifo_test)(const char *arguments);
    void (*timer_test)(const char *argument);
    int (*front_version)();
    void (*time_debug)();
    void (*power_debug)();
    void (*power_timer_debug)();
    void (*memory_report)();
    void (*task_report)();
    void (*task_summary)();
    void (*queue_report)();
    void (*semaphore_report)();
    int (*sleep)(int ms);
    uint32_t (*busy_wait)(uint32_t ms);
    void (*reboot)();
    int (*save_debug_flags)();
    int (*clear_eeprom)();
    void (*ota_command_flag)(uint8_t value);
    void (*ota_jump_flag)(uint8_t value);
    void (*ota_version_clear)();
    int (*make_default_db)(uint8_t save);
    int (*load_system_data)();
    uint16_t (*current_channel)();
    void (*init_channel_list_view)(uint16_t channel);
};
extern console_command_ops console_calls;

/// Runs the first command that matches the line, or prints that the line is unknown. The caller
/// has checked the login. Returns when the command does, and some commands restart the receiver.
void dbg_run_command(const char *line);
