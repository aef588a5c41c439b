// One transport demultiplexer core: the way of a packet.
#include <algorithm>
#include <cstring>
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

/// Takes the first `count` packets off a burst.
void advance(PacketBurst &burst, size_t count = 1)
{
    burst.data += count * TS_PACKET_SIZE;
    if (burst.pids)
        burst.pids += count;
    if (burst.runs)
        burst.runs += count;
    burst.slots = nullptr; // they count from the first packet
    burst.first_arrival += Time(count) * burst.spacing;
    burst.count -= count;
}

} // namespace

inline void XpCore::feed_decoders(const uint8_t *data, size_t count, Time first_arrival,
                                  Time spacing)
{
    if (state_.unload_config & HOLD_DECODERS)
        return;
    const uint16_t pid = TsPacket(data).pid();
    for (unsigned i = 0; i < DECODER_COUNT; ++i) {
        PacketSink *const decoder = decoders_[i];
        if (pid != state_.paths[i].pid || !decoder)
            continue;
        // The core's descrambler is not modelled and gets no keys here: a packet still scrambled
        // never reaches a decoder. The others go in runs.
        size_t from = 0;
        for (size_t n = 0; n < count; ++n) {
            if (!TsPacket(data + n * TS_PACKET_SIZE).scrambled())
                continue;
            if (n > from)
                decoder->receive({data + from * TS_PACKET_SIZE, n - from,
                                  first_arrival + Time(from) * spacing, spacing});
            from = n + 1;
        }
        if (count > from)
            decoder->receive({data + from * TS_PACKET_SIZE, count - from,
                              first_arrival + Time(from) * spacing, spacing});
    }
}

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
    // A packet on its own, the way of the playback input.
    if (burst.count == 1 && !(paced && burst.spacing > 0))
        return take_packet(TsPacket(burst.data), burst.first_arrival);
    ++burst_number_;
    const bool named = burst.well_formed && burst.pids && (burst.runs || burst.slots);
    for (size_t at = 0; at < burst.count;) {
        if (paced && burst.spacing > 0) {
            PacketBurst rest = burst;
            advance(rest, at);
            backlog_bytes_.assign(rest.data, rest.data + rest.count * TS_PACKET_SIZE);
            backlog_ = rest;
            backlog_.data = backlog_bytes_.data();
            backlog_.pids = nullptr;
            backlog_.runs = nullptr;
            backlog_.slots = nullptr;
            backlog_due_.schedule_in(rest.spacing);
            return;
        }
        if (named && !paced) {
            at = take_named(burst, at);
            paced = crowded_;
            continue;
        }
        // The packets before the next one that a channel, a decoder path or the clock wants only
        // keep the lock, when the burst vouches for their sync bytes and error bits: all of them
        // together do what the first does. (The stream is larger than the caches: the headers are
        // asked for a few packets ahead.)
        size_t passed = at;
        if (burst.well_formed && burst.pids) {
            while (passed < burst.count && !wants(burst.pids[passed]))
                passed +=
                    burst.runs ? std::min<size_t>(burst.runs[passed], burst.count - passed) : 1;
        } else if (burst.well_formed) {
            while (passed < burst.count &&
                   !wants(TsPacket(burst.data + passed * TS_PACKET_SIZE).pid())) {
                if (passed + PREFETCH_AHEAD < burst.count)
                    __builtin_prefetch(burst.data + (passed + PREFETCH_AHEAD) * TS_PACKET_SIZE);
                ++passed;
            }
        }
        if (passed > at) {
            synchronise(TsPacket(burst.data + at * TS_PACKET_SIZE));
            at = passed;
        } else {
            at += take_run(burst, at);
        }
        paced = crowded_;
    }
}

