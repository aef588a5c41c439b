// The Common Interface physical layer: the task ci_physic and the physical driver.
#include "mw/ci/ci_phys.h"

#include <cstring>

#include "drv/minta/ci/ci_slot.h"
#include "mw/ci/ci_cis.h"
#include "mw/ci/ci_msg.h"
#include "mw/ci/ci_start.h"
#include "mw/ci/ci_upper.h"
#include "platform/chip_regs/ci.h"

namespace
{

// ci_phys_drv_poll drives these states: a ready module is read, a refused one is only watched for
// leaving, and an absent or failed one is initialised anew on each poll. State 0 exists only
// before ci_phys_drv_init.
constexpr uint16_t MODULE_ABSENT = 1;
constexpr uint16_t MODULE_READY = 2;
constexpr uint16_t MODULE_FAILED = 3;
/// A module whose CIS was refused: it stays so until it leaves the slot.
constexpr uint16_t MODULE_REFUSED = 4;

// Each os_delay(10) lasts about 20 ms, so a loop that uses up its 200 attempts holds the task for
// about 4 s.
constexpr int ATTEMPTS = 200;
constexpr int ATTEMPT_MS = 10;
constexpr int EMPTY_READ_LIMIT = 128;
constexpr int PHYS_RECEIVE_MS = 100;

// Each block has room for a full host buffer whatever its length, so a stashed read of any
// accepted size fits.
struct pending_read {
    pending_read *next;
    uint16_t length;
    uint8_t data[CI_HOST_BUFFER_SIZE];
};

struct ci_phys_module {
    uint16_t slot;
    uint16_t size; ///< negotiated
    uint16_t state;
    pending_read *pending;
    uint8_t reinit;        ///< treat as removed at the next read
    uint8_t failure_shown; ///< the last initialisation failure was reported
};

ci_phys_module modules[2];
// One buffer serves both modules, in stash_read and negotiate. Its content holds only until the
// next read into it, so stash_read copies it out at once.
uint8_t *scratch = nullptr;
uint8_t poll_start = 0;
// The command bits last written. They are kept here because the same register gives the status
// when read, so a single bit can only be changed through this copy.
uint8_t command_byte = 0;
uint8_t status_byte = 0;
// One count for both modules; a successful read from either sets it back to 0.
uint8_t empty_reads = 0;

constexpr uint8_t TASK_SLOT_FREE = 1;
constexpr uint8_t TASK_SLOT_NEW = 2;
constexpr uint8_t TASK_SLOT_OPEN = 3;

// The task's own view of a slot, apart from the driver's module state: it tells whether the link
// layer was told of the module, and so whether data may pass.
struct ci_phys_slot {
    uint16_t slot;
    uint8_t state;
};

ci_phys_slot task_slots[2];

ci_phys_module *module_by_slot(uint16_t slot)
{
    for (ci_phys_module &module : modules) {
        if (module.state != 0 && module.slot == slot)
            return &module;
    }
    return nullptr;
}

// Returns 0 when done and 1 on failure. A failed access marks the module absent, which makes later
// drv_read and drv_write calls refuse it without touching the hardware.
int read_reg(ci_phys_module &module, uint16_t reg, uint8_t *value)
{
    ci_reg_access access{reg, value};
    if (ci_slot_control(module.slot, CI_SLOT_IO_READ, &access) != 1) {
        module.state = MODULE_ABSENT;
        return 1;
    }
    return 0;
}

int write_reg(ci_phys_module &module, uint16_t reg, uint8_t value)
{
    ci_reg_access access{reg, &value};
    if (ci_slot_control(module.slot, CI_SLOT_IO_WRITE, &access) != 1) {
        module.state = MODULE_ABSENT;
        return 1;
    }
    return 0;
}

// A failed control call counts as no module, the same as a low detect value.
bool detect(uint16_t slot)
{
    ci_line_state line{CI_LINE_DETECT, 0};
    return ci_slot_control(slot, CI_SLOT_GET_LINE, &line) == 1 && line.value == 1;
}

/// Absent only when three detect readings in a row say so.
bool check_present(const ci_phys_module &module)
{
    // One positive reading is enough, so a brief dropout on the detect line is not taken for a
    // removal.
    for (int reading = 0; reading < 3; ++reading) {
        if (detect(module.slot))
            return true;
    }
    return false;
}

/// The status register, bits 0xC3 kept; false after a failed access.
bool read_status(ci_phys_module &module)
{
    uint8_t value = 0;
    if (read_reg(module, CI_REG_STATUS, &value) != 0)
        return false;
    status_byte = value & CI_STATUS_USED;
    return true;
}

int write_command(ci_phys_module &module)
{
    return write_reg(module, CI_REG_STATUS, command_byte);
}

// Tries in turn a requested re-initialisation, the stashed reads and then the module itself.
// CI_PHYS_NO_DATA means ask again later; ci_phys_drv_poll treats CI_PHYS_FAILED as a removal, so
// it must not be returned for a mere lack of data.
int drv_read(ci_phys_module &module, uint8_t *buffer, uint16_t *length, bool pending_allowed)
{
    if (module.state == MODULE_ABSENT)
        return CI_PHYS_FAILED;
    ci_book &book = ci_get_book();
    // The CA PMT supervision asked for the module to be initialised again.
    if (ci_ca_take_reset_request(module.slot))
        module.reinit = 1;
    if (module.reinit) {
        // The module stopped answering the stack: it is taken out and initialised again without
        // a new insertion notice, as a forced re-initialisation does; one that has left is removed.
        module.reinit = 0;
        if (check_present(module))
            book.forced_reinit = 1;
        return CI_PHYS_FAILED;
    }
    // Stashed reads are older than what the module now offers, so they go first to keep the order.
    // stash_read and negotiate pass false, because they want fresh data from the module.
    if (pending_allowed && module.pending) {
        pending_read *first = module.pending;
        std::memcpy(buffer, first->data, first->length);
        *length = first->length;
        module.pending = first->next;
        ci_mem_free(first);
        return CI_PHYS_OK;
    }
    if (!check_present(module) || !read_status(module))
        return CI_PHYS_FAILED;
    if (!(status_byte & CI_STATUS_DA)) {
        // Silence is normal once the CA information has arrived. Before that, 127 empty reads in a
        // row are reported as no data and the 128th fails, with the module marked for a quiet
        // re-initialisation.
        if (!book.awaiting_ca_info)
            return CI_PHYS_NO_DATA;
        if (++empty_reads < EMPTY_READ_LIMIT)
            return CI_PHYS_NO_DATA;
        empty_reads = 0;
        book.forced_reinit = 1;
        return CI_PHYS_FAILED;
    }
    uint8_t low = 0;
    uint8_t high = 0;
    if (read_reg(module, CI_REG_SIZE_LOW, &low) != 0 ||
        read_reg(module, CI_REG_SIZE_HIGH, &high) != 0)
        return CI_PHYS_FAILED;
    const uint16_t size = uint16_t(high << 8 | low);
    // This test has to come before the size limit below, which would also fail such a read but
    // without setting the forced flag.
    if (size == 0xFFFF) {
        // A module pulled out during the read leaves the bus floating: that is a removal, and
        // its next insertion is announced. One that is still there is initialised again.
        if (check_present(module))
            book.forced_reinit = 1;
        return CI_PHYS_FAILED;
    }
    // Callers provide room for CI_HOST_BUFFER_SIZE bytes, so a larger size is refused before a
    // byte is copied.
    if (size > CI_HOST_BUFFER_SIZE)
        return CI_PHYS_FAILED;
    // The status is read once more after the transfer, so a module whose registers no longer
    // answer does not count as a good read.
    if (ci_slot_read(module.slot, size, buffer) != size || !read_status(module))
        return CI_PHYS_FAILED;
    empty_reads = 0;
    *length = size;
    return CI_PHYS_OK;
}

/// Keeps what the module offers before a write, at the tail of its pending list.
void stash_read(ci_phys_module &module)
{
    uint16_t length = 0;
    if (drv_read(module, scratch, &length, false) != CI_PHYS_OK)
        return;
    auto *block = static_cast<pending_read *>(ci_mem_alloc(sizeof(pending_read)));
    if (!block)
        return;
    block->next = nullptr;
    block->length = length;
    std::memcpy(block->data, scratch, length);
    // Walking the address of the link rather than the block makes an empty list and a filled one
    // the same case.
    pending_read **tail = &module.pending;
    while (*tail)
        tail = &(*tail)->next;
    *tail = block;
}

// Sends one block: HC on, size low and high, the data, HC off. CI_PHYS_BUSY is returned before HC
// is set, so the caller can sleep and try the same block again; the other failures are final for
// the callers.
int drv_write(ci_phys_module &module, const uint8_t *data, uint16_t length)
{
    if (module.state == MODULE_ABSENT || !check_present(module) || !read_status(module))
        return CI_PHYS_FAILED;
    // Data the module already offers is taken out before the write and delivered by later polls.
    if (status_byte & CI_STATUS_DA)
        stash_read(module);
    // Read afresh, since the stash may have changed the status and FR must be judged on the
    // present one.
    if (!read_status(module))
        return CI_PHYS_FAILED;
    if (!(status_byte & CI_STATUS_FR))
        return CI_PHYS_BUSY;
    command_byte |= CI_COMMAND_HC;
    if (write_command(module) != 0 || write_reg(module, CI_REG_SIZE_LOW, uint8_t(length)) != 0 ||
        write_reg(module, CI_REG_SIZE_HIGH, uint8_t(length >> 8)) != 0 ||
        ci_slot_write(module.slot, length, data) != length)
        return CI_PHYS_FAILED;
    // The status is taken while HC is still set; the write error bit tested at the end comes from
    // this reading, not from one after HC is cleared.
    if (!read_status(module))
        return CI_PHYS_FAILED;
    command_byte &= uint8_t(~CI_COMMAND_HC);
    if (write_command(module) != 0)
        return CI_PHYS_FAILED;
    return (status_byte & CI_STATUS_WE) ? CI_PHYS_WRITE_ERROR : CI_PHYS_OK;
}

/// 0, 1 (no module) or 6 (not ready).
int reset_module(ci_phys_module &module)
{
    if (!detect(module.slot))
        return 1;
    ci_op_control(module.slot, CI_CONTROL_RESET_PULSE);
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        ci_line_state line{CI_LINE_READY, 0};
        if (ci_slot_control(module.slot, CI_SLOT_GET_LINE, &line) != 1)
            return 6;
        os_delay(ATTEMPT_MS);
        // The line is read before the sleep and judged after it, so a module found ready gets one
        // more pause before it is used.
        if (line.value == 1) {
            // Announced before the CIS is read, so a module refused later has been reported as
            // inserted; ci_phys_drv_poll then reports it as removed.
            ci_notify_ui(CI_NOTIFY_INSERTED, module.slot, nullptr);
            return 0;
        }
    }
    return 6;
}

