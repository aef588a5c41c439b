// Playback on the whole firmware, of a recording that the firmware itself made of "Test Pattern"
// on the benchmark's network (play_bench.tsd: the demo network's service where channel 0 finds it,
// its picture at 6 Mbit/s, about 6.3 Mbit/s recorded). play_start: on virtual time, from the play
// request (0x1010104) to the first decoded picture, and to picture and sound out (plane shown,
// hold bits and mute bits clear), and which start-up timer ended it. played_megabyte: host CPU
// time per played megabyte to the end of the file, split into the decoder models' decoding (the
// play with decoders, less the same play with both decoder paths taking every packet at once) and
// the rest, beside pread of the recording's own sectors from disk.img (the floor), where the
// volume's allocation puts them, and beside a copy of those bytes from memory alone (the disk
// image's reads copy from a mapping of the file's cached pages, no host call each). Goals:
// picture 500 ms, out 2.6 s; the rest within 2 times the floor. Its payload check: the packets that
// reach the decoder paths in the play without decoders are, in order, the recording's packets of
// their PIDs as the image holds them (marked by header and last word; the bench fails otherwise).
// The firmware boots once in a process: each benchmark runs in a process of its own.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/recording_layout.h"
#include "drv/common/msg/msg.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/channel/channel.h"
#include "mw/db/defaults.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/pxf/pxf.h"
#include "platform/chip_regs/video.h"
#include "platform/cpu/cpu.h"
#include "sim/application.h"
#include "sim/network.h"
#include "sim/temp_dir.h"
#include "system/stbmain.h"

namespace
{

constexpr int POLL_MS = 10;
constexpr int LIMIT_MS = 10'000;
constexpr int RECORD_SECONDS = 40;
constexpr int PLAY_LIMIT_MS = 5 * 60'000;
constexpr uint32_t AUDIO_MUTE_1 = 0x1A1;
constexpr uint32_t AUDIO_MUTE_2 = 0x1A2;
constexpr uint32_t VIDEO_TIMER_MS = 2000;

uint64_t picture_at = 0; ///< virtual ms of the first picture event
uint64_t fifth_sync_at = 0;
int syncs = 0;

uint64_t now_ms()
{
    return static_cast<uint64_t>(tickGet()) * 1000 / static_cast<uint64_t>(sysClkRateGet());
}

double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// Picture and sound are out: the plane shown, nothing held, both mute bits clear.
bool out()
{
    return (sysDcrGet(VID_REG_DISPLAY_CONTROL) & VID_DISPLAY_SHOWN) == VID_DISPLAY_SHOWN &&
           (sysDcrGet(VID_REG_DISPLAY_MODE) & VID_MODE_HOLD) == 0 &&
           (sysDcrGet(AUDIO_MUTE_1) & 0x400) == 0 && (sysDcrGet(AUDIO_MUTE_2) & 0x4000) == 0;
}

/// Boots, formats the disk, records RECORD_SECONDS of "Test Pattern" and runs `body`.
void with_recording(benchmark::State &state, sim::Board &board, const std::function<void()> &body)
{
    sim::run_as_task(board, [&] {
        usrAppInit();
        while (!stbmain_init_done())
            os_delay(100);
        if (drv_fs_format() != 0)
            return state.SkipWithError("no volume");
        db_delete_all_channels();
        const auto tp = static_cast<uint16_t>(db_find_or_add_tp(DB_CABLE_SAT, 370000, 0, 6875, 2));
        db_add_channel(DB_CABLE_SAT, tp, "Test Pattern", 0x200, 0x201, 0x200, 1, 1, 0, 0,
                       "Demo Cable", DB_TUNER_A);
        const uint16_t channel = db_get_last_added_ch();
        set_cur_ch_index_only(channel);
        zel_channel_start_live(channel, 0);
        os_delay(5000);
        zel_send_msg_to_dvr_manager(MSG_DVR_REC_START, channel, 2, 0, REC_KIND_USER);
        os_delay(RECORD_SECONDS * 1000);
        zel_send_msg_to_dvr_manager(MSG_DVR_REC_STOP, 0, 0, 0, 0);
        os_delay(3000);
        mpeg_v_add_notify(
            [](uint32_t events) {
                if ((events & (VID_EVENT_STARTED | VID_EVENT_FIRST_PICTURE)) && !picture_at)
                    picture_at = now_ms();
                if ((events & VID_EVENT_SYNC_CHECK) && ++syncs == 5)
                    fifth_sync_at = now_ms();
            },
            VID_EVENT_STARTED | VID_EVENT_FIRST_PICTURE | VID_EVENT_SYNC_CHECK);
        body();
    });
}

sim::BoardConfig config(const sim::TempDir &folder)
{
    sim::BoardConfig c;
    c.state_dir = folder.path();
    c.network = sim::load_network(PLAY_BENCH_NETWORK);
    c.disk.master = sim::DiskConfig::Device::Ata;
    c.disk.new_sectors = 8'000'000;
    return c;
}

void stop_play()
{
    zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, 0, 0, 0, 0);
    for (int waited = 0; waited < LIMIT_MS && zel_dvr_get_play_mode() != DVR_PLAY_NONE;
         waited += POLL_MS)
        os_delay(POLL_MS);
    os_delay(2000);
}

