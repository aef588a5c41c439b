// The front-panel driver's trace and its console command.
#include "drv/common/util/cmd_text.h"
#include "drv/minta/front/front.h"
#include "drv/minta/front/front_link.h"
#include "platform/kernel/kernel.h"

uint32_t front_debug_level;

void front_trace(const char *format, ...)
{
    if (front_debug_level == FRONT_DEBUG_OFF)
        return;
    va_list arguments;
    va_start(arguments, format);
    kernel::vprintf(format, arguments);
    va_end(arguments);
}

void toggle_debug_key_printf()
{
    front_debug_level = (front_debug_level + 1) % FRONT_DEBUG_LEVELS;
    kernel::printf("\r\n & toggle_debug_key_printf %d \r\n", static_cast<int>(front_debug_level));
}

int front_debug_cmd(const char *word)
{
    if (starts_with(word, "debug")) {
        toggle_debug_key_printf();
        return 0;
    }
    return word[0] == 'f' ? front_calls.debug_menu(word + 1) : front_calls.key_send(word);
}
