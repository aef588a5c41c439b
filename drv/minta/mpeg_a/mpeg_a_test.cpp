// Tests of the audio decoder driver against the decoder model.
#include "drv/minta/mpeg_a/mpeg_a.h"

#include "drv/minta/avsw/avsw.h"
#include "drv/minta/i2c/i2c.h"
#include "drv/minta/mpeg_a/mpeg_a_internal.h"
#include "drv/minta/mpeg_a/testing/mpeg_a_testing.h"
#include "drv/minta/mpeg_v/decoder_mem_map.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"

namespace
{

// Runs the driver against a simulated board and checks the registers it leaves, its console text
// and the sound it produces. Each test calls the driver inside run(), and those that need a
// working decoder start it with mpeg_a_init on this shared record. Registers are mostly read
// straight from the audio model, and the fixture collects the output samples so that beeps and
// clips can be measured afterwards. Many expected values follow from the start-up record, so a
// change there changes them too.
decoder_memory config = mpeg_a_start_up_record();
std::vector<uint32_t> seen;

void note(uint32_t status)
{
    seen.push_back(status);
}

// Each N makes a separate function with its own address, so the notify table sees different
// callbacks instead of merging them into one row.
template <int N>
void row(uint32_t)
{
}

class MpegA : public test::MachineTest
{
protected:
    // Reads the model directly, so it also reaches registers that mpeg_a_hw_read_reg does not
    // serve.
    uint32_t reg(uint32_t number) { return board.audio.reg(number); }

    /// Everything the decoder played, 48 kHz stereo.
    std::vector<int16_t> sound;

