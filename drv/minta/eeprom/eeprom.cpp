// The driver of the board's I2C EEPROM.
#include "drv/minta/eeprom/eeprom.h"

#include <algorithm>

#include "drv/common/util/endian.h"
#include "drv/minta/i2c/i2c.h"
#include "drv/minta/sys/dbg.h"
#include "drv/minta/sys/timebase.h"
#include "platform/kernel/kernel.h"

namespace
{

// Reads and writes the EEPROM over the I2C master that eeprom_init binds. The public transfers go
// through with_bus_lock, which refuses without a bus and holds the lock throughout, because the
// device's address counter carries over from one transfer to the next. Writes are cut at page
// boundaries with a wait after each page; reads fetch single bytes. The debug flags travel as a
// big-endian word at the start of a record of one page.
constexpr uint8_t DEVICE_WRITE = 0xA0;
constexpr uint8_t DEVICE_READ = 0xA1;
/// Address bits 8-10 travel in bits 1-3 of the device address.
constexpr int BLOCK_BITS = 0x700;
// Address 0x1F8 has block bits 0x100, which become 2: the device address is 0xA2 and the byte
// address 0xF8.
constexpr int BLOCK_SHIFT = 7;

constexpr uint32_t WRITE_CYCLE_MS = 5;

// Address 1920 is a multiple of 16, so the record fills exactly one page and is stored by a single
// page write.
constexpr uint16_t DEBUG_RECORD_ADDRESS = EEPROM_SIZE - 128;
constexpr uint16_t DEBUG_RECORD_SIZE = EEPROM_PAGE_SIZE;

constexpr int DUMP_BYTES_PER_LINE = 16;

/// Null until eeprom_init() has bound a master.
const i2c_bus_ops *bus_ops;

/// Sets the device's address counter; with i2c_flags_ch this opens a page write.
int send_address(int address, uint8_t flags)
{
    return bus_ops->write(DEVICE_WRITE | (address & BLOCK_BITS) >> BLOCK_SHIFT,
                          static_cast<uint8_t>(address), 0, nullptr, i2c_flags_sub_addr | flags);
}

int read_bytes(int address, uint8_t *buffer, int length)
{
    for (int i = 0; i < length; ++i) {
        // Between these points the read relies on the device's own counter. Reading 40 bytes from
        // address 8 sends the address at 8, 16 and 32.
        const bool sets_counter = i == 0 || (address + i) % EEPROM_PAGE_SIZE == 0;
        if (sets_counter && send_address(address + i, 0) != 0) {
            kernel::printf("EEPROM write phase 1 error.\n");
            return -1;
        }
        // The read address has no block bits; the block is the one that send_address set last.
        if (bus_ops->read(DEVICE_READ, 0, 1, &buffer[i], 0) != 0) {
            kernel::printf("EEPROM read phase 2 error.\n");
            return -1;
        }
    }
    return 0;
}

/// The range lies within one page.
int write_page(int address, const uint8_t *data, int length)
{
    if (send_address(address, i2c_flags_ch) != 0) {
        kernel::printf("EEPROM page write phase 1 error.\n");
        return -1;
    }
    // The result is the number of bytes sent, so a short count is the failure and also locates it:
    // 4 bytes into the page at 16 is reported as 20.
    const int sent = i2c_finish_write(*bus_ops, DEVICE_WRITE, data, length);
    if (sent < length) {
        kernel::printf("EEPROM page write page error at %d.\n", address + sent);
        return -1;
    }
    // The device does not answer while it stores a page, so the next transfer has to wait. The bus
    // lock is still held here.
    sys_delay_ms(WRITE_CYCLE_MS);
    return 0;
}

enum class Source {
    Sequence,     ///< the data are as long as the range
    SameEachPage, ///< the data are one page long
};

int write_pages(int address, const uint8_t *data, int length, Source source)
{
    while (length > 0) {
        // Bytes past the end of a page would wrap to its start inside the device. Two bytes at
        // address 15 therefore go as one at 15 and one at 16.
        const int count = std::min(length, EEPROM_PAGE_SIZE - address % EEPROM_PAGE_SIZE);
        if (write_page(address, data, count) != 0)
            return -1;
        address += count;
        length -= count;
        // For a fill the pointer stays put; a partial page takes the first bytes of the buffer,
        // which are all equal.
        if (source == Source::Sequence)
            data += count;
    }
    return 0;
}

template <typename Operation>
int with_bus_lock(Operation operation)
{
    // When the lock is not obtained, the operation is not run and nothing is unlocked.
    if (!bus_ops || bus_ops->lock() != 0)
        return -1;
    const int result = operation();
    // A failed operation returns its -1 to this point, so the lock is given back then too.
    bus_ops->unlock();
    return result;
}

} // namespace

int eeprom_init(int bus)
{
    const i2c_bus_ops *ops = i2c_get_bus_ops(bus);
    if (!ops) {
        kernel::printf("EEPROM i2c port error: %d\n", bus);
        return -1;
    }
    // Bound before the probe, which needs it. A bad number has returned above and leaves an
    // earlier binding in place.
    bus_ops = ops;
    // Start-up reports a device that does not answer, so address it once.
    return with_bus_lock([] { return send_address(0, 0); });
}

int eeprom_read(uint16_t address, void *buffer, uint16_t length)
{
    return with_bus_lock(
        [&] { return read_bytes(address, static_cast<uint8_t *>(buffer), length); });
}

int eeprom_write(uint16_t address, const void *buffer, uint16_t length)
{
    const auto *data = static_cast<const uint8_t *>(buffer);
    return with_bus_lock([&] { return write_pages(address, data, length, Source::Sequence); });
}

int eeprom_fill(uint16_t address, uint8_t value, uint16_t length)
{
    uint8_t page[EEPROM_PAGE_SIZE];
    std::ranges::fill(page, value);
    return with_bus_lock([&] { return write_pages(address, page, length, Source::SameEachPage); });
}

void eeprom_dump(uint16_t, uint16_t length, const void *buffer)
{
    kernel::printf("EEPROM memory dump:\n");
    for (int i = 0; i < length; ++i) {
        if (i % DUMP_BYTES_PER_LINE == 0)
            kernel::printf("%04x: ", i);
        kernel::printf("%02x ", static_cast<const uint8_t *>(buffer)[i]);
        if ((i + 1) % DUMP_BYTES_PER_LINE == 0)
            kernel::printf("\n");
    }
    kernel::printf("\n");
}

void eeprom_load_debug_flags()
{
    sys_delay_ms(WRITE_CYCLE_MS);
    uint8_t record[DEBUG_RECORD_SIZE] = {};
    // The result is not needed: bytes that were not read keep their 0, and so do their flags.
    eeprom_read(DEBUG_RECORD_ADDRESS, record, sizeof record);
    dbg_switch_word = be32(record);
}

int eeprom_save_debug_flags()
{
    uint8_t record[DEBUG_RECORD_SIZE] = {};
    put_be32(record, dbg_switch_word);
    return eeprom_write(DEBUG_RECORD_ADDRESS, record, sizeof record);
}
