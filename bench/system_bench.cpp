// The cost of a task switch, the speed of an idle receiver on virtual time, and the cost of the
// demo network's head-end beside its pre-made streams.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench/decoder_bench_floor.h"
#include "drv/common/msg/msg.h"
#include "platform/chip/video/video_codec.h"
#include "platform/chip/xp/packet_testing.h"
#include "sim/application.h"
#include "sim/head_end.h"
#include "sim/network.h"

namespace
{

constexpr int ROUND_TRIPS = 5000;
constexpr uint32_t TRANSPONDER_BPS = 38'000'000; ///< of a 64-QAM transponder

template <typename Action>
double seconds_taken(Action action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void host_round_trips()
{
    std::mutex mutex;
    std::condition_variable changed;
    int turn = 0;
    const auto play = [&](int side) {
        for (int i = 0; i < ROUND_TRIPS; ++i) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return turn == side; });
            turn = !side;
            changed.notify_one();
        }
    };
    const std::jthread partner(play, 1);
    play(0);
}

void message_round_trips(os_queue_id there, os_queue_id back)
{
    manager_msg message{};
    for (int i = 0; i < ROUND_TRIPS; ++i) {
        os_send_msg(there, &message, sizeof message, OS_WAIT_FOREVER, 0);
        os_receive_msg(back, &message, sizeof message, OS_WAIT_FOREVER);
    }
}

/// Goal: a ratio of at most 0.2. A fixed number of iterations on one boot (a machine boots once
/// in a process).
void message_round_trip(benchmark::State &state)
{
    double tasks = 0;
    double host = 0;
    sim::Board board;
    sim::run_as_task(board, [&] {
        const os_queue_id there = msgQCreate(1, sizeof(manager_msg), WaitOrder::Priority);
        const os_queue_id back = msgQCreate(1, sizeof(manager_msg), WaitOrder::Priority);
        sim::spawn_task("echo", 20, [=] {
            for (manager_msg message;;) {
                os_receive_msg(there, &message, sizeof message, OS_WAIT_FOREVER);
                os_send_msg(back, &message, sizeof message, OS_WAIT_FOREVER, 0);
            }
        });
        for (auto _ : state) {
            tasks += seconds_taken([&] { message_round_trips(there, back); });
            host += seconds_taken(host_round_trips);
        }
    });
    const double trips = static_cast<double>(state.iterations()) * ROUND_TRIPS;
    state.counters["tasks_us"] = tasks / trips * 1e6;
    state.counters["host_us"] = host / trips * 1e6;
    state.counters["ratio"] = tasks / host;
}
BENCHMARK(message_round_trip)->UseRealTime()->Iterations(10)->Unit(benchmark::kMillisecond);

