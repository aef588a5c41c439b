// The driver of the board's NOR flash: detection, sector erase and word programming.
#include "drv/minta/flash/flash.h"

#include <span>

#include "drv/common/util/endian.h"
#include "drv/minta/sys/sys.h"
#include "drv/minta/sys/timebase.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint32_t KB = 1024;
constexpr uint32_t FLASH_END = 0x80000000;
constexpr uint32_t ADDRESS_MASK = FLASH_END - 1;
/// A device's id is read this far below its end.
constexpr uint32_t PROBE_DISTANCE = 1024 * KB;
constexpr int BLOCK_WORDS = FLASH_BLOCK_SIZE / 2;

// ---- The command set

constexpr uint32_t WORD_5555 = 0x5555 * 2;
constexpr uint32_t WORD_2AAA = 0x2AAA * 2;

constexpr uint16_t CMD_UNLOCK_1 = 0xAA;
constexpr uint16_t CMD_UNLOCK_2 = 0x55;
constexpr uint16_t CMD_READ_ARRAY = 0xF0;
constexpr uint16_t CMD_AUTOSELECT = 0x90;
constexpr uint16_t CMD_PROGRAM = 0xA0;
constexpr uint16_t CMD_ERASE_SETUP = 0x80;
constexpr uint16_t CMD_ERASE_SECTOR = 0x30;
constexpr uint16_t CMD_ERASE_BLOCK = 0x50;

constexpr uint16_t STATUS_DATA = 0x80;
constexpr uint16_t STATUS_TIME_LIMIT = 0x20;
constexpr uint16_t ERASED_WORD = 0xFFFF;

constexpr uint32_t ID_OFFSET = 0x02;
constexpr uint32_t ID_SECOND_OFFSET = 0x1C;
constexpr uint32_t ID_THIRD_OFFSET = 0x1E;
constexpr uint32_t ID_HAS_THREE_BYTES = 0x7E;
constexpr uint32_t ID_NONE = 0xFF;

/// How the end of an operation is waited for; the pauses are in rounds of an empty loop.
struct poll_limits {
    int first_pause;
    int pause;
    int polls;
    /// Whether the polls that would read the same word pass at once: for an erase, which lasts
    /// many thousands of them; a program ends within a few.
    bool idle;
};

