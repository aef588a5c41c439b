// The console's memory menu and memory test.
#include "console/mem_menu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/common/util/cmd_text.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

const char ARGUMENT_ERROR[] = "Incorrect number of arguments was specified\n\r";
const char ADDRESS_ERROR[] = "Invalid address specified\n";
constexpr uint32_t WORDS_PER_LINE = 4;
constexpr int MAX_PATTERN = 256;
constexpr uint32_t HEAP_PROBE_BYTES = 10240;
constexpr int HEAP_PROBE_BLOCKS = 1000;
constexpr uint32_t PROBE_WORD = 0x12345678;

/// The text from `offset` on, or its end when it is shorter.
const char *from(const char *text, size_t offset)
{
    return text + std::min(offset, std::strlen(text));
}

/// Whether all of [address, address + length) is something; length 0 is nothing.
bool reachable(uint32_t address, uint64_t length)
{
    return length > 0 && length <= UINT32_MAX &&
           sysAddressKind(address, static_cast<uint32_t>(length)) != SYS_ADDRESS_NOTHING;
}

bool in_chip_memory(uint32_t address, uint64_t length)
{
    return length > 0 && length <= UINT32_MAX &&
           sysAddressKind(address, static_cast<uint32_t>(length)) == SYS_ADDRESS_CHIP_MEMORY;
}

// ---- Display

char mem_printable(uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
}

struct mem_dump_line {
    uint32_t words = 0;
    char text[4 * 5 + 1] = {};
    char hex[4 * 9 + 1] = {};
    char prefix[11] = {};
};

/// A word's bytes in memory order. Registers are read a word at a time where they are aligned.
void read_shown_word(uint32_t address, uint8_t bytes[4])
{
    if (address % 4 == 0 && sysAddressKind(address, 4) == SYS_ADDRESS_REGISTERS) {
        const uint32_t value = sysAddressRead(address, 4);
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
        return;
    }
    for (uint32_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(sysAddressRead(address + i, 1));
}

void print_line(mem_dump_line &line)
{
    for (uint32_t missing = line.words; missing < WORDS_PER_LINE; ++missing) {
        std::strcat(line.hex, "         ");
        std::strcat(line.text, "     ");
    }
    kernel::printf("%s%s |%s |\n\r", line.prefix, line.hex, line.text);
    line = {};
}

// ---- Fill

/// The next token of blanks or commas in the text, kept between calls; false at the end. `valid`
/// tells whether it is a bare hexadecimal number, which is then in `value`.
struct mem_next_token {
    const char *position;

    bool operator()(bool &valid, unsigned long &value)
    {
        position += std::strspn(position, " ,\t");
        if (*position == '\0')
            return false;
        const size_t length = std::strcspn(position, " ,\t");
        char *end;
        value = std::strtoul(position, &end, 16);
        valid = end == position + length && std::isxdigit(static_cast<unsigned char>(*position));
        position += length;
        return true;
    }
};

// ---- Test

void store_word(uint32_t address, uint32_t value)
{
    sysAddressWrite(address, 4, value);
}

uint32_t load_word(uint32_t address)
{
    return sysAddressRead(address, 4);
}

int report(const char *pass, uint32_t address, uint32_t value)
{
    kernel::printf("%s error on %p, data 0x%08lx\n", pass, pointer_to<void>(address),
                   static_cast<unsigned long>(value));
    return 1;
}

int fill_and_check(uint32_t start, uint32_t end, uint8_t byte, uint32_t expected)
{
    std::memset(pointer_to(start), byte, end - start);
    for (uint32_t address = start; address < end; address += 4) {
        const uint32_t value = load_word(address);
        if (value != expected)
            return report("mem_test_clear", address, value);
    }
    return 0;
}

/// Writes and reads back each pattern at the start word and then at the end word.
int march(const char *pass, uint32_t start, uint32_t end, uint32_t (*pattern)(int step))
{
    for (const uint32_t address : {start, end}) {
        for (int step = 0; step < 8; ++step) {
            store_word(address, pattern(step));
            const uint32_t value = load_word(address);
            if (value != pattern(step))
                return report(pass, address, value);
        }
    }
    return 0;
}

bool probe(uint32_t address)
{
    store_word(address, PROBE_WORD);
    if (load_word(address) == PROBE_WORD)
        return true;
    kernel::printf("Start address error (0x%08lx)\n", static_cast<unsigned long>(address));
    return false;
}

void print_help()
{
    const char dashes[] = "---------------------------------------";
    kernel::printf("-Memory Menu---------------------------");
    kernel::printf("%s\n\r", dashes);
    kernel::printf("d x x         - display memory         \n\r");
    kernel::printf("f x x         - fill memory            |");
    kernel::printf("help          - display help menu\n\r");
    kernel::printf("rb x          - read byte              |");
    kernel::printf("rh x          - read half word\n\r");
    kernel::printf("rw x          - read word              |");
    kernel::printf("wb x x        - write byte\n\r");
    kernel::printf("wh x x        - write half word        |");
    kernel::printf("ww x x        - write word\n\r");
    kernel::printf("test x x      - memory test\n\r");
    kernel::printf("%s", dashes);
    kernel::printf("%s\n\r", dashes);
    kernel::printf(" display format: address count\n\r");
    kernel::printf(" write format: address data\n\r");
    kernel::printf(" fill format: address count\n\r");
    kernel::printf(" test format: start_address end_address\n\r");
    kernel::printf("%s", dashes);
    kernel::printf("%s\n\r", dashes);
}

void read_command(const char *text, unsigned width)
{
    unsigned long address;
    if (std::sscanf(text, "%lx", &address) < 1) {
        kernel::printf(ARGUMENT_ERROR);
        return;
    }
    if (!reachable(static_cast<uint32_t>(address), width)) {
        kernel::printf(ADDRESS_ERROR);
        return;
    }
    const uint32_t value = sysAddressRead(static_cast<uint32_t>(address), width);
    if (width == 1)
        kernel::printf("read byte 0x%02x\n\r", unsigned(value));
    else if (width == 2)
        kernel::printf("read short 0x%02x\n\r", unsigned(value));
    else
        kernel::printf("read word 0x%02lx\n\r", static_cast<unsigned long>(value));
}

void write_command(const char *text, unsigned width)
{
    unsigned long address, data;
    if (std::sscanf(text, "%lx %lx", &address, &data) < 2) {
        kernel::printf(ARGUMENT_ERROR);
        return;
    }
    if (!reachable(static_cast<uint32_t>(address), width)) {
        kernel::printf(ADDRESS_ERROR);
        return;
    }
    sysAddressWrite(static_cast<uint32_t>(address), width, static_cast<uint32_t>(data));
}

void display_command(const char *text)
{
    unsigned long address, count;
    if (std::sscanf(text, "%lx %lx", &address, &count) < 2) {
        kernel::printf(ARGUMENT_ERROR);
        return;
    }
    mem_display(static_cast<uint32_t>(address), static_cast<uint32_t>(count));
}

void test_command(const char *text)
{
    unsigned long start, end;
    if (std::sscanf(text, "%lx %lx", &start, &end) < 2) {
        kernel::printf(ARGUMENT_ERROR);
        return;
    }
    mem_test_run(static_cast<uint32_t>(start), static_cast<uint32_t>(end));
}

} // namespace

