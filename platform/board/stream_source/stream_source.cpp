// A player of transport streams.
#include "platform/board/stream_source/stream_source.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "platform/chip/xp/ts_packet.h"
#include "platform/core/format.h"

namespace sim
{

namespace
{

/// One packet's time at one bit per second.
constexpr Time PACKET_TIME_AT_1_BPS = TS_PACKET_SIZE * 8 * SECOND;
constexpr Time BURST_TIME = MILLISECOND;
constexpr uint8_t SYNC_BYTE = 0x47;
constexpr uint8_t ERROR_BIT = 0x80; ///< of a packet's second byte
/// A file is held in memory whole, and this is a 32-bit process.
constexpr uintmax_t MAX_FILE_BYTES = 1 << 30;
/// The most bursts held back before an event: how far one catching up may go.
constexpr size_t MAX_HELD = 100;
/// The live bursts sent before the output is asked again to ignore them, after it would not.
constexpr unsigned LIVE_ASK_EVERY = 64;
/// PID 0x1FFF, payload only; the rest of the packet is 0xFF.
constexpr std::array<uint8_t, TS_PACKET_SIZE> NULL_PACKET = [] {
    std::array<uint8_t, TS_PACKET_SIZE> packet{0x47, 0x1F, 0xFF, 0x10};
    std::fill(packet.begin() + 4, packet.end(), 0xFF);
    return packet;
}();
void write_null_packet(uint8_t *packet)
{
    std::memcpy(packet, NULL_PACKET.data(), TS_PACKET_SIZE);
}

/// For each of the `count` packets of `pids`, how many packets from it on to the end have its PID.
void count_runs(const uint16_t *pids, uint32_t *runs, size_t count)
{
    if (count == 0)
        return;
    uint32_t run = 1;
    uint16_t next = pids[count - 1];
    runs[count - 1] = 1;
    for (size_t i = count - 1; i-- > 0;) {
        const uint16_t pid = pids[i];
        run = pid == next ? run + 1 : 1;
        next = pid;
        runs[i] = run;
    }
}

std::vector<uint8_t> read_file(const std::filesystem::path &file)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        throw std::runtime_error(error.message());
    if (size > MAX_FILE_BYTES)
        throw std::runtime_error("the stream is larger than 1 GB");

    std::vector<uint8_t> bytes(size);
    std::ifstream input(file, std::ios::binary);
    if (!input.read(reinterpret_cast<char *>(bytes.data()), size))
        throw std::runtime_error("the stream cannot be read");
    return bytes;
}

} // namespace

StreamSource::StreamSource(Clock &clock, PacketSink &output)
    : clock_(clock), output_(output), burst_ended_(clock, [this] { send_burst(); })
{
}

StreamSource::~StreamSource()
{
    if (promised_)
        output_.withdraw(*this);
}

uint64_t StreamSource::packets_sent() const
{
    return holding_ ? caught_up(clock_.now() + 1).sent : packets_sent_;
}

void StreamSource::set_tap(std::function<void(const PacketBurst &)> tap)
{
    release();
    tap_ = std::move(tap);
}

void StreamSource::play(std::vector<uint8_t> stream, uint32_t bits_per_second, Repeat repeat)
{
    if (stream.empty())
        throw std::runtime_error("the stream is empty");
    start(std::make_shared<const std::vector<uint8_t>>(std::move(stream)), bits_per_second, repeat,
          false, 0);
}

void StreamSource::play_padded(std::shared_ptr<const std::vector<uint8_t>> stream,
                               uint32_t bits_per_second, uint32_t channel_bits_per_second)
{
    std::unique_ptr<LiveStream> live;
    if (stream && !stream->empty()) {
        if (bits_per_second == 0)
            throw std::runtime_error("the stream's bit rate is 0");
        const uint64_t packets = stream->size() / TS_PACKET_SIZE;
        live = std::make_unique<LoopedStream>(
            std::move(stream), static_cast<Time>(packets * PACKET_TIME_AT_1_BPS / bits_per_second));
    }
    play_live(std::move(live), channel_bits_per_second, clock_.now());
}

