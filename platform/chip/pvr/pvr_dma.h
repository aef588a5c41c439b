// Model of the PVR DMA, which reads memory into the demultiplexers' transport input 3.
//
// Modelled (platform/chip_regs/pvr.h): the engine enable, the start strobe with the address and
// word count, the end of a transfer in status bit 0 (cleared by reading the status) with its
// interrupt while status bit 7 is set, and the output enable, without which a started transfer
// waits. Once a transfer's words have moved, its packets go to the demultiplexers in order, each
// one as soon as they are ready for it (a packet of a decoder path waits while that decoder has no
// room; see PacketSink::ready_for), as many together as they say they take in a row
// (PacketSink::ready_count), and the transfer ends with the last. A decoder that takes nothing (a
// frozen picture) so stalls the transfer. A transfer none of whose packets has the error bit names
// their PIDs and runs in its bursts (PacketBurst::pids), as a tuner's do; one none of whose packets
// is scrambled says so (PacketBurst::unscrambled).
//
// Simplified: the words are read where they lie as their packets are handed on, not while they
// move (the firmware leaves a running transfer's memory alone until its end); only the start of a
// packet that a transfer leaves unfinished is kept. Memory that has gone away by the time the
// words have moved (a freed block) is a guest error: the transfer ends without them.
//
// How the open points were read: the engine moves 80 MB/s. What it moves is a stream of bytes,
// which the receiving side cuts into packets at sync bytes (0x47), skipping whatever stands where
// one should be; a packet may span transfers. A start while a transfer runs, with the engine off or
// over an address that is not memory is a guest error and does nothing. Turning the engine off
// abandons the running transfer and the unfinished packet without an end.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/chip_regs/pvr.h"
#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/core/irq.h"
#include "platform/core/ts_port.h"

namespace sim
{

class PvrDma : DcrDevice
{
public:
    static constexpr unsigned INT_LEVEL = PVR_INT_LEVEL;
    static constexpr uint64_t BYTES_PER_SECOND = 80'000'000;
    /// How often a held packet is offered again.
    static constexpr Time HOLD_POLL = 250 * MICROSECOND;

    /// The bytes behind a range of bus addresses; null when the range is not all memory.
    using Memory = std::function<uint8_t *(uint32_t address, uint32_t size)>;

    PvrDma(Clock &clock, Bus &bus, IrqLine irq, Memory memory, PacketSink &output);
    PvrDma(const PvrDma &) = delete;
    PvrDma &operator=(const PvrDma &) = delete;

    bool busy() const { return running_; }

private:
    uint32_t dcr_read(uint32_t number) override;
    void dcr_write(uint32_t number, uint32_t value) override;

    static Time time_of(size_t bytes);
    void start();
    void schedule_end();
    void end_transfer();
    void cut_packets(Time last_byte_arrival);
    void deliver();
    void forget_packets();
    void update_irq();

    Clock &clock_;
    Bus &bus_;
    IrqLine irq_;
    const Memory memory_;
    PacketSink &output_;
    Event transfer_ended_;

    uint32_t control_ = 0;
    uint32_t address_ = 0;
    uint32_t word_count_ = 0;
    uint32_t status_ = 0;
    uint32_t output_enable_ = 0;

    bool running_ = false;
    bool moving_ = false; ///< the running transfer's words have not all arrived
    uint32_t transfer_size_ = 0;
    Time transfer_start_ = 0;         ///< when it started moving (the output being enabled)
    Time moved_ = 0;                  ///< how long it moved before the output was disabled
    uint32_t source_address_ = 0;     ///< of the running transfer's words
    const uint8_t *source_ = nullptr; ///< the running transfer's words
    /// The start of a packet that the last transfer left unfinished (fewer than a packet's bytes),
    /// in pieces_[piece_], where the running transfer finishes it; the other piece holds the one
    /// that the last transfer finished until it has been handed on.
    std::array<std::array<uint8_t, TS_PACKET_SIZE>, 2> pieces_{};
    unsigned piece_ = 0;
    size_t unfinished_size_ = 0;
    /// Whole packets of the transfer that follow on from one another in memory (or the joined
    /// one): they go together as far as the receiver takes them.
    struct Run {
        const uint8_t *start;
        uint32_t count;
    };
    std::vector<Run> runs_;
    /// Of each of those packets in order: its PID, and how many packets from it on have that PID
    /// (room for more beyond).
    std::vector<uint16_t> pids_;
    std::vector<uint32_t> pid_runs_;
    bool well_formed_ = false; ///< none of them has the error bit
    bool unscrambled_ = false; ///< none of them has its scrambling control bits set
    size_t packet_count_ = 0;  ///< in runs_
    Time last_arrival_ = 0;    ///< of the last of them
    size_t delivered_ = 0;     ///< of the packets
    size_t run_ = 0;           ///< the run that the next packet to deliver is in
    size_t in_run_ = 0;        ///< its place in that run
    bool held_ = false;        ///< the receiver has held a packet of this transfer back
};

} // namespace sim
