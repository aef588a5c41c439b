// The console's main help.
#include "console/help.h"
#include "console/cmd_table.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr char HEADER[] =
    "-Main Menu---------------------------------------------------------------------\n\r";
constexpr char FOOTER[] =
    "-------------------------------------------------------------------------------\n\r";

constexpr const char *dbg_help_table[] = {
    "a <command>     - audio commands",
    "c <command>     - chan change commands",
    "d <command>     - denc commands",
    "g <cmd>         - GPIO commands",
    "mp3 <command>   - mp3 commands",
    "t <command>     - TeleText commands",
    "v <command>     - video commands",
    "x <command>     - transport commands",
    "i2c <command>   - I2C commands",
    "---------------------------------------",
    "---------------------------------------",
    "uic <command>   - UIC commands",
    "gpio <command>  - GPIO pin test",
    "tuner <command> - Tuner command",
    "front <command> - Front Micom command",
    "fifo <command>  - FIFO related command",
    "rec             - Record command",
    "hdd             - HDD command",
    "model           - Model Name",
    "mem             - remained memory info",
    "ti              - task info",
    "msg             - message queue info",
    "sem             - semaphore info",
    nullptr,
};

} // namespace

void dbg_print_help()
{
    bool second_column = false;
    const auto print_row = [&second_column](const char *text) {
        kernel::printf(second_column ? "%-39s\n" : "%-39s|", text);
        second_column = !second_column;
    };

    kernel::printf("%s", HEADER);
    for (const char *const *row = dbg_help_table; *row; ++row)
        print_row(*row);
    for (const dbg_cmd_entry &row : dbg_cmd_rows())
        print_row(row.help);
    if (second_column)
        kernel::printf("\n");
    kernel::printf("%s", FOOTER);
}

void dbg_print_menu_help(const char *header, const char *const *rows, const char *row_end,
                         const char *frame_end)
{
    const char dashes[] = "---------------------------------------";
    kernel::printf("%s%s%s", header, dashes, frame_end);
    size_t count = 0;
    for (; rows[count]; ++count) {
        if (count % 2 == 0)
            kernel::printf("%-39s|", rows[count]);
        else
            kernel::printf("%-39s%s", rows[count], row_end);
    }
    if (count % 2 != 0)
        kernel::printf("%s", row_end);
    kernel::printf("%s%s%s", dashes, dashes, frame_end);
}
