// Recordings on the whole firmware, on the demo network: a test task asks the DVR manager for
// recordings as the record key does, the DVR shell stops them, and the files are read from
// disk.img with the volume checker's own reader and compared with the transponders' streams.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/util/endian.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/channel/channel.h"
#include "mw/db/defaults.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/rec/rec_bucket.h"
#include "mw/pxf/pxf.h"
#include "mw/time/time_manager.h"
#include "platform/board/cam/cam_module.h"
#include "platform/board/cam/ci_slots.h"
#include "platform/board/stream_source/looped_stream.h"
#include "platform/kernel/kernel.h"
#include "sim/head_end.h"
#include "sim/network.h"
#include "system/stbmain.h"
#include "tests/support/machine.h"
#include "tests/support/scratch.h"
#include "tests/system/testing/media_testing.h"
#include "tests/system/testing/screen_testing.h"
#include "tools/pxfcheck/pxf_check.h"
#include "tools/tsbuild/stream_testing.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"

namespace
{

using test::Machine;

constexpr int PACKET = 188;
constexpr int SECTOR = 512;
constexpr int BLOCK_SECTORS = 65;
constexpr uint32_t STREAM_BPS = 8'000'000; ///< of the demo transponders that are recorded
/// How long after the network's start the recordings end at the latest.
constexpr sim::Time STREAM_COVERED = 4 * sim::MINUTE;
/// The small disk of the tests without a power cycle: a block area of 1,279 blocks.
constexpr uint64_t SMALL_DISK = 8'000'000;
/// 68 blocks, 35 MB.
constexpr uint64_t FULL_DISK = 6'740'000;

std::vector<uint8_t> read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A service of the demo network, as a channel search stores it, and what a recording keeps.
struct service {
    const char *name;
    uint32_t frequency;
    uint16_t program;
    uint16_t video, audio, pcr;
    std::vector<uint32_t> audio_pids;
    const char *stream; ///< the transponder's stream in the build folder
    uint8_t type = 1;

