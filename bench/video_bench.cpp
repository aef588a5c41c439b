// Benchmarks of the video models: composing a TV frame beside a copy of it (also taken in the
// composition's own process, "vs_copy"), with nothing changed between compositions and with a new
// picture at each, and decoding a stream through the decoder model, each picture looked at, beside
// libavcodec decoding the same pictures of the same elementary stream alone.
#include <algorithm>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_timing.h"
#include "bench/decoder_bench_floor.h"
#include "sim/board.h"

namespace
{

constexpr uint16_t VIDEO_PID = 0x101;
constexpr uint32_t FRAME_BYTES = 720 * 576 * 3;
constexpr sim::Time FIELD = 20 * sim::MILLISECOND;
/// The demo stream's video: 120 pictures at 25 a second.
constexpr sim::Time STREAM_TIME = 4800 * sim::MILLISECOND;

/// The decoder programmed as its driver leaves it at start-up, playing in free run.
class PlayingDecoder
{
public:
    PlayingDecoder()
    {
        for (auto [number, value] :
             std::initializer_list<std::pair<uint32_t, uint32_t>>{{0x131, 0x91000040},
                                                                  {0x175, 0x080E},
                                                                  {0x176, 0x080F},
                                                                  {0x177, 0x0A02},
                                                                  {0x178, 0x0A03},
                                                                  {0x154, 0x0088E602},
                                                                  {0x179, 0x2F},
                                                                  {0x16B, 0x4000},
                                                                  {0x16F, 0x401C},
                                                                  {0x17F, 0x5750},
                                                                  {0x151, 0xFFFFF500},
                                                                  {0x140, 0x1B}})
            board.bus.dcr_write(number, value);
        command(16);
    }

    void command(uint32_t number)
    {
        board.bus.dcr_write(0x148, number << 1);
        board.bus.dcr_write(0x14A, 1);
        board.clock.advance(sim::MILLISECOND);
    }

    /// Feeds the stream's video packets and lets `time` pass.
    void play(const std::vector<uint8_t> &stream, sim::Time time)
    {
        command(8);
        command(0);
        for (size_t at = 0; at + 188 <= stream.size(); at += 188) {
            const uint8_t *packet = &stream[at];
            if (((packet[1] & 0x1F) << 8 | packet[2]) == VIDEO_PID)
                board.video.receive({packet, 1, board.clock.now(), 0});
        }
        board.clock.advance(time);
    }

    /// Feeds the stream's video packets in `time`, evenly spread as a tuner delivers them, and
    /// looks at the shown picture every field until `after` later, so that each picture is looked
    /// at once it is shown. The pictures decoded for it.
    uint64_t play_looking(const std::vector<uint8_t> &stream, sim::Time time, sim::Time after)
    {
        std::vector<const uint8_t *> packets;
        for (size_t at = 0; at + 188 <= stream.size(); at += 188)
            if (((stream[at + 1] & 0x1F) << 8 | stream[at + 2]) == VIDEO_PID)
                packets.push_back(&stream[at]);
        const uint64_t before = board.video.pictures_decoded_on_demand();
        command(8);
        command(0);
        const auto fields = size_t(time / FIELD);
        const auto looks = size_t((time + after) / FIELD);
        for (size_t field = 0, sent = 0; field < looks; ++field) {
            for (const size_t due = packets.size() * std::min(field + 1, fields) / fields;
                 sent < due; ++sent)
                board.video.receive({packets[sent], 1, board.clock.now(), 0});
            board.clock.advance(FIELD);
            benchmark::DoNotOptimize(board.video.picture().luma);
        }
        return board.video.pictures_decoded_on_demand() - before;
    }

