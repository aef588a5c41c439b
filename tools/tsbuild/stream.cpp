// Builds the transport stream of one transponder: what is sent, and when.
#include "tools/tsbuild/stream.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

extern "C" {
#include <dvbcsa/dvbcsa.h>
}

#include "tools/tsbuild/elementary.h"
#include "tools/tsbuild/multiplexer.h"
#include "tools/tsbuild/subtitles.h"
#include "tools/tsbuild/tables.h"
#include "tools/tsbuild/teletext.h"

namespace tsbuild
{
namespace
{

using namespace std::chrono;

// Some tables share a PID: SDT with BAT on 0x11, present/following with schedule EIT on 0x12, and
// TDT with TOT on 0x14.
enum Pid : uint16_t {
    PID_PAT = 0x00,
    PID_CAT = 0x01,
    PID_NIT = 0x10,
    PID_SDT_BAT = 0x11,
    PID_EIT = 0x12,
    PID_TIME = 0x14,
};

/// The unit of PTS and DTS.
using Ticks = duration<int64_t, std::ratio<1, 90000>>;

/// How long a frame is complete in the decoder's buffer at least; covers the multiplexing delay.
constexpr Time DECODING_MARGIN = 40ms;
/// Teletext goes in one PES a frame.
constexpr Time TELETEXT_FRAME = 40ms;
// Counted in each field on its own: send_teletext starts both fields at this line.
constexpr int FIRST_TELETEXT_LINE = 7;
/// With its PES header, a frame of this size can fill the 16 packets that looping may ask of it.
constexpr size_t MIN_FRAME_BYTES = 16;
constexpr size_t PAYLOAD_BYTES = 184;
/// A PID's packets in a loop are a multiple of this (the period of its continuity counter).
constexpr size_t COUNTER_RUN = 16;

/// A frame as it is sent. A stream is sent at a constant rate, so large frames take longer.
struct TimedFrame {
    // The two send times say when the bytes travel, measured from the start of the stream. The two
    // stamps are relative as well, until pes_packet adds the delay of the service.
    uint16_t pid;
    uint8_t stream_id;
    Bytes bytes;
    Time send_from;
    Time send_until;
    Ticks decoding; ///< from that of the first frame
    Ticks presentation;
};

/// The file's frames, repeated or cut to fill `length`.
void time_frames(const Component &component, const Bytes &file, Time length,
                 std::vector<TimedFrame> &timed)
{
    // Anything that is not video is read as audio, so the caller must pass these two kinds of
    // component only.
    const ElementaryStream stream = component.content == Component::Content::Video
                                        ? read_video(file, component.line)
                                        : read_audio(file, component.line);
    // Computed from the frame's index instead of summed up, so rounding does not accumulate. At
    // numerator 1 and denominator 25, frame 2 is at 90000 * 2 / 25 = 7200 ticks.
    const auto time_of = [&](int64_t frame) {
        return Ticks(1s) * frame * stream.numerator / stream.denominator;
    };
    // The index wraps round, which is how a short file is repeated.
    const auto frame_at = [&](size_t i) -> const Frame & {
        return stream.frames[i % stream.frames.size()];
    };

    // Counts the frames that end within `length`; one that would run past the end is left out.
    // With frames of 40 ms, 9600 ms takes 240. The bytes of these frames alone make up `total`, so
    // their sending fills the whole length.
    size_t count = 0;
    int64_t total = 0;
    for (; time_of(count + 1) <= length; ++count)
        total += frame_at(count).bytes.size();

    int64_t sent = 0;
    for (size_t i = 0; i < count; ++i) {
        const Frame &frame = frame_at(i);
        // This check also comes before the first division by `total`, which is therefore never
        // zero there.
        if (frame.bytes.size() < MIN_FRAME_BYTES)
            throw Error(component.line, "the file has a truncated frame");
        // The share of bytes already sent gives the time: after 1000 of 4000 bytes in 8 s, the
        // next frame starts at 2 s. Each frame starts exactly where the one before it ends.
        const Time from = length * sent / total;
        sent += frame.bytes.size();
        // A frame with a `reorder` of 0 gets equal stamps, which makes pes_packet leave out the
        // DTS.
        timed.push_back({component.pid, stream.stream_id,
                         Bytes(frame.bytes.begin(), frame.bytes.end()), from, length * sent / total,
                         time_of(i), time_of(i + frame.reorder)});
    }
}

// Writes the 33 bits of a time stamp as 3, 15 and 15 bits, each group followed by a marker bit of
// 1, in five bytes. Higher bits are masked off, so the stamp wraps at 2^33. Prefix 2 and 90000
// ticks give 21 00 05 BF 21.
void put_time_stamp(Bytes &pes, uint8_t prefix, Ticks time)
{
    const auto ticks = static_cast<uint64_t>(time.count());
    put(pes, prefix << 4 | (ticks >> 30 & 0x07) << 1 | 1, 1);
    put(pes, (ticks >> 15 & 0x7FFF) << 1 | 1, 2);
    put(pes, (ticks & 0x7FFF) << 1 | 1, 2);
}

// `delay` moves both stamps by the same amount, so the distance between decoding and presentation
// stays as time_frames set it.
Bytes pes_packet(const TimedFrame &frame, Ticks delay)
{
    constexpr uint8_t ALIGNED = 0x84; // the marker bits and data_alignment_indicator
    constexpr uint8_t PTS_ONLY = 2;
    constexpr uint8_t PTS_AND_DTS = 3;
    constexpr uint8_t DTS_PREFIX = 1;

    // The value serves twice: as the two flag bits in the header and as the prefix of the PTS. It
    // has to be 2 for a PTS alone and 3 for one that a DTS follows.
    const uint8_t stamps = frame.decoding == frame.presentation ? PTS_ONLY : PTS_AND_DTS;
    Bytes fields;
    put_time_stamp(fields, stamps, frame.presentation + delay);
    if (stamps == PTS_AND_DTS)
        put_time_stamp(fields, DTS_PREFIX, frame.decoding + delay);

    // The length field counts what comes after it: two bytes of flags, one for the size of the
    // fields, the fields and the frame. A frame of 1000 bytes with only a PTS gives 3 + 5 + 1000 =
    // 1008.
    const size_t length = 3 + fields.size() + frame.bytes.size();
    Bytes pes = {0x00, 0x00, 0x01, frame.stream_id};
    put(pes, length <= 0xFFFF ? length : 0, 2); // 0 is "unbounded", which video may be
    put(pes, ALIGNED, 1);
    put(pes, stamps << 6, 1);
    put(pes, fields.size(), 1);
    append(pes, fields);
    append(pes, frame.bytes);
    return pes;
}

// Hands all sections and PES to one multiplexer, each with the time it should be sent, and has the
// stream made at the end. It keeps references to the network and the transponder, which must
// outlive it.
class Builder
{
public:
    Builder(const Network &network, const Transponder &transponder)
        : network_(network), transponder_(transponder),
          multiplexer_(transponder.rate_bps, transponder.duration)
    {
    }

