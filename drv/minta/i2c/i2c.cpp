// The driver of the chip's two I2C masters: one polled driver over a table of two.
#include "drv/minta/i2c/i2c.h"

#include <algorithm>

#include "drv/common/os/os.h"
#include "drv/common/util/cmd_text.h"
#include "drv/minta/sys/sys.h"
#include "drv/minta/sys/timebase.h"
#include "platform/chip_regs/i2c.h"
#include "platform/cpu/cpu.h"

namespace
{

// ---- Registers

constexpr uint8_t CONTROL_KEPT = 0x40;
constexpr uint8_t MODE_INITIAL = 0x47;
constexpr uint8_t EXTENDED_STATUS_CLEAR = 0x8F;
constexpr uint8_t INTERRUPT_MASK_INITIAL = 0x3F;
constexpr uint8_t EXTENDED_CONTROL_END_RESET = 0xF0;

constexpr uint32_t BUS_CLOCK_HZ = 63'000'000;
// The 1 subtracted keeps exact multiples from rounding up: 63 MHz gives 6, and 60 MHz would give
// 5. The clamp keeps the result non-zero and within the 8-bit register.
constexpr uint8_t CLOCK_DIVIDER = std::clamp<uint32_t>((BUS_CLOCK_HZ - 1) / 10'000'000, 1, 255);

// Idle waits test the register up to 50 times, 20 ms apart.
constexpr int IDLE_SLEEP_MS = 20;
constexpr int IDLE_LIMIT_MS = 1000;
constexpr uint32_t COMPLETION_LIMIT_MS = 1000;
constexpr int RESET_PAUSE_ROUNDS = 10;

// ---- State

struct i2c_master {
    int number;
    uint32_t base;
    // The masters' messages differ in their line breaks.
    const char *write_trace_start;
    const char *read_trace_end;
    const char *read_failure_end;

    // Held for one transfer or one register access, and taken and given inside this driver.
    os_sem_id transfer_lock = 0;
    // Taken only through i2c0_lock() and i2c1_lock(). The transfers do not touch it, so a caller
    // can hold it across several of them without blocking itself.
    os_sem_id bus_lock = 0;
    bool chain_open = false; ///< the next transfer would continue the last one on the wire
    bool step_trace = false;
    bool status_trace = false;
};

// The position in this table is the master's number, and BUS_OPS below keeps the same order.
i2c_master masters[] = {
    {0, I2C0_BASE, "\n", "\n", "\n"},
    {1, I2C1_BASE, "", " ", "\n\r"},
};

constexpr i2c_bus_ops BUS_OPS[] = {
    {i2c0_write, i2c0_read, i2c0_lock, i2c0_unlock},
    {i2c1_write, i2c1_read, i2c1_lock, i2c1_unlock},
};

enum class Direction { Read, Write };

// One request as the caller gave it; the steps below take it unchanged and work out the wire
// length and control bits from it.
struct i2c_transfer {
    Direction direction;
    uint8_t device;
    uint8_t sub_address;
    uint8_t count;
    uint8_t flags;

