// Benchmarks of the audio decoder model: a stream's audio through the demultiplexer path's packets
// and the model, and a minute of it through the demultiplexer and the live A/V drivers, beside
// libavcodec decoding the same elementary stream alone. Goal: at most twice the floor's time for
// the same audio (compare the counters "audio_seconds", audio per host second).
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/decoder_bench_floor.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/av/av.h"
#include "drv/minta/demux/demux_init.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_a/testing/mpeg_a_testing.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "platform/kernel/kernel.h"
#include "sim/application.h"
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
    state.counters["audio_seconds"] = {4.8 * double(state.iterations()),
                                       benchmark::Counter::kIsRate};
}
BENCHMARK(BM_AudioLibavcodec)->Unit(benchmark::kMillisecond);

decoder_memory config = mpeg_a_start_up_record(mpeg_v_start_up_record());

/// A minute of the demo stream from the tuner through XP0 into the audio decoder, started by live
/// A/V control on the audio PID with the PCR; the video path stays idle. Once per process: the
/// drivers keep their state from one boot to the next.
void BM_MinuteOfAudioThroughTheDemultiplexer(benchmark::State &state)
{
    sim::Board board;
    uint64_t played = 0;
    board.audio.set_output([&](uint64_t, const int16_t *, size_t frames) { played += frames; });
    board.tuner_a.player().play_file(DEMO_STREAM, 4'000'000, sim::StreamSource::Repeat::Loop);
    sim::run_as_task(board, [&] {
        gpio_init();
        gpio_set_tss0_source(TSS_SOURCE_TUNER_A);
        os_timer_init();
        av_timer_init();
        mpeg_a_init(&config);
        mpeg_v_init(&config);
        drv_demux_init();
        drv_demux_start_pcr(0, 0x101);
        drv_demux_start_audio(0, AUDIO_PID);
        for (auto _ : state)
            taskDelay(60 * sysClkRateGet());
        board.tuner_a.player().stop();
    });
    state.counters["audio_seconds"] = {60.0 * double(state.iterations()),
                                       benchmark::Counter::kIsRate};
    if (played < 55 * 48000)
        state.SkipWithError("the decoder played less than 55 s of the minute");
}
BENCHMARK(BM_MinuteOfAudioThroughTheDemultiplexer)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