int mem_display(uint32_t address, uint32_t count)
{
    if (count == 0)
        return -1;
    const uint32_t words = static_cast<uint32_t>((uint64_t{count} + 3) / 4);
    if (!reachable(address, uint64_t{words} * 4)) {
        kernel::printf(ADDRESS_ERROR);
        return -1;
    }
    mem_dump_line line;
    for (uint32_t i = 0; i < words; ++i) {
        const uint32_t word_address = address + 4 * i;
        if (line.words == 0)
            std::snprintf(line.prefix, sizeof line.prefix,
                          "%08lx: ", static_cast<unsigned long>(word_address));
        uint8_t bytes[4];
        read_shown_word(word_address, bytes);
        const size_t hex = std::strlen(line.hex), text = std::strlen(line.text);
        std::snprintf(line.hex + hex, sizeof line.hex - hex, " %02x%02x%02x%02x", bytes[0],
                      bytes[1], bytes[2], bytes[3]);
        std::snprintf(line.text + text, sizeof line.text - text, " %c%c%c%c",
                      mem_printable(bytes[0]), mem_printable(bytes[1]), mem_printable(bytes[2]),
                      mem_printable(bytes[3]));
        if (++line.words == WORDS_PER_LINE || i + 1 == words)
            print_line(line);
    }
    return 0;
}