    bool is_read() const { return direction == Direction::Read; }
    const char *verb() const { return is_read() ? "read" : "write"; }
    // The sub-address of a write travels as a data byte, so 3 bytes with a sub-address make 4 on
    // the wire. A read counts only the bytes it returns.
    int wire_bytes() const { return count + (!is_read() && (flags & i2c_flags_sub_addr) ? 1 : 0); }
    bool has_valid_count() const
    {
        // A write of no data but with a sub-address passes, as it still sends one byte; a read of
        // 0 bytes does not.
        return wire_bytes() >= 1 && wire_bytes() <= I2C_MAX_TRANSFER_BYTES;
    }
};

uint8_t get(const i2c_master &master, uint32_t offset)
{
    return sysIn8(master.base + offset);
}

void put(const i2c_master &master, uint32_t offset, uint8_t value)
{
    sysOut8(master.base + offset, value);
}

int take(os_sem_id lock)
{
    return os_wait_semaphore(lock, OS_WAIT_FOREVER);
}

void set_traces(i2c_master &master, bool on)
{
    master.step_trace = on;
    master.status_trace = on;
}

// ---- Initialisation and reset

void clear_status(const i2c_master &master)
{
    put(master, I2C_STATUS, 0);
    // The completion bit is cleared by writing a one to it, which the zero before does not do.
    put(master, I2C_STATUS, I2C_STATUS_COMPLETE);
}

void init_controller(i2c_master &master)
{
    put(master, I2C_MASTER_ADDRESS_LOW, 0);
    put(master, I2C_MASTER_ADDRESS_HIGH, 0);
    put(master, I2C_SLAVE_ADDRESS_LOW, 0);
    put(master, I2C_SLAVE_ADDRESS_HIGH, 0);
    clear_status(master);
    put(master, I2C_EXTENDED_STATUS, EXTENDED_STATUS_CLEAR);
    put(master, I2C_CLOCK_DIVIDE, CLOCK_DIVIDER);
    // Interrupt sources stay masked while the other registers are set up; the working mask is
    // written last.
    put(master, I2C_INTERRUPT_MASK, 0);
    put(master, I2C_TRANSFER_COUNT, 0);
    put(master, I2C_EXTENDED_CONTROL, 0);
    put(master, I2C_MODE_CONTROL, MODE_INITIAL);
    put(master, I2C_CONTROL, 0);
    put(master, I2C_INTERRUPT_MASK, INTERRUPT_MASK_INITIAL);
    master.chain_open = false;
    // As reset() also ends here, a trace switched on from the console goes off again when a
    // transfer times out.
    set_traces(master, false);
}

void reset(i2c_master &master)
{
    put(master, I2C_EXTENDED_CONTROL, I2C_EXTENDED_CONTROL_RESET);
    sys_spin(RESET_PAUSE_ROUNDS);
    put(master, I2C_EXTENDED_CONTROL, EXTENDED_CONTROL_END_RESET);
    // The registers are loaded anew after the controller's reset, and any open chain is forgotten.
    init_controller(master);
    kernel::printf("i2c%d_reset() Done 0x%02x\n", master.number, get(master, I2C_STATUS));
}

// ---- The steps of a transfer

void trace_request(const i2c_master &master, const i2c_transfer &transfer)
{
    if (!master.step_trace)
        return;
    kernel::printf("%si2c%d %s a=0x%02x s=0x%02x c=0x%02x f=0x%02x%s",
                   transfer.is_read() ? "" : master.write_trace_start, master.number,
                   transfer.verb(), transfer.device, transfer.sub_address, transfer.count,
                   transfer.flags, transfer.is_read() ? master.read_trace_end : " ");
}

void trace_data(const i2c_master &master, const uint8_t *data, int count)
{
    if (!master.step_trace)
        return;
    for (int i = 0; i < count; ++i)
        kernel::printf("d[%d]=0x%02x ", i, data[i]);
    kernel::printf("\n\r");
}

// Only sets the flush bit; the controller clears it when done, which prepare() waits for.
void start_flush(const i2c_master &master)
{
    put(master, I2C_MODE_CONTROL, get(master, I2C_MODE_CONTROL) | I2C_MODE_FLUSH);
}

bool sleep_until_clear(const i2c_master &master, uint32_t offset, uint8_t bit)
{
    // The bit is tested before the first sleep, so an idle controller costs no delay. Otherwise
    // this blocks the calling task for up to a second.
    for (int slept_ms = 0; slept_ms < IDLE_LIMIT_MS; slept_ms += IDLE_SLEEP_MS) {
        if (!(get(master, offset) & bit))
            return true;
        os_delay(IDLE_SLEEP_MS);
    }
    return false;
}

/// Waits until the controller is idle and empty, then loads the addresses.
/// On failure it has given the transfer lock.
bool prepare(i2c_master &master, const i2c_transfer &transfer)
{
    const auto give_up = [&](const char *wait) {
        os_signal_semaphore(master.transfer_lock);
        // Failed writes are reported in any case, failed reads only while the step trace is on.
        if (!transfer.is_read() || master.step_trace) {
            kernel::printf("i2c%d_%s() %s error. a=0x%02x s=0x%02x\n", master.number, wait,
                           transfer.verb(), transfer.device, transfer.sub_address);
        }
        // The caller cannot end its chain now, and whatever was sent next, to any address, would
        // go to the chain's device as data.
        if (master.chain_open)
            reset(master);
        return false;
    };

    // The order matters: old status is cleared, a running transfer is allowed to finish, and only
    // then is the buffer flushed, so that no stale byte is sent or read as part of this transfer.
    clear_status(master);
    if (!sleep_until_clear(master, I2C_STATUS, I2C_STATUS_PENDING))
        return give_up("done");
    start_flush(master);
    if (!sleep_until_clear(master, I2C_MODE_CONTROL, I2C_MODE_FLUSH))
        return give_up("flush");

    // A transfer that was still pending has set the bit again, and it would pass for this one's.
    put(master, I2C_STATUS, I2C_STATUS_COMPLETE);
    // The device address comes first; for a write, the sub-address then enters the buffer ahead of
    // the data that write_transfer() adds.
    put(master, I2C_MASTER_ADDRESS_LOW, transfer.device);
    if (transfer.flags & i2c_flags_sub_addr)
        put(master, I2C_MASTER_DATA, transfer.sub_address);
    // The transfer lock stays held on success; conclude() gives it.
    return true;
}

uint8_t control_bits(const i2c_transfer &transfer)
{
    // The count field holds the number of bytes minus one: a write of 3 bytes with a sub-address
    // gives 4 - 1 = 3. A count of 0 would turn into -1, which has_valid_count() has ruled out
    // beforehand.
    return (transfer.wire_bytes() - 1) << I2C_CONTROL_COUNT_SHIFT |
           (transfer.flags & i2c_flags_ch ? I2C_CONTROL_CHAIN : 0) |
           (transfer.flags & i2c_flags_rep_st ? I2C_CONTROL_REPEATED_START : 0) |
           (transfer.is_read() ? I2C_CONTROL_READ : 0);
}

/// Starts the transfer and polls for its completion with interrupts masked.
/// On failure it has given the transfer lock and reset the master.
bool execute(i2c_master &master, const i2c_transfer &transfer)
{
    const uint8_t control = (get(master, I2C_CONTROL) & CONTROL_KEPT) | control_bits(transfer);
    // Interrupts stay masked until completion or time-out, so COMPLETION_LIMIT_MS also bounds how
    // long the rest of the system waits; raising it lengthens both.
    const uint32_t machine_state = sys_ext_int_disable();
    put(master, I2C_CONTROL, control | I2C_CONTROL_START);

    i64_hl start;
    // Time is taken from the timebase because a count kept by a tick interrupt, such as
    // gpt_get_ms(), stands still while interrupts are masked.
    sys_read_timebase(&start);
    uint32_t round = 0;
    // prepare() has cleared the bit, so seeing it set means that this transfer has ended, with or
    // without an error; conclude() tells which.
    while (!(get(master, I2C_STATUS) & I2C_STATUS_COMPLETE)) {
        i64_hl now;
        sys_read_timebase(&now);
        const unsigned long elapsed_ms = sys_elapsed_ms(&now, &start);
        if (elapsed_ms > COMPLETION_LIMIT_MS) {
            os_signal_semaphore(master.transfer_lock);
            sys_ext_int_restore(machine_state);
            kernel::printf("i2c%d error time_diff %lx \r\n", master.number, elapsed_ms);
            reset(master);
            return false;
        }
        sys_poll_pause(&start, &now, &round, COMPLETION_LIMIT_MS, 1);
    }
    // Only the completion bit is written, and the status is read again by conclude() for the error
    // bit.
    put(master, I2C_STATUS, I2C_STATUS_COMPLETE);
    sys_ext_int_restore(machine_state);
    return true;
}

void report_failure(const i2c_master &master, const i2c_transfer &transfer, uint8_t status)
{
    const uint8_t extended = get(master, I2C_EXTENDED_STATUS);
    if (transfer.is_read()) {
        kernel::printf(
            "i2c%d read failed, dev=0x%02x, sub=0x%02x, count=%d, status=0x%02x, Estat=0x%02x%s",
            master.number, transfer.device, transfer.sub_address, transfer.wire_bytes(), status,
            extended, master.read_failure_end);
    } else {
        kernel::printf("i2c%d write failed, dev=0x%02x, sub=0x%02x, count=%d, flag=0x%02x, "
                       "stat=0x%02x, Estat=0x%02x\n",
                       master.number, transfer.device, transfer.sub_address, transfer.wire_bytes(),
                       transfer.flags, status, extended);
    }
}

/// Turns the status of a completed transfer into its result and gives the transfer lock.
int conclude(i2c_master &master, const i2c_transfer &transfer)
{
    // Read once, before the flush, so that the trace, the report and the result agree.
    const uint8_t status = get(master, I2C_STATUS);
    const bool failed = status & I2C_STATUS_ERROR;
    // A chain stays open only after a successful transfer that asked for it. prepare() relies on
    // this to decide whether giving up needs a reset.
    master.chain_open = !failed && (transfer.flags & i2c_flags_ch);
    // Drops what the failed transfer left in the buffer. Nothing waits here; the next prepare()
    // does.
    if (failed)
        start_flush(master);
    if (master.status_trace) {
        kernel::printf("i2c%d %s %s status=0x%02x\n\r", master.number, transfer.verb(),
                       failed ? "failed" : "worked", status);
    }
    if (failed)
        report_failure(master, transfer, status);
    // Given last, so that the registers read for the report still belong to this transfer.
    os_signal_semaphore(master.transfer_lock);
    return failed ? -1 : 0;
}

// ---- Operations on either master

int read_transfer(i2c_master &master, const i2c_transfer &transfer, uint8_t *buffer)
{
    // Checked before the lock is taken, so this return has nothing to give back.
    if (!transfer.has_valid_count()) {
        kernel::printf("read_i2c%d count is wrong.\n", master.number);
        return -1;
    }
    if (take(master.transfer_lock) != 0)
        return -1;
    trace_request(master, transfer);
    // Whichever step fails has already given the transfer lock. Giving it again here would raise
    // the semaphore to 2 and let two transfers run at once.
    if (!prepare(master, transfer) || !execute(master, transfer))
        return -1;
    // The bytes are copied before conclude() looks at the error bit, so the buffer may have been
    // overwritten even when the result is -1.
    for (int i = 0; i < transfer.count; ++i)
        buffer[i] = get(master, I2C_MASTER_DATA);
    trace_data(master, buffer, transfer.count);
    return conclude(master, transfer);
}

int write_transfer(i2c_master &master, const i2c_transfer &transfer, const uint8_t *buffer)
{
    if (!transfer.has_valid_count()) {
        kernel::printf("write_i2c%d count is wrong. count=%d, flags=0x%02x\n", master.number,
                       transfer.count, transfer.flags);
        return -1;
    }
    if (take(master.transfer_lock) != 0)
        return -1;
    trace_request(master, transfer);
    // Written data is traced before it is sent, so it appears even if the transfer then fails;
    // read data can be traced only afterwards.
    trace_data(master, buffer, transfer.count);
    if (!prepare(master, transfer))
        return -1;
    // All data is loaded before the transfer starts. It fits because has_valid_count() limits it
    // together with the sub-address.
    for (int i = 0; i < transfer.count; ++i)
        put(master, I2C_MASTER_DATA, buffer[i]);
    return execute(master, transfer) ? conclude(master, transfer) : -1;
}

int read_register(const i2c_master &master, uint32_t number, uint8_t *value)
{
    // The range is tested first, so a bad number returns without having touched the lock.
    if (number > I2C_LAST_REGISTER || take(master.transfer_lock) != 0)
        return -1;
    *value = get(master, number);
    // The result is that of giving the lock; the register has been read by then.
    return os_signal_semaphore(master.transfer_lock);
}

int write_register(const i2c_master &master, uint32_t number, uint8_t value)
{
    if (number > I2C_LAST_REGISTER || take(master.transfer_lock) != 0)
        return -1;
    put(master, number, value);
    return os_signal_semaphore(master.transfer_lock);
}

/// Sets the traces of `first` and `last`, which may be one master, to the opposite of `first`'s.
void toggle_traces(i2c_master &first, i2c_master &last, const char *label)
{
    // Worked out before either master changes, since `first` and `last` may be the same. If only
    // `first` is tracing, both end up off.
    const bool on = !first.step_trace;
    set_traces(first, on);
    set_traces(last, on);
    kernel::printf("%s %s step.\n", on ? "Print" : "Do not print", label);
}

} // namespace

