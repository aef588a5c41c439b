// A transport stream that runs on for ever from a loop of packets.
#include "platform/board/stream_source/looped_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/core/format.h"

namespace sim
{

namespace
{

constexpr size_t PACKET = TS_PACKET_SIZE;
constexpr size_t CACHE_LINE = 64;
constexpr uint16_t NULL_PID = 0x1FFF;
constexpr uint16_t TIME_PID = 0x14;
constexpr uint8_t SYNC_BYTE = 0x47;
constexpr uint8_t ERROR_BIT = 0x80;
constexpr uint8_t UNIT_START = 0x40;
constexpr uint8_t HAS_ADAPTATION = 0x20;
constexpr uint8_t HAS_PAYLOAD = 0x10;
constexpr uint8_t DISCONTINUITY = 0x80;
constexpr uint8_t PCR_FLAG = 0x10;
constexpr uint8_t TID_TDT = 0x70;
constexpr uint8_t TID_TOT = 0x73;
constexpr uint8_t TAG_LOCAL_TIME_OFFSET = 0x58;
constexpr size_t LOCAL_TIME_OFFSET_ENTRY = 13;
// PTS, DTS and the PCR's base are 33-bit counts at 90 kHz; the PCR adds an extension of 0 to 299,
// which makes it 27 MHz.
constexpr uint64_t STAMP_PERIOD = uint64_t{1} << 33;
constexpr uint64_t PCR_PERIOD = STAMP_PERIOD * 300;
constexpr uint64_t PCR_HZ = 27'000'000;
/// A step of a second or more between two PCRs is not the stream's clock.
constexpr uint64_t LONGEST_PCR_STEP = PCR_HZ;
/// The Modified Julian Date of 1970-01-01.
constexpr int64_t MJD_1970 = 40587;
constexpr int64_t DAY_SECONDS = 86400;

uint16_t pid_of(const uint8_t *packet)
{
    return (packet[1] & 0x1F) << 8 | packet[2];
}

/// Where the payload starts, or PACKET when there is none.
size_t payload_at(const uint8_t *packet)
{
    if (!(packet[3] & HAS_PAYLOAD))
        return PACKET;
    // Byte 4 counts the adaptation field's bytes after itself: 7 puts the payload at 12. A length
    // of 255 would point to 260, past the packet, which the min() below turns into PACKET.
    const size_t at = (packet[3] & HAS_ADAPTATION) ? 5 + size_t{packet[4]} : 4;
    return std::min(at, PACKET);
}

// A PCR needs one flag byte and six PCR bytes, hence the length of at least 7. pcr_of() and
// put_pcr() rely on this check for bytes 6 to 11.
bool has_pcr(const uint8_t *packet)
{
    return (packet[3] & HAS_ADAPTATION) && packet[4] >= 7 && (packet[5] & PCR_FLAG);
}

uint64_t pcr_of(const uint8_t *packet)
{
    const uint64_t base = uint64_t{packet[6]} << 25 | uint64_t{packet[7]} << 17 |
                          uint64_t{packet[8]} << 9 | uint64_t{packet[9]} << 1 | packet[10] >> 7;
    return base * 300 + ((packet[10] & 1) << 8 | packet[11]);
}

// Expects a value below PCR_PERIOD, so that the base fits its 33 bits. The 0x7E sets the six
// reserved bits between base and extension.
void put_pcr(uint8_t *packet, uint64_t pcr)
{
    const uint64_t base = pcr / 300;
    const uint64_t extension = pcr % 300;
    packet[6] = static_cast<uint8_t>(base >> 25);
    packet[7] = static_cast<uint8_t>(base >> 17);
    packet[8] = static_cast<uint8_t>(base >> 9);
    packet[9] = static_cast<uint8_t>(base >> 1);
    packet[10] = static_cast<uint8_t>((base & 1) << 7 | 0x7E | extension >> 8);
    packet[11] = static_cast<uint8_t>(extension);
}

/// A PTS or DTS, its four prefix bits and marker bits kept.
void add_to_stamp(uint8_t *field, uint64_t add)
{
    // The stamp lies in pieces of 3, 15 and 15 bits, each followed by a marker bit that is masked
    // out here and set again below.
    uint64_t stamp = uint64_t(field[0] & 0x0E) << 29 | uint64_t{field[1]} << 22 |
                     uint64_t(field[2] & 0xFE) << 14 | uint64_t{field[3]} << 7 | field[4] >> 1;
    stamp = (stamp + add) % STAMP_PERIOD;
    field[0] = static_cast<uint8_t>((field[0] & 0xF0) | (stamp >> 29 & 0x0E) | 1);
    field[1] = static_cast<uint8_t>(stamp >> 22);
    field[2] = static_cast<uint8_t>((stamp >> 14 & 0xFE) | 1);
    field[3] = static_cast<uint8_t>(stamp >> 7);
    field[4] = static_cast<uint8_t>((stamp << 1 & 0xFE) | 1);
}

uint8_t bcd(int64_t value)
{
    return static_cast<uint8_t>(value / 10 << 4 | value % 10);
}

/// MJD and BCD time, as the TDT and TOT carry UTC.
void put_utc(uint8_t *field, UtcSeconds utc)
{
    // Rounds down for times before 1970 too: -1 gives day -1 and 86399 seconds, which is 23:59:59,
    // where plain division would give day 0 and a negative second.
    const int64_t days = utc >= 0 ? utc / DAY_SECONDS : (utc - DAY_SECONDS + 1) / DAY_SECONDS;
    const int64_t seconds = utc - days * DAY_SECONDS;
    const int64_t mjd = days + MJD_1970;
    field[0] = static_cast<uint8_t>(mjd >> 8);
    field[1] = static_cast<uint8_t>(mjd);
    field[2] = bcd(seconds / 3600);
    field[3] = bcd(seconds / 60 % 60);
    field[4] = bcd(seconds % 60);
}

int64_t from_bcd(uint8_t value)
{
    return (value >> 4) * 10 + (value & 0x0F);
}

UtcSeconds utc_of(const uint8_t *field)
{
    const int64_t mjd = field[0] << 8 | field[1];
    return (mjd - MJD_1970) * DAY_SECONDS + from_bcd(field[2]) * 3600 + from_bcd(field[3]) * 60 +
           from_bcd(field[4]);
}

uint32_t crc32_mpeg(const uint8_t *data, size_t size)
{
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint32_t{data[i]} << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000) ? crc << 1 ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

/// Where the TDT or TOT section in the packet starts, when it starts and ends there.
std::optional<size_t> time_section_at(const uint8_t *packet)
{
    if (pid_of(packet) != TIME_PID || !(packet[1] & UNIT_START))
        return std::nullopt;
    const size_t payload = payload_at(packet);
    if (payload >= PACKET)
        return std::nullopt;
    // The first payload byte of a packet that starts a section is a pointer: 0 means that the
    // section follows directly, 5 that five bytes of an earlier one come first.
    const size_t at = payload + 1 + packet[payload];
    if (at + 3 > PACKET)
        return std::nullopt;
    const size_t length = 3 + ((packet[at + 1] & 0x0F) << 8 | packet[at + 2]);
    const uint8_t table = packet[at];
    const bool whole = at + length <= PACKET;
    if (whole && table == TID_TDT && length >= 8)
        return at;
    // A TOT also needs two bytes of descriptor length and four of CRC; with 14 bytes as the least,
    // set_time()'s length - 4 cannot fall below 10.
    if (whole && table == TID_TOT && length >= 3 + 5 + 2 + 4)
        return at;
    return std::nullopt;
}

/// Where the PES header's PTS starts, and whether a DTS follows it.
std::optional<std::pair<size_t, bool>> stamps_at(const uint8_t *packet)
{
    if (!(packet[1] & UNIT_START))
        return std::nullopt;
    const size_t at = payload_at(packet);
    // payload_at() gives PACKET when there is no payload, so the first test also keeps the others
    // from reading past the packet.
    if (at + 9 > PACKET || packet[at] != 0 || packet[at + 1] != 0 || packet[at + 2] != 1)
        return std::nullopt;
    const uint8_t stream_id = packet[at + 3];
    // Streams whose packets have no optional header: map, padding, private 2, ECM, EMM,
    // directory, DSM-CC, H.222.1 type E.
    for (const uint8_t plain : {0xBC, 0xBE, 0xBF, 0xF0, 0xF1, 0xF2, 0xF8, 0xFF}) {
        if (stream_id == plain)
            return std::nullopt;
    }
    if (stream_id < 0xBC)
        return std::nullopt;
    // 2 means a PTS alone, 3 a PTS and a DTS. They start after the nine header bytes and take five
    // bytes each, hence 14 and 19. Stamps cut off by the packet's end are not reported.
    const uint8_t flags = packet[at + 7] >> 6;
    if (flags == 2 && at + 14 <= PACKET)
        return std::pair{at + 9, false};
    if (flags == 3 && at + 19 <= PACKET)
        return std::pair{at + 9, true};
    return std::nullopt;
}

} // namespace

// Packet n is due at n * period / count, rounded down. Whole passes are taken out first to keep
// the product small: with 3 packets in a period of 10 the times are 0, 3, 6, 10.
Time LiveStream::due(uint64_t n) const
{
    const uint64_t count = packets_per_period();
    return static_cast<Time>(n / count) * period() +
           static_cast<Time>(n % count * static_cast<uint64_t>(period()) / count);
}

// exact_ says that the stepping below cannot overflow: remainders stay below 2^31 and index *
// period fits in 64 bits.
LiveStream::DueTimes::DueTimes(const LiveStream &stream, uint64_t n)
    : exact_(stream.packets_per_period() < (uint64_t{1} << 31) &&
             uint64_t(stream.period()) <= UINT64_MAX / stream.packets_per_period()),
      time_(stream.due(n)), n_(n), stream_(stream)
{
    if (!exact_)
        return;
    const uint64_t count = stream.packets_per_period();
    const auto period = uint64_t(stream.period());
    count_ = static_cast<uint32_t>(count);
    // Each packet adds step_ to the due time and step_rest_ to the remainder, and a remainder
    // reaching count_ adds one more. For 3 packets in 10 the step is 3 and the rest 1: 0, 3, 6,
    // then 9 + 1 = 10.
    step_rest_ = static_cast<uint32_t>(period % count);
    index_ = static_cast<uint32_t>(n % count);
    rest_ = static_cast<uint32_t>(index_ * period % count);
    period_ = Time(period);
    step_ = Time(period / count);
    pass_start_ = Time(n / count) * Time(period);
}

// Gives packets the first free slot at or after their due time, in rising order, and returns how
// many it placed. Slots lie `spacing` apart from first_slot: with spacing 10 an offset of 20 takes
// slot 2, and 21 slot 3. It stops at a packet due after last_slot or when the burst is full, and
// time_ stays at the first packet not placed, for the next call.
size_t LiveStream::DueTimes::take_slots(Time first_slot, Time last_slot, uint32_t spacing,
                                        uint32_t packets, uint32_t *slots)
{
    constexpr Time SHORT = Time(1) << 31;
    uint32_t left = 0; // the first slot not taken
    size_t taken = 0;
    // Within a pass, the due times from the first slot on go in 32 bits, as long as the burst is
    // short.
    if (exact_ && last_slot - first_slot < SHORT && step_ < SHORT && spacing < SHORT) {
        while (time_ <= first_slot && time_ <= last_slot && left < packets) {
            slots[taken++] = left++;
            next();
        }
        const auto window = static_cast<uint32_t>(last_slot - first_slot);
        // Either the burst is full or the next packet is due after it. Past this point the offset
        // is positive and fits in 32 bits.
        if (time_ <= first_slot || time_ - first_slot > window)
            return taken;
        // In locals: `slots` might be any 32-bit field.
        auto offset = static_cast<uint32_t>(time_ - first_slot);
        const auto step = static_cast<uint32_t>(step_);
        const uint32_t count = count_, step_rest = step_rest_;
        uint32_t index = index_, rest = rest_;
        if (step >= spacing && left < packets && (offset + spacing - 1) / spacing >= left &&
            window <= uint64_t{packets - 1} * spacing) {
            // Packets due a slot or more apart (a pass's last and the next's first too) each take
            // the first slot at or after their due time, none pushed on by the one before: no
            // slot to clamp, and none past the burst while the due time is in it. A pass's last
            // due time stepped on is the next pass's start.
            uint32_t *const start = slots + taken;
            uint32_t *out = start;
            // rest - count: the offset takes the carry where this reaches 0.
            auto short_of_carry = static_cast<int32_t>(rest - count);
            do {
                *out++ = (offset + spacing - 1) / spacing;
                offset += step;
                short_of_carry += static_cast<int32_t>(step_rest);
                if (short_of_carry >= 0) {
                    short_of_carry -= static_cast<int32_t>(count);
                    ++offset;
                }
            } while (offset <= window);
            rest = static_cast<uint32_t>(short_of_carry + static_cast<int32_t>(count));
            taken = size_t(out - slots);
            index += static_cast<uint32_t>(out - start);
            // The loop ran across passes without looking: with count 3 an index of 7 means two
            // passes done and packet 1 of the next.
            pass_start_ += Time(index / count) * period_;
            index %= count;
        } else {
            while (offset <= window && left < packets) {
                const uint32_t at = std::max((offset + spacing - 1) / spacing, left);
                slots[taken++] = at;
                left = at + 1;
                if (!step_in_pass(index, rest, offset, count, step_rest, step)) {
                    pass_start_ += period_;
                    // The next pass may start further on than 32 bits can say, so offset is left
                    // alone; time_ is then taken from pass_start_ below.
                    if (pass_start_ - first_slot > window)
                        break;
                    offset = static_cast<uint32_t>(pass_start_ - first_slot);
                }
            }
        }
        index_ = index;
        rest_ = rest;
        time_ = index == 0 && rest == 0 ? pass_start_ : first_slot + offset;
        return taken;
    }
    for (; time_ <= last_slot && left < packets; next()) {
        const uint32_t at =
            time_ <= first_slot
                ? 0
                : (static_cast<uint32_t>(time_ - first_slot) + spacing - 1) / spacing;
        slots[taken++] = std::max(at, left);
        left = std::max(at, left) + 1;
    }
    return taken;
}

// make() writes packets one after another, so they go through scratch and are then spread over the
// slots. The slots between them, and their entries in pids, are left untouched.
void LiveStream::make_in_slots(uint64_t first, std::span<const uint32_t> slots, uint8_t *burst,
                               uint16_t *pids, std::vector<uint8_t> &scratch)
{
    scratch.resize(slots.size() * PACKET);
    make(first, slots.size(), scratch.data());
    for (size_t i = 0; i < slots.size(); ++i) {
        const uint8_t *const packet = &scratch[i * PACKET];
        std::memcpy(burst + size_t{slots[i]} * PACKET, packet, PACKET);
        pids[slots[i]] = pid_of(packet);
    }
}

// Finds the smallest n with due(n) >= time. As due() rounds down, this rounds up: with 3 packets
// in 10, time 4 gives ceil(12 / 10) = 2, due at 6.
uint64_t LiveStream::first_due_from(Time time) const
{
    if (time <= 0)
        return 0;
    const uint64_t count = packets_per_period();
    const auto length = static_cast<uint64_t>(period());
    const auto since = static_cast<uint64_t>(time);
    return since / length * count + (since % length * count + length - 1) / length;
}

std::optional<UtcSeconds> first_utc(std::span<const uint8_t> packets)
{
    for (size_t at = 0; at + PACKET <= packets.size(); at += PACKET) {
        const uint8_t *p = &packets[at];
        if (p[0] != SYNC_BYTE)
            continue;
        if (const auto section = time_section_at(p))
            return utc_of(p + *section + 3);
    }
    return std::nullopt;
}

// Estimates the 27 MHz ticks per packet from the PID with the most PCRs, and returns 0 when that
// PID gives no usable step. The median of the steps rejects outliers before the rest are averaged.
double pcr_step_per_packet(std::span<const uint8_t> packets)
{
    const size_t count = packets.size() / PACKET;
    std::array<uint32_t, 8192> pcrs_on{};
    for (size_t n = 0; n < count; ++n) {
        const uint8_t *p = &packets[n * PACKET];
        if (p[0] == SYNC_BYTE && has_pcr(p))
            ++pcrs_on[pid_of(p)];
    }
    const auto most = std::ranges::max_element(pcrs_on);
    if (*most < 2)
        return 0;
    const auto pid = static_cast<uint16_t>(most - pcrs_on.begin());

    struct Step {
        uint64_t ticks;
        uint64_t packets;
        double per_packet;
    };
    std::vector<Step> steps;
    bool have_last = false;
    uint64_t last_pcr = 0;
    size_t last_packet = 0;
    for (size_t n = 0; n < count; ++n) {
        const uint8_t *p = &packets[n * PACKET];
        if (p[0] != SYNC_BYTE || !has_pcr(p) || pid_of(p) != pid)
            continue;
        const uint64_t pcr = pcr_of(p);
        // Taken modulo the period: from 100 before the wrap to 200 after it makes 300. A PCR that
        // goes back by a little comes out as nearly a whole period and fails the limit below.
        const uint64_t ticks = (pcr + PCR_PERIOD - last_pcr) % PCR_PERIOD;
        if (have_last && !(p[5] & DISCONTINUITY) && ticks > 0 && ticks < LONGEST_PCR_STEP)
            steps.push_back({ticks, n - last_packet, double(ticks) / double(n - last_packet)});
        have_last = true;
        last_pcr = pcr;
        last_packet = n;
    }
    if (steps.empty())
        return 0;
    std::vector<double> per_packet(steps.size());
    std::ranges::transform(steps, per_packet.begin(), &Step::per_packet);
    std::ranges::nth_element(per_packet, per_packet.begin() + per_packet.size() / 2);
    const double median = per_packet[per_packet.size() / 2];
    uint64_t ticks = 0, distance = 0;
    for (const Step &step : steps) {
        // The median step passes this test itself, so distance is at least 1.
        if (std::abs(step.per_packet - median) <= median / 8) {
            ticks += step.ticks;
            distance += step.packets;
        }
    }
    return double(ticks) / double(distance);
}

// Scans the loop once and notes in marks_ the packets that hold a PCR, stamp or time, so that
// patch_pass() need not search for them again. Throws for a loop that is missing, empty or not a
// whole number of packets, and for a period that is not positive.
LoopedStream::LoopedStream(std::shared_ptr<const std::vector<uint8_t>> loop, Time period,
                           Options options)
    : loop_(std::move(loop)), packets_(loop_ ? loop_->size() / PACKET : 0), period_(period),
      options_(options)
{
    if (!loop_ || loop_->empty())
        throw std::runtime_error("the stream is empty");
    if (const size_t rest = loop_->size() % PACKET) {
        throw std::runtime_error(
            format("the stream is truncated: its last packet has %zu of %zu bytes", rest, PACKET));
    }
    if (period <= 0)
        throw std::runtime_error("the stream's bit rate is 0");

    std::array<int8_t, 8192> first_counter, last_counter;
    first_counter.fill(-1);
    last_counter.fill(-1);
    std::array<bool, 8192> pcr_seen{};
    std::array<bool, 8192> pid_seen{};
    for (uint32_t n = 0; n < packets_; ++n) {
        const uint8_t *p = &(*loop_)[n * PACKET];
        well_formed_ = well_formed_ && p[0] == SYNC_BYTE && !(p[1] & ERROR_BIT);
        const uint16_t pid = pid_of(p);
        pid_seen[pid] = true;
        // Null packets carry no meaningful counter, so theirs stay as in the loop; the PID is
        // still listed in pids_.
        if (p[0] != SYNC_BYTE || pid == NULL_PID)
            continue;
        if (p[3] & HAS_PAYLOAD) {
            if (first_counter[pid] < 0)
                first_counter[pid] = p[3] & 0x0F;
            last_counter[pid] = p[3] & 0x0F;
        }
        if (has_pcr(p)) {
            // marks_ grows in packet order, which the binary search in place_of() and the walk in
            // patch_pass() need.
            marks_.push_back({n, Patch::Pcr, 6, !pcr_seen[pid]});
            pcr_seen[pid] = true;
        }
        if (const auto stamps = stamps_at(p)) {
            marks_.push_back({n, stamps->second ? Patch::PtsDts : Patch::Pts,
                              static_cast<uint8_t>(stamps->first), false});
        }
        if (const auto section = time_section_at(p)) {
            marks_.push_back({n, p[*section] == TID_TDT ? Patch::Tdt : Patch::Tot,
                              static_cast<uint8_t>(*section), false});
        }
    }
    for (size_t pid = 0; pid < counter_step_.size(); ++pid) {
        if (pid_seen[pid])
            pids_.push_back(static_cast<uint16_t>(pid));
        if (first_counter[pid] >= 0) {
            // With a first counter of 3 and a last of 9 the step is 7: the second pass starts at
            // 10, right after 9. A step of 0 means that the passes join without a change.
            counter_step_[pid] = (last_counter[pid] + 1 - first_counter[pid]) & 0x0F;
            counters_move_ = counters_move_ || counter_step_[pid] != 0;
        }
    }
    const double step = pcr_step_per_packet(*loop_);
    // Without usable PCRs the period itself, read as nanoseconds, is converted to 27 MHz ticks:
    // 1,000,000,000 gives 27,000,000.
    pcr_pass_step_ = step > 0 ? static_cast<uint64_t>(std::llround(step * double(packets_)))
                              : static_cast<uint64_t>(period_) * 27 / 1000;
}

void LoopedStream::make(uint64_t first, size_t count, uint8_t *out)
{
    make_at(
        first, count, [out](size_t i) { return out + i * PACKET; }, [](size_t, uint16_t) {});
}

void LoopedStream::make_in_slots(uint64_t first, std::span<const uint32_t> slots, uint8_t *burst,
                                 uint16_t *pids, std::vector<uint8_t> &)
{
    const uint32_t *const slot = slots.data();
    make_at(
        first, slots.size(), [burst, slot](size_t i) { return burst + size_t{slot[i]} * PACKET; },
        [pids, slot](size_t i, uint16_t pid) { pids[slot[i]] = pid; });
}

// A call that goes on where the last one ended reuses the saved place. Otherwise, with 100 packets
// in the loop, packet 250 is number 50 of pass 2, and the search finds the first mark at or after
// it.
LoopedStream::Place LoopedStream::place_of(uint64_t first) const
{
    if (first == next_first_)
        return next_place_;
    const auto packet = static_cast<uint32_t>(first % packets_);
    return {first / packets_, packet,
            size_t(std::ranges::lower_bound(marks_, packet, {}, &Mark::packet) - marks_.begin())};
}

// Copies the packets in runs that stop at the loop's end, then patches the copies; the shared loop
// is never written. out_at(i) tells where packet i of the call goes, and put_pid(i, pid) receives
// its PID.
template <typename OutAt, typename PutPid>
void LoopedStream::make_at(uint64_t first, size_t count, OutAt out_at, PutPid put_pid)
{
    Place place = place_of(first);
    for (size_t done = 0; done < count;) {
        const uint32_t from = place.packet;
        const auto to = static_cast<uint32_t>(std::min<uint64_t>(packets_, from + (count - done)));
        const auto at = [&](size_t i) { return out_at(done + i); };
        const uint8_t *const loop = loop_->data();
        if (options_.restamp && place.pass > 0 && counters_move_) {
            // Each PID's counter moves on by its step a pass; only its low four bits count.
            const auto pass = static_cast<uint32_t>(place.pass & 0x0F);
            for (uint32_t n = from; n < to; ++n) {
                const uint8_t *const source = loop + size_t{n} * PACKET;
                uint8_t *const p = at(n - from);
                std::memcpy(p, source, PACKET);
                const uint16_t pid = pid_of(source);
                put_pid(done + n - from, pid);
                if (const uint32_t step = counter_step_[pid])
                    p[3] = static_cast<uint8_t>((source[3] & 0xF0) |
                                                ((source[3] + pass * step) & 0x0F));
            }
        } else {
            for (uint32_t n = from; n < to; ++n) {
                const uint8_t *const source = loop + size_t{n} * PACKET;
                std::memcpy(at(n - from), source, PACKET);
                put_pid(done + n - from, pid_of(source));
            }
        }
        // Must follow the copying, since it reads the PCR and stamps from the copies.
        place.mark = patch_pass(place.pass, from, to, place.mark, at);
        place.packet = to;
        if (to == packets_)
            place = {place.pass + 1, 0, 0};
        done += to - from;
    }
    next_first_ = first + count;
    next_place_ = place;
    // The loop is larger than the caches and a stream's next packets are made some time later:
    // they are asked for now, as many as these.
    const uint8_t *const loop = loop_->data();
    const size_t end = loop_->size();
    for (size_t at = size_t{place.packet} * PACKET, ahead = count * PACKET; ahead > 0;) {
        const size_t line = std::min(ahead, end - at);
        size_t byte = 0;
        for (; byte + 3 * CACHE_LINE < line; byte += 4 * CACHE_LINE) {
            __builtin_prefetch(loop + at + byte);
            __builtin_prefetch(loop + at + byte + CACHE_LINE);
            __builtin_prefetch(loop + at + byte + 2 * CACHE_LINE);
            __builtin_prefetch(loop + at + byte + 3 * CACHE_LINE);
        }
        for (; byte < line; byte += CACHE_LINE)
            __builtin_prefetch(loop + at + byte);
        ahead -= line;
        at = at + line == end ? 0 : at + line;
    }
}

// Changes the copies of the packets from `from` up to but not including `to`, and returns the
// first mark at or after `to`, where the next run starts.
template <typename OutAt>
size_t LoopedStream::patch_pass(uint64_t pass, uint32_t from, uint32_t to, size_t mark,
                                OutAt out_at) const
{
    const bool restamp = options_.restamp && pass > 0;
    if (mark == marks_.size() || marks_[mark].packet >= to)
        return mark;
    if (!restamp && !options_.clock) {
        // Nothing to write, but the marks must still be passed over: a later run subtracts its own
        // `from` from a mark's packet number.
        while (mark < marks_.size() && marks_[mark].packet < to)
            ++mark;
        return mark;
    }
    const uint64_t pcr_add = pass % PCR_PERIOD * pcr_pass_step_ % PCR_PERIOD;
    // From 27 MHz to 90 kHz, rounded to nearest. It is worked out from the whole sum, so errors do
    // not add up: a step of 27,000,100 gives 270,001 after three passes, not three times 90,000.
    const uint64_t stamp_add = (pass * pcr_pass_step_ + 150) / 300 % STAMP_PERIOD;
    for (; mark < marks_.size() && marks_[mark].packet < to; ++mark) {
        const Mark &at = marks_[mark];
        uint8_t *p = out_at(at.packet - from);
        switch (at.patch) {
        case Patch::Pcr:
            if (restamp) {
                put_pcr(p, (pcr_of(p) + pcr_add) % PCR_PERIOD);
                // Restamped, the clock runs on across the join, so a PID's first PCR in the pass
                // no longer announces a jump.
                if (at.first_pcr)
                    p[5] &= ~DISCONTINUITY;
            }
            break;
        case Patch::PtsDts:
            if (restamp)
                add_to_stamp(p + at.at + 5, stamp_add);
            [[fallthrough]];
        case Patch::Pts:
            if (restamp)
                add_to_stamp(p + at.at, stamp_add);
            break;
        case Patch::Tdt:
        case Patch::Tot:
            // Unlike the stamps, the time is also written in the first pass.
            if (options_.clock)
                set_time(p, at, pass);
            break;
        }
    }
    return mark;
}

/// Writes the time at which the packet is sent into its TDT or TOT.
void LoopedStream::set_time(uint8_t *packet, const Mark &mark, uint64_t pass) const
{
    const UtcSeconds now =
        *options_.clock + due(pass * packets_ + mark.packet) / static_cast<Time>(SECOND);
    uint8_t *section = packet + mark.at;
    put_utc(section + 3, now);
    if (mark.patch == Patch::Tdt)
        return;

    const size_t length = 3 + ((section[1] & 0x0F) << 8 | section[2]);
    // Descriptors start at 10. The bound keeps a descriptor length that is too large from running
    // into the CRC.
    const size_t loop_end =
        std::min<size_t>(length - 4, 10 + ((section[8] & 0x0F) << 8 | section[9]));
    for (size_t at = 10; at + 2 <= loop_end;) {
        const uint8_t tag = section[at];
        const size_t end = std::min(loop_end, at + 2 + section[at + 1]);
        if (tag == TAG_LOCAL_TIME_OFFSET) {
            // An entry holds country and region in bytes 0-3, the present offset in 4-5, the time
            // of change in 6-10 and the next offset in 11-12. From the change on, the next offset
            // is copied over the present one.
            for (size_t entry = at + 2; entry + LOCAL_TIME_OFFSET_ENTRY <= end;
                 entry += LOCAL_TIME_OFFSET_ENTRY) {
                // The loop's own copy says which offset holds before the change.
                const uint8_t *original = &(*loop_)[mark.packet * PACKET] + mark.at + entry;
                const bool changed = now >= utc_of(original + 6);
                std::memcpy(section + entry + 4, original + (changed ? 11 : 4), 2);
            }
        }
        at = end;
    }
    // Comes last, as it covers the time and offsets written above; a TDT has no CRC and has
    // returned already.
    const uint32_t crc = crc32_mpeg(section, length - 4);
    for (int i = 0; i < 4; ++i)
        section[length - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

} // namespace sim
