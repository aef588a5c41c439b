// The Common Interface slot driver: slot operations of both interface types and slot primitives.
#include "drv/minta/ci/ci_slot.h"

#include "drv/common/os/os.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/i2c/i2c.h"
#include "platform/chip_regs/ci.h"
#include "platform/cpu/cpu.h"

namespace
{

// ---- State

const ci_slot_ops *slot_ops = nullptr;
uint8_t slot_taken[2] = {0, 0};
/// 1 after an I/O access, 0 after an attribute access (the CI controller's window follows it).
uint8_t io_mode[2] = {0, 0};
uint8_t bypass_mark[2] = {1, 1};
const i2c_bus_ops *cimax_bus = nullptr;

constexpr int CIMAX_ATTEMPTS = 5;

bool known(uint16_t slot)
{
    return slot == 1 || slot == 2;
}

// ---- Type 1: the direct slot (slot 1 only)

int direct_detect(uint16_t slot, ci_line_state *state)
{
    if (slot != 1)
        return -1;
    const int first = gpio_get_ci_detect();
    os_delay(1);
    int reading = gpio_get_ci_detect();
    if (reading != first) {
        os_delay(1);
        reading = gpio_get_ci_detect();
    }
    state->value = reading == 1 ? 1 : 0;
    return 1;
}

int direct_reset_line(uint16_t slot, ci_line_state *state)
{
    if (slot != 1)
        return -1;
    gpio_set_ci_reset(state->value == 1 ? 1 : 0);
    return 1;
}

int direct_ready(uint16_t slot, ci_line_state *state)
{
    if (slot != 1)
        return -1;
    state->value = gpio_get_ci_ready() == 1 ? 1 : 0;
    return 1;
}

int direct_ts_route(uint16_t slot, ci_line_state *state)
{
    if (slot != 1)
        return -1;
    gpio_set_ci_ts_path(state->value == 0 ? 1 : 0);
    return 1;
}

int direct_control(uint16_t slot, int op)
{
    if (slot != 1)
        return -1;
    switch (op) {
    case CI_CONTROL_RESET_PULSE:
        gpio_set_ci_reset(1);
        os_task_delay(5);
        gpio_set_ci_reset(0);
        gpio_set_ci_ts_path(0);
        return 1;
    case CI_CONTROL_RELEASE_ROUTE:
        gpio_set_ci_ts_path(0);
        return 1;
    default:
        return -1;
    }
}

int direct_close(uint16_t)
{
    gpio_set_ci_ts_path(0);
    bypass_mark[0] = bypass_mark[1] = 1;
    return 0;
}

int direct_attr_read(uint16_t slot, ci_mem_access *access)
{
    if (slot != 1)
        return -1;
    for (uint16_t i = 0; i < access->count; ++i)
        access->buffer[i] = sysIn8(CI_ATTR_BASE + access->address + 2u * i);
    access->done = access->count;
    io_mode[0] = 0;
    return 1;
}

int direct_attr_write(uint16_t slot, ci_mem_access *access)
{
    if (slot != 1)
        return -1;
    for (uint16_t i = 0; i < access->count; ++i)
        sysOut8(CI_ATTR_BASE + access->address + 2u * i, access->buffer[i]);
    access->done = access->count;
    io_mode[0] = 0;
    return 1;
}

int direct_io_read(uint16_t slot, ci_reg_access *access)
{
    if (slot != 1)
        return -1;
    *access->value = sysIn8(CI_IO_BASE + access->reg);
    io_mode[0] = 1;
    return 1;
}

int direct_io_write(uint16_t slot, ci_reg_access *access)
{
    if (slot != 1)
        return -1;
    sysOut8(CI_IO_BASE + access->reg, *access->value);
    io_mode[0] = 1;
    return 1;
}

int direct_block_read(uint16_t slot, uint16_t count, uint8_t *buffer)
{
    if (slot != 1)
        return -1;
    for (uint16_t i = 0; i < count; ++i)
        buffer[i] = sysIn8(CI_IO_BASE + CI_REG_DATA);
    io_mode[0] = 1;
    return 1;
}

int direct_block_write(uint16_t slot, uint16_t count, const uint8_t *buffer)
{
    if (slot != 1)
        return -1;
    for (uint16_t i = 0; i < count; ++i)
        sysOut8(CI_IO_BASE + CI_REG_DATA, buffer[i]);
    io_mode[0] = 1;
    return 1;
}

constexpr ci_slot_ops DIRECT_OPS = {
    CI_SLOT_TYPE_DIRECT, direct_detect,     direct_reset_line,  direct_ready,      direct_ts_route,
    direct_control,      direct_close,      direct_attr_read,   direct_attr_write, direct_io_read,
    direct_io_write,     direct_block_read, direct_block_write,
};

// ---- Type 2: the CI controller (slot 1 uses control register 0, any other id register 9)

uint8_t control_reg(uint16_t slot)
{
    return slot == 1 ? CIMAX_CONTROL_SLOT1 : CIMAX_CONTROL_SLOT2;
}

uint32_t window(uint16_t slot)
{
    return slot == 1 ? CIMAX_WINDOW_SLOT1 : CIMAX_WINDOW_SLOT2;
}

/// Reads the control register, changes it and writes it back; false after a failed access.
bool update_control(uint16_t slot, uint8_t clear, uint8_t set)
{
    uint8_t value = 0;
    if (!cimax_read_reg(control_reg(slot), &value))
        return false;
    return cimax_write_reg(control_reg(slot), uint8_t((value & ~clear) | set)) == 1;
}

/// Has the slot's window show attribute memory (`io` false) or the I/O space.
bool select_space(uint16_t slot, bool io)
{
    uint8_t &mode = io_mode[slot == 1 ? 0 : 1];
    if (mode == (io ? 1 : 0))
        return true;
    if (!(io ? update_control(slot, 0x08, 0x04) : update_control(slot, 0x0C, 0)))
        return false;
    mode = io ? 1 : 0;
    return true;
}

void cimax_pause_hook() {}

int cimax_detect(uint16_t slot, ci_line_state *state)
{
    uint8_t value = 0;
    if (!cimax_read_reg(control_reg(slot), &value))
        return -1;
    state->value = value & CIMAX_CONTROL_DETECT;
    return 1;
}

int cimax_reset_line(uint16_t slot, ci_line_state *state)
{
    const uint8_t reset = state->value == 1 ? CIMAX_CONTROL_RESET : 0;
    return update_control(slot, CIMAX_CONTROL_RESET, reset) ? 1 : -1;
}

int cimax_ready(uint16_t slot, ci_line_state *state)
{
    uint8_t value = 0;
    if (!cimax_read_reg(CIMAX_STATUS, &value))
        return -1;
    const uint8_t busy = slot == 1 ? CIMAX_STATUS_BUSY_SLOT1 : CIMAX_STATUS_BUSY_SLOT2;
    state->value = (value & busy) ? 0 : 1;
    return 1;
}

int cimax_ts_route(uint16_t slot, ci_line_state *state)
{
    uint8_t value = 0;
    if (!cimax_read_reg(control_reg(slot), &value))
        return -1;
    if (state->value != 0) {
        value = uint8_t((value | CIMAX_CONTROL_TS_ENABLE) & ~CIMAX_CONTROL_TS_THROUGH);
        return cimax_write_reg(control_reg(slot), value) ? 1 : -1;
    }
    if (!(value & CIMAX_CONTROL_TS_ENABLE)) {
        value |= CIMAX_CONTROL_TS_ENABLE;
        if (!cimax_write_reg(control_reg(slot), value))
            return -1;
    }
    value |= CIMAX_CONTROL_TS_THROUGH;
    return cimax_write_reg(control_reg(slot), value) ? 1 : -1;
}

int cimax_control(uint16_t slot, int op)
{
    uint8_t value = 0;
    switch (op) {
    case CI_CONTROL_RESET_PULSE:
        cimax_pause_hook();
        if (!cimax_read_reg(control_reg(slot), &value))
            return -1;
        value |= CIMAX_CONTROL_RESET | CIMAX_CONTROL_TS_ENABLE;
        if (!cimax_write_reg(control_reg(slot), value))
            return -1;
        os_delay(10);
        value &= uint8_t(~CIMAX_CONTROL_RESET);
        return cimax_write_reg(control_reg(slot), value) ? 1 : -1;
    case CI_CONTROL_RELEASE_ROUTE:
        cimax_pause_hook();
        if (!cimax_read_reg(control_reg(slot), &value))
            return -1;
        if (value & CIMAX_CONTROL_RESET) {
            value &= uint8_t(~(CIMAX_CONTROL_TS_ENABLE | CIMAX_CONTROL_TS_THROUGH));
            if (!cimax_write_reg(control_reg(slot), value))
                return -1;
        }
        return 1;
    default:
        return -1;
    }
}

int cimax_close(uint16_t)
{
    update_control(1, CIMAX_CONTROL_TS_THROUGH, 0);
    update_control(2, CIMAX_CONTROL_TS_THROUGH, 0);
    bypass_mark[0] = bypass_mark[1] = 1;
    return 0;
}

int cimax_attr_access(uint16_t slot, ci_mem_access *access, bool write)
{
    if (!select_space(slot, false))
        return -1;
    for (uint16_t i = 0; i < access->count; ++i) {
        const uint32_t address = window(slot) + 2u * (access->address + 2u * i) + 1;
        if (write)
            sysOut8(address, access->buffer[i]);
        else
            access->buffer[i] = sysIn8(address);
    }
    access->done = access->count;
    return 1;
}

int cimax_attr_read(uint16_t slot, ci_mem_access *access)
{
    return cimax_attr_access(slot, access, false);
}

int cimax_attr_write(uint16_t slot, ci_mem_access *access)
{
    return cimax_attr_access(slot, access, true);
}

int cimax_io_read(uint16_t slot, ci_reg_access *access)
{
    if (!select_space(slot, true))
        return -1;
    *access->value = sysIn8(window(slot) + 2u * access->reg + 1);
    return 1;
}

int cimax_io_write(uint16_t slot, ci_reg_access *access)
{
    if (!select_space(slot, true))
        return -1;
    sysOut8(window(slot) + 2u * access->reg + 1, *access->value);
    return 1;
}

int cimax_block_read(uint16_t slot, uint16_t count, uint8_t *buffer)
{
    if (!select_space(slot, true))
        return -1;
    for (uint16_t i = 0; i < count; ++i)
        buffer[i] = sysIn8(window(slot) + 1);
    return 1;
}

int cimax_block_write(uint16_t slot, uint16_t count, const uint8_t *buffer)
{
    if (!select_space(slot, true))
        return -1;
    for (uint16_t i = 0; i < count; ++i)
        sysOut8(window(slot) + 1, buffer[i]);
    return 1;
}

constexpr ci_slot_ops CIMAX_OPS = {
    CI_SLOT_TYPE_CIMAX, cimax_detect,     cimax_reset_line,  cimax_ready,      cimax_ts_route,
    cimax_control,      cimax_close,      cimax_attr_read,   cimax_attr_write, cimax_io_read,
    cimax_io_write,     cimax_block_read, cimax_block_write,
};

/// The start-up sequence of the CI controller, (register, value).
constexpr uint8_t CIMAX_START[][2] = {
    {31, 0x80}, {31, 0x00}, {0, 0x00},  {1, 0x00},  {2, 0x10},  {3, 0x00},  {4, 0x00},
    {5, 0x33},  {6, 0x00},  {9, 0x00},  {10, 0x00}, {11, 0x10}, {12, 0x00}, {13, 0x10},
    {14, 0x33}, {15, 0x00}, {18, 0x00}, {19, 0x00}, {20, 0x00}, {21, 0x00}, {23, 0x01},
    {24, 0xC1}, {27, 0x00}, {28, 0x80}, {29, 0x03}, {30, 0x05}, {31, 0x01},
};

} // namespace

