// Reassembles the sections of one PID from its packets.
#include "platform/chip/xp/section_assembler.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sim
{

namespace
{

constexpr uint8_t STUFFING = 0xFF;
constexpr uint8_t COUNTER_MASK = 0x0F;

size_t section_length(const uint8_t *header)
{
    return (header[1] & 0x0F) << 8 | header[2];
}

} // namespace

bool SectionAssembler::feed(TsPacket packet)
{
    continued_ = fresh_ = {};
    if (!packet.has_payload())
        return true;
    const Continuity continuity = follow_counter(packet);
    if (continuity == Continuity::Duplicate)
        return true;

    const Bytes payload = packet.payload();
    const bool well_formed = !payload.empty() && (packet.scrambled() || !packet.starts_unit() ||
                                                  payload[0] < payload.size());
    const bool readable = well_formed && !packet.scrambled();
    if (!readable || continuity == Continuity::Broken)
        size_ = 0;

    if (readable && packet.starts_unit()) {
        const size_t pointer = payload[0];
        continued_ = payload.subspan(1, pointer);
        fresh_ = payload.subspan(1 + pointer);
    } else if (readable) {
        continued_ = payload;
    }
    return well_formed && (continuity == Continuity::InOrder || packet.marks_discontinuity());
}

SectionAssembler::Bytes SectionAssembler::next()
{
    if (size_ > 0 && collect(continued_))
        return {buffer_.data(), std::exchange(size_, 0)};
    if (fresh_.empty())
        return {};

    size_ = 0; // a section that the next one's start finds unfinished had a wrong length
    if (fresh_[0] == STUFFING)
        return {};
    if (fresh_.size() >= HEADER_SIZE) {
        const size_t size = HEADER_SIZE + section_length(fresh_.data());
        if (size <= fresh_.size()) // whole in the packet: no copy
            return std::exchange(fresh_, fresh_.subspan(size)).first(size);
    }
    collect(fresh_);
    return {};
}

void SectionAssembler::reset()
{
    continued_ = fresh_ = {};
    size_ = 0;
    counter_.reset();
}

SectionAssembler::Continuity SectionAssembler::follow_counter(TsPacket packet)
{
    const std::optional<uint8_t> last = std::exchange(counter_, packet.counter());
    // A packet may be sent twice, but not three times.
    repeated_ = last == packet.counter() && !repeated_ && !packet.marks_discontinuity();
    if (packet.starts_unit()) {
        // Where streams are spliced, the counter alone would cost the first section of the new one.
        repeated_ = repeated_ && std::ranges::equal(packet.bytes(), last_start_);
        std::memcpy(last_start_.data(), packet.bytes().data(), TS_PACKET_SIZE);
    }
    if (repeated_)
        return Continuity::Duplicate;
    const bool in_order = !last || packet.counter() == ((*last + 1) & COUNTER_MASK);
    return in_order ? Continuity::InOrder : Continuity::Broken;
}

/// Moves bytes into the buffer; true when they complete its section.
bool SectionAssembler::collect(Bytes &bytes)
{
    take(bytes, HEADER_SIZE);
    if (size_ < HEADER_SIZE)
        return false;
    const size_t size = HEADER_SIZE + section_length(buffer_.data());
    if (size > MAX_SECTION_SIZE) {
        size_ = 0;
        return false;
    }
    take(bytes, size);
    return size_ == size;
}

void SectionAssembler::take(Bytes &bytes, size_t wanted_size)
{
    if (size_ >= wanted_size || bytes.empty())
        return;
    const size_t count = std::min(wanted_size - size_, bytes.size());
    std::memcpy(&buffer_[size_], bytes.data(), count);
    size_ += count;
    bytes = bytes.subspan(count);
}

} // namespace sim
