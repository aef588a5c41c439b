// The head-end of a cable network described in the stream builder's format.
#include "sim/head_end.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>

#include "platform/board/stream_source/looped_stream.h"
#include "sim/network.h"
#include "tools/tsbuild/stream.h"
#include "tools/tsbuild/tables.h"

namespace sim
{

namespace
{

using namespace std::chrono;
using tsbuild::Instant;
using tsbuild::Sections;
using tsbuild::Table;

constexpr size_t PACKET = TS_PACKET_SIZE;
constexpr size_t PAYLOAD = PACKET - 4;
constexpr uint16_t PID_EIT = 0x12;
constexpr uint16_t NULL_PID = 0x1FFF;
constexpr uint8_t VERSIONS = 32;
constexpr uint16_t EVENT_IDS = 0xFFFF;

/// The EIT tables that the head-end sends, each at its own interval.
constexpr Table EIT_TABLES[] = {Table::Eit, Table::EitOther, Table::Schedule, Table::ScheduleOther};

/// How long a service's list of events takes before it starts again: whole days.
seconds repeat_span(const tsbuild::Service &service)
{
    const auto &events = service.events;
    const seconds span = events.back().start + events.back().duration - events.front().start;
    return std::max<seconds>(days(1), ceil<days>(span));
}

/// The events of a service around one time, as a service of their own for the table makers.
tsbuild::Service service_with(const tsbuild::Service &service, std::vector<tsbuild::Event> events,
                              uint32_t version_step)
{
    tsbuild::Service view = service;
    view.events = std::move(events);
    view.version = static_cast<uint8_t>((service.version + version_step) % VERSIONS);
    return view;
}

/// One transponder's EIT sections as they are now, made again only when they change.
class EitMaker
{
public:
    EitMaker(const tsbuild::Network &network, const tsbuild::Transponder &transponder)
        : network_(network), transponder_(transponder)
    {
    }

    Sections sections(Table table, Instant now)
    {
        const bool actual = table == Table::Eit || table == Table::Schedule;
        const bool schedule = table == Table::Schedule || table == Table::ScheduleOther;
        Sections all;
        for (const tsbuild::Transponder &transponder : network_.transponders) {
            if ((transponder.id == transponder_.id) != actual)
                continue;
            for (const tsbuild::Service &service : transponder.services) {
                if (service.events.empty())
                    continue;
                Cached &cached = cache_[{static_cast<int>(table), transponder.id, service.id}];
                const int64_t key =
                    schedule ? schedule_key(service, now) : present_key(service, now);
                if (!cached.made || cached.key != key) {
                    cached.sections = schedule ? make_schedule(transponder, service, actual, now)
                                               : make_present(transponder, service, actual, now);
                    cached.key = key;
                    cached.made = true;
                }
                all.insert(all.end(), cached.sections.begin(), cached.sections.end());
            }
        }
        return all;
    }

private:
    struct Cached {
        bool made = false;
        int64_t key = 0;
        Sections sections;
    };

    /// Counts the days of the schedule: it changes at each midnight.
    static int64_t schedule_key(const tsbuild::Service &, Instant now)
    {
        return floor<days>(now).time_since_epoch().count();
    }

    /// Counts the events that have started by now: present and following change with it.
    static int64_t present_key(const tsbuild::Service &service, Instant now)
    {
        const auto &events = service.events;
        if (now < events.front().start)
            return 0;
        const seconds span = repeat_span(service);
        const seconds since = now - events.front().start;
        const auto started = std::ranges::upper_bound(events, events.front().start + since % span,
                                                      {}, &tsbuild::Event::start);
        return since / span * int64_t(events.size()) + (started - events.begin());
    }

    Sections make_present(const tsbuild::Transponder &transponder, const tsbuild::Service &service,
                          bool actual, Instant now) const
    {
        // The present event began less than its length ago, which is under 100 hours.
        const std::vector<tsbuild::Event> events =
            events_between(service, now - hours(100), now + repeat_span(service) * 2);
        const tsbuild::Service view =
            service_with(service, events, static_cast<uint32_t>(present_key(service, now)));
        return eit_present_following_sections(network_, transponder, view, actual, now);
    }