const ci_slot_ops *ci_slot_ops_direct()
{
    return &DIRECT_OPS;
}

const ci_slot_ops *ci_slot_ops_cimax()
{
    return &CIMAX_OPS;
}

void ci_set_slot_ops(const ci_slot_ops *ops)
{
    slot_ops = ops;
}

const ci_slot_ops *ci_get_slot_ops()
{
    return slot_ops;
}

// ---- Forwarding operations

int ci_op_detect(uint16_t slot, ci_line_state *state)
{
    return slot_ops ? slot_ops->detect(slot, state) : -1;
}

int ci_op_reset_line(uint16_t slot, ci_line_state *state)
{
    return slot_ops ? slot_ops->reset_line(slot, state) : -1;
}

int ci_op_ready(uint16_t slot, ci_line_state *state)
{
    return slot_ops ? slot_ops->ready(slot, state) : -1;
}

int ci_op_ts_route(uint16_t slot, ci_line_state *state)
{
    return slot_ops ? slot_ops->ts_route(slot, state) : -1;
}

int ci_op_control(uint16_t slot, int op)
{
    return slot_ops ? slot_ops->control(slot, op) : -1;
}

int ci_op_close(uint16_t slot)
{
    return slot_ops ? slot_ops->close(slot) : 0;
}

