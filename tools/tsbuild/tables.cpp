// The sections of each table.
//
// The library lays out the body of each section, but is not trusted with the rest: it gives SDT
// other the table id of SDT actual, clears reserved bits, miscounts the length of the TOT and of
// the BAT's descriptor loops, loses descriptors where it cuts a table into sections, and knows
// nothing of EIT segments. So tables are cut and numbered here, and every section is sealed again.
#include "tools/tsbuild/tables.h"

#include <algorithm>
#include <span>

#include "tools/tsbuild/coding.h"
#include "tools/tsbuild/descriptors.h"
#include "tools/tsbuild/dvbpsi.h"
#include "tools/tsbuild/section.h"

namespace tsbuild
{
namespace
{

using namespace std::chrono;

// Turns the network description into finished sections, one function for each table. Most of them
// fill a libdvbpsi object, copy the generated sections out without their CRCs, correct bytes in
// place and seal the result. Sealing has to come last, because the CRC covers every byte before
// it. NIT, SDT and BAT share one routine that cuts their loops and numbers the parts, while EIT
// sections are built singly at positions worked out beforehand. The TDT is written by hand.
enum TableId : uint8_t {
    TID_PAT = 0x00,
    TID_CAT = 0x01,
    TID_PMT = 0x02,
    TID_NIT = 0x40,
    TID_SDT_ACTUAL = 0x42,
    TID_SDT_OTHER = 0x46,
    TID_BAT = 0x4A,
    TID_EIT_ACTUAL = 0x4E,
    TID_EIT_OTHER = 0x4F,
    // The first of a run of ids: each 32 segments of the schedule take the next one, so segment 40
    // is in 0x51.
    TID_SCHEDULE_ACTUAL = 0x50,
    TID_SCHEDULE_OTHER = 0x60,
    TID_TDT = 0x70,
    TID_TOT = 0x73,
};

enum RunningStatus : uint8_t { STATUS_UNDEFINED = 0, STATUS_NOT_RUNNING = 1, STATUS_RUNNING = 4 };

constexpr uint16_t NIT_PID = 0x10;
// A section of 1024 bytes less 8 of head and 4 of CRC leaves 1012, at four bytes for each program.
constexpr int PAT_PROGRAMS_PER_SECTION = 253;

constexpr size_t LOOP_LENGTH_SIZE = 2;
constexpr size_t ENTRY_HEAD_SIZE = 6; ///< in NIT and BAT; a byte less in the SDT
constexpr size_t MAX_TABLE_SECTIONS = 256;
constexpr size_t SECTION_NUMBER_AT = 6;
constexpr size_t LAST_SECTION_NUMBER_AT = 7;
constexpr size_t EIT_SEGMENT_LAST_AT = 12;
constexpr size_t EIT_LAST_TABLE_ID_AT = 13;
// The eight common bytes, transport stream id, original network id, and the two single bytes at 12
// and 13.
constexpr size_t EIT_HEAD_SIZE = 14;
// Event id 2, start 5, duration 3, and 2 for status, scrambling flag and loop length.
constexpr size_t EIT_EVENT_HEAD_SIZE = 12;
constexpr size_t TOT_HEAD_SIZE = 10;

constexpr hours SEGMENT_SPAN = 3h;
// Eight numbers for each of 32 segments use up the 256 values of the one-byte section number.
constexpr size_t SEGMENT_SECTIONS = 8;
constexpr size_t TABLE_SEGMENTS = 32;

// `owner` can be the direct result of a dvbpsi add call: a null there ends in bad_alloc before a
// descriptor is added to it.
template <typename Owner, typename Add>
void add_all(Owner *owner, Add add, const Descriptors &descriptors)
{
    for (Descriptor copy : descriptors) { // the library wants them writable
        copy.data.reserve(1);             // and never null
        if (!owner || !add(owner, copy.tag, copy.data.size(), copy.data.data()))
            throw std::bad_alloc();
    }
}

/// The generated sections without their CRCs.
Sections bodies(dvbpsi_psi_section_t *generated)
{
    // Takes over the generated list, which is freed on leaving, also when copying throws. The
    // bytes must therefore be copied before the return.
    const auto list = own(generated, dvbpsi_DeletePSISections);
    Sections sections;
    for (const dvbpsi_psi_section_t *section = generated; section; section = section->p_next)
        sections.emplace_back(section->p_data, section->p_payload_end);
    return sections;
}

// For tables whose sections need no further change. The table id is given again, as the library's
// own may be wrong.
Sections sealed(Sections sections, uint8_t table_id, SectionForm form)
{
    for (Bytes &section : sections)
        section = seal_section(std::move(section), table_id, form);
    return sections;
}

/// The length of a loop is 12 bits after four reserved ones.
size_t loop_length(const Bytes &section, size_t at)
{
    return (section.at(at) & 0x0F) << 8 | section.at(at + 1);
}

// `length` must be below 0x1000, or it would run into the reserved bits. 0x112 is written as F1
// 12.
void set_loop_length(Bytes &section, size_t at, size_t length)
{
    section.at(at) = 0xF0 | length >> 8;
    section.at(at + 1) = length & 0xFF;
}

/// One turn of the main loop of an SDT, NIT or BAT.
struct Entry {
    // The transport stream id in NIT and BAT, the service id in the SDT.
    uint16_t id;
    Descriptors descriptors;
};
using Entries = std::span<const Entry>;

/// Has `generate(entries, is_first)` make each section, of as many entries as fit. The first has
/// `first_used` bytes less room.
template <typename Generate>
Sections in_sections(Entries entries, size_t first_used, Generate generate)
{
    Sections sections;
    // The body runs once even without entries, so such a table still has one section with an empty
    // loop.
    do {
        size_t used = sections.empty() ? first_used : 0;
        size_t count = 0;
        for (; count < entries.size(); ++count) {
            used += ENTRY_HEAD_SIZE + coded_size(entries[count].descriptors);
            // The limit leaves room for one entry of the largest size. Descriptors of an entry
            // must not exceed MAX_ENTRY_BYTES: a larger one would never fit, `count` would stay 0
            // and the loop would not end. Only the first section may come out without entries,
            // when the table's own descriptors fill it.
            if (used > ENTRY_HEAD_SIZE + MAX_ENTRY_BYTES)
                break;
        }
        append(sections, generate(entries.first(count), sections.empty()));
        entries = entries.subspan(count);
    } while (!entries.empty());

    // The section number is one byte, so 0 to 255 is all there is.
    if (sections.size() > MAX_TABLE_SECTIONS)
        throw Error(0, "a table needs more than 256 sections");
    // Numbering waits until every section exists, because each one carries the number of the last.
    for (size_t i = 0; i < sections.size(); ++i) {
        sections[i].at(SECTION_NUMBER_AT) = i;
        sections[i].at(LAST_SECTION_NUMBER_AT) = sections.size() - 1;
    }
    return sections;
}

/// The events of one section of an EIT.
using EventGroup = std::vector<const Event *>;

// Where a section stands in its EIT. `last` is the highest section number under the same table id,
// `segment_last` the highest within the same three hours, and `last_table_id` the final id of the
// whole schedule. Present/following uses one id and the numbers 0 and 1.
struct EitPosition {
    uint8_t table_id;
    uint8_t last_table_id;
    size_t number;
    size_t segment_last;
    size_t last;
};

Bytes eit_section(const Network &network, const Transponder &transponder, const Service &service,
                  const EventGroup &events, RunningStatus status, const EitPosition &at)
{
    const auto eit = own(dvbpsi_eit_new(at.table_id, service.id, service.version, true,
                                        transponder.id, network.id, 0, at.last_table_id),
                         dvbpsi_eit_delete);
    // Every event of the group gets the same status: running for the present one, not running for
    // the following one, undefined in the schedule.
    for (const Event *event : events) {
        add_all(dvbpsi_eit_event_add(eit.get(), event->id, utc_time(event->start),
                                     bcd_duration(event->duration), status, service.scrambled, 0),
                dvbpsi_eit_event_descriptor_add, event->descriptors);
    }
    const Sections generated =
        bodies(dvbpsi_eit_sections_generate(new_dvbpsi().get(), eit.get(), at.table_id));

    // The library cuts its sections where it likes; these events were counted to fit into one.
    Bytes section = generated.front();
    // Further sections lose their 14-byte head, and their events are joined to the first. The
    // result has one head, whose numbers are then overwritten.
    for (const Bytes &more : std::span(generated).subspan(1))
        append(section, std::span(more).subspan(EIT_HEAD_SIZE));
    section.at(SECTION_NUMBER_AT) = at.number;
    section.at(LAST_SECTION_NUMBER_AT) = at.last;
    section.at(EIT_SEGMENT_LAST_AT) = at.segment_last;
    section.at(EIT_LAST_TABLE_ID_AT) = at.last_table_id;
    return seal_section(std::move(section), at.table_id, SectionForm::Si);
}

/// For each segment up to the last that has an event, its sections; one at least.
std::vector<std::vector<EventGroup>> schedule_segments(const Service &service, Instant midnight)
{
    std::vector<std::vector<EventGroup>> segments;
    // Free bytes in the last section of the last segment. Only that section is ever added to, so
    // the events must come in order of their start.
    size_t room = 0;
    for (const Event &event : service.events) {
        // An event that began before midnight is left out even if it runs on past it.
        if (event.start < midnight)
            continue;
        // Rounds down: with midnight as zero, 07:00 is in segment 2 and 09:00 in segment 3.
        const size_t index = (event.start - midnight) / SEGMENT_SPAN;
        const size_t size = EIT_EVENT_HEAD_SIZE + coded_size(event.descriptors);
        const bool new_segment = index >= segments.size();
        // Growing by more than one gives each skipped segment a single empty group, which becomes
        // a section without events. An event that opens a segment starts a section there, however
        // much room the one before had.
        if (new_segment)
            segments.resize(index + 1, {EventGroup()});
        else if (size > room)
            segments.back().emplace_back();
        // An empty group at the end is a fresh one, opened by either branch above, and gets the
        // full room: 4096 - 14 - 4 = 4078 bytes.
        if (segments.back().back().empty())
            room = MAX_PRIVATE_SECTION - EIT_HEAD_SIZE - CRC_SIZE;
        // Checked once the new group is there, so the eighth passes and the ninth throws, naming
        // the service's line.
        if (segments.back().size() > SEGMENT_SECTIONS)
            throw Error(service.line, "the events of three hours need more than 8 sections");
        segments.back().back().push_back(&event);
        room -= size;
    }
    return segments;
}

} // namespace

// The transponder's version numbers PAT, CAT and SDT alike, so a change to one of them raises all
// three.
Sections pat_sections(const Network &network, const Transponder &transponder)
{
    const auto pat =
        own(dvbpsi_pat_new(transponder.id, transponder.version, true), dvbpsi_pat_delete);
    // Program number 0 stands for the NIT's PID and is left out when the network sends no NIT.
    if (network.interval(Table::Nit))
        dvbpsi_pat_program_add(pat.get(), 0, NIT_PID);
    for (const Service &service : transponder.services)
        dvbpsi_pat_program_add(pat.get(), service.id, service.pmt_pid);
    // The library cuts and numbers the PAT itself once it knows how many programs go into a
    // section.
    return sealed(bodies(dvbpsi_pat_sections_generate(new_dvbpsi().get(), pat.get(),
                                                      PAT_PROGRAMS_PER_SECTION)),
                  TID_PAT, SectionForm::Psi);
}

Sections cat_sections(const Transponder &transponder)
{
    if (transponder.cat_descriptors.empty())
        return {};
    const auto cat = own(dvbpsi_cat_new(transponder.version, true), dvbpsi_cat_delete);
    add_all(cat.get(), dvbpsi_cat_descriptor_add, transponder.cat_descriptors);
    Sections sections = bodies(dvbpsi_cat_sections_generate(new_dvbpsi().get(), cat.get()));
    for (Bytes &section : sections) // the CAT has no table_id_extension: the bits are reserved
        std::fill_n(section.begin() + SHORT_HEAD_SIZE, 2, 0xFF);
    return sealed(sections, TID_CAT, SectionForm::Psi);
}

// The service's version is shared with its EIT sections.
Sections pmt_sections(const Service &service)
{
    const auto pmt =
        own(dvbpsi_pmt_new(service.id, service.version, true, service.pcr_pid), dvbpsi_pmt_delete);
    add_all(pmt.get(), dvbpsi_pmt_descriptor_add, service.pmt_descriptors);
    for (const Component &component : service.components) {
        add_all(dvbpsi_pmt_es_add(pmt.get(), component.stream_type, component.pid),
                dvbpsi_pmt_es_descriptor_add, component.descriptors);
    }
    return sealed(bodies(dvbpsi_pmt_sections_generate(new_dvbpsi().get(), pmt.get())), TID_PMT,
                  SectionForm::Psi);
}

Sections nit_sections(const Network &network)
{
    std::vector<Entry> entries;
    for (const Transponder &transponder : network.transponders) {
        // Transponders kept out of the NIT are skipped. If none is left, in_sections still makes a
        // section with an empty loop.
        if (transponder.in_nit)
            entries.push_back({transponder.id, transponder.nit_descriptors});
    }

    // Called once for each section with a fresh table object. The network's descriptors go into
    // the first alone, and in_sections is told their size so that it leaves room.
    const auto generate = [&](Entries some, bool is_first) {
        const auto nit = own(dvbpsi_nit_new(TID_NIT, network.id, network.id, network.version, true),
                             dvbpsi_nit_delete);
        if (is_first)
            add_all(nit.get(), dvbpsi_nit_descriptor_add, network.descriptors);
        for (const Entry &entry : some) {
            add_all(dvbpsi_nit_ts_add(nit.get(), entry.id, network.id),
                    dvbpsi_nit_ts_descriptor_add, entry.descriptors);
        }
        return bodies(dvbpsi_nit_sections_generate(new_dvbpsi().get(), nit.get(), TID_NIT));
    };
    return sealed(in_sections(entries, coded_size(network.descriptors), generate), TID_NIT,
                  SectionForm::Si);
}

Sections sdt_sections(const Network &network, const Transponder &transponder, bool actual)
{
    std::vector<Entry> entries;
    // One entry for every service, in the same order: the lambda below relies on this to find the
    // service again.
    for (const Service &service : transponder.services)
        entries.push_back({service.id, service.sdt_descriptors});

    const uint8_t table_id = actual ? TID_SDT_ACTUAL : TID_SDT_OTHER;
    // The flags announce tables that are really sent, so both the interval and an event of the
    // service are needed. Without an interval for the other schedule, SDT other has its schedule
    // bit clear.
    const bool with_eit = network.interval(actual ? Table::Eit : Table::EitOther).has_value();
    const bool with_schedule =
        network.interval(actual ? Table::Schedule : Table::ScheduleOther).has_value();
    const auto generate = [&](Entries some, bool) {
        const auto sdt =
            own(dvbpsi_sdt_new(table_id, transponder.id, transponder.version, true, network.id),
                dvbpsi_sdt_delete);
        for (const Entry &entry : some) {
            // `some` is a window onto `entries`, not a copy, so the distance from the start is the
            // index of the service.
            const Service &service = transponder.services[&entry - entries.data()];
            const bool has_events = !service.events.empty();
            add_all(dvbpsi_sdt_service_add(sdt.get(), entry.id, has_events && with_schedule,
                                           has_events && with_eit, STATUS_RUNNING,
                                           service.scrambled),
                    dvbpsi_sdt_service_descriptor_add, entry.descriptors);
        }
        return bodies(dvbpsi_sdt_sections_generate(new_dvbpsi().get(), sdt.get()));
    };
    // Entries are counted with six bytes of head though the SDT's have five, so a section may
    // close slightly early but never overfull. There are no table-wide descriptors to make room
    // for.
    return sealed(in_sections(entries, 0, generate), table_id, SectionForm::Si);
}

Sections bat_sections(const Network &network, const Bouquet &bouquet)
{
    std::vector<Entry> entries;
    for (const Transponder &transponder : network.transponders) {
        std::vector<const Service *> members;
        for (const Service &service : transponder.services) {
            // Any number of mentions counts as one, so an id listed twice does not give two
            // members.
            if (std::ranges::count(bouquet.service_ids, service.id) != 0)
                members.push_back(&service);
        }
        if (!members.empty()) // no longer than the transponder's entry in the NIT, so it fits
            entries.push_back({transponder.id, service_list_descriptors(members)});
    }

    const auto generate = [&](Entries some, bool is_first) {
        const auto bat =
            own(dvbpsi_bat_new(TID_BAT, bouquet.id, bouquet.version, true), dvbpsi_bat_delete);
        if (is_first)
            add_all(bat.get(), dvbpsi_bat_bouquet_descriptor_add, bouquet.descriptors);
        for (const Entry &entry : some) {
            add_all(dvbpsi_bat_ts_add(bat.get(), entry.id, network.id),
                    dvbpsi_bat_ts_descriptor_add, entry.descriptors);
        }
        Sections sections = bodies(dvbpsi_bat_sections_generate(new_dvbpsi().get(), bat.get()));
        Bytes &section = sections.front();
        // Skips the head, the bouquet's descriptors and both loop lengths. With a bouquet
        // descriptor of 3 bytes the first entry is at 8 + 4 + 3 = 15 and its length field at 15 +
        // 6 - 2 = 19; 5 bytes of descriptors put the next entry at 26.
        size_t at = LONG_HEAD_SIZE + 2 * LOOP_LENGTH_SIZE + loop_length(section, LONG_HEAD_SIZE);
        for (const Entry &entry : some) {
            const size_t length = coded_size(entry.descriptors);
            set_loop_length(section, at + ENTRY_HEAD_SIZE - LOOP_LENGTH_SIZE, length);
            at += ENTRY_HEAD_SIZE + length;
        }
        return sections;
    };
    return sealed(in_sections(entries, coded_size(bouquet.descriptors), generate), TID_BAT,
                  SectionForm::Si);
}

Sections eit_present_following_sections(const Network &network, const Transponder &transponder,
                                        const Service &service, bool actual)
{
    // Without a clock the time is that of a default Instant.
    return eit_present_following_sections(network, transponder, service, actual,
                                          network.clock.value_or(Instant()));
}

Sections eit_present_following_sections(const Network &network, const Transponder &transponder,
                                        const Service &service, bool actual, Instant now)
{
    if (service.events.empty())
        return {};
    EventGroup present;
    EventGroup following;
    // Relies on events in order of their start: the first one after `now` is the following one and
    // ends the search. An event that starts exactly at `now` is present, and one that ends exactly
    // then is not.
    for (const Event &event : service.events) {
        if (event.start > now) {
            following.push_back(&event);
            break;
        }
        if (event.start + event.duration > now)
            present.push_back(&event);
    }
    const uint8_t id = actual ? TID_EIT_ACTUAL : TID_EIT_OTHER;
    // Both sections are made even if a group is empty, so a gap between events shows as a section
    // without one.
    return {
        eit_section(network, transponder, service, present, STATUS_RUNNING, {id, id, 0, 1, 1}),
        eit_section(network, transponder, service, following, STATUS_NOT_RUNNING,
                    {id, id, 1, 1, 1}),
    };
}

Sections eit_schedule_sections(const Network &network, const Transponder &transponder,
                               const Service &service, bool actual)
{
    return eit_schedule_sections(network, transponder, service, actual,
                                 network.clock.value_or(Instant()));
}

Sections eit_schedule_sections(const Network &network, const Transponder &transponder,
                               const Service &service, bool actual, Instant now)
{
    if (service.events.empty())
        return {};
    // Segments count from midnight UTC, not from `now`, so events from earlier in the day are
    // still included.
    const auto segments = schedule_segments(service, floor<days>(now));
    const auto table_id = [actual](size_t segment) -> uint8_t {
        return (actual ? TID_SCHEDULE_ACTUAL : TID_SCHEDULE_OTHER) + segment / TABLE_SEGMENTS;
    };
    // Segment 40 is the ninth of its table and starts at 8 * 8 = 64. Unused numbers up to the next
    // multiple of eight are left as gaps.
    const auto first_number = [](size_t segment) {
        return segment % TABLE_SEGMENTS * SEGMENT_SECTIONS;
    };
    // Every segment has at least one section, so the subtraction cannot wrap.
    const auto last_number = [&](size_t segment) {
        return first_number(segment) + segments[segment].size() - 1;
    };

    Sections sections;
    for (size_t segment = 0; segment < segments.size(); ++segment) {
        // One past the last segment of this table id. The last table may end sooner: with 36
        // segments, 0x50 ends at segment 31 and 0x51 at segment 35, not 63.
        const size_t table_end = (segment / TABLE_SEGMENTS + 1) * TABLE_SEGMENTS;
        EitPosition at = {table_id(segment), table_id(segments.size() - 1), first_number(segment),
                          last_number(segment),
                          last_number(std::min(table_end, segments.size()) - 1)};
        for (const EventGroup &events : segments[segment]) {
            sections.push_back(
                eit_section(network, transponder, service, events, STATUS_UNDEFINED, at));
            ++at.number;
        }
    }
    return sections;
}

Bytes tdt_section(Instant now)
{
    Bytes section(SHORT_HEAD_SIZE);
    // Two bytes of date and three of BCD time; 12:45:00 ends in 12 45 00.
    put(section, utc_time(now), 5);
    // The TDT has no CRC, unlike the TOT, and the last argument leaves it off.
    return seal_section(section, TID_TDT, SectionForm::Short, false);
}

Bytes tot_section(const Network &network, Instant now)
{
    const auto tot = own(dvbpsi_tot_new(TID_TOT, 0, 0, true, utc_time(now)), dvbpsi_tot_delete);
    add_all(tot.get(), dvbpsi_tot_descriptor_add, network.tot_descriptors);
    Bytes section = bodies(dvbpsi_tot_sections_generate(new_dvbpsi().get(), tot.get())).front();
    const size_t length = coded_size(network.tot_descriptors);
    section.resize(TOT_HEAD_SIZE + length); // the library may count a CRC as part of the body
    // Written after the resize, so that the length matches the bytes that are really there.
    set_loop_length(section, TOT_HEAD_SIZE - LOOP_LENGTH_SIZE, length);
    return seal_section(section, TID_TOT, SectionForm::Short);
}

} // namespace tsbuild
