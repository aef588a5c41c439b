// The console's command chain: which word runs what.
#include "console/commands.h"

#include <cstdlib>
#include <type_traits>

#include "console/audio_menu.h"
#include "console/ch_menu.h"
#include "console/chan_change_menu.h"
#include "console/cmd_table.h"
#include "console/debug_switch.h"
#include "console/denc_menu.h"
#include "console/eeprom_menu.h"
#include "console/flash_menu.h"
#include "console/front_debug.h"
#include "console/gpio_reg.h"
#include "console/hdd_shell.h"
#include "console/help.h"
#include "console/i2c_menu.h"
#include "console/mem_menu.h"
#include "console/osd_menu.h"
#include "console/repeat_key.h"
#include "console/transport_menu.h"
#include "console/ttx_menu.h"
#include "console/uic_menu.h"
#include "console/version.h"
#include "console/video_menu.h"
#include "drv/common/os/os.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/common/util/cmd_text.h"
#include "drv/minta/avsw/avsw.h"
#include "drv/minta/eeprom/eeprom.h"
#include "drv/minta/fifo/fifo.h"
#include "drv/minta/front/front.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/sys/sys.h"
#include "drv/minta/sys/timebase.h"
#include "mw/ci/ci_shell.h"
#include "mw/db/defaults.h"
#include "mw/db/eeprom_defaults.h"
#include "mw/db/ota_block.h"
#include "mw/db/shell.h"
#include "mw/db/storage.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/play/play.h"
#include "mw/ota/ota.h"
#include "mw/power/power_manager.h"
#include "mw/power/power_timer.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/si/si.h"
#include "mw/teletext/ttxt_state.h"
#include "mw/time/time_manager.h"
#include "mw/tuner/tuner.h"
#include "mw/usb/usb_debug.h"
#include "ui/media/mp3_test_menu.h"
#include "ui/vela/vela_screen.h"

console_command_ops console_calls = {
    AK4702_Test,
    front_debug_cmd,
    db_shell,
    gpio_test_cmd,
    fifo_test_cmd,
    app_timer_test_cmd,
    drv_front_send_version_req,
    time_manager_debug,
    pwr_debug_shell,
    pwrtmr_debug_shell,
    os_mem_report,
    os_task_report,
    os_task_summary,
    os_msgq_report,
    os_sem_report,
    os_delay,
    sys_delay_ms,
    sys_reboot,
    eeprom_save_debug_flags,
    settings_clear_eeprom,
    ota_set_command_flag,
    ota_set_jump_flag,
    ota_version_clear,
    db_make_default_db,
    db_load_system_data,
    get_cur_ch_index,
    db_init_channel_list_view,
};

