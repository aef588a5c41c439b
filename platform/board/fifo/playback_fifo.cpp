// Model of the playback FIFO.
#include "platform/board/fifo/playback_fifo.h"

#include <algorithm>
#include <cassert>

#include "platform/board/pins.h"

namespace sim
{

namespace
{

// Queues the bytes written to the data port and moves them out in bursts, each with a single clock
// event. waiting_ holds what has not left yet, the burst under way at its front; arrived_ holds
// what has left but is not yet a whole packet. A change of rate or flow, a reset and the end of a
// burst all settle the past with end_burst() and finish with update(), which may start the next
// burst.
constexpr uint32_t DATA_PORT = 0xF4000000;
constexpr uint8_t SYNC_BYTE = 0x47;
/// One byte's time at one bit per second.
constexpr Time BYTE_TIME_AT_1_BPS = 8 * SECOND;
constexpr Time BURST_TIME = MILLISECOND;

} // namespace

PlaybackFifo::PlaybackFifo(Clock &clock, Bus &bus, Gpio &gpio, IrqLine request, PacketSink &output)
    : clock_(clock), bus_(bus), gpio_(gpio), request_(request), output_(output),
      burst_ended_(clock, [this] {
          end_burst();
          update();
      })
{
    bus.map_mmio(DATA_PORT, 1, *this);
    gpio.watch(pin::CPLD_CTL, [this](bool) {
        end_burst();
        update();
    });
    gpio.watch(pin::HDS_RST, [this](bool high) {
        if (!high)
            reset();
    });
    update();
}

void PlaybackFifo::set_rate(uint32_t bits_per_second)
{
    assert(bits_per_second > 0);
    // Must come before the new rate is stored, or bytes_in() would count the time already spent at
    // the new rate.
    end_burst();
    bits_per_second_ = bits_per_second;
    update();
}

uint32_t PlaybackFifo::mmio_read(uint32_t, unsigned)
{
    bus_.guest_error("FIFO: the data port cannot be read");
    return 0;
}

void PlaybackFifo::mmio_write(uint32_t, unsigned size, uint32_t value)
{
    if (size != 1) {
        bus_.guest_error("FIFO: %u-byte write to the one-byte data port", size);
    } else if (!gpio_.level(pin::HDS_RST)) {
        bus_.guest_error("FIFO: data written during reset is lost");
    } else if (waiting_.size() == CAPACITY) {
        bus_.guest_error("FIFO: overflow");
    } else {
        waiting_.push_back(static_cast<uint8_t>(value));
        // The first byte into an empty queue drops the request line and, with the flow on, starts
        // a burst of that one byte. Later bytes wait for the update() that follows it.
        if (waiting_.size() == 1)
            update();
    }
}

/// Rounded up, so that all of the bytes have left after it.
Time PlaybackFifo::time_of(size_t bytes) const
{
    return (bytes * BYTE_TIME_AT_1_BPS + bits_per_second_ - 1) / bits_per_second_;
}

size_t PlaybackFifo::bytes_in(Time duration) const
{
    return static_cast<size_t>(duration * bits_per_second_ / BYTE_TIME_AT_1_BPS);
}

void PlaybackFifo::reset()
{
    end_burst();
    if (!waiting_.empty())
        arrived_.clear();
    waiting_.clear();
    update();
}

/// Passes on the bytes that have left by now; the burst may have been cut short.
void PlaybackFifo::end_burst()
{
    burst_ended_.cancel();
    if (burst_bytes_ == 0)
        return;
    const size_t count = std::min(burst_bytes_, bytes_in(clock_.now() - burst_start_));
    burst_bytes_ = 0;
    arrived_.insert(arrived_.end(), waiting_.begin(), waiting_.begin() + count);
    waiting_.erase(waiting_.begin(), waiting_.begin() + count);
    send_packets(burst_start_ + time_of(count));
}

/// Sends each run of whole packets in arrived_, and keeps the start of an unfinished one.
void PlaybackFifo::send_packets(Time last_byte_arrival)
{
    const uint8_t *const end = arrived_.data() + arrived_.size();
    const uint8_t *next = arrived_.data();
    for (;;) {
        const uint8_t *const first = next = std::find(next, end, SYNC_BYTE);
        size_t count = 0;
        for (; static_cast<size_t>(end - next) >= TS_PACKET_SIZE && *next == SYNC_BYTE; ++count)
            next += TS_PACKET_SIZE;
        if (count == 0)
            break;
        // Every packet found here got its last byte in the burst just over, so one rate gives all
        // the times. If a run of two is followed by 383 more bytes and the last byte came at byte
        // time 789, its packets arrived at 406 and 218.
        const Time spacing = time_of(TS_PACKET_SIZE);
        const Time last_arrival = last_byte_arrival - time_of(end - next);
        output_.receive({first, count, last_arrival - (count - 1) * spacing, spacing});
    }
    arrived_.erase(arrived_.begin(), arrived_.end() - (end - next));
}

/// Starts the next burst and derives the request line.
void PlaybackFifo::update()
{
    if (burst_bytes_ == 0 && !waiting_.empty() && !gpio_.level(pin::CPLD_CTL)) {
        // At 8 Mbit/s a burst is at most 1000 bytes. The floor of one packet keeps a very slow
        // rate, at which 1 ms holds no whole byte, from giving a burst of 0.
        burst_bytes_ = std::min(waiting_.size(), std::max(bytes_in(BURST_TIME), TS_PACKET_SIZE));
        burst_start_ = clock_.now();
        burst_ended_.schedule_in(time_of(burst_bytes_));
    }
    request_.set(waiting_.empty());
}

} // namespace sim