    // Everything has to be added before finish() is called, which gives the packets of the whole
    // stream.
    Bytes build(const std::filesystem::path &media_dir)
    {
        send(Table::Pat, PID_PAT, pat_sections(network_, transponder_));
        send(Table::Cat, PID_CAT, cat_sections(transponder_));
        for (const Service &service : transponder_.services) {
            send(Table::Pmt, service.pmt_pid, pmt_sections(service));
            send_components(service, media_dir);
            send_carousels(service, media_dir);
        }
        send(Table::Nit, PID_NIT, nit_sections(network_));
        send_service_information(true);
        send_service_information(false);
        for (const Bouquet &bouquet : network_.bouquets)
            send(Table::Bat, PID_SDT_BAT, bat_sections(network_, bouquet));
        send_time();
        send_private_sections();
        return multiplexer_.finish(transponder_.line);
    }

private:
    /// Calls `round(start, length)` for equal rounds, at most `interval` long, that fill the
    /// stream.
    void for_each_round(std::optional<Duration> interval,
                        const std::function<void(Time, Time)> &round) const
    {
        // A table without an interval is not sent at all.
        if (!interval)
            return;
        // Rounded up, so that a round never exceeds the interval: 10 s at an interval of 3 s gives
        // (10000 + 2999) / 3000 = 4 rounds of 2.5 s. As the rounds fill the stream, the interval
        // also holds where a loop starts again. The interval is a divisor and must not be zero.
        const int64_t rounds = (transponder_.duration + *interval - 1ms) / *interval;
        const Time length = Time(transponder_.duration) / rounds;
        for (int64_t i = 0; i < rounds; ++i)
            round(length * i, length);
    }

    /// Sends the sections in every round, spread evenly over it.
    void send(std::optional<Duration> interval, uint16_t pid, const Sections &sections)
    {
        for_each_round(interval, [&](Time start, Time length) {
            // Four sections in a round of 2 s start 500 ms apart. Without sections the body does
            // not run, so nothing is divided by zero.
            for (size_t i = 0; i < sections.size(); ++i)
                multiplexer_.add_section(pid, start + length * i / sections.size(), sections[i]);
        });
    }