    Sections make_schedule(const tsbuild::Transponder &transponder, const tsbuild::Service &service,
                           bool actual, Instant now) const
    {
        const Instant midnight = floor<days>(now);
        const tsbuild::Service view =
            service_with(service, events_between(service, midnight, midnight + days(SCHEDULE_DAYS)),
                         static_cast<uint32_t>(schedule_key(service, now)));
        return eit_schedule_sections(network_, transponder, view, actual, now);
    }

    const tsbuild::Network &network_;
    const tsbuild::Transponder &transponder_;
    std::map<std::tuple<int, uint16_t, uint16_t>, Cached> cache_;
};

/// A transponder's stream: its loop, and the EITs in the loop's null packets.
class HeadEndStream : public LiveStream
{
public:
    /// `loop` unscrambled: its services with a `scramble` line are scrambled as they are sent,
    /// after their time stamps were moved on.
    HeadEndStream(std::shared_ptr<const tsbuild::Network> network, size_t transponder,
                  std::shared_ptr<const std::vector<uint8_t>> loop,
                  std::shared_ptr<const tsbuild::Scrambler> scrambler)
        : network_(std::move(network)), transponder_(network_->transponders.at(transponder)),
          loop_(std::move(loop), duration_cast<nanoseconds>(transponder_.duration).count(),
                {.restamp = true, .clock = network_->clock->time_since_epoch().count()}),
          eit_(*network_, transponder_), scrambler_(std::move(scrambler))
    {
    }

    uint64_t packets_per_period() const override { return loop_.packets_per_period(); }
    Time period() const override { return loop_.period(); }
    bool well_formed() const override { return loop_.well_formed(); }

    void make(uint64_t first, size_t count, uint8_t *out) override
    {
        loop_.make(first, count, out);
        scrambler_->scramble(out, count, first);
        if (first != next_) {
            // Joined anew: every table is due at once.
            queue_.clear();
            queued_.fill(0);
            next_due_.fill(0);
            next_check_ = 0;
        }
        next_ = first + count;
        if (first >= next_check_)
            queue_due_tables(due(first));
        if (queue_.empty())
            return;
        for (size_t i = 0; i < count && !queue_.empty(); ++i) {
            uint8_t *packet = out + i * PACKET;
            if (((packet[1] & 0x1F) << 8 | packet[2]) == NULL_PID)
                put_eit_packet(packet);
        }
    }

private:
    struct Queued {
        size_t table;
        tsbuild::Bytes section;
        size_t sent = 0; ///< bytes of it
    };

    /// Queues the tables that are due and sets when the next one will be.
    void queue_due_tables(Time now)
    {
        Time next = NEVER;
        for (size_t t = 0; t < std::size(EIT_TABLES); ++t) {
            const std::optional<tsbuild::Duration> interval = network_->interval(EIT_TABLES[t]);
            if (!interval)
                continue;
            // A table's sections go again only once the last sending of them has gone.
            if (now >= next_due_[t] && queued_[t] == 0) {
                next_due_[t] = now + duration_cast<nanoseconds>(*interval).count();
                const Instant at = *network_->clock + seconds(now / SECOND);
                for (tsbuild::Bytes &section : eit_.sections(EIT_TABLES[t], at)) {
                    queue_.push_back({t, std::move(section)});
                    ++queued_[t];
                }
            }
            next = std::min(next, next_due_[t]);
        }
        next_check_ = next == NEVER ? UINT64_MAX : first_due_from(next);
    }

    /// The next packet of the queued sections; each section starts a packet.
    void put_eit_packet(uint8_t *packet)
    {
        Queued &head = queue_.front();
        const bool start = head.sent == 0;
        packet[0] = 0x47;
        packet[1] = static_cast<uint8_t>((start ? 0x40 : 0) | PID_EIT >> 8);
        packet[2] = PID_EIT & 0xFF;
        packet[3] = static_cast<uint8_t>(0x10 | counter_);
        counter_ = (counter_ + 1) & 0x0F;
        uint8_t *payload = packet + 4;
        size_t room = PAYLOAD;
        if (start) {
            *payload++ = 0; // pointer_field
            --room;
        }
        const size_t size = std::min(room, head.section.size() - head.sent);
        std::memcpy(payload, head.section.data() + head.sent, size);
        std::memset(payload + size, 0xFF, room - size);
        head.sent += size;
        if (head.sent == head.section.size()) {
            --queued_[head.table];
            queue_.pop_front();
        }
    }

