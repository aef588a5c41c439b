// Model of the board's NOR flash.
#include "platform/board/flash/nor_flash.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

namespace sim
{

namespace
{

// Plays the flash's command protocol as a state machine over register writes. expect_ says what
// the next write is taken as, erase_armed_ carries an erase setup across the second pair of unlock
// cycles, and a cycle that does not fit returns everything to reading the array. An accepted
// program or erase changes the array at once; begin_operation() then sets busy_until_, and until
// that time register reads give the status word and writes are refused. Injected faults and power
// cuts are counted down as the operations start.
constexpr uint16_t FLOATING_BUS = 0xFFFF;

constexpr uint32_t BLOCK_SIZE = 0x10000;
// In address order. They must add up to BLOCK_SIZE, as sector_at() relies on finding every offset
// of the last block in one of them.
constexpr uint32_t BOOT_SECTOR_SIZES[] = {0x8000, 0x2000, 0x2000, 0x4000};

constexpr uint32_t COMMAND_ADDRESS_BITS = 0x7FF;
constexpr uint32_t FIRST_ADDRESS = 0x555;
constexpr uint32_t SECOND_ADDRESS = 0x2AA;

constexpr uint8_t UNLOCK_1 = 0xAA;
constexpr uint8_t UNLOCK_2 = 0x55;
constexpr uint8_t RESET = 0xF0;
constexpr uint8_t AUTOSELECT = 0x90;
constexpr uint8_t PROGRAM = 0xA0;
constexpr uint8_t ERASE_SETUP = 0x80;
constexpr uint8_t ERASE_SECTOR = 0x30;
constexpr uint8_t ERASE_BLOCK = 0x50;

constexpr uint16_t STATUS_DATA = 0x80;
constexpr uint16_t STATUS_TOGGLE = 0x40;
constexpr uint16_t STATUS_TIME_LIMIT = 0x20;

constexpr uint16_t ERASED_WORD = 0xFFFF;
constexpr uint32_t DEVICE_ID_ADDRESS = 1;
constexpr uint16_t DEVICE_ID = 0x22C4;

uint32_t command_address(uint32_t offset)
{
    // Commands go by word address: byte offset 0xAAAA is word 0x5555, whose low 11 bits are 0x555,
    // and 0x5554 gives 0x2AA in the same way.
    return offset / 2 & COMMAND_ADDRESS_BITS;
}

/// The first offset and the size of the sector that contains `offset`.
std::pair<uint32_t, uint32_t> sector_at(uint32_t offset)
{
    uint32_t first = offset - offset % BLOCK_SIZE;
    if (first == NorFlash::SIZE - BLOCK_SIZE) {
        for (uint32_t size : BOOT_SECTOR_SIZES) {
            // For offset 0x1FB000, first moves from 0x1F0000 over 0x1F8000 to 0x1FA000, where the
            // 0x2000 bytes of that sector reach past the offset.
            if (offset < first + size)
                return {first, size};
            first += size;
        }
    }
    return {first, BLOCK_SIZE};
}

/// Counts down; true when this step reaches 0.
bool runs_out(unsigned &countdown)
{
    // A count of 0 means that nothing is armed and stays 0; a count of 1 runs out at the next
    // step.
    return countdown > 0 && --countdown == 0;
}

} // namespace

NorFlash::NorFlash(Processor &cpu, const std::filesystem::path &state_dir)
    : cpu_(cpu), clock_(cpu.clock()), image_(state_dir, "flash.bin", SIZE, {BASE}),
      array_(image_.bytes())
{
    cpu.bus().map_mmio(BASE - EMPTY_SIZE, WINDOW_SIZE, *this);
    cpu.bus().map_memory(BASE, SIZE, Bus::Memory::FlashArray);
}

std::span<uint8_t> NorFlash::bytes(uint32_t address) const
{
    assert(address - BASE < SIZE);
    return array_.subspan(address - BASE);
}

unsigned NorFlash::erase_count(uint32_t address) const
{
    return std::ranges::count(erase_log_, address);
}

bool NorFlash::Fault::strikes_set(uint32_t offset, uint32_t size)
{
    // One unsigned comparison covers both ends: an address below the range wraps to a huge value
    // and fails the test too.
    if (address - BASE - offset >= size)
        return false;
    if (times != ALWAYS)
        --times;
    return true;
}

void NorFlash::misaligned()
{
    cpu_.bus().guest_error("flash: register access that is not an aligned 16-bit word");
}

uint32_t NorFlash::mmio_read(uint32_t window_offset, unsigned size)
{
    if (!reaches_device(window_offset, size))
        return FLOATING_BUS;
    // The status word while an operation is on, and after a failed one.
    const bool is_busy = busy();
    if (is_busy || mode_ == Mode::Failed) {
        status_ ^= STATUS_TOGGLE;
        // The time limit bit is added to the result only, so status_ keeps just the data and
        // toggle bits.
        return is_busy ? status_ : status_ | STATUS_TIME_LIMIT;
    }
    const uint32_t offset = window_offset - EMPTY_SIZE;
    if (mode_ == Mode::Autoselect)
        return command_address(offset) == DEVICE_ID_ADDRESS ? DEVICE_ID : 0;
    return array_[offset] << 8 | array_[offset + 1];
}

uint64_t NorFlash::mmio_reads_passed(uint32_t window_offset, unsigned size, uint64_t count,
                                     Time last_read, Time every)
{
    if (window_offset % 2 != 0 || size != 2 || window_offset < EMPTY_SIZE)
        return count;
    // Those before the end of an operation that was on at that read see its status; after its end,
    // the status of a failed one or the array, which change no more.
    if (busy_until_ > last_read)
        count = std::min<uint64_t>(count, uint64_t(busy_until_ - last_read - 1) / every);
    // Each status read flips the bit, so an even number leaves it as it was and an odd number
    // amounts to one flip.
    if (count % 2 != 0 && (busy_until_ > last_read || mode_ == Mode::Failed))
        status_ ^= STATUS_TOGGLE;
    return count;
}

void NorFlash::mmio_write(uint32_t window_offset, unsigned size, uint32_t value)
{
    if (!reaches_device(window_offset, size))
        return;
    if (busy()) {
        cpu_.bus().guest_error("flash: write during an operation");
        return;
    }
    const auto word = static_cast<uint16_t>(value);
    const uint32_t offset = window_offset - EMPTY_SIZE;
    const auto command = static_cast<uint8_t>(word);
    bool accepted = true;
    switch (expect_) {
    case Expect::Unlock1:
        expect_ = Expect::Unlock2;
        accepted = command == UNLOCK_1 && command_address(offset) == FIRST_ADDRESS;
        break;
    case Expect::Unlock2:
        expect_ = Expect::Command;
        accepted = command == UNLOCK_2 && command_address(offset) == SECOND_ADDRESS;
        break;
    case Expect::Command:
        // Set before the call, because accept_command() may replace it with ProgramData.
        expect_ = Expect::Unlock1;
        accepted = accept_command(offset, command);
        break;
    case Expect::ProgramData: { // which only clears bits
        expect_ = Expect::Unlock1;
        const bool fails = bad_word_.strikes(offset, sizeof word);
        if (!fails) {
            array_[offset] &= word >> 8;
            array_[offset + 1] &= word;
        }
        begin_operation(PROGRAM_TIME, word, fails);
        break;
    }
    }
    if (accepted)
        return;

    // A reset, like any cycle that fits no command, returns to reading the array.
    if (command != RESET)
        cpu_.bus().guest_error("flash: write of 0x%04X fits no command", word);
    expect_ = Expect::Unlock1;
    erase_armed_ = false;
    mode_ = Mode::ReadArray;
}

bool NorFlash::accept_command(uint32_t offset, uint8_t command)
{
    // Disarmed whatever the command is, so an erase needs a fresh setup each time. This comes
    // before the address check below because the address of an erase command selects the sector
    // instead.
    if (std::exchange(erase_armed_, false)) {
        if (command == ERASE_SECTOR) {
            const auto [first, size] = sector_at(offset);
            erase(first, size);
        } else if (command == ERASE_BLOCK) {
            erase(offset - offset % BLOCK_SIZE, BLOCK_SIZE);
        }
        return command == ERASE_SECTOR || command == ERASE_BLOCK;
    }
    if (command_address(offset) != FIRST_ADDRESS)
        return false;
    switch (command) {
    case AUTOSELECT:
        mode_ = Mode::Autoselect;
        return true;
    case PROGRAM:
        expect_ = Expect::ProgramData;
        return true;
    case ERASE_SETUP:
        erase_armed_ = true;
        return true;
    default:
        return false;
    }
}

void NorFlash::erase(uint32_t offset, uint32_t size)
{
    erase_log_.push_back(BASE + offset);
    // Asked with the full size, before a power cut halves it, so that a fault in the second half
    // still counts.
    const bool fails = bad_erase_.strikes(offset, size);
    if (runs_out(erases_to_cut_)) {
        size /= 2;
        cpu_.halt(Halt::PowerOff);
    }
    if (!fails)
        std::memset(&array_[offset], ImageFile::BLANK, size);
    begin_operation(erase_time_, ERASED_WORD, fails);
}

void NorFlash::begin_operation(Time duration, uint16_t final_value, bool fails)
{
    busy_until_ = clock_.now() + duration;
    // Bit 7 shows the inverse of the final word's bit 7: 0x80 while 0x1234 is programmed, 0 during
    // an erase to 0xFFFF. The toggle bit starts clear, so the first read shows it set.
    status_ = ~final_value & STATUS_DATA;
    mode_ = fails ? Mode::Failed : Mode::ReadArray;
    // Failed operations count as well. The array already has its new contents here, so the cut
    // falls after a complete operation.
    if (runs_out(operations_to_cut_))
        cpu_.halt(Halt::PowerOff);
}

} // namespace sim
