// Benchmarks of the audio decoder model: a stream's audio through the demultiplexer path's packets
// and the model, beside libavcodec decoding the same elementary stream alone.
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/decoder_bench_floor.h"
#include "sim/board.h"

namespace
{

constexpr uint16_t AUDIO_PID = 0x102;

/// The decoder as its driver leaves it after start-up and play: MPEG from PES, free run.
class PlayingDecoder
{
public:
    PlayingDecoder()
    {
        sim::Bus &bus = board.bus;
        bus.dcr_write(0x1A0, 0x8);
        bus.dcr_write(0x1B4, 0);
        bus.dcr_write(0x1A0, 0x40);
        bus.dcr_write(0x1B6, 0xA02AF800 >> 7);
        bus.dcr_write(0x1BD, 0x00080010);
        bus.dcr_write(0x1AE, 0xE0C0);
        bus.dcr_write(0x1A1, 0x11);
        bus.dcr_write(0x1A2, 0x11);
        bus.dcr_write(0x1A0, 0x546);
        board.audio.set_output([this](uint64_t, const int16_t *samples, size_t frames) {
            benchmark::DoNotOptimize(samples[frames - 1]);
            played += frames;
        });
    }

    /// Feeds the stream's audio packets and lets `time` pass.
    void play(const std::vector<uint8_t> &stream, sim::Time time)
    {
        for (size_t at = 0; at + 188 <= stream.size(); at += 188) {
            const uint8_t *packet = &stream[at];
            if (((packet[1] & 0x1F) << 8 | packet[2]) == AUDIO_PID)
                board.audio.receive({packet, 1, board.clock.now(), 0});
            if (at % (188 * 64) == 0)
                board.clock.advance(10 * sim::MILLISECOND);
        }
        board.clock.advance(time);
    }

    sim::Board board;
    uint64_t played = 0;
};

/// The demo stream's 4.8 s of audio through the packets of the audio path and the model.
void BM_AudioThroughModel(benchmark::State &state)
{
    const std::vector<uint8_t> stream = decoder_bench::read_file(DEMO_STREAM);
    PlayingDecoder decoder;
    for (auto _ : state)
        decoder.play(stream, 5 * sim::SECOND);
    state.counters["samples"] = double(decoder.played) / double(state.iterations());
}
BENCHMARK(BM_AudioThroughModel)->Unit(benchmark::kMillisecond);

/// The same elementary stream decoded by libavcodec alone.
void BM_AudioLibavcodec(benchmark::State &state)
{
    decoder_bench::libavcodec_alone(state, DEMO_MEDIA, AV_CODEC_ID_MP2);
}
BENCHMARK(BM_AudioLibavcodec)->Unit(benchmark::kMillisecond);

} // namespace