void play_start(benchmark::State &state)
{
    const sim::TempDir folder;
    sim::Board board(config(folder));
    double picture_ms = -1, out_ms = -1, fifth_sync_ms = -1;
    with_recording(state, board, [&] {
        for (auto _ : state) {
            picture_at = fifth_sync_at = 0;
            syncs = 0;
            const uint64_t start = now_ms();
            zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, 0, 0, 0, 0);
            uint64_t out_at = 0;
            for (int waited = 0; waited < LIMIT_MS && !out_at; waited += POLL_MS) {
                os_delay(POLL_MS);
                if (zel_dvr_get_play_mode() != DVR_PLAY_NONE && out())
                    out_at = now_ms();
            }
            picture_ms = picture_at ? double(picture_at - start) : -1;
            out_ms = out_at ? double(out_at - start) : -1;
            fifth_sync_ms = fifth_sync_at ? double(fifth_sync_at - start) : -1;
            stop_play();
        }
    });
    state.counters["picture_ms"] = picture_ms;
    state.counters["out_ms"] = out_ms;
    state.counters["fifth_sync_ms"] = fifth_sync_ms;
    // dvr_video_timer runs 2000 ms from the fifth sync event, dvr_play_timer 2500 ms from the
    // start: 1 when the first of them ended it.
    state.counters["ended_by_video_timer"] =
        fifth_sync_ms >= 0 && out_ms >= 0 &&
                std::abs(out_ms - (fifth_sync_ms + VIDEO_TIMER_MS)) < 2 * POLL_MS
            ? 1
            : 0;
}

constexpr size_t PACKET = bench::RECORDING_PACKET;

/// What tells a packet from its neighbours, cheaply: its header (PID and continuity counter) and
/// its last word, the eight bytes laid in the mark's memory one after the other.
void mark_packet(const uint8_t *packet, uint64_t &mark)
{
    auto *const bytes = reinterpret_cast<unsigned char *>(&mark);
    std::memcpy(bytes, packet, 4);
    std::memcpy(bytes + 4, packet + PACKET - 4, 4);
}

uint64_t packet_mark(const uint8_t *packet)
{
    uint64_t mark;
    mark_packet(packet, mark);
    return mark;
}

uint16_t pid_of(uint64_t mark)
{
    // The header's bytes 1 and 2.
    uint8_t bytes[sizeof mark];
    std::memcpy(bytes, &mark, sizeof mark);
    return uint16_t((bytes[1] & 0x1F) << 8 | bytes[2]);
}

/// Takes every packet at once, as a decoder path without its decoder, and marks each.
struct MarkingSink final : sim::PacketSink {
    std::vector<uint64_t> marks;
    /// Marks the packets from now on, into room for `expected` made beforehand.
    void start(size_t expected)
    {
        marks.assign(expected, 0);
        marked = 0;
        marking = true;
    }
    void stop()
    {
        marking = false;
        marks.resize(marked);
    }
    void receive(const sim::PacketBurst &burst) override
    {
        if (!marking)
            return;
        if (marks.size() - marked < burst.count)
            marks.resize(std::max(marks.size() * 2, marked + burst.count));
        const uint8_t *packet = burst.data;
        uint64_t *const end = marks.data() + marked + burst.count;
        for (uint64_t *to = marks.data() + marked; to != end; ++to, packet += PACKET)
            mark_packet(packet, *to);
        marked += burst.count;
    }
    /// Every packet of a row, as a decoder that is not decoding says.
    size_t ready_count(const uint8_t *, size_t count) const override { return count; }

private:
    size_t marked = 0;
    bool marking = false;
};

constexpr uint32_t PIECE_SECTORS = bench::RECORDING_BLOCK_SECTORS;

