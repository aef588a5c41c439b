// One transport demultiplexer core; xp.h says how it behaves.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

#include "platform/chip/xp/xp_channel.h"
#include "platform/chip/xp/xp_filter_bank.h"
#include "platform/chip/xp/xp_system_clock.h"
#include "platform/chip_regs/xp.h"
#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/core/ts_port.h"

namespace sim
{

/// xp_core.cpp has the registers and the interrupts, xp_core_packets.cpp the way of a packet.
class XpCore : DcrDevice
{
public:
    enum class Input { Tss0, Tss1, Ieee1394, Playback };
    enum class Decoder { Video, Audio };

    /// The bytes behind a range of bus addresses; null when the range is not all memory.
    using Memory = std::function<uint8_t *(uint32_t address, uint32_t size)>;
    /// Called with the interrupt output after every event and every change of status or mask.
    using InterruptOutput = std::function<void(bool asserted)>;

    XpCore(Clock &clock, Bus &bus, unsigned number, uint32_t dcr_base, Memory memory,
           InterruptOutput interrupt);

    Input selected_input() const
    {
        const uint32_t low = state_.input_select >> 1 & 3;
        return static_cast<Input>(low ? low : state_.input_select >> 9 & 3);
    }
    void receive(const PacketBurst &burst)
    {
        // The usual burst of an idle core: runs of PIDs that nothing wants (a padded stream's
        // packets and null packets), and nothing held back. Of the core's state it touches only
        // the lock, which its first packet keeps.
        if (burst.well_formed && burst.pids && (burst.runs || burst.slots) && burst.count > 0 &&
            !crowded_ && backlog_.count == 0) {
            if (!syncing() && one_run(burst))
                return;
            if (syncing() && !wants_any(burst)) {
                keep_lock();
                return;
            }
        }
        take_burst(burst);
    }
    /// Whether a burst of `pid` alone (PacketSink::promise_to_ignore) would change nothing here
    /// now: it would only keep a lock that is kept already.
    bool ignores_run(uint16_t pid) const
    {
        return !crowded_ && backlog_.count == 0 && !backlog_due_.scheduled() &&
               !filter_change_done_.scheduled() &&
               (!syncing() || (!wants(pid) && state_.in_sync && state_.missed_syncs == 0));
    }
    /// While `watched` is set, `watch_changes`'s call comes before a register write (true) or a
    /// burst taken further than the lock (false) changes anything.
    void watch_changes(std::function<void(const XpCore &core, bool registers)> watch)
    {
        watch_ = std::move(watch);
    }
    void set_watched(bool watched) { watched_ = watched; }

    /// False while the packet is for a decoder path whose decoder has no room for it.
    bool ready_for(const uint8_t *packet) const;
    /// How many of `count` consecutive packets it takes one after another, each ready for in its
    /// turn (PacketSink::ready_count).
    size_t ready_count(const uint8_t *packets, size_t count) const;

    /// Latches events in the interrupt status.
    void raise(uint32_t events);

    void connect(Decoder decoder, PacketSink &sink);
    void stick_in_reset() { stuck_ = true; }

    /// The core's system time clock, which its clock recovery steers.
    XpSystemClock::Reading system_clock(Time when) const { return stc_.at(when); }

private:
    static constexpr unsigned CHANNEL_COUNT = 32;
    static constexpr unsigned RECORD_QUEUE_COUNT = 2;
    static constexpr unsigned DECODER_COUNT = 2;
    static constexpr unsigned KEY_WORD_COUNT = 9 * 8;

    using Bytes = std::span<const uint8_t>;

    struct DecoderPath {
        uint32_t pid_word = TsPacket::NULL_PID;
        uint16_t pid = TsPacket::NULL_PID; ///< the one in effect
    };

