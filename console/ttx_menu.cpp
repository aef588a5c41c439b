// The console's teletext menu.
#include "console/ttx_menu.h"

#include <cstdio>
#include <cstring>

#include "mw/teletext/ttx_insert.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr const char *HELP[] = {
    "-TELETEXT Test Menu -------------------",
    "To enable teletex processing it is necessary to set the number of vbi\n\r",
    "lines to 16 decimal/10h,  change the denc to pal mode, and initialize\n\r",
    "the teletex code.   This can be accomplished through the STB terminal\n\r",
    "connection  menus.  The following  are the commands  and order  used:\n\r",
    "     1)  v ini7 10   <-  video  command 'ini7 [num in hex]'  sets\n\r",
    "             num vbi line to 0x10h,\n\r",
    "     2)  v inip\t<-  video command  'inip' sets  denc to  PAL mode,\n\r",
    "     3)  t init\t<-  teletex command init initializes teletex code.\n\r",
    "\n\r",
    "After the the system is  initialized for teletex processing it is\n\r",
    "necessary to insert the correct video, pcr and teletex PID's at a\n\r",
    "minimum.  The commands are:\n\r",
    "     1) x start vid [vid-pid],   <- insert video PID\n\r",
    "     2) x start pcr [pcr-pid],   <- insert pcr PID\n\r",
    "     3) t start [ttx-pid].       <- insert teletex PID \n\r",
    "            (typically private data stream 1)\n\r",
    "     4) t stop - stop TELETEXT processing\n\r",
    "     5) t on  - TELETEXT display on (default is ON)\n\r",
    "     6) t off - TELETEXT display off\n\r",
    "---------------------------------------",
    "---------------------------------------\n\r",
};

bool is(const char *argument, const char *word, size_t compared)
{
    return std::strncmp(argument, word, compared) == 0;
}

} // namespace

int ttx_debug_menu(const char *argument)
{
    if (is(argument, "help", 4)) {
        for (const char *line : HELP)
            kernel::printf("%s", line);
        return 0;
    }
    if (is(argument, "start", 5)) {
        unsigned number = 0;
        std::sscanf(argument + 5, "%x", &number);
        if (const int result = ttx_insert_pid(uint16_t(number)))
            kernel::printf("ttx_insert_pid(0x%x) fail. ec=%d\n\r", number, result);
        return 0;
    }
    if (is(argument, "stop", 4)) {
        if (const int result = ttx_delete_pid())
            kernel::printf("ttx_delete_pid() fail. ec=%d\n\r", result);
        return 0;
    }
    if (is(argument, "on", 2)) {
        if (const int result = ttx_on())
            kernel::printf("ttx_on() fail. ec=%d\n\r", result);
        return 0;
    }
    if (is(argument, "off", 3)) {
        if (const int result = ttx_off())
            kernel::printf("ttx_off() fail. ec=%d\n\r", result);
        return 0;
    }
    if (is(argument, "init", 3)) {
        if (const int result = ttx_initialize())
            kernel::printf("ttc initialize failed.  ec=%d\n\r", result);
        return 0;
    }
    kernel::printf("unknown ttx command\n\r");
    return -1;
}
