// Tests of the console's audio menu, against the audio decoder model.
#include "console/audio_menu.h"

#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_a/testing/mpeg_a_testing.h"
#include "drv/minta/mpeg_v/decoder_mem_map.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "platform/core/format.h"
#include "tests/support/machine.h"

namespace
{

using testing::HasSubstr;

// The cases compare the whole output, so these lines must match to the last blank and CR LF. In
// the tests below, ini1, ini9, beep and rtim print the note ahead of their own output.
const std::string AUDIO_NOTE = "NOTE: This command is targetted for removal in the future\r\n"
                               "      Notify your FAE if you require this command\r\n";
const std::string AUDIO_ARGUMENTS = "Incorrect number of arguments was specified\r\n";
const std::string AUDIO_UNKNOWN = "Unknown audio command\r\nType 'a help' for command options and "
                                  "format\r\n";
const std::string U6 = "Usage: a ini6 <MPEG | AC3>  ie. a ini6 MPEG\r\n";
const std::string UM = "Usage: a mp3p [ init | fina | play file_name | stop | pause | resume | "
                       "jump offset(second) | repa | repb | repn | repone [on|off] | i ]\r\n";

// Runs menu commands against the decoder model. The tests judge them by three things: the console
// text, the registers or driver variables they leave, and the samples the model played. Each test
// body has to go through start(), since the commands work on the decoder record set up there.
class AudioMenu : public test::MachineTest
{
protected:
    AudioMenu()
    {
        // `first` is the frame position of the block, and a frame is two samples. The resize puts
        // the block at its own place: a gap before it becomes zeros, and samples held beyond it
        // are dropped. With 90 frames held and a block at 100, the vector grows from 180 to 200
        // samples, the last 20 of them zero.
        board.audio.set_output([this](uint64_t first, const int16_t *samples, size_t frames) {
            sound.resize(size_t(first) * 2);
            sound.insert(sound.end(), samples, samples + frames * 2);
        });
    }

    void start(const std::function<void()> &body)
    {
        // A failed ASSERT leaves just this lambda, so the body is skipped when the decoder does
        // not initialise. The console is emptied last, which keeps the start-up output away from
        // the body.
        run([&] {
            decoder_mem_map = mpeg_a_start_up_record(mpeg_v_start_up_record());
            ASSERT_EQ(mpeg_a_init(&decoder_mem_map), 0);
            take_console();
            body();
        });
    }

    std::string menu(const std::string &text)
    {
        // Discards what was printed since the last read, so the returned text belongs to this one
        // command.
        take_console();
        EXPECT_EQ(audio_debug_menu(text.c_str()), 0) << text;
        return take_console();
    }

    // Reads the model directly, so an expected value does not depend on the menu's own "read".
    uint32_t reg(uint32_t number) { return board.audio.reg(number); }

