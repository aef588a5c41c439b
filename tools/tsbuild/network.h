// A cable network as its description gives it, with every descriptor already coded.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "tools/tsbuild/carousel.h"
#include "tools/tsbuild/statement.h"

namespace tsbuild
{

constexpr uint16_t NULL_PID = 0x1FFF;

struct Descriptor {
    uint8_t tag;
    Bytes data; ///< at most 255 bytes
};
using Descriptors = std::vector<Descriptor>;

/// The bytes that the descriptors take in a section.
size_t coded_size(const Descriptors &descriptors);

struct Event {
    uint16_t id;
    Instant start;
    std::chrono::seconds duration;
    Descriptors descriptors;
};

/// One elementary stream of a service.
struct Component {
    enum class Content { None, Video, Audio, Subtitle, Teletext };

    int line;
    uint16_t pid;
    uint8_t stream_type;
    Content content;
    std::string file;
    Descriptors descriptors;
    uint32_t lines = 0; ///< teletext: data units a frame
};

/// The elementary streams of a service scrambled with DVB-CSA: control bits 10 (the even word)
/// and 11 (the odd) alternating each `period`, the first period even.
struct Scrambling {
    uint16_t ca_system;
    uint16_t ca_pid;
    std::array<uint8_t, 8> even;
    std::array<uint8_t, 8> odd;
    Duration period;
};

struct Service {
    int line;
    uint16_t id;
    uint8_t type;
    uint8_t version;
    uint16_t pmt_pid;
    uint16_t pcr_pid; ///< NULL_PID for none
    bool scrambled;
    Descriptors pmt_descriptors;
    Descriptors sdt_descriptors;
    std::vector<Component> components;
    std::vector<Event> events;       ///< in order of time, not overlapping
    std::vector<Carousel> carousels; ///< each also a component of stream type 0x0B
    std::optional<Scrambling> scrambling;
};

struct PrivateSection {
    uint16_t pid;
    Duration interval;
    Bytes bytes; ///< the whole section
};

struct Transponder {
    int line;
    std::string name;
    uint16_t id;
    uint8_t version;
    uint32_t frequency_khz;
    uint32_t symbol_rate_ksym;
    uint32_t qam;      ///< 16 to 256
    uint32_t rate_bps; ///< of the stream that is built
    Duration duration;
    bool in_nit; ///< listed in the NIT's transport stream loop
    Descriptors nit_descriptors;
    Descriptors cat_descriptors;
    std::vector<Service> services;
    std::vector<PrivateSection> sections;
};

struct Bouquet {
    uint16_t id;
    uint8_t version;
    Descriptors descriptors;
    std::vector<uint16_t> service_ids;
};

enum class Table {
    Pat,
    Cat,
    Pmt,
    Nit,
    Sdt,
    SdtOther,
    Bat,
    Eit,
    EitOther,
    Schedule,
    ScheduleOther,
    Tdt,
    Tot,
    Count
};

struct Network {
    uint16_t id;
    uint8_t version;
    Descriptors descriptors;
    std::optional<Instant> clock; ///< UTC at the start of each stream
    Descriptors tot_descriptors;
    /// By Table: the longest time between two sendings; none when the table is not sent.
    std::array<std::optional<Duration>, static_cast<size_t>(Table::Count)> intervals;
    std::vector<Bouquet> bouquets;
    std::vector<Transponder> transponders;

    std::optional<Duration> interval(Table table) const
    {
        return intervals.at(static_cast<size_t>(table));
    }
    /// Throws Error when there is none of that name.
    const Transponder &transponder(std::string_view name) const;
};

/// Reads a description (see README.md). Throws Error.
Network read_network(std::string_view description);

/// The network in the dvbv5 channel-file format, each transponder with `STREAM = <name>.ts` and
/// `STREAM_RATE` in bits per second.
std::string channel_file(const Network &network);

} // namespace tsbuild
