// Model of the IDE controller: the ATA task file of two device positions and a DMA engine.
//
// Modelled: the registers of platform/chip_regs/ide.h; task-file accesses passed to the devices
// (writes to both, reads from the selected one, 0 where no device sits); the data register read and
// written with its bytes swapped; the bus reset line; DMA that walks the PRD table through the
// board's device memory once the device is ready and takes 62.5 ns a byte (multiword DMA mode 2, 16
// MB/s); the status bits 28 (done) and 31 (the device interrupts), write 1 to clear; the interrupt
// output at UIC level 6, high while the enable word is on and either status bit is set.
//
// Not modelled: PIO and DMA timings (stored, read back, without effect); the configuration word.
//
// Open points: the channel is ready (C0S1 bit 28) once its enable word is on and no transfer runs;
// busy (bit 31) while one runs. A transfer starts when the DMA control word gets a direction while
// the DMA command is on, and needs the device to wait for just that direction. A descriptor outside
// device memory, or a table that holds fewer bytes than the command, fails the command (the device
// aborts it) without moving data. A write reaches the device only whole, when the transfer ends.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/chip/ide/ide_device.h"
#include "platform/chip_regs/ide.h"
#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/core/irq.h"

namespace sim
{

class Ide : MmioDevice
{
public:
    static constexpr Time NS_PER_BYTE_X16 = 1000; ///< 62.5 ns a byte, in sixteenths
    /// The bytes a device reaches at a range of addresses, or null.
    using DeviceMemory = std::function<uint8_t *(uint32_t address, uint32_t size)>;

    Ide(Clock &clock, Bus &bus, IrqLine irq, DeviceMemory memory);

    /// Puts a device in position 0 (master) or 1 (slave); null takes it away.
    void attach(unsigned position, IdeDevice *device);

    /// Transfers completed since power-on, and the bytes they moved.
    unsigned transfers() const { return transfers_; }
    uint64_t bytes_moved() const { return bytes_moved_; }
    /// Simulated time during which a transfer ran.
    Time busy_time() const { return busy_time_; }

private:
    uint32_t mmio_read(uint32_t offset, unsigned size) override;
    void mmio_write(uint32_t offset, unsigned size, uint32_t value) override;
    [[gnu::noinline]] uint32_t read_other(uint32_t offset, unsigned size);
    [[gnu::noinline]] void write_other(uint32_t offset, unsigned size, uint32_t value);
    /// A task-file write, to every device present in position order.
    [[gnu::noinline]] void write_devices(uint32_t offset, uint8_t value);

    IdeDevice *selected() const { return devices_[selected_]; }
    uint32_t channel_status() const
    {
        if (!(channel_enable_ & IDE_ENABLE_ON))
            return 0;
        return transferring_ ? IDE_CHANNEL_BUSY : IDE_CHANNEL_READY;
    }
    void start_transfer();
    void finish_transfer();
    void stop_transfer();
    /// The device at `position` changed its interrupt request (each device tells every change).
    void device_interrupt(unsigned position);
    void write_dma_control(uint32_t value);
    /// Drives the interrupt output from the enable word and the status bits.
    void update()
    {
        const bool high = (int_enable_ & IDE_ENABLE_ON) &&
                          (dma_status_ & (IDE_DMA_STATUS_DONE | IDE_DMA_STATUS_DEVICE));
        // Most accesses leave the line as it was: a repeat would change nothing at the controller.
        if (high != irq_high_)
            drive_irq(high);
    }
    [[gnu::noinline]] void drive_irq(bool high);

    Clock &clock_;
    Bus &bus_;
    IrqLine irq_;
    bool irq_high_ = false; ///< as the interrupt output was last driven
    DeviceMemory memory_;
    Event transfer_done_;
    std::array<IdeDevice *, 2> devices_{};
    std::array<IdeDevice *, 2> attached_{}; ///< the devices present, in position order
    unsigned attached_count_ = 0;
    std::array<bool, 2> intrq_{};
    unsigned selected_ = 0;
    uint8_t device_control_ = 0;
    uint32_t int_enable_ = 0;
    uint32_t channel_enable_ = 0;
    uint32_t pio_timing_[2] = {};
    uint32_t config_ = 0;
    uint32_t dma_timing_[2] = {};
    uint32_t bus_control_ = 0;
    uint32_t dma_status_ = 0;
    uint32_t dma_command_ = 0;
    uint32_t dma_control_ = 0;
    uint32_t prd_address_ = 0;
    bool transferring_ = false;
    Time transfer_start_ = 0;
    unsigned transfers_ = 0;
    uint64_t bytes_moved_ = 0;
    Time busy_time_ = 0;
    /// A piece of memory that a descriptor names.
    struct Piece {
        uint8_t *bytes;
        uint32_t size;
    };
    std::vector<Piece> pieces_, joined_; ///< of the transfer, kept for the next
    std::vector<uint8_t> buffer_;        ///< a block of several pieces of memory, kept for the next
};

} // namespace sim
