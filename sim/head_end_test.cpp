// The demo network's head-end: ten minutes of a transponder, and a look a day and more later.
#include "sim/head_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/board/stream_source/looped_stream.h"
#include "sim/network.h"
#include "sim/temp_dir.h"
#include "tools/tsbuild/dvbpsi.h"
#include "tools/tsbuild/stream.h"

#include <dvbpsi/demux.h>
extern "C" {
#include <dvbcsa/dvbcsa.h>
}

namespace sim
{
namespace
{

using namespace std::chrono;

// Plays the demo network through LiveStream and checks what comes out against the description it
// was made from. Small readers take PIDs, PCRs, UTC fields and present events out of raw packets,
// partly through libdvbpsi, so that the tests do not rest on the head-end's own code for them.
// Packets are asked for by number: first_due_from() turns a time into a packet number, make()
// fills a buffer from that number on, and due() gives a packet's time. The further tests feed
// damaged captures to rate_from_pcrs(), ask events_between() about short lists, and descramble a
// service to compare it with its clear loop.
constexpr size_t PACKET = TS_PACKET_SIZE;
// A PCR is a 33-bit count at 90 kHz times 300 plus an extension, so in 27 MHz ticks it starts
// again after about 26.5 hours.
constexpr uint64_t PCR_PERIOD = (uint64_t{1} << 33) * 300;
constexpr uint16_t NULL_PID = 0x1FFF;

tsbuild::Network demo_description()
{
    const tsbuild::Bytes text = tsbuild::read_file(DEMO_DESCRIPTION);
    return tsbuild::read_network(std::string(text.begin(), text.end()));
}

// The PID is 13 bits wide. The mask drops the three flag bits above it, so bytes 0x41 0x00 give
// 0x100 although the payload start flag is set.
uint16_t pid_of(const uint8_t *p)
{
    return (p[1] & 0x1F) << 8 | p[2];
}

// The caller must first have seen that the packet has an adaptation field with a PCR, since these
// bytes are payload otherwise.
uint64_t pcr_of(const uint8_t *p)
{
    // The base's lowest bit is the top bit of byte 10. The lowest bit of that byte belongs to the
    // 9-bit extension, and the six bits between are reserved.
    const uint64_t base = uint64_t{p[6]} << 25 | uint64_t{p[7]} << 17 | uint64_t{p[8]} << 9 |
                          uint64_t{p[9]} << 1 | p[10] >> 7;
    return base * 300 + ((p[10] & 1) << 8 | p[11]);
}

// Reads the five bytes of a DVB time: a 16-bit Modified Julian Date, then hours, minutes and
// seconds in BCD. Day 40587 is 1970-01-01. Bytes EE AD 18 10 00 are day 61101, which is 20514 days
// later, at 18:10:00, so the result is 1772475000.
int64_t utc_of(const uint8_t *field)
{
    const auto bcd = [](uint8_t v) { return (v >> 4) * 10 + (v & 15); };
    return (int64_t(field[0] << 8 | field[1]) - 40587) * 86400 + bcd(field[2]) * 3600 +
           bcd(field[3]) * 60 + bcd(field[4]);
}

/// Present events by service, as libdvbpsi decodes the EIT present/following actual.
struct PresentEvent {
    uint16_t id;
    int64_t start; ///< UTC seconds
};
using PresentEvents = std::map<uint16_t, PresentEvent>;

// Keeps the first event of a table if it is marked as running (status 4), so a table that holds
// just a following event adds nothing. A later version for the same service replaces the earlier
// entry. The decoded table belongs to this callback, which has to delete it.
void on_eit(void *data, dvbpsi_eit_t *eit)
{
    const dvbpsi_eit_event_t *event = eit->p_first_event;
    if (event && event->i_running_status == 4) {
        uint8_t field[5];
        // libdvbpsi hands over the 40-bit start time as one integer. Shifts of 32, 24, 16, 8 and 0
        // bring back the byte order that utc_of() reads.
        for (int i = 0; i < 5; ++i)
            field[i] = uint8_t(event->i_start_time >> (32 - 8 * i));
        (*static_cast<PresentEvents *>(data))[eit->i_extension] = {event->i_event_id,
                                                                   utc_of(field)};
    }
    dvbpsi_eit_delete(eit);
}

// The demultiplexer calls this for a table that has no decoder yet. Attaching to 0x4E alone leaves
// out the other transponders' present/following and the schedules, whose first events could
// otherwise overwrite the present ones.
void on_table(dvbpsi_t *reader, uint8_t table, uint16_t extension, void *data)
{
    if (table == 0x4E)
        dvbpsi_eit_attach(reader, table, extension, on_eit, data);
}

// The map is filled by the callbacks during the pushes, through the pointer given to the
// demultiplexer. It therefore has to stay in place until the reader is detached.
PresentEvents decode_present(const std::vector<uint8_t> &packets)
{
    PresentEvents present;
    const auto reader = tsbuild::new_dvbpsi();
    EXPECT_TRUE(dvbpsi_AttachDemux(reader.get(), on_table, &present));
    uint8_t packet[PACKET];
    for (size_t at = 0; at + PACKET <= packets.size(); at += PACKET) {
        if (pid_of(&packets[at]) == 0x12) {
            // The library takes a pointer to packets that it may write to, so it gets a copy
            // rather than the caller's constant data.
            std::copy_n(&packets[at], PACKET, packet);
            dvbpsi_packet_push(reader.get(), packet);
        }
    }
    dvbpsi_DetachDemux(reader.get());
    return present;
}

/// The event that the description's list has at `now`, in its first run.
const tsbuild::Event *listed_at(const tsbuild::Service &service, tsbuild::Instant now)
{
    for (const tsbuild::Event &event : service.events) {
        // The end is exclusive: at the moment when one event ends and the next begins, the next is
        // the match.
        if (event.start <= now && now < event.start + event.duration)
            return &event;
    }
    return nullptr;
}

// The command goes through the shell, so redirections in it work. A pipe that cannot be opened
// gives an empty text, and the exit status is not passed on, so callers judge the output alone.
std::string run(const std::string &command)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[65536];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

TEST(HeadEnd, TenMinutesOfATransponderAreOneContinuousValidStream)
{
    const tsbuild::Network description = demo_description();
    const CableNetwork network = load_head_end(DEMO_DESCRIPTION, DEMO_MEDIA);
    // Equal sizes let the test use one index for both the description's transponders and the
    // network's.
    ASSERT_EQ(network.size(), description.transponders.size());
    const tsbuild::Transponder &general = description.transponders.at(0);
    EXPECT_EQ(network[0].frequency_hz, general.frequency_khz * 1000);
    std::unique_ptr<LiveStream> stream = network[0].live();
    const int64_t start = description.clock->time_since_epoch().count();

    TempDir folder;
    const std::filesystem::path file = folder.path() / "general.ts";
    std::ofstream out(file, std::ios::binary);

    constexpr Time LENGTH = 600 * SECOND;
    constexpr Time WINDOW_FROM = 598 * SECOND, WINDOW_TO = 602 * SECOND;
    // One second beyond the ten minutes, so that the tables sent just after 600 s are among the
    // packets read.
    const uint64_t total = stream->first_due_from(LENGTH + SECOND);
    // One entry for each 13-bit PID; -1 marks a PID that has not been seen, whose first counter
    // may have any value.
    std::array<int, 8192> counter;
    counter.fill(-1);
    size_t counter_errors = 0, pcrs = 0;
    int64_t pcr_offset = 0; ///< PCR minus its packet's time, in 27 MHz ticks
    int64_t worst_pcr_drift = 0;
    uint64_t last_pcr = 0, pcr_turns = 0;
    int pcr_pid = -1;
    std::vector<uint8_t> window;
    // In pieces of about 5 ms, as a tuner's bursts ask for them.
    constexpr size_t PIECE = 16;
    std::vector<uint8_t> chunk(PIECE * PACKET);
    for (uint64_t first = 0; first < total; first += PIECE) {
        // The last piece may be shorter than PIECE; the buffer then keeps old packets at its end,
        // which the loop below does not reach.
        const size_t count = std::min<uint64_t>(PIECE, total - first);
        stream->make(first, count, chunk.data());
        for (size_t i = 0; i < count; ++i) {
            const uint8_t *p = &chunk[i * PACKET];
            ASSERT_EQ(p[0], 0x47);
            const uint16_t pid = pid_of(p);
            // A null packet's continuity counter has no meaning, so these packets have to leave
            // before the counter check. They are of no use to ffprobe either.
            if (pid == NULL_PID)
                continue;
            out.write(reinterpret_cast<const char *>(p), PACKET);
            const Time due = stream->due(first + i);
            if (due >= WINDOW_FROM && due < WINDOW_TO)
                window.insert(window.end(), p, p + PACKET);
            const int cc = p[3] & 0x0F;
            const bool payload = p[3] & 0x10;
            // The counter moves on with a payload and stands still without one. After 15, a packet
            // with payload must carry 0 and one with just an adaptation field must carry 15. A
            // packet sent twice counts as an error here.
            if (counter[pid] >= 0 && cc != (payload ? (counter[pid] + 1) & 15 : counter[pid]))
                ++counter_errors;
            counter[pid] = cc;
            // The length of 7 is one byte of flags and six of PCR. A shorter adaptation field
            // cannot hold a PCR, whatever its flags say.
            if ((p[3] & 0x20) && p[4] >= 7 && (p[5] & 0x10)) {
                // The first PID with a PCR is the one measured. Services may have clocks of their
                // own, and mixing them would look like drift.
                if (pcr_pid < 0)
                    pcr_pid = pid;
                if (pid != pcr_pid)
                    continue;
                const uint64_t pcr = pcr_of(p);
                // A smaller value than the last is taken for the counter's wrap and adds a whole
                // period from then on. A PCR that merely stepped back would thus appear as a drift
                // of hours and fail the test.
                if (pcrs > 0 && pcr < last_pcr)
                    ++pcr_turns;
                last_pcr = pcr;
                // Packet times are in nanoseconds and 1000 ns are 27 ticks, so a second is
                // 27,000,000 ticks.
                const int64_t offset = int64_t(pcr + pcr_turns * PCR_PERIOD) - due * 27 / 1000;
                if (pcrs++ == 0)
                    pcr_offset = offset;
                // Drift is measured against the first PCR's offset, so the clock may start at any
                // value; what counts is that it keeps pace.
                worst_pcr_drift = std::max(worst_pcr_drift, std::abs(offset - pcr_offset));
            }
        }
    }
    // Closing writes out what is still buffered; ffprobe would otherwise miss the end of the file.
    out.close();
    EXPECT_EQ(counter_errors, 0u);
    // More than 30 PCRs a second on average. This also keeps the drift check from passing for want
    // of PCRs.
    EXPECT_GT(pcrs, 600u * 30);
    EXPECT_LT(worst_pcr_drift, 27'000) << "PCR follows the elapsed time within 1 ms";

    // The TDT at 600 s.
    bool tdt_seen = false;
    // Goes back to packets before those already made, which relies on make() taking packet numbers
    // in any order.
    for (uint64_t n = stream->first_due_from(LENGTH); !tdt_seen; ++n) {
        uint8_t p[PACKET];
        stream->make(n, 1, p);
        // Byte 4 is the pointer field, which says how far on the section begins. Table id 0x70 is
        // the TDT; the TOT shares this PID and is passed over.
        if (pid_of(p) == 0x14 && p[5 + p[4]] == 0x70) {
            // The time comes after the table id and the two length bytes, hence the 3. Both sides
            // are whole seconds, so a TDT due at 600.7 s must say 600.
            EXPECT_EQ(utc_of(p + 5 + p[4] + 3), start + stream->due(n) / SECOND);
            EXPECT_EQ(stream->due(n) / SECOND, 600);
            tdt_seen = true;
        }
    }

    // The EIT present at 600 s: the event that the description has then.
    const auto present = decode_present(window);
    // Ten minutes in, the guide is still in the list's first run, so listed_at() can look the
    // event up without reckoning with repeats.
    const tsbuild::Instant at_600 = *description.clock + 600s;
    for (const tsbuild::Service &service : general.services) {
        const tsbuild::Event *expected = listed_at(service, at_600);
        ASSERT_NE(expected, nullptr);
        ASSERT_TRUE(present.contains(service.id)) << service.id;
        EXPECT_EQ(present.at(service.id).id, expected->id) << service.id;
        EXPECT_EQ(present.at(service.id).start, expected->start.time_since_epoch().count());
    }

    // ffprobe reads every packet's time stamps, each stream's DTS rising in steps below 1 s.
    const std::string listing = run("ffprobe -v warning -show_entries packet=stream_index,dts "
                                    "-of csv=p=0 " +
                                    file.string() + " 2>&1");
    // The first letter is left off so that the warning is found with a capital or a small one.
    EXPECT_EQ(listing.find("iscontinuity"), std::string::npos);
    std::istringstream lines(listing);
    std::map<int, int64_t> last_dts;
    size_t read = 0, bad_steps = 0;
    for (std::string line; std::getline(lines, line);) {
        int index = 0;
        long long dts = 0;
        // Standard error is mixed into the listing, so warnings come through here too, as do
        // packets without a DTS. Neither reads as two numbers.
        if (std::sscanf(line.c_str(), "%d,%lld", &index, &dts) != 2)
            continue;
        ++read;
        // DTS are in 90 kHz ticks, so 90000 is one second. Equal stamps count as bad steps as
        // well: each stream's must strictly rise.
        if (last_dts.contains(index) && (dts <= last_dts[index] || dts - last_dts[index] > 90000))
            ++bad_steps;
        last_dts[index] = dts;
    }
    // Without this, an ffprobe that is missing or fails would leave nothing to check and the test
    // would pass.
    EXPECT_GT(read, 600u * 25);
    EXPECT_EQ(bad_steps, 0u) << listing.substr(0, 2000);
}

TEST(HeadEnd, ADayAndMoreOnTheClockAndTheGuideRunOnWithTheDailySchedule)
{
    const tsbuild::Network description = demo_description();
    const CableNetwork network = load_head_end(DEMO_DESCRIPTION, DEMO_MEDIA);
    std::unique_ptr<LiveStream> stream = network[0].live();
    const int64_t start = description.clock->time_since_epoch().count();

    // 30 hours on: 2026-03-04T00:10 UTC.
    constexpr Time LATER = 30 * 3600 * SECOND;
    // The stream is asked straight for the packets at 30 hours, without making those before them.
    const uint64_t first = stream->first_due_from(LATER);
    const uint64_t count = stream->first_due_from(LATER + 6 * SECOND) - first;
    std::vector<uint8_t> packets(count * PACKET);
    for (uint64_t n = 0; n < count; n += 16)
        stream->make(first + n, std::min<uint64_t>(16, count - n), &packets[n * PACKET]);
    std::vector<uint8_t> eit;
    int64_t tdt = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *p = &packets[i * PACKET];
        if (pid_of(p) == 0x12)
            eit.insert(eit.end(), p, p + PACKET);
        // Keeps the first TDT. The value is relative to the start, so at 30 hours it cannot be 0,
        // which stands for not yet found.
        if (!tdt && pid_of(p) == 0x14 && p[5 + p[4]] == 0x70)
            tdt = utc_of(p + 5 + p[4] + 3) - start;
    }
    EXPECT_GE(tdt, 30 * 3600);
    // Two seconds leave room for the wait until the first TDT after the chosen moment.
    EXPECT_LE(tdt, 30 * 3600 + 2);

    const auto present = decode_present(eit);
    // Lantern One's 4-hour list from 18:00, 12 times, starts again after two days; on the
    // second night its 24th event, "Night Train to Nowhere", began at 23:30.
    const struct {
        uint16_t service;
        uint16_t event;
        const char *start;
    } expected[] = {{101, 24, "2026-03-03T23:30:00"},
                    {102, 21, "2026-03-03T23:45:00"},
                    {151, 16, "2026-03-03T23:00:00"}};
    for (const auto &row : expected) {
        ASSERT_TRUE(present.contains(row.service)) << row.service;
        // strptime() sets just the fields it reads, so the rest must start at zero. timegm() then
        // takes them as UTC, whatever the host's time zone.
        std::tm tm{};
        strptime(row.start, "%Y-%m-%dT%H:%M:%S", &tm);
        EXPECT_EQ(present.at(row.service).id, row.event) << row.service;
        EXPECT_EQ(present.at(row.service).start, timegm(&tm)) << row.service;
    }
}

TEST(HeadEnd, ACaptureWithABrokenPcrOrRandomBytesKeepsItsRate)
{
    const tsbuild::Network description = demo_description();
    const CableNetwork network = load_head_end(DEMO_DESCRIPTION, DEMO_MEDIA);
    const std::vector<uint8_t> &capture = *network.at(0).stream;
    const double rate = description.transponders.at(0).rate_bps;
    // The undamaged capture sets the measure, within 0.01 %; the damaged ones below may be off by
    // 1 %.
    EXPECT_NEAR(rate_from_pcrs(capture), rate, rate / 10'000);

    // One PCR set to 0, and random bytes in 1 % of the packets.
    std::vector<uint8_t> zeroed = capture, damaged = capture;
    // Starts in the middle, so that the false value stands among good ones. A PCR of 0 there looks
    // like a wrap and then a huge leap forward.
    for (size_t at = capture.size() / 2;; at += PACKET) {
        uint8_t *p = &zeroed[at];
        if ((p[3] & 0x20) && p[4] >= 7 && (p[5] & 0x10)) {
            std::fill_n(p + 6, 6, 0);
            break;
        }
    }
    // A fixed seed makes the same damage in each run. The bytes are taken from bit 16 up because
    // the low bits of such a generator repeat quickly.
    uint32_t seed = 1;
    for (size_t at = 0; at < damaged.size(); at += 100 * PACKET) {
        // The whole packet is overwritten, header and sync byte included, so PIDs and PCR flags
        // found in it are chance values.
        for (size_t i = 0; i < PACKET; ++i) {
            seed = seed * 1103515245 + 12345;
            damaged[at + i] = uint8_t(seed >> 16);
        }
    }
    EXPECT_NEAR(rate_from_pcrs(zeroed), rate, rate / 100);
    EXPECT_NEAR(rate_from_pcrs(damaged), rate, rate / 100);
}

TEST(HeadEnd, ADailyListStartsAgainEachDayAndEventIdsCountOn)
{
    tsbuild::Network description = tsbuild::read_network(R"(network id=1 name=N
clock utc=2026-03-02T18:10:00
transponder name=t id=1 frequency=306000
  service id=1 name=S pmt_pid=0x100
    event start=2026-03-02T18:00:00 duration=6h name="Evening"
  service id=2 name=R pmt_pid=0x110 repeat_events=2
    event start=2026-03-02T18:00:00 duration=20h name="Long"
)");
    const auto &evening = description.transponders[0].services[0];
    const auto &longer = description.transponders[0].services[1];
    const tsbuild::Instant day2 = *description.clock + 24h;
    const auto found = events_between(evening, day2, day2 + 24h);
    // The list fits in one day and so repeats daily. From 18:10 on the second day to 18:10 on the
    // third, the second run (18:00 to midnight) is still on at the start and the third has just
    // begun, which makes two events with ids 2 and 3.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].start, evening.events[0].start + 24h);
    EXPECT_EQ(found[0].id, 2);
    EXPECT_EQ(found[1].id, 3);
    // 40 hours of events start again after two days.
    const auto again = events_between(longer, day2 + 24h, day2 + 48h);
    ASSERT_FALSE(again.empty());
    // The window opens at 18:10 on the third day, ten minutes into the second pass. The first pass
    // used ids 1 and 2, so this event has id 3.
    EXPECT_EQ(again[0].start, longer.events[0].start + 48h);
    EXPECT_EQ(again[0].id, 3);
}

} // namespace
} // namespace sim

namespace sim
{
namespace
{

// "Lantern Gold" runs on as its unscrambled loop would, scrambled after the looping moved its
// time stamps on: descrambled, each packet of a later pass is that of the clear loop, PTS and all.
TEST(HeadEnd, AScrambledServiceIsScrambledAfterItsTimeStampsMoveOn)
{
    const tsbuild::Network description = demo_description();
    const CableNetwork network = load_head_end(DEMO_DESCRIPTION, DEMO_MEDIA);
    const auto gold =
        std::ranges::find(description.transponders, "gold", &tsbuild::Transponder::name);
    ASSERT_NE(gold, description.transponders.end());
    // The network keeps the description's order, so this index finds the same transponder in both.
    const size_t t = size_t(gold - description.transponders.begin());
    const tsbuild::Service &service = gold->services.at(0);
    ASSERT_TRUE(service.scrambling);
    std::unique_ptr<LiveStream> live = network[t].live();
    auto clear = std::make_shared<const std::vector<uint8_t>>(
        head_end_clear_loop(description, t, DEMO_MEDIA));
    LoopedStream reference(
        clear, duration_cast<nanoseconds>(gold->duration).count(),
        {.restamp = true, .clock = description.clock->time_since_epoch().count()});
    // Packets are compared number by number, which makes sense only if both loops have the same
    // length.
    ASSERT_EQ(live->packets_per_period(), reference.packets_per_period());

    dvbcsa_key_s *even = dvbcsa_key_alloc();
    dvbcsa_key_s *odd = dvbcsa_key_alloc();
    dvbcsa_key_set(service.scrambling->even.data(), even);
    dvbcsa_key_set(service.scrambling->odd.data(), odd);
    // The first pass has the loop's original time stamps; the second and third show that they were
    // moved on before scrambling.
    const uint64_t total = 3 * live->packets_per_period();
    std::vector<uint8_t> made(PACKET), expected(PACKET);
    size_t scrambled = 0, odd_packets = 0;
    for (uint64_t n = 0; n < total; ++n) {
        live->make(n, 1, made.data());
        reference.make(n, 1, expected.data());
        const uint16_t pid = pid_of(made.data());
        // Just these two PIDs are compared. Others may rightly differ: the EITs, for one, go into
        // packets that are null in the clear loop.
        if (pid != 0x101 && pid != 0x102)
            continue;
        // The two top bits of byte 3 tell the scrambling: 10 is the even key, 11 the odd one.
        // Packets sent in the clear skip this block and are compared as they are.
        if (made[3] & 0x80) {
            ++scrambled;
            odd_packets += (made[3] & 0x40) != 0;
            // Header and adaptation field are never scrambled. Without the field the payload
            // starts at byte 4; with one of length 7 it starts at 5 + 7 = 12.
            const size_t payload = (made[3] & 0x20) ? 5 + size_t(made[4]) : 4;
            dvbcsa_decrypt((made[3] & 0x40) ? odd : even, &made[payload],
                           unsigned(PACKET - payload));
            // The clear loop has these bits at zero, so they must go before the comparison.
            made[3] &= 0x3F;
        }
        ASSERT_EQ(made, expected) << "packet " << n;
    }
    dvbcsa_key_free(even);
    dvbcsa_key_free(odd);
    // These two counts show that the comparison covered scrambled packets in number, and that the
    // odd key had its share.
    EXPECT_GT(scrambled, total / 4);
    EXPECT_GT(odd_packets, scrambled / 4);
}

} // namespace
} // namespace sim
