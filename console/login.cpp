// The console's login dialogue.
#include "console/login.h"

#include <cstring>

#include "drv/minta/uart/uart.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr int TRIES = 3;
constexpr uint8_t BACKSPACE = 8;
constexpr uint8_t DELETE = 127;

char *read_echoed_line(char *buffer)
{
    return kernel::gets(buffer, CONSOLE_LINE_SIZE);
}

/// Prompts until a line is not empty and says whether it is the expected one. The whole line is
/// compared: one that only begins with the expected text is wrong.
bool answered_with(const char *prompt, char *(*read_line)(char *), const char *expected)
{
    char line[CONSOLE_LINE_SIZE];
    do
        kernel::printf("%s", prompt);
    while (read_line(line)[0] == '\0');
    return std::strcmp(line, expected) == 0;
}

} // namespace

int dbg_login()
{
    return dbg_check_id() && dbg_check_password();
}

int dbg_check_id()
{
    for (int attempt = 1; attempt <= TRIES; ++attempt) {
        if (answered_with("id> ", read_echoed_line, dbg_console_id))
            return 1;
        kernel::printf("ID is wrong\n");
    }
    return 0;
}

int dbg_check_password()
{
    for (int attempt = 1; attempt <= TRIES; ++attempt) {
        if (answered_with("passwd> ", dbg_read_hidden_line, dbg_console_password)) {
            kernel::printf("\nlogin success\n");
            return 1;
        }
        kernel::printf("%dth passwd word is wrong\n", attempt);
    }
    return 0;
}

char *dbg_read_hidden_line(char buffer[CONSOLE_LINE_SIZE])
{
    size_t length = 0;
    for (uint8_t byte; uart0_getc(&byte) == 0;) {
        if (byte == '\r' || byte == '\n') {
            kernel::printf("\n");
            break;
        }
        if (byte == BACKSPACE || byte == DELETE) {
            if (length > 0) {
                --length;
                kernel::printf("\b \b");
            }
        } else if (length < CONSOLE_LINE_SIZE - 1) {
            buffer[length++] = static_cast<char>(byte);
            uart0_putc('*');
        } else {
            // uart0_getc() sleeps a tick whenever the byte is not there yet, so the rest of an
            // overlong line would hold the console for minutes. The console device waits for
            // each byte on its interrupt, and keeps none of a line into a buffer of 1.
            char nothing[1];
            kernel::gets(nothing, sizeof nothing);
            break;
        }
    }
    buffer[length] = '\0';
    return buffer;
}