/// 0, or 1 or 5 on failure.
int negotiate(ci_phys_module &module, uint16_t host_max)
{
    command_byte |= CI_COMMAND_RS;
    if (write_command(module) != 0)
        return 5;
    command_byte &= uint8_t(~CI_COMMAND_RS);
    if (write_command(module) != 0)
        return 5;
    command_byte |= CI_COMMAND_SR;
    if (write_command(module) != 0)
        return 5;
    uint16_t length = 0;
    int attempt = 0;
    for (; attempt < ATTEMPTS; ++attempt) {
        // False keeps stashed data out: the reply must come from the module after the reset.
        const int result = drv_read(module, scratch, &length, false);
        if (result == CI_PHYS_OK)
            break;
        if (result == CI_PHYS_FAILED)
            return 5;
        os_delay(ATTEMPT_MS);
    }
    if (attempt == ATTEMPTS || length < 2)
        return 5;
    // The size comes high byte first. With host_max 1024, an offer of 0x08 0x00 (2048) is cut to
    // 1024, while 0x00 0x80 stays 128.
    uint16_t size = uint16_t(scratch[0] << 8 | scratch[1]);
    if (size > host_max)
        size = host_max;
    command_byte &= uint8_t(~CI_COMMAND_SR);
    if (write_command(module) != 0)
        return 1;
    command_byte |= CI_COMMAND_SW;
    if (write_command(module) != 0)
        return 1;
    const uint8_t bytes[2] = {uint8_t(size >> 8), uint8_t(size)};
    for (attempt = 0; attempt < ATTEMPTS; ++attempt) {
        // SW stays in command_byte during this call, so drv_write sends HC together with SW and
        // leaves SW set when it drops HC.
        const int result = drv_write(module, bytes, 2);
        if (result == CI_PHYS_OK)
            break;
        if (result != CI_PHYS_BUSY)
            return 5;
        os_delay(ATTEMPT_MS);
    }
    if (attempt == ATTEMPTS)
        return 5;
    command_byte &= uint8_t(~CI_COMMAND_SW);
    if (write_command(module) != 0)
        return 1;
    for (attempt = 0; attempt < ATTEMPTS; ++attempt) {
        if (!read_status(module))
            return 5;
        // The size is stored only once the module is free again, so a failed negotiation leaves
        // module.size unchanged.
        if (status_byte & CI_STATUS_FR) {
            module.size = size;
            return 0;
        }
        os_delay(ATTEMPT_MS);
    }
    return 5;
}

