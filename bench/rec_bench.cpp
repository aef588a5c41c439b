// Four recordings of 8 Mbit/s each on the whole firmware, with a reader posting 65-sector reads
// to the stream reader at 8 Mbit/s as playback does, for two simulated minutes: host CPU per
// recorded megabyte from the tuner models to the disk image, beside pwrite of blocks of 33,280
// bytes to the same image (the floor) at the recordings' pace while they run, so that the floor
// meets the host as the recordings' own writes do. Goal: within 3 times the floor a megabyte,
// with no unit dropped (no "eneueue error", no read-pointer event) and every recording packet for
// packet what the head-end sent to its service's PID (the bench fails otherwise). The firmware
// boots once in a process, so this has a fixed length.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/recording_layout.h"
#include "drv/common/msg/msg.h"
#include "mw/channel/channel.h"
#include "mw/db/defaults.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/rec/rec_bucket.h"
#include "mw/pxf/pxf.h"
#include "platform/cpu/cpu.h"
#include "sim/application.h"
#include "sim/temp_dir.h"
#include "system/stbmain.h"
#include "tools/pxfcheck/pxf_check.h"
#include "tools/tsbuild/stream_testing.h"

namespace
{

constexpr uint32_t TRANSPONDER_BPS = 20'000'000;
constexpr int PACKET = 188;
constexpr int SECTOR = 512;
constexpr uint64_t DISK_SECTORS = 10'000'000;
constexpr int RECORD_SECONDS = 120;
constexpr int BASELINE_SECONDS = 20;
/// 65 sectors at 8 Mbit/s.
constexpr int READ_PERIOD_US = 33'280;
/// Past the recordings (the volume puts them from about sector 6,600,000 on).
constexpr uint32_t FLOOR_LBA = 8'750'000;
/// The floor's writes: 13 blocks of 65 sectors a pass, the passes an os_delay(100) apart (a tick
/// more than 100 ms), near the four recordings' 4.2 MB a second.
constexpr int FLOOR_PERIOD_MS = 100;
constexpr int FLOOR_BLOCKS = 13;

struct service {
    uint32_t frequency_khz;
    uint16_t program;
    uint16_t pid;
};
// Two services on each transponder, each of one stream of 8 Mbit/s.
const service SERVICES[] = {
    {330000, 1, 0x101}, // live TV's; recorded first: 0x1104
    {338000, 3, 0x101}, // 0x2210
    {330000, 2, 0x201}, // 0x1108
    {338000, 4, 0x201}, // 0x2220
};

double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// A transponder of two services whose null packets mostly carry their streams: two of every
/// five on each service's PID.
std::vector<uint8_t> transponder_stream(uint32_t frequency_khz, uint16_t first_program)
{
    const std::string p1 = std::to_string(first_program), p2 = std::to_string(first_program + 1);
    std::vector<uint8_t> stream = tsbuild::build_first_stream(
        "network id=0xFF01 name=Bench\n"
        "transponder name=t id=" +
        p1 + " frequency=" + std::to_string(frequency_khz) +
        " symbol_rate=6900 qam=256 rate=" + std::to_string(TRANSPONDER_BPS) +
        " duration=2s\n"
        "  service id=" +
        p1 +
        " name=A pmt_pid=0x100\n"
        "    component pid=0x101 type=2\n"
        "  service id=" +
        p2 +
        " name=B pmt_pid=0x200\n"
        "    component pid=0x201 type=2\n");
    tsbuild::carry_in_null_packets(stream, {0x101, 0x201});
    return stream;
}

/// A packet's fingerprint: what the bench keeps of each packet sent, so that two minutes of four
/// services fit in this 32-bit process.
uint64_t fingerprint(const uint8_t *packet)
{
    // Two 32-bit lanes, cheaper than 64-bit arithmetic here.
    uint32_t a = 0x811C9DC5u, b = 0x9E3779B9u;
    for (int at = 0; at < PACKET; at += 4) {
        uint32_t word;
        std::memcpy(&word, packet + at, 4);
        a = (a ^ word) * 0x01000193u;
        b = (b + word) * 0x85EBCA6Bu;
        b ^= b >> 13;
    }
    return uint64_t{a} << 32 | b;
}

double monotonic_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// What the head-end sent on one tuner to one of the services' PIDs, packet by packet, in order.
struct Sent {
    const char *tuner;
    uint16_t pid;
    std::vector<uint64_t> packets;
};

/// The payload of a recording, block by block (see recording_layout.h).
std::vector<uint64_t> recorded_packets(const pxfcheck::File &file)
{
    const size_t sectors = file.data.size() / SECTOR;
    std::vector<uint8_t> payload;
    for (size_t b = 0; b * 65 < sectors; ++b) {
        const uint8_t *block = file.data.data() + b * 65 * SECTOR;
        const size_t room = bench::block_payload_sectors(b, sectors);
        payload.insert(payload.end(), block + SECTOR, block + SECTOR + room * SECTOR);
    }
    return bench::packet_marks(payload, [](const uint8_t *packet) { return fingerprint(packet); });
}

/// How a recording compares with what was sent: `exact` when its packets are one run of the
/// packets sent to one PID, else the packet where the best match ends.
struct Comparison {
    bool exact = false;
    const Sent *sent = nullptr; ///< of the best match
    size_t packets = 0;
    size_t first_difference = 0;
};

Comparison compare(const std::vector<uint64_t> &recorded, const std::vector<Sent> &sent)
{
    Comparison best{false, nullptr, recorded.size(), 0};
    if (recorded.empty())
        return best;
    for (const Sent &s : sent) {
        for (size_t start = 0; start < s.packets.size(); ++start) {
            if (s.packets[start] != recorded[0])
                continue;
            size_t same = 1;
            while (same < recorded.size() && start + same < s.packets.size() &&
                   s.packets[start + same] == recorded[same])
                ++same;
            if (same == recorded.size())
                return {true, &s, recorded.size(), same};
            if (same > best.first_difference)
                best = {false, &s, recorded.size(), same};
        }
    }
    return best;
}

void four_recordings_and_a_reader(benchmark::State &state)
{
    const sim::TempDir folder;
    std::vector<uint8_t> streams[2] = {transponder_stream(330000, 1),
                                       transponder_stream(338000, 3)};
    sim::BoardConfig config;
    config.state_dir = folder.path();
    config.disk.master = sim::DiskConfig::Device::Ata;
    config.disk.new_sectors = DISK_SECTORS;
    for (int t = 0; t < 2; ++t) {
        sim::CableTransponder tp;
        tp.frequency_hz = t == 0 ? 330'000'000 : 338'000'000;
        tp.symbol_rate = 6'900'000;
        tp.qam = 256;
        tp.signal_level = 70;
        tp.signal_quality = 90;
        tp.stream = std::make_shared<const std::vector<uint8_t>>(streams[t]);
        tp.stream_rate = TRANSPONDER_BPS;
        config.network.push_back(tp);
    }
    sim::Board board(config);
    // Every packet that the head-end sends to the services' PIDs from the first recording on.
    std::vector<Sent> sent;
    for (const char *tuner : {"A", "B"})
        for (uint16_t pid : {uint16_t(0x101), uint16_t(0x201)})
            sent.push_back({tuner, pid, {}});
    bool tapping = false;
    double tap_seconds = 0; ///< what keeping them took, left out of the recording's time
    for (int t = 0; t < 2; ++t) {
        sim::CableTuner &tuner = t == 0 ? board.tuner_a : board.tuner_b;
        tuner.player().set_tap([&sent, &tapping, &tap_seconds, t](const sim::PacketBurst &burst) {
            if (!tapping)
                return;
            const double start = monotonic_seconds();
            for (size_t i = 0; i < burst.count; ++i) {
                const uint8_t *packet = burst.data + i * PACKET;
                const uint16_t pid =
                    burst.pids ? burst.pids[i] : uint16_t((packet[1] & 0x1F) << 8 | packet[2]);
                if (pid == 0x101 || pid == 0x201)
                    sent[size_t(2 * t + (pid == 0x201))].packets.push_back(fingerprint(packet));
            }
            tap_seconds += monotonic_seconds() - start;
        });
    }
    std::string console;
    board.uart0.on_transmit = [&](uint8_t byte) { console += static_cast<char>(byte); };

    double baseline_cpu = 0, recording_cpu = 0;
    double floor_cpu = 0; ///< left out of the recording's time, as the tap is
    uint64_t floor_bytes = 0;
    bool floor_failed = false;
    uint32_t deepest_queue = 0, rpi_events = 0, reads = 0;
    int recordings = 0;
    bool running = true; ///< while the watcher, the floor's writer and the reader go on
    sim::run_as_task(board, [&] {
        usrAppInit();
        while (!stbmain_init_done())
            os_delay(100);
        os_delay(1000);
        if (drv_fs_format() != 0)
            return state.SkipWithError("no volume");
        db_delete_all_channels();
        uint16_t channels[4] = {};
        for (int i = 0; i < 4; ++i) {
            const service &s = SERVICES[i];
            const int tp = db_find_or_add_tp(DB_CABLE_SAT, s.frequency_khz, 0, 6900, QAM_256);
            db_add_channel(DB_CABLE_SAT, static_cast<uint16_t>(tp), i % 2 ? "B" : "A", s.pid,
                           0x1FFF, s.pid, 1, s.program, 0, 0, "Bench", DB_TUNER_A);
            channels[i] = db_get_last_added_ch();
        }
        set_cur_ch_index_only(channels[0]);
        zel_channel_start_live(channels[0], 0);
        os_delay(5000);

        // The receiver with its streams and live TV, nothing recorded.
        double before = cpu_seconds();
        os_delay(BASELINE_SECONDS * 1000);
        baseline_cpu = cpu_seconds() - before;

        for (auto _ : state) {
            tapping = true;
            before = cpu_seconds();
            for (int i = 0; i < 4; ++i) {
                zel_send_msg_to_dvr_manager(i == 0 ? MSG_DVR_REC_START : MSG_DVR_REC_START_KEEP_CH,
                                            channels[i], 180, 0, REC_KIND_USER);
                os_delay(100);
                for (int wait = 0; wait < 100 && dvr_is_busy(); ++wait)
                    os_delay(100);
            }
            for (int slot = 0; slot < 4; ++slot)
                recordings += record_file[slot].state == 1;
            if (recordings != 4)
                return state.SkipWithError("not four recordings");

            // The deepest writer queue, sampled every 10 ms.
            sim::spawn_task("queue_watch", 30, [&] {
                while (running) {
                    for (const rec_bucket &b : rec_buckets)
                        if (b.writer_queue)
                            deepest_queue =
                                std::max(deepest_queue, uint32_t(msgQNumMsgs(b.writer_queue)));
                    os_delay(10);
                }
            });
            // The floor: blocks written past the recordings at their pace, between the
            // simulation's work, as the writers' own blocks come.
            sim::spawn_task("floor_writer", 30, [&] {
                const int fd = open((folder.path() / "disk.img").c_str(), O_WRONLY);
                const std::vector<uint8_t> block(65 * SECTOR, 0x47);
                floor_failed = fd < 0;
                while (running && !floor_failed) {
                    const double start = cpu_seconds();
                    for (int i = 0; i < FLOOR_BLOCKS && !floor_failed; ++i) {
                        const uint64_t at = uint64_t{FLOOR_LBA} * SECTOR + floor_bytes;
                        floor_failed = at + block.size() > DISK_SECTORS * SECTOR ||
                                       pwrite(fd, block.data(), block.size(), off_t(at)) !=
                                           ssize_t(block.size());
                        floor_bytes += block.size();
                    }
                    floor_cpu += cpu_seconds() - start;
                    os_delay(FLOOR_PERIOD_MS);
                }
                if (fd >= 0)
                    close(fd);
            });
            // The reader: slot 0's recording, a block every 33.28 ms, behind its writer.
            sim::spawn_task("play_reader", 20, [&] {
                pxf_file_handle *file = nullptr;
                if (drv_fs_fopen(&file, record_file[0].table_index, nullptr, PXF_MODE_PLAY) < 0)
                    return;
                auto *raw = static_cast<uint8_t *>(kernel::malloc(65 * SECTOR + 31));
                uint8_t *buffer = pointer_to<uint8_t>((address_of(raw) + 31) & ~31u);
                const os_sem_id done = os_create_semaphore(0);
                uint32_t position = 0;
                const uint32_t tick_us = 1'000'000 / uint32_t(sysClkRateGet());
                uint64_t due_us = uint64_t(tickGet()) * tick_us;
                while (running) {
                    if (position + 2 * 65 <= be32(file->header + FH_FILE_SIZE)) {
                        hdd_io_cmd read{};
                        read.command = HDD_IO_READ;
                        read.count = 65;
                        read.file = address_of(file);
                        read.buffer = address_of(buffer);
                        read.position = position;
                        read.semaphore = done;
                        os_send_msg(hdd_read_stream_que, &read, sizeof read, OS_WAIT_FOREVER, 0);
                        os_wait_semaphore(done, OS_WAIT_FOREVER);
                        position += 65;
                        ++reads;
                    }
                    due_us += READ_PERIOD_US;
                    const uint64_t now_us = uint64_t(tickGet()) * tick_us;
                    if (due_us > now_us)
                        taskDelay(int((due_us - now_us + tick_us - 1) / tick_us));
                }
                drv_fs_fclose(file);
            });
            os_delay(RECORD_SECONDS * 1000);
            for (const rec_bucket &b : rec_buckets)
                rpi_events += b.channels.rpi_events;
            running = false;
            for (uint8_t slot = 0; slot < 4; ++slot) {
                zel_send_msg_to_dvr_manager(MSG_DVR_REC_STOP, slot, 0, 0, 0);
                os_delay(100);
                for (int wait = 0; wait < 100 && dvr_is_busy(); ++wait)
                    os_delay(100);
            }
            tapping = false;
            recording_cpu = cpu_seconds() - before - tap_seconds - floor_cpu;
        }
        os_delay(1000);
    });
    if (recordings != 4)
        return;
    board.uart0.flush_output();

    // The files: the bytes they hold, and their payloads beside what the head-end sent.
    const std::string image = (folder.path() / "disk.img").string();
    uint64_t recorded_bytes = 0;
    int exact = 0;
    std::string differences;
    for (uint32_t entry = 0; entry < 4; ++entry) {
        const pxfcheck::File file = pxfcheck::read_file(image, entry);
        recorded_bytes += file.data.size();
        const Comparison comparison = compare(recorded_packets(file), sent);
        exact += comparison.exact;
        if (comparison.exact)
            continue;
        char line[160];
        if (comparison.sent)
            std::snprintf(line, sizeof line,
                          " file %u: packet %zu of %zu differs from tuner %s's PID 0x%X;", entry,
                          comparison.first_difference, comparison.packets, comparison.sent->tuner,
                          unsigned(comparison.sent->pid));
        else
            std::snprintf(line, sizeof line, " file %u: its first packet was never sent;", entry);
        differences += line;
    }
    sent.clear();
    sent.shrink_to_fit();

    const double mb = double(recorded_bytes) / 1e6;
    const double baseline_share =
        baseline_cpu / BASELINE_SECONDS * RECORD_SECONDS / std::max(recording_cpu, 1e-9);
    state.counters["recorded_MB"] = mb;
    state.counters["cpu_ms_per_MB"] = recording_cpu / mb * 1e3;
    const double floor_mb = double(floor_bytes) / 1e6;
    const double floor_ms_per_mb = floor_cpu / std::max(floor_mb, 1e-9) * 1e3;
    state.counters["floor_MB"] = floor_mb;
    state.counters["floor_ms_per_MB"] = floor_ms_per_mb;
    state.counters["ratio"] = recording_cpu / mb * 1e3 / std::max(floor_ms_per_mb, 1e-9);
    // Of the recording run: the receiver without recordings (tuners, demultiplexers, live TV,
    // the managers), and the rest (record queues, writers, reader, volume, disk model).
    state.counters["share_receiver"] = baseline_share;
    state.counters["share_recording"] = 1 - baseline_share;
    state.counters["deepest_writer_queue"] = deepest_queue;
    size_t dropped = 0;
    for (size_t at = console.find("eneueue error"); at != std::string::npos;
         at = console.find("eneueue error", at + 1))
        ++dropped;
    state.counters["dropped_units"] = double(dropped);
    state.counters["rpi_events"] = rpi_events;
    state.counters["reads"] = reads;
    state.counters["exact_payloads"] = exact;
    state.counters["tap_ms"] = tap_seconds * 1e3;
    if (floor_failed)
        state.SkipWithError("the floor's writes failed");
    else if (exact != 4)
        state.SkipWithError(("a recording is not what the head-end sent:" + differences).c_str());
}
BENCHMARK(four_recordings_and_a_reader)->UseRealTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