void StreamSource::play_live(std::unique_ptr<LiveStream> stream, uint32_t channel_bits_per_second,
                             Time epoch)
{
    if (channel_bits_per_second == 0)
        throw std::runtime_error("the channel's bit rate is 0");
    stop();
    stream_.reset();
    live_ = std::move(stream);
    // A padded burst's bytes are made afresh.
    burst_bytes_.clear();
    epoch_ = epoch;
    // Null packets are well-formed too.
    well_formed_ = !live_ || live_->well_formed();
    live_mode_ = true;
    live_padded_ = !live_ || live_->packets_per_period() * PACKET_TIME_AT_1_BPS <
                                 uint64_t{channel_bits_per_second} * uint64_t(live_->period());
    bits_per_second_ = channel_bits_per_second;
    spacing_ = live_padded_ ? PACKET_TIME_AT_1_BPS / channel_bits_per_second
                            : live_->period() / Time(live_->packets_per_period());
    if (live_padded_)
        time_full_bursts();
    live_holdable_ = live_padded_;
    if (live_ && live_padded_) {
        // A slot is taken by at most one packet where the packets are due further apart than
        // the slots, and than the last slot of a burst and the first of the next (due() is exact
        // for such a stream).
        const uint64_t count = live_->packets_per_period();
        const auto period = static_cast<uint64_t>(live_->period());
        const Time gap = full_burst_time_ + 1 - Time(full_burst_ - 1) * spacing_;
        live_holdable_ = count < (uint64_t{1} << 31) && period <= UINT64_MAX / count &&
                         Time(period / count) >= std::max(spacing_, gap);
    }
    next_live_ = live_ ? live_->first_due_from(clock_.now() - epoch_) : 0;
    remainder_ = 0;
    packets_sent_ = 0;
    schedule_live_burst();
}

void StreamSource::stop()
{
    release();
    burst_ended_.cancel();
    successor_.reset();
    live_.reset();
}

void StreamSource::start(std::shared_ptr<const std::vector<uint8_t>> stream,
                         uint32_t bits_per_second, Repeat repeat, bool padded,
                         uint32_t stream_share)
{
    if (const size_t rest = stream->size() % TS_PACKET_SIZE) {
        throw std::runtime_error(format(
            "the stream is truncated: its last packet has %zu of %zu bytes", rest, TS_PACKET_SIZE));
    }
    if (bits_per_second == 0 || (padded && !stream->empty() && stream_share == 0))
        throw std::runtime_error("the stream's bit rate is 0");

    release();
    successor_.reset();
    live_.reset();
    live_mode_ = false;
    stream_ = std::move(stream);
    // Null packets are well-formed too.
    well_formed_ = true;
    for (size_t at = 0; at < stream_->size() && well_formed_; at += TS_PACKET_SIZE)
        well_formed_ = (*stream_)[at] == SYNC_BYTE && !((*stream_)[at + 1] & ERROR_BIT);
    pids_.clear();
    runs_.clear();
    if (!padded) {
        pids_.reserve(stream_packets());
        for (size_t at = 0; at < stream_->size(); at += TS_PACKET_SIZE)
            pids_.push_back(TsPacket(&(*stream_)[at]).pid());
        runs_.resize(pids_.size());
        count_runs(pids_.data(), runs_.data(), pids_.size());
    }
    repeat_ = repeat;
    bits_per_second_ = bits_per_second;
    padded_ = padded;
    stream_share_ = stream_->empty() ? 0 : stream_share;
    share_sum_ = 0;
    spacing_ = PACKET_TIME_AT_1_BPS / bits_per_second;
    time_full_bursts();
    next_packet_ = 0;
    remainder_ = 0;
    packets_sent_ = 0;
    schedule_burst();
}

void StreamSource::play_file(const std::filesystem::path &file, uint32_t bits_per_second,
                             Repeat repeat)
{
    try {
        play(read_file(file), bits_per_second, repeat);
    } catch (const std::exception &error) {
        throw std::runtime_error(file.string() + ": " + error.what());
    }
}

void StreamSource::time_full_bursts()
{
    full_burst_ = std::max<size_t>(BURST_TIME / spacing_, 1);
    const int64_t scaled_time = full_burst_ * PACKET_TIME_AT_1_BPS;
    full_burst_time_ = scaled_time / bits_per_second_;
    full_burst_rest_ = scaled_time % bits_per_second_;
}