    /// What a reset clears, besides the channels and the clock.
    struct State {
        uint32_t input_config = 0;
        uint32_t control = 0;
        uint32_t input_select = 0;
        uint32_t unload_config = 0;
        uint32_t window = 0;
        uint32_t status = 0;
        uint32_t mask = 0;
        uint32_t frontend_status = 0;
        uint32_t frontend_mask = 0;
        uint32_t channel_event_mask = 0;
        uint32_t channel_interrupts = 0;
        uint32_t filter_changes = 0;
        uint32_t pcr_pid = TsPacket::NULL_PID;
        bool load_next_pcr = true;
        bool in_sync = false;
        unsigned missed_syncs = 0;
        std::array<uint32_t, RECORD_QUEUE_COUNT> record_queues{};
        std::array<DecoderPath, DECODER_COUNT> paths{};
        std::array<uint32_t, KEY_WORD_COUNT> keys{};
        std::map<uint32_t, uint32_t> kept; ///< the registers that nothing depends on
        XpFilterBank filters;
    };

    // Registers.
    uint32_t dcr_read(uint32_t number) override;
    void dcr_write(uint32_t number, uint32_t value) override;
    uint32_t *storage_of(uint32_t reg);
    uint32_t read_register(uint32_t reg);
    void write_register(uint32_t reg, uint32_t value);
    bool write_channel_register(uint32_t reg, uint32_t value);
    void reset();
    void set_pid(unsigned number, uint32_t word);
    void set_word_b(unsigned number, uint32_t word);
    void set_path_pid(Decoder decoder, uint32_t word);
    void set_record_queue(unsigned index, uint32_t word);
    void stop(unsigned number, XpChannel::State why);
    void request_filter_change(unsigned number);

    // Interrupts.
    uint32_t pending_channels() const;
    void raise_channel(unsigned number, uint32_t events);
    void raise_frontend(uint32_t events);