    std::set<uint32_t> recorded() const
    {
        std::set<uint32_t> pids(audio_pids.begin(), audio_pids.end());
        for (const uint32_t pid : {uint32_t(video), uint32_t(pcr)})
            if (pid != 0x1FFF)
                pids.insert(pid);
        return pids;
    }
};

const service LANTERN_ONE{"Lantern One", 306000,         101,         0x101, 0x102,
                          0x101,         {0x102, 0x103}, "general.ts"};
const service LANTERN_TWO{"Lantern Two", 306000, 102, 0x111, 0x112, 0x111, {0x112}, "general.ts"};
const service RADIO_LANTERN{"Radio Lantern", 306000,  151,          0x1FFF, 0x121,
                            0x121,           {0x121}, "general.ts", 2};
const service CMELAK{"Cmelak TV", 314000, 201, 0x201, 0x202, 0x201, {0x202}, "regional.ts"};
const service MOWEN{"Moewenblick", 314000, 202, 0x211, 0x212, 0x211, {0x212}, "regional.ts"};

uint16_t store(const service &s);

/// Stores the services in place of the factory-test channels, whose fixed routings would
/// otherwise steer every tuning; their channel indexes.
std::vector<uint16_t> store(std::initializer_list<const service *> services)
{
    db_delete_all_channels();
    std::vector<uint16_t> channels;
    for (const service *s : services)
        channels.push_back(store(*s));
    return channels;
}

uint16_t store(const service &s)
{
    const int tp = db_find_or_add_tp(DB_CABLE_SAT, s.frequency, 0, 6875, 2);
    EXPECT_GE(tp, 0);
    EXPECT_GE(db_add_channel(DB_CABLE_SAT, static_cast<uint16_t>(tp), s.name, s.video, s.audio,
                             s.pcr, s.type, s.program, 0, 0, "Demo Cable", DB_TUNER_A),
              0);
    return db_get_last_added_ch();
}

sim::BoardConfig config(const std::filesystem::path &state, uint64_t sectors,
                        const sim::CableNetwork *network = nullptr)
{
    sim::BoardConfig config;
    config.state_dir = state;
    config.network = network ? *network : sim::load_network(DEMO_STREAMS "/network.conf");
    config.disk.master = sectors ? sim::DiskConfig::Device::Ata : sim::DiskConfig::Device::None;
    config.disk.new_sectors = sectors;
    return config;
}

/// Waits up to `limit` for the console to have printed `text` after `from`; where it ends, or 0.
size_t console_shows(Machine &machine, const std::string &text, size_t from = 0,
                     sim::Time limit = 10 * sim::SECOND)
{
    const sim::Time end = machine.now() + limit;
    for (;;) {
        const size_t at = machine.console().find(text, from);
        if (at != std::string::npos)
            return at + text.size();
        if (machine.now() >= end)
            return 0;
        machine.sleep(100 * sim::MILLISECOND);
    }
}

size_t count_of(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

/// Types a console line and gives the console time to read it.
void line(Machine &machine, const std::string &text)
{
    machine.type(text + "\r");
    machine.sleep(500 * sim::MILLISECOND);
}

// The UI messages live TV gets, seen by a handler in front of live TV's: it reads the ring, notes
// the messages, puts every one back in order and hands over.
std::vector<ui_msg> ui_seen;

void watching_handler()
{
    std::vector<ui_msg> waiting;
    for (ui_msg message; ui_ring_get(&message)->code != 0;)
        waiting.push_back(message);
    for (const ui_msg &message : waiting) {
        ui_seen.push_back(message);
        ui_ring_put(&message);
    }
    livetv_handler();
}

/// The message with this code that live TV got last; code 0 when none.
ui_msg ui_got(uint32_t code)
{
    for (auto m = ui_seen.rbegin(); m != ui_seen.rend(); ++m)
        if (m->code == code)
            return *m;
    return {};
}

/// One boot of the full image on the demo network.
class Receiver : public Machine
{
public:
    Receiver(const std::filesystem::path &state, uint64_t sectors,
             const sim::CableNetwork *network = nullptr)
        : Machine(config(state, sectors, network))
    {
        time_limit = 15 * sim::MINUTE;
    }

    void boot()
    {
        usrAppInit();
        while (!stbmain_init_done())
            sleep(100 * sim::MILLISECOND);
        sleep(sim::SECOND);
        ui_switch_screen(watching_handler, 0);
    }

    /// Boots on a formatted disk: the volume mounts without repair.
    void boot_mounted()
    {
        boot();
        EXPECT_EQ(console().find("zel_dvr_init fail"), std::string::npos) << console();
        EXPECT_EQ(console().find("FILE SYSTEM mounting failure"), std::string::npos);
    }

    void login()
    {
        line(*this, "login");
        line(*this, "pumek");
        line(*this, "tumbak");
        EXPECT_TRUE(console_shows(*this, "\nlogin success\n>")) << console();
    }

    /// Formats the disk from the DVR shell.
    void format()
    {
        line(*this, "dvr");
        line(*this, "format");
        EXPECT_TRUE(console_shows(*this, "hdd format ok!\n", 0, 3 * sim::MINUTE)) << console();
        line(*this, "quit");
    }

    void watch(uint16_t channel)
    {
        set_cur_ch_index_only(channel);
        ASSERT_EQ(zel_channel_start_live(channel, 0), 0);
        sleep(5 * sim::SECOND);
    }

    /// Asks for an instant recording as the record key does and waits for the answer; a channel
    /// other than live TV's is recorded as from the channel list, keeping the current channel.
    void record(uint16_t channel, uint32_t kind = REC_KIND_USER)
    {
        const uint32_t code =
            channel == get_cur_ch_index() ? MSG_DVR_REC_START : MSG_DVR_REC_START_KEEP_CH;
        ASSERT_EQ(zel_send_msg_to_dvr_manager(code, channel, 120, 0, kind), 0);
        settle();
    }

    /// Waits until the DVR manager is no longer busy, at most 10 s, and a little longer.
    void settle()
    {
        sleep(100 * sim::MILLISECOND);
        for (int i = 0; i < 100 && dvr_is_busy(); ++i)
            sleep(100 * sim::MILLISECOND);
        sleep(500 * sim::MILLISECOND);
    }

    /// The slot that records `channel`, or -1.
    static int slot_of(uint16_t channel)
    {
        for (int slot = 0; slot < DVR_RECORD_SLOTS; ++slot)
            if (record_file[slot].state == 1 && record_file[slot].channel_index == channel)
                return slot;
        return -1;
    }

    static bool all_free()
    {
        for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot)
            if (record_file[slot].state != 0 || dvr_get_rec_resource_status(slot) != 0)
                return false;
        return dvr_is_busy() == 0;
    }
};

/// Checks the file of main-table entry `entry` against the service's stream and returns how many
/// seconds of it the file holds.
double check_recording(const std::string &image, uint32_t entry, const service &s, uint16_t channel,
                       const std::vector<uint8_t> &stream, uint32_t stream_bps)
{
    const pxfcheck::File file = pxfcheck::read_file(image, entry);
    EXPECT_TRUE(file.errors.empty()) << file.errors.front();
    if (!file.errors.empty())
        return 0;
    const uint8_t *header = file.header.data();
    EXPECT_EQ(be16(header + 40), channel);
    EXPECT_STREQ(reinterpret_cast<const char *>(header + 42), s.name);
    EXPECT_EQ(be16(header + 88), s.pcr);
    EXPECT_EQ(be16(header + 94), s.video);
    EXPECT_EQ(header[81], s.video != 0x1FFF ? 1 : 0);
    const uint32_t audio_count = be16(header + 100);
    std::set<uint32_t> audio;
    for (uint32_t i = 0; i < audio_count && i < 5; ++i)
        audio.insert(be16(header + 104 + 2 * i));
    EXPECT_EQ(audio, std::set<uint32_t>(s.audio_pids.begin(), s.audio_pids.end()));
    EXPECT_EQ(be16(header + 140), 0x1FFFu);

    // The stream block: every block's header, the filler of each sixth block.
    const std::vector<uint8_t> &data = file.data;
    const size_t sectors = data.size() / SECTOR;
    EXPECT_GT(sectors, size_t(BLOCK_SECTORS) * 6);
    std::vector<uint8_t> payload;
    for (size_t b = 0; b * BLOCK_SECTORS < sectors; ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        const uint8_t *block = data.data() + b * BLOCK_SECTORS * SECTOR;
        const bool sixth = b % 6 == 5;
        EXPECT_EQ(std::memcmp(block, "[MURAX A", 8), 0);
        EXPECT_EQ(be32(block + 8), 512u);
        EXPECT_EQ(be32(block + 16), sixth ? 0x7000u : 0x8000u);
        EXPECT_EQ(be32(block + 28), b == 0 ? 0u : uint32_t((b - 1) * BLOCK_SECTORS));
        EXPECT_EQ(be32(block + 32), uint32_t(b * BLOCK_SECTORS));
        EXPECT_EQ(be32(block + 36), uint32_t(b * BLOCK_SECTORS + 66));
        EXPECT_EQ(be32(block + 56), uint32_t(b + 1));
        EXPECT_EQ(be32(block + 60), 0u);
        EXPECT_EQ(be16(block + 164), s.video);
        EXPECT_EQ(be16(block + 166), s.pcr);
        EXPECT_EQ(be16(block + 64), audio_count);
        EXPECT_EQ(be16(block + 168), 0u);
        EXPECT_EQ(be16(block + 170), 0x1234u);
        const size_t room = std::min<size_t>(sixth ? 56 : 64, sectors - b * BLOCK_SECTORS - 1);
        payload.insert(payload.end(), block + SECTOR, block + SECTOR + room * SECTOR);
        if (sixth && sectors >= (b + 1) * BLOCK_SECTORS) {
            EXPECT_TRUE(std::all_of(block + 57 * SECTOR, block + 65 * SECTOR,
                                    [](uint8_t v) { return v == 0xFF; }));
        }
        if (testing::Test::HasFailure())
            return 0;
    }
    const size_t packets = payload.size() / PACKET;

    // One contiguous window of the transponder's stream, as it runs on from the network's start
    // with its time stamps and counters moved on at each pass, filtered to the recorded PIDs (not
    // PAT, not PMT).
    EXPECT_EQ(stream.size() % PACKET, 0u);
    const std::set<uint32_t> pids = s.recorded();
    const auto recorded_pid = [&](const uint8_t *packet) {
        return pids.count((packet[1] & 0x1F) << 8 | packet[2]) != 0;
    };
    size_t per_pass = 0;
    for (size_t at = 0; at + PACKET <= stream.size(); at += PACKET)
        per_pass += recorded_pid(&stream[at]);
    const uint64_t loop_packets = stream.size() / PACKET;
    sim::LoopedStream live(
        std::make_shared<const std::vector<uint8_t>>(stream),
        sim::Time(loop_packets * PACKET * 8 * uint64_t(sim::SECOND) / stream_bps));
    std::vector<uint8_t> pass(stream.size()), on_air;
    for (uint64_t first = 0; first < live.first_due_from(STREAM_COVERED); first += loop_packets) {
        live.make(first, loop_packets, pass.data());
        for (size_t at = 0; at < pass.size(); at += PACKET)
            if (recorded_pid(&pass[at]))
                on_air.insert(on_air.end(), &pass[at], &pass[at] + PACKET);
    }
    std::vector<const uint8_t *> filtered;
    for (size_t at = 0; at < on_air.size(); at += PACKET)
        filtered.push_back(on_air.data() + at);
    EXPECT_FALSE(filtered.empty());
    if (filtered.empty() || packets < 8)
        return 0;
    const auto packet_at = [&](size_t i) { return payload.data() + i * PACKET; };
    // Packets without time stamps are alike in every pass: the window is where the whole
    // recording matches, else where most of it does.
    const auto matching = [&](size_t at) {
        size_t i = 0;
        while (i < packets && at + i < filtered.size() &&
               std::memcmp(packet_at(i), filtered[at + i], PACKET) == 0)
            ++i;
        return i;
    };
    size_t start = filtered.size(), mismatch = 0;
    for (size_t at = 0; at < filtered.size() && mismatch < packets; ++at) {
        const size_t same = matching(at);
        if (same >= 8 && same > mismatch) {
            start = at;
            mismatch = same;
        }
    }
    EXPECT_LT(start, filtered.size()) << "the first packets are not in the stream";
    if (start == filtered.size())
        return 0;
    EXPECT_EQ(mismatch, packets) << "recorded packet " << mismatch << " of " << packets;

    // The average rate: the payload's with the blocks' overhead, within 2 %.
    const double payload_rate = double(per_pass) / double(loop_packets) * stream_bps / 8;
    const double byte_rate = be32(header + 1108);
    EXPECT_NEAR(byte_rate / (payload_rate * 390 / 376), 1.0, 0.02) << byte_rate;
    return double(packets) * PACKET / payload_rate;
}

/// The same against the service's transponder of the demo network.
double check_recording(const std::string &image, uint32_t entry, const service &s, uint16_t channel)
{
    return check_recording(image, entry, s, channel,
                           read_bytes(std::string(DEMO_STREAMS "/") + s.stream), STREAM_BPS);
}

/// What the recording boot tells the check of the image.
struct recorded {
    uint32_t channel = 0;
    uint32_t mjd = 0;
    uint32_t hour = 0, minute = 0;
    double seconds = 0; ///< from the start answer to the stop
};

TEST(Recording, AnInstantRecordingOfLiveTvLandsOnTheDiskAsTheStreamCarriedIt)
{
    const test::TempDir folder;
    const std::filesystem::path state = folder.path();
    const std::string facts = (state / "recorded.txt").string();

    // A new receiver: the disk is formatted from the DVR shell.
    test::in_fresh_process([&] {
        Receiver machine(state, sim::DiskConfig::DEFAULT_SECTORS);
        machine.run([&] {
            machine.boot();
            EXPECT_TRUE(console_shows(machine, "zel_dvr_init fail 4 [")) << machine.console();
            machine.login();
            machine.format();
        });
    });

    // Live TV on "Lantern One", an instant recording, stopped from the shell a minute later.
    test::in_fresh_process([&] {
        Receiver machine(state, sim::DiskConfig::DEFAULT_SECTORS);
        machine.run([&] {
            machine.boot_mounted();
            if (testing::Test::HasFailure())
                return;
            const uint16_t channel = store({&LANTERN_ONE})[0];
            machine.watch(channel);

            recorded now;
            now.channel = channel;
            uint16_t mjd = 0;
            uint8_t hour = 0, minute = 0;
            time_get_local_date_time(&mjd, nullptr, nullptr, nullptr, &hour, &minute, nullptr,
                                     nullptr);
            now.mjd = mjd;
            now.hour = hour;
            now.minute = minute;

            ASSERT_EQ(
                zel_send_msg_to_dvr_manager(MSG_DVR_REC_START, channel, 120, 0, REC_KIND_USER), 0);
            for (int i = 0; i < 100 && record_file[0].state != 1; ++i)
                machine.sleep(50 * sim::MILLISECOND);
            const sim::Time started = machine.now();
            ASSERT_EQ(record_file[0].state, 1) << machine.console();
            EXPECT_EQ(dvr_get_rec_resource_status(0), 0x1104);
            EXPECT_EQ(record_file[0].channel_index, channel);
            EXPECT_EQ(record_file[0].table_index, 0);
            machine.sleep(sim::SECOND);
            EXPECT_EQ(dvr_is_busy(), 0);
            EXPECT_EQ(ui_got(MSG_UI_DVR_REC_START_SUCCESS).code, MSG_UI_DVR_REC_START_SUCCESS);
            EXPECT_EQ(ui_got(MSG_UI_DVR_REC_START_SUCCESS).p1, 0u);

            machine.sleep(60 * sim::SECOND);
            machine.login();
            line(machine, "dvr");
            machine.type("recstop 0\r");
            for (int i = 0; i < 100 && record_file[0].state != 0; ++i)
                machine.sleep(50 * sim::MILLISECOND);
            now.seconds = double(machine.now() - started) / double(sim::SECOND);
            EXPECT_TRUE(machine.all_free());
            machine.sleep(sim::SECOND);
            EXPECT_EQ(ui_got(MSG_UI_DVR_REC_STOP_SUCCESS).code, MSG_UI_DVR_REC_STOP_SUCCESS);
            line(machine, "quit");
            EXPECT_EQ(machine.console().find("NOR["), std::string::npos) << machine.console();
            EXPECT_EQ(machine.console().find("eneueue error"), std::string::npos);
            std::ofstream(facts) << now.channel << ' ' << now.mjd << ' ' << now.hour << ' '
                                 << now.minute << ' ' << now.seconds << '\n';
        });
    });

    // After the loss of mains the volume mounts without repair and lists the recording.
    test::in_fresh_process([&] {
        Receiver machine(state, sim::DiskConfig::DEFAULT_SECTORS);
        machine.run([&] {
            machine.boot_mounted();
            machine.login();
            line(machine, "hdd");
            line(machine, "filenum");
            EXPECT_TRUE(console_shows(machine, " total file num 1\n")) << machine.console();
            line(machine, "quit");
        });
    });
    if (HasFailure())
        return;

    recorded then;
    std::ifstream(facts) >> then.channel >> then.mjd >> then.hour >> then.minute >> then.seconds;
    const std::string image = (state / "disk.img").string();
    const pxfcheck::Report report = pxfcheck::check_file(image);
    ASSERT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors.front());
    ASSERT_EQ(report.files, 1u);
    const double seconds =
        check_recording(image, 0, LANTERN_ONE, static_cast<uint16_t>(then.channel));
    // From about the start answer to the stop.
    EXPECT_NEAR(seconds, then.seconds, 1.0);
    const pxfcheck::File file = pxfcheck::read_file(image, 0);
    EXPECT_EQ(be32(file.header.data() + 1076), then.mjd);
    const uint32_t start_minute = be32(file.header.data() + 1080);
    EXPECT_EQ(start_minute >> 16, then.hour);
    EXPECT_LE((start_minute & 0xFFFF) - then.minute, 1u);
}