/// How many packets from packet `at` of the burst on have its PID, a sync byte and no error bit,
/// read from their headers.
size_t XpCore::run_length(const PacketBurst &burst, size_t at)
{
    const uint8_t *const first = burst.data + at * TS_PACKET_SIZE;
    const uint16_t pid = TsPacket(first).pid();
    size_t length = 1;
    while (at + length < burst.count) {
        const TsPacket packet(first + length * TS_PACKET_SIZE);
        if (!packet.has_sync_byte() || packet.has_error() || packet.pid() != pid)
            break;
        ++length;
    }
    return length;
}

/// Where the channel puts the packets it takes: whole into one queue (`queue`), nowhere, or
/// somewhere that needs them one by one.
XpCore::Route XpCore::route_of(unsigned number, unsigned &queue) const
{
    const XpChannel &channel = channels_[number];
    if (channel.state != XpChannel::State::Running)
        return Route::Nowhere;
    if (channel.queue_enabled()) {
        queue = number;
        return channel.unload_type() < FIRST_SECTION_UNLOAD_TYPE ? Route::Queue : Route::OneByOne;
    }
    if (channel.unload_type() != RECORD_UNLOAD_TYPE)
        return Route::Nowhere;
    const uint32_t index = channel.record_queues();
    if (index == BOTH_RECORD_QUEUES)
        return Route::OneByOne;
    if (index >= RECORD_QUEUE_COUNT)
        return Route::Nowhere;
    const int record = recording_queue(state_.record_queues[index]);
    if (record < 0)
        return Route::Nowhere;
    queue = static_cast<unsigned>(record);
    return Route::RecordQueue;
}

XpCore::Target &XpCore::new_target(uint16_t pid)
{
    if (target_count_ == targets_.size())
        forget_targets();
    Target &target = targets_[target_count_++];
    target_of_pid_[pid] = static_cast<uint8_t>(target_count_);
    target = {pid};
    const uint32_t channels = channels_of_pid_[pid];
    if (channels & (channels - 1))
        target.route = Route::OneByOne;
    else if (channels)
        target.route = route_of(static_cast<unsigned>(std::countl_zero(channels)), target.queue);
    if (target.route == Route::Queue || target.route == Route::RecordQueue) {
        const XpChannel &channel = channels_[target.queue];
        target.memory = queue_memory(channel);
        // store() reports a queue that is not in memory, packet by packet.
        if (!target.memory)
            target.route = Route::OneByOne;
        target.start = channel.start();
        target.size = channel.size();
        target.limit = channel.read_limit();
        // Every write to a queue raises its event.
        if (target.route == Route::RecordQueue)
            target.threshold = channel.unload_parameter() * THRESHOLD_UNIT;
    }
    target.decoded = number_ == 0 && (pid == state_.pcr_pid || pid == state_.paths[0].pid ||
                                      pid == state_.paths[1].pid);
    if (target.decoded) {
        target.clock = pid == state_.pcr_pid;
        for (unsigned i = 0; i < DECODER_COUNT; ++i) {
            if (!(state_.unload_config & HOLD_DECODERS) && pid == state_.paths[i].pid)
                target.decoders[i] = decoders_[i];
        }
    }
    target.plain =
        (target.route == Route::Queue || target.route == Route::RecordQueue) && !target.decoded;
    target.channel = &channels_[target.queue];
    return target;
}

void XpCore::forget_targets()
{
    for (size_t i = 0; i < target_count_; ++i)
        target_of_pid_[targets_[i].pid] = 0;
    target_count_ = 0;
}

/// Takes packets of one PID from packet `at` of the burst on as take_packet() takes them one
/// after the other; returns how many it took (at least one). They go together as far as they do
/// the same: up to the next PCR the clock takes, and up to the packet that crowds or fills a
/// queue.
size_t XpCore::take_run(const PacketBurst &burst, size_t at)
{
    const TsPacket first(burst.data + at * TS_PACKET_SIZE);
    if (!first.has_sync_byte() || first.has_error() || crowded_) {
        take_packet(first, burst.first_arrival + Time(at) * burst.spacing);
        return 1;
    }
    const size_t count = burst.count - at == 1 ? 1
                         : burst.well_formed && burst.runs
                             ? std::min<size_t>(burst.runs[at], burst.count - at)
                             : run_length(burst, at);
    keep_lock();
    const uint16_t pid = first.pid();
    return wants(pid) ? take_wanted(burst, at, count, target_of(pid)) : count;
}