/// 0 ready, 7 CIS refused, 1 otherwise.
int init_module(ci_phys_module &module, uint16_t host_max)
{
    // drv_read and drv_write refuse an absent module, so the state must leave MODULE_ABSENT before
    // negotiate uses them. It is not yet MODULE_READY, so ci_phys_request_reinit ignores the
    // module meanwhile.
    module.state = MODULE_FAILED;
    if (reset_module(module) != 0) {
        module.state = MODULE_ABSENT;
        return 1;
    }
    const int configured = ci_cis_configure(module.slot);
    if (configured == CI_CIS_REFUSED)
        return 7;
    if (configured != CI_CIS_CONFIGURED)
        return 1;
    const int negotiated = negotiate(module, host_max);
    if (negotiated == 0)
        return 0;
    module.state = MODULE_ABSENT;
    // Initialisation is tried again on later polls, so the message is printed once and not again
    // until the module has come up.
    if (!module.failure_shown) {
        module.failure_shown = 1;
        kernel::printf("ci: slot %u: the module does not take a buffer size (%d)\n",
                       unsigned(module.slot), negotiated);
    }
    return 1;
}

void free_pending(ci_phys_module &module)
{
    // The next pointer is taken before the block is freed, as it lies inside the block.
    while (pending_read *block = module.pending) {
        module.pending = block->next;
        ci_mem_free(block);
    }
}