/// The host's floor for a receiver fed `bytes_per_second` on its inputs: simulated seconds a host
/// second that a memcpy of each simulated second's input bytes alone would reach.
double memcpy_floor(uint64_t bytes_per_second, int64_t seconds)
{
    const std::vector<uint8_t> input(bytes_per_second, 0x47);
    std::vector<uint8_t> copy(bytes_per_second);
    std::memcpy(copy.data(), input.data(), input.size()); // its pages in place
    const double taken = seconds_taken([&] {
        for (int64_t i = 0; i < seconds; ++i) {
            std::memcpy(copy.data(), input.data(), input.size());
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
    });
    return double(seconds) / taken;
}

/// The packets both tuners have sent so far.
uint64_t packets_sent(sim::Board &board)
{
    return board.tuner_a.player().packets_sent() + board.tuner_b.player().packets_sent();
}

/// The counters of a run of `seconds` simulated seconds in `host_seconds`: the simulated seconds a
/// second and, beside them, the memcpy floor of the bytes the tuners sent meanwhile and the
/// ratio of the two (above 1: faster than the floor).
void count_seconds(benchmark::State &state, uint64_t seconds, double host_seconds, uint64_t packets)
{
    state.counters["simulated_s"] = {double(seconds), benchmark::Counter::kIsRate};
    if (packets == 0 || seconds == 0 || host_seconds <= 0)
        return;
    const double floor = memcpy_floor(packets * sim::TS_PACKET_SIZE / seconds, int64_t(seconds));
    state.counters["memcpy_floor_s"] = floor;
    state.counters["vs_floor"] = double(seconds) / host_seconds / floor;
}

/// Starts the firmware, lets it run 5 s, then one simulated second an iteration; the counters
/// show the memcpy floor of the tuners' bytes beside it.
void run_after_start_up(benchmark::State &state, sim::Board &board)
{
    uint64_t packets = 0;
    double taken = 0;
    sim::run_as_task(board, [&] {
        usrAppInit();
        os_delay(5000);
        const uint64_t before = packets_sent(board);
        taken = seconds_taken([&] {
            for (auto _ : state)
                taskDelay(sysClkRateGet());
        });
        packets = packets_sent(board) - before;
    });
    count_seconds(state, state.iterations(), taken, packets);
}

/// The whole firmware after start-up, with a 38 Mbit/s transponder on each input. Goal: at least
/// 1.2 times the memcpy floor of the same bytes (vs_floor), about 2000 simulated seconds a second
/// on a quiet machine. The firmware boots
/// once in a process, so this has a fixed length and cannot be repeated.
void idle_system(benchmark::State &state)
{
    const uint32_t packets_per_second = TRANSPONDER_BPS / (sim::TS_PACKET_SIZE * 8);
    sim::Board board;
    board.tuner_a.player().play(test::numbered_packets(0x100, 0, packets_per_second),
                                TRANSPONDER_BPS, sim::StreamSource::Repeat::Loop);
    board.tuner_b.player().play(test::numbered_packets(0x200, 0, packets_per_second),
                                TRANSPONDER_BPS, sim::StreamSource::Repeat::Loop);
    run_after_start_up(state, board);
}
BENCHMARK(idle_system)->UseRealTime()->Iterations(600);

enum class Streams { PreMade, HeadEnd };

sim::CableNetwork demo_network(Streams streams)
{
    return streams == Streams::HeadEnd ? sim::load_head_end(DEMO_DESCRIPTION, DEMO_MEDIA)
                                       : sim::load_network(DEMO_CHANNEL_FILE);
}

/// The whole firmware on the demo network, in factory-test mode: after start-up it shows live TV
/// (the first test channel). Run once for each kind of stream and compare the simulated seconds a
/// second: the head-end's goal is no more than 10 % slower. With the pre-made streams, while
/// nothing looks at the picture, the goal is at least 500 simulated seconds a second, beside the
/// memcpy floor of the tuned transponder's bytes.
void demo_receiver(benchmark::State &state, Streams streams)
{
    sim::BoardConfig config;
    config.network = demo_network(streams);
    sim::Board board(config);
    run_after_start_up(state, board);
}
BENCHMARK_CAPTURE(demo_receiver, pre_made_live_tv, Streams::PreMade)
    ->UseRealTime()
    ->Iterations(300);
BENCHMARK_CAPTURE(demo_receiver, head_end_live_tv, Streams::HeadEnd)
    ->UseRealTime()
    ->Iterations(300);

/// The whole firmware idle (no channel stored, so nothing tuned and no live TV), with the demo
/// network's first two transponders on its two inputs as a tuner sends them, from the head-end or
/// from pre-made streams: as for live TV, the head-end's goal is no more than 10 % slower.
void demo_idle(benchmark::State &state, Streams streams)
{
    const sim::CableNetwork network = demo_network(streams);
    sim::Board board;
    board.tuner_a.player().play_live(sim::CableTuner::live_stream(network.at(0)),
                                     network.at(0).channel_rate(), 0);
    board.tuner_b.player().play_live(sim::CableTuner::live_stream(network.at(1)),
                                     network.at(1).channel_rate(), 0);
    run_after_start_up(state, board);
}
BENCHMARK_CAPTURE(demo_idle, pre_made_idle, Streams::PreMade)->UseRealTime()->Iterations(300);
BENCHMARK_CAPTURE(demo_idle, head_end_idle, Streams::HeadEnd)->UseRealTime()->Iterations(300);

/// What libavcodec takes for the demo network's media, the fastest of three passes: a picture
/// decoded and scaled to the frame buffer as the video decoder model does it, and a group of
/// pictures (an I-picture and those up to the next) decoded alone as ffmpeg decodes a stream.
struct DecodingFloor {
    double picture_seconds = 0;
    double group_seconds = 0;
    double group_pictures = 0; ///< pictures in a group
};

DecodingFloor decoding_floor()
{
    DecodingFloor floor{1e9, 1e9, 0};
    std::vector<std::vector<uint8_t>> media;
    for (const char *name : {"bars.m2v", "colours.m2v", "counter.m2v", "pattern.m2v"})
        media.push_back(decoder_bench::read_file((std::string(DEMO_MEDIA) + "/" + name).c_str()));
    for (int pass = 0; pass < 3; ++pass) {
        size_t pictures = 0, groups = 0;
        double scaled = 0, alone = 0;
        for (const std::vector<uint8_t> &stream : media) {
            sim::VideoCodec codec(false);
            const auto count = [&](sim::VideoCodec::Frame &&) { ++pictures; };
            scaled += seconds_taken([&] {
                codec.feed(stream.data(), stream.size(), sim::VideoCodec::NO_PTS,
                           sim::VideoDecoder::SCREEN_WIDTH, 576, count);
                codec.finish(sim::VideoDecoder::SCREEN_WIDTH, 576, count);
            });
            alone += seconds_taken([&] {
                decoder_bench::decode_alone(
                    stream, AV_CODEC_ID_MPEG2VIDEO,
                    [&](const AVFrame &frame) { groups += frame.pict_type == AV_PICTURE_TYPE_I; });
            });
        }
        if (pictures == 0 || groups == 0)
            return {};
        floor.picture_seconds = std::min(floor.picture_seconds, scaled / double(pictures));
        floor.group_seconds = std::min(floor.group_seconds, alone / double(groups));
        floor.group_pictures = double(pictures) / double(groups);
    }
    return floor;
}

/// Live TV on the demo network as demo_receiver, with a screenshot every simulated second, beside
/// two floors in simulated seconds a second. The goal's: what ffmpeg would take decoding alone the
/// groups of pictures that the screenshots show pictures of (a group lasts less than the second
/// between two screenshots, so each is one group); goal: within 1.5 times it. A stricter one:
/// what libavcodec would take for just the pictures decoded for the screenshots (each one's
/// picture and the references it is decoded from), each scaled as the model does.
void demo_receiver_observed(benchmark::State &state)
{
    sim::BoardConfig config;
    config.network = demo_network(Streams::PreMade);
    sim::Board board(config);
    uint64_t decoded = 0;
    uint64_t packets = 0;
    sim::Image shot;
    double taken = 0;
    sim::run_as_task(board, [&] {
        usrAppInit();
        os_delay(5000);
        const uint64_t before = board.video.pictures_decoded_on_demand();
        const uint64_t sent = packets_sent(board);
        taken = seconds_taken([&] {
            for (auto _ : state) {
                taskDelay(sysClkRateGet());
                board.display.capture(shot);
            }
        });
        decoded = board.video.pictures_decoded_on_demand() - before;
        packets = packets_sent(board) - sent;
    });
    const double shots = double(state.iterations());
    count_seconds(state, state.iterations(), taken, packets);
    const DecodingFloor floor = decoding_floor();
    if (floor.group_pictures == 0) {
        state.SkipWithError("the demo media could not be decoded");
        return;
    }
    // At 25 pictures a second a group is shorter than a second, so no two shots share one.
    if (floor.group_pictures > 25) {
        state.SkipWithError("groups of pictures longer than the time between two shots");
        return;
    }
    state.counters["decoded_per_shot"] = double(decoded) / shots;
    state.counters["gop_pictures"] = floor.group_pictures;
    state.counters["gop_floor_s"] = 1 / floor.group_seconds;
    // Times the floor's host time that the run took: the goal is at most 1.5.
    state.counters["gop_floor_ratio"] = taken / (shots * floor.group_seconds);
    const double decoding = double(decoded) * floor.picture_seconds;
    state.counters["decoded_floor_s"] = shots / decoding;
    state.counters["decoded_floor_ratio"] = taken / decoding;
}
BENCHMARK(demo_receiver_observed)->UseRealTime()->Iterations(120);

/// The head-end makes one second of the general transponder's packets, beside a memcpy of the
/// same bytes from a pre-made stream. Goal: a ratio of at most 3.
void head_end_packets(benchmark::State &state)
{
    const sim::CableNetwork network = sim::load_head_end(DEMO_DESCRIPTION, DEMO_MEDIA);
    const std::unique_ptr<sim::LiveStream> stream = network.at(0).live();
    const std::vector<uint8_t> &loop = *network.at(0).stream;
    constexpr size_t BURST = 16; ///< packets, about what a tuner asks for in a millisecond
    const uint64_t per_second = stream->first_due_from(sim::SECOND);
    std::vector<uint8_t> out(BURST * sim::TS_PACKET_SIZE);
    double making = 0, copying = 0;
    uint64_t next = 0;
    for (auto _ : state) {
        making += seconds_taken([&] {
            for (uint64_t n = 0; n < per_second; n += BURST, next += BURST)
                stream->make(next, BURST, out.data());
        });
        copying += seconds_taken([&] {
            for (uint64_t n = 0; n < per_second; n += BURST) {
                const size_t at = n * sim::TS_PACKET_SIZE % (loop.size() - out.size());
                std::memcpy(out.data(), loop.data() + at, out.size());
                benchmark::DoNotOptimize(out.data());
            }
        });
    }
    state.counters["make_us"] = making / double(state.iterations()) * 1e6;
    state.counters["memcpy_us"] = copying / double(state.iterations()) * 1e6;
    state.counters["ratio"] = making / copying;
}
BENCHMARK(head_end_packets)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
