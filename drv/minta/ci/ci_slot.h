// The Common Interface slot driver: the table of slot operations for the board's slot interface
// type (1 the direct slot, 2 the CI controller on I2C bus 0) and the slot primitives above it.
//
// Slot ids are 1 and 2. Every operation returns 1 on success, -1 for a slot it does not serve or a
// failed access; close returns 0. The operations are called from the physical layer's task, the
// application layer's task and the console task without a lock of their own; they are for task
// level and may sleep (detect up to two sleeps of 1 ms, the reset pulse one tick or 10 ms).
#pragma once

#include <cstdint>

struct i2c_bus_ops;

/// A line to read or drive. Selectors of ci_slot_control's ops 6 and 7 are below.
struct ci_line_state {
    uint8_t selector;
    uint8_t value;
};

/// count bytes of attribute memory from `address`; `done` is set to count on return.
struct ci_mem_access {
    uint16_t address;
    uint16_t count;
    uint8_t *buffer;
    uint16_t done;
};

/// One register of the module's I/O space.
struct ci_reg_access {
    uint16_t reg;
    uint8_t *value;
};

constexpr uint8_t CI_SLOT_TYPE_DIRECT = 1;
constexpr uint8_t CI_SLOT_TYPE_CIMAX = 2;

/// Values of the control operation.
constexpr int CI_CONTROL_RESET_PULSE = 2;
constexpr int CI_CONTROL_RELEASE_ROUTE = 3;

/// The twelve slot operations, in this order.
struct ci_slot_ops {
    uint8_t type;
    int (*detect)(uint16_t slot, ci_line_state *state);     ///< value := 1 while a module is in
    int (*reset_line)(uint16_t slot, ci_line_state *state); ///< drive reset to value (1 asserted)
    int (*ready)(uint16_t slot, ci_line_state *state);      ///< value := 1 while ready
    int (*ts_route)(uint16_t slot, ci_line_state *state);   ///< 0 through the module, else around
    int (*control)(uint16_t slot, int op); ///< CI_CONTROL_RESET_PULSE, CI_CONTROL_RELEASE_ROUTE
    int (*close)(uint16_t slot);           ///< the stream around all modules, both bypass marks set
    int (*attr_read)(uint16_t slot, ci_mem_access *access);
    int (*attr_write)(uint16_t slot, ci_mem_access *access);
    int (*io_read)(uint16_t slot, ci_reg_access *access);
    int (*io_write)(uint16_t slot, ci_reg_access *access);
    int (*block_read)(uint16_t slot, uint16_t count, uint8_t *buffer);        ///< data register
    int (*block_write)(uint16_t slot, uint16_t count, const uint8_t *buffer); ///< data register
};

/// The operation sets of the two interface types.
const ci_slot_ops *ci_slot_ops_direct();
const ci_slot_ops *ci_slot_ops_cimax();
/// The table the operations below forward to; null until set (every operation then fails).
void ci_set_slot_ops(const ci_slot_ops *ops);
const ci_slot_ops *ci_get_slot_ops();

// ---- The twelve forwarding operations, in the table's order

int ci_op_detect(uint16_t slot, ci_line_state *state);
int ci_op_reset_line(uint16_t slot, ci_line_state *state);
int ci_op_ready(uint16_t slot, ci_line_state *state);
int ci_op_ts_route(uint16_t slot, ci_line_state *state);
int ci_op_control(uint16_t slot, int op);
int ci_op_close(uint16_t slot);
int ci_op_attr_read(uint16_t slot, ci_mem_access *access);
int ci_op_attr_write(uint16_t slot, ci_mem_access *access);
int ci_op_io_read(uint16_t slot, ci_reg_access *access);
int ci_op_io_write(uint16_t slot, ci_reg_access *access);
int ci_op_block_read(uint16_t slot, uint16_t count, uint8_t *buffer);
int ci_op_block_write(uint16_t slot, uint16_t count, const uint8_t *buffer);

// ---- Slot primitives

/// 1 when slot id 1 was free, else 2 when slot id 2 was free (the id is now taken), else 3.
int ci_slot_open();
/// 1, or -1 for an id other than 1 and 2; frees the id.
int ci_slot_close(uint16_t slot);
/// count, or -1 when the id is not open or the block transfer failed.
int ci_slot_read(uint16_t slot, uint16_t count, uint8_t *buffer);
int ci_slot_write(uint16_t slot, uint16_t count, const uint8_t *buffer);

/// ci_slot_control's ops.
constexpr int CI_SLOT_ATTR_READ = 2;  ///< arg: ci_mem_access
constexpr int CI_SLOT_ATTR_WRITE = 3; ///< arg: ci_mem_access
constexpr int CI_SLOT_IO_READ = 4;    ///< arg: ci_reg_access
constexpr int CI_SLOT_IO_WRITE = 5;   ///< arg: ci_reg_access
constexpr int CI_SLOT_GET_LINE = 6;   ///< arg: ci_line_state, selector 1 detect, 2 ready
constexpr int CI_SLOT_SET_LINE = 7;   ///< arg: ci_line_state, selector 0 stream route, 2 reset
constexpr uint8_t CI_LINE_TS_ROUTE = 0;
constexpr uint8_t CI_LINE_DETECT = 1;
constexpr uint8_t CI_LINE_READY = 2;
constexpr uint8_t CI_LINE_RESET = 2;

/// The operation's result; -1 when the id is not open. Op 6 with another selector returns 1 doing
/// nothing; op 7 with another selector -1; ops outside 2-7 return 1.
int ci_slot_control(uint16_t slot, int op, void *arg);

/// The bypass mark of slot 1 or 2: set by close (and at start), read and cleared by the CA support.
uint8_t ci_slot_bypass_mark(uint16_t slot);
void ci_slot_clear_bypass_mark(uint16_t slot);
/// Marks one slot as bypassed (its module's transport connection went) without routing.
void ci_slot_set_bypass_mark(uint16_t slot);

// ---- The CI controller's registers (type 2)

/// Binds the register access to an I2C bus's routines (bus 0 on this board).
void cimax_bind(const i2c_bus_ops *bus);
/// 1, or 0 after five failed attempts, with a console line.
int cimax_write_reg(uint8_t reg, uint8_t value);
int cimax_read_reg(uint8_t reg, uint8_t *value);
/// Writes the start-up sequence, then sets CIMAX_MODE_ENABLE in register 24. 1, or -1 at the first
/// failing access.
int cimax_init();