// ---- The task

ci_phys_slot *task_slot(uint16_t slot)
{
    for (ci_phys_slot &entry : task_slots) {
        if (entry.state != TASK_SLOT_FREE && entry.slot == slot)
            return &entry;
    }
    return nullptr;
}

// Turns a driver event into a message to the link layer. Event bytes: 0 the code, 2-3 the length,
// 4-5 the slot, and the parameters from 6. Route 0x12 is 1 << 4 | 2, physical to link.
void handle_event(const uint8_t *event)
{
    const uint16_t slot = uint16_t(event[4] << 8 | event[5]);
    switch (event[0]) {
    case CI_PHYS_EVENT_READY: {
        // Byte 6 is 2 for a refused module, which the link layer is not told of.
        if (event[6] != 1)
            return;
        for (ci_phys_slot &entry : task_slots) {
            if (entry.state != TASK_SLOT_FREE)
                continue;
            entry = {slot, TASK_SLOT_NEW};
            ci_layer_msg msg = ci_msg_make(0x12, CI_PH_MODULE_READY, 6);
            ci_msg_set_slot(msg, slot);
            msg.bytes[6] = 1;
            msg.bytes[8] = event[8];
            msg.bytes[9] = event[9];
            // The slot opens only when the link layer got the message. Otherwise the entry is free
            // again, and later data or removal events for that slot are dropped.
            entry.state = ci_send(msg) ? TASK_SLOT_OPEN : TASK_SLOT_FREE;
            return;
        }
        return;
    }
    case CI_PHYS_EVENT_DATA: {
        ci_phys_slot *entry = task_slot(slot);
        if (!entry || entry->state != TASK_SLOT_OPEN)
            return;
        const uint16_t length = uint16_t(event[6] << 8 | event[7]);
        // An empty block still takes one byte, so a null result can only mean that the heap gave
        // nothing.
        auto *data = static_cast<uint8_t *>(ci_mem_alloc(length ? length : 1));
        if (!data)
            return;
        std::memcpy(data, event + 9, length);
        ci_layer_msg msg = ci_msg_make(0x12, CI_PH_DATA, 8);
        ci_msg_set_slot(msg, slot);
        ci_msg_set_u16(msg, 6, length);
        ci_msg_set_data(msg, data);
        // A message that was not sent has no receiver to free the buffer, so it is freed here.
        if (!ci_send(msg))
            ci_mem_free(data);
        return;
    }
    case CI_PHYS_EVENT_REMOVED: {
        ci_phys_slot *entry = task_slot(slot);
        if (!entry || entry->state != TASK_SLOT_OPEN)
            return;
        ci_layer_msg msg = ci_msg_make(0x12, CI_PH_MODULE_REMOVED, 2);
        ci_msg_set_slot(msg, slot);
        ci_send(msg);
        entry->state = TASK_SLOT_FREE;
        return;
    }
    default:
        return;
    }
}

