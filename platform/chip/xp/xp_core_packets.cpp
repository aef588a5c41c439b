// One transport demultiplexer core: the way of a packet.
#include <algorithm>
#include <utility>

#include "platform/chip/xp/section_check.h"
#include "platform/chip/xp/xp_bits.h"
#include "platform/chip/xp/xp_core.h"

namespace sim
{

using namespace xp_bits;

namespace
{

constexpr uint32_t RECORD_UNLOAD_TYPE = 5;
constexpr uint32_t FIRST_SECTION_UNLOAD_TYPE = 8;
constexpr uint32_t BOTH_RECORD_QUEUES = 3;
constexpr uint32_t THRESHOLD_UNIT = 256;
constexpr size_t RECORD_ALIGNMENT = 4;
constexpr uint8_t FILLER[RECORD_ALIGNMENT] = {0xFF, 0xFF, 0xFF, 0xFF};
constexpr size_t PREFETCH_AHEAD = 6; ///< packets

/// Takes the first packet off a burst.
void advance(PacketBurst &burst)
{
    burst.data += TS_PACKET_SIZE;
    if (burst.pids)
        ++burst.pids;
    if (burst.runs)
        ++burst.runs;
    burst.first_arrival += burst.spacing;
    --burst.count;
}

} // namespace

void XpCore::take_burst(const PacketBurst &burst)
{
    if (watched_)
        watch_(*this, false);
    // Taken before the backlog: what crowded a queue late in the last burst has had no time to go.
    bool paced = std::exchange(crowded_, false);
    while (backlog_.count > 0)
        take_backlog_packet();
    if (!(state_.control & SYNC_ENABLE))
        return;
    for (PacketBurst rest = burst; rest.count > 0;) {
        if (paced && rest.spacing > 0) {
            backlog_bytes_.assign(rest.data, rest.data + rest.count * TS_PACKET_SIZE);
            backlog_ = rest;
            backlog_.data = backlog_bytes_.data();
            backlog_.pids = nullptr;
            backlog_.runs = nullptr;
            backlog_due_.schedule_in(rest.spacing);
            return;
        }
        // The packets before the next one that a channel, a decoder path or the clock wants only
        // keep the lock, when the burst vouches for their sync bytes and error bits: all of them
        // together do what the first does. (The stream is larger than the caches: the headers are
        // asked for a few packets ahead.)
        size_t passed = 0;
        if (rest.pids) {
            while (burst.well_formed && passed < rest.count && !wants(rest.pids[passed]))
                passed += rest.runs ? std::min<size_t>(rest.runs[passed], rest.count - passed) : 1;
        } else {
            while (burst.well_formed && passed < rest.count &&
                   !wants(TsPacket(rest.data + passed * TS_PACKET_SIZE).pid())) {
                if (passed + PREFETCH_AHEAD < rest.count)
                    __builtin_prefetch(rest.data + (passed + PREFETCH_AHEAD) * TS_PACKET_SIZE);
                ++passed;
            }
        }
        if (passed > 0) {
            synchronise(TsPacket(rest.data));
            rest.data += passed * TS_PACKET_SIZE;
            if (rest.pids)
                rest.pids += passed;
            if (rest.runs)
                rest.runs += passed;
            rest.first_arrival += Time(passed) * rest.spacing;
            rest.count -= passed;
            paced = crowded_;
            continue;
        }
        take_packet(TsPacket(rest.data), rest.first_arrival);
        paced = crowded_;
        advance(rest);
    }
}

void XpCore::take_backlog_packet()
{
    take_packet(TsPacket(backlog_.data), backlog_.first_arrival);
    advance(backlog_);
    if (backlog_.count > 0)
        backlog_due_.schedule_in(backlog_.spacing);
    else
        backlog_due_.cancel();
}

inline void XpCore::take_packet(TsPacket packet, Time arrival)
{
    if (!synchronise(packet))
        return;
    if (packet.has_error())
        return raise_frontend(HEADER_ERROR);
    const uint16_t pid = packet.pid();
    if (pid == TsPacket::NULL_PID)
        return;

    if (number_ == 0) {
        if (pid == state_.pcr_pid)
            capture_pcr(packet, arrival);
        feed_decoders(packet, arrival);
    }
    const uint32_t channels = channels_of_pid_[pid];
    if (channels & (channels - 1))
        raise_frontend(MULTIPLE_MATCHES);
    for_each_channel(channels, [&](unsigned number) { unload(number, packet); });
}

void XpCore::lock()
{
    state_.in_sync = true;
    raise_frontend(SYNC_LOCKED);
}

/// Follows the lock; false for a packet without the sync byte.
inline bool XpCore::synchronise(TsPacket packet)
{
    if (packet.has_sync_byte()) {
        keep_lock();
        return true;
    }
    raise_frontend(MISSING_SYNC);
    const unsigned tolerated = state_.input_config >> SYNC_DROP_SHIFT & SYNC_DROP_MASK;
    if (state_.in_sync && ++state_.missed_syncs > tolerated) {
        state_.in_sync = false;
        raise_frontend(SYNC_LOST);
    }
    return false;
}

void XpCore::capture_pcr(TsPacket packet, Time arrival)
{
    if (!(state_.input_config & PCR_ENABLE) || !packet.has_pcr())
        return;
    const bool load = std::exchange(state_.load_next_pcr, false) || packet.marks_discontinuity();
    stc_.capture(arrival, packet.pcr_base(), packet.pcr_extension(), load);
    if (load)
        raise_frontend(FIRST_PCR);
    raise(PCR_ARRIVED | (load ? STC_LOADED : 0));
}

bool XpCore::ready_for(const uint8_t *bytes) const
{
    const TsPacket packet(bytes);
    if (stuck_ || !packet.has_sync_byte() || (state_.unload_config & HOLD_DECODERS))
        return true;
    for (unsigned i = 0; i < DECODER_COUNT; ++i) {
        if (packet.pid() == state_.paths[i].pid && decoders_[i] && !decoders_[i]->ready_for(bytes))
            return false;
    }
    return true;
}

inline void XpCore::feed_decoders(TsPacket packet, Time arrival)
{
    // The core's descrambler is not modelled and gets no keys here: a packet still scrambled
    // never reaches a decoder.
    if (packet.scrambled())
        return;
    for (unsigned i = 0; i < DECODER_COUNT; ++i) {
        if (packet.pid() == state_.paths[i].pid && decoders_[i] &&
            !(state_.unload_config & HOLD_DECODERS))
            decoders_[i]->receive({packet.bytes().data(), 1, arrival, 0});
    }
}

void XpCore::unload(unsigned number, TsPacket packet)
{
    XpChannel &channel = channels_[number];
    if (channel.state != XpChannel::State::Running)
        return;

    if (!channel.queue_enabled()) {
        if (channel.unload_type() != RECORD_UNLOAD_TYPE)
            return;
        for (unsigned index = 0; index < RECORD_QUEUE_COUNT; ++index) {
            if (channel.record_queues() == index || channel.record_queues() == BOTH_RECORD_QUEUES)
                record(index, packet);
        }
    } else if (channel.unload_type() < FIRST_SECTION_UNLOAD_TYPE) {
        if (store(number, {packet.bytes()}))
            raise_channel(number, DATA_WRITTEN);
    } else {
        if (!channel.sections.feed(packet))
            raise_frontend(STREAM_ERROR);
        // A stop at the read limit resets the assembler, which ends this loop.
        for (Bytes section; !(section = channel.sections.next()).empty();)
            unload_section(number, section);
    }
}

void XpCore::unload_section(unsigned number, Bytes section)
{
    const uint32_t matches = state_.filters.match(channels_[number].first_block(), section);
    if (matches == 0)
        return;
    if (!section_is_intact(section))
        return raise_frontend(STREAM_ERROR);

    const uint8_t match_word[] = {
        static_cast<uint8_t>(matches >> 24), static_cast<uint8_t>(matches >> 16),
        static_cast<uint8_t>(matches >> 8), static_cast<uint8_t>(matches)};
    const Bytes head = state_.unload_config & MATCH_WORD_ENABLE ? match_word : Bytes();
    const size_t padding =
        state_.unload_config & SECTION_ALIGNMENT ? -section.size() % RECORD_ALIGNMENT : 0;
    if (store(number, {head, section, {FILLER, padding}}))
        raise_channel(number, DATA_WRITTEN);
}

void XpCore::record(unsigned index, TsPacket packet)
{
    const uint32_t word = state_.record_queues[index];
    const unsigned number = record_queue_channel(word);
    const XpChannel &queue = channels_[number];
    if (!record_queue_in_use(word) || queue.state != XpChannel::State::Running ||
        !queue.queue_enabled())
        return;
    // The register outlives a recording, and its channel may be receiving sections by now.
    if (queue.unload_type() >= FIRST_SECTION_UNLOAD_TYPE || !store(number, {packet.bytes()}))
        return;

    // Counted from the queue's start, so that wrapping passes a threshold too.
    const uint32_t threshold = queue.unload_parameter() * THRESHOLD_UNIT;
    if (threshold == 0 || (queue.position - queue.start()) % threshold < TS_PACKET_SIZE)
        raise_channel(number, DATA_WRITTEN);
}

/// Writes all of the pieces into the channel's queue, or none.
bool XpCore::store(unsigned number, std::initializer_list<Bytes> pieces)
{
    XpChannel &channel = channels_[number];
    const bool sound = channel.in_queue(channel.position) && channel.in_queue(channel.read_limit());
    uint8_t *memory = sound ? memory_(state_.window | channel.start(), channel.size()) : nullptr;
    if (!memory) {
        bus_.guest_error("XP%u: queue %u is not in memory, or its pointers are outside it", number_,
                         number);
        return false;
    }

    size_t size = 0;
    for (const Bytes piece : pieces)
        size += piece.size();
    const uint32_t room = channel.room();
    if (size > room) {
        stop(number, XpChannel::State::Full);
        raise_frontend(QUEUE_OVERFLOW);
        raise_channel(number, READ_LIMIT_REACHED);
        return false;
    }
    for (const Bytes piece : pieces)
        channel.write(memory, piece);
    crowded_ = crowded_ || room - size < channel.size() / 2;
    return true;
}

} // namespace sim