void StreamSource::schedule_channel_burst()
{
    burst_ended_.schedule_in(channel_burst_wait(burst_packets_, remainder_));
}

/// How long a burst of `packets` lasts; the fraction of a nanosecond is carried over in
/// `remainder`, so that the rate does not drift.
[[gnu::always_inline]] inline Time StreamSource::channel_burst_wait(size_t packets,
                                                                    int64_t &remainder) const
{
    if (packets == full_burst_) {
        Time wait = full_burst_time_;
        remainder += full_burst_rest_;
        if (remainder >= bits_per_second_) {
            remainder -= bits_per_second_;
            ++wait;
        }
        return wait;
    }
    const int64_t scaled_time = packets * PACKET_TIME_AT_1_BPS + remainder;
    remainder = scaled_time % bits_per_second_;
    return scaled_time / bits_per_second_;
}

void StreamSource::schedule_live_burst()
{
    if (live_padded_) {
        burst_packets_ = full_burst_;
        schedule_channel_burst();
        return;
    }
    const uint64_t end = live_->first_due_from(clock_.now() - epoch_ + BURST_TIME);
    burst_packets_ = std::max<uint64_t>(end - next_live_, 1);
    burst_ended_.schedule_at(epoch_ + live_->due(next_live_ + burst_packets_));
}

/// The live stream's packets that are due in the burst under way, null packets between them.
const uint8_t *StreamSource::live_burst()
{
    if (!live_padded_) {
        burst_bytes_.resize(burst_packets_ * TS_PACKET_SIZE);
        live_->make(next_live_, burst_packets_, burst_bytes_.data());
        next_live_ += burst_packets_;
        return burst_bytes_.data();
    }
    // The burst's bytes stay null packets but in the slots of the stream's packets, which the
    // next burst makes null packets again.
    const size_t packets = burst_packets_;
    if (burst_bytes_.size() != packets * TS_PACKET_SIZE) {
        burst_bytes_.resize(packets * TS_PACKET_SIZE);
        for (size_t i = 0; i < packets; ++i)
            write_null_packet(&burst_bytes_[i * TS_PACKET_SIZE]);
        live_pids_.assign(packets, TsPacket::NULL_PID);
        live_slots_.assign(packets, 0);
        last_live_slots_.assign(packets, 0);
        live_slot_count_ = 0;
    }
    uint8_t *const bytes = burst_bytes_.data();
    uint16_t *const pids = live_pids_.data();
    std::swap(live_slots_, last_live_slots_);
    const uint32_t *const last_slots = last_live_slots_.data();
    uint32_t *const slots = live_slots_.data();
    const size_t emptied = live_slot_count_;
    const size_t due = find_live_slots(slots);
    live_slot_count_ = due;
    // The last burst's slots become null packets again, but for those that carry one of the
    // stream's packets again, which are marked first with a PID that no packet has.
    constexpr uint16_t CARRIES = 0xFFFF;
    for (size_t taken = 0; taken < due; ++taken)
        pids[slots[taken]] = CARRIES;
    for (size_t taken = 0; taken < emptied; ++taken) {
        const uint32_t slot = last_slots[taken];
        if (pids[slot] == CARRIES)
            continue;
        write_null_packet(bytes + slot * TS_PACKET_SIZE);
        pids[slot] = TsPacket::NULL_PID;
    }
    if (due) {
        live_->make_in_slots(next_live_, {slots, due}, bytes, pids, live_bytes_);
        next_live_ += due;
    }
    return bytes;
}

/// The slots of the padded burst under way that carry the stream's packets, going up, into
/// `slots` (room for the burst's packets); how many. Moves on to the packets after them.
size_t StreamSource::find_live_slots(uint32_t *slots)
{
    if (!live_)
        return 0;
    // A slot carries the stream's next packet once that packet's successor is due by it: the
    // first slot left at or after that time. A burst of more than one slot lasts at most
    // BURST_TIME, so that the time from its first slot fits in 32 bits.
    if (!successor_)
        successor_.emplace(*live_, next_live_ + 1);
    const size_t packets = burst_packets_;
    const Time last_slot = clock_.now() - epoch_;
    return successor_->take_slots(last_slot - Time(packets - 1) * spacing_, last_slot,
                                  static_cast<uint32_t>(spacing_), static_cast<uint32_t>(packets),
                                  slots);
}