int ci_op_attr_read(uint16_t slot, ci_mem_access *access)
{
    return slot_ops ? slot_ops->attr_read(slot, access) : -1;
}

int ci_op_attr_write(uint16_t slot, ci_mem_access *access)
{
    return slot_ops ? slot_ops->attr_write(slot, access) : -1;
}

int ci_op_io_read(uint16_t slot, ci_reg_access *access)
{
    return slot_ops ? slot_ops->io_read(slot, access) : -1;
}

int ci_op_io_write(uint16_t slot, ci_reg_access *access)
{
    return slot_ops ? slot_ops->io_write(slot, access) : -1;
}

int ci_op_block_read(uint16_t slot, uint16_t count, uint8_t *buffer)
{
    return slot_ops ? slot_ops->block_read(slot, count, buffer) : -1;
}

int ci_op_block_write(uint16_t slot, uint16_t count, const uint8_t *buffer)
{
    return slot_ops ? slot_ops->block_write(slot, count, buffer) : -1;
}

// ---- Slot primitives

int ci_slot_open()
{
    for (int id = 1; id <= 2; ++id) {
        if (!slot_taken[id - 1]) {
            slot_taken[id - 1] = 1;
            return id;
        }
    }
    return 3;
}

int ci_slot_close(uint16_t slot)
{
    if (!known(slot))
        return -1;
    slot_taken[slot - 1] = 0;
    return 1;
}