    sim::Board board;
};

/// Composes the frame over and over, `new_picture`: with a byte of the shown picture changed before
/// each composition, as when each composition finds a new picture (the conversion and the rows
/// over it are done again), else with nothing changed between them.
void compose_frames(benchmark::State &state, bool new_picture)
{
    PlayingDecoder decoder;
    decoder.play(decoder_bench::read_file(DEMO_STREAM), sim::SECOND);
    // Two full-screen 8-bit regions in the graphics area; the plane shows the first.
    sim::Board &board = decoder.board;
    for (uint32_t region : {0xA00D0000u, 0xA0137000u}) {
        uint8_t *block = board.device_memory(region, 32 + 1024 + 720 * 576);
        const uint8_t header[] = {0, 2, 0, 3, 0x02, 0xD0, 0x02, 0x40,
                                  0, 0, 0, 0, 0x02, 0xD0, 0x02, 0x40};
        std::memcpy(block, header, sizeof header);
        for (int i = 0; i < 256; ++i) {
            const uint8_t entry[] = {uint8_t(i == 255 ? 0 : 63 * (i % 4) + 3), uint8_t(i), 0, 0};
            std::memcpy(block + 32 + 4 * i, entry, 4);
        }
        for (int i = 0; i < 720 * 576; ++i)
            block[32 + 1024 + i] = uint8_t(i % 7 == 0 ? i : 255);
    }
    board.bus.dcr_write(0x15A, 1u << 8);
    board.bus.dcr_write(0x16D, 4);
    board.bus.dcr_write(0x16E, 0xA00D0000);
    board.bus.dcr_write(0x16D, 5);
    board.bus.dcr_write(0x16E, 0xA00D0000 + 32 + 1024);
    board.bus.dcr_write(0x15A, 1u << 15);
    // Into the same frame each time, as the copy below writes into the same buffer.
    sim::Image frame;
    // The firmware may write a frame buffer at any time: the model finds it by the bytes.
    const sim::VideoDecoder::Picture picture = board.video.picture();
    uint8_t *luma = const_cast<uint8_t *>(picture.luma);
    const size_t luma_bytes = size_t(picture.width) * picture.lines;
    size_t changed = 0;
    const auto start = bench::host_clock::now();
    for (auto _ : state) {
        if (new_picture)
            luma[changed++ * 4099 % luma_bytes] ^= 1;
        board.display.capture(frame);
        benchmark::DoNotOptimize(frame.rgb.data());
        benchmark::ClobberMemory();
    }
    // The floor in the same process: one copy of the frame's bytes (goal: 5 times that at most).
    const double compose_us = bench::us_since(start) / double(state.iterations());
    const double copy_us = bench::frame_copy_us(FRAME_BYTES, 2000);
    state.counters["copy_us"] = copy_us;
    state.counters["vs_copy"] = compose_us / copy_us;
}

void BM_ComposeFrame(benchmark::State &state)
{
    compose_frames(state, false);
}
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMillisecond);

void BM_ComposeNewPicture(benchmark::State &state)
{
    compose_frames(state, true);
}
BENCHMARK(BM_ComposeNewPicture)->Unit(benchmark::kMillisecond);

/// The floor of a frame: copying its bytes once.
void BM_CopyFrame(benchmark::State &state)
{
    std::vector<uint8_t> from(FRAME_BYTES, 1), to(FRAME_BYTES);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), FRAME_BYTES);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyFrame)->Unit(benchmark::kMillisecond);

/// The demo stream's 4.8 s of video through the demultiplexer path's packets and the model, with
/// every picture looked at as it is shown: the model decodes a picture only when it is looked at,
/// so this decodes all that it shows (all but the last two, which wait for data that would follow
/// them), the work that libavcodec does below. `pictures`: how many it decoded in each pass;
/// compare the two by `pictures_per_s`.
void BM_DecodeThroughModel(benchmark::State &state)
{
    const std::vector<uint8_t> stream = decoder_bench::read_file(DEMO_STREAM);
    PlayingDecoder decoder;
    uint64_t pictures = 0;
    for (auto _ : state)
        pictures = decoder.play_looking(stream, STREAM_TIME, 500 * sim::MILLISECOND);
    state.counters["pictures"] = double(pictures);
    state.counters["pictures_per_s"] =
        benchmark::Counter(double(pictures), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeThroughModel)->Unit(benchmark::kMillisecond);

/// The same elementary stream, all its pictures, decoded by libavcodec alone.
void BM_DecodeLibavcodec(benchmark::State &state)
{
    const uint64_t pictures =
        decoder_bench::libavcodec_alone(state, DEMO_MEDIA, AV_CODEC_ID_MPEG2VIDEO);
    state.counters["pictures"] = double(pictures);
    state.counters["pictures_per_s"] =
        benchmark::Counter(double(pictures), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeLibavcodec)->Unit(benchmark::kMillisecond);

} // namespace
