// The Common Interface test shell.
#include "mw/ci/ci_shell.h"

#include <cstdio>
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/minta/ci/ci_slot.h"
#include "drv/minta/sys/dbg.h"
#include "platform/chip_regs/ci.h"

namespace
{

constexpr uint16_t SLOT = 1;
constexpr int BUFFER_BYTES = 256;

int test_value = 0;
uint8_t buffer[BUFFER_BYTES];

/// The text behind the word and its separating blank, or an empty text.
const char *arguments(const char *line, const char *word)
{
    const size_t length = std::strlen(word);
    return line[length] == '\0' ? line + length : line + length + 1;
}

bool starts_with(const char *line, const char *word)
{
    return std::strncmp(line, word, std::strlen(word)) == 0;
}

uint32_t io_window()
{
    const ci_slot_ops *ops = ci_get_slot_ops();
    return ops && ops->type == CI_SLOT_TYPE_CIMAX ? CIMAX_WINDOW_SLOT1 : CI_IO_BASE;
}

void print_access(uint32_t address, uint8_t value)
{
    kernel::printf("add: 0x%08x: %02x\n", unsigned(address), value);
}

/// The block length of iread and iwrite, limited to the shell's buffer; false without one.
bool block_length(const char *line, const char *word, unsigned *length)
{
    if (std::sscanf(arguments(line, word), "%x", length) != 1)
        return false;
    if (*length > BUFFER_BYTES)
        *length = BUFFER_BYTES;
    return true;
}

} // namespace

void ci_test_init()
{
    kernel::printf("ci_test_init\n");
}

void mu_ci_test_help()
{
    static const char *const LINES[] = {
        "mu_ci_test_help:\n", "ci detect\n",
        "ci reset\n",         "ci attr\n",
        "ci read [reg]\n",    "ci write [reg] [data]\n",
        "ci ior [reg]\n",     "ci iow [reg] [data]\n",
        "ci iread [len]\n",   "ci iwrite [len]\n",
        "\nci-app test\n",    "ci menu_start\n",
        "ci kok\n",           "ci kmenu\n",
        "ci kexit\n",         "ci int\n",
    };
    for (const char *line : LINES)
        kernel::printf("%s", line);
}

int mu_ci_test(const char *line)
{
    int number = 0;
    unsigned reg = 0;
    unsigned data = 0;
    ci_line_state state{0, 0};
    if (line[0] == '\0' || line[0] == ' ' || starts_with(line, "help")) {
        mu_ci_test_help();
    } else if (starts_with(line, "test")) {
        if (std::sscanf(arguments(line, "test"), "%d", &number) == 1) {
            test_value = number;
            kernel::printf("test_detect: %d\n", test_value);
        } else {
            kernel::printf("Usage: test [data]\n");
        }
    } else if (starts_with(line, "detect")) {
        ci_op_detect(SLOT, &state);
        kernel::printf("CI_DET: %d\n", state.value);
    } else if (starts_with(line, "reset")) {
        state.value = 1;
        ci_op_reset_line(SLOT, &state);
        os_delay(5);
        state.value = 0;
        ci_op_reset_line(SLOT, &state);
    } else if (starts_with(line, "state")) {
        if (std::sscanf(arguments(line, "state"), "%d", &number) == 1) {
            ci_op_ready(SLOT, &state);
            kernel::printf("state: %d\n", state.value);
        } else {
            kernel::printf("Usage: state [data]\n");
        }
    } else if (starts_with(line, "ts")) {
        if (std::sscanf(arguments(line, "ts"), "%d", &number) == 1) {
            state.value = uint8_t(number);
            ci_op_ts_route(SLOT, &state);
        } else {
            kernel::printf("Usage: ts [data]\n");
        }
    } else if (starts_with(line, "read")) {
        if (std::sscanf(arguments(line, "read"), "%x", &reg) == 1) {
            ci_mem_access access{uint16_t(reg), 1, buffer, 0};
            ci_op_attr_read(SLOT, &access);
            print_access(CI_ATTR_BASE + uint16_t(reg), buffer[0]);
        } else {
            kernel::printf("Usage: read [reg]\n");
        }
    } else if (starts_with(line, "write")) {
        if (std::sscanf(arguments(line, "write"), "%x %x", &reg, &data) == 2) {
            buffer[0] = uint8_t(data);
            ci_mem_access access{uint16_t(reg), 1, buffer, 0};
            ci_op_attr_write(SLOT, &access);
            print_access(CI_ATTR_BASE + uint16_t(reg), uint8_t(data));
        } else {
            kernel::printf("Usage: write [reg] [data]\n");
        }
    } else if (starts_with(line, "attr")) {
        ci_mem_access access{0, BUFFER_BYTES, buffer, 0};
        ci_op_attr_read(SLOT, &access);
        dbg_hex_dump("ci_attr", buffer, BUFFER_BYTES);
    } else if (starts_with(line, "ior")) {
        if (std::sscanf(arguments(line, "ior"), "%x", &reg) == 1) {
            uint8_t value = 0;
            ci_reg_access access{uint16_t(reg), &value};
            ci_op_io_read(SLOT, &access);
            print_access(io_window() + uint16_t(reg), value);
        } else {
            kernel::printf("Usage: ior [reg]\n");
        }
    } else if (starts_with(line, "iow")) {
        if (std::sscanf(arguments(line, "iow"), "%x %x", &reg, &data) == 2) {
            uint8_t value = uint8_t(data);
            ci_reg_access access{uint16_t(reg), &value};
            ci_op_io_write(SLOT, &access);
            print_access(io_window() + uint16_t(reg), value);
        } else {
            kernel::printf("Usage: iow [reg] [data]\n");
        }
    } else if (starts_with(line, "iread")) {
        unsigned length = 0;
        if (block_length(line, "iread", &length)) {
            ci_op_block_read(SLOT, uint16_t(length), buffer);
            dbg_hex_dump("iread", buffer, length);
        } else {
            kernel::printf("Usage: iread [len]\n");
        }
    } else if (starts_with(line, "iwrite")) {
        unsigned length = 0;
        if (block_length(line, "iwrite", &length)) {
            // The shell's buffer as the last command left it.
            ci_op_block_write(SLOT, uint16_t(length), buffer);
            dbg_hex_dump("iwrite", buffer, length);
        } else {
            kernel::printf("Usage: iwrite [len]\n");
        }
    } else if (starts_with(line, "int")) {
        ci_op_ready(SLOT, &state);
    } else {
        kernel::printf("mu_ci_test error: %s\n", line);
    }
    return 0;
}