static bool is_open(uint16_t slot)
{
    return known(slot) && slot_taken[slot - 1];
}

int ci_slot_read(uint16_t slot, uint16_t count, uint8_t *buffer)
{
    if (!is_open(slot) || ci_op_block_read(slot, count, buffer) != 1)
        return -1;
    return count;
}

int ci_slot_write(uint16_t slot, uint16_t count, const uint8_t *buffer)
{
    if (!is_open(slot) || ci_op_block_write(slot, count, buffer) != 1)
        return -1;
    return count;
}

int ci_slot_control(uint16_t slot, int op, void *arg)
{
    if (!is_open(slot))
        return -1;
    switch (op) {
    case CI_SLOT_ATTR_READ:
        return ci_op_attr_read(slot, static_cast<ci_mem_access *>(arg));
    case CI_SLOT_ATTR_WRITE:
        return ci_op_attr_write(slot, static_cast<ci_mem_access *>(arg));
    case CI_SLOT_IO_READ:
        return ci_op_io_read(slot, static_cast<ci_reg_access *>(arg));
    case CI_SLOT_IO_WRITE:
        return ci_op_io_write(slot, static_cast<ci_reg_access *>(arg));
    case CI_SLOT_GET_LINE: {
        auto *state = static_cast<ci_line_state *>(arg);
        if (state->selector == CI_LINE_DETECT)
            return ci_op_detect(slot, state);
        if (state->selector == CI_LINE_READY)
            return ci_op_ready(slot, state);
        return 1;
    }
    case CI_SLOT_SET_LINE: {
        auto *state = static_cast<ci_line_state *>(arg);
        if (state->selector == CI_LINE_TS_ROUTE)
            return ci_op_ts_route(slot, state);
        if (state->selector == CI_LINE_RESET)
            return ci_op_reset_line(slot, state);
        return -1;
    }
    default:
        return 1;
    }
}

uint8_t ci_slot_bypass_mark(uint16_t slot)
{
    return known(slot) ? bypass_mark[slot - 1] : 0;
}

void ci_slot_clear_bypass_mark(uint16_t slot)
{
    if (known(slot))
        bypass_mark[slot - 1] = 0;
}

void ci_slot_set_bypass_mark(uint16_t slot)
{
    if (known(slot))
        bypass_mark[slot - 1] = 1;
}

// ---- The CI controller's registers

void cimax_bind(const i2c_bus_ops *bus)
{
    cimax_bus = bus;
}

int cimax_write_reg(uint8_t reg, uint8_t value)
{
    if (!cimax_bus)
        return 0;
    cimax_bus->lock();
    bool done = false;
    for (int attempt = 0; attempt < CIMAX_ATTEMPTS && !done; ++attempt)
        done = cimax_bus->write(CIMAX_I2C_DEVICE, reg, 1, &value, i2c_flags_sub_addr) == 0;
    cimax_bus->unlock();
    if (!done)
        os_report("\nIIC Write error CIMaX Happen 1");
    return done ? 1 : 0;
}

int cimax_read_reg(uint8_t reg, uint8_t *value)
{
    if (!cimax_bus)
        return 0;
    cimax_bus->lock();
    bool done = false;
    for (int attempt = 0; attempt < CIMAX_ATTEMPTS && !done; ++attempt) {
        done = cimax_bus->write(CIMAX_I2C_DEVICE, reg, 0, nullptr, i2c_flags_sub_addr) == 0 &&
               cimax_bus->read(CIMAX_I2C_DEVICE, 0, 1, value, 0) == 0;
    }
    cimax_bus->unlock();
    if (!done)
        os_report("\nIIC Read error CIMaX Happen 1");
    return done ? 1 : 0;
}

int cimax_init()
{
    for (const auto &pair : CIMAX_START) {
        if (!cimax_write_reg(pair[0], pair[1]))
            return -1;
    }
    uint8_t mode = 0;
    if (!cimax_read_reg(CIMAX_MODE, &mode) ||
        !cimax_write_reg(CIMAX_MODE, mode | CIMAX_MODE_ENABLE))
        return -1;
    return 1;
}