/// Takes the packets of a burst that names their PIDs and runs from packet `at` on as take_run()
/// takes them, until a queue is crowded; returns where it stopped. Every packet has the sync byte
/// and no error bit, so they all do to the lock what the first does.
size_t XpCore::take_named(const PacketBurst &burst, size_t at)
{
    keep_lock();
    if (burst.slots)
        return take_slots(burst, at);
    while (at < burst.count && !crowded_) {
        const uint16_t pid = burst.pids[at];
        const size_t run = std::min<size_t>(burst.runs[at], burst.count - at);
        // A PID with a target is wanted.
        const uint8_t known = target_of_pid_[pid];
        Target *const target = known        ? &targets_[known - 1]
                               : wants(pid) ? &new_target(pid)
                                            : nullptr;
        at += target ? take_wanted(burst, at, run, *target) : run;
    }
    return at;
}

/// take_named() for a burst that lists the packets that may be other than null packets: the null
/// packets between them are passed without a look, as their runs would be.
size_t XpCore::take_slots(const PacketBurst &burst, size_t at)
{
    const uint32_t *const slots = burst.slots;
    const size_t slot_count = burst.slot_count;
    const uint16_t *const pids = burst.pids;
    size_t next = at == 0 ? 0 : size_t(std::lower_bound(slots, slots + slot_count, at) - slots);
    while (next < slot_count) {
        const size_t first = slots[next];
        const uint16_t pid = pids[first];
        const uint8_t known = target_of_pid_[pid];
        Target *const target = known        ? &targets_[known - 1]
                               : wants(pid) ? &new_target(pid)
                                            : nullptr;
        // A packet that nothing wants has kept the lock (so have null packets, which nothing
        // wants); the wanted packets of its PID that follow one are listed after it.
        if (!target) {
            ++next;
            continue;
        }
        size_t run = 1;
        while (next + run < slot_count && slots[next + run] == first + run &&
               pids[first + run] == pid)
            ++run;
        if (run == 1 && target->plain &&
            write_plainly(*target, burst.data + first * TS_PACKET_SIZE)) {
            ++next;
            continue;
        }
        const size_t taken = take_wanted(burst, first, run, *target);
        next += taken;
        if (crowded_)
            return first + taken;
    }
    return burst.count;
}

/// What take_wanted() does with one packet for a plain target where the packet neither wraps its
/// queue nor leaves it crowded, and the queue is where the target left it; false, having done
/// nothing, for any other.
[[gnu::always_inline]] inline bool XpCore::write_plainly(Target &target, const uint8_t *packet)
{
    XpChannel &queue = *target.channel;
    const uint32_t position = queue.position;
    const uint32_t offset = position - target.start;
    const uint32_t limit = target.limit, size = target.size;
    const uint32_t room = limit - position - 1 + (limit <= position ? size : 0);
    if (position != target.written || size - offset <= TS_PACKET_SIZE || room < TS_PACKET_SIZE ||
        room - TS_PACKET_SIZE < size / 2)
        return false;
    std::memcpy(target.memory + offset, packet, TS_PACKET_SIZE);
    const uint32_t end = offset + TS_PACKET_SIZE;
    if (end >= target.mark) {
        target.mark += target.threshold;
        if (target.raised != burst_number_) {
            raise_channel(target.queue, DATA_WRITTEN);
            target.raised = burst_number_;
        }
    }
    queue.position = target.start + end;
    target.written = queue.position;
    return true;
}