constexpr poll_limits PROGRAM_POLLING = {20, 10, 20'000, false};
constexpr poll_limits ERASE_POLLING = {100, 100, 40'000'000, true};
constexpr int PROGRAM_FAILURE_LIMIT = 4;

// ---- The known devices

/// The sizes in KB of the sectors of one block, in order of address.
using sector_sizes = std::span<const uint8_t>;

constexpr uint8_t ONE_SECTOR[] = {64};
constexpr uint8_t TWO_SECTORS[] = {32, 32};
constexpr uint8_t EIGHT_SECTORS[] = {8, 8, 8, 8, 8, 8, 8, 8};
constexpr uint8_t BOTTOM_BOOT_SECTORS[] = {16, 8, 8, 32};
constexpr uint8_t TOP_BOOT_SECTORS[] = {32, 8, 8, 16};

enum class BootEnd { Bottom, Top };

/// Only the two blocks at a device's boot end can be divided into several sectors.
struct flash_type {
    uint32_t id;
    uint16_t size_kb;
    uint16_t erase_command;
    BootEnd boot_end = BootEnd::Bottom;
    sector_sizes outer_block = ONE_SECTOR;
    sector_sizes inner_block = ONE_SECTOR;
};

constexpr flash_type KNOWN_TYPES[] = {
    {0xC0, 2048, CMD_ERASE_SECTOR, BootEnd::Bottom, EIGHT_SECTORS, TWO_SECTORS},
    {0xC2, 2048, CMD_ERASE_SECTOR, BootEnd::Top, EIGHT_SECTORS, TWO_SECTORS},
    {0x49, 2048, CMD_ERASE_SECTOR, BootEnd::Bottom, BOTTOM_BOOT_SECTORS},
    {0xC4, 2048, CMD_ERASE_SECTOR, BootEnd::Top, TOP_BOOT_SECTORS},
    {0x4A, 2048, CMD_ERASE_BLOCK},
    {0x4B, 2048, CMD_ERASE_BLOCK},
    {0x82, 2048, CMD_ERASE_BLOCK},
    {0xF9, 4096, CMD_ERASE_SECTOR, BootEnd::Bottom, EIGHT_SECTORS},
    {0xF6, 4096, CMD_ERASE_SECTOR, BootEnd::Top, EIGHT_SECTORS},
    {0x1A7E, 4096, CMD_ERASE_SECTOR, BootEnd::Bottom, EIGHT_SECTORS},
    {0x107E, 8192, CMD_ERASE_SECTOR, BootEnd::Bottom, EIGHT_SECTORS},
};

/// Stands for an absent or unknown device: it has no blocks.
constexpr flash_type NO_TYPE = {ID_NONE, 0, CMD_ERASE_SECTOR};

uint32_t block_count(const flash_type &type)
{
    return type.size_kb * KB / FLASH_BLOCK_SIZE;
}

sector_sizes sectors_of_block(const flash_type &type, uint32_t index)
{
    const uint32_t from_boot_end =
        type.boot_end == BootEnd::Bottom ? index : block_count(type) - 1 - index;
    if (from_boot_end == 0)
        return type.outer_block;
    return from_boot_end == 1 ? type.inner_block : ONE_SECTOR;
}

// ---- The devices found

struct flash_device {
    uint32_t base = FLASH_NO_BASE;
    uint32_t id = ID_NONE;
    const flash_type *type = &NO_TYPE;

    bool present() const { return id != ID_NONE; }
};

flash_device devices[2];

/// Null for an address below every present device.
const flash_device *device_at(uint32_t address)
{
    for (const flash_device &device : devices) {
        if (device.present() && address >= device.base)
            return &device;
    }
    return nullptr;
}

// ---- Command cycles

void unlock(uint32_t base)
{
    sysOut16(base + WORD_5555, CMD_UNLOCK_1);
    sysOut16(base + WORD_2AAA, CMD_UNLOCK_2);
}

void send_command(uint32_t base, uint16_t command)
{
    unlock(base);
    sysOut16(base + WORD_5555, command);
}

uint32_t read_id(uint32_t address)
{
    const auto id_byte = [&](uint32_t offset) { return sysIn16(address + offset) & 0xFFu; };

    sysOut16(address, CMD_READ_ARRAY);
    send_command(address, CMD_AUTOSELECT);
    uint32_t id = id_byte(ID_OFFSET);
    if (id == ID_HAS_THREE_BYTES) {
        id |= id_byte(ID_SECOND_OFFSET) << 8;
        id |= id_byte(ID_THIRD_OFFSET) << 16;
    }
    sysOut16(address, CMD_READ_ARRAY);
    return id;
}

/// Data polling: an operation has ended when bit 7 of its word reads as that of `expected`. Only
/// the device changes the word, so the polls that would read it the same can pass at once.
bool wait_for_word(const flash_device &device, uint32_t address, uint16_t expected,
                   const poll_limits &limits)
{
    const auto has_ended = [&](uint16_t word) { return ((word ^ expected) & STATUS_DATA) == 0; };
    const bool has_time_limit_bit = device.type->erase_command != CMD_ERASE_BLOCK;

    sys_spin(limits.first_pause);
    for (int poll = 0; poll < limits.polls; ++poll) {
        const uint16_t word = sysIn16(address);
        if (has_ended(word))
            return true;
        if (has_time_limit_bit && (word & STATUS_TIME_LIMIT))
            return has_ended(sysIn16(address));
        sys_spin(limits.pause);
        if (limits.idle && poll + 1 < limits.polls)
            poll += static_cast<int>(sysPollIdleReads(address, 2, limits.polls - poll - 1));
    }
    return false;
}

bool program_word(const flash_device &device, uint32_t address, uint16_t word)
{
    send_command(device.base, CMD_PROGRAM);
    sysOut16(address, word);
    return wait_for_word(device, address, word, PROGRAM_POLLING);
}

// ---- Operations

/// Erases every sector of the block, also after one has failed. `index` counts from 0.
bool erase_block(const flash_device &device, uint32_t index)
{
    bool erased = true;
    uint32_t address = device.base + index * FLASH_BLOCK_SIZE;
    for (uint32_t size_kb : sectors_of_block(*device.type, index)) {
        if (zflash_send_erase_command(address) != 0)
            erased = false;
        address += size_kb * KB;
    }
    return erased;
}

int rewrite_block(const flash_device &device, uint32_t index, const void *source)
{
    if (!erase_block(device, index)) {
        kernel::printf("drv_flash_write_block(), erase error.\n");
        return FLASH_ERROR_ERASE;
    }
    const uint32_t address = device.base + index * FLASH_BLOCK_SIZE;
    if (zflash_write_data16(address, BLOCK_WORDS, source) < BLOCK_WORDS) {
        kernel::printf("drv_flash_write_block(), write error.\n");
        return FLASH_ERROR_PROGRAM;
    }
    return 0;
}

int refuse_address(const char *routine)
{
    kernel::printf("%s(), wrong FLASH address.\r\n", routine);
    return FLASH_ERROR_ADDRESS;
}

/// Looks for a device that ends at `end`; false when it is of an unknown type.
bool detect(flash_device &device, uint32_t end)
{
    const uint32_t id = read_id(end - PROBE_DISTANCE);
    if (id == ID_NONE) {
        device = {};
        return true;
    }
    for (const flash_type &type : KNOWN_TYPES) {
        if (type.id == id) {
            device = {end - type.size_kb * KB, id, &type};
            return true;
        }
    }
    // Its extent is unknown: it takes every lower address, and refuses each for want of a block.
    device = {0, id, &NO_TYPE};
    kernel::printf("Unknown FLASH device. Add this new type in source. %x\r\n", id);
    return false;
}

void show_device(const char *name, const flash_device &device)
{
    kernel::printf("%s FLASH devie is exist.\r\n", name);
    kernel::printf(" device id = 0x%x\r\n", device.id);
    kernel::printf(" size = %dKB\r\n", device.type->size_kb);
    kernel::printf(" base address = 0x%x\r\n", device.base);
}

} // namespace

