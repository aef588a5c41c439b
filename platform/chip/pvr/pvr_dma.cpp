// Model of the PVR DMA.
#include "platform/chip/pvr/pvr_dma.h"

#include <algorithm>
#include <climits>
#include <emmintrin.h>

#include "platform/chip/xp/ts_packet.h"

namespace sim
{

namespace
{

constexpr uint8_t SYNC_BYTE = 0x47;
constexpr uint8_t ERROR_BIT = 0x80;   ///< of a packet's second byte
constexpr uint16_t PID_BITS = 0x1FFF; ///< of its bytes 1 and 2

/// Counts down from `count` to 1 into `runs`: each packet's run of one PID, from it to the run's
/// end. Four at a time; writes up to three past the end (pid_runs_ has room for them).
void count_down(uint32_t *runs, uint32_t count)
{
    __m128i four = _mm_sub_epi32(_mm_set1_epi32(int(count)), _mm_setr_epi32(0, 1, 2, 3));
    for (uint32_t *const end = runs + count; runs < end; runs += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(runs), four);
        four = _mm_sub_epi32(four, _mm_set1_epi32(4));
    }
}

} // namespace

PvrDma::PvrDma(Clock &clock, Bus &bus, IrqLine irq, Memory memory, PacketSink &output)
    : clock_(clock), bus_(bus), irq_(irq), memory_(std::move(memory)), output_(output),
      transfer_ended_(clock, [this] { moving_ ? end_transfer() : deliver(); })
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
            moving_ = false;
            unfinished_.clear();
            forget_packets();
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
    source_address_ = address_;
    source_ = data;
    transfer_size_ = size;
    running_ = true;
    moving_ = size != 0;
    moved_ = 0;
    if (output_enable_ & PVR_OUTPUT_ENABLE)
        schedule_end();
}

void PvrDma::schedule_end()
{
    transfer_start_ = clock_.now();
    transfer_ended_.schedule_in(std::max<Time>(time_of(transfer_size_) - moved_, 0));
}

void PvrDma::end_transfer()
{
    moving_ = false;
    // The words are read now: where the memory went away meanwhile, there are none.
    if (memory_(source_address_, transfer_size_) == source_) {
        cut_packets(clock_.now());
    } else {
        bus_.guest_error("PVR DMA: the memory of a running transfer at 0x%08X went away",
                         source_address_);
        unfinished_.clear();
    }
    deliver();
}

/// Finds the whole packets in the unfinished one and the transfer's words, to deliver, and keeps
/// the start of one they leave unfinished.
void PvrDma::cut_packets(Time last_byte_arrival)
{
    const uint8_t *next = source_;
    const uint8_t *const end = source_ + transfer_size_;
    // Room for the PID of every packet the transfer can finish.
    const size_t most = transfer_size_ / TS_PACKET_SIZE + 1;
    if (pids_.size() < most) {
        pids_.resize(most);
        pid_runs_.resize(most + 3); // count_down() writes up to three more
    }
    uint16_t *const pids = pids_.data();
    uint32_t *const runs = pid_runs_.data();
    uint16_t *pid = pids;
    // How many packets from each on have its PID: counted for a run of one PID once the packet
    // after it shows where it ends.
    size_t run_start = 0;
    uint16_t run_pid = 0;
    uint8_t second_bytes = 0; // of every packet, ORed
    if (!unfinished_.empty()) {
        const size_t missing = TS_PACKET_SIZE - unfinished_.size();
        if (transfer_size_ < missing) {
            unfinished_.insert(unfinished_.end(), next, end);
            return;
        }
        std::copy(unfinished_.begin(), unfinished_.end(), joined_.begin());
        std::copy(next, next + missing, joined_.begin() + unfinished_.size());
        runs_.push_back({joined_.data(), 1});
        packet_count_ = 1;
        run_pid = TsPacket(joined_.data()).pid();
        *pid++ = run_pid;
        second_bytes |= joined_[1];
        next += missing;
    }
    for (;;) {
        next = std::find(next, end, SYNC_BYTE);
        if (static_cast<size_t>(end - next) < TS_PACKET_SIZE)
            break;
        const uint8_t *const run = next;
        const uint8_t *const last = end - TS_PACKET_SIZE; // where the last whole packet may start
        uint16_t *const first_pid = pid;
        for (; next <= last && *next == SYNC_BYTE; next += TS_PACKET_SIZE) {
            const auto word = uint16_t(next[1] << 8 | next[2]); // the header's bytes 1 and 2
            const auto this_pid = static_cast<uint16_t>(word & PID_BITS);
            if (this_pid != run_pid) [[unlikely]] {
                const auto at = static_cast<size_t>(pid - pids);
                count_down(runs + run_start, static_cast<uint32_t>(at - run_start));
                run_start = at;
                run_pid = this_pid;
            }
            *pid++ = this_pid;
            second_bytes |= next[1];
        }
        const auto count = static_cast<uint32_t>(pid - first_pid);
        runs_.push_back({run, count});
        packet_count_ += count;
    }
    count_down(runs + run_start, static_cast<uint32_t>(size_t(pid - pids) - run_start));
    unfinished_.assign(next, end);
    last_arrival_ = last_byte_arrival - time_of(unfinished_.size());
    well_formed_ = !(second_bytes & ERROR_BIT);
}

/// Hands the packets on in order, each once the receiver is ready for it; the transfer ends with
/// the last.
void PvrDma::deliver()
{
    // The packets arrived one after another, the last of them at last_arrival_.
    const Time spacing = time_of(TS_PACKET_SIZE);
    while (run_ < runs_.size()) {
        const Run &run = runs_[run_];
        const uint8_t *const packet = run.start + in_run_ * TS_PACKET_SIZE;
        const size_t ready = output_.ready_count(packet, run.count - in_run_);
        if (ready == 0) {
            held_ = true;
            transfer_ended_.schedule_in(HOLD_POLL);
            return;
        }
        // Once held back, each packet goes on as soon as it may.
        const Time arrival =
            held_ ? clock_.now()
                  : last_arrival_ - static_cast<Time>(packet_count_ - 1 - delivered_) * spacing;
        delivered_ += ready;
        in_run_ += ready;
        if (in_run_ == run.count) {
            ++run_;
            in_run_ = 0;
        }
        // A transfer whose packets all lack the error bit names their PIDs and runs.
        const size_t first = delivered_ - ready;
        output_.receive({packet, ready, arrival, held_ ? 0 : spacing, well_formed_,
                         well_formed_ ? pids_.data() + first : nullptr,
                         well_formed_ ? pid_runs_.data() + first : nullptr});
    }
    forget_packets();
    held_ = false;
    running_ = false;
    status_ |= PVR_STATUS_DONE;
    update_irq();
}

void PvrDma::forget_packets()
{
    runs_.clear();
    packet_count_ = 0;
    delivered_ = 0;
    run_ = 0;
    in_run_ = 0;
}

void PvrDma::update_irq()
{
    irq_.set((status_ & PVR_STATUS_DONE) && (status_ & PVR_STATUS_INT_ENABLE));
}

} // namespace sim