/// Whether the output has promised to ignore the live stream's bursts: each packet of its PIDs
/// would change nothing there. Asked again once a promise has ended, and every LIVE_ASK_EVERY
/// bursts after it was not given.
bool StreamSource::live_ignored()
{
    if (promised_)
        return true;
    if (tap_ || !well_formed_ || (live_ && live_->pids().empty()))
        return false;
    if (live_asks_deferred_ > 0) {
        --live_asks_deferred_;
        return false;
    }
    bool ignored = !live_padded_ || output_.promise_to_ignore(TsPacket::NULL_PID, *this);
    if (live_) {
        for (const uint16_t pid : live_->pids())
            ignored = ignored && output_.promise_to_ignore(pid, *this);
    }
    if (!ignored) {
        output_.withdraw(*this);
        live_asks_deferred_ = LIVE_ASK_EVERY;
        return false;
    }
    promised_ = true;
    return true;
}

/// The live burst under way goes unmade: its packets are passed.
void StreamSource::pass_live_burst()
{
    if (!live_padded_) {
        next_live_ += burst_packets_;
        return;
    }
    if (live_slots_.size() < burst_packets_)
        live_slots_.resize(burst_packets_);
    next_live_ += find_live_slots(live_slots_.data());
    // The next burst made starts from null packets.
    burst_bytes_.clear();
}

/// After a live burst has passed unmade: holds the next ones back while the output promises to
/// ignore them, where which packets they carry follows from the packets' due times alone.
void StreamSource::hold_live()
{
    if (!live_holdable_ || !promised_)
        return;
    held_from_ = clock_.now();
    held_end_ = burst_ended_.when();
    Progress ahead = progress();
    for (size_t held = 0; held < MAX_HELD; ++held)
        step(ahead);
    holding_ = true;
    horizon_ = ahead;
    burst_ended_.schedule_at(ahead.end);
}

/// The live stream's next packet once the padded bursts up to the one that ended at `passed` have
/// gone (live_holdable_): each packet whose successor was due by that burst's last slot is sent.
uint64_t StreamSource::live_sent_by(Time passed) const
{
    if (!live_)
        return 0;
    const uint64_t later = live_->first_due_from(passed - epoch_ + 1);
    return std::max<uint64_t>(next_live_, later == 0 ? 0 : later - 1);
}

void StreamSource::schedule_burst()
{
    const size_t packets_left = padded_ ? SIZE_MAX : stream_packets() - next_packet_;
    burst_packets_ = std::clamp<size_t>(full_burst_, 1, packets_left);
    schedule_channel_burst();
}

/// Builds the burst under way: the stream's packets where they are due, null packets between.
const uint8_t *StreamSource::padded_burst()
{
    burst_bytes_.resize(burst_packets_ * TS_PACKET_SIZE);
    for (size_t i = 0; i < burst_packets_; ++i) {
        uint8_t *packet = &burst_bytes_[i * TS_PACKET_SIZE];
        share_sum_ += stream_share_;
        if (share_sum_ >= bits_per_second_) {
            share_sum_ -= bits_per_second_;
            std::copy_n(&(*stream_)[next_packet_ * TS_PACKET_SIZE], TS_PACKET_SIZE, packet);
            next_packet_ = (next_packet_ + 1) % stream_packets();
        } else {
            write_null_packet(packet);
        }
    }
    return burst_bytes_.data();
}

void StreamSource::send_burst()
{
    if (holding_) {
        // The bursts held back have passed, each at its time; this is the first after them.
        catch_up(horizon_);
        holding_ = false;
    }
    if (live_mode_) {
        if (live_ignored()) {
            pass_live_burst();
            packets_sent_ += burst_packets_;
            schedule_live_burst();
            hold_live();
            return;
        }
        const Time spacing = spacing_;
        const uint8_t *data = live_burst();
        const PacketBurst burst{data,
                                burst_packets_,
                                clock_.now() - Time(burst_packets_ - 1) * spacing,
                                spacing,
                                well_formed_,
                                live_padded_ ? live_pids_.data() : nullptr,
                                nullptr,
                                live_padded_ ? live_slots_.data() : nullptr,
                                live_padded_ ? live_slot_count_ : 0};
        packets_sent_ += burst_packets_;
        schedule_live_burst();
        send(burst);
        return;
    }
    const uint8_t *data = padded_ ? padded_burst() : &(*stream_)[next_packet_ * TS_PACKET_SIZE];
    const PacketBurst burst{data,
                            burst_packets_,
                            clock_.now() - (burst_packets_ - 1) * spacing_,
                            spacing_,
                            well_formed_,
                            padded_ ? nullptr : pids_.data() + next_packet_,
                            padded_ ? nullptr : runs_.data() + next_packet_};
    packets_sent_ += burst_packets_;
    if (!padded_)
        next_packet_ = (next_packet_ + burst_packets_) % stream_packets();
    if (padded_ || next_packet_ != 0 || repeat_ == Repeat::Loop)
        schedule_burst();
    send(burst);
    if (!padded_)
        hold_back();
}