TEST(Recording, FourRecordingsOnTwoTranspondersFillTheBucketsAndKeepTheirStreams)
{
    const test::TempDir folder;
    const std::string image = (folder.path() / "disk.img").string();
    std::vector<uint16_t> channels;
    {
        Receiver machine(folder.path(), SMALL_DISK);
        machine.run([&] {
            machine.boot();
            machine.login();
            machine.format();
            channels = store({&LANTERN_ONE, &CMELAK, &LANTERN_TWO, &MOWEN, &RADIO_LANTERN});
            machine.watch(channels[0]);
            const uint16_t masks[] = {0x1104, 0x2210, 0x1108, 0x2220};
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(i);
                machine.record(channels[size_t(i)]);
                const int slot = Receiver::slot_of(channels[size_t(i)]);
                ASSERT_EQ(slot, i) << machine.console();
                EXPECT_EQ(dvr_get_rec_resource_status(uint8_t(slot)), masks[i]);
            }
            const size_t before = machine.console().size();
            machine.record(channels[4]);
            // Four slots for four buckets: a fifth start finds no slot before it looks for one.
            EXPECT_NE(console_shows(machine,
                                    "rec start fail, record index is full\n"
                                    "Fail to start record(resource all busy)\n",
                                    before),
                      0u)
                << machine.console().substr(before);
            EXPECT_EQ(Receiver::slot_of(channels[4]), -1);
            EXPECT_EQ(dvr_is_busy(), 0);

            machine.sleep(30 * sim::SECOND);
            line(machine, "dvr");
            for (int slot = 0; slot < 4; ++slot) {
                line(machine, "recstop " + std::to_string(slot));
                machine.settle();
            }
            line(machine, "quit");
            EXPECT_TRUE(Receiver::all_free()) << machine.console();
            EXPECT_EQ(machine.console().find("NOR["), std::string::npos);
            EXPECT_EQ(machine.console().find("eneueue error"), std::string::npos);
        });
    }
    if (HasFailure())
        return;
    const pxfcheck::Report report = pxfcheck::check_file(image);
    ASSERT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors.front());
    ASSERT_EQ(report.files, 4u);
    const service *recorded[] = {&LANTERN_ONE, &CMELAK, &LANTERN_TWO, &MOWEN};
    for (uint32_t entry = 0; entry < 4; ++entry) {
        const pxfcheck::File file = pxfcheck::read_file(image, entry);
        ASSERT_TRUE(file.errors.empty());
        const uint16_t channel = static_cast<uint16_t>(be16(file.header.data() + 40));
        const auto which = std::find(channels.begin(), channels.begin() + 4, channel);
        ASSERT_NE(which, channels.begin() + 4) << channel;
        SCOPED_TRACE(recorded[which - channels.begin()]->name);
        EXPECT_GT(check_recording(image, entry, *recorded[which - channels.begin()], channel),
                  29.0);
    }
}

