// Tests of the audio decoder model, through raw register numbers.
#include "platform/chip/audio/audio_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/chip/audio/audio_codec.h"
#include "platform/chip/video/codec_log.h"
#include "platform/core/ts_port_testing.h"

#include "tests/support/files.h"
#include "tests/support/sound.h"
#include "tests/support/ts_packets.h"

using namespace sim;

namespace
{

// The model sees 1 MB of RAM, from 0xA0200000 up to but not including 0xA0300000. The other
// addresses must lie inside it; CLIP leaves 0x18000 bytes, 96 KB, up to the end, and the longest
// clip copied there has 0x6000.
constexpr uint32_t MEMORY_SIZE = 1 << 20;
constexpr uint32_t MEMORY_BASE = 0xA0200000;
constexpr uint32_t SEGMENT1 = 0xA02AF800;
constexpr uint32_t CLIP = 0xA02E8000;

std::string tone_file()
{
    return test::read_file(std::string(MEDIA_FOLDER) + "/tone.mp2");
}

/// ffmpeg's own decoding of the tone, 16-bit stereo.
std::vector<int16_t> ffmpeg_tone()
{
    // The output format must equal the model's own, interleaved 16-bit stereo at 48 kHz, because
    // the tests compare the two sample by sample. With -nostdin ffmpeg leaves the test's standard
    // input alone.
    const std::string command = std::string(FFMPEG) + " -nostdin -v error -i '" + MEDIA_FOLDER +
                                "/tone.mp2' -f s16le -ac 2 -ar 48000 -";
    std::vector<int16_t> samples;
    FILE *pipe = popen(command.c_str(), "r");
    int16_t buffer[4096];
    size_t got;
    // fread counts 16-bit samples here, not bytes. If the pipe cannot be opened the result stays
    // empty, which the size checks of the sample comparisons turn into a failure.
    while (pipe && (got = fread(buffer, 2, 4096, pipe)) > 0)
        samples.insert(samples.end(), buffer, buffer + got);
    if (pipe)
        pclose(pipe);
    return samples;
}

// Puts a decoder on a bus with a simulated clock, RAM and interrupt line. Tests act as the driver
// through read and write, feed packets with feed_pes and move time with clock.advance. What the
// decoder plays gathers in out, whose first stereo pair belongs to sample out_first. The members
// that the decoder's callbacks read for memory and time are declared before it, so they exist when
// it is built.
class AudioModel : public testing::Test, IrqSink
{
protected:
    AudioModel()
    {
        bus.on_guest_error = [this](const std::string &) { ++guest_errors; };
        listen();
    }

    void listen()
    {
        audio.set_output([this](uint64_t first, const int16_t *samples, size_t frames) {
            // The first block after out was empty fixes the origin, so a test that clears out also
            // starts a new time base.
            if (out.empty())
                out_first = first;
            // Blocks must come in ascending order: with out_first 1000 and a block at 1500, out is
            // brought to 1000 values, zeros filling what was missing. A block that went back in
            // time would cut off samples already stored.
            out.resize(size_t(first - out_first) * 2); // gaps are silence
            out.insert(out.end(), samples, samples + frames * 2);
        });
    }

    uint32_t read(uint32_t number) { return bus.dcr_read(number); }
    void write(uint32_t number, uint32_t value) { bus.dcr_write(number, value); }
    uint8_t *at(uint32_t address) { return &memory[address - MEMORY_BASE]; }

    uint64_t system_clock(Time when) const
    {
        // The time is scaled before it is turned into ticks. With ppm at 200, one second gives
        // 90018 ticks instead of 90000.
        const uint64_t at = uint64_t(when) * uint64_t(1'000'000 + ppm) / 1'000'000;
        return at * 90000 / SECOND + system_ticks;
    }

    void set_input(unsigned level, bool high) override
    {
        EXPECT_EQ(level, 2u);
        line = high;
    }

    /// The driver's initialisation: download, segments, MPEG from PES, then play.
    void start(uint32_t type = 2, bool play = true)
    {
        // A download may begin only with 0x40 clear, so this write has to come before the one that
        // sets 0x8.
        write(0x1A0, read(0x1A0) & ~0x40u);
        write(0x1A0, read(0x1A0) | 0x8);
        for (int i = 0; i < 16; ++i)
            write(0x1B4, uint32_t(i));
        // Ends the download: Inst Data is closed again and 0x40 marks the instructions as loaded.
        // A later attempt to set 0x8 without clearing 0x40 is a guest error.
        write(0x1A0, (read(0x1A0) & ~0x8u) | 0x40);
        // The segment register takes the address in units of 128 bytes, so SEGMENT1 must be a
        // multiple of 128.
        write(0x1B6, SEGMENT1 >> 7);
        // The low six bits, 0x10, place the frame header at SEGMENT1 + 16 * 4 KB + 8 = 0xA02BF808,
        // the address the tests read it from.
        write(0x1BD, 0x00080010);
        // Mask 0xE0 with id 0xC0 lets through stream ids 0xC0 to 0xDF, among them the default of
        // feed_pes.
        write(0x1AE, 0xE0C0);
        write(0x1A1, read(0x1A1) | 0x11);
        write(0x1A2, 0x11);
        // Replaces the whole register, so sync (0x200), clip input (0x80), queue 2 (0x800) and
        // play (0x100) are off afterwards, whatever a previous run left. Tests that need them must
        // set them after start().
        write(0x1A0, type | 0x444);
        if (play)
            write(0x1A0, read(0x1A0) | 0x100);
    }