/// Whether the burst of `count` packets from `first` of an unchanged stream may be held back for
/// the promise: each of its packets has the PID, and it is not the last of the stream.
[[gnu::always_inline]] inline bool StreamSource::holdable(size_t first, size_t count) const
{
    return runs_[first] >= count && pids_[first] == held_pid_ &&
           (repeat_ == Repeat::Loop || first + count < pids_.size());
}

/// After a burst of an unchanged stream has gone: holds the next ones back while the output
/// promises to ignore them.
void StreamSource::hold_back()
{
    if (tap_ || !well_formed_ || !burst_ended_.scheduled())
        return;
    const uint16_t pid = pids_[next_packet_];
    if (promised_ && pid != held_pid_)
        release();
    if (!promised_) {
        held_pid_ = pid;
        if (!holdable(next_packet_, burst_packets_) || !output_.promise_to_ignore(pid, *this))
            return;
        promised_ = true;
    }
    held_end_ = burst_ended_.when();
    Progress ahead = progress();
    for (size_t held = 0; held < MAX_HELD && holdable(ahead.next_packet, ahead.burst_packets);
         ++held)
        step(ahead);
    if (ahead.end == held_end_)
        return;
    holding_ = true;
    horizon_ = ahead;
    burst_ended_.schedule_at(ahead.end);
}

[[gnu::always_inline]] inline void StreamSource::step(Progress &progress) const
{
    progress.passed = progress.end;
    if (live_mode_) {
        // As send_burst() and schedule_live_burst() go on in a padded channel.
        progress.sent += progress.burst_packets;
        progress.burst_packets = full_burst_;
        progress.end += channel_burst_wait(full_burst_, progress.remainder);
        return;
    }
    // As send_burst() and schedule_burst() go on; a burst ends at the stream's end at the latest.
    const size_t packets = pids_.size();
    progress.sent += progress.burst_packets;
    progress.next_packet += progress.burst_packets;
    if (progress.next_packet == packets)
        progress.next_packet = 0;
    progress.burst_packets = std::min(full_burst_, packets - progress.next_packet);
    progress.end += channel_burst_wait(progress.burst_packets, progress.remainder);
}

StreamSource::Progress StreamSource::caught_up(Time until) const
{
    Progress caught = progress();
    while (caught.end < until && caught.end < burst_ended_.when())
        step(caught);
    return caught;
}

void StreamSource::promise_ends()
{
    if (!promised_)
        return;
    promised_ = false;
    if (!holding_)
        return;
    holding_ = false;
    // Each burst that has ended by now counts as sent; the one under way ends as it would have.
    const Progress caught = caught_up(clock_.now() + 1);
    catch_up(caught);
    if (caught.end != burst_ended_.when())
        burst_ended_.schedule_at(caught.end);
}

void StreamSource::catch_up(const Progress &caught)
{
    next_packet_ = caught.next_packet;
    burst_packets_ = caught.burst_packets;
    remainder_ = caught.remainder;
    packets_sent_ = caught.sent;
    if (live_mode_ && caught.passed != held_from_) {
        next_live_ = live_sent_by(caught.passed);
        // The due times go on from the live stream's next packet.
        successor_.reset();
    }
}

void StreamSource::release()
{
    if (!promised_)
        return;
    promise_ends();
    output_.withdraw(*this);
}

void StreamSource::send(const PacketBurst &burst)
{
    if (tap_)
        tap_(burst);
    output_.receive(burst);
}

} // namespace sim