    void send(Table table, uint16_t pid, const Sections &sections)
    {
        send(network_.interval(table), pid, sections);
    }

    /// SDT and EIT, of this transponder or of all the others.
    void send_service_information(bool actual)
    {
        const Table schedule_table = actual ? Table::Schedule : Table::ScheduleOther;
        Sections sdt;
        Sections present_following;
        Sections schedule;
        for (const Transponder &transponder : network_.transponders) {
            // With `actual` set, this skips all transponders but the one being built; without it,
            // that one alone.
            if ((transponder.id == transponder_.id) != actual)
                continue;
            append(sdt, sdt_sections(network_, transponder, actual));
            for (const Service &service : transponder.services) {
                append(present_following,
                       eit_present_following_sections(network_, transponder, service, actual));
                // Without an interval send() would drop the sections anyway, so the schedule is
                // not even built.
                if (network_.interval(schedule_table))
                    append(schedule, eit_schedule_sections(network_, transponder, service, actual));
            }
        }
        // Sent only now that the sections of all the transponders are gathered, so that each round
        // spreads the whole set evenly. Sending per transponder would start every set at the same
        // moment.
        send(actual ? Table::Sdt : Table::SdtOther, PID_SDT_BAT, sdt);
        send(actual ? Table::Eit : Table::EitOther, PID_EIT, present_following);
        send(schedule_table, PID_EIT, schedule);
    }

    void send_time()
    {
        // Without a clock the stream has neither TDT nor TOT.
        if (!network_.clock)
            return;
        // Rounds down to whole seconds: a section sent at 8.64 s carries the clock's start plus 8
        // s.
        const auto clock_at = [&](Time time) { return *network_.clock + floor<seconds>(time); };
        // These sections cannot go through send(), which repeats the same bytes in each round;
        // here every round needs a section of its own with the time at its start.
        for_each_round(network_.interval(Table::Tdt), [&](Time start, Time) {
            multiplexer_.add_section(PID_TIME, start, tdt_section(clock_at(start)));
        });
        for_each_round(network_.interval(Table::Tot), [&](Time start, Time) {
            multiplexer_.add_section(PID_TIME, start, tot_section(network_, clock_at(start)));
        });
    }

    /// Those with one PID and one interval form a carousel.
    void send_private_sections()
    {
        // Sections of one key keep the order of the description. The same PID with another
        // interval makes a separate carousel with its own rounds.
        std::map<std::pair<uint16_t, Duration>, Sections> carousels;
        for (const PrivateSection &section : transponder_.sections)
            carousels[{section.pid, section.interval}].push_back(section.bytes);
        for (const auto &[key, sections] : carousels)
            send(key.second, key.first, sections);
    }

    void send_carousels(const Service &service, const std::filesystem::path &media_dir)
    {
        for (const Carousel &carousel : service.carousels) {
            send(carousel.interval, carousel.pid,
                 carousel_sections(carousel, [&](const CarouselModule &module) {
                     // An unreadable file is reported at the line of its module, not at that of
                     // the carousel.
                     return read_file(media_dir / module.file, module.line);
                 }));
        }
    }

    void send_components(const Service &service, const std::filesystem::path &media_dir)
    {
        // NULL_PID stands for a service without a PCR.
        if (service.pcr_pid != NULL_PID)
            multiplexer_.add_pcr(service.pcr_pid);

        // Filled from all audio and video components before anything is sent, because the delay
        // depends on every frame.
        std::vector<TimedFrame> frames;
        for (const Component &component : service.components) {
            if (component.content == Component::Content::Video ||
                component.content == Component::Content::Audio) {
                time_frames(component, read_file(media_dir / component.file, component.line),
                            transponder_.duration, frames);
            }
        }
        // One delay for the whole service keeps its streams in step.
        Ticks delay{};
        // Finds the smallest delay with which no frame is decoded before it has arrived and the
        // margin has passed. A frame sent until 300 ms and due at 100 ms needs 300 + 40 - 100 =
        // 240 ms. Rounding up to ticks keeps the margin whole.
        for (const TimedFrame &frame : frames)
            delay =
                std::max(delay, ceil<Ticks>(frame.send_until + DECODING_MARGIN) - frame.decoding);
        for (const TimedFrame &frame : frames)
            multiplexer_.add_pes(frame.pid, frame.send_from, pes_packet(frame, delay));
        // Subtitles and teletext come second because they are presented with the delay found
        // above. In a service without audio and video that delay is zero, so the margin takes its
        // place.
        for (const Component &component : service.components) {
            if (component.content == Component::Content::Subtitle)
                send_subtitles(component, media_dir, std::max(delay, ceil<Ticks>(DECODING_MARGIN)));
            if (component.content == Component::Content::Teletext)
                send_teletext(component, media_dir, std::max(delay, ceil<Ticks>(DECODING_MARGIN)));
        }
    }