    MpegA()
    {
        board.audio.set_output([this](uint64_t first, const int16_t *samples, size_t frames) {
            // Places each block at its own time: a gap before frame `first` is filled with
            // silence, and samples already held from that frame on are replaced. Frame 480 starts
            // at index 960, as there are two samples a frame.
            sound.resize(size_t(first) * 2);
            sound.insert(sound.end(), samples, samples + frames * 2);
        });
    }
};

TEST_F(MpegA, StartUpLaysOutTheDecoderAndItsInterrupt)
{
    run([&] {
        ASSERT_EQ(mpeg_a_init(&config), 0);
        // Segment addresses are held in units of 128 bytes, so 0xA02AF800 becomes 0x14055F0. The
        // third segment's word also carries the rate buffer size, 15, in its top four bits.
        EXPECT_EQ(reg(0x1B6), 0xA02AF800u >> 7);
        EXPECT_EQ(reg(0x1B7), 0xA02D7800u >> 7);
        EXPECT_EQ(reg(0x1BC), (0xA02D8000u >> 7) | 0xF0000000u);
        EXPECT_EQ(reg(0x1BD), 0x00080010u);
        EXPECT_EQ(reg(0x1AE), 0xE0C0u);
        EXPECT_EQ(reg(0x1A0), 0x446u);
        EXPECT_EQ(reg(0x1A1) & 0x11, 0x11u);
        EXPECT_EQ(reg(0x1A2), 0x11u);
        EXPECT_EQ(reg(0x1A5), 0x4000u);
        EXPECT_NE(board.bus.dcr_read(0x42) & 0x20000000, 0u);
        uint32_t version = 0;
        EXPECT_EQ(mpeg_a_get_microcode_version(3, &version), 0);
        EXPECT_EQ(version, 0x0310u);
        // Only the MP3 microcode set holds an image; the AC-3 type finds an absent one and fails.
        EXPECT_EQ(mpeg_a_get_microcode_version(1, &version), -1);
        EXPECT_EQ(mpeg_a_is_muted(), 0);
        EXPECT_EQ(mpeg_a_playing, 0u);
    });
    EXPECT_THAT(console(), testing::Not(testing::HasSubstr("[hardware]")));
}

TEST_F(MpegA, InitialisationChecksEachSegment)
{
    struct Case {
        uint32_t segments[3];
        uint32_t audio_mode, stream_type;
        const char *text;
    };
    // Each row departs from the good start-up values in one field. Audio mode 2 and stream type 3
    // are outside the values the record lists, and 0xA02AF840 is not a multiple of 128. The
    // newline in the text keeps error 1 from matching error 11.
    const Case cases[] = {
        {{0xA02D8000, 0xA02D7800, 0xA02D8000}, 4, 1, " audio init error 1\n"}, // ends on 1 MB
        {{0xA02AF800, 0xA02FF800, 0xA02D8000}, 4, 1, " audio init error 2\n"},
        {{0xA02AF800, 0xA02D7800, 0xA02AF840}, 4, 1, " audio init error 6\n"},
        {{0xA02AF800, 0xA02D7800, 0xA02D8000}, 2, 1, " audio init error 7\n"},
        {{0xA02AF800, 0xA02D7800, 0xA02D8000}, 4, 3, " audio init error 11\n"},
    };
    run([&] {
        for (const Case &c : cases) {
            // A copy, so that the shared record stays valid for the other tests.
            decoder_memory bad = config;
            std::copy(std::begin(c.segments), std::end(c.segments), bad.audio_segments);
            bad.audio_mode = c.audio_mode;
            bad.stream_type = c.stream_type;
            EXPECT_EQ(mpeg_a_hw_aud_init(&bad, 1), -1) << c.text;
            EXPECT_THAT(take_console(), testing::HasSubstr(c.text));
        }
    });
}

TEST_F(MpegA, NotifyRowsMergeAndShrink)
{
    run([&] {
        ASSERT_EQ(mpeg_a_init(&config), 0);
        EXPECT_EQ(mpeg_a_add_notify(note, 0x80000), 0);
        EXPECT_EQ(mpeg_a_add_notify(note, 0x8000), 0);
        // Bit 0x4 lies in the refused mask 0xFFF7000C, while 0x80000 is the one bit that its 7
        // leaves free.
        EXPECT_EQ(mpeg_a_add_notify(note, 0x4), -1);
        EXPECT_EQ(mpeg_a_add_notify(nullptr, 0x8000), -1);
        uint32_t count = 0;
        const mpeg_a_notify_row *rows = mpeg_a_notify_rows(&count);
        ASSERT_EQ(count, 2u);
        // Row 0 is the driver's own, with mask 0x4000. The two adds of `note` share row 1, 0x80000
        // | 0x8000, and the interrupt mask register holds all three bits, 0x8C000.
        EXPECT_EQ(rows[1].mask, 0x88000u);
        EXPECT_EQ(reg(0x1A5), 0x8C000u);
        EXPECT_EQ(mpeg_a_del_notify(note, 0x80000), 0);
        EXPECT_EQ(mpeg_a_notify_rows(&count)[1].mask, 0x8000u);
        EXPECT_EQ(mpeg_a_del_notify(note, 0x8000), 0);
        mpeg_a_notify_rows(&count);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(mpeg_a_del_notify(note, 0x8000), -1);
        EXPECT_EQ(reg(0x1A5), 0x4000u);

        const mpeg_a_notify_fn more[] = {row<0>,  row<1>,  row<2>,  row<3>,  row<4>,
                                         row<5>,  row<6>,  row<7>,  row<8>,  row<9>,
                                         row<10>, row<11>, row<12>, row<13>, row<14>};
        for (mpeg_a_notify_fn fn : more)
            EXPECT_EQ(mpeg_a_add_notify(fn, 0x200), 0);
        // Fifteen callbacks and the driver's own row fill the sixteen rows, so one more is
        // refused.
        EXPECT_EQ(mpeg_a_add_notify(note, 0x200), -1);
    });
}

TEST_F(MpegA, ErrorEventsReachTheRowsAndTheResetClearsThem)
{
    run([&] {
        ASSERT_EQ(mpeg_a_init(&config), 0);
        ASSERT_EQ(mpeg_a_add_notify(note, 0x2020), 0);
        board.audio.inject_error();
        // Gives the interrupt time to be raised and handled before `seen` is read.
        sleep(sim::MILLISECOND);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0] & 0x2020, 0x2020u);
        audio_repair_debug = 2;
        EXPECT_EQ(mpeg_a_error_reset(), 0);
        EXPECT_EQ(board.audio.reg(0x1A0) & 0x100, 0x100u);
        // Nothing here called play: the reset itself starts the decoder again.
        EXPECT_EQ(mpeg_a_playing, 1u);
        EXPECT_EQ(mpeg_a_hw_read_reg(0x1A4) & 0x2020, 0u);
    });
    EXPECT_THAT(console(), testing::HasSubstr(" Audio Error [ISR=2020, DSR=0], Reset Decoder\n"));
}