namespace
{

constexpr int RESTART_DELAY_MS = 500;
constexpr int TEST_WAIT_MS = 10'000;
constexpr uint8_t OTA_FORCE_START = 0x55;
constexpr uint8_t SAVE_TO_FLASH = 1;

// ---- The commands that are no more than a few calls

void do_nothing() {}

void clean_eeprom()
{
    console_calls.clear_eeprom();
    console_calls.sleep(RESTART_DELAY_MS);
    console_calls.reboot();
}

void set_cable_mode(const char *argument)
{
    char *end;
    const long mode = std::strtol(argument, &end, 10);
    if (end == argument)
        kernel::printf(" Error..\n");
    else if (mode == 0)
        gpio_set_cable_mode0();
    else if (mode == 1)
        gpio_set_cable_mode1();
}

void change_debug_switch(const char *argument)
{
    if (dbg_switch_command(argument) == 0)
        console_calls.save_debug_flags();
}

void force_ota_start()
{
    kernel::printf("ota force start\n");
    console_calls.ota_command_flag(OTA_FORCE_START);
    console_calls.ota_jump_flag(0);
    console_calls.reboot();
}

void clear_ota_version()
{
    kernel::printf("version cleared\n");
    console_calls.ota_version_clear();
}

void restore_factory_data()
{
    console_calls.make_default_db(SAVE_TO_FLASH);
    console_calls.load_system_data();
    console_calls.init_channel_list_view(console_calls.current_channel());
}

/// The OSD's colour boxes from that index on.
template <int first>
void show_test_palette()
{
    Vela_GR_Test_Palette(first);
}

void test_sleep()
{
    console_calls.sleep(TEST_WAIT_MS);
    kernel::printf("ok");
}

void test_busy_wait()
{
    console_calls.busy_wait(TEST_WAIT_MS);
    kernel::printf("ok");
}

// ---- The chain

/// Makes a row's action of any function, with or without the argument text and a result.
template <auto function>
void call([[maybe_unused]] const char *argument)
{
    if constexpr (std::is_invocable_v<decltype(function), const char *>)
        function(argument);
    else
        function();
}

/// The same for a function of console_calls.
template <auto member>
void call_out([[maybe_unused]] const char *argument)
{
    const auto function = console_calls.*member;
    if constexpr (std::is_invocable_v<decltype(function), const char *>)
        function(argument);
    else
        function();
}

enum class word_rule {
    Usual,     ///< the line begins with the word; the argument starts after blanks and tabs
    WholeLine, ///< the line is the word
    KeepTabs,  ///< as usual, but only blanks are skipped
};

struct command {
    const char *word;
    void (*action)(const char *argument);
    word_rule rule = word_rule::Usual;
};

/// The action of a word whose subsystem or menu is not in this image. Its line is unknown, and the
/// row keeps it from a shorter word further down.
constexpr std::nullptr_t ABSENT = nullptr;

/// The first match wins, so a word must stand before any word that it begins with.
constexpr command WORDS[] = {
    {"h", call<dbg_print_help>, word_rule::WholeLine},
    {"help", call<dbg_print_help>},
    {"clean_e2p", call<clean_eeprom>},
    {"cable", call<set_cable_mode>},
    {"epg", call<do_nothing>},
    {"reset", call_out<&console_command_ops::reboot>},
    {"com_pc", call_out<&console_command_ops::reboot>},
    {"ak", call_out<&console_command_ops::switch_test>},
    {"sim", call<do_nothing>},
    {"pid", call<si_show_cur_tp_info>},
    {"debug", call<change_debug_switch>},
    {"dbg", call<si_clear_trace_buffer>},
    {"color1", call<show_test_palette<0>>},
    {"color2", call<show_test_palette<100>>},
    {"color3", call<show_test_palette<200>>},
    {"outcolor", call<Vela_GR_Test_Delete>},
    {"exitcolor", call<Vela_GR_Test_Delete>},
    {"eeprom", call<dbg_eeprom_menu>},
    {"otaclear", call<clear_ota_version>},
    {"otastart", call<force_ota_start>},
    {"flash", call<dbg_flash_menu>},
    {"tuner", call<drv_tmgr_debug_command>},
    {"front", call_out<&console_command_ops::front_debug>},
    {"fver", call_out<&console_command_ops::front_version>},
    {"ci", call<mu_ci_test>},
    {"db", call_out<&console_command_ops::db_shell>},
    {"factory", call<restore_factory_data>},
    {"ch", call<dbg_ch_menu>},
    {"play", call<play_step_shell>},
    {"timer", call_out<&console_command_ops::timer_test>},
    {"tmm", call_out<&console_command_ops::time_debug>},
    {"demo", call<do_nothing>},
    {"mp3h", call<mp3h_command_stub>},
    {"mp2", call<mp2_test_menu>},
    {"mp3", call<mp3_test_menu>},
    {"i2c", call<i2c_debug_menu>},
    {"uic", call<uic_debug_menu>},
    {"gpio", call_out<&console_command_ops::gpio_test>},
    {"osd", call<osd_debug_menu>},
    {"ide", call<do_nothing>},
    {"trace", call<do_nothing>},
    {"pwr", call_out<&console_command_ops::power_debug>},
    {"ptmr", call_out<&console_command_ops::power_timer_debug>},
    {"record", call<record_shell>},
    {"rectmr", call<do_nothing>},
    {"usb", call<usb_debug_menu>},
    {"fifo", call_out<&console_command_ops::fifo_test>},
    {"dvr", call<dvr_test_shell>},
    {"rec", call<rec_timer_shell>},
    {"hdd", call<dbg_hdd_shell>},
    {"fs", call<do_nothing>},
    {"otz", call<osd_ttxt_dump_state>},
    {"krepeat", call<repeat_key_test_shell>},
    {"model", call<dbg_print_version>},
    {"mem", call_out<&console_command_ops::memory_report>},
    {"tid", call_out<&console_command_ops::task_report>},
    {"ti", call_out<&console_command_ops::task_summary>},
    {"msg", call_out<&console_command_ops::queue_report>},
    {"sem", call_out<&console_command_ops::semaphore_report>},
    {"sleep 10000", call<test_sleep>},
    {"delay 10000", call<test_busy_wait>},
    {"bootprint", call<dbg_boot_header_print>},
    {"bootchange", call<dbg_boot_header_change>},
};

/// Each takes every line with its first letter that no word has matched.
constexpr command LETTER_MENUS[] = {
    {"a", call<audio_debug_menu>},                    // audio
    {"d", call<denc_debug_menu>},                     // video encoders
    {"g", call<gpio_reg_cmd>},                        // GPIO registers
    {"x", call<transport_debug_menu>},                // transport
    {"v", call<video_debug_menu>},                    // video
    {"c", call<chan_change_debug_menu>},              // A/V tests
    {"t", call<ttx_debug_menu>, word_rule::KeepTabs}, // teletext
    {"m", call<mem_debug_menu>},                      // memory
    {"k", call<dbg_key_send>},                        // key injection
};

/// The line's argument text when it matches the word, else null.
const char *match(const char *line, const char *word, word_rule rule = word_rule::Usual)
{
    if (!starts_with(line, word))
        return nullptr;
    const char *rest = line + std::strlen(word);
    if (rule == word_rule::WholeLine && *rest != '\0')
        return nullptr;
    return rule == word_rule::KeepTabs ? rest + std::strspn(rest, " ") : skip_blanks(rest);
}

void report_unknown(const char *line)
{
    kernel::printf("Unknown Command: %s\n", line);
}

// Each of these two returns false when none of its rows matches.

bool run_fixed(std::span<const command> rows, const char *line)
{
    for (const command &row : rows) {
        if (const char *argument = match(line, row.word, row.rule)) {
            if (row.action == ABSENT)
                report_unknown(line);
            else
                row.action(argument);
            return true;
        }
    }
    return false;
}

bool run_registered(const char *line)
{
    for (const dbg_cmd_entry &row : dbg_cmd_rows()) {
        if (const char *argument = match(line, row.name)) {
            row.handler(argument);
            return true;
        }
    }
    return false;
}

} // namespace

void dbg_run_command(const char *line)
{
    if (!run_fixed(WORDS, line) && !run_registered(line) && !run_fixed(LETTER_MENUS, line))
        report_unknown(line);
}