    /// The pages' packets in turn, `lines` a frame, the first half on the first field, each PES
    /// presented when the picture sent with it is. Its PES are whole transport packets, without
    /// adaptation fields: the last takes stuffing units for the packets that make the PID's
    /// counter run on.
    void send_teletext(const Component &component, const std::filesystem::path &media_dir,
                       Ticks delay)
    {
        TeletextCycle cycle;
        try {
            cycle = read_teletext(media_dir / component.file);
        } catch (const Error &error) {
            // The reader's message is kept, but the error now points at the component's line in
            // the description.
            throw Error(component.line, error.what());
        }
        if (cycle.empty())
            throw Error(component.line, "the teletext file has no pages");
        const int64_t frames = transponder_.duration / TELETEXT_FRAME;
        // Every packet of the cycle must be sent at least once. A stream of 9600 ms has 240
        // frames, so lines=16 leaves room for 240 * 16 = 3840 packets.
        if (size_t(frames) * component.lines < cycle.size())
            throw Error(component.line,
                        "the pages take " + std::to_string(cycle.size()) +
                            " lines, more than the stream's duration has at lines=" +
                            std::to_string(component.lines));
        // The PES are held back as units because the stuffing of the last one depends on the
        // packet count of them all.
        std::vector<std::pair<Time, std::vector<Bytes>>> pes_units;
        size_t next = 0;
        size_t packets = 0;
        for (int64_t frame = 0; frame < frames; ++frame) {
            std::vector<Bytes> units;
            const size_t first_field = (component.lines + 1) / 2;
            for (size_t i = 0; i < component.lines; ++i) {
                const bool first = i < first_field;
                const int line = FIRST_TELETEXT_LINE + int(first ? i : i - first_field);
                units.push_back(teletext_unit(cycle[next], first ? 0 : 1, line));
                // The cycle starts again when it runs out, even in the middle of a frame.
                next = (next + 1) % cycle.size();
            }
            // A trial PES, built just for its size, so any PTS will do. It must come before the
            // units are moved away.
            packets += teletext_pes(0, units).size() / PAYLOAD_BYTES;
            pes_units.push_back({TELETEXT_FRAME * frame, std::move(units)});
        }
        // With 35 packets, 35 % 16 = 3 and 13 are missing. The outer modulo turns 16 into 0 when
        // the count already fits.
        const size_t missing = (COUNTER_RUN - packets % COUNTER_RUN) % COUNTER_RUN;
        for (size_t i = 0; i < pes_units.size(); ++i) {
            const auto &[time, units] = pes_units[i];
            const auto pts = static_cast<uint64_t>((ceil<Ticks>(time) + delay).count());
            multiplexer_.add_pes(component.pid, time,
                                 teletext_pes(pts, units, i + 1 == pes_units.size() ? missing : 0));
        }
    }

    /// Each display set is sent at its time and presented when the picture sent then is.
    void send_subtitles(const Component &component, const std::filesystem::path &media_dir,
                        Ticks delay)
    {
        std::vector<SubtitleUnit> units;
        try {
            units = read_subtitles(media_dir / component.file, media_dir);
        } catch (const Error &error) {
            throw Error(component.line, error.what());
        }
        for (const SubtitleUnit &unit : units) {
            // The end itself is excluded: a set at exactly the stream's duration is refused.
            if (unit.time >= transponder_.duration)
                throw Error(component.line, "a display set lies beyond the stream's duration");
            const auto pts = static_cast<uint64_t>((ceil<Ticks>(unit.time) + delay).count());
            multiplexer_.add_pes_burst(component.pid, unit.time, subtitle_pes(pts, unit.segments));
        }
    }

    const Network &network_;
    const Transponder &transponder_;
    Multiplexer multiplexer_;
};

} // namespace

// Both keys of one service, owned here: allocated on construction and freed by the destructor. A
// copy would free them a second time, hence the deleted copy operations.
struct Scrambler::Keys {
    dvbcsa_key_s *even = dvbcsa_key_alloc();
    dvbcsa_key_s *odd = dvbcsa_key_alloc();
    double period_us; ///< of one crypto period