int i2c_init()
{
    // The locks start at 1, which means free. A failure returns at once and leaves the masters
    // handled so far as they are.
    for (i2c_master &master : masters) {
        init_controller(master);
        master.transfer_lock = os_create_semaphore(1);
        if (!master.transfer_lock)
            return -1;
        master.bus_lock = os_create_semaphore(1);
        if (!master.bus_lock)
            return -1;
    }
    return 0;
}

const i2c_bus_ops *i2c_get_bus_ops(int bus)
{
    // Any other bus number, negative ones included, gives null, which the caller has to test for.
    return bus == 0 || bus == 1 ? &BUS_OPS[bus] : nullptr;
}

// Splits the data into bursts the controller can take and chains them, so that the device sees one
// message. It does not take the bus lock: between bursts the transfer lock is free, and another
// task's transfer would land inside the chain unless the caller holds the bus.
int i2c_finish_write(const i2c_bus_ops &ops, uint8_t device, const uint8_t *data, int length)
{
    int sent = 0;
    while (sent < length) {
        const int burst = std::min(length - sent, I2C_MAX_TRANSFER_BYTES);
        // Every burst but the last carries the chain flag: two full bursts and one byte make three
        // writes, the first two chained.
        if (ops.write(device, 0, burst, data + sent, sent + burst < length ? i2c_flags_ch : 0) != 0)
            break;
        sent += burst;
    }
    // Counts the bytes of successful bursts only, so a result below `length` means failure; a
    // length of 0 writes nothing and returns 0.
    return sent;
}

