// The console's I2C menu.
#include "console/i2c_menu.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "drv/common/util/cmd_text.h"
#include "drv/minta/i2c/i2c.h"
#include "platform/kernel/kernel.h"

namespace
{

const char ARGUMENT_ERROR[] = "Incorrect number of arguments was specified\n\r";

/// What the commands of one bus use.
struct i2c_menu_bus {
    const char *name; ///< "i2c0" or "i2c1"
    uint32_t base;
    i2c_read_routine *read;
    i2c_write_routine *write;
    int (*read_reg)(uint32_t number, uint8_t *value);
    int (*write_reg)(uint32_t number, uint8_t value);
};

constexpr i2c_menu_bus BUSES[] = {
    {"i2c0", I2C0_BASE, read_i2c0, write_i2c0, i2c0_read_reg, i2c0_write_reg},
    {"i2c1", I2C1_BASE, read_i2c1, write_i2c1, i2c1_read_reg, i2c1_write_reg},
};

/// The dump's registers, two to a line.
constexpr struct {
    uint32_t offset;
    const char *label;
} DUMPED[] = {
    {0x0, "Master data"},    {0x2, "Slave data"},      {0x4, "Lo master addr"},
    {0x5, "Hi master addr"}, {0x6, "Control"},         {0x7, "Mode control"},
    {0x8, "Status"},         {0x9, "Extended status"}, {0xA, "Lo slave addr"},
    {0xB, "Hi slave addr"},  {0xC, "Clock divide"},    {0xD, "Int mask"},
    {0xE, "Transfer count"}, {0xF, "Extended ctrl"},
};

void print_help()
{
    const char dashes[] = "---------------------------------------";
    kernel::printf("-I2C Menu------------------------------");
    kernel::printf("%s\n\r", dashes);
    const char *const ROWS[][2] = {
        {"dreg0         - display i2c0 regs      |", "dreg1         - display i2c1 regs\n\r"},
        {"help          - display help menu      |", "r0 x x x x    - i2c0 read func\n\r"},
        {"r1 x x x x    - i2c1 read func         |", "read0 x       - read i2c0 reg\n\r"},
        {"read1 x       - read i2c1 reg          |", "w0 x x x x ...- i2c0 write func\n\r"},
        {"w1 x x x x ...- i2c1 write func        |", "writ0 x x     - write i2c0 reg\n\r"},
        {"writ1 x x     - write i2c1 reg         |", "debug i2c0[1] - toggle print\n\r"},
    };
    for (const auto &row : ROWS) {
        kernel::printf("%s", row[0]);
        kernel::printf("%s", row[1]);
    }
    kernel::printf("%s", dashes);
    kernel::printf("%s\n\r", dashes);
    kernel::printf(" read/write flags\n\r");
    kernel::printf("  i2c_flags_no_wait :0x%02x\n\r", i2c_flags_no_wait);
    kernel::printf("  i2c_flags_wait    :0x%02x\n\r", i2c_flags_wait);
    kernel::printf("  i2c_flags_sub_addr:0x%02x\n\r", i2c_flags_sub_addr);
    kernel::printf("  i2c_flags_ch      :0x%02x\n\r", i2c_flags_ch);
    kernel::printf("  i2c_flags_rep_st  :0x%02x\n\r", i2c_flags_rep_st);
    kernel::printf(" read/write format\n\r");
    kernel::printf("  address sub_address count flags [data]\n\r");
    kernel::printf("%s", dashes);
    kernel::printf("%s\n\r", dashes);
}

void dump(const i2c_menu_bus &bus)
{
    for (size_t i = 0; i < std::size(DUMPED); ++i) {
        uint8_t value = 0;
        bus.read_reg(DUMPED[i].offset, &value);
        kernel::printf("%-15s(0x%08lX)=0x%02x%s", DUMPED[i].label,
                       static_cast<unsigned long>(bus.base + DUMPED[i].offset), value,
                       i % 2 == 0 ? "     " : "\n\r");
    }
}

void read_transfer(const i2c_menu_bus &bus, const char *text)
{
    unsigned long device, sub_address, count, flags;
    if (std::sscanf(text, "%lx %lx %lx %lx", &device, &sub_address, &count, &flags) < 4) {
        kernel::printf(ARGUMENT_ERROR);
        return;
    }
    uint8_t buffer[8] = {};
    const auto length = static_cast<uint8_t>(count);
    if (bus.read(static_cast<uint8_t>(device), static_cast<uint8_t>(sub_address), length, buffer,
                 static_cast<uint8_t>(flags)) != 0) {
        kernel::printf("read_%s() failed\n\r", bus.name);
        return;
    }
    // The driver takes at most four bytes, so a successful read fits the buffer.
    kernel::printf("read_%s() returned :", bus.name);
    for (int i = 0; i < length && i < I2C_MAX_TRANSFER_BYTES; ++i)
        kernel::printf("0x%02x:", buffer[i]);
    kernel::printf("\n\r");
}

void write_transfer(const i2c_menu_bus &bus, const char *text)
{
    unsigned long device, sub_address, count, flags;
    uint8_t data[I2C_MAX_TRANSFER_BYTES] = {};
    if (std::sscanf(text, "%lx %lx %lx %lx", &device, &sub_address, &count, &flags) < 4 ||
        count > unsigned(I2C_MAX_TRANSFER_BYTES) ||
        i2c_parse_write_data(text, data, static_cast<int>(count)) != 0) {
        kernel::printf(ARGUMENT_ERROR);
        return;
    }
    if (bus.write(static_cast<uint8_t>(device), static_cast<uint8_t>(sub_address),
                  static_cast<uint8_t>(count), data, static_cast<uint8_t>(flags)) != 0) {
        kernel::printf("write_%s() failed\n\r", bus.name);
        return;
    }
    kernel::printf("written :");
    for (unsigned long i = 0; i < count; ++i)
        kernel::printf("0x%02x:", data[i]);
    kernel::printf("\n\r");
}

/// The register number, when one was given and its low byte names a register.
bool read_register_number(const char *text, int numbers, unsigned long *number,
                          unsigned long *value)
{
    if (std::sscanf(text, "%lx %lx", number, value) < numbers) {
        kernel::printf(ARGUMENT_ERROR);
        return false;
    }
    *number &= 0xFF;
    if (*number > I2C_LAST_REGISTER) {
        kernel::printf("address parameter too large\n\r");
        return false;
    }
    return true;
}

void read_register(const i2c_menu_bus &bus, const char *text)
{
    unsigned long number, unused;
    if (!read_register_number(text, 1, &number, &unused))
        return;
    uint8_t value = 0;
    bus.read_reg(static_cast<uint32_t>(number), &value);
    kernel::printf("read 0x%02x from register 0x%08lx\n\r", value,
                   static_cast<unsigned long>(bus.base + number));
}

void write_register(const i2c_menu_bus &bus, const char *text)
{
    unsigned long number, value;
    if (!read_register_number(text, 2, &number, &value))
        return;
    bus.write_reg(static_cast<uint32_t>(number), static_cast<uint8_t>(value));
    kernel::printf("written 0x%08lx to register 0x%08lx\n\r", value,
                   static_cast<unsigned long>(bus.base + number));
}

} // namespace