    /// Everything the decoder played, 48 kHz stereo.
    std::vector<int16_t> sound;
};

TEST_F(AudioMenu, WordsArgumentsAndTheirErrors)
{
    // The rows run in order on one decoder and their settings add up. A row that is refused must
    // leave the value set by an earlier one, which the checks after the loop rely on.
    const struct {
        const char *text;
        std::string output;
    } cases[] = {
        {"", AUDIO_UNKNOWN},
        {"pcmmix a0000000 10", AUDIO_UNKNOWN},
        {"Stop", AUDIO_UNKNOWN},
        {"clip a0000000 10", ""},
        {"ini6 ac3", ""},
        {"ini6 mp3", "Incorrect argument was specified\r\n" + U6},
        {"ini6", AUDIO_ARGUMENTS + U6},
        {"ini7 es", ""},
        {"ini9 on", AUDIO_NOTE},
        {"ini1", AUDIO_NOTE + AUDIO_ARGUMENTS +
                     "Usage: a ini1 <Segment 1 addr>  ie. a ini1 0xA0800000\r\n"},
        {"read 1a3", "Register read for 0x000001a3 failed\r\n"},
        {"read", AUDIO_ARGUMENTS + "Usage: a read <addr>  ie. a read 0x1A0\r\n"},
        {"writ 1a0",
         AUDIO_ARGUMENTS + "Usage: a writ <addr value>  ie. a writ 0x1A0 0x00000446\r\n"},
        {"wstc", AUDIO_ARGUMENTS + "Usage: a wstc <bits 32-1 bit 0>  ie. a wstc 0x0308A5B1 1\r\n"},
        {"smode", AUDIO_ARGUMENTS + "Usage: a smode <audiomode 0(all), 1(LCH), 2(RCH)>\r\n"},
        {"smode 1", ""},
        {"debug 10", " audio repair debug = 16 \n"},
        {"debug", " Incorrect number of arguments\n"},
        {"beep 1000 5 3", AUDIO_NOTE + "mpeg_a_hw_play_beep() failed\r\n"},
        {"mp3p jump", "wrong param\r\n"},
        {"mp3p play", "wrong file name\r\n"},
        {"mp3p repone", "wrong parameter\r\n"},
        {"mp3p repone maybe", ""},
        {"mp3p  init", AUDIO_ARGUMENTS + UM},
        {"mp3p", AUDIO_ARGUMENTS + UM},
        {"mp3p stop", ""},
    };
    start([&] {
        for (const auto &c : cases)
            EXPECT_EQ(menu(c.text), c.output) << c.text;
        // Set by "ini6 ac3"; the refused "ini6 mp3" and the bare "ini6" after it must not change
        // it. The next two values come from "ini7 es" and "ini9 on".
        EXPECT_EQ(decoder_mem_map.stream_id, 0xFFBDu);
        EXPECT_EQ(decoder_mem_map.stream_type, 2u);
        EXPECT_EQ(decoder_mem_map.clip_mode, 1u);
        // The argument is hexadecimal, so "debug 10" stores 0x10 = 16. The later "debug" without a
        // number leaves it alone.
        EXPECT_EQ(audio_repair_debug, 16);
        EXPECT_EQ(mpeg_a_get_channel_mode(), 1);
        EXPECT_EQ(menu("read 0x1A0"),
                  sim::format("Read 0x%08x from register 0x000001a0\r\n", reg(0x1A0)));
        // Address and value are taken as hexadecimal without the 0x prefix too.
        EXPECT_EQ(menu("writ 1b9 00100010"), "Written 0x00100010 to register 0x000001b9\r\n");
        EXPECT_EQ(reg(0x1B9), 0x00100010u);
    });
}

TEST_F(AudioMenu, ParametersShownSetAndTakenByInit)
{
    start([&] {
        const std::string start_up = "(1) Segment 1 Address = 0xa02af800\r\n"
                                     "(2) Segment 2 Address = 0xa02d7800\r\n"
                                     "(3) Segment 3 Address = 0xa02d8000\r\n"
                                     "(4) Segment 1 offsets = 0x00080010\r\n"
                                     "(5) Rate buffer size  = 0x0000000f\r\n";
        EXPECT_EQ(menu("inid"), start_up + "(6) Stream ID         = MPEG\r\n"
                                           "(7) Stream type       = PES\r\n"
                                           "(8) Audio Mode        = MPEG\r\n"
                                           "(9) Clip Mode         = OFF\r\n");
        // MP3 is a mode without a line of its own.
        menu("ini8 mp3");
        EXPECT_EQ(decoder_mem_map.audio_mode, 3u);
        EXPECT_EQ(menu("inid"), start_up + "(6) Stream ID         = MPEG\r\n"
                                           "(7) Stream type       = PES\r\n"
                                           "(9) Clip Mode         = OFF\r\n");
        // Back to the start-up mode, so that the segment address alone decides how the following
        // inits end.
        menu("ini8 mpeg");

        // A segment the decoder cannot take: the driver's line, then the menu's.
        EXPECT_EQ(menu("ini1 1"), AUDIO_NOTE);
        // ini1 accepted the address without complaint; it is init that hands it to the driver and
        // reports the refusal.
        const std::string refused = menu("init");
        EXPECT_THAT(refused, HasSubstr(" audio init error "));
        EXPECT_THAT(refused, testing::EndsWith("\nmpeg_a_hw_aud_init() failed\r\n"));
        // The start-up address again, as in line (1) above; init has to succeed with it after the
        // failure.
        EXPECT_EQ(menu("ini1 a02af800"), AUDIO_NOTE);
        EXPECT_EQ(menu("play"), "");
        EXPECT_EQ(menu("init"), "");
        EXPECT_NE(reg(0x1A0) & 0x100, 0u); // playing again
        EXPECT_EQ(reg(0x1B6) != 0, true);
    });
}

TEST_F(AudioMenu, RegistersAndClocks)
{
    start([&] {
        menu("wstc 12345678 1");
        const uint32_t control0 = reg(0x1A0); // the clock reads change its handshake bits
        const std::string dump = menu("dreg");
        EXPECT_THAT(dump, testing::StartsWith(sim::format("Audio Control 0(0x1A0) = 0x%08x    "
                                                          "Audio Control 1(0x1A1) = 0x%08x\r\n",
                                                          control0, reg(0x1A1))));
        // The register whose read fails in the first test has no place in the dump.
        EXPECT_THAT(dump, testing::Not(HasSubstr("(0x1A3)")));
        // Only the upper half of the written 0x12345678 is compared, because the clock runs on
        // between the write and the read.
        EXPECT_THAT(dump, HasSubstr("STC bits 32_1  (0x1A7) = 0x1234"));
        for (uint32_t number : {0x1A2u, 0x1A6u, 0x1AEu, 0x1B6u, 0x1BCu})
            EXPECT_THAT(dump, HasSubstr(sim::format("(0x%03X) = 0x%08x", number, reg(number))))
                << number;
        // The last register stands alone on its line, yet keeps the blanks that separate two
        // columns.
        EXPECT_THAT(dump, testing::EndsWith(
                              sim::format("Working Addr 2 (0x1BF) = 0x%08x    \r\n", reg(0x1BF))));
        EXPECT_THAT(menu("rtim"),
                    testing::StartsWith(AUDIO_NOTE + "      Use 'a dreg' instead to read "
                                                     "the STC and PTS\r\n"
                                                     "  STC bits 32_1 = 0x1234"));
        const std::string versions = menu("ver");
        // The pattern has to match the entire text: three lines in this order, with the version
        // strings left open.
        EXPECT_THAT(versions, testing::MatchesRegex("Standard Audio microcode version: .*\r\n"
                                                    "DVD Audio microcode version: .*\r\n"
                                                    "MP3 Audio microcode version: .*\r\n"));
    });
}

TEST_F(AudioMenu, BeepUsageAndTone)
{
    start([&] {
        const std::string usage = menu("beep");
        EXPECT_THAT(usage, testing::StartsWith(AUDIO_NOTE + AUDIO_ARGUMENTS +
                                               "Usage: a beep <frequency duration attenuation>  "
                                               "ie. a beep 1661 0x1F 7\r\nFrequencies Available: "
                                               "\r\n  110 "));
        EXPECT_THAT(usage, HasSubstr(" 1661 \r\nDuration    = 0 to 0x1F in 0.1s increments\r\n"
                                     "Attenuation = 0 to 7  (7 is lowest volume)\r\n"));
        // Two lines of note, one each for the argument error, the usage and the frequency heading,
        // eight rows of frequencies, then duration and attenuation: 15.
        EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 2 + 1 + 1 + 1 + 8 + 2);
        // Anything played before the beep would count as part of the tone.
        sound.clear();
        EXPECT_EQ(menu("beep 440 5 3"), AUDIO_NOTE);
        // The command returns once the tone is queued. The second of machine time lets its 0.5 s
        // play to the end before the samples are counted.
        sleep(sim::SECOND);
    });
    // 0.5 s of sound, at 440 Hz: upward zero crossings of the left channel.
    size_t sounding = 0, crossings = 0;
    bool below = false;
    // Samples alternate left and right, so a step of two stays on the left channel.
    for (size_t i = 0; i < sound.size(); i += 2) {
        // Skips the silence around the tone. A zero inside the tone leaves `below` as it was, so
        // -5, 0, 7 still counts as one crossing, at the 7.
        if (sound[i] == 0)
            continue;
        ++sounding;
        if (below && sound[i] > 0)
            ++crossings;
        below = sound[i] < 0;
    }
    // 24000 frames are expected; the margin of 200 covers, among others, the zero samples skipped
    // within the tone.
    EXPECT_NEAR(double(sounding), 0.5 * 48000, 200);
    // Dividing by the measured length gives Hz. Over 0.5 s, 440 Hz makes 220 crossings and one
    // crossing weighs 2 Hz, so the 1 % margin allows about two either way.
    EXPECT_NEAR(crossings / (double(sounding) / 48000), 440, 4.4);
}

TEST_F(AudioMenu, Help)
{
    start([&] {
        const std::string help = menu("help");
        // The title is 11 characters, so 67 dashes make it as wide as the closing rule of 78.
        EXPECT_THAT(help, testing::StartsWith("-Audio Menu" + std::string(67, '-') + "\r\n" +
                                              "clip [addr len]   - audio clip         |"
                                              "dreg              - display all regs   \r\n"));
        EXPECT_THAT(help, testing::EndsWith("|\r\n" + std::string(78, '-') + "\r\n"));
        // The title and the closing rule take two of these, which leaves 12 rows of commands.
        EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 14);
    });
}

} // namespace