void i2c_debug_cmd(const char *text)
{
    // Text that begins with neither name, empty text included, switches both masters together,
    // following the state of master 0.
    if (starts_with(text, "i2c0"))
        toggle_traces(masters[0], masters[0], "I2C0");
    else if (starts_with(text, "i2c1"))
        toggle_traces(masters[1], masters[1], "I2C1");
    else
        toggle_traces(masters[0], masters[1], "I2C0/I2C1");
}

// ---- Each master's entry points

int read_i2c0(uint8_t device, uint8_t sub_address, uint8_t count, uint8_t *buffer, uint8_t flags)
{
    // The entry points below only choose the master and pack the arguments; checks, locking and
    // messages are in the shared functions.
    return read_transfer(masters[0], {Direction::Read, device, sub_address, count, flags}, buffer);
}

int read_i2c1(uint8_t device, uint8_t sub_address, uint8_t count, uint8_t *buffer, uint8_t flags)
{
    return read_transfer(masters[1], {Direction::Read, device, sub_address, count, flags}, buffer);
}

int write_i2c0(uint8_t device, uint8_t sub_address, uint8_t count, const uint8_t *buffer,
               uint8_t flags)
{
    return write_transfer(masters[0], {Direction::Write, device, sub_address, count, flags},
                          buffer);
}