// Three recordings of one transponder, the third on demultiplexer 2; once the second stops, the
// third moves next to the first (0x1110 to 0x1108) and goes on into the same file.
TEST(Recording, ARecordingMovesNextToTheOtherOfItsTransponder)
{
    const test::TempDir folder;
    const std::string image = (folder.path() / "disk.img").string();
    uint32_t size_at_move = 0;
    {
        Receiver machine(folder.path(), SMALL_DISK);
        machine.run([&] {
            machine.boot();
            machine.login();
            machine.format();
            const std::vector<uint16_t> channels =
                store({&LANTERN_ONE, &LANTERN_TWO, &RADIO_LANTERN});
            machine.watch(channels[0]);
            const uint16_t masks[] = {0x1104, 0x1108, 0x1110};
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE(i);
                machine.record(channels[size_t(i)]);
                ASSERT_EQ(Receiver::slot_of(channels[size_t(i)]), i) << machine.console();
                EXPECT_EQ(dvr_get_rec_resource_status(uint8_t(i)), masks[i]);
            }
            machine.sleep(10 * sim::SECOND);
            const size_t before = machine.console().size();
            ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_STOP, 1, 0, 0, 0), 0);
            machine.settle();
            EXPECT_NE(console_shows(machine, "MSG_DVR_CHANGE_PATH_SUCCESS\n", before), 0u)
                << machine.console().substr(before);
            EXPECT_EQ(dvr_get_rec_resource_status(2), 0x1108);
            EXPECT_EQ(record_file[2].state, 1);
            EXPECT_EQ(dvr_is_busy(), 0);
            EXPECT_EQ(rec_buckets[1].state, REC_BUCKET_RECORDING);
            EXPECT_EQ(rec_buckets[2].state, REC_BUCKET_FREE);
            size_at_move = be32(rec_buckets[1].file->header + FH_FILE_SIZE);
            // The new writer takes over where its record queue wraps: for a radio service of
            // 192 kbit/s some 30 s later.
            machine.sleep(60 * sim::SECOND);
            EXPECT_GT(be32(rec_buckets[1].file->header + FH_FILE_SIZE), size_at_move + 1000)
                << "the moved recording goes on";
            for (const uint8_t slot : {uint8_t(0), uint8_t(2)}) {
                ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_STOP, slot, 0, 0, 0), 0);
                machine.settle();
            }
            EXPECT_TRUE(Receiver::all_free()) << machine.console();
            EXPECT_EQ(machine.console().find("NOR["), std::string::npos) << machine.console();
        });
    }
    if (HasFailure())
        return;
    const pxfcheck::Report report = pxfcheck::check_file(image);
    ASSERT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors.front());
    ASSERT_EQ(report.files, 3u);
    // The moved recording's blocks run on through the move: magic, chain and sequence.
    for (uint32_t entry = 0; entry < 3; ++entry) {
        const pxfcheck::File file = pxfcheck::read_file(image, entry);
        ASSERT_TRUE(file.errors.empty());
        if (std::string(reinterpret_cast<const char *>(file.header.data() + 42)) !=
            RADIO_LANTERN.name)
            continue;
        const size_t sectors = file.data.size() / SECTOR;
        EXPECT_GT(sectors, size_t(size_at_move) + 1000);
        for (size_t b = 0; (b + 1) * BLOCK_SECTORS <= sectors; ++b) {
            SCOPED_TRACE(b);
            const uint8_t *block = file.data.data() + b * BLOCK_SECTORS * SECTOR;
            ASSERT_EQ(std::memcmp(block, "[MURAX A", 8), 0);
            EXPECT_EQ(be32(block + 32), uint32_t(b * BLOCK_SECTORS));
            EXPECT_EQ(be32(block + 28), b == 0 ? 0u : uint32_t((b - 1) * BLOCK_SECTORS));
            EXPECT_EQ(be32(block + 56), uint32_t(b + 1));
            if (b % 6 == 0) {
                EXPECT_EQ(block[SECTOR], 0x47);
            }
        }
    }
}

