// Reads a network from its description.
#include "tools/tsbuild/network.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "tools/tsbuild/descriptors.h"
#include "tools/tsbuild/section.h"

namespace tsbuild
{
namespace
{

using namespace std::chrono;

constexpr uint8_t SERVICE_TV = 0x01;
constexpr uint8_t SERVICE_RADIO = 0x02;
constexpr uint8_t SERVICE_DATA = 0x0C;
constexpr uint8_t STREAM_MPEG2_VIDEO = 0x02;
constexpr uint8_t STREAM_MPEG1_AUDIO = 0x03;
constexpr uint8_t STREAM_DSMCC_SECTIONS = 0x0B;
constexpr uint8_t STREAM_PES_PRIVATE = 0x06;

// The fixed part of a component in the PMT: one byte of stream type, two with the PID and two with
// the length of its descriptors.
constexpr size_t PMT_COMPONENT_HEAD = 5;
// Counted in bits, 2^31, to compare with rate times duration. The ULL keeps the product from
// overflowing an int.
constexpr uint64_t MAX_STREAM_BITS = 8ULL * 256 * 1024 * 1024;

// How often a table is sent when the description does not say; without a fallback it gets no
// interval.
struct Repetition {
    std::string_view key;
    std::optional<Duration> fallback;
};

/// By Table.
constexpr Repetition REPETITIONS[] = {
    {"pat", 100ms},         {"cat", 500ms}, {"pmt", 100ms}, {"nit", 2s},       {"sdt", 1s},
    {"sdt_other", 2s},      {"bat", 2s},    {"eit", 1s},    {"eit_other", 2s}, {"schedule", 5s},
    {"schedule_other", {}}, {"tdt", 1s},    {"tot", 2s},
};
// The position in the array is the Table value, so a new table needs its row at the same place as
// in the enum. This checks only the number of rows.
static_assert(std::size(REPETITIONS) == static_cast<size_t>(Table::Count));

// The version field of a section has five bits, hence the limit of 31.
uint8_t read_version(Statement &line)
{
    return line.number("version", 0, 31, 0);
}

// A size equal to the limit still fits. Callers add up coded sizes here, while the line is known,
// so the message can point to it.
void require_fit(const Statement &line, const std::string &what, size_t size, size_t limit)
{
    if (size > limit) {
        line.fail(what + " takes " + std::to_string(size) + " bytes; a section has room for " +
                  std::to_string(limit));
    }
}

/// Reads `id`, which none of `others` may have.
template <typename Item>
uint16_t read_unique_id(Statement &line, uint16_t min, const std::vector<Item> &others)
{
    // `others` holds what was read before, so of two equal ids the later line is refused. Service
    // ids are compared within one transponder only.
    const uint16_t id = line.number("id", min, 0xFFFF);
    if (std::ranges::find(others, id, &Item::id) != others.end())
        line.fail("another " + line.keyword() + " has id " + line.text("id"));
    return id;
}

/// The PIDs of one transponder. Sections may share one; an elementary stream needs its own.
class PidUse
{
public:
    // insert keeps the first user of a PID, and the message names that line. Two PMTs may claim
    // PID 256 together, but a video stream on it fails whether it comes before or after them.
    void claim(const Statement &line, uint16_t pid, bool exclusive)
    {
        const auto [user, fresh] = users_.insert({pid, {line.line(), exclusive}});
        if (!fresh && (exclusive || user->second.exclusive))
            line.fail("the PID is already used in line " + std::to_string(user->second.line));
    }

private:
    struct User {
        int line;
        bool exclusive;
    };
    std::map<uint16_t, User> users_;
};

// Descriptors are appended in a fixed order: the subtitling or teletext one, the language, the CA
// ones, then the raw ones. A `component` line has no file and does not claim its PID, so `section`
// lines can supply what is sent there.
Component read_component(Statement &line, PidUse &pids)
{
    Component component = {};
    component.line = line.line();
    component.pid = read_pid(line, "pid");
    if (line.keyword() == "component") {
        component.stream_type = line.number("type", 0, 0xFF);
    } else if (line.keyword() == "subtitle") {
        component.stream_type = STREAM_PES_PRIVATE;
        component.content = Component::Content::Subtitle;
        component.file = line.text("file");
        pids.claim(line, component.pid, true);
        component.descriptors.push_back(subtitling_descriptor(line));
    } else if (line.keyword() == "teletext") {
        component.stream_type = STREAM_PES_PRIVATE;
        component.content = Component::Content::Teletext;
        component.file = line.text("file");
        component.lines = line.number("lines", 1, 32, 7);
        pids.claim(line, component.pid, true);
        component.descriptors.push_back(teletext_descriptor(line));
    } else {
        const bool video = line.keyword() == "video";
        component.stream_type = video ? STREAM_MPEG2_VIDEO : STREAM_MPEG1_AUDIO;
        component.content = video ? Component::Content::Video : Component::Content::Audio;
        component.file = line.text("file");
        pids.claim(line, component.pid, true);
    }
    if (line.has("language"))
        component.descriptors.push_back(language_descriptor(line));
    add_ca_descriptors(line, component.descriptors);
    add_raw_descriptors(line, component.descriptors);
    return component;
}

Instant end_of(const Event &event)
{
    return event.start + event.duration;
}

// Builds the schedule in time order, with ids counted from 1 in each service. A service without
// events needs no clock.
std::vector<Event> read_events(Statement &service, std::optional<Instant> clock)
{
    std::vector<Event> events;
    for (Statement *line : service.children({"event"})) {
        if (!clock)
            line->fail("events need a 'clock' line");
        // The default start is the end of the previous event, so lines that give only durations
        // form a schedule without gaps.
        const Instant earliest = events.empty() ? *clock : end_of(events.back());
        // Rounds up to whole seconds, the finest step the EIT can code: 1500ms becomes 2s. The
        // next event's default start follows the rounded end.
        Event event = {static_cast<uint16_t>(events.size() + 1), line->instant("start", earliest),
                       ceil<seconds>(line->duration("duration")), event_descriptors(*line)};
        // The first event is exempt and may start before the clock, so that one can already be
        // running.
        if (!events.empty() && event.start < earliest)
            line->fail("the event starts before the previous one ends");
        // The EIT codes the hours of a duration in two decimal digits.
        if (event.duration >= 100h)
            line->fail("an event lasts less than 100h");
        add_raw_descriptors(*line, event.descriptors);
        require_fit(*line, "the event", coded_size(event.descriptors), MAX_EVENT_BYTES);
        events.push_back(std::move(event));
    }
    // Must come before the division by `listed` and the calls of back() below, which need at least
    // one event.
    if (events.empty())
        return events;

    const size_t listed = events.size();
    // The upper limit keeps the total within 0xFFFF, so that the ids of the copies fit 16 bits:
    // 1000 events can be repeated 65 times.
    const size_t total = listed * service.number("repeat_events", 1, 0xFFFF / listed, 1);
    // From the first start to the last end, gaps between events included, so each round begins the
    // moment the one before it ends.
    const seconds span = end_of(events.back()) - events.front().start;
    while (events.size() < total) {
        // Copies the event one round back, which already carries the shifts of earlier rounds.
        // With three listed, the fourth is the first plus one span and the seventh the first plus
        // two. It is a copy because push_back may move the elements.
        Event again = events[events.size() - listed];
        again.id = static_cast<uint16_t>(events.size() + 1);
        again.start += span;
        events.push_back(std::move(again));
    }
    // The schedule's 16 tables cover four days each, counted from midnight of the clock's day.
    // Events are in order, so testing the last start is enough.
    if (events.back().start >= floor<days>(*clock) + days(64))
        service.fail("the schedule reaches 64 days at the most");
    return events;
}

/// The video stream carries the PCR, or else the first audio stream.
uint16_t default_pcr_pid(const std::vector<Component> &components)
{
    // The outer loop is over the kinds, so a video stream wins even when an audio line stands
    // before it.
    for (const auto content : {Component::Content::Video, Component::Content::Audio}) {
        const auto found = std::ranges::find(components, content, &Component::content);
        if (found != components.end())
            return found->pid;
    }
    // In a PMT, the null PID says that the service has no PCR.
    return NULL_PID;
}

// Reads the service's own keys and CA lines first, then its components and carousels, and adds up
// the PMT size on the way. `network` must already have its clock, which the events need.
Service read_service(Statement &line, const Network &network, const Transponder &transponder,
                     PidUse &pids)
{
    Service service = {};
    service.line = line.line();
    service.id = read_unique_id(line, 1, transponder.services);
    service.type = line.choice(
        "type", {{"tv", SERVICE_TV}, {"radio", SERVICE_RADIO}, {"data", SERVICE_DATA}}, SERVICE_TV);
    service.version = read_version(line);
    service.pmt_pid = read_pid(line, "pmt_pid");
    // Claimed as shared, so several services may have their PMTs on one PID. Claiming it before
    // the components makes a clash show up at the component's line.
    pids.claim(line, service.pmt_pid, false);

    add_ca_descriptors(line, service.pmt_descriptors);
    if (Statement *scramble = line.child("scramble")) {
        Scrambling s{};
        s.ca_system = uint16_t(scramble->number("system", 0, 0xFFFF));
        s.ca_pid = read_pid(*scramble, "pid");
        const auto word = [&](std::string_view key, std::array<uint8_t, 8> &out) {
            const Bytes bytes = scramble->hex(key);
            // The length is checked before the copy, which would otherwise run past the end of the
            // array.
            if (bytes.size() != out.size())
                scramble->fail(std::string(key) + " must be 8 bytes");
            std::copy(bytes.begin(), bytes.end(), out.begin());
        };
        word("even", s.even);
        word("odd", s.odd);
        s.period = scramble->duration("period", std::chrono::seconds(10));
        // The project's test CA system carries the two words in its descriptor's private data.
        Bytes data;
        put(data, s.ca_system, 2);
        // The top three bits are reserved and set to ones above the 13-bit PID: 0x0100 becomes
        // 0xE100.
        put(data, 0xE000 | s.ca_pid, 2);
        data.insert(data.end(), s.even.begin(), s.even.end());
        data.insert(data.end(), s.odd.begin(), s.odd.end());
        service.pmt_descriptors.push_back({0x09, data}); // CA_descriptor
        service.scrambling = s;
    }
    // Taken here, while the list holds nothing but CA descriptors. After the loop below, a raw
    // descriptor meant for the PMT would also mark the service as scrambled.
    service.scrambled = !service.pmt_descriptors.empty();
    service.sdt_descriptors.push_back(service_descriptor(line, service.type));
    for (Statement *raw : line.children({"descriptor"})) {
        const bool in_pmt = raw->choice("in", {{"pmt", true}, {"sdt", false}});
        (in_pmt ? service.pmt_descriptors : service.sdt_descriptors)
            .push_back(raw_descriptor(*raw));
    }

    // Starts with the service's own descriptors, so it has to follow everything that adds to them.
    size_t pmt_size = coded_size(service.pmt_descriptors);
    for (Statement *component :
         line.children({"video", "audio", "component", "subtitle", "teletext"})) {
        service.components.push_back(read_component(*component, pids));
        // A `ca` line below a single component is enough to mark the whole service.
        service.scrambled |= !component->children({"ca"}).empty();
        pmt_size += PMT_COMPONENT_HEAD + coded_size(service.components.back().descriptors);
    }
    for (Statement *carousel : line.children({"carousel"})) {
        service.carousels.push_back(read_carousel(*carousel));
        pids.claim(*carousel, service.carousels.back().pid, true);
        // A carousel is listed in the PMT as a component without content or descriptors, so it
        // adds just the fixed head to the size.
        service.components.push_back({carousel->line(),
                                      service.carousels.back().pid,
                                      STREAM_DSMCC_SECTIONS,
                                      Component::Content::None,
                                      {},
                                      {}});
        pmt_size += PMT_COMPONENT_HEAD;
    }
    require_fit(line, "the PMT", pmt_size, MAX_ENTRY_BYTES);
    require_fit(line, "the SDT entry", coded_size(service.sdt_descriptors), MAX_ENTRY_BYTES);
    // Read after all components, from which the default is chosen.
    service.pcr_pid = read_pid(line, "pcr_pid", default_pcr_pid(service.components));
    service.events = read_events(line, network.clock);
    return service;
}

// Builds one section from raw bytes. Unlike read_pid, it takes any PID but the null one, so
// sections can be put on the PIDs of the standard tables too.
PrivateSection read_section(Statement &line, PidUse &pids)
{
    const uint16_t pid = line.number("pid", 0, NULL_PID - 1);
    pids.claim(line, pid, false);

    // The `extension` key alone chooses the long form, with five more header bytes and a CRC at
    // the end.
    const bool long_form = line.has("extension");
    // Leaves room in front for the head, which seal_section is given along with the rest.
    Bytes bytes(SHORT_HEAD_SIZE);
    if (long_form) {
        // Read ahead of its place because it is both the least and the default value of `last`.
        const uint32_t number = line.number("number", 0, 0xFF, 0);
        put(bytes, line.number("extension", 0, 0xFFFF), 2);
        // Version 3 gives 0xC1 | 6 = 0xC7.
        put(bytes, 0xC1 | read_version(line) << 1, 1); // reserved bits and "current"
        put(bytes, number, 1);
        put(bytes, line.number("last", number, 0xFF, number), 1);
    }
    append(bytes, line.hex("data"));

    const size_t tail = long_form ? CRC_SIZE : 0;
    const size_t least = bytes.size() + tail;
    // Checked first, so that the range for `size` below cannot have a minimum above its maximum.
    require_fit(line, "this", least, MAX_PRIVATE_SECTION);
    // `size` counts the whole section, head and CRC included; the filler therefore stops CRC_SIZE
    // bytes short in the long form.
    const size_t size = line.number("size", least, MAX_PRIVATE_SECTION, least);
    // A prime period, so that no shift by a packet or a word makes the filler look the same.
    while (bytes.size() + tail < size)
        put(bytes, bytes.size() % 251, 1);

    // 0xFF is left out of the table ids because in a section's place it means stuffing.
    return {pid, line.duration("every", 500ms),
            seal_section(bytes, line.number("table_id", 0, 0xFE),
                         long_form ? SectionForm::Psi : SectionForm::Short, long_form)};
}

// `network` holds the transponders read so far, against which the name and id are checked.
Transponder read_transponder(Statement &line, const Network &network)
{
    Transponder transponder = {};
    transponder.line = line.line();
    transponder.name = line.text("name");
    // The name is what Network::transponder searches for and what channel_file makes the stream's
    // file name from, so two alike could not be told apart.
    if (std::ranges::count(network.transponders, transponder.name, &Transponder::name) != 0)
        line.fail("another transponder is named " + transponder.name);
    transponder.id = read_unique_id(line, 0, network.transponders);
    transponder.version = read_version(line);
    transponder.frequency_khz = line.number("frequency", 1, 9'999'999);
    transponder.symbol_rate_ksym = line.number("symbol_rate", 1, 999'999, 6875);
    transponder.qam =
        line.choice("qam", {{"16", 16}, {"32", 32}, {"64", 64}, {"128", 128}, {"256", 256}}, 64);
    transponder.rate_bps = line.number("rate", 100'000, 100'000'000, 4'000'000);
    transponder.duration = line.duration("duration", 2s);
    transponder.in_nit = line.choice("in_nit", {{"yes", 1}, {"no", 0}}, 1) != 0;
    // The duration counts milliseconds, hence the division: the defaults give 4,000,000 * 2000 /
    // 1000 = 8,000,000 bits. The product is taken in 64 bits because it exceeds 32 already there.
    if (transponder.duration > 1h ||
        uint64_t{transponder.rate_bps} * transponder.duration.count() / 1000 > MAX_STREAM_BITS)
        line.fail("a stream has 256 MiB and lasts 1h at the most");

    add_ca_descriptors(line, transponder.cat_descriptors);
    // One for each transponder, so two transponders can use the same PIDs. Services claim theirs
    // first; a section may then join a PMT's PID but not that of an elementary stream.
    PidUse pids;
    for (Statement *service : line.children({"service"}))
        transponder.services.push_back(read_service(*service, network, transponder, pids));
    for (Statement *section : line.children({"section"}))
        transponder.sections.push_back(read_section(*section, pids));

    // The pointers are taken once the vector is complete, since adding a service could move the
    // others.
    std::vector<const Service *> services;
    for (const Service &service : transponder.services)
        services.push_back(&service);
    // A reference to the transponder's own list, so the changes below are kept. The delivery
    // descriptor goes in front and the raw ones at the end.
    Descriptors &in_nit = transponder.nit_descriptors = service_list_descriptors(services);
    in_nit.insert(in_nit.begin(), cable_delivery_descriptor(transponder));
    add_raw_descriptors(line, in_nit);
    require_fit(line, "the NIT entry", coded_size(in_nit), MAX_ENTRY_BYTES);
    return transponder;
}

Bouquet read_bouquet(Statement &line, const Network &network)
{
    Bouquet bouquet = {read_unique_id(line, 0, network.bouquets),
                       read_version(line),
                       {bouquet_name_descriptor(line)},
                       {}};
    add_raw_descriptors(line, bouquet.descriptors);
    require_fit(line, "the bouquet", coded_size(bouquet.descriptors), MAX_ENTRY_BYTES);
    for (Statement *member : line.children({"member"})) {
        const uint16_t id = member->number("service", 1, 0xFFFF);
        // The service may be on any transponder, so the bouquets have to be read after all of
        // these.
        if (std::ranges::none_of(network.transponders, [id](const Transponder &transponder) {
                return std::ranges::count(transponder.services, id, &Service::id) != 0;
            }))
            member->fail("no service has id " + member->text("service"));
        bouquet.service_ids.push_back(id);
    }
    return bouquet;
}

void read_clock(Statement &line, Network &network)
{
    network.clock = line.instant("utc");
    // The offsets are read relative to the clock, which therefore has to be set first.
    for (Statement *local : line.children({"local_time"}))
        network.tot_descriptors.push_back(local_time_offset_descriptor(*local, *network.clock));
    require_fit(line, "the TOT", coded_size(network.tot_descriptors), MAX_ENTRY_BYTES);
}

// `line` is null when there is no `repeat` line, and every table then takes its fallback. The
// value "off" assigns nothing, so the entry stays as the new Network had it.
void read_intervals(Statement *line, Network &network)
{
    for (size_t table = 0; table < std::size(REPETITIONS); ++table) {
        const auto &[key, fallback] = REPETITIONS[table];
        if (!line || !line->has(key))
            network.intervals[table] = fallback;
        else if (line->text(key) != "off")
            network.intervals[table] = line->duration(key);
    }
}

} // namespace

const Transponder &Network::transponder(std::string_view name) const
{
    const auto found = std::ranges::find(transponders, name, &Transponder::name);
    if (found == transponders.end())
        throw Error(0, "no transponder is named " + std::string(name));
    return *found;
}

// The order matters: the clock serves the events inside transponders, and the bouquets look up
// services in the finished transponders.
Network read_network(std::string_view description)
{
    Statement root = Statement::parse(description);
    Statement *line = root.child("network");
    if (!line)
        root.fail("a 'network' line is needed");

    Network network = {};
    network.id = line->number("id", 0, 0xFFFF);
    network.version = read_version(*line);
    network.descriptors.push_back(network_name_descriptor(*line));
    add_raw_descriptors(*line, network.descriptors);
    require_fit(*line, "the network", coded_size(network.descriptors), MAX_ENTRY_BYTES);

    if (Statement *clock = root.child("clock"))
        read_clock(*clock, network);
    read_intervals(root.child("repeat"), network);
    for (Statement *transponder : root.children({"transponder"}))
        network.transponders.push_back(read_transponder(*transponder, network));
    for (Statement *bouquet : root.children({"bouquet"}))
        network.bouquets.push_back(read_bouquet(*bouquet, network));
    // Has to be last: a key or line counts as used only once one of the calls above has read it.
    root.require_all_used();
    return network;
}

// Writes one entry for each transponder, in the order of the description.
std::string channel_file(const Network &network)
{
    std::ostringstream file;
    for (const Transponder &transponder : network.transponders) {
        // Frequency and symbol rate are written in units 1000 times smaller than they are kept in:
        // 346000 becomes 346000000. The largest frequency, 9,999,999 kHz, would not fit 32 bits in
        // Hz, so it is widened first.
        file << "[CHANNEL]\n"
             << "\tDELIVERY_SYSTEM = DVBC/ANNEX_A\n"
             << "\tFREQUENCY = " << uint64_t{transponder.frequency_khz} * 1000 << "\n"
             << "\tSYMBOL_RATE = " << transponder.symbol_rate_ksym * 1000 << "\n"
             << "\tINNER_FEC = NONE\n"
             << "\tMODULATION = QAM/" << transponder.qam << "\n"
             << "\tINVERSION = AUTO\n"
             << "\tSTREAM = " << transponder.name << ".ts\n"
             << "\tSTREAM_RATE = " << transponder.rate_bps << "\n\n";
    }
    return file.str();
}

} // namespace tsbuild