    /// Wraps the stream in PES packets of `frames` frames each, with PTS from `pts`.
    void feed_pes(const std::string &es, uint64_t pts, uint16_t pid = 0x102, uint8_t id = 0xC0)
    {
        constexpr size_t PES_BYTES = 384 * 4; // 4 frames at 128 kbit/s, 48 kHz
        uint8_t counter = 0;
        for (size_t off = 0; off < es.size(); off += PES_BYTES) {
            // A PES header whose flags announce a PTS and no DTS; the 5 is the length of the PTS
            // field appended next.
            std::string pes = {0, 0, 1, char(id), 0, 0, char(0x80), char(0x80), 5};
            // A frame of 1152 samples at 48 kHz lasts 24 ms, or 2160 ticks. The second PES packet
            // starts at byte 1536, after 4 frames, and gets pts + 8640.
            const uint64_t p = pts + off / 384 * 2160;
            test::append_pes_pts(pes, p);
            pes += es.substr(off, PES_BYTES);
            test::pes_to_ts_packets(pes, pid, counter, [&](const uint8_t *packet) {
                // Each packet goes in as a burst of its own at the current time. Feeding takes no
                // simulated time, so everything fed in one call is at the decoder before anything
                // more is played.
                audio.receive({packet, 1, clock.now(), 0, true});
            });
        }
    }