/// Two services of the project's test CA system on one transponder at 4 Mbit/s, scrambled with
/// DVB-CSA with words of their own, their pictures still bars as "Lantern Gold"'s: played by the
/// head-end, and its loop unscrambled, as tsbuild's --clear writes it.
struct PayTransponder {
    static constexpr uint32_t RATE = 4'000'000;
    sim::CableNetwork network;
    std::vector<uint8_t> clear;
    std::string clear_file; ///< the same, for the picture comparisons

    PayTransponder()
    {
        const tsbuild::Network description = tsbuild::read_network(
            "network id=0xFF01 name=\"Pay Cable\"\n"
            "clock utc=2026-03-02T18:10:00\n"
            "transponder name=pay id=7 frequency=330000 rate=4000000 duration=4800ms\n"
            "  service id=71 name=\"Pay One\" pmt_pid=0x100\n"
            "    video pid=0x101 file=gold.m2v\n"
            "    audio pid=0x102 file=gold.mp2 language=eng\n"
            "    scramble system=0x4C41 pid=0x1FF even=1122336644556699 odd=0102030604050609 "
            "period=2s\n"
            "  service id=72 name=\"Pay Two\" pmt_pid=0x200\n"
            "    video pid=0x201 file=gold.m2v\n"
            "    audio pid=0x202 file=gold.mp2 language=eng\n"
            "    scramble system=0x4C41 pid=0x1FE even=10203060405060f0 odd=0102030607080918 "
            "period=2s\n");
        network = sim::head_end_network(description, MEDIA_DIR);
        clear = sim::head_end_clear_loop(description, 0, MEDIA_DIR);
        clear_file = test::scratch_file("pay_clear.ts");
        std::ofstream(clear_file, std::ios::binary)
            .write(reinterpret_cast<const char *>(clear.data()), std::streamsize(clear.size()));
    }
};