    std::shared_ptr<const tsbuild::Network> network_;
    const tsbuild::Transponder &transponder_;
    LoopedStream loop_;
    EitMaker eit_;
    uint64_t next_ = UINT64_MAX;
    std::deque<Queued> queue_;
    std::array<size_t, std::size(EIT_TABLES)> queued_{};
    std::array<Time, std::size(EIT_TABLES)> next_due_{};
    uint64_t next_check_ = 0; ///< the packet from which a table may be due again

    uint8_t counter_ = 0;
    std::shared_ptr<const tsbuild::Scrambler> scrambler_;
};

/// The description whose loops the head-end plays: they carry no EIT, which the head-end makes
/// for the time it is sent.
tsbuild::Network without_eit(const tsbuild::Network &description)
{
    tsbuild::Network loops_of = description;
    for (const Table table : EIT_TABLES)
        loops_of.intervals.at(static_cast<size_t>(table)).reset();
    return loops_of;
}

} // namespace

std::vector<tsbuild::Event> events_between(const tsbuild::Service &service, Instant from,
                                           Instant to)
{
    std::vector<tsbuild::Event> found;
    const auto &events = service.events;
    if (events.empty() || to <= events.front().start)
        return found;
    const seconds span = repeat_span(service);
    const int64_t first_pass =
        from <= events.front().start ? 0 : (from - events.front().start) / span;
    const int64_t count = int64_t(events.size());
    for (int64_t pass = first_pass;; ++pass) {
        const seconds shift = span * pass;
        if (events.front().start + shift >= to)
            break;
        for (int64_t i = 0; i < count; ++i) {
            tsbuild::Event event = events[i];
            event.start += shift;
            if (event.start + event.duration <= from || event.start >= to)
                continue;
            event.id = static_cast<uint16_t>((pass * count + i) % EVENT_IDS + 1);
            found.push_back(std::move(event));
        }
    }
    return found;
}

CableNetwork head_end_network(const tsbuild::Network &description,
                              const std::filesystem::path &media_dir)
{
    if (!description.clock)
        throw std::runtime_error("a head-end needs the network's 'clock' line");
    const auto network = std::make_shared<const tsbuild::Network>(description);

    CableNetwork cable;
    for (size_t t = 0; t < network->transponders.size(); ++t) {
        const tsbuild::Transponder &transponder = network->transponders[t];
        // Scrambled packets keep the time stamps of their PES headers: the loop is made clear
        // and scrambled after the looping moved them on.
        auto clear = std::make_shared<const std::vector<uint8_t>>(
            head_end_clear_loop(description, t, media_dir));
        auto scrambler =
            std::make_shared<const tsbuild::Scrambler>(transponder, clear->size() / PACKET);
        auto loop = clear;
        if (!scrambler->empty()) {
            auto scrambled = std::make_shared<std::vector<uint8_t>>(*clear);
            scrambler->scramble(scrambled->data(), scrambled->size() / PACKET, 0);
            loop = scrambled;
        }
        CableTransponder &carrier = cable.emplace_back();
        carrier.frequency_hz = transponder.frequency_khz * 1000;
        carrier.symbol_rate = transponder.symbol_rate_ksym * 1000;
        carrier.qam = transponder.qam;
        carrier.signal_level = DEFAULT_SIGNAL_LEVEL;
        carrier.signal_quality = DEFAULT_SIGNAL_QUALITY;
        carrier.stream = loop;
        carrier.stream_rate = transponder.rate_bps;
        carrier.live = [network, t, clear, scrambler] {
            return std::make_unique<HeadEndStream>(network, t, clear, scrambler);
        };
    }
    return cable;
}

std::vector<uint8_t> head_end_clear_loop(const tsbuild::Network &network, size_t transponder,
                                         const std::filesystem::path &media_dir)
{
    const tsbuild::Network loops_of = without_eit(network);
    return tsbuild::build_stream(loops_of, loops_of.transponders.at(transponder), media_dir, true);
}

CableNetwork load_head_end(const std::filesystem::path &description,
                           const std::filesystem::path &media_dir)
{
    try {
        const tsbuild::Bytes text = tsbuild::read_file(description);
        return head_end_network(tsbuild::read_network(std::string(text.begin(), text.end())),
                                media_dir);
    } catch (const tsbuild::Error &error) {
        throw std::runtime_error(description.string() +
                                 (error.line ? ":" + std::to_string(error.line) : "") + ": " +
                                 error.what());
    }
}

} // namespace sim