int write_i2c1(uint8_t device, uint8_t sub_address, uint8_t count, const uint8_t *buffer,
               uint8_t flags)
{
    return write_transfer(masters[1], {Direction::Write, device, sub_address, count, flags},
                          buffer);
}

int i2c0_lock()
{
    // Waits without limit, so each successful call needs its i2c0_unlock(). The semaphore has no
    // count to spare: a second call before that blocks, even from the same task.
    return take(masters[0].bus_lock);
}

int i2c1_lock()
{
    return take(masters[1].bus_lock);
}

int i2c0_unlock()
{
    return os_signal_semaphore(masters[0].bus_lock);
}

int i2c1_unlock()
{
    return os_signal_semaphore(masters[1].bus_lock);
}

void i2c0_reset()
{
    // Besides the hardware, this clears the master's chain and trace settings.
    reset(masters[0]);
}

void i2c1_reset()
{
    reset(masters[1]);
}

int i2c0_read_reg(uint32_t number, uint8_t *value)
{
    // The number is a byte offset from the master's base, up to and including I2C_LAST_REGISTER.
    return read_register(masters[0], number, value);
}

int i2c1_read_reg(uint32_t number, uint8_t *value)
{
    return read_register(masters[1], number, value);
}

int i2c0_write_reg(uint32_t number, uint8_t value)
{
    return write_register(masters[0], number, value);
}

int i2c1_write_reg(uint32_t number, uint8_t value)
{
    return write_register(masters[1], number, value);
}