const service PAY_ONE{"Pay One", 330000, 71, 0x101, 0x102, 0x101, {0x102}, ""};
const service PAY_TWO{"Pay Two", 330000, 72, 0x201, 0x202, 0x201, {0x202}, ""};

/// One boot on the pay transponder with a small disk formatted from the DVR shell; `body` runs
/// after the format. The disk image's path.
std::string on_the_pay_transponder(const test::TempDir &folder, const PayTransponder &pay,
                                   const std::function<void(Receiver &)> &body)
{
    Receiver machine(folder.path(), SMALL_DISK, &pay.network);
    machine.run([&] {
        machine.boot();
        machine.login();
        machine.format();
        body(machine);
    });
    return (folder.path() / "disk.img").string();
}

/// The built-in module, which serves the test CA system, in slot 1.
sim::CamApplication *insert_module(Receiver &machine)
{
    auto module = std::make_unique<sim::CamModule>(
        machine.board.clock, sim::CamModule::Config{.application = sim::cam_lantern_access()});
    sim::CamApplication *application = module->application();
    machine.board.ci->insert(1, std::move(module));
    machine.sleep(5 * sim::SECOND);
    return application;
}

/// Plays the recording of table index `index` from its start for `length` and stops it; the
/// pictures shown in its first 3 s.
unsigned play_start(Machine &machine, uint16_t index, sim::Time length = 4 * sim::SECOND)
{
    EXPECT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, index, 0, 0, 0), 0);
    EXPECT_TRUE(
        system_testing::wait_for(machine, [] { return zel_dvr_get_play_mode() == DVR_PLAY_FILE; }));
    const unsigned shown = system_testing::pictures_shown(machine, 3 * sim::SECOND);
    machine.sleep(length - 3 * sim::SECOND);
    EXPECT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, index, 0, 0, 0), 0);
    EXPECT_TRUE(
        system_testing::wait_for(machine, [] { return zel_dvr_get_play_mode() != DVR_PLAY_FILE; }));
    machine.sleep(2 * sim::SECOND);
    return shown;
}

/// Runs the descramble recording of table index `index`, as the recording list asks for it, to
/// its end; how many packets the module descrambled on the way.
uint64_t descramble_pass(Receiver &machine, uint16_t index, sim::CamApplication &module)
{
    const uint64_t before = module.descrambler().descrambled();
    const size_t ca_pmts = module.apdus(true, 0x9F8032).size();
    EXPECT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_DESCREC_START, index, 0, 0, 0), 0);
    machine.sleep(sim::SECOND);
    EXPECT_EQ(record_file[0].kind, REC_KIND_DESCRAMBLE) << machine.console();
    EXPECT_EQ(rec_buckets[0].mode, REC_MODE_DESCRAMBLE);
    for (int i = 0; i < 1200 && !Receiver::all_free(); ++i)
        machine.sleep(100 * sim::MILLISECOND);
    EXPECT_TRUE(Receiver::all_free()) << machine.console();
    EXPECT_EQ(machine.console().find("DES["), std::string::npos) << machine.console();
    // The pass sent the recording's CA PMT to the module.
    EXPECT_GT(module.apdus(true, 0x9F8032).size(), ca_pmts);
    return module.descrambler().descrambled() - before;
}

/// Both of the image's files in clear now, with no range left, their payloads the clear loop's.
void expect_clear_files(const std::string &image, const std::vector<uint16_t> &channels,
                        const std::vector<const service *> &services,
                        const std::vector<uint8_t> &clear)
{
    const pxfcheck::Report report = pxfcheck::check_file(image);
    ASSERT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors.front());
    ASSERT_EQ(report.files, services.size());
    for (uint32_t entry = 0; entry < services.size(); ++entry) {
        const pxfcheck::File file = pxfcheck::read_file(image, entry);
        ASSERT_TRUE(file.errors.empty());
        const uint16_t channel = be16(file.header.data() + 40);
        const auto at = std::ranges::find(channels, channel);
        ASSERT_NE(at, channels.end());
        const service &s = *services[size_t(at - channels.begin())];
        SCOPED_TRACE(s.name);
        EXPECT_EQ(be32(file.header.data() + 820), 0u) << "ranges left";
        check_recording(image, entry, s, channel, clear, PayTransponder::RATE);
    }
}