    // Packets.
    bool syncing() const { return state_.control & XP_CONTROL_SYNC_ENABLE; }
    /// Whether a packet of the PID may go further than the lock: to a channel, a decoder or the
    /// clock. Null packets never do, whatever PID a path or a channel was given.
    bool wants(uint16_t pid) const
    {
        if (pid == TsPacket::NULL_PID)
            return false;
        if (channels_of_pid_[pid] != 0)
            return true;
        if (number_ != 0)
            return false;
        static_assert(DECODER_COUNT == 2);
        return pid == state_.pcr_pid || pid == state_.paths[0].pid || pid == state_.paths[1].pid;
    }
    /// Whether all packets of a burst that names their PIDs, and their runs or its slots, have one
    /// PID.
    static bool one_run(const PacketBurst &burst)
    {
        if (burst.runs)
            return burst.runs[0] >= burst.count;
        const uint16_t pid = burst.pids[0];
        if (burst.slot_count < burst.count && pid != TsPacket::NULL_PID)
            return false;
        for (size_t next = 0; next < burst.slot_count; ++next) {
            if (burst.pids[burst.slots[next]] != pid)
                return false;
        }
        return true;
    }
    /// Whether a packet of any of the runs of a burst that names them may go further than the lock.
    bool wants_any(const PacketBurst &burst) const
    {
        if (burst.slots) {
            for (size_t next = 0; next < burst.slot_count; ++next) {
                if (wants(burst.pids[burst.slots[next]]))
                    return true;
            }
            return false;
        }
        for (size_t at = 0; at < burst.count; at += burst.runs[at]) {
            if (wants(burst.pids[at]))
                return true;
        }
        return false;
    }
    /// What a packet with the sync byte does to the lock.
    void keep_lock()
    {
        state_.missed_syncs = 0;
        if (!state_.in_sync)
            lock();
    }
    void lock();
    void take_burst(const PacketBurst &burst);
    void take_backlog_packet();
    enum class Route { Nowhere, Queue, RecordQueue, OneByOne };
    static size_t run_length(const PacketBurst &burst, size_t at);
    Route route_of(unsigned number, unsigned &queue) const;
    /// What the packets of a PID do besides keeping the lock and reaching core 0's decoder paths
    /// and clock, as far as take_run() needs it. Worked out when first needed; a register write
    /// or a stop forgets it.
    struct Target {
        uint16_t pid;
        Route route = Route::Nowhere;
        unsigned queue = 0; ///< the channel whose queue takes the packets
        uint8_t *memory = nullptr;
        uint32_t start = 0, size = 0, limit = 0;
        /// Of a record queue's event, a multiple of 256 bytes; 0 where every write raises it.
        uint32_t threshold = 0;
        uint32_t mark = 0;             ///< where the event comes next, from the queue's start
        uint32_t written = UINT32_MAX; ///< the queue's position after the target's last write
        uint64_t raised = 0;  ///< the burst in which the queue's DATA_WRITTEN was raised last
        bool decoded = false; ///< the PID of core 0's clock or one of its decoder paths
        bool clock = false;   ///< that of core 0's clock
        /// The decoders of the paths that take its packets, by path (none while the paths'
        /// output is held).
        std::array<PacketSink *, DECODER_COUNT> decoders{};
        /// Its packets only go into a queue in memory, and `channel` is the queue's.
        bool plain = false;
        XpChannel *channel = nullptr;
    };
    Target &target_of(uint16_t pid)
    {
        const uint8_t known = target_of_pid_[pid];
        return known ? targets_[known - 1] : new_target(pid);
    }
    Target &new_target(uint16_t pid);
    void forget_targets();
    size_t take_run(const PacketBurst &burst, size_t at);
    size_t take_named(const PacketBurst &burst, size_t at);
    size_t take_slots(const PacketBurst &burst, size_t at);
    size_t take_wanted(const PacketBurst &burst, size_t at, size_t count, Target &target);
    bool write_plainly(Target &target, const uint8_t *packet);
    size_t take_decoded(const Target &target, const uint8_t *data, size_t count, Time first_arrival,
                        Time spacing, bool unscrambled);
    void write_queue(Target &target, const uint8_t *data, size_t count, uint32_t room);
    void take_packet(TsPacket packet, Time arrival);
    bool synchronise(TsPacket packet);
    void capture_pcr(TsPacket packet, Time arrival);
    void take_pcr(TsPacket packet, Time arrival);
    void feed_decoders(const uint8_t *data, size_t count, Time first_arrival, Time spacing);
    void unload(unsigned number, TsPacket packet);
    void unload_section(unsigned number, Bytes section);
    /// The channel whose queue the record queue register `word` fills now, -1 where none.
    int recording_queue(uint32_t word) const;
    void record(unsigned index, TsPacket packet);
    uint8_t *queue_memory(const XpChannel &channel) const;
    bool store(unsigned number, std::initializer_list<Bytes> pieces);

    Clock &clock_;
    Bus &bus_;
    const unsigned number_;
    const uint32_t dcr_base_;
    const Memory memory_;
    const InterruptOutput interrupt_;
    std::array<PacketSink *, DECODER_COUNT> decoders_{};
    bool stuck_ = false;
    uint32_t address_ = 0;

    State state_;
    XpSystemClock stc_;
    std::array<XpChannel, CHANNEL_COUNT> channels_;
    std::array<uint32_t, TsPacket::PID_COUNT> channels_of_pid_{}; ///< one bit for each channel
    Event filter_change_done_;

    // A burst is a shortcut of the simulation and must not overflow a queue that the driver would
    // have kept up with: while one is more than half full, packets are taken at their own pace.
    bool crowded_ = false;
    PacketBurst backlog_{};
    std::vector<uint8_t> backlog_bytes_;
    Event backlog_due_;

    std::array<Target, 4> targets_{};
    size_t target_count_ = 0;
    uint64_t burst_number_ = 0;                                ///< of the burst under way
    std::array<uint8_t, TsPacket::PID_COUNT> target_of_pid_{}; ///< 1 + its index in targets_, or 0

    std::function<void(const XpCore &core, bool registers)> watch_;
    bool watched_ = false;
};

} // namespace sim
