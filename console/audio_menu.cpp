// The console's audio menu.
#include "console/audio_menu.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "console/help.h"
#include "console/register_words.h"
#include "drv/common/util/cmd_text.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/decoder_mem_map.h"
#include "platform/chip_regs/audio.h"
#include "platform/kernel/kernel.h"
#include "ui/media/mp3_player.h"

namespace
{

// Sent through a "%s" format by its users, which then print a usage text of their own. "beep" and
// "mp3p" share it; the other commands leave their error text to menu_usage_error or print their
// own.
const char ARGUMENT_ERROR[] = "Incorrect number of arguments was specified\r\n";
constexpr int CLOCK_POLLS = 50;
// init_decoder tests this bit to find out whether the decoder was playing before it is initialized
// again.
constexpr uint32_t PLAY_BIT = 0x100; ///< of Audio Control 0
// The scanf formats spell this number out as "%63s", so the two must change together. Each buffer
// has one character more, for the terminating zero.
constexpr size_t WORD_CHARACTERS = 63;

// Text only: a command is found through WORDS, so a new one needs a row there as well as a line
// here. The commands that print the removal note are left out of this list but still run. The
// entries are padded to one width to keep the columns straight, and the closing nullptr marks the
// end, because audio_menu_help passes no count.
const char *const audio_help_table[] = {
    "clip [addr len]   - audio clip         ", "dreg              - display all regs   ",
    "help              - display help menu  ", "ini6 <id>         - set stream id      ",
    "ini7 <type>       - set stream type    ", "ini8 <mode>       - set audio mode     ",
    "inid              - display init vals  ", "init              - initialize audio   ",
    "melody1           - play melody tones  ", "melody2           - play melody tones  ",
    "mute              - audio mute         ", "pcmmix [addr len] - audio PCM mix clip ",
    "play              - audio play         ", "read <addr>       - read register      ",
    "soff              - turn sync off      ", "son               - turn sync on       ",
    "stop              - audio stop         ", "pause             - pause              ",
    "resume            - resume             ", "umut              - audio unmute       ",
    "ver               - display ucode ver  ", "writ <addr val>   - write register     ",
    "wstc <b32-1 b0>   - write STC          ", nullptr,
};

// ---- Melodies: a step is a note letter, a length in 0.1 s and an octave 1-4

constexpr size_t MELODY1_STEPS = 44;
// Three full runs of 56 steps and 50 steps of a fourth: 3 * 56 + 50 = 218. The last step, i = 217,
// has run 49 and position 6, a "b" in octave 1.
constexpr size_t MELODY2_STEPS = 218;

/// Steps from a text of three characters a step: letter, length digit, octave digit.
template <size_t N>
constexpr std::array<mpeg_a_melody_step, N> steps_from(const char (&text)[3 * N + 1])
{
    // The parameter's type fixes the text at 3 * N characters and the terminating zero, so a
    // melody with a character too many or too few does not compile. "c22" becomes {'c', 2, 2}, and
    // a blank in the letter's place makes a rest, as in " 22".
    std::array<mpeg_a_melody_step, N> steps{};
    for (size_t i = 0; i < N; ++i)
        steps[i] = {text[3 * i], uint8_t(text[3 * i + 1] - '0'), uint8_t(text[3 * i + 2] - '0')};
    return steps;
}

/// A scale that climbs through the four octaves and back, with a rest every twelfth step.
constexpr std::array<mpeg_a_melody_step, MELODY2_STEPS> climbing_scales()
{
    const char letters[] = "cdefgab";
    std::array<mpeg_a_melody_step, MELODY2_STEPS> steps{};
    // A run is 56 steps: positions 0 to 27 going up (7 letters in 4 octaves), then 27 to 0 coming
    // down, so the top and bottom notes each come twice in a row. For i = 10 the position is 10,
    // which gives letters[3] = 'f', length 1 and octave 2; for i = 28 it is 55 - 28 = 27, a 'b' of
    // length 1 in octave 4.
    for (size_t i = 0; i < MELODY2_STEPS; ++i) {
        const size_t run = i % 56;
        const size_t position = run < 28 ? run : 55 - run;
        // The rest takes the place of a note and does not shift the scale: the position still
        // moves on, so the note that falls on a twelfth step is left out. Notes last 0.1 s at even
        // i and 0.2 s at odd i.
        steps[i] = i % 12 == 11 ? mpeg_a_melody_step{' ', 2, 1}
                                : mpeg_a_melody_step{letters[position % 7], uint8_t(1 + i % 2),
                                                     uint8_t(1 + position / 7)};
    }
    return steps;
}

// The blank steps separate the phrases. The literal's 132 characters are MELODY1_STEPS times
// three, so a change to the tune must change that constant too.
std::array<mpeg_a_melody_step, MELODY1_STEPS> melody1 = steps_from<MELODY1_STEPS>(
    "c22d22e22c22c22d22e22c22e22f22g24e22f22g24g21a21g21f21e22c22g21a21g21f21e22c22"
    "c22g12c24 22c22g12c24 22e22d22c24 22g22f22e22d22c24 22");
std::array<mpeg_a_melody_step, MELODY2_STEPS> melody2 = climbing_scales();

/// Names in the application file store that "mp3p play1" and "play2" play.
const char DEMO_FILE_1[] = "demo1.mp3";
const char DEMO_FILE_2[] = "demo2.mp3";

// ---- Reading the arguments

void removal_note()
{
    kernel::printf("NOTE: This command is targetted for removal in the future\r\n");
    kernel::printf("      Notify your FAE if you require this command\r\n");
}

// The word must be in upper case, because set_keyword raises the typed text before it compares.
struct keyword {
    const char *word;
    uint32_t value;
};

/// "ini6" to "ini9": one word, in upper case, against the keywords in order, each over its own
/// length.
template <size_t N>
void set_keyword(const char *text, uint32_t &field, const keyword (&words)[N], const char *usage)
{
    // Holds a copy, since the argument text is const and the word is changed to upper case below.
    char word[WORD_CHARACTERS + 1];
    if (std::sscanf(text, "%63s", word) != 1) {
        menu_usage_error(usage);
        return;
    }
    // Only the ASCII letters a to z change, so digits stay as typed and "mp3" becomes "MP3".
    for (char *c = word; *c; ++c)
        if (*c >= 'a' && *c <= 'z')
            *c = static_cast<char>(*c - 'a' + 'A');
    // The comparison covers the keyword's length and ignores what follows: "mpeg2" becomes "MPEG2"
    // and still matches "MPEG". The first match wins, so a keyword that begins with another one
    // must stand before it in its table.
    for (const keyword &k : words) {
        if (std::strncmp(word, k.word, std::strlen(k.word)) == 0) {
            field = k.value;
            return;
        }
    }
    // Reached when no keyword matched; the field keeps its old value.
    kernel::printf("Incorrect argument was specified\r\n%s", usage);
}

void set_number(const char *text, uint32_t &field, const char *usage)
{
    // Comes before the parsing, so the note also appears when the number is missing or unreadable.
    // The number is hexadecimal with or without "0x": "ini5 10" stores 16.
    removal_note();
    unsigned long value;
    if (menu_read_numbers(text, "%lx", &value))
        field = static_cast<uint32_t>(value);
    else
        menu_usage_error(usage);
}

// The driver function is a template argument, not a captured value, so the lambdas in WORDS stay
// without captures and convert to plain function pointers. It suits driver calls that take no
// arguments and return 0 on success.
template <int (*operation)()>
void run_or_say(const char *failure)
{
    if (operation() != 0)
        kernel::printf("%s", failure);
}

// ---- The commands

void show_fields()
{
    // Shows the values held in memory, which the "ini" commands edit; the decoder's registers are
    // not read here. The casts to unsigned long match "%lx" whatever the width of long is on the
    // platform.
    const decoder_memory &map = decoder_mem_map;
    kernel::printf("(1) Segment 1 Address = 0x%08lx\r\n",
                   static_cast<unsigned long>(map.audio_segments[0]));
    kernel::printf("(2) Segment 2 Address = 0x%08lx\r\n",
                   static_cast<unsigned long>(map.audio_segments[1]));
    kernel::printf("(3) Segment 3 Address = 0x%08lx\r\n",
                   static_cast<unsigned long>(map.audio_segments[2]));
    kernel::printf("(4) Segment 1 offsets = 0x%08lx\r\n",
                   static_cast<unsigned long>(map.segment1_offsets));
    kernel::printf("(5) Rate buffer size  = 0x%08lx\r\n",
                   static_cast<unsigned long>(map.rate_buffer_size));
    // A value outside each list prints no line for its item.
    if (map.stream_id == 0xE0C0 || map.stream_id == 0xFFBD)
        kernel::printf("(6) Stream ID         = %s\r\n", map.stream_id == 0xE0C0 ? "MPEG" : "AC3");
    static const char *const TYPES[] = {"MPEG", "PES", "ES"};
    // The test also keeps the index inside TYPES, whose order must follow the values in
    // STREAM_TYPES.
    if (map.stream_type < 3)
        kernel::printf("(7) Stream type       = %s\r\n", TYPES[map.stream_type]);
    const char *mode = map.audio_mode == 1   ? "AC3"
                       : map.audio_mode == 4 ? "MPEG"
                       : map.audio_mode == 5 ? "PCM"
                                             : nullptr;
    if (mode)
        kernel::printf("(8) Audio Mode        = %s\r\n", mode);
    if (map.clip_mode < 2)
        kernel::printf("(9) Clip Mode         = %s\r\n", map.clip_mode ? "ON" : "OFF");
}

void init_decoder()
{
    // Read before the initialization, so that the answer describes the decoder as the user left
    // it.
    const bool playing = mpeg_a_hw_read_reg(AUD_REG_CONTROL0) & PLAY_BIT;
    // The "ini" commands only change fields of decoder_mem_map; this call is where the edited map
    // is handed to the decoder, so "init" has to follow them.
    if (mpeg_a_hw_aud_init(&decoder_mem_map, 1) != 0)
        kernel::printf("mpeg_a_hw_aud_init() failed\r\n");
    // Playback is started again only if it was running before; a stopped decoder stays stopped
    // after "init".
    if (playing && mpeg_a_hw_aud_play() != 0)
        kernel::printf("mpeg_a_hw_aud_play() failed\r\n");
}

// Taking the array by reference as a template argument keeps its length in the type, so
// melody.size() is right for either tune, and each instance fits the action type in WORDS without
// a capture.
template <auto &melody>
void play_melody()
{
    if (mpeg_a_play_melody(melody.data(), melody.size(), 1, 0, 0, 0) != 0)
        kernel::printf("mpeg_a_play_melody() failed\r\n");
}

void read_register(const char *text)
{
    // The lambda fixes the middle argument at 1, which leaves the (number, value) form that
    // menu_read_register calls. write_register needs no such wrapper, as mpeg_a_hw_write_reg is
    // passed directly.
    menu_read_register(
        text,
        [](uint32_t number, uint32_t *value) { return mpeg_a_hw_access_reg(number, 1, value); },
        "Usage: a read <addr>  ie. a read 0x1A0\r\n");
}

void write_register(const char *text)
{
    menu_write_register(text, mpeg_a_hw_write_reg,
                        "Usage: a writ <addr value>  ie. a writ 0x1A0 0x00000446\r\n");
}

void write_stc(const char *text)
{
    // The clock has 33 bits, one more than a uint32_t holds, so it is typed and passed as the
    // upper 32 bits and bit 0. The usage example, 0x0308A5B1 and 1, stands for 0x0308A5B1 * 2 + 1
    // = 0x06114B63.
    unsigned long high, bit0;
    if (!menu_read_numbers(text, "%lx %lx", &high, &bit0)) {
        menu_usage_error("Usage: a wstc <bits 32-1 bit 0>  ie. a wstc 0x0308A5B1 1\r\n");
        return;
    }
    const mpeg_a_clock stc{static_cast<uint32_t>(high), static_cast<uint32_t>(bit0)};
    if (mpeg_a_hw_write_stc(&stc, CLOCK_POLLS, 0) != 0)
        kernel::printf("mpeg_a_hw_write_stc() failed\r\n");
}

void show_versions()
{
    const struct {
        uint32_t type;
        const char *name;
    } types[] = {{4, "Standard"}, {1, "DVD"}, {3, "MP3"}};
    // Each type is asked for separately, and a failed query prints its own line without ending the
    // list.
    for (const auto &t : types) {
        uint32_t version = 0;
        if (mpeg_a_get_microcode_version(t.type, &version) == 0)
            kernel::printf("%s Audio microcode version: 0x%04lx\r\n", t.name,
                           static_cast<unsigned long>(version));
        else
            kernel::printf("%s Audio microcode version: Not available\r\n", t.name);
    }
}

void beep(const char *text)
{
    removal_note();
    long frequency;
    unsigned long duration, attenuation;
    // The formats differ: the frequency is decimal, the duration and attenuation are hexadecimal,
    // so "beep 1661 10 7" asks for a duration of 16 steps.
    if (!menu_read_numbers(text, "%ld %lx %lx", &frequency, &duration, &attenuation)) {
        kernel::printf("%s", ARGUMENT_ERROR);
        kernel::printf("Usage: a beep <frequency duration attenuation>  ");
        kernel::printf("ie. a beep 1661 0x1F 7\r\n");
        kernel::printf("Frequencies Available: \r\n");
        // Zero and null beforehand, so the loop prints nothing if the driver call leaves them
        // unset.
        uint16_t count = 0;
        const uint16_t *table = nullptr;
        mpeg_a_get_beep_frequencies(&count, &table);
        for (uint16_t i = 0; i < count; ++i) {
            kernel::printf(" %4d ", int(table[i]));
            // Breaks the line after every sixth frequency, at i = 5, 11, 17 and so on.
            if (i % 6 == 5)
                kernel::printf("\r\n");
        }
        kernel::printf("Duration    = 0 to 0x1F in 0.1s increments\r\n");
        kernel::printf("Attenuation = 0 to 7  (7 is lowest volume)\r\n");
        return;
    }
    // The casts pass on the low 16 bits of the frequency and the low 8 bits of the others; 0x1F
    // and 7, the upper ends of the printed ranges, go through unchanged.
    if (mpeg_a_hw_play_beep(static_cast<uint16_t>(frequency), static_cast<uint8_t>(duration),
                            static_cast<uint8_t>(attenuation), 1) != 0)
        kernel::printf("mpeg_a_hw_play_beep() failed\r\n");
}

void show_clocks()
{
    removal_note();
    kernel::printf("      Use 'a dreg' instead to read the STC and PTS\r\n");
    // One variable serves both reads. Its values are printed only after a read that returned 0, so
    // a failed PTS read cannot show the STC again under the PTS label.
    mpeg_a_clock clock{};
    if (mpeg_a_hw_read_stc(&clock, CLOCK_POLLS) == 0) {
        kernel::printf("  STC bits 32_1 = 0x%08lx\r\n", static_cast<unsigned long>(clock.high));
        kernel::printf("  STC bit 0     = 0x%1lx\r\n", static_cast<unsigned long>(clock.bit0));
    } else {
        kernel::printf("mpeg_a_hw_read_stc() failed\r\n");
    }
    if (mpeg_a_hw_read_pts(&clock, CLOCK_POLLS) == 0) {
        kernel::printf("  PTS bits 32_1 = 0x%08lx\r\n", static_cast<unsigned long>(clock.high));
        kernel::printf("  PTS bit 0     = 0x%1lx\r\n", static_cast<unsigned long>(clock.bit0));
    } else {
        kernel::printf("mpeg_a_hw_read_pts() failed\r\n");
    }
}

void set_channel_mode(const char *text)
{
    unsigned long mode;
    if (menu_read_numbers(text, "%lx", &mode))
        mpeg_a_set_channel_mode(static_cast<uint8_t>(mode));
    else
        menu_usage_error("Usage: a smode <audiomode 0(all), 1(LCH), 2(RCH)>\r\n");
}

void set_repair_debug(const char *text)
{
    unsigned long level;
    if (!menu_read_numbers(text, "%lx", &level)) {
        kernel::printf(" Incorrect number of arguments\n");
        return;
    }
    // The level is read as hexadecimal but shown in decimal: "debug 10" prints 16.
    audio_repair_debug = static_cast<int32_t>(level);
    kernel::printf(" audio repair debug = %ld \n", static_cast<long>(audio_repair_debug));
}

/// The text from `offset` on, or its end when it is shorter.
const char *from(const char *text, size_t offset)
{
    // The limit keeps the pointer inside the string. For "mp3p" alone it gives the empty end of
    // the text, which matches no sub-command and leads to the usage message.
    return text + std::min(offset, std::strlen(text));
}

/// "mp3p": the sub-command stands from the fifth character of the argument text, its blank
/// included; the results of the player's calls are not printed.
void mp3_player_test(const char *argument)
{
    // The order of the tests matters, because each compares only the start of the text: " play1"
    // and " play2" must come before " play", and " init" before " i", or the shorter one would
    // take them.
    const char *sub = from(argument, 4);
    char word[WORD_CHARACTERS + 1];
    if (starts_with(sub, " init")) {
        drv_mp3_init();
    } else if (starts_with(sub, " fina")) {
        drv_mp3_term();
    } else if (starts_with(sub, " play1")) {
        drv_mp3_play(DEMO_FILE_1);
    } else if (starts_with(sub, " play2")) {
        drv_mp3_play(DEMO_FILE_2);
    } else if (starts_with(sub, " play")) {
        // Offset 9 is the length of "mp3p play", so the file name is read from behind it; the scan
        // skips the blank and stops at the next one. With no name it does not return 1 and the
        // error is printed.
        if (std::sscanf(from(argument, 9), "%63s", word) == 1)
            drv_mp3_play(word);
        else
            kernel::printf("wrong file name\r\n");
    } else if (starts_with(sub, " stop")) {
        drv_mp3_stop();
    } else if (starts_with(sub, " pause")) {
        drv_mp3_pause();
    } else if (starts_with(sub, " resume")) {
        drv_mp3_resume();
    } else if (starts_with(sub, " jump")) {
        int seconds;
        // "mp3p jump" is also nine characters long. The scan takes a sign, so a negative number of
        // seconds reaches the player too.
        if (std::sscanf(from(argument, 9), "%d", &seconds) == 1)
            drv_mp3_seek(static_cast<int16_t>(seconds), 1);
        else
            kernel::printf("wrong param\r\n");
    } else if (starts_with(sub, " repa")) {
        drv_mp3_set_repeat_a();
    } else if (starts_with(sub, " repb")) {
        drv_mp3_set_repeat_b();
    } else if (starts_with(sub, " repn")) {
        drv_mp3_clear_repeat_ab();
    } else if (starts_with(sub, " repone")) {
        // Offset 11 is the length of "mp3p repone". Here "on" and "off" must be in lower case, and
        // another word changes nothing.
        if (std::sscanf(from(argument, 11), "%63s", word) != 1)
            kernel::printf("wrong parameter\r\n");
        else if (starts_with(word, "on"))
            drv_mp3_set_repeat_one(1);
        else if (starts_with(word, "off"))
            drv_mp3_set_repeat_one(0);
    } else if (starts_with(sub, " i")) {
        drv_mp3_show_info();
    } else {
        kernel::printf("%s", ARGUMENT_ERROR);
        kernel::printf(
            "Usage: a mp3p [ init | fina | play file_name | stop | pause | resume | jump "
            "offset(second) | repa | repb | repn | repone [on|off] | i ]\r\n");
    }
}

// show_fields compares against the same two numbers as literals, so a new stream ID must be added
// there too.
const keyword STREAM_IDS[] = {{"MPEG", 0xE0C0}, {"AC3", 0xFFBD}};
// The values are also indexes into TYPES in show_fields.
const keyword STREAM_TYPES[] = {{"MPEG", 0}, {"PES", 1}, {"ES", 2}};
const keyword AUDIO_MODES[] = {{"AC3", 1}, {"MPEG", 4}, {"PCM", 5}, {"MP3", 3}};
const keyword CLIP_MODES[] = {{"OFF", 0}, {"ON", 1}};

// One console command: the text to match and the function to run.
struct audio_word {
    const char *word;
    /// Gets the text after the word; "mp3p" gets the whole argument text.
    void (*action)(const char *rest);
};

// Returns a reference, so that set_keyword and set_number write into the global map itself.
decoder_memory &map()
{
    return decoder_mem_map;
}

// audio_debug_menu takes the first row whose word begins the argument. No word here begins
// another, so the order is free at present; a new word that starts with an existing one, such as
// one beginning with "play", must stand above it.
const audio_word WORDS[] = {
    {"clip", [](const char *) {}},
    {"dreg", [](const char *) { audio_dump_regs(); }},
    {"help", [](const char *) { audio_menu_help(); }},
    {"inid", [](const char *) { show_fields(); }},
    {"init", [](const char *) { init_decoder(); }},
    {"ini6",
     [](const char *text) {
         set_keyword(text, map().stream_id, STREAM_IDS,
                     "Usage: a ini6 <MPEG | AC3>  ie. a ini6 MPEG\r\n");
     }},
    {"ini7",
     [](const char *text) {
         set_keyword(text, map().stream_type, STREAM_TYPES,
                     "Usage: a ini7 <MPEG | PES | ES>  ie. a ini7 MPEG\r\n");
     }},
    {"ini8",
     [](const char *text) {
         set_keyword(text, map().audio_mode, AUDIO_MODES,
                     "Usage: a ini8 <AC3 | MPEG | PCM | MP3>  ie. a ini8 MPEG\r\n");
     }},
    {"melody1", [](const char *) { play_melody<melody1>(); }},
    {"melody2", [](const char *) { play_melody<melody2>(); }},
    {"mute",
     [](const char *) { run_or_say<mpeg_a_hw_aud_mute>("mpeg_a_hw_aud_mute() failed\r\n"); }},
    {"play",
     [](const char *) { run_or_say<mpeg_a_hw_aud_play>("mpeg_a_hw_aud_play() failed\r\n"); }},
    {"read", read_register},
    {"soff", [](const char *) { mpeg_a_sync_off(); }},
    {"son", [](const char *) { mpeg_a_sync_on(); }},
    {"stop",
     [](const char *) { run_or_say<mpeg_a_hw_aud_stop>("mpeg_a_hw_aud_stop() failed\r\n"); }},
    {"pause",
     [](const char *) { run_or_say<mpeg_a_hw_aud_pause>("mpeg_a_hw_aud_pause() failed\r\n"); }},
    {"resume",
     [](const char *) { run_or_say<mpeg_a_hw_aud_resume>("mpeg_a_hw_aud_resume() failed\r\n"); }},
    {"umut",
     [](const char *) { run_or_say<mpeg_a_hw_aud_unmute>("mpeg_a_hw_aud_unmute() failed\r\n"); }},
    {"ver", [](const char *) { show_versions(); }},
    {"writ", write_register},
    {"wstc", write_stc},
    {"abor",
     [](const char *) {
         // Only the commands on their way out print this note, and it comes before the call, so it
         // shows whatever the result.
         removal_note();
         run_or_say<mpeg_a_hw_aud_abort>("mpeg_a_hw_aud_abort() failed\r\n");
     }},
    {"beep", beep},
    {"ini1",
     [](const char *text) {
         set_number(text, map().audio_segments[0],
                    "Usage: a ini1 <Segment 1 addr>  ie. a ini1 0xA0800000\r\n");
     }},
    {"ini2",
     [](const char *text) {
         set_number(text, map().audio_segments[1],
                    "Usage: a ini2 <Segment 2 addr>  ie. a ini2 0xA0812000\r\n");
     }},
    {"ini3",
     [](const char *text) {
         set_number(text, map().audio_segments[2],
                    "Usage: a ini3 <Segment 3 addr>  ie. a ini3 0xA0812800\r\n");
     }},
    {"ini4",
     [](const char *text) {
         set_number(text, map().segment1_offsets,
                    "Usage: a ini4 <Segment 1 Offsets>  ie. a ini4 0x0007000E\r\n");
     }},
    {"ini5",
     [](const char *text) {
         set_number(text, map().rate_buffer_size,
                    "Usage: a ini5 <Rate Buffer Size>  ie. a ini5 0x0F\r\n");
     }},
    {"ini9",
     [](const char *text) {
         removal_note();
         set_keyword(text, map().clip_mode, CLIP_MODES,
                     "Usage: a ini9 <ON | OFF>  ie. a ini9 OFF\r\n");
     }},
    {"rtim", [](const char *) { show_clocks(); }},
    {"smode", set_channel_mode},
    {"repair", [](const char *) { mpeg_a_error_reset(); }},
    {"debug", set_repair_debug},
    {"mp3p", nullptr},
};

} // namespace