// Two recordings of scrambled services on one demultiplexer, the built-in module in the slot: the
// first takes its descrambler, the second is stored scrambled until the first stops and its
// writer takes the descrambler over; played, its start shows pictures through the module. The
// descramble recording takes it through the FIFO, TSS0 and the module: both files end in
// clear without ranges, their payloads the clear stream's PIDs byte for byte, and the second plays
// from its start with the pictures ffmpeg decodes.
TEST(Recording, AScrambledRecordingIsDescrambledInPlaceLater)
{
    const test::TempDir folder;
    const PayTransponder pay;
    std::vector<uint16_t> channels;
    const std::string image = on_the_pay_transponder(folder, pay, [&](Receiver &machine) {
        sim::CamApplication &module = *insert_module(machine);
        channels = store({&PAY_ONE, &PAY_TWO});
        machine.watch(channels[0]);
        EXPECT_NE(av_is_stream_running(), 0) << "descrambled live";
        machine.record(channels[0]);
        ASSERT_EQ(Receiver::slot_of(channels[0]), 0) << machine.console();
        EXPECT_EQ(rec_descramblers[1].state, 1);
        EXPECT_EQ(rec_buckets[0].descrambling, 1);
        machine.record(channels[1]);
        ASSERT_EQ(Receiver::slot_of(channels[1]), 1) << machine.console();
        EXPECT_EQ(dvr_get_rec_resource_status(1), 0x1108);
        const rec_bucket &b = rec_buckets[1];
        EXPECT_EQ(b.descrambling, 0);
        EXPECT_EQ(be32(b.file->header + FH_SCRAMBLE_BLOCK_NUM), 1u);
        EXPECT_EQ(be32(b.file->header + FH_SCRAMBLE_BLOCK_END), 0xFFFFFFFFu);
        const uint16_t second = record_file[1].table_index;

        machine.sleep(20 * sim::SECOND);
        const size_t before = machine.console().size();
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_STOP, 0, 0, 0, 0), 0);
        machine.settle();
        EXPECT_NE(console_shows(machine,
                                " hdd_io_write_stream 1: #Start descramble record: demux = 1, "
                                "bucket =1, scramble_blk_num = 1\n",
                                before),
                  0u)
            << machine.console().substr(before);
        EXPECT_EQ(b.descrambling, 1);
        const uint32_t end = be32(b.file->header + FH_SCRAMBLE_BLOCK_END);
        EXPECT_NE(end, 0xFFFFFFFFu);
        EXPECT_EQ((end - 18) % 6, 0u);
        machine.sleep(10 * sim::SECOND);
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_STOP, 1, 0, 0, 0), 0);
        machine.settle();
        ASSERT_TRUE(Receiver::all_free()) << machine.console();

        // Its start is stored scrambled: played with the module in the slot, the module
        // descrambles it as it plays (without one no picture comes, as the next test shows).
        EXPECT_GT(play_start(machine, second), 10u);
        EXPECT_GT(descramble_pass(machine, second, module), 1000u);
        // Now its start plays, as ffmpeg decodes the bars.
        EXPECT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, second, 0, 0, 0), 0);
        machine.sleep(2 * sim::SECOND);
        EXPECT_GT(system_testing::pictures_shown(machine, sim::SECOND), 10u);
        system_testing::expect_media_picture(machine, pay.clear_file, PAY_TWO.video,
                                             MEDIA_DIR "/gold.m2v", 80, 370, "played");
        EXPECT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, second, 0, 0, 0), 0);
        machine.sleep(2 * sim::SECOND);
    });
    if (HasFailure())
        return;
    expect_clear_files(image, channels, {&PAY_ONE, &PAY_TWO}, pay.clear);
}

// Recorded with no module in the slot, a scrambled service is stored scrambled (its range open),
// and mended likewise once a module is there.
TEST(Recording, AScrambledRecordingWithoutAModuleIsMendedOnceOneIsThere)
{
    const test::TempDir folder;
    const PayTransponder pay;
    std::vector<uint16_t> channels;
    const std::string image = on_the_pay_transponder(folder, pay, [&](Receiver &machine) {
        channels = store({&PAY_ONE});
        machine.watch(channels[0]);
        EXPECT_EQ(av_is_stream_running(), 0) << "scrambled live";
        machine.record(channels[0]);
        ASSERT_EQ(Receiver::slot_of(channels[0]), 0) << machine.console();
        const rec_bucket &b = rec_buckets[0];
        EXPECT_EQ(b.descrambling, 0);
        EXPECT_EQ(be32(b.file->header + FH_SCRAMBLE_BLOCK_NUM), 1u);
        EXPECT_EQ(be32(b.file->header + FH_SCRAMBLE_BLOCK_END), 0xFFFFFFFFu);
        const uint16_t index = record_file[0].table_index;
        machine.sleep(20 * sim::SECOND);
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_STOP, 0, 0, 0, 0), 0);
        machine.settle();
        ASSERT_TRUE(Receiver::all_free()) << machine.console();
        EXPECT_EQ(play_start(machine, index), 0u);

        sim::CamApplication &module = *insert_module(machine);
        EXPECT_GT(descramble_pass(machine, index, module), 1000u);
        EXPECT_GT(play_start(machine, index), 30u);
    });
    if (HasFailure())
        return;
    expect_clear_files(image, channels, {&PAY_ONE}, pay.clear);
}

TEST(Recording, AFullDiskEndsTheRecordingAndRefusesTheNext)
{
    const test::TempDir folder;
    const std::string image = (folder.path() / "disk.img").string();
    uint16_t channel = 0;
    {
        Receiver machine(folder.path(), FULL_DISK);
        machine.run([&] {
            machine.boot();
            EXPECT_NE(console_shows(machine, "zel_dvr_init fail 4 ["), 0u);
            channel = store({&LANTERN_ONE})[0];
            machine.watch(channel);
            // Before the format: the volume is not mounted.
            machine.record(channel);
            EXPECT_EQ(ui_got(MSG_UI_DVR_REC_START_FAIL).p1, REC_ERR_DISK_FULL);
            EXPECT_TRUE(Receiver::all_free());
            ui_seen.clear();

            machine.login();
            machine.format();
            machine.record(channel);
            ASSERT_EQ(Receiver::slot_of(channel), 0) << machine.console();
            EXPECT_NE(console_shows(machine, "Hdd is full: record stop: send message to dvr\n", 0,
                                    5 * sim::MINUTE),
                      0u)
                << machine.console();
            machine.settle();
            EXPECT_NE(console_shows(machine, "MSG_DVR_REC_COMPLETE("), 0u);
            EXPECT_TRUE(Receiver::all_free());
            // The TV says that the disk is full until OK, in front of live TV.
            EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_KEY);
            system_testing::press(machine, "ok");
            machine.settle();
            EXPECT_EQ(osd_popup_get_kind(), OSD_POPUP_NONE);
            machine.record(channel);
            EXPECT_EQ(ui_got(MSG_UI_DVR_REC_START_FAIL).p1, REC_ERR_DISK_FULL);
            EXPECT_TRUE(Receiver::all_free());
        });
    }
    if (HasFailure())
        return;
    const pxfcheck::Report report = pxfcheck::check_file(image);
    ASSERT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors.front());
    ASSERT_EQ(report.files, 1u);
    // Stopped with 14 MB or less free: 68 blocks of 532,480 bytes less the recording's.
    const uint64_t free_bytes = uint64_t{report.free_blocks} * 1040 * SECTOR;
    EXPECT_LE(free_bytes, 15'000'000u);
    EXPECT_GT(free_bytes, 12'000'000u);
    check_recording(image, 0, LANTERN_ONE, channel);
}

