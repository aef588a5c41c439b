// The console's "db" command.
#include "mw/db/shell.h"

#include <cstdlib>
#include <optional>

#include "drv/common/util/cmd_text.h"
#include "mw/db/defaults.h"
#include "mw/db/dump.h"
#include "mw/db/fields.h"
#include "mw/db/save_mark.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/zapping.h"
#include "platform/kernel/kernel.h"

namespace
{

// Turns console text into one database call. db_shell() walks COMMANDS in order, takes the first
// word that the text begins with and hands its function the text behind that word. Functions
// without an argument are wrapped by plain(), which drops that text; those that take a number read
// it with parse_number(), which gives no value when it finds no digits, so 0 stays usable. Text
// that matches no word is printed back as an error, and the result is 0 on every path.
std::optional<int> parse_number(const char *text)
{
    char *end;
    const long number = std::strtol(text, &end, 10);
    return end == text ? std::nullopt : std::optional<int>(number);
}

void print_help()
{
    kernel::printf("db tp\n"
                   "db curtp\n"
                   "db read\n"
                   "db chinfo\n"
                   "db ch\n"
                   "db sat\n"
                   "db boot\n"
                   "db mode\n"
                   "db view\n"
                   "db save\n"
                   "db init *\n"
                   "db comp *\n"
                   "db copy **\n"
                   "*  Destroy current DB data\n"
                   "** Twin tuner model only\n");
}

// For "tp 0" the rest is " 0" and transponder 0 is shown. For "tp0" the 0 is taken for the
// separator, no digits remain and the whole list is shown.
void show_tps(const char *rest)
{
    // The number begins after one separator, whichever that is.
    if (const auto tp = parse_number(*rest != '\0' ? rest + 1 : rest))
        db_dump_tp(*tp);
    else
        db_dump_tps();
}

void rebuild_defaults()
{
    db_make_default_db(1);
    db_load_system_data();
    // The current channel is asked for after the reload, so the view follows the new defaults and
    // not the old index.
    db_init_channel_list_view(get_cur_ch_index());
}

void save_everything()
{
    // db_save_to_flash() opens and closes a save of its own, so the calls nest inside this pair,
    // which also spans the settings.
    db_save_begin();
    db_save_to_flash();
    settings_save_all();
    db_save_end();
}

void copy_tuner_channels(const char *rest)
{
    const auto mode = parse_number(rest);
    if (!mode) {
        kernel::printf("scanf error\n");
        return;
    }
    kernel::printf("tuner channel copy data = %d\n", *mode);
    db_copy_tuner_channels(*mode);
}

void show_hdd_idle_count()
{
    kernel::printf("[db] hdd_idle_count : %d\n", get_hdd_idle_count());
}

template <void (*action)()>
void plain(const char *)
{
    action();
}

/// The first word that begins the text wins, so "chinfo" stands before "ch".
constexpr struct {
    const char *word;
    void (*run)(const char *rest);
} COMMANDS[] = {
    {" ", plain<print_help>},
    {"help", plain<print_help>},
    {"tp", show_tps},
    {"curtp", [](const char *) {}},
    {"init", plain<rebuild_defaults>},
    {"read", plain<db_dump_summary>},
    {"chinfo", plain<db_dump_current_channel>},
    {"ch", plain<db_dump_channels>},
    {"sat", plain<db_dump_sats>},
    {"boot", plain<db_print_boot_string>},
    {"mode", plain<db_dump_display_modes>},
    {"save", plain<save_everything>},
    {"ota", plain<ota_dump_info>},
    {"copy", copy_tuner_channels},
    {"hdd", plain<db_dump_all>},
    {"view", plain<db_dump_list_view>},
    {"comp", plain<db_compress_and_save>},
    {"rdhddcnt", plain<show_hdd_idle_count>},
};

} // namespace

int db_shell(const char *text)
{
    // An empty text begins with none of the words, not even the blank one, so it is caught before
    // the search.
    if (*text == '\0') {
        print_help();
        return 0;
    }
    for (const auto &command : COMMANDS) {
        if (starts_with(text, command.word)) {
            command.run(text + std::strlen(command.word));
            return 0;
        }
    }
    kernel::printf("db command error: %s\n", text);
    return 0;
}