TEST_F(MpegA, ClockWrittenAndReadThroughTheHandshake)
{
    run([&] {
        ASSERT_EQ(mpeg_a_init(&config), 0);
        const mpeg_a_clock value = {0x89ABCDEF, 1};
        EXPECT_EQ(mpeg_a_hw_write_stc(&value, 50, 1), 0);
        mpeg_a_clock back{};
        EXPECT_EQ(mpeg_a_hw_read_stc(&back, 50), 0);
        // `high` leaves out bit 0, so it changes once in two clock ticks and can still match after
        // the short read.
        EXPECT_EQ(back.high - value.high, 0u); // the clock moved less than two ticks
        EXPECT_EQ(mpeg_a_hw_read_reg(0x1A6) & 0x2, 0u);
        EXPECT_EQ(mpeg_a_hw_read_reg(0x1A7), 0xFFFFFFFFu);
        uint32_t word = 0;
        // All ones from mpeg_a_hw_read_reg could also be a register's value; this call reports the
        // refusal separately. Register 0x1A4 in the next check can be read but not written.
        EXPECT_EQ(mpeg_a_hw_access_reg(0x1A7, 1, &word), -1);
        EXPECT_EQ(mpeg_a_hw_write_reg(0x1A4, 0), -1);
    });
}

TEST_F(MpegA, VolumeSetsAttenuationAndTheAvSwitch)
{
    struct Case {
        int level;
        uint32_t attenuation;
        uint8_t switch_volume;
    };
    run([&] {
        // The bus and the switch are brought up first, as each volume call is also checked in the
        // switch's register 2.
        ASSERT_EQ(i2c_init(), 0);
        ASSERT_EQ(AK4702_Init(1), 0);
        ASSERT_EQ(mpeg_a_init(&config), 0);
        // Level 0 puts 63, the largest attenuation, in both bytes. At the other levels the
        // decoder's attenuation is 0, and the switch value is what differs.
        for (const Case c : {Case{0, 0x3F3F, 0}, Case{1, 0, 0}, Case{64, 0, 31}, Case{70, 0, 34}}) {
            mpeg_a_set_volume(c.level);
            EXPECT_EQ(reg(0x1B9), c.attenuation) << c.level;
            EXPECT_EQ(reg(0x1BA), 0u);
            EXPECT_EQ(board.av_switch.registers()[2], c.switch_volume) << c.level;
        }
    });
}

TEST_F(MpegA, ModesAndMute)
{
    run([&] {
        ASSERT_EQ(mpeg_a_init(&config), 0);
        EXPECT_EQ(mpeg_a_set_stream_mode(0), 0);
        EXPECT_EQ(reg(0x1AE), 0xFFBDu);
        EXPECT_EQ(reg(0x1A2), 0x810u);
        EXPECT_EQ(mpeg_a_set_stream_mode(7), -1);
        // The refused mode 7 leaves AC-3, mode 0, selected.
        EXPECT_EQ(mpeg_a_get_stream_mode(), 0u);
        mpeg_a_set_channel_mode(1);
        EXPECT_EQ(reg(0x1A1) & 0x6000, 0x2000u);
        mpeg_a_set_channel_mode(2);
        EXPECT_EQ(reg(0x1A1) & 0x6000, 0x4000u);
        mpeg_a_set_channel_mode(0);
        EXPECT_EQ(reg(0x1A1) & 0x6000, 0u);

        mpeg_a_hw_aud_mute();
        EXPECT_EQ(mpeg_a_is_muted(), 1);
        EXPECT_EQ(mpeg_a_hw_aud_play(), 0);
        EXPECT_EQ(reg(0x1A1) & 0x400, 0x400u); // play keeps the mute it found
        EXPECT_EQ(mpeg_a_hw_aud_unmute(), 0);
        EXPECT_EQ(reg(0x1A2) & 0x4000, 0u);
        EXPECT_EQ(mpeg_a_hw_aud_abort(), 0);
        mpeg_a_sync = 1;
        EXPECT_EQ(mpeg_a_hw_aud_play(), 0); // re-initialises, keeping the sync request
        EXPECT_EQ(mpeg_a_sync, 1u);
        // The stream id still belongs to AC-3. Re-initialising from the record alone would have
        // brought back its 0xE0C0.
        EXPECT_EQ(reg(0x1AE), 0xFFBDu);
    });
}