// The buffer of a data message belongs to this function and is freed at the end, whether it was
// written, failed or was meant for a slot that is not open.
void handle_link_message(const ci_layer_msg &msg)
{
    const uint16_t slot = ci_msg_slot(msg);
    uint8_t *data = ci_msg_data(msg);
    const ci_phys_slot *entry = task_slot(slot);
    if (msg.bytes[1] == CI_PH_DATA && entry && entry->state == TASK_SLOT_OPEN) {
        // Returns only when the module took the block or the write was given up, so send-done
        // tells the link layer that the module has accepted the data.
        if (ci_phys_drv_send(slot, data, ci_msg_u16(msg, 6)) == 0) {
            ci_layer_msg done = ci_msg_make(0x12, CI_PH_SEND_DONE, 2);
            ci_msg_set_slot(done, slot);
            ci_send(done);
        } else {
            // Without a send-done the link would stay sending for ever: the module is taken out
            // and initialised again.
            kernel::printf("ci: slot %u: write to the module failed\n", unsigned(slot));
            ci_phys_request_reinit(slot);
        }
    } else if (msg.bytes[1] == CI_PH_REINIT) {
        ci_phys_request_reinit(slot);
    }
    if (msg.bytes[1] == CI_PH_DATA)
        ci_mem_free(data);
}

} // namespace

// Returns 2, the number of modules, or -1 without the scratch buffer or when ci_slot_open gives 3.
// The states are set before either check, so the modules never keep state 0.
int ci_phys_drv_init()
{
    scratch = static_cast<uint8_t *>(ci_mem_alloc(CI_HOST_BUFFER_SIZE));
    for (ci_phys_module &module : modules)
        module = {0, 0, MODULE_ABSENT, nullptr, 0, 0};
    if (!scratch)
        return -1;
    for (ci_phys_module &module : modules) {
        const int slot = ci_slot_open();
        if (slot == 3)
            return -1;
        module.slot = uint16_t(slot);
    }
    return 2;
}

void ci_phys_drv_shutdown()
{
    ci_mem_free(scratch);
    scratch = nullptr;
    for (ci_phys_module &module : modules) {
        ci_slot_close(module.slot);
        free_pending(module);
    }
}