TEST(Recording, BadSectorsUnderARecordingEndIt)
{
    const test::TempDir folder;
    const std::string image = (folder.path() / "disk.img").string();
    Receiver machine(folder.path(), SMALL_DISK);
    machine.run([&] {
        machine.boot();
        machine.login();
        machine.format();
        const uint16_t channel = store({&LANTERN_ONE})[0];
        machine.watch(channel);
        machine.record(channel);
        ASSERT_EQ(Receiver::slot_of(channel), 0) << machine.console();
        machine.sleep(10 * sim::SECOND);
        // Every block of the block area from the sixth on; the recording has used about four.
        constexpr uint64_t BLOCK_AREA = 6'666'938 + 2001;
        machine.board.disk()->add_bad_sectors(BLOCK_AREA + 6 * 1040, 1200 * 1040);
        EXPECT_NE(console_shows(machine, "record stop: disk write failed: bucket 0, sector ", 0,
                                sim::MINUTE),
                  0u)
            << machine.console();
        machine.settle();
        EXPECT_NE(console_shows(machine, "MSG_DVR_REC_COMPLETE("), 0u);
        EXPECT_TRUE(Receiver::all_free());
        EXPECT_EQ(ui_got(MSG_UI_DVR_REC_STOP_SUCCESS).code, MSG_UI_DVR_REC_STOP_SUCCESS);
        machine.board.disk()->clear_bad_sectors();
    });
    if (HasFailure())
        return;
    const pxfcheck::Report report = pxfcheck::check_file(image);
    EXPECT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors.front());
    EXPECT_EQ(report.files, 1u);
}

// The DVR manager's busy flag: whatever the path, it is clear once the last answer is in, and
// the slots and masks are free.
TEST(Recording, TheBusyFlagClearsOnEveryPath)
{
    const test::TempDir folder;
    // Without a disk: the start cannot be sent.
    test::in_fresh_process([&] {
        Receiver machine(folder.path() / "none", 0);
        machine.run([&] {
            machine.boot();
            EXPECT_NE(console_shows(machine, "No Hard Drive detected\n"), 0u);
            EXPECT_NE(console_shows(machine, "zel_dvr_init fail 1 [-1]\n"), 0u);
            const uint16_t channel = store({&LANTERN_ONE})[0];
            machine.watch(channel);
            machine.record(channel);
            EXPECT_NE(console_shows(machine, "Fail to start record(resource all busy)\n"), 0u);
            EXPECT_TRUE(Receiver::all_free());
        });
    });

    struct step {
        const char *what;
        uint32_t code, p1, p2, p3, p4;
        const char *line; ///< what the console shows
    };
    test::in_fresh_process([&] {
        Receiver machine(folder.path() / "formatted", SMALL_DISK);
        machine.run([&] {
            machine.boot();
            machine.login();
            machine.format();
            const uint16_t channel = store({&LANTERN_ONE})[0];
            machine.watch(channel);
            const step steps[] = {
                {"stop of a free slot", MSG_DVR_REC_STOP, 2, 0, 0, 0, nullptr},
                {"time-shift stop without a time-shift recording", MSG_DVR_TSHIFT_STOP, 3, 0, 0, 0,
                 "stop tshift play fail...(play file table index:3)\n"},
                {"a start answer for a bucket nothing asked for", MSG_DVR_REC_START_SUCCESS,
                 channel, 7, 0, 0, "Error, dismatch record_index and bucket...\n"},
                {"a failure answer for a bucket nothing asked for", MSG_DVR_REC_START_FAIL, 6,
                 channel, 3, 0, "ERROR, dismatch record_index and bucket...1\n"},
            };
            for (const step &s : steps) {
                SCOPED_TRACE(s.what);
                const size_t before = machine.console().size();
                ASSERT_EQ(zel_send_msg_to_dvr_manager(s.code, s.p1, s.p2, s.p3, s.p4), 0);
                machine.settle();
                if (s.line) {
                    EXPECT_NE(console_shows(machine, s.line, before), 0u);
                }
                EXPECT_TRUE(Receiver::all_free());
            }

            // A time-shift recording, stopped by the time-shift stop.
            machine.record(channel, REC_KIND_TIME_SHIFT);
            const int slot = Receiver::slot_of(channel);
            ASSERT_GE(slot, 0) << machine.console();
            machine.sleep(3 * sim::SECOND);
            ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_TSHIFT_STOP,
                                                  record_file[slot].table_index, 0, 0, 0),
                      0);
            machine.settle();
            EXPECT_TRUE(Receiver::all_free()) << machine.console();

            // Cable out: the first request may still find the tuner locked and time out on the
            // PAT; it is tried again three times, the tuning fails each time: error 5.
            machine.board.tuner_a.set_cable(false);
            machine.board.tuner_b.set_cable(false);
            const size_t before = machine.console().size();
            machine.record(channel);
            EXPECT_NE(console_shows(machine, "REC start fail because of 0x5\n", before), 0u)
                << machine.console().substr(before);
            EXPECT_EQ(count_of(machine.console().substr(before),
                               "check: dvr rec mgr: ch result ERROR : result = "),
                      4u)
                << machine.console().substr(before);
            EXPECT_EQ(ui_got(MSG_UI_DVR_REC_START_FAIL).p1, REC_ERR_TUNING);
            EXPECT_TRUE(Receiver::all_free());
        });
    });
}

} // namespace