/// take_run() for the `count` packets from packet `at` on, all of the target's PID, with the sync
/// byte and no error bit, once they have kept the lock and while no queue is crowded.
[[gnu::always_inline]] inline size_t XpCore::take_wanted(const PacketBurst &burst, size_t at,
                                                         size_t count, Target &target)
{
    const uint8_t *const data = burst.data + at * TS_PACKET_SIZE;
    if (target.route == Route::OneByOne) {
        take_packet(TsPacket(data), burst.first_arrival + Time(at) * burst.spacing);
        return 1;
    }
    uint32_t room = 0;
    if (target.route != Route::Nowhere) {
        const uint32_t position = channels_[target.queue].position;
        room = target.limit - position - 1 + (target.limit <= position ? target.size : 0);
        // What store() does to a packet that does not fit is for take_packet().
        if (room < TS_PACKET_SIZE) {
            take_packet(TsPacket(data), burst.first_arrival + Time(at) * burst.spacing);
            return 1;
        }
        // The packet that leaves the queue more than half full is the last.
        if (count > 1) {
            const uint32_t half = target.size / 2;
            const size_t fitting = (room > half ? (room - half) / TS_PACKET_SIZE : 0) + 1;
            count = std::min({count, fitting, size_t(room / TS_PACKET_SIZE)});
        }
    }
    if (target.decoded)
        count = take_decoded(target, data, count, burst.first_arrival + Time(at) * burst.spacing,
                             burst.spacing, burst.unscrambled);
    if (target.route != Route::Nowhere)
        write_queue(target, data, count, room);
    return count;
}

/// What core 0's clock and decoder paths do with `count` packets of the target's PID, the first
/// arriving at `first_arrival`: returns how many of them go together, up to the next PCR the clock
/// takes.
[[gnu::always_inline]] inline size_t XpCore::take_decoded(const Target &target, const uint8_t *data,
                                                          size_t count, Time first_arrival,
                                                          Time spacing, bool unscrambled)
{
    if (target.clock) {
        const TsPacket first(data);
        capture_pcr(first, first_arrival);
        if (state_.input_config & PCR_ENABLE) {
            for (size_t i = 1; i < count; ++i) {
                if (TsPacket(data + i * TS_PACKET_SIZE).has_pcr()) {
                    count = i;
                    break;
                }
            }
        }
    }
    // A packet alone, as a padded channel's mostly come, is scrambled or not.
    if (!unscrambled && (count > 1 || TsPacket(data).scrambled())) {
        feed_decoders(data, count, first_arrival, spacing);
        return count;
    }
    // As feed_decoders() does with packets none of which is scrambled.
    for (PacketSink *const decoder : target.decoders) {
        if (decoder)
            decoder->receive({data, count, first_arrival, spacing});
    }
    return count;
}

/// Writes `count` packets into the target's queue, which has `room` for them, as store() and
/// XpChannel::write() would, a packet at a time, and raises the queue's event as unload() or
/// record() would.
inline void XpCore::write_queue(Target &target, const uint8_t *data, size_t count, uint32_t room)
{
    XpChannel &queue = channels_[target.queue];
    uint32_t offset = queue.position - target.start;
    // A record queue's event comes where a packet ends on or just past a multiple of its
    // threshold; `mark` is the first such multiple past the offset.
    if (queue.position != target.written)
        target.mark = target.threshold ? (offset / target.threshold + 1) * target.threshold : 0;
    const uint32_t size = target.size;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *packet = data + i * TS_PACKET_SIZE;
        bool passed = true; // the queue's start is a multiple of every threshold
        if (size - offset > TS_PACKET_SIZE) {
            std::memcpy(target.memory + offset, packet, TS_PACKET_SIZE);
            offset += TS_PACKET_SIZE;
            passed = offset >= target.mark;
            if (passed)
                target.mark += target.threshold;
        } else {
            const uint32_t first_part = size - offset;
            std::memcpy(target.memory + offset, packet, first_part);
            std::memcpy(target.memory, packet + first_part, TS_PACKET_SIZE - first_part);
            offset = TS_PACKET_SIZE - first_part;
            target.mark = target.threshold;
        }
        if (passed && target.raised != burst_number_) {
            raise_channel(target.queue, DATA_WRITTEN);
            target.raised = burst_number_;
        }
    }
    queue.position = target.start + offset;
    target.written = queue.position;
    crowded_ = room - uint32_t(count * TS_PACKET_SIZE) < size / 2;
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
        feed_decoders(packet.bytes().data(), 1, arrival, 0);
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