    Clock clock{0};
    Bus bus;
    std::vector<uint8_t> memory = std::vector<uint8_t>(MEMORY_SIZE);
    uint64_t system_ticks = 0;
    int64_t ppm = 0; ///< how far the oscillator that runs the clock is off, in millionths
    AudioDecoder audio{clock, bus, IrqLine(*this, 2),
                       [this](uint32_t address, uint32_t size) -> uint8_t * {
                           // The lower bound is tested first because the unsigned subtraction
                           // would wrap for a smaller address. A range that ends exactly at the
                           // end of memory is accepted.
                           if (address < MEMORY_BASE || address - MEMORY_BASE + size > MEMORY_SIZE)
                               return nullptr;
                           return at(address);
                       },
                       [this](Time when) { return system_clock(when); }};
    bool line = false;
    int guest_errors = 0;
    std::vector<int16_t> out;
    uint64_t out_first = 0;
};

TEST_F(AudioModel, PacketsInARowAsReadyCountSaysEachFindRoomUntilTheStreamIsFull)
{
    start();
    // PES packets of 1 KB each, so that headers under way come and go inside the rows; nothing is
    // played while the clock stands.
    const std::string es = tone_file();
    std::vector<std::string> payloads;
    // The source position wraps around, so the stream reaches about 200 KB whatever the length of
    // the tone. That exceeds what the decoder can hold with the clock standing: 64 frames of 384
    // bytes and 64 KB undecoded, about 90 KB.
    for (size_t at = 0; at < 200'000; at += 1024)
        payloads.push_back(es.substr(at % (es.size() - 1024), 1024));
    const std::vector<uint8_t> packets = test::pes_packets(payloads, 0xC0, 0x102);
    test::expect_rows_until_full(audio, packets, clock.now(), 40);
}

TEST_F(AudioModel, ClockAccessTakesThreePartsBehindTheHandshake)
{
    const uint64_t value = 0x1'2345'6789;
    // The parts go low 16 bits first: 0x6789, then 0x2345, then the single top bit of the 33.
    write(0x1A7, uint32_t(value & 0xFFFF));
    write(0x1A7, uint32_t(value >> 16 & 0xFFFF));
    write(0x1A7, uint32_t(value >> 32));
    clock.advance(SECOND);

    EXPECT_EQ(read(0x1A6) & 0x2, 0u);
    // This first read only opens the access and raises 0x2; its value is no part of the clock. The
    // three reads after it deliver the parts, and the last one lowers 0x2 again.
    read(0x1A7);
    EXPECT_EQ(read(0x1A6) & 0x2, 0x2u);
    const uint32_t r1 = read(0x1A7);
    const uint32_t r2 = read(0x1A7);
    EXPECT_EQ(read(0x1A6) & 0x2, 0x2u);
    const uint32_t r3 = read(0x1A7);
    EXPECT_EQ(read(0x1A6) & 0x2, 0u);
    EXPECT_EQ(uint64_t(r3 & 1) << 32 | uint64_t(r2) << 16 | r1, value + 90000);

    // Opens an access to the PTS and leaves it unfinished. Both clocks share the one handshake
    // bit, so the STC is blocked too.
    read(0x1AA);
    write(0x1A7, 0); // refused while an access is under way
    EXPECT_EQ(guest_errors, 1);
}

// The driver reads the clock, then loads another value: the load begins with its first part.
TEST_F(AudioModel, ALoadAfterAReadTakesTheLoadedValue)
{
    // One opening read and three parts. All four are needed: stopping early would leave the
    // handshake up and the following load would be refused.
    const auto read_clock = [&] {
        read(0x1A7);
        const uint32_t r1 = read(0x1A7);
        const uint32_t r2 = read(0x1A7);
        const uint32_t r3 = read(0x1A7);
        return uint64_t(r3 & 1) << 32 | uint64_t(r2) << 16 | r1;
    };
    clock.advance(SECOND);
    EXPECT_EQ(read_clock(), 90000u);
    const uint64_t value = 0x1'8765'4321;
    write(0x1A7, uint32_t(value & 0xFFFF));
    write(0x1A7, uint32_t(value >> 16 & 0xFFFF));
    write(0x1A7, uint32_t(value >> 32));
    // No time has passed since the load, so the value must come back exactly. Had the read before
    // left its part count behind, the three halves written would have landed in the wrong places.
    EXPECT_EQ(read_clock(), value);
    clock.advance(SECOND);
    EXPECT_EQ(read_clock(), value + 90000);
    EXPECT_EQ(guest_errors, 0);
}

TEST_F(AudioModel, InstructionsAreTakenOnlyDuringADownload)
{
    write(0x1B4, 1);
    EXPECT_EQ(guest_errors, 1);
    start();
    // The count stays at 1 although start() wrote sixteen words, since it had opened the download
    // first.
    EXPECT_EQ(guest_errors, 1);
    write(0x1A0, read(0x1A0) | 0x8); // 0x40 still set
    EXPECT_EQ(guest_errors, 2);
}

TEST_F(AudioModel, InterruptStatKeepsStatesAndClearsEvents)
{
    // Only unmasked bits reach the line, so the two error bits are enabled before the error is
    // injected.
    write(0x1A5, 0x2020);
    audio.inject_error();
    EXPECT_TRUE(line);
    EXPECT_EQ(read(0x1A4), 0x2020u);
    // The read takes the line down although the state bits are still set: a state raises the line
    // when it comes up, not for as long as it lasts.
    EXPECT_FALSE(line);
    EXPECT_EQ(read(0x1A4), 0x2020u); // lasts while the error does
    write(0x1A3, 0);
    EXPECT_EQ(read(0x1A4), 0u);
}

TEST_F(AudioModel, DecodesLayerTwoAsFfmpegDoesAndLocks)
{
    start();
    write(0x1A5, 0x80000);
    EXPECT_EQ(read(0x1B0) & 0x7, 0x1u);
    const std::string es = tone_file();
    // Forty frames stay below the 64 that can wait decoded, so none is dropped though no time
    // passes while they arrive.
    feed_pes(es.substr(0, 384 * 40), 0);
    EXPECT_EQ(read(0x1B0) & 0x6, 0x6u);
    EXPECT_TRUE(line);
    EXPECT_EQ(read(0x1A4) & 0x80000, 0x80000u);
    // The forty frames last 960 ms, so one second plays them all.
    clock.advance(SECOND);
    audio.flush_output();

    // The header of the frame played last, and the PCM.
    const uint8_t *header = at(0xA02BF808);
    // The header lies in memory in stream order. The second byte, with its protection bit masked
    // out, is 0xFC: the rest of the sync word, MPEG-1 and layer II.
    EXPECT_EQ(header[0], 0xFF);
    EXPECT_EQ(header[1] & 0xFE, 0xFC);
    const std::vector<int16_t> reference = ffmpeg_tone();
    ASSERT_GE(reference.size(), 40u * 1152 * 2);
    ASSERT_GE(out.size(), 40u * 1152 * 2);
    double error = 0;
    // Without sync the first frame plays at once, so both sequences begin with the first decoded
    // sample and can be compared index by index.
    for (size_t i = 0; i < 40 * 1152 * 2; ++i)
        error = std::max(error, std::abs(double(out[i]) - reference[i]));
    EXPECT_LE(error, 2);
    clock.advance(SECOND);
    EXPECT_EQ(read(0x1B0) & 0x7, 0x1u); // frames stopped
}

TEST_F(AudioModel, SyncedFramesWaitForTheirPts)
{
    start();
    // Has to follow start(), which writes this register as a whole and would clear the sync bit.
    write(0x1A0, read(0x1A0) | 0x200);
    write(0x1A7, 0);
    write(0x1A7, 0);
    write(0x1A7, 0);
    feed_pes(tone_file().substr(0, 384 * 20), 45000); // due at 0.5 s
    clock.advance(SECOND);
    audio.flush_output();
    // Counts values until either channel is non-zero and halves the count, giving stereo pairs.
    auto leading_zeros = [](const std::vector<int16_t> &samples) {
        size_t n = 0;
        while (n < samples.size() && samples[n] == 0)
            ++n;
        return n / 2;
    };
    // 45000 ticks are 0.5 s, or sample 24000. The decoded tone itself begins with some zeros, so
    // ffmpeg's count of them is added. The tolerance of 48 samples is 1 ms.
    EXPECT_NEAR(double(out_first + leading_zeros(out)), 24000.0 + leading_zeros(ffmpeg_tone()),
                48.0);
}

// Synchronised play of the whole tone, fed as it is played, with the oscillator that runs the
// clock on its rate and off it by 200 millionths either way: once started, the frames follow one
// another without a pause or a lost frame.
TEST_F(AudioModel, SyncedFramesFollowOnWhileTheClockRunsOffItsRate)
{
    const std::string es = tone_file();
    const std::vector<int16_t> reference = ffmpeg_tone();
    constexpr size_t FRAME_BYTES = 384, FRAME_SAMPLES = 1152, CHUNK = 40;
    const size_t frames = es.size() / FRAME_BYTES;
    ASSERT_GE(reference.size(), frames * FRAME_SAMPLES * 2);
    for (const int64_t rate : {0, -200, 200}) {
        // A new rate makes the system clock jump, since it scales the whole time since zero. The
        // STC is loaded again below, so it counts from the new value on.
        ppm = rate;
        out.clear();
        start();
        write(0x1A0, read(0x1A0) | 0x200);
        for (int part = 0; part < 3; ++part)
            write(0x1A7, 0);
        for (size_t first = 0; first < frames; first += CHUNK) {
            // The first frame is due at 9000 ticks, 0.1 s after the clock was loaded. Each chunk
            // of 40 frames lasts 960 ms, exactly the time advanced after it, so each arrives about
            // 100 ms before it is due.
            feed_pes(es.substr(first * FRAME_BYTES, CHUNK * FRAME_BYTES), 9000 + first * 2160);
            clock.advance(Time(CHUNK) * 24 * MILLISECOND);
        }
        clock.advance(SECOND);
        audio.flush_output();

        size_t out_zeros = 0, reference_zeros = 0;
        while (out_zeros * 2 < out.size() && out[out_zeros * 2] == 0)
            ++out_zeros;
        while (reference[reference_zeros * 2] == 0)
            ++reference_zeros;
        // Both counts are unsigned, so the subtraction below needs this order.
        ASSERT_GE(out_zeros, reference_zeros) << rate;
        const size_t from = out_zeros - reference_zeros;
        ASSERT_GE(out.size(), (from + frames * FRAME_SAMPLES) * 2) << rate;
        // A frame dropped or a pause inserted would shift everything behind it, and thousands of
        // samples would differ; counting them shows more than the largest error would.
        size_t differing = 0;
        for (size_t i = 0; i < frames * FRAME_SAMPLES * 2; ++i)
            differing += std::abs(double(out[from * 2 + i]) - reference[i]) > 2;
        EXPECT_EQ(differing, 0u) << rate << " millionths";
        write(0x1A0, read(0x1A0) & ~0x100u);
        clock.advance(SECOND);
    }
}

TEST_F(AudioModel, FarPtsIsReportedOnceWithSyncLost)
{
    start();
    write(0x1A0, read(0x1A0) | 0x200);
    write(0x1A5, 0xC000);
    const std::string es = tone_file();
    feed_pes(es.substr(0, 384 * 8), 0);
    // Eight frames last 192 ms, so the first batch has been played in sync by now.
    clock.advance(200 * MILLISECOND);
    EXPECT_FALSE(line);
    // The time stamps jump to 5 s while the STC stands at about 0.2 s, well beyond the one second
    // allowed. As the frames before were in sync, 0x8000 must come with 0x4000.
    feed_pes(es.substr(384 * 8, 384 * 8), 5 * 90000);
    clock.advance(200 * MILLISECOND);
    EXPECT_EQ(read(0x1A4) & 0xC000, 0xC000u);
    clock.advance(200 * MILLISECOND);
    // The read above cleared the events, so a second report of the same jump would show here as a
    // raised line.
    EXPECT_FALSE(line);
}

TEST_F(AudioModel, MuteChannelsAndAttenuation)
{
    struct Case {
        uint32_t control1, attenuation;
        bool left_sounds, right_sounds;
    };
    // An attenuation of 0x3F silences a channel: in the high byte the left one, in the low byte
    // the right one.
    for (const Case c :
         {Case{0x11, 0, true, true}, Case{0x411, 0, false, false}, Case{0x11, 0x3F00, false, true},
          Case{0x2011, 0x003F, true, false}, Case{0x11, 0x3F3F, false, false}}) {
        out.clear();
        start();
        // A plain write, since start() only adds bits to this register and would keep the mute bit
        // of an earlier case.
        write(0x1A1, c.control1);
        write(0x1B9, c.attenuation);
        feed_pes(tone_file().substr(0, 384 * 12), 0);
        clock.advance(300 * MILLISECOND);
        int16_t left = 0, right = 0;
        for (size_t i = 0; i < out.size(); i += 2) {
            left = std::max<int16_t>(left, out[i]);
            right = std::max<int16_t>(right, out[i + 1]);
        }
        // A peak of 1000 out of 32767 separates the tone from silence without depending on its
        // exact level.
        EXPECT_EQ(left > 1000, c.left_sounds) << c.control1 << " " << c.attenuation;
        EXPECT_EQ(right > 1000, c.right_sounds) << c.control1 << " " << c.attenuation;
        write(0x1A0, read(0x1A0) & ~0x100u);
        clock.advance(SECOND);
    }
}

TEST_F(AudioModel, ToneSoundsForItsDurationAtItsNote)
{
    // No download and no play bit come before this: the tone generator works without them.
    write(0x1AB, 0x00090451); // code 81 (880 Hz), 0.4 s, attenuation 1
    EXPECT_EQ(read(0x1AB) & 0x80000, 0x80000u);
    clock.advance(399 * MILLISECOND);
    EXPECT_EQ(read(0x1AB) & 0x80000, 0x80000u);
    clock.advance(11 * MILLISECOND);
    EXPECT_EQ(read(0x1AB) & 0x80000, 0u);
    clock.advance(100 * MILLISECOND);
    audio.flush_output();
    size_t crossings = 0, sounding = 0;
    for (size_t i = 2; i < out.size(); i += 2) {
        // A sine changes sign twice a period, so 880 Hz over 0.4 s gives about 704 changes, and
        // half of that over 0.4 is the frequency again.
        crossings += (out[i - 2] < 0) != (out[i] < 0);
        // Samples of the sine that round to zero are not counted, which the tolerance of 100 in
        // 19200 allows for.
        sounding += out[i] != 0;
    }
    EXPECT_NEAR(double(sounding), 0.4 * 48000, 100);
    EXPECT_NEAR(crossings / 2.0 / 0.4, 880, 5);
}

TEST_F(AudioModel, ClipQueueTakesEntriesAndReportsTheEnd)
{
    // Play stays off until the input has been switched from PES packets to the clip queue by the
    // next write.
    start(1, false);
    write(0x1A0, (read(0x1A0) & ~0x3u) | 0x81 | 0x100);
    const std::string es = tone_file().substr(0, 0x4000);
    // The clip must be in memory before its length is written, because that write queues it and
    // the decoder may take it in at once.
    std::memcpy(at(CLIP), es.data(), es.size());
    write(0x1AF, CLIP);
    write(0x1B1, uint32_t(es.size()) | 0x80000000);
    EXPECT_EQ(read(0x1B1) & 0xA0000000, 0x20000000u); // taken, decoding
    clock.advance(2 * SECOND);
    EXPECT_EQ(read(0x1B1) & 0x20000000, 0u);
    EXPECT_EQ(read(0x1A4) & 0x200, 0x200u);
    EXPECT_EQ(read(0x1A4) & 0x200, 0x200u); // a state
    audio.flush_output();
    size_t sounding = 0;
    for (size_t i = 0; i < out.size(); i += 2)
        sounding += out[i] != 0;
    // 0x4000 bytes hold 42 whole frames, that is 48384 samples; the 256 bytes left over are a cut
    // frame and play nothing.
    EXPECT_NEAR(double(sounding), 0x4000 / 384 * 1152, 1152);
}

TEST_F(AudioModel, ClipLevelCountsTheBytesNotYetHeard)
{
    constexpr uint32_t FRAME = 384; // 24 ms
    const std::string frames = tone_file().substr(0, 40 * FRAME);
    struct Case {
        const char *what;
        std::string clip;
        uint32_t frame_bytes; ///< of whole frames in the clip
    };
    // The last four bytes give the tag's size in groups of 7 bits, so 1 and 0x10 mean 128 + 16 =
    // 0x90.
    std::string tag = {'I', 'D', '3', 4, 0, 0, 0, 0, 1, 0x10}; // 0x90 bytes after the header
    // The body of the tag is all 0xFF, the byte a frame's sync word starts with, so it has to be
    // skipped by its size, not searched for frames.
    tag += std::string(0x90, char(0xFF));
    const Case cases[] = {
        {"frames", frames, 40 * FRAME},
        {"an ID3v2 tag first", tag + frames, 40 * FRAME},
        {"a cut last frame", frames.substr(0, 39 * FRAME + 100), 39 * FRAME},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        out.clear();
        start(1, false);
        write(0x1A0, (read(0x1A0) & ~0x3u) | 0x81 | 0x100);
        // RB Fullness is used in place, in steps of 256 bytes, and Working Length adds the rest;
        // only their sum is meaningful.
        const auto level = [this] { return (read(0x1B8) & 0xFF00) + (read(0x1BE) & 0x1FFFFF); };
        std::memcpy(at(CLIP), c.clip.data(), c.clip.size());
        write(0x1AF, CLIP);
        write(0x1B1, uint32_t(c.clip.size()) | 0x80000000);
        // The tolerance is the number of bytes that belong to no whole frame: none for plain
        // frames, 154 for the tag, 100 for the cut frame. The first case must therefore match
        // exactly.
        EXPECT_NEAR(double(level()), double(c.frame_bytes), double(c.clip.size() - c.frame_bytes));
        clock.advance(240 * MILLISECOND); // ten frames
        EXPECT_NEAR(double(level()), double(c.frame_bytes - 10 * FRAME), FRAME);
        clock.advance(2 * SECOND);
        EXPECT_EQ(level(), 0u);
        EXPECT_EQ(read(0x1A4) & 0x200, 0x200u);
        audio.flush_output();
        size_t sounding = 0;
        for (size_t i = 0; i < out.size(); i += 2)
            sounding += out[i] != 0;
        EXPECT_NEAR(double(sounding), c.frame_bytes / FRAME * 1152, 1152);
        write(0x1A0, read(0x1A0) & ~0x80u); // clip input off: the next case starts afresh
    }
}

TEST_F(AudioModel, LostStreamAndRefusedLock)
{
    start();
    audio.refuse_lock();
    feed_pes(tone_file().substr(0, 384 * 8), 0);
    EXPECT_EQ(read(0x1B0) & 0x6, 0x2u);
    audio.lose_stream();
    // Valid frames count for 100 ms in DSP Status, so the earlier ones must expire before bit 0x2
    // can show that the new packets are lost.
    clock.advance(SECOND);
    feed_pes(tone_file().substr(0, 384 * 8), 0);
    EXPECT_EQ(read(0x1B0) & 0x6, 0u);
}

// One side of a comparison of a decoder heard with one no one hears.
class Side : public AudioModel
{
public:
    explicit Side(bool heard)
    {
        // The base constructor has already set an output, so the unheard side takes it away again.
        if (!heard)
            audio.set_output(nullptr);
    }
    // Test declares this pure virtual; defining it allows a Side to be created as a plain object,
    // two of them in one test.
    void TestBody() override {}
    using AudioModel::listen;
    using AudioModel::out;
    using AudioModel::out_first;

    /// A whole file played as clips of 16 KB, each queued once the one before was taken, and two
    /// five seconds after the last (what waits of the clip is heard by then).
    void play_file(const std::string &file)
    {
        start(1, false);
        write(0x1A0, (read(0x1A0) & ~0x3u) | 0x81 | 0x100);
        // The clock advances in the loop's step, so it also moves after a continue; otherwise
        // waiting for the entry to be taken would never end.
        for (size_t sent = 0; sent < file.size(); clock.advance(10 * MILLISECOND)) {
            // The top bit stays set while the queued entry waits. Only once it falls may the
            // memory at CLIP and the two queue registers be used for the next clip.
            if (read(0x1B1) & 0x80000000)
                continue;
            const size_t bytes = std::min<size_t>(0x4000, file.size() - sent);
            std::memcpy(at(CLIP), file.data() + sent, bytes);
            write(0x1AF, CLIP);
            write(0x1B1, uint32_t(bytes) | 0x80000000);
            sent += bytes;
        }
        clock.advance(5 * SECOND);
        audio.flush_output();
    }

    uint64_t read_clock(uint32_t number)
    {
        read(number);
        const uint32_t r1 = read(number);
        const uint32_t r2 = read(number);
        const uint32_t r3 = read(number);
        return uint64_t(r3 & 1) << 32 | uint64_t(r2) << 16 | r1;
    }

    /// Live play in sync with a jump of the time stamps, a pause, a tone, a late stretch and a new
    /// PID; what the driver can see every 50 ms, later every 5 ms.
    std::vector<uint64_t> play(const std::function<void(int step)> &at_step = {})
    {
        const std::string es = tone_file();
        std::vector<uint64_t> seen;
        start();
        // Unmasks everything, so that the recorded line reflects each event and state the decoder
        // raises.
        write(0x1A5, 0xFFFFFFFF);
        write(0x1A0, read(0x1A0) | 0x200);
        for (int part = 0; part < 3; ++part)
            write(0x1A7, 0);
        size_t frame = 0;
        uint64_t pts = 9000;
        for (int step = 0; step < 800; ++step) {
            if (at_step)
                at_step(step);
            // Ten frames, 240 ms of sound, every 100 ms: the input runs ahead of the output, so
            // frames are waiting when the disturbances come. Feeding stops when the tone has no
            // ten frames left.
            if (step % 20 == 0 && (frame + 10) * 384 <= es.size()) {
                feed_pes(es.substr(frame * 384, 10 * 384), pts, step < 500 ? 0x102 : 0x103);
                frame += 10;
                pts += 10 * 2160;
            }
            // This step's packets were fed just above, so the jump first shows in those of step
            // 220; the step back at 400 likewise shows from step 420.
            if (step == 200)
                pts += 5 * 90000; // far ahead
            if (step == 300)
                write(0x1A2, read(0x1A2) | 0x8000);
            if (step == 330)
                write(0x1A2, read(0x1A2) & ~0x8000u);
            if (step == 350)
                write(0x1AB, 0x00090451);
            if (step == 400)
                pts -= 2 * 90000; // late
            if (step == 450) {
                // Queue 2's PCM mixed in.
                write(0x1A0, read(0x1A0) | 0x800);
                write(0x1AF, CLIP);
                write(0x1B1, 0x80000000 | 9600);
            }
            clock.advance(5 * MILLISECOND);
            if (step < 400 && step % 10 != 0)
                continue; // output rendered in longer stretches
            seen.push_back(read(0x1B0));
            // This read clears the events, so each one appears in the record at the first look
            // after it was raised, and a shift in time between the two sides shows as a
            // difference.
            seen.push_back(read(0x1A4));
            seen.push_back(read(0x1AB));
            seen.push_back(read(0x1AC));
            seen.push_back(read_clock(0x1A7));
            seen.push_back(read_clock(0x1AA));
            seen.push_back(line);
            uint32_t header = 0;
            std::memcpy(&header, at(0xA02BF808), 4);
            seen.push_back(header);
        }
        audio.flush_output();
        return seen;
    }

    /// A clip played with a pause; the bytes not yet heard, which follow the frame playing
    /// sample by sample, every 50 ms.
    std::vector<uint64_t> play_clip()
    {
        // 0x6000 bytes are exactly 64 frames, or 1536 ms. With the pause of 150 ms they end well
        // within the 3 seconds observed.
        const std::string clip = tone_file().substr(0, 0x6000);
        std::memcpy(at(CLIP), clip.data(), clip.size());
        std::vector<uint64_t> seen;
        // Also clears the sync and queue 2 bits that play() leaves set when it ran before on the
        // same object.
        start(1, false);
        write(0x1A0, (read(0x1A0) & ~0x3u) | 0x81 | 0x100);
        write(0x1AF, CLIP);
        write(0x1B1, uint32_t(clip.size()) | 0x80000000);
        for (int step = 0; step < 60; ++step) {
            if (step == 20)
                write(0x1A2, read(0x1A2) | 0x8000);
            if (step == 23)
                write(0x1A2, read(0x1A2) & ~0x8000u);
            clock.advance(50 * MILLISECOND);
            seen.push_back((read(0x1B8) & 0xFF00) + (read(0x1BE) & 0x1FFFFF));
            seen.push_back(read(0x1B0));
            seen.push_back(read(0x1A4));
        }
        return seen;
    }
};

TEST(AudioUnheard, TheDriverSeesWhatItSeesOfADecoderHeard)
{
    Side heard(true), unheard(false);
    const std::vector<uint64_t> seen = heard.play();
    EXPECT_EQ(unheard.play(), seen);
    EXPECT_EQ(unheard.play_clip(), heard.play_clip());
    EXPECT_TRUE(unheard.out.empty());
    size_t sounding = 0;
    for (const int16_t sample : heard.out)
        sounding += sample != 0;
    EXPECT_GT(sounding, 48000u); // the comparison is of a decoder at work
}

// An output set while the decoder plays hears from then on the same samples as one set before.
TEST(AudioUnheard, AnOutputSetLaterHearsWhatOneSetBeforeHears)
{
    // The output joins after 450 ms, 650 ms and 2.1 s. The last falls into the tone, which sounds
    // from 1.75 s to 2.15 s, so its phase must have run on unheard.
    for (const int late : {90, 130, 420}) {
        SCOPED_TRACE(late);
        Side heard(true), unheard(false);
        heard.play();
        unheard.play([&](int step) {
            if (step == late)
                unheard.listen();
        });
        ASSERT_FALSE(unheard.out.empty());
        ASSERT_GE(unheard.out_first, heard.out_first);
        const size_t from = size_t(unheard.out_first - heard.out_first) * 2;
        // Both sides flush at the same simulated time and must end on the same sample, so the
        // later one is exactly the tail of the other.
        ASSERT_EQ(heard.out.size(), from + unheard.out.size());
        EXPECT_TRUE(
            std::equal(unheard.out.begin(), unheard.out.end(), heard.out.begin() + long(from)));
    }
}

// A minute of MP3 at 44.1 or 22.05 kHz comes out as long as mpg123 makes it at 48 kHz: the offset
// between the two stays within 1 ms from the start to the end.
TEST(AudioRates, FramesOfOtherRatesKeepTheirLength)
{
    for (const char *name : {"noise44100.mp3", "noise22050.mp3"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(MEDIA_FOLDER) + "/" + name;
        const std::vector<int16_t> reference = test::mpg123_decoding(path, 48000);
        ASSERT_GT(reference.size(), size_t(48000 * 2 * 59)) << "mpg123 decodes the file";
        Side model(true);
        model.play_file(test::read_file(path));
        const std::vector<int16_t> &played = model.out;
        ASSERT_GT(played.size(), size_t(48000 * 2 * 59)) << "the model plays the file";
        constexpr size_t WINDOW = 2400;
        // Finds the fixed offset between the two decoders from 50 ms of sound one second in,
        // searching 300 ms either way. The later windows look only 100 ms around it.
        const long first = test::best_lag(played, 48000, WINDOW, reference, -14400, 14400);
        for (size_t second = 1; second <= 57; second += 4) {
            SCOPED_TRACE(second);
            const size_t start = 48000 * second;
            const long lag =
                test::best_lag(played, start, WINDOW, reference, first - 4800, first + 4800);
            EXPECT_LT(std::abs(lag - first), 48) << "samples of drift";
            // Measured at the first offset, not at the one found for this window, so the sound
            // itself must still match there.
            EXPECT_GT(test::correlation(played, start, WINDOW, reference, first), 0.99);
        }
    }
}

// What AudioCodec::skip relies on: libavcodec decodes every whole frame of layer I or II whose
// header parses, into the header's count of samples, and says nothing of it.
TEST(AudioCodecSkip, EveryParsedFrameOfLayersOneAndTwoDecodes)
{
    AudioCodec codec;
    // A fixed seed makes a failure repeatable.
    std::mt19937 random(46);
    const uint64_t messages = codec_messages();
    size_t frames = 0;
    // Version 1, bitrate indexes 0 and 15 and rate 3 are left out because they are reserved,
    // free-format or invalid. The combinations that remain make 4032 frames.
    for (const unsigned version : {0u, 2u, 3u})
        for (const unsigned layer_bits : {2u, 3u})
            for (unsigned bitrate = 1; bitrate < 15; ++bitrate)
                for (unsigned rate = 0; rate < 3; ++rate)
                    for (unsigned mode = 0; mode < 4; ++mode)
                        for (const unsigned padding : {0u, 1u})
                            for (const unsigned unprotected : {0u, 1u}) {
                                const uint8_t head[4] = {
                                    0xFF,
                                    uint8_t(0xE0 | version << 3 | layer_bits << 1 | unprotected),
                                    uint8_t(bitrate << 4 | rate << 2 | padding << 1),
                                    uint8_t(mode << 6 | random() % 64)};
                                MpegAudioHeader header;
                                ASSERT_TRUE(MpegAudioHeader::parse(head, header));
                                std::vector<uint8_t> data(header.bytes);
                                for (uint8_t &byte : data)
                                    byte = uint8_t(random());
                                // The header goes in after the random fill, which would overwrite
                                // it. Where it announces a checksum, random bytes will hardly
                                // match it, and the frame must decode even so.
                                std::copy(head, head + 4, data.begin());
                                std::vector<int16_t> stereo;
                                ASSERT_TRUE(codec.decode(data.data(), header, stereo))
                                    << std::hex << data[1] << data[2] << data[3];
                                // Two values a sample also for the mono mode, as the codec
                                // delivers stereo throughout.
                                EXPECT_EQ(stereo.size(), 2 * size_t(header.samples));
                                EXPECT_TRUE(codec.skip(data.data(), header));
                                ++frames;
                            }
    EXPECT_EQ(codec_messages(), messages) << "of " << frames << " frames";
    const uint8_t layer3[4] = {0xFF, 0xFB, 0x90, 0x64};
    MpegAudioHeader header;
    ASSERT_TRUE(MpegAudioHeader::parse(layer3, header));
    EXPECT_FALSE(codec.skip(layer3, header)); // only decoding judges layer III
}

} // namespace