// Gives at most one event per call and returns its code, or 0 for none. Besides reading, it
// initialises modules, which can hold the calling task for seconds while a module resets or
// negotiates.
int ci_phys_drv_poll(uint8_t *event, uint16_t *length)
{
    int code = 0;
    for (int look = 0; look < 2 && code == 0; ++look) {
        ci_phys_module &module = modules[(poll_start + look) % 2];
        const uint16_t slot = module.slot;
        if (module.state == MODULE_READY) {
            uint16_t data_length = 0;
            // The data goes straight into the event at byte 9, so `event` must have room for a
            // full host buffer after its first 9 bytes.
            const int result = drv_read(module, event + 9, &data_length, true);
            if (result == CI_PHYS_OK) {
                code = CI_PHYS_EVENT_DATA;
                // The length counts from byte 4: two slot bytes, two size bytes and byte 8 make
                // the 5 added here. A block of 100 bytes gives 105.
                event[2] = uint8_t((data_length + 5) >> 8);
                event[3] = uint8_t(data_length + 5);
                event[6] = uint8_t(data_length >> 8);
                event[7] = uint8_t(data_length);
            } else if (result == CI_PHYS_FAILED) {
                // The failed state sends the next poll of this module into initialisation. Its
                // stashed reads belong to the old connection and are dropped.
                module.state = MODULE_FAILED;
                free_pending(module);
                ci_op_control(slot, CI_CONTROL_RELEASE_ROUTE);
                ci_notify_ui(CI_NOTIFY_REMOVED, slot, nullptr);
                code = CI_PHYS_EVENT_REMOVED;
                event[2] = 0;
                event[3] = 2;
            }
        } else if (module.state == MODULE_REFUSED) {
            // A refused module is left alone until it leaves the slot.
            if (!detect(slot))
                module.state = MODULE_ABSENT;
        } else {
            // An empty slot ends quickly at the detect test in reset_module, so trying this on
            // each poll costs little.
            const int result = init_module(module, CI_HOST_BUFFER_SIZE);
            if (result == 0) {
                code = CI_PHYS_EVENT_READY;
                module.state = MODULE_READY;
                module.failure_shown = 0;
                if (slot == 1 || slot == 2)
                    ci_get_book().module[slot - 1].initialising = 1;
                event[6] = 1;
                event[8] = uint8_t(module.size >> 8);
                event[9] = uint8_t(module.size);
            } else if (result == 7) {
                // The same code as for a ready module; byte 6 set to 2 instead of 1 marks the
                // refusal.
                code = CI_PHYS_EVENT_READY;
                module.state = MODULE_REFUSED;
                event[6] = 2;
                kernel::printf("ci: slot %u: the module's CIS is refused\n", unsigned(slot));
                ci_notify_ui(CI_NOTIFY_REMOVED, slot, nullptr);
            }
            if (code != 0) {
                event[2] = 0;
                event[3] = 6;
            }
        }
        if (code != 0) {
            event[0] = uint8_t(code);
            event[1] = 0;
            event[4] = uint8_t(slot >> 8);
            event[5] = uint8_t(slot);
            *length = uint16_t(event[2] << 8 | event[3]);
        }
    }
    // The first module looked at changes with each call: 0 then 1, next time 1 then 0. As the
    // search stops at the first event, a busy module could otherwise keep the other from being
    // served.
    poll_start ^= 1;
    return code;
}

// Only a busy module is tried again; a write error or a failed access ends the send at once with
// -1.
int ci_phys_drv_send(uint16_t slot, const uint8_t *data, uint16_t length)
{
    ci_phys_module *module = module_by_slot(slot);
    if (!module)
        return -1;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        const int result = drv_write(*module, data, length);
        if (result == CI_PHYS_OK)
            return 0;
        if (result != CI_PHYS_BUSY)
            return -1;
        os_delay(ATTEMPT_MS);
    }
    return -1;
}

// Only sets a flag. The next drv_read turns it into a failed read, ci_phys_drv_poll reports the
// removal, and a later poll initialises the module again.
void ci_phys_request_reinit(uint16_t slot)
{
    for (ci_phys_module &module : modules) {
        if (module.slot == slot && module.state == MODULE_READY)
            module.reinit = 1;
    }
}

void ci_phys_task(uint32_t)
{
    ci_mailbox_reset();
    ci_phys_drv_init();
    for (ci_phys_slot &entry : task_slots)
        entry = {0, TASK_SLOT_FREE};
    // One buffer is used again for each event, so handle_event copies the data out before the next
    // poll overwrites it.
    auto *event = static_cast<uint8_t *>(ci_mem_alloc(CI_PHYS_EVENT_BYTES));
    for (;;) {
        uint8_t kind = 0;
        ci_post post{};
        ci_layer_msg msg{};
        // The wait sets the polling pace: with no messages, the modules are looked at about every
        // 100 ms.
        ci_phys_receive(PHYS_RECEIVE_MS, &kind, &post, &msg);
        if (kind == CI_POST_MESSAGE &&
            (msg.bytes[1] == CI_PH_DATA || msg.bytes[1] == CI_PH_REINIT)) {
            // After a link message the loop goes back to the queue without polling, so waiting
            // writes are worked off before the modules are read.
            handle_link_message(msg);
            continue;
        }
        uint16_t length = 0;
        if (event && ci_phys_drv_poll(event, &length) != 0)
            handle_event(event);
    }
}