void audio_menu_help()
{
    // The table's address is enough, since its nullptr ends it.
    dbg_print_menu_help("-Audio Menu----------------------------", audio_help_table, "\r\n",
                        "\r\n");
}

void audio_dump_regs()
{
    // The rows are split in three so that the clock registers, 0x1A7 and 0x1AA, print at their
    // places in the numbering; each takes two values and goes through print_clock. The line ends
    // sit in the formats, which alternate between trailing blanks and a line break to give two
    // columns. Each format must hold exactly one "%lx" conversion, as print passes one value.
    const struct {
        uint32_t number;
        const char *format;
    } before_stc[] =
        {
            {0x1A0, "Audio Control 0(0x1A0) = 0x%08lx    "},
            {0x1A1, "Audio Control 1(0x1A1) = 0x%08lx\r\n"},
            {0x1A2, "Audio Control 2(0x1A2) = 0x%08lx    "},
            {0x1A4, "Interrupt Stat (0x1A4) = 0x%08lx\r\n"},
            {0x1A5, "Interrupt Mask (0x1A5) = 0x%08lx    "},
            {0x1A6, "Decoder Status (0x1A6) = 0x%08lx\r\n"},
        },
      before_pts[] =
          {
              {0x1A8, "Channel Status (0x1A8) = 0x%08lx    "},
              {0x1A9, "Queued Addr 2  (0x1A9) = 0x%08lx\r\n"},
          },
      after_pts[] = {
          {0x1AB, "Tone Gen Cntrl (0x1AB) = 0x%08lx    "},
          {0x1AC, "Queued Len 2   (0x1AC) = 0x%08lx\r\n"},
          {0x1AD, "Ancillary Data (0x1AD) = 0x%08lx    "},
          {0x1AE, "Stream ID      (0x1AE) = 0x%08lx\r\n"},
          {0x1AF, "Queued Address (0x1AF) = 0x%08lx    "},
          {0x1B0, "DSP Status     (0x1B0) = 0x%08lx\r\n"},
          {0x1B1, "Queued Length  (0x1B1) = 0x%08lx    "},
          {0x1B2, "DSP Control    (0x1B2) = 0x%08lx\r\n"},
          {0x1B3, "Working Len 2  (0x1B3) = 0x%08lx    "},
          {0x1B4, "Inst Data      (0x1B4) = 0x%08lx\r\n"},
          {0x1B5, "Working Address(0x1B5) = 0x%08lx    "},
          {0x1B6, "Segment 1 Base (0x1B6) = 0x%08lx\r\n"},
          {0x1B7, "Segment 2 Base (0x1B7) = 0x%08lx    "},
          {0x1B8, "RB Fullness    (0x1B8) = 0x%08lx\r\n"},
          {0x1B9, "Attenuation Fr (0x1B9) = 0x%08lx    "},
          {0x1BA, "Attenuation Re (0x1BA) = 0x%08lx\r\n"},
          {0x1BB, "Attenuation Ce (0x1BB) = 0x%08lx    "},
          {0x1BC, "Segment 3 Base (0x1BC) = 0x%08lx\r\n"},
          {0x1BD, "Offset Address (0x1BD) = 0x%08lx    "},
          {0x1BE, "Working Length (0x1BE) = 0x%08lx\r\n"},
          {0x1BF, "Working Addr 2 (0x1BF) = 0x%08lx    "},
      };
    // A generic lambda, because the three tables have different lengths (6, 2 and 21 rows) and so
    // are different types.
    const auto print = [](const auto &rows) {
        for (const auto &row : rows)
            kernel::printf(row.format, static_cast<unsigned long>(mpeg_a_hw_read_reg(row.number)));
    };
    const auto print_clock = [](int (*read)(mpeg_a_clock *, int), const char *high,
                                const char *bit0) {
        mpeg_a_clock clock{};
        // A failed read leaves out both the upper bits and bit 0. Together they fill one whole
        // line, so the columns after it stay aligned.
        if (read(&clock, CLOCK_POLLS) != 0)
            return;
        kernel::printf(high, static_cast<unsigned long>(clock.high));
        kernel::printf(bit0, static_cast<unsigned long>(clock.bit0));
    };
    print(before_stc);
    print_clock(mpeg_a_hw_read_stc, "STC bits 32_1  (0x1A7) = 0x%08lx    ",
                "STC bit 0      (0x1A7) = 0x%1lx \r\n");
    print(before_pts);
    print_clock(mpeg_a_hw_read_pts, "PTS bits 32_1  (0x1AA) = 0x%08lx    ",
                "PTS bit 0      (0x1AA) = 0x%1lx \r\n");
    print(after_pts);
    // The last table has an odd number of rows, 21, so its final row stands in the left column
    // without a line break; this one ends it.
    kernel::printf("\r\n");
}

int audio_debug_menu(const char *argument)
{
    // The match is case-sensitive and starts at the first character, so a leading blank or an
    // empty argument finds no row. Text right behind the word does not prevent a match: "umute"
    // runs "umut".
    for (const audio_word &row : WORDS) {
        const size_t length = std::strlen(row.word);
        if (std::strncmp(argument, row.word, length) != 0)
            continue;
        // A row without an action stands for "mp3p", whose parser counts its offsets from the
        // start of the whole argument. Any other row given a null action would end up in the MP3
        // player's parser as well.
        if (row.action)
            row.action(argument + length);
        else
            mp3_player_test(argument);
        return 0;
    }
    kernel::printf("Unknown audio command\r\n");
    kernel::printf("Type 'a help' for command options and format\r\n");
    // The result is 0 for an unknown command too, so the caller cannot tell it from one that ran;
    // the message is the only sign.
    return 0;
}
