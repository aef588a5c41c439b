// Model of the board's I2C EEPROM: 2048 bytes at the device addresses 0xA0-0xAE.
//
// Modelled: one address counter, set by a write's device address (bits 8-10) and first byte; page
// writes that wrap inside their 16 bytes and are stored at the stop; the write cycle after that,
// during which the device does not acknowledge; reads that run through the whole memory.
// Not modelled: write protection and wear.
//
// Open points: a read follows the counter and ignores the block bits of its device address. A start
// in place of the stop discards a page write. A write cycle completes even when power goes away, so
// a cut falls between two page writes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/core/clock.h"
#include "platform/core/i2c_device.h"
#include "platform/core/image_file.h"
#include "platform/cpu/processor.h"

namespace sim
{

class Eeprom : public I2cDevice
{
public:
    static constexpr uint32_t SIZE = 2048;
    static constexpr Time WRITE_CYCLE = 5 * MILLISECOND;

    /// The contents are "eeprom.bin" in `state_dir` (see ImageFile).
    Eeprom(Processor &cpu, const std::filesystem::path &state_dir);

    /// The contents; a change here is stored like any other.
    std::span<uint8_t> bytes() const { return image_.bytes(); }
    /// The page writes since power came on.
    unsigned write_cycles() const { return write_cycles_; }

    // Fault injection.

    /// An absent device acknowledges nothing.
    void set_present(bool present) { present_ = present; }
    /// Main power goes away when `writes` more page writes are complete; 0 withdraws it.
    void cut_power_after(unsigned writes) { writes_to_cut_ = writes; }

private:
    static constexpr uint32_t PAGE_BYTES = 16;

    bool i2c_start(uint8_t address, bool read) override;
    bool i2c_write(uint8_t byte) override;
    uint8_t i2c_read() override;
    void i2c_stop() override;

    std::span<uint8_t> current_page() const;

    Processor &cpu_;
    const Clock &clock_;
    ImageFile image_;
    uint32_t counter_ = 0;
    std::optional<uint32_t> block_; ///< from a write's start until its first byte
    std::optional<std::array<uint8_t, PAGE_BYTES>> new_page_; ///< what the stop will store
    Time busy_until_ = 0;
    unsigned write_cycles_ = 0;
    bool present_ = true;
    unsigned writes_to_cut_ = 0;
};

} // namespace sim