int i2c_parse_write_data(const char *text, uint8_t *data, int count)
{
    if (count < 0 || count > I2C_MAX_TRANSFER_BYTES)
        return -1;
    if (count == 0)
        return 0;
    unsigned long numbers[4 + I2C_MAX_TRANSFER_BYTES];
    const int read =
        std::sscanf(text, "%lx %lx %lx %lx %lx %lx %lx %lx", &numbers[0], &numbers[1], &numbers[2],
                    &numbers[3], &numbers[4], &numbers[5], &numbers[6], &numbers[7]);
    if (read < 4 + count)
        return -1;
    for (int i = 0; i < count; ++i)
        data[i] = static_cast<uint8_t>(numbers[4 + i]);
    return 0;
}

int i2c_debug_menu(const char *argument)
{
    static constexpr struct {
        const char *word;
        int bus;
        void (*action)(const i2c_menu_bus &bus, const char *text);
    } COMMANDS[] = {
        {"help", 0, [](const i2c_menu_bus &, const char *) { print_help(); }},
        {"dreg0", 0, [](const i2c_menu_bus &bus, const char *) { dump(bus); }},
        {"r0", 0, read_transfer},
        {"read0", 0, read_register},
        {"writ0", 0, write_register},
        {"w0", 0, write_transfer},
        {"dreg1", 1, [](const i2c_menu_bus &bus, const char *) { dump(bus); }},
        {"r1", 1, read_transfer},
        {"read1", 1, read_register},
        {"writ1", 1, write_register},
        {"w1", 1, write_transfer},
        {"debug", 0,
         [](const i2c_menu_bus &, const char *text) { i2c_debug_cmd(skip_blanks(text)); }},
    };
    for (const auto &command : COMMANDS) {
        if (starts_with(argument, command.word)) {
            command.action(BUSES[command.bus], argument + std::strlen(command.word));
            return 0;
        }
    }
    kernel::printf("Unknown i2c command\n\r");
    return -1;
}