void mem_fill(const char *text)
{
    mem_next_token next{text};
    bool valid;
    unsigned long address, count;
    if (!next(valid, address) || !valid) {
        kernel::printf(ADDRESS_ERROR);
        return;
    }
    if (!next(valid, count) || !valid) {
        kernel::printf("Invalid count specified\n");
        return;
    }
    if (count == 0)
        return;
    if (!in_chip_memory(static_cast<uint32_t>(address), count)) {
        kernel::printf(ADDRESS_ERROR);
        return;
    }
    uint8_t *const start = pointer_to(static_cast<uint32_t>(address));
    uint32_t filled = 0;
    uint32_t remaining = static_cast<uint32_t>(count);
    for (int read = 0; read < MAX_PATTERN && remaining > 0; ++read) {
        unsigned long byte;
        if (!next(valid, byte)) {
            // The pattern so far, again and again behind itself.
            for (uint32_t i = 0; filled > 0 && i < remaining; ++i)
                start[filled + i] = start[i % filled];
            return;
        }
        if (!valid || byte > 0xFF) {
            kernel::printf("Invalid pattern data\n");
            return;
        }
        start[filled++] = static_cast<uint8_t>(byte);
        --remaining;
    }
}

void mem_show_available()
{
    void *blocks[HEAP_PROBE_BLOCKS];
    int held = 0;
    while (held < HEAP_PROBE_BLOCKS && (blocks[held] = kernel::malloc(HEAP_PROBE_BYTES)))
        ++held;
    kernel::printf("Available memory amount = %dKB \n", held * 10);
    while (held > 0)
        kernel::free(blocks[--held]);
}

int mem_test_clear(uint32_t start, uint32_t end)
{
    return fill_and_check(start, end, 0x00, 0);
}

int mem_test_set(uint32_t start, uint32_t end)
{
    return fill_and_check(start, end, 0xFF, 0xFFFFFFFF);
}

int mem_test_march_1(uint32_t start, uint32_t end)
{
    return march("mem_test_march_1", start, end, [](int step) { return uint32_t{1} << step; });
}

int mem_test_march_0(uint32_t start, uint32_t end)
{
    return march("mem_test_march_0", start, end,
                 [](int step) { return uint32_t{0xFFFFFFFF} << (step + 1); });
}

int mem_test_mem_addr(uint32_t start, uint32_t end)
{
    for (uint32_t address = start; address < end; address += 4)
        store_word(address, address);
    for (uint32_t address = start; address < end; address += 4) {
        const uint32_t value = load_word(address);
        if (value != address)
            return report("mem_test_mem_addr", address, value);
    }
    return 0;
}

int mem_test_run(uint32_t start, uint32_t end)
{
    if (start >= end) {
        kernel::printf("Start address is smaller than end address (0x%08lx, 0x%08lx)\n",
                       static_cast<unsigned long>(start), static_cast<unsigned long>(end));
        return 1;
    }
    start &= ~uint32_t{3};
    end &= ~uint32_t{3};
    // The test writes the whole range and the word at its end: all of it must be chip memory.
    if (!in_chip_memory(start, uint64_t{end} - start + 4)) {
        kernel::printf("Start address error (0x%08lx)\n", static_cast<unsigned long>(start));
        return 1;
    }
    if (!probe(start) || !probe(end))
        return 1;
    for (int loop = 1;; ++loop) {
        mem_test_clear(start, end);
        mem_test_set(start, end);
        mem_test_march_1(start, end);
        mem_test_march_0(start, end);
        mem_test_mem_addr(start, end);
        kernel::printf("===> %d th memory test loop done\n", loop);
        os_task_delay(1);
    }
}

int mem_debug_menu(const char *argument)
{
    static constexpr struct {
        const char *word;
        void (*action)(const char *text);
    } COMMANDS[] = {
        {"help", [](const char *) { print_help(); }},
        {"d", [](const char *text) { display_command(from(text, 2)); }},
        {"f", [](const char *text) { mem_fill(from(text, 2)); }},
        {"rb", [](const char *text) { read_command(from(text, 2), 1); }},
        {"rh", [](const char *text) { read_command(from(text, 2), 2); }},
        {"rw", [](const char *text) { read_command(from(text, 2), 4); }},
        {"wb", [](const char *text) { write_command(from(text, 2), 1); }},
        {"wh", [](const char *text) { write_command(from(text, 2), 2); }},
        {"ww", [](const char *text) { write_command(from(text, 2), 4); }},
        {"us", [](const char *) { mem_show_available(); }},
        {"test", [](const char *text) { test_command(from(text, 5)); }},
    };
    for (const auto &command : COMMANDS) {
        if (starts_with(argument, command.word)) {
            command.action(argument);
            return 0;
        }
    }
    kernel::printf("unknown memory command\n\r");
    return -1;
}
