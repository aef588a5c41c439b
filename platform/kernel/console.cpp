// The console device on UART0, and the deferred log.
#include <utility>

#include "platform/chip_regs/uart.h"
#include "platform/core/format.h"
#include "platform/kernel/state.h"

using namespace sim;

namespace
{

constexpr size_t LOG_CAPACITY = 50;
constexpr size_t LOG_STACK_BYTES = 5000;
constexpr char BACKSPACE = 8;
constexpr char DELETE = 127;

void emit(Kernel::State &k, TaskId from, const std::string &text)
{
    if (text.empty())
        return;
    k.console_output(text);
    const size_t end = text.rfind('\n');
    k.terminal.line = end == std::string::npos ? k.terminal.line + text : text.substr(end + 1);
    k.terminal.owner = from;
}

/// Text for the console from `from` (0: the log task or an interrupt).
void console_write(Kernel::State &k, TaskId from, const std::string &text)
{
    auto &t = k.terminal;
    const bool foreign = t.reading && from != t.reader;
    if (foreign && t.hidden.empty() && !t.line.empty() && t.owner == t.reader) {
        // The prompt (and what was typed) stands on the line: the text goes below it.
        t.hidden = t.line;
        emit(k, from, "\n");
    } else if (!foreign && !t.hidden.empty()) {
        // The reader echoes again: its prompt and typing come back first, on a line of their own.
        if (!t.line.empty())
            emit(k, from, "\n");
        emit(k, from, std::exchange(t.hidden, std::string()));
    }
    emit(k, from, text);
}

void log_task(uint32_t, uint32_t)
{
    auto &log = running_kernel->log;
    for (;;) {
        semTake(log.waiting, WAIT_FOREVER);
        for (; !log.messages.empty(); log.messages.pop_front())
            console_write(*running_kernel, 0, log.messages.front());
        if (log.lost > 0)
            kernel::printf("logTask: %u log messages lost.\n", std::exchange(log.lost, 0));
    }
}

/// Only wakes the reader. The byte stays in the UART, and the interrupt stays off between reads,
/// so that firmware which polls the UART itself gets every byte that no line input asked for.
void receive_interrupt(uint32_t)
{
    sysOut8(UART0_BASE + UART_IER, 0);
    sysDcrSet(UIC_STATUS, uic_bit(UART0_INT_LEVEL));
    semGive(running_kernel->input.byte_received);
}

char read_character()
{
    while (!(sysIn8(UART0_BASE + UART_LSR) & UART_LSR_DATA_READY)) {
        sysOut8(UART0_BASE + UART_IER, UART_IER_RECEIVE);
        semTake(running_kernel->input.byte_received, WAIT_FOREVER);
    }
    return static_cast<char>(sysIn8(UART0_BASE + UART_DATA));
}

} // namespace

void sim::start_console()
{
    running_kernel->log.waiting = semBCreate(WaitOrder::Fifo, false);
    running_kernel->input.byte_received = semBCreate(WaitOrder::Fifo, false);
    taskSpawn("tLogTask", 0, LOG_STACK_BYTES, log_task, 0, 0);
    intConnect(UART0_INT_LEVEL, receive_interrupt, 0);
    intEnable(UART0_INT_LEVEL);
}

int logMsg(const char *format, ...)
{
    auto &log = enter_kernel().log;
    if (log.messages.size() >= LOG_CAPACITY) {
        ++log.lost;
        return ERROR;
    }
    va_list arguments;
    va_start(arguments, format);
    log.messages.push_back(vformat(format, arguments));
    va_end(arguments);
    return semGive(log.waiting);
}

int kernel::vprintf(const char *format, va_list arguments)
{
    Kernel::State &k = enter_kernel();
    const std::string text = vformat(format, arguments);
    console_write(k, intContext() ? 0 : taskIdSelf(), text);
    return static_cast<int>(text.size());
}

int kernel::printf(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = vprintf(format, arguments);
    va_end(arguments);
    return length;
}

char *kernel::gets(char *buffer, size_t size)
{
    assert(size > 0 && !intContext());
    auto &terminal = running_kernel->terminal;
    terminal.reading = true;
    terminal.reader = taskIdSelf();
    size_t length = 0;
    for (;;) {
        const char c = read_character();
        if (std::exchange(running_kernel->input.after_carriage_return, c == '\r') && c == '\n')
            continue;
        if (c == '\r' || c == '\n')
            break;
        if (c == BACKSPACE || c == DELETE) {
            if (length > 0) {
                --length;
                printf("\b \b");
            }
        } else if (c != '\0' && length + 1 < size) {
            buffer[length++] = c;
            printf("%c", c);
        }
    }
    printf("\n");
    terminal.reading = false;
    buffer[length] = '\0';
    return buffer;
}
