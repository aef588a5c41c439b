// A device on the IDE cable, as the controller sees it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "platform/core/clock.h"

namespace sim
{

/// The data phase that a device's present DMA command waits for.
struct IdeDmaRequest {
    bool to_memory = true; ///< a read: device to memory
    uint32_t bytes = 0;
    Time ready = 0; ///< when the device can start moving data; NEVER: it never will
};

class IdeDevice
{
public:
    /// Both devices see every task-file write (offsets of platform/chip_regs/ide.h, the data
    /// register aside); reads come from the selected one.
    virtual uint8_t read_register(uint32_t offset) = 0;
    virtual void write_register(uint32_t offset, uint8_t value) = 0;
    /// The data register, in ATA word order: the controller swaps the bytes.
    virtual uint16_t read_data() = 0;
    virtual void write_data(uint16_t word) = 0;
    /// The cable's reset line.
    virtual void hardware_reset(bool asserted) = 0;

    virtual std::optional<IdeDmaRequest> dma_request() const = 0;
    /// Moves the data phase: a read fills all of `data` (zeros where it read nothing from the
    /// medium), a write takes it. Ends the command; false when the device failed it (error and task
    /// file tell why).
    virtual bool dma_transfer(std::span<uint8_t> data) = 0;
    /// The controller stopped or failed the data phase: the command ends aborted.
    virtual void dma_abort() = 0;

    /// The device's interrupt request line, before its nIEN bit.
    virtual bool intrq() const = 0;

    /// Called by the device whenever intrq() may have changed.
    std::function<void()> on_intrq;

protected:
    ~IdeDevice() = default;
};

} // namespace sim