int zflash_write_data16(uint32_t address, int count, const void *source)
{
    address &= ADDRESS_MASK;
    const flash_device *device = device_at(address);
    if (!device)
        return refuse_address("zflash_write_data16");

    const auto *bytes = static_cast<const uint8_t *>(source);
    int done = 0;
    int failures = 0;
    while (done < count && failures < PROGRAM_FAILURE_LIMIT) {
        if (program_word(*device, address + 2 * done, be16(bytes + 2 * done)))
            ++done;
        else
            ++failures;
    }
    sysOut16(device->base, CMD_READ_ARRAY);
    if (done < count) {
        kernel::printf("zflash_write_data16() error, addr=%p, count=%d.\n",
                       pointer_to<void>(address), count);
    }
    return done;
}

int zflash_send_erase_command(uint32_t address)
{
    address &= ADDRESS_MASK;
    const flash_device *device = device_at(address);
    if (!device)
        return refuse_address("zflash_send_erase_command");

    // The command words are counted from the sector's block: counted from one of the small sectors
    // at the top of the device, they would lie beyond its end, in RAM.
    const uint32_t block = address - address % FLASH_BLOCK_SIZE;
    sysOut16(device->base, CMD_READ_ARRAY);
    send_command(block, CMD_ERASE_SETUP);
    unlock(block);
    sysOut16(address, device->type->erase_command);
    const bool erased = wait_for_word(*device, address, ERASED_WORD, ERASE_POLLING);
    sysOut16(device->base, CMD_READ_ARRAY);
    return erased ? 0 : -1;
}

int drv_flash_write_block(uint32_t address, const void *source)
{
    address &= ADDRESS_MASK;
    const flash_device *device = device_at(address);
    // A write from the middle of a block would run on into the next one, which is not erased.
    if (!device || address % FLASH_BLOCK_SIZE != 0)
        return refuse_address("zflash_write_block");

    const uint32_t index = (address - device->base) / FLASH_BLOCK_SIZE;
    if (index >= block_count(*device->type)) {
        kernel::printf("drv_flash_write_block(), invalid address. block_index=%d\r\n", index);
        return FLASH_ERROR_BLOCK;
    }

    const uint32_t machine_state = sys_msr_disable_all();
    const int result = rewrite_block(*device, index, source);
    sys_ext_int_restore(machine_state);
    return result;
}

int flash_write_block(uint32_t address, const void *source)
{
    return drv_flash_write_block(address, source);
}

int flash_init()
{
    flash_device &upper = devices[FLASH_DEFAULT_DEVICE];
    if (!detect(upper, FLASH_END))
        return -1;
    return detect(devices[FLASH_EXTENDED_DEVICE], upper.present() ? upper.base : FLASH_END) ? 0
                                                                                            : -1;
}

uint32_t flash_get_base(int device)
{
    const bool exists = device == FLASH_DEFAULT_DEVICE || device == FLASH_EXTENDED_DEVICE;
    return exists ? devices[device].base : FLASH_NO_BASE;
}

void flash_show_info()
{
    if (devices[FLASH_EXTENDED_DEVICE].present())
        show_device("Extended", devices[FLASH_EXTENDED_DEVICE]);
    else
        kernel::printf("Extended FLASH devie is not exist.\r\n");
    kernel::printf("\r\n");
    if (devices[FLASH_DEFAULT_DEVICE].present())
        show_device("Default", devices[FLASH_DEFAULT_DEVICE]);
}

void flash_probe(uint32_t address)
{
    address &= ADDRESS_MASK;
    kernel::printf("detect addr = 0x%x\n", address);
    const uint32_t id = read_id(address);
    if (id == ID_NONE)
        kernel::printf("not exist.\n");
    else
        kernel::printf("dev id = %x\n", id);
}
