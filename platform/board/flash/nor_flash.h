// Model of the board's 16-bit NOR flash, and of the empty flash space below it.
//
// The device has 2 MB and the id 0xC4: 31 sectors of 64 KB, then sectors of 32, 8, 8 and 16 KB.
// Modelled: reset, autoselect, word program (which only clears bits), sector erase (0x30), erase of
// a 64 KB block (0x50), and the status word with data polling (bit 7), toggle (bit 6) and time
// limit (bit 5). Not modelled: chip erase, erase suspend, sector protection and wear.
//
// Plain memory reads always see the array; only register reads see the status and the id.
//
// Open points: command cycles decode the low 11 bits of the word address. A failed operation
// changes nothing, and its status stays until a reset or the next command. The empty space reads as
// all ones and ignores writes. Operations are far quicker than a real device's, to keep polling
// cheap for the host, and change the array as they start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <vector>

#include "platform/core/bus.h"
#include "platform/core/image_file.h"
#include "platform/cpu/processor.h"

namespace sim
{

/// Every `address` below is the processor's, BASE to BASE + SIZE - 1.
class NorFlash : MmioDevice
{
public:
    static constexpr uint32_t BASE = 0x7FE00000;
    static constexpr uint32_t SIZE = 2 << 20;
    static constexpr Time PROGRAM_TIME = 150;
    static constexpr Time ERASE_TIME = 200 * MICROSECOND;
    static constexpr unsigned ALWAYS = std::numeric_limits<unsigned>::max();

    /// The contents are "flash.bin" in `state_dir` (see ImageFile).
    NorFlash(Processor &cpu, const std::filesystem::path &state_dir);

    /// The contents from `address` to the end; a change here is stored like any other.
    std::span<uint8_t> bytes(uint32_t address = BASE) const;

    /// The first address of each erase since power came on, failed ones too, in order.
    const std::vector<uint32_t> &erase_log() const { return erase_log_; }
    /// How many of these began at `address`: for a block's first address, the block's erases.
    unsigned erase_count(uint32_t address) const;

    // Fault injection. Each call replaces the previous one of its kind; 0 withdraws it.

    /// The next `times` erases that cover `address` fail.
    void fail_erase(uint32_t address, unsigned times = ALWAYS) { bad_erase_ = {address, times}; }
    /// The next `times` programs of the word at `address` fail.
    void fail_program(uint32_t address, unsigned times = ALWAYS) { bad_word_ = {address, times}; }
    /// How long the next erases take, like a real device's second: ERASE_TIME is the default.
    void set_erase_time(Time duration) { erase_time_ = duration; }
    /// Main power goes away when `operations` more erases and word programs are complete.
    void cut_power_after(unsigned operations) { operations_to_cut_ = operations; }
    /// Main power goes away during the `nth` erase from now (1 is the next), which leaves the first
    /// half of its range erased and the rest as it was.
    void cut_power_in_erase(unsigned nth = 1) { erases_to_cut_ = nth; }

private:
    /// What the next write cycle is taken as.
    enum class Expect { Unlock1, Unlock2, Command, ProgramData };
    enum class Mode { ReadArray, Autoselect, Failed };

    struct Fault {
        uint32_t address = 0;
        unsigned times = 0;

        /// Whether it hits an operation on this part of the array, which uses it up once.
        bool strikes(uint32_t offset, uint32_t size)
        {
            return times != 0 && strikes_set(offset, size);
        }
        bool strikes_set(uint32_t offset, uint32_t size);
    };

    uint32_t mmio_read(uint32_t window_offset, unsigned size) override;
    void mmio_write(uint32_t window_offset, unsigned size, uint32_t value) override;
    uint64_t mmio_reads_passed(uint32_t window_offset, unsigned size, uint64_t count,
                               Time last_read, Time every) override;

    // Every word programmed takes four write cycles and a few reads: these paths are kept to a
    // few steps each, which the host pays millions of times in a save.

    /// Whether an access reaches the device's registers; one that is not an aligned 16-bit word is
    /// a guest error.
    bool reaches_device(uint32_t window_offset, unsigned size)
    {
        if (size != 2 || window_offset % 2 != 0) [[unlikely]] {
            misaligned();
            return false;
        }
        return window_offset >= EMPTY_SIZE;
    }
    void misaligned();
    bool busy() const { return clock_.now() < busy_until_; }
    bool accept_command(uint32_t offset, uint8_t command);
    void erase(uint32_t offset, uint32_t size);
    void begin_operation(Time duration, uint16_t final_value, bool fails);

    /// The address space that the board decodes for flash; the device is at its top.
    static constexpr uint32_t WINDOW_SIZE = 16 << 20;
    static constexpr uint32_t EMPTY_SIZE = WINDOW_SIZE - SIZE;

    Processor &cpu_;
    const Clock &clock_;
    ImageFile image_;
    std::span<uint8_t> array_;
    Expect expect_ = Expect::Unlock1;
    bool erase_armed_ = false;
    Mode mode_ = Mode::ReadArray;
    Time busy_until_ = 0;
    uint16_t status_ = 0;
    std::vector<uint32_t> erase_log_;
    Fault bad_erase_;
    Fault bad_word_;
    unsigned operations_to_cut_ = 0;
    unsigned erases_to_cut_ = 0;
    Time erase_time_ = ERASE_TIME;
};

} // namespace sim