/// The disk sector of each piece of PIECE_SECTORS of the recording (table index 0) of `sectors`,
/// as the volume's allocation gives them; none when it cannot be opened.
std::vector<uint32_t> piece_sectors(uint32_t sectors)
{
    std::vector<uint32_t> pieces;
    pxf_file_handle *file = nullptr;
    if (drv_fs_fopen(&file, 0, nullptr, PXF_MODE_PLAY) < 0)
        return pieces;
    // A block holds 16 pieces, so a piece never spans two blocks.
    static_assert(PXF_BLOCK_SECTORS % PIECE_SECTORS == 0);
    for (uint32_t position = 0; position + PIECE_SECTORS <= sectors; position += PIECE_SECTORS) {
        const int32_t lba = file_find_physical_sector(file, position);
        if (lba < 0)
            break;
        pieces.push_back(uint32_t(lba));
    }
    drv_fs_fclose(file);
    return pieces;
}

/// The marks of the recording's packets, read from the disk image at `pieces` (the last may hold
/// fewer sectors), block by block (see recording_layout.h).
std::vector<uint64_t> recorded_marks(int fd, const std::vector<uint32_t> &pieces, uint32_t sectors)
{
    std::vector<uint8_t> payload;
    std::vector<uint8_t> block(PIECE_SECTORS * 512);
    for (size_t b = 0; b < pieces.size(); ++b) {
        const size_t room = bench::block_payload_sectors(b, sectors);
        if (::pread(fd, block.data(), (room + 1) * 512, off_t(uint64_t{pieces[b]} * 512)) < 0)
            break;
        payload.insert(payload.end(), block.begin() + 512, block.begin() + 512 + room * 512);
    }
    return bench::packet_marks(payload, [](const uint8_t *packet) { return packet_mark(packet); });
}

/// How far a sink's packets are one run of the recording's packets of their PID from where the
/// play began: `exact` when the run reaches the last pieces of the file. The firmware's play asks
/// for its stop once 99 sectors or fewer are left to read (here the last whole piece and the
/// partial one), and the stop drops the pieces read but not yet handed to the PVR DMA (here one
/// without decoders, three with them); live TV comes back on the decoder paths before the play's
/// end is seen here.
struct RunCheck {
    bool exact = false;
    size_t unplayed = 0; ///< the recording's packets of the PID after the run
};

RunCheck check_run(const std::vector<uint64_t> &taken, const std::vector<uint64_t> &recorded)
{
    constexpr size_t LAST_PIECES_PACKETS = 3 * PIECE_SECTORS * 512 / PACKET;
    if (taken.empty())
        return {};
    const uint16_t pid = pid_of(taken.front());
    std::vector<uint64_t> of_pid;
    for (const uint64_t mark : recorded)
        if (pid_of(mark) == pid)
            of_pid.push_back(mark);
    const auto start = std::ranges::find(of_pid, taken.front());
    const auto end = std::ranges::mismatch(start, of_pid.end(), taken.begin(), taken.end()).in1;
    const auto unplayed = size_t(of_pid.end() - end);
    return {start != of_pid.end() && unplayed <= LAST_PIECES_PACKETS, unplayed};
}

/// Plays the recording to its end; the host CPU seconds it took. `virtual_ms`: how long it played.
/// `on_end` is called once the play has ended (before its decoder paths go back to live TV).
double play_to_end(
    uint64_t &virtual_ms, const std::function<void()> &on_end = [] {})
{
    const double before = cpu_seconds();
    const uint64_t start = now_ms();
    zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, 0, 0, 0, 0);
    os_delay(1000);
    for (int waited = 0; waited < PLAY_LIMIT_MS && zel_dvr_get_play_mode() != DVR_PLAY_NONE;
         waited += 100)
        os_delay(100);
    virtual_ms = now_ms() - start;
    if (zel_dvr_get_play_mode() != DVR_PLAY_NONE)
        stop_play();
    on_end();
    const double spent = cpu_seconds() - before;
    os_delay(2000);
    return spent;
}