TEST_F(MpegA, BeepsAndNotes)
{
    run([&] {
        ASSERT_EQ(mpeg_a_init(&config), 0);
        EXPECT_EQ(mpeg_a_beep(50), 0);
        // Level 50 becomes 839 Hz and then the 880 Hz note, code 81 or 0x51. Added to it are
        // duration 4 in bits from 8, attenuation 1 in bits from 16 and the start bit 0x80000.
        EXPECT_EQ(reg(0x1AB), 0x00090451u);
        EXPECT_EQ(mpeg_a_hw_play_beep(1660, 4, 1, 0), -1);
        sleep(sim::SECOND);
        EXPECT_EQ(mpeg_a_hw_play_beep(1661, 40, 9, 1), 0);
        // Duration 40 and attenuation 9 are cut to their field limits, 31 and 7; 92 is the code of
        // the last note.
        EXPECT_EQ(reg(0x1AB), 0x00071F00u | 0x80000 | 92);
        EXPECT_EQ(mpeg_a_beep_note(839), 880);
        EXPECT_EQ(mpeg_a_beep_note(2000), 1661);
        uint16_t frequency = 0;
        EXPECT_EQ(mpeg_a_note_frequency('a', 1, &frequency), 0);
        EXPECT_EQ(frequency, 110);
        EXPECT_EQ(mpeg_a_note_frequency('G', 4, &frequency), 0);
        EXPECT_EQ(frequency, 1661);
        EXPECT_EQ(mpeg_a_note_frequency('x', 1, &frequency), -1);
        EXPECT_EQ(mpeg_a_note_frequency('a', 5, &frequency), -1);
    });
    // The 880 Hz beep: 0.4 s of sound.
    size_t sounding = 0;
    // Counts one channel over the first second only, which keeps the second beep, played after the
    // one-second sleep, out of the sum.
    for (size_t i = 0; i < std::min<size_t>(sound.size(), 48000 * 2); i += 2)
        sounding += sound[i] != 0;
    EXPECT_NEAR(double(sounding), 0.4 * 48000, 200);
}

TEST_F(MpegA, ClipBuffersRotateAndTheClipPlays)
{
    const std::string tone = test::read_file(std::string(MEDIA_FOLDER) + "/tone.mp2");
    run([&] {
        ASSERT_EQ(mpeg_a_init(&config), 0);
        EXPECT_EQ(mpeg_a_clip_buffers[0].address, 0xA02E8000u);
        ASSERT_EQ(mpeg_a_clip_init(), 0);
        EXPECT_EQ(reg(0x1A0) & 0x183, 0x181u);
        const auto *data = reinterpret_cast<const uint8_t *>(tone.data());
        // One byte more than a buffer: the first buffer is queued whole and the last byte waits in
        // the second. The next push passes reset 0, which keeps that byte.
        EXPECT_EQ(mpeg_a_push_clip_data(data, 0x8001, 0), 0);
        EXPECT_EQ(reg(0x1AF), 0xA02E8000u);
        EXPECT_EQ(reg(0x1B1) & 0xFFFFFF, 0x8000u);
        EXPECT_EQ(mpeg_a_push_clip_data(data + 0x8001, uint32_t(tone.size() - 0x8001), 0), 0);
        EXPECT_EQ(mpeg_a_clip_done(), 1);
        EXPECT_EQ(reg(0x1A0) & 0x80, 0u);
        // The decoder was not playing before the clip, so finishing the clip stops it again.
        EXPECT_EQ(mpeg_a_playing, 0u);

        mpeg_a_clip_abort();
        const uint32_t queued = reg(0x1AF);
        // 0x9000 bytes would fill and queue a buffer if the stop request were ignored. Reset must
        // be 0 here, because 1 would clear the request.
        EXPECT_EQ(mpeg_a_push_clip_data(data, 0x9000, 0), 0); // after an abort: nothing
        EXPECT_EQ(reg(0x1AF), queued);
    });
    // 4.8 s of tone, played whole.
    size_t sounding = 0;
    for (size_t i = 0; i < sound.size(); i += 2)
        sounding += sound[i] != 0;
    // 230400 frames expected, within 2400, or 50 ms. A lost buffer or a missing tail longer than
    // that would fail.
    EXPECT_NEAR(double(sounding), 4.8 * 48000, 0.05 * 48000);
}

} // namespace
