// Model of the PVR DMA.
#include "platform/chip/pvr/pvr_dma.h"

#include <algorithm>

namespace sim
{

namespace
{

constexpr uint8_t SYNC_BYTE = 0x47;

} // namespace

PvrDma::PvrDma(Clock &clock, Bus &bus, IrqLine irq, Memory memory, PacketSink &output)
    : clock_(clock), bus_(bus), irq_(irq), memory_(std::move(memory)), output_(output),
      transfer_ended_(clock, [this] { transfer_.empty() ? deliver() : end_transfer(); })
{
    bus.map_dcr(PVR_DCR_FIRST, PVR_DCR_COUNT, *this);
}

Time PvrDma::time_of(size_t bytes)
{
    return static_cast<Time>((bytes * SECOND + BYTES_PER_SECOND - 1) / BYTES_PER_SECOND);
}

uint32_t PvrDma::dcr_read(uint32_t number)
{
    switch (number) {
    case PVR_DCR_CONTROL:
        return control_;
    case PVR_DCR_START:
        return running_ ? PVR_START_GO : 0;
    case PVR_DCR_ADDRESS:
        return address_;
    case PVR_DCR_WORD_COUNT:
        return word_count_;
    case PVR_DCR_STATUS: {
        const uint32_t value = status_;
        status_ &= ~PVR_STATUS_DONE;
        update_irq();
        return value;
    }
    case PVR_DCR_OUTPUT:
        return output_enable_;
    default:
        return 0;
    }
}

void PvrDma::dcr_write(uint32_t number, uint32_t value)
{
    switch (number) {
    case PVR_DCR_CONTROL:
        control_ = value;
        if (!(value & PVR_CONTROL_ENABLE)) {
            // Off: the transfer under way and the packet being assembled are abandoned.
            transfer_ended_.cancel();
            running_ = false;
            transfer_.clear();
            arrived_.clear();
            packets_.clear();
            arrivals_.clear();
            delivered_ = 0;
            held_ = false;
        }
        break;
    case PVR_DCR_START:
        if (value & PVR_START_GO)
            start();
        break;
    case PVR_DCR_ADDRESS:
        address_ = value;
        break;
    case PVR_DCR_WORD_COUNT:
        word_count_ = value;
        break;
    case PVR_DCR_STATUS:
        // The done bit is read-only; the others are kept.
        status_ = (status_ & PVR_STATUS_DONE) | (value & ~PVR_STATUS_DONE);
        update_irq();
        break;
    case PVR_DCR_OUTPUT: {
        const bool was_on = output_enable_ & PVR_OUTPUT_ENABLE;
        output_enable_ = value;
        const bool on = value & PVR_OUTPUT_ENABLE;
        if (running_ && was_on && !on) {
            moved_ += clock_.now() - transfer_start_;
            transfer_ended_.cancel();
        } else if (running_ && !was_on && on) {
            schedule_end();
        }
        break;
    }
    default:
        break; // the gaps between the registers
    }
}

void PvrDma::start()
{
    if (!(control_ & PVR_CONTROL_ENABLE)) {
        bus_.guest_error("PVR DMA: start while the engine is off");
        return;
    }
    if (running_) {
        bus_.guest_error("PVR DMA: start while a transfer runs");
        return;
    }
    const uint32_t size = word_count_ * 4;
    const uint8_t *const data = size == 0 ? nullptr : memory_(address_, size);
    if (size != 0 && !data) {
        bus_.guest_error("PVR DMA: transfer of %u bytes at 0x%08X is not in memory", size,
                         address_);
        return;
    }
    transfer_.assign(data, data + size);
    running_ = true;
    moved_ = 0;
    if (output_enable_ & PVR_OUTPUT_ENABLE)
        schedule_end();
}

void PvrDma::schedule_end()
{
    transfer_start_ = clock_.now();
    transfer_ended_.schedule_in(std::max<Time>(time_of(transfer_.size()) - moved_, 0));
}

void PvrDma::end_transfer()
{
    arrived_.insert(arrived_.end(), transfer_.begin(), transfer_.end());
    transfer_.clear();
    cut_packets(clock_.now());
    deliver();
}

/// Moves each whole packet in arrived_ to the packets to deliver, and keeps the start of an
/// unfinished one.
void PvrDma::cut_packets(Time last_byte_arrival)
{
    const uint8_t *const end = arrived_.data() + arrived_.size();
    const uint8_t *next = arrived_.data();
    const Time spacing = time_of(TS_PACKET_SIZE);
    std::vector<const uint8_t *> starts;
    for (;;) {
        next = std::find(next, end, SYNC_BYTE);
        if (static_cast<size_t>(end - next) < TS_PACKET_SIZE)
            break;
        for (; static_cast<size_t>(end - next) >= TS_PACKET_SIZE && *next == SYNC_BYTE;
             next += TS_PACKET_SIZE)
            starts.push_back(next);
    }
    const Time last_arrival = last_byte_arrival - time_of(end - next);
    for (size_t i = 0; i < starts.size(); ++i) {
        packets_.insert(packets_.end(), starts[i], starts[i] + TS_PACKET_SIZE);
        arrivals_.push_back(last_arrival - static_cast<Time>(starts.size() - 1 - i) * spacing);
    }
    arrived_.erase(arrived_.begin(), arrived_.end() - (end - next));
}

/// Hands the packets on in order, each once the receiver is ready for it; the transfer ends with
/// the last.
void PvrDma::deliver()
{
    const size_t count = arrivals_.size();
    while (delivered_ < count) {
        const uint8_t *const packet = packets_.data() + delivered_ * TS_PACKET_SIZE;
        if (!output_.ready_for(packet)) {
            held_ = true;
            transfer_ended_.schedule_in(HOLD_POLL);
            return;
        }
        const Time arrival = held_ ? clock_.now() : arrivals_[delivered_];
        ++delivered_;
        output_.receive({packet, 1, arrival, 0});
    }
    packets_.clear();
    arrivals_.clear();
    delivered_ = 0;
    held_ = false;
    running_ = false;
    status_ |= PVR_STATUS_DONE;
    update_irq();
}

void PvrDma::update_irq()
{
    irq_.set((status_ & PVR_STATUS_DONE) && (status_ & PVR_STATUS_INT_ENABLE));
}

} // namespace sim
