// Reassembles the sections of one PID from its packets (ISO/IEC 13818-1, 2.4.4).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/chip/xp/ts_packet.h"

namespace sim
{

/// feed() it a packet, then call next() until that returns nothing.
class SectionAssembler
{
public:
    using Bytes = std::span<const uint8_t>;

    /// False when the packet is malformed or packets were lost before it; the section under way is
    /// then dropped, and so it is by a scrambled packet.
    bool feed(TsPacket packet);
    /// The next section that the packet completes, valid until the next call; or nothing.
    Bytes next();
    /// Forgets the section under way and the continuity counter.
    void reset();

private:
    static constexpr size_t HEADER_SIZE = 3;
    static constexpr size_t MAX_SECTION_SIZE = 4096;

    enum class Continuity { InOrder, Duplicate, Broken };

    Continuity follow_counter(TsPacket packet);
    bool collect(Bytes &bytes);
    void take(Bytes &bytes, size_t wanted_size);

    Bytes continued_; ///< of the packet: what belongs to the section under way
    Bytes fresh_;     ///< of the packet: where new sections start
    size_t size_ = 0; ///< of the section under way so far; 0 between sections
    std::optional<uint8_t> counter_;
    bool repeated_ = false;
    std::array<uint8_t, TS_PACKET_SIZE> last_start_{}; ///< the last packet that started a section
    std::array<uint8_t, MAX_SECTION_SIZE> buffer_;
};

} // namespace sim
