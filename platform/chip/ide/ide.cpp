// Model of the IDE controller.
#include "platform/chip/ide/ide.h"

#include <cstring>
#include <span>
#include <vector>

#include "platform/chip_regs/ide.h"

namespace sim
{

namespace
{

uint16_t swap16(uint16_t word)
{
    return static_cast<uint16_t>(word << 8 | word >> 8);
}

// Descriptors are big-endian in memory, whatever the host: 00 01 02 00 gives 0x00010200. Going
// byte by byte also spares the pointer any alignment.
uint32_t be32_at(const uint8_t *bytes)
{
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// Bounds the walk in finish_transfer(): a table that has not covered the command after 64 entries
// fails it, as a descriptor outside memory does.
constexpr unsigned MAX_PRD_ENTRIES = 64;

} // namespace

Ide::Ide(Clock &clock, Bus &bus, IrqLine irq, DeviceMemory memory)
    : clock_(clock), bus_(bus), irq_(irq), memory_(std::move(memory)),
      transfer_done_(clock, [this] { finish_transfer(); })
{
    bus.map_mmio(IDE_BASE, IDE_SIZE, *this);
}

void Ide::attach(unsigned position, IdeDevice *device)
{
    // The device that leaves must lose its callback first: a later call would look up this
    // position and find the new device there, or null.
    if (devices_[position])
        devices_[position]->on_intrq = nullptr;
    devices_[position] = device;
    // Forgets the old device's level, so that the first high level the new one reports counts as a
    // rising edge in device_interrupt().
    intrq_[position] = false;
    if (device)
        device->on_intrq = [this, position] { device_interrupt(position); };
    // Packs the devices present to the front of attached_. With only a slave, attached_[0] is the
    // slave and the count is 1, which is what the short way in mmio_write() relies on.
    attached_count_ = 0;
    for (IdeDevice *present : devices_) {
        if (present)
            attached_[attached_count_++] = present;
    }
}

uint32_t Ide::mmio_read(uint32_t offset, unsigned size)
{
    // The status polls of a command take the shortest way.
    if (offset >= IDE_ALT_STATUS && size == 1 && offset != IDE_DATA && offset != 0x1F7) [[likely]] {
        IdeDevice *device = selected();
        return device ? device->read_register(offset) : 0;
    }
    if (size == 4) {
        if (offset == IDE_DMA_STATUS)
            return dma_status_;
        if (offset == IDE_CHANNEL_STATUS)
            return channel_status();
    }
    return read_other(offset, size);
}

uint32_t Ide::read_other(uint32_t offset, unsigned size)
{
    if (offset >= IDE_ALT_STATUS) {
        if (offset == IDE_DATA) {
            // A wrong size is reported but the access still goes ahead: the device is read once
            // and one swapped word comes back.
            if (size != 2)
                bus_.guest_error("IDE: data register read with %u bytes", size);
            IdeDevice *device = selected();
            return device ? swap16(device->read_data()) : 0;
        }
        bus_.guest_error("IDE: task file read at 0x%03x with %u bytes", offset, size);
        return 0;
    }
    if (size != 4) {
        bus_.guest_error("IDE: register 0x%03x read with %u bytes", offset, size);
        return 0;
    }
    switch (offset) {
    case IDE_INT_ENABLE:
        return int_enable_;
    case IDE_CHANNEL_ENABLE:
        return channel_enable_;
    case IDE_PIO_TIMING0:
        return pio_timing_[0];
    case IDE_PIO_TIMING1:
        return pio_timing_[1];
    case IDE_CONFIG:
        return config_;
    case IDE_DMA_TIMING0:
        return dma_timing_[0];
    case IDE_DMA_TIMING1:
        return dma_timing_[1];
    case IDE_BUS_CONTROL:
        return bus_control_;
    case IDE_DMA_STATUS:
        return dma_status_;
    case IDE_DMA_COMMAND:
        return dma_command_;
    case IDE_CHANNEL_STATUS:
        return channel_status();
    case IDE_DMA_CONTROL:
        return dma_control_;
    case IDE_PRD_ADDRESS:
        return prd_address_;
    default:
        bus_.guest_error("IDE: read of unknown register 0x%03x", offset);
        return 0;
    }
}

// The subtraction in the first test is unsigned, so an offset below IDE_FEATURES wraps to a huge
// number and one comparison checks both ends of the range. Accesses that match neither short way
// end in write_other(), which also reports wrong sizes.
void Ide::mmio_write(uint32_t offset, unsigned size, uint32_t value)
{
    // A command is mostly task-file writes from the features to the command register: they take the
    // shortest way, straight to the devices present. The devices report any change of their
    // interrupt request themselves (device_interrupt()), and nothing else here moves the
    // controller's output.
    if (offset - IDE_FEATURES <= IDE_COMMAND - IDE_FEATURES && size == 1) [[likely]] {
        const auto byte = static_cast<uint8_t>(value);
        if (offset == IDE_DEVICE_HEAD)
            selected_ = (byte & ATA_DEVICE_SLAVE) ? 1 : 0;
        // One device, as on most boards: a jump to it, nothing to come back to.
        if (attached_count_ == 1)
            return attached_[0]->write_register(offset, byte);
        return write_devices(offset, byte);
    }
    // And the controller's registers that each command writes. Of the controller's registers only
    // the interrupt enable and the DMA status drive the interrupt output.
    if (size == 4) {
        switch (offset) {
        // Writing 1 clears a bit: with bits 28 and 31 set, 0x10000000 leaves 0x80000000 and the
        // output stays high. A device whose request is still high does not set its bit again until
        // the request has dropped and risen.
        case IDE_DMA_STATUS:
            dma_status_ &= ~value;
            return update();
        case IDE_DMA_COMMAND:
            // Setting the start bit moves nothing by itself. write_dma_control() looks at it when
            // the direction arrives, so the guest has to write this register first. Clearing the
            // bit stops a running transfer.
            dma_command_ = value;
            if (!(value & IDE_DMA_START) && transferring_)
                stop_transfer();
            return;
        case IDE_DMA_CONTROL:
            return write_dma_control(value);
        case IDE_PRD_ADDRESS:
            prd_address_ = value;
            return;
        default:
            break;
        }
    }
    write_other(offset, size, value);
}

void Ide::write_devices(uint32_t offset, uint8_t value)
{
    for (unsigned i = 0; i < attached_count_; ++i)
        attached_[i]->write_register(offset, value);
}

void Ide::write_other(uint32_t offset, unsigned size, uint32_t value)
{
    if (offset >= IDE_ALT_STATUS) {
        if (offset == IDE_DATA) {
            if (size != 2)
                bus_.guest_error("IDE: data register written with %u bytes", size);
            if (IdeDevice *device = selected())
                device->write_data(swap16(static_cast<uint16_t>(value)));
            return;
        }
        if (offset != IDE_DEVICE_CONTROL || size != 1) {
            bus_.guest_error("IDE: task file write at 0x%03x with %u bytes", offset, size);
            return;
        }
        const auto byte = static_cast<uint8_t>(value);
        // Stored before the devices see the write: one that changes its interrupt request in
        // response calls device_interrupt(), which has to judge it by the new nIEN bit.
        device_control_ = byte;
        write_devices(offset, byte);
        if (byte & ATA_CONTROL_SRST)
            selected_ = 0;
        return;
    }
    if (size != 4) {
        bus_.guest_error("IDE: register 0x%03x written with %u bytes", offset, size);
        return;
    }
    switch (offset) {
    // The status bits collect even while the enable word is off, so turning it on can raise the
    // output at once.
    case IDE_INT_ENABLE:
        int_enable_ = value;
        return update();
    case IDE_CHANNEL_ENABLE:
        channel_enable_ = value;
        break;
    case IDE_PIO_TIMING0:
        pio_timing_[0] = value;
        break;
    case IDE_PIO_TIMING1:
        pio_timing_[1] = value;
        break;
    case IDE_CONFIG:
        config_ = value;
        break;
    case IDE_DMA_TIMING0:
        dma_timing_[0] = value;
        break;
    case IDE_DMA_TIMING1:
        dma_timing_[1] = value;
        break;
    case IDE_BUS_CONTROL: {
        const bool was_reset = bus_control_ & IDE_BUS_RESET;
        bus_control_ = value;
        const bool reset = value & IDE_BUS_RESET;
        // Only a change of the reset line acts; writing the same level again does not reset the
        // devices twice. stop_transfer() has to come before the selection returns to 0, because it
        // aborts the command of the device selected at that moment.
        if (reset != was_reset) {
            if (reset)
                stop_transfer();
            selected_ = 0;
            for (IdeDevice *device : devices_) {
                if (device)
                    device->hardware_reset(reset);
            }
        }
        break;
    }
    case IDE_CHANNEL_STATUS:
        bus_.guest_error("IDE: write to the read-only channel status");
        break;
    default:
        bus_.guest_error("IDE: write of unknown register 0x%03x", offset);
        break;
    }
}

// A direction starts a transfer only if the start bit is already set; without it the write is
// reported and nothing begins. Zero stops a running transfer and is otherwise accepted silently.
void Ide::write_dma_control(uint32_t value)
{
    dma_control_ = value;
    if (value == 0 && transferring_)
        stop_transfer();
    else if ((value == IDE_DMA_TO_MEMORY || value == IDE_DMA_FROM_MEMORY) &&
             (dma_command_ & IDE_DMA_START))
        start_transfer();
    else if (value != 0)
        bus_.guest_error("IDE: DMA control 0x%08x", value);
}

void Ide::start_transfer()
{
    if (transferring_) {
        bus_.guest_error("IDE: DMA started while one runs");
        return;
    }
    IdeDevice *device = selected();
    const auto request = device ? device->dma_request() : std::nullopt;
    const bool to_memory = dma_control_ == IDE_DMA_TO_MEMORY;
    if (!request || request->to_memory != to_memory) {
        bus_.guest_error("IDE: DMA started without a matching device command");
        return;
    }
    // From here the channel reads as busy. If the device will never be ready, no end is scheduled
    // and it stays busy until the guest or a bus reset stops the transfer.
    transferring_ = true;
    transfer_start_ = clock_.now();
    if (request->ready == NEVER)
        return; // the device never gets to its data phase
    // The time counts from the later of now and the device's readiness. 512 bytes take 512 x 1000
    // / 16 = 32000 ns; multiplying first keeps the half nanosecond of each byte.
    const Time start = std::max(clock_.now(), request->ready);
    transfer_done_.schedule_at(start + Time{request->bytes} * NS_PER_BYTE_X16 / 16);
}

// All data moves here, at the end of the simulated time. The request is asked for again because
// the command may have gone since the start; then nothing moves and the done bit is not set. The
// whole table is checked before the first byte moves, so a bad one leaves memory untouched.
void Ide::finish_transfer()
{
    IdeDevice *device = selected();
    const auto request = device ? device->dma_request() : std::nullopt;
    busy_time_ += clock_.now() - transfer_start_;
    transferring_ = false;
    if (!request) {
        update();
        return;
    }
    // Walk the table: the pieces of memory, in order.
    std::vector<Piece> &pieces = pieces_;
    pieces.clear();
    uint32_t total = 0;
    bool good = true;
    for (unsigned entry = 0; good && total < request->bytes; ++entry) {
        const uint8_t *raw =
            entry < MAX_PRD_ENTRIES
                ? memory_(prd_address_ + entry * IDE_PRD_ENTRY_BYTES, IDE_PRD_ENTRY_BYTES)
                : nullptr;
        if (!raw) {
            good = false;
            break;
        }
        const uint32_t address = be32_at(raw);
        const uint32_t word = be32_at(raw + 4);
        // A count of 0 stands for the largest piece. The size is then cut to what the command
        // still needs: for 512 bytes, entries of 300 and 4096 give 300 and 212.
        uint32_t size = word & IDE_PRD_COUNT_MASK;
        if (size == 0)
            size = IDE_PRD_MAX_BYTES;
        size = std::min(size, request->bytes - total);
        uint8_t *bytes = memory_(address, size);
        if (!bytes)
            good = false;
        else
            pieces.push_back({bytes, size});
        total += size;
        // The last-entry mark is an error only while bytes are still missing. Once the command is
        // covered the loop ends, with or without the mark.
        if ((word & IDE_PRD_LAST) && total < request->bytes)
            good = false;
    }
    if (!good) {
        bus_.guest_error("IDE: a DMA descriptor lies outside device memory or ends early");
        device->dma_abort();
        update();
        return;
    }
    // Pieces that follow each other in host memory are one: the device moves such a block from or
    // into the memory itself. A block in several pieces goes through a buffer.
    std::vector<Piece> &joined = joined_;
    joined.clear();
    for (const Piece &piece : pieces) {
        if (!joined.empty() && joined.back().bytes + joined.back().size == piece.bytes)
            joined.back().size += piece.size;
        else
            joined.push_back(piece);
    }
    bool done = false;
    // A single piece holds exactly request->bytes, since the walk cut the sizes to that total. A
    // request of 0 bytes has no piece at all and takes the other branch with an empty buffer.
    if (joined.size() == 1) {
        done = device->dma_transfer(std::span<uint8_t>(joined.front().bytes, request->bytes));
    } else {
        buffer_.resize(request->bytes);
        if (!request->to_memory) {
            size_t at = 0;
            for (const Piece &piece : joined) {
                std::memcpy(buffer_.data() + at, piece.bytes, piece.size);
                at += piece.size;
            }
        }
        done = device->dma_transfer(buffer_);
        // Copied back even when the device failed the command: it fills the whole buffer in any
        // case, and the guest's memory ends up as it would with a single piece.
        if (request->to_memory) {
            size_t at = 0;
            for (const Piece &piece : joined) {
                std::memcpy(piece.bytes, buffer_.data() + at, piece.size);
                at += piece.size;
            }
        }
    }
    if (done) {
        ++transfers_;
        bytes_moved_ += request->bytes;
        dma_status_ |= IDE_DMA_STATUS_DONE;
    }
    update();
}

// Cancelling the event keeps finish_transfer() from running later for a command that has been
// aborted. The time so far still counts as busy, but no transfer is counted and the done bit is
// not set.
void Ide::stop_transfer()
{
    if (!transferring_)
        return;
    transfer_done_.cancel();
    busy_time_ += clock_.now() - transfer_start_;
    transferring_ = false;
    if (IdeDevice *device = selected())
        device->dma_abort();
}

// Latches the status bit on a rising edge only, and only for the selected device with nIEN clear.
// The level is recorded in every case, so an edge that came while the device was masked or not
// selected is not made up for later.
void Ide::device_interrupt(unsigned position)
{
    const bool high = devices_[position]->intrq();
    if (high && !intrq_[position] && position == selected_ && !(device_control_ & ATA_CONTROL_NIEN))
        dma_status_ |= IDE_DMA_STATUS_DEVICE;
    intrq_[position] = high;
    update();
}

// The one place that sets the line. update() skips a level equal to irq_high_, so setting irq_
// elsewhere would make it miss a change.
void Ide::drive_irq(bool high)
{
    irq_high_ = high;
    irq_.set(high);
}

} // namespace sim