inline void XpCore::capture_pcr(TsPacket packet, Time arrival)
{
    if ((state_.input_config & PCR_ENABLE) && packet.has_pcr())
        take_pcr(packet, arrival);
}

void XpCore::take_pcr(TsPacket packet, Time arrival)
{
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

size_t XpCore::ready_count(const uint8_t *packets, size_t count) const
{
    if (stuck_ || (state_.unload_config & HOLD_DECODERS))
        return count;
    // How many more packets each path's decoder takes for sure. It judges by its room alone, so
    // one question for the whole row gives what it would say at its first packet; the row's
    // packets are looked at only once one would take fewer than the row, and the paths after it
    // are asked at their first packet.
    size_t sure[DECODER_COUNT];
    bool asked[DECODER_COUNT] = {};
    bool whole_row = true;
    for (unsigned i = 0; i < DECODER_COUNT && whole_row; ++i) {
        if (!decoders_[i])
            continue;
        sure[i] = decoders_[i]->ready_count(packets, count);
        asked[i] = true;
        whole_row = sure[i] >= count;
    }
    if (whole_row)
        return count;
    for (size_t n = 0; n < count; ++n) {
        const uint8_t *const bytes = packets + n * TS_PACKET_SIZE;
        const TsPacket packet(bytes);
        if (!packet.has_sync_byte())
            continue;
        for (unsigned i = 0; i < DECODER_COUNT; ++i) {
            if (packet.pid() != state_.paths[i].pid || !decoders_[i])
                continue;
            if (!asked[i]) {
                sure[i] = decoders_[i]->ready_count(bytes, count - n);
                asked[i] = true;
            }
            if (sure[i] == 0)
                return n;
            --sure[i];
        }
    }
    return count;
}

/// `count` packets of one PID, the first arriving at `first_arrival`.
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

int XpCore::recording_queue(uint32_t word) const
{
    const unsigned number = record_queue_channel(word);
    const XpChannel &queue = channels_[number];
    // The register outlives a recording, and its channel may be receiving sections by now.
    if (!record_queue_in_use(word) || queue.state != XpChannel::State::Running ||
        !queue.queue_enabled() || queue.unload_type() >= FIRST_SECTION_UNLOAD_TYPE)
        return -1;
    return static_cast<int>(number);
}

void XpCore::record(unsigned index, TsPacket packet)
{
    const int record = recording_queue(state_.record_queues[index]);
    if (record < 0)
        return;
    const auto number = static_cast<unsigned>(record);
    if (!store(number, {packet.bytes()}))
        return;
    const XpChannel &queue = channels_[number];

    // Counted from the queue's start, so that wrapping passes a threshold too.
    const uint32_t threshold = queue.unload_parameter() * THRESHOLD_UNIT;
    if (threshold == 0 || (queue.position - queue.start()) % threshold < TS_PACKET_SIZE)
        raise_channel(number, DATA_WRITTEN);
}

uint8_t *XpCore::queue_memory(const XpChannel &channel) const
{
    const bool sound = channel.in_queue(channel.position) && channel.in_queue(channel.read_limit());
    return sound ? memory_(state_.window | channel.start(), channel.size()) : nullptr;
}

/// Writes all of the pieces into the channel's queue, or none.
bool XpCore::store(unsigned number, std::initializer_list<Bytes> pieces)
{
    XpChannel &channel = channels_[number];
    uint8_t *memory = queue_memory(channel);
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
