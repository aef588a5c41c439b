// Model of the chip's three transport demultiplexer cores.
//
// Modelled: the input select, packet synchronisation, 32 PID channels with their queues, the
// section unloader with its 64 filter blocks, the two record queues, the decoder paths, PCR capture
// with the steered system time clock, the key registers, and the interrupts, of which those of
// cores 1 and 2 arrive through core 0. Not modelled: descrambling (a packet whose scrambling
// control bits are set reaches no decoder path; raw unloads take it unchanged), the signal
// polarities, bypass modes and packet thresholds (their bits are only kept), the 1394 input, and
// the events of sources 32 and 33.
//
// How the open points were read:
//
// Input. Register 6 selects it in bits 1-2, or in bits 9-10 while those are 0. Packets arrive
// framed, so the first good one locks; SYNCD + 1 without a sync byte in a row lose the lock. A
// packet without the sync byte or with its error bit set is dropped. Channels that share a PID all
// get its packets.
//
// Sections (unload types 8-15). The core checks the CRC, for every such type; the driver does not.
// Only a whole section that is intact (see section_check.h) and passes a filter reaches the queue.
// A continuity break, or a scrambled or malformed packet, drops the section under way; a packet
// sent twice is taken once. A filter block compares only bytes that the section has; its fourth
// word is only kept. A running channel acknowledges a filter change after 100 us, any other at
// once.
//
// Raw data (unload types 0-7). Whole packets, unchanged, also when scrambled. A channel of type 5
// without an enabled queue feeds the record queue that word B's bits 6-7 name: 0 that of register
// 0x1021, 1 that of 0x1027, 3 both. Such a register names its queue's channel in bits 0-4, and is
// in use while bit 12 is set, or bits 8 and 5 are, and that channel has a raw unload type.
//
// Queues. Every write raises status 0x4000, except that a record queue does so only on reaching its
// end or a multiple of 256 times its unload parameter. The write position never comes up to the
// read limit, so equal values mean an empty queue. What would reach the limit is dropped whole, and
// the channel stops with status 0x8000. After that, or a disable strobe, it loses its packets until
// its PID register (or record queue register) is written; a full record queue also resumes when its
// read limit moves. The reset strobe puts the write position at the start and the read limit at the
// end.
//
// Decoder paths (core 0). Each follows whichever was written last, its own PID register or that of
// its channel (31 video, 30 audio); writing its own reports the change as done at once. Bits 14-15
// of register 0x1000 hold both paths' output: their packets are dropped. Otherwise a path's packet
// is not ready (PacketSink::ready_for) while its decoder has no room, so that a sender that can
// wait (the PVR DMA on input 3) holds it back.
//
// Clock (core 0). Every PCR raises event 0x02000000. The first after a write of the PCR PID, and
// one marked as a discontinuity, is loaded into the clock and also raises 0x04000000. The clock
// runs at 27 MHz for the control word 0x220, and 4 Hz faster for each step above.
//
// A reset takes no time.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/chip/xp/xp_core.h"
#include "platform/chip_regs/xp.h"
#include "platform/core/irq.h"

namespace sim
{

class Xp
{
public:
    static constexpr unsigned CORE_COUNT = 3;
    static constexpr unsigned INT_LEVEL = XP_INT_LEVEL;

    using Input = XpCore::Input;
    using Decoder = XpCore::Decoder;

    Xp(Clock &clock, Bus &bus, IrqLine irq, const XpCore::Memory &memory);
    Xp(const Xp &) = delete;
    Xp &operator=(const Xp &) = delete;

    /// Packets sent here reach every core that has this input selected.
    PacketSink &input(Input input) { return ports_[static_cast<size_t>(input)]; }
    /// Where core 0 sends the packets of a decoder path; the sink must last as long as packets
    /// flow.
    void connect(Decoder decoder, PacketSink &sink) { cores_[0]->connect(decoder, sink); }
    /// Core 0's system time clock, which the decoders follow.
    XpSystemClock::Reading system_clock(Time when) const { return cores_[0]->system_clock(when); }

    /// Fault injection: no later reset of the core (0-2) ever ends, so it takes no packets. A dead
    /// core 0 still passes the other cores' interrupts on.
    void stick_in_reset(unsigned core) { cores_.at(core)->stick_in_reset(); }

private:
    class Port : public PacketSink
    {
    public:
        Port(Xp &xp, Input input) : xp_(xp), input_(input) {}
        void receive(const PacketBurst &burst) override
        {
            for (const auto &core : xp_.cores_) {
                if (core->selected_input() == input_)
                    core->receive(burst);
            }
        }
        bool ready_for(const uint8_t *packet) const override;
        size_t ready_count(const uint8_t *packets, size_t count) const override;
        bool promise_to_ignore(uint16_t pid, PromiseHolder &holder) override;
        void withdraw(PromiseHolder &holder) override;

    private:
        Xp &xp_;
        Input input_;
    };

    /// A register write to any core ends every promise (it may select another input); a burst
    /// that a core takes ends those of the input that the core selects.
    void end_promises(bool all, Input input);
    void watch_cores();

    std::array<std::unique_ptr<XpCore>, CORE_COUNT> cores_;
    struct Promise {
        PromiseHolder *holder;
        Input input;
    };
    std::vector<Promise> promised_;
    std::array<Port, 4> ports_{{{*this, Input::Tss0},
                                {*this, Input::Tss1},
                                {*this, Input::Ieee1394},
                                {*this, Input::Playback}}};
};

} // namespace sim