void played_megabyte(benchmark::State &state)
{
    const sim::TempDir folder;
    sim::Board board(config(folder));
    double with_decoders = 0, without = 0, floor = 0, copy = 0, megabytes = 0, floor_megabytes = 0;
    uint32_t first_sector = 0;
    uint64_t played_ms = 0, fed_ms = 0;
    MarkingSink video, audio;
    int exact = 0;
    size_t checked = 0, unplayed = 0;
    with_recording(state, board, [&] {
        uint32_t sectors = 0;
        drv_fs_get_file_size(0, &sectors);
        megabytes = double(sectors) * 512 / 1e6;
        for (auto _ : state) {
            // The pictures that live TV left undecoded are decoded before each play, not when its
            // start resets the decoder: that is decoding, and not of the recording.
            board.display.capture();
            with_decoders = play_to_end(played_ms);
            board.xp.connect(sim::Xp::Decoder::Video, video);
            board.xp.connect(sim::Xp::Decoder::Audio, audio);
            for (MarkingSink *sink : {&video, &audio})
                sink->start(size_t(sectors) * 512 / PACKET);
            board.display.capture();
            without = play_to_end(fed_ms, [&] {
                video.stop();
                audio.stop();
            });
            // The floor: the recording's own sectors read from the disk image in 33,280-byte
            // pieces, where the volume's allocation puts them, as playback reads them.
            const std::vector<uint32_t> pieces = piece_sectors(sectors);
            board.flush_disks(); // the file holds every sector written
            const int fd = ::open((folder.path() / "disk.img").c_str(), O_RDONLY);
            std::vector<uint8_t> piece(PIECE_SECTORS * 512);
            const double before = cpu_seconds();
            for (const uint32_t lba : pieces)
                benchmark::DoNotOptimize(
                    ::pread(fd, piece.data(), piece.size(), off_t(uint64_t{lba} * 512)));
            floor = cpu_seconds() - before;
            floor_megabytes = double(pieces.size()) * PIECE_SECTORS * 512 / 1e6;
            // Beside it, the bytes' copy alone: from memory, piece by piece, as the disk image
            // copies them from its mapping of the file's cached pages.
            std::vector<uint8_t> held(pieces.size() * piece.size());
            for (size_t p = 0; p < pieces.size(); ++p)
                benchmark::DoNotOptimize(::pread(fd, held.data() + p * piece.size(), piece.size(),
                                                 off_t(uint64_t{pieces[p]} * 512)));
            const double copy_before = cpu_seconds();
            for (size_t at = 0; at < held.size(); at += piece.size()) {
                std::memcpy(piece.data(), held.data() + at, piece.size());
                benchmark::ClobberMemory();
            }
            copy = cpu_seconds() - copy_before;
            first_sector = pieces.empty() ? 0 : pieces.front();
            // The payload check, besides the figures: what reached the decoder paths in the play
            // without decoders, against the recording as the image holds it.
            const std::vector<uint64_t> recorded =
                recorded_marks(fd, piece_sectors(sectors + PIECE_SECTORS - 1), sectors);
            exact = unplayed = 0;
            for (const MarkingSink *sink : {&video, &audio}) {
                const RunCheck check = check_run(sink->marks, recorded);
                exact += check.exact;
                unplayed += check.unplayed;
            }
            checked = recorded.size();
            ::close(fd);
        }
    });
    if (megabytes <= 0)
        return;
    // Whole pieces only: at most one piece's sectors short of the recording.
    if (floor_megabytes < megabytes - PIECE_SECTORS * 512 / 1e6)
        return state.SkipWithError("the recording's sectors could not be found");
    state.counters["played_mb"] = megabytes;
    // Virtual time of the play with decoders (about the recording's length) and without them.
    state.counters["played_s"] = double(played_ms) / 1e3;
    state.counters["fed_s"] = double(fed_ms) / 1e3;
    state.counters["recorded_mbit_per_s"] = megabytes * 8 / RECORD_SECONDS;
    state.counters["decoding_ms_per_mb"] = (with_decoders - without) * 1e3 / megabytes;
    state.counters["rest_ms_per_mb"] = without * 1e3 / megabytes;
    state.counters["pread_ms_per_mb"] = floor * 1e3 / floor_megabytes;
    state.counters["rest_over_floor"] =
        floor > 0 ? without / megabytes / (floor / floor_megabytes) : 0;
    // The same against the copy alone (no goal): what the play costs beyond its one copy.
    state.counters["copy_ms_per_mb"] = copy * 1e3 / floor_megabytes;
    state.counters["rest_over_copy"] =
        copy > 0 ? without / megabytes / (copy / floor_megabytes) : 0;
    state.counters["first_sector"] = first_sector;
    // The decoder paths (2) whose packets were one run of the recording's packets of their PID
    // (see check_run()).
    state.counters["exact_payloads"] = exact;
    // The recording's packets, and those of the two PIDs that the play did not reach.
    state.counters["recorded_packets"] = double(checked);
    state.counters["unplayed_packets"] = double(unplayed);
    if (exact != 2)
        state.SkipWithError("what reached a decoder path is not what the recording holds");
}

BENCHMARK(play_start)->Iterations(1)->UseRealTime();
BENCHMARK(played_megabyte)->Iterations(1)->UseRealTime();

} // namespace