    Keys() = default;
    Keys(const Keys &) = delete;
    Keys &operator=(const Keys &) = delete;
    ~Keys()
    {
        dvbcsa_key_free(even);
        dvbcsa_key_free(odd);
    }
};

// Gives every PID of the 13-bit range an entry, so that scramble() finds the keys by a plain
// index.
Scrambler::Scrambler(const Transponder &transponder, size_t loop_packets)
    : service_of_pid_(8192, -1), loop_packets_(loop_packets)
{
    // An empty loop leaves `services_` empty, and scramble() then returns before it divides by the
    // packet count.
    if (loop_packets == 0)
        return;
    packet_us_ = duration<double, std::micro>(transponder.duration).count() / double(loop_packets);
    for (const Service &service : transponder.services) {
        // The limit keeps an index within the int8_t of the PID table, where -1 means none.
        if (!service.scrambling || services_.size() >= 127)
            continue;
        const Scrambling &s = *service.scrambling;
        auto keys = std::make_unique<Keys>();
        dvbcsa_key_set(s.even.data(), keys->even);
        dvbcsa_key_set(s.odd.data(), keys->odd);
        keys->period_us = duration<double, std::micro>(s.period).count();
        for (const Component &component : service.components) {
            // PIDs that are not entered here stay clear, such as those of the tables and of
            // components without content.
            if (component.content != Component::Content::None)
                service_of_pid_[component.pid & 0x1FFF] = int8_t(services_.size());
        }
        services_.push_back(std::move(keys));
    }
}

// Defined here, where Keys is complete; the unique_ptrs could not delete it in the header.
Scrambler::~Scrambler() = default;

void Scrambler::scramble(uint8_t *packets, size_t count, uint64_t first) const
{
    if (services_.empty())
        return;
    for (size_t i = 0; i < count; ++i) {
        uint8_t *p = packets + i * PACKET_SIZE;
        const int8_t service = service_of_pid_[(p[1] & 0x1F) << 8 | p[2]];
        // Packets without payload (PCRs alone) stay clear, and so do adaptation fields.
        if (service < 0 || !(p[3] & 0x10))
            continue;
        // An adaptation field takes its length byte and as many bytes as that says: with p[4] = 7
        // the payload starts at 5 + 7 = 12.
        const size_t payload = (p[3] & 0x20) ? 5 + size_t(p[4]) : 4;
        // Nothing is left to encrypt, and the subtraction below would wrap round if the field
        // claimed more than the packet.
        if (payload >= PACKET_SIZE)
            continue;
        const Keys &keys = *services_[size_t(service)];
        // In a loop of 1000 packets, packet 1003 has place 3, so each pass uses the same key for
        // the same place.
        const uint64_t place = (first + i) % loop_packets_;
        // Even and odd periods alternate from the start of the loop. With packets of 1 ms and a
        // period of 2 s, place 3000 is at 3 s, in period 1, which is odd.
        const bool odd_period = uint64_t(double(place) * packet_us_ / keys.period_us) % 2 == 1;
        dvbcsa_encrypt(odd_period ? keys.odd : keys.even, p + payload,
                       unsigned(PACKET_SIZE - payload));
        // The top two bits tell the receiver which key to take, 10 for even and 11 for odd. They
        // must agree with the key used above; the mask keeps the adaptation flags and the
        // continuity counter.
        p[3] = uint8_t((p[3] & 0x3F) | (odd_period ? 0xC0 : 0x80));
    }
}

void scramble_stream(const Transponder &transponder, Bytes &stream)
{
    // The stream counts as one whole loop, so a packet's place is its index.
    const size_t count = stream.size() / PACKET_SIZE;
    Scrambler(transponder, count).scramble(stream.data(), count, 0);
}

Bytes build_stream(const Network &network, const Transponder &transponder,
                   const std::filesystem::path &media_dir, bool clear)
{
    // Scrambling works on finished packets, as the period of each follows from its place in the
    // stream.
    Bytes stream = Builder(network, transponder).build(media_dir);
    if (!clear)
        scramble_stream(transponder, stream);
    return stream;
}

Bytes read_file(const std::filesystem::path &path, int line)
{
    std::error_code error;
    // The overload with an error code does not throw, so a missing file becomes an Error with the
    // line of the description.
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        throw Error(line, "cannot read " + path.string() + ": " + error.message());
    Bytes bytes(size);
    std::ifstream file(path, std::ios::binary);
    // Also fails when the file could not be opened or gives fewer bytes than its size. An empty
    // file passes and returns no bytes.
    if (!file.read(reinterpret_cast<char *>(bytes.data()), bytes.size()))
        throw Error(line, "cannot read " + path.string());
    return bytes;
}

} // namespace tsbuild
