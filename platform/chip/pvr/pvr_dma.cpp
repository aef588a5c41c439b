// Model of the PVR DMA.
#include "platform/chip/pvr/pvr_dma.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>

namespace sim
{

namespace
{

constexpr uint8_t SYNC_BYTE = 0x47;
/// Of a header's first four bytes as header_word() puts them together: the sync byte and the PID,
/// the error bit, the scrambling control bits.
constexpr uint32_t SYNC_AND_PID = 0x00FF1FFF;
constexpr uint32_t ERROR_BIT = 0x00008000;
constexpr uint32_t SCRAMBLING_BITS = 0xC0000000;
/// Where a packet that goes on a run of one PID, with neither the error bit nor scrambling control
/// bits, is the same as the run's sync byte and PID.
constexpr uint32_t PLAIN = SYNC_AND_PID | ERROR_BIT | SCRAMBLING_BITS;

/// A packet's first four bytes, byte 0 lowest.
[[gnu::always_inline]] inline uint32_t header_word(const uint8_t *packet)
{
    uint32_t word;
    std::memcpy(&word, packet, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap32(word);
    return word;
}

uint16_t pid_of(uint32_t sync_and_pid)
{
    return static_cast<uint16_t>((sync_and_pid & 0x1F00) | (sync_and_pid >> 16 & 0xFF));
}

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

/// Puts `pid` into `count` places from `pids` on. Eight at a time; writes up to seven past the end
/// (pids_ has room for them).
void fill_pids(uint16_t *pids, uint32_t count, uint16_t pid)
{
    const __m128i eight = _mm_set1_epi16(static_cast<short>(pid));
    for (uint16_t *const end = pids + count; pids < end; pids += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pids), eight);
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
            unfinished_size_ = 0;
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
        unfinished_size_ = 0;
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
    if (pids_.size() < most + 7) {
        pids_.resize(most + 7);     // fill_pids() writes up to seven more
        pid_runs_.resize(most + 3); // count_down() writes up to three more
    }
    uint16_t *const pids = pids_.data();
    uint32_t *const runs = pid_runs_.data();
    // The PIDs and how many packets from each on have its PID are written for a run of one PID
    // once the packet after it shows where it ends.
    size_t run_start = 0;
    uint32_t run_key = 0; // the run's sync byte and PID (SYNC_AND_PID)
    const auto end_pid_run = [&](size_t at) {
        const auto count = static_cast<uint32_t>(at - run_start);
        fill_pids(pids + run_start, count, pid_of(run_key));
        count_down(runs + run_start, count);
        run_start = at;
    };
    // The first four bytes of every packet but those that go on a run with the run's first, ORed:
    // those have neither the error bit nor scrambling control bits.
    uint32_t headers = 0;
    if (unfinished_size_ != 0) {
        uint8_t *const joined = pieces_[piece_].data();
        const size_t missing = TS_PACKET_SIZE - unfinished_size_;
        if (transfer_size_ < missing) {
            std::memcpy(joined + unfinished_size_, next, transfer_size_);
            unfinished_size_ += transfer_size_;
            return;
        }
        std::memcpy(joined + unfinished_size_, next, missing);
        runs_.push_back({joined, 1});
        packet_count_ = 1;
        headers = header_word(joined);
        run_key = headers & SYNC_AND_PID;
        next += missing;
        // The packet it goes on in stays where it is until it has been handed on.
        piece_ ^= 1;
    }
    for (;;) {
        next = std::find(next, end, SYNC_BYTE);
        if (end - next < std::ptrdiff_t{TS_PACKET_SIZE})
            break;
        const uint8_t *const run = next;
        for (;;) {
            // The run of one PID goes on in packets with neither the error bit nor scrambling
            // control bits: four at a time, then one at a time.
            while (end - next >= std::ptrdiff_t{4 * TS_PACKET_SIZE}) {
                const uint32_t a = header_word(next), b = header_word(next + TS_PACKET_SIZE),
                               c = header_word(next + 2 * TS_PACKET_SIZE),
                               d = header_word(next + 3 * TS_PACKET_SIZE);
                if (((a ^ run_key) | (b ^ run_key) | (c ^ run_key) | (d ^ run_key)) & PLAIN)
                    break;
                next += 4 * TS_PACKET_SIZE;
            }
            while (end - next >= std::ptrdiff_t{TS_PACKET_SIZE} &&
                   !((header_word(next) ^ run_key) & PLAIN))
                next += TS_PACKET_SIZE;
            if (end - next < std::ptrdiff_t{TS_PACKET_SIZE} || *next != SYNC_BYTE)
                break;
            // Another PID, or a packet with the error bit or scrambling control bits.
            const uint32_t word = header_word(next);
            headers |= word;
            if ((word & SYNC_AND_PID) != run_key) {
                end_pid_run(packet_count_ + static_cast<size_t>(next - run) / TS_PACKET_SIZE);
                run_key = word & SYNC_AND_PID;
            }
            next += TS_PACKET_SIZE;
        }
        const auto count = static_cast<uint32_t>(static_cast<size_t>(next - run) / TS_PACKET_SIZE);
        runs_.push_back({run, count});
        packet_count_ += count;
    }
    end_pid_run(packet_count_);
    unfinished_size_ = static_cast<size_t>(end - next);
    std::memcpy(pieces_[piece_].data(), next, unfinished_size_);
    last_arrival_ = last_byte_arrival - time_of(unfinished_size_);
    well_formed_ = !(headers & ERROR_BIT);
    unscrambled_ = !(headers & SCRAMBLING_BITS);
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
                         well_formed_ ? pid_runs_.data() + first : nullptr, nullptr, 0,
                         unscrambled_});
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
