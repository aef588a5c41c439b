// Tests of what stbsim reads and writes: options, channel files, scripts, keystrokes and sound.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sim/host.h"
#include "sim/keyboard.h"
#include "sim/network.h"
#include "sim/options.h"
#include "sim/screen.h"
#include "sim/script.h"
#include "sim/sound.h"
#include "sim/usb_pc.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "tests/support/scratch.h"

using namespace sim;
using testing::HasSubstr;
using testing::ThrowsMessage;

namespace
{

// Fixture for tests that read files. file_with() writes to the same name each time, so a second
// call replaces the first text, and error messages that quote the file begin with "input:".
struct RunnerInput : testing::Test {
    std::filesystem::path file_with(std::string_view text)
    {
        test::write_file(folder.path() / "input", text);
        return folder.path() / "input";
    }

    TempDir folder;
};

TEST_F(RunnerInput, OptionsAreChecked)
{
    // 1.5 seconds come out as 1500 milliseconds, and the year is counted from 2000, so 2008 is 8.
    // The date is a real leap day; its twin of 2007 is in the list of mistakes below.
    const Options options = parse_options(
        std::array{"--run-for", "1.5", "--date", "2008-02-29T23:59", "--script", "s"});
    EXPECT_EQ(options.run_for, 1500 * MILLISECOND);
    EXPECT_EQ(options.date, (FrontPanel::DateTime{8, 2, 29, 23, 59}));
    EXPECT_TRUE(options.virtual_time);

    // One mistake each: an unknown option, a missing value, a negative time, a word that number
    // parsers accept, text after a number, a port one above the 16-bit range and a day that 2007
    // did not have.
    const std::vector<const char *> bad[] = {{"--bogus"},
                                             {"--state"},
                                             {"--run-for", "-1"},
                                             {"--run-for", "nan"},
                                             {"--run-for", "3x"},
                                             {"--console-port", "65536"},
                                             {"--date", "2007-02-29T00:00"}};
    for (const auto &arguments : bad)
        EXPECT_THROW(parse_options(arguments), std::runtime_error) << arguments.back();
}

TEST_F(RunnerInput, DoorOptionsAreChecked)
{
    const Options options =
        parse_options(std::array{"--live-token", "Ab-1_z", "--console-login-delay-cap", "0.25"});
    EXPECT_EQ(options.live_token, "Ab-1_z");
    EXPECT_EQ(options.login_delay_cap, 250 * MILLISECOND);
    EXPECT_EQ(parse_options(std::span<const char *const>()).login_delay_cap, 32 * SECOND);
    // One long string of harmless characters, so only its length can be refused. It has to outlive
    // the loop, which holds just a pointer to its text.
    const std::string too_long(129, 'a');
    for (const char *bad : {"a b", "a'", "a&t=b", "<", too_long.c_str()})
        EXPECT_THROW(parse_options(std::array{"--live-token", bad}), std::runtime_error) << bad;
}

/// Bytes of a store file: `head` bytes of header, then `frames` copies of `frame`.
UsbPc::Bytes store_file(size_t head, const UsbPc::Bytes &frame, int frames)
{
    UsbPc::Bytes bytes(head, 0);
    for (int i = 0; i < frames; ++i)
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    return bytes;
}

// `length` counts the header bytes too. The filler 0x55 cannot be taken for the 0xFF that starts a
// frame header.
UsbPc::Bytes frame(std::initializer_list<uint8_t> header, size_t length)
{
    UsbPc::Bytes bytes(header);
    bytes.resize(length, 0x55);
    return bytes;
}

TEST(UsbPcStoreFiles, OnlyAHeaderBeforeMpegFramesIsAStoreFile)
{
    // The lengths must match what the headers announce, or the next frame is not where a reader
    // looks for it. Layer III of MPEG-1 has 144 * bit rate / sample rate bytes: 144 * 128000 /
    // 48000 = 384. At 44.1 kHz that is 417 and a fraction, and the padding byte makes it 418.
    // MPEG-2 has half the factor: 72 * 64000 / 24000 = 192.
    const UsbPc::Bytes layer3 = frame({0xFF, 0xFB, 0x94, 0x44}, 384); // MPEG-1, 128k, 48 kHz
    const UsbPc::Bytes padded = frame({0xFF, 0xFB, 0x92, 0x44}, 418); // 128k, 44.1 kHz, padded
    const UsbPc::Bytes mpeg2 = frame({0xFF, 0xF3, 0x84, 0xC4}, 192);  // MPEG-2, 64k, 24 kHz
    const UsbPc::Bytes layer2 = frame({0xFF, 0xFD, 0x94, 0x44}, 480); // MPEG-1 layer II, 160k
    // The bit rate bits are zero here, which means free format: the header alone does not give the
    // frame's length.
    const UsbPc::Bytes free_format = frame({0xFF, 0xFB, 0x04, 0x44}, 384);
    UsbPc::Bytes picture(512 + 2 * 176 * 144, 0x10);
    for (const uint8_t byte : {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40})
        picture.push_back(byte);
    // A single frame that ends with the file is enough. With 300-byte frames the first header
    // still announces 384 bytes, so the next one is looked for at 512 + 384 = 896, while it stands
    // at 812. The extension has to fit the contents, and "mp3" without a dot is no extension.
    const struct {
        const char *name;
        UsbPc::Bytes data;
        bool sent;
    } cases[] = {
        {"a.mp3", store_file(512, layer3, 3), true},
        {"a.mp3", store_file(512, layer3, 1), true},
        {"a.mp3", store_file(512, padded, 2), true},
        {"a.mp3", store_file(512, mpeg2, 4), true},
        {"a.mp3", store_file(512, layer2, 2), true},
        {"a.pta", picture, true},
        {"a.mp3", store_file(0, layer3, 8), false},   // frames without the header
        {"a.mp3", store_file(500, layer3, 3), false}, // a header that is too short
        {"a.mp3", store_file(512, free_format, 3), false},
        {"a.mp3", store_file(512, frame({0xFF, 0xFB, 0x94, 0x44}, 300), 3), false}, // no second
        {"a.mp3", UsbPc::Bytes(70000, 0x30), false},
        {"a.mp3", UsbPc::Bytes(512, 0), false},
        {"a.pta", store_file(512, layer3, 3), false},
        {"a.mp2", store_file(512, layer2, 2), false},
        {"mp3", store_file(512, layer3, 3), false},
    };
    // An empty refusal means that the file may be sent.
    for (const auto &c : cases)
        EXPECT_EQ(UsbPc::store_file_refusal(c.name, c.data).empty(), c.sent)
            << c.name << " of " << c.data.size() << " bytes";
    EXPECT_EQ(UsbPc::store_file_refusal("a.mp3", UsbPc::Bytes(70000, 0x30)),
              "no 512-byte header before an MPEG audio frame");
}

TEST(ConsoleLoginDelay, DoublesFromOneSecondUpToItsCap)
{
    // The index is the number of failures so far: none costs nothing, the first costs a second.
    // The sixth would cost 32 seconds and is cut to the cap of 20.
    const Time delays[] = {0, SECOND, 2 * SECOND, 4 * SECOND, 8 * SECOND, 16 * SECOND, 20 * SECOND};
    for (unsigned failures = 0; failures < std::size(delays); ++failures)
        EXPECT_EQ(login_delay(failures, 20 * SECOND), delays[failures]) << failures;
    // Doubling this often would overflow any integer type, so the cap must hold without computing
    // the full power.
    EXPECT_EQ(login_delay(1000, 20 * SECOND), 20 * SECOND);
    // A cap below the first second wins as well.
    EXPECT_EQ(login_delay(3, 250 * MILLISECOND), 250 * MILLISECOND);
}

TEST_F(RunnerInput, DiskSizesAreWholeSectors)
{
    EXPECT_EQ(parse_options(std::array{"--state", "s"}).disk_sectors, 156'301'488u);
    // Sectors have 512 bytes. GiB is binary, 4 * 2^30 / 512 = 8388608; G is decimal, 80 * 10^9 /
    // 512 = 156250000; s counts sectors. A plain number is bytes and is rounded down, so 1000
    // gives 1.
    const std::pair<const char *, uint64_t> sizes[] = {
        {"none", 0},       {"4GiB", 8'388'608}, {"80G", 156'250'000},
        {"20000s", 20000}, {"1000", 1},         {"512", 1},
    };
    for (const auto &[text, sectors] : sizes)
        EXPECT_EQ(parse_disk_size(text), sectors) << text;
    // 511 bytes would round down to no sector at all, which is refused; a run without a disk has
    // to say "none". The last size does not fit in 64 bits.
    for (const char *bad : {"", "511", "4gb", "-1", "G", "99999999999999999TiB"})
        EXPECT_THROW(parse_disk_size(bad), std::runtime_error) << bad;
}

/// Packets of PID 0x100, every tenth with a PCR, as a stream of `rate` bit/s carries them.
std::string pcr_stream(size_t packets, uint64_t rate)
{
    std::string bytes;
    for (size_t n = 0; n < packets; ++n) {
        std::string packet(188, '\xAA');
        packet[0] = 0x47;
        // The 13-bit PID is split over two bytes: 0x01 and 0x00 make 0x100.
        packet[1] = 0x01;
        packet[2] = 0x00;
        // Payload only. Packets with a PCR change this to 0x30, an adaptation field followed by
        // payload.
        packet[3] = 0x10;
        if (n % 10 == 0) {
            // The time at which the packet's first bit is due, in ticks of 27 MHz. At 3 Mbit/s
            // packet 10 starts after 15040 bits, which is 135360 ticks: base 451 and extension 60,
            // as 451 * 300 + 60 = 135360.
            const uint64_t pcr = uint64_t{n} * 188 * 8 * 27'000'000 / rate;
            const uint64_t base = pcr / 300, extension = pcr % 300;
            packet[3] = 0x30;
            // The field's length without this byte: one byte of flags and six of PCR.
            packet[4] = 7;
            packet[5] = 0x10;
            // The base has 33 bits: four bytes take the upper 32, and the lowest goes to the top
            // of the next byte. There it is followed by six reserved bits, set to one, and the top
            // bit of the 9-bit extension.
            packet[6] = static_cast<char>(base >> 25);
            packet[7] = static_cast<char>(base >> 17);
            packet[8] = static_cast<char>(base >> 9);
            packet[9] = static_cast<char>(base >> 1);
            packet[10] = static_cast<char>((base & 1) << 7 | 0x7E | extension >> 8);
            packet[11] = static_cast<char>(extension);
        }
        bytes += packet;
    }
    return bytes;
}

TEST_F(RunnerInput, ChannelFileGivesCarriersStreamsAndTheirRates)
{
    // With 101 packets the last one, number 100, has a PCR too, so the rate can be measured over
    // the whole file.
    test::write_file(folder.path() / "a.ts", pcr_stream(101, 3'000'000));
    test::write_file(folder.path() / "b.ts", "junk" + pcr_stream(20, 1'000'000) + "cut");
    const std::string block = "[CHANNEL]\r\n\tDELIVERY_SYSTEM = DVBC/ANNEX_A\n\tINNER_FEC = NONE\n"
                              "\tFREQUENCY = 306000000\n\tSYMBOL_RATE = 6900000\n"
                              "\tMODULATION = QAM/64\n";
    // The same block four times, with different stream settings after it. Carriers come out in the
    // order of the file, and the streams are found by bare names beside it.
    const auto network = load_network(file_with(
        "# four\n" + block + "STREAM = a.ts\n" + block + "STREAM=a.ts\nSTREAM_RATE=1000\n" + block +
        "STREAM = b.ts\nSIGNAL_LEVEL = 12\nSIGNAL_QUALITY = 34\nLOOP = jump\nTIME = stream\n" +
        block));
    ASSERT_EQ(network.size(), 4u);
    EXPECT_EQ(network[0].frequency_hz, 306'000'000u);
    EXPECT_EQ(network[0].symbol_rate, 6'900'000u);
    EXPECT_EQ(network[0].qam, 64u);
    // QAM 64 carries 6 bits a symbol, and 188 of every 204 bytes are left after error correction:
    // 6900000 * 6 * 188 / 204 = 38152941, rounded down.
    EXPECT_EQ(network[0].channel_rate(), 38'152'941u);
    // Measured from the PCRs, which are rounded to whole ticks, hence the tolerance. A STREAM_RATE
    // line, as in the next carrier, takes the place of the measurement.
    EXPECT_NEAR(network[0].stream_rate, 3'000'000, 1000);
    EXPECT_EQ(network[0].stream->size(), 101u * 188);
    EXPECT_EQ(network[0].signal_level, DEFAULT_SIGNAL_LEVEL);
    EXPECT_EQ(network[0].signal_quality, DEFAULT_SIGNAL_QUALITY);
    EXPECT_EQ(network[1].stream_rate, 1000u);
    // Found by its sync bytes: the junk before and the cut packet after are dropped.
    const std::string packets = pcr_stream(20, 1'000'000);
    EXPECT_EQ(*network[2].stream, std::vector<uint8_t>(packets.begin(), packets.end()));
    EXPECT_NEAR(network[2].stream_rate, 1'000'000, 1000);
    EXPECT_EQ(network[2].signal_level, 12);
    EXPECT_EQ(network[2].signal_quality, 34);
    EXPECT_TRUE(network[2].restarts_at_lock) << "LOOP = jump";
    EXPECT_FALSE(network[0].restarts_at_lock);
    // The stream runs on: its second pass has its PCRs moved on, unless it jumps.
    for (const auto &[carrier, moved] : {std::pair{&network[0], true}, {&network[2], false}}) {
        const std::unique_ptr<LiveStream> live = carrier->live();
        const uint64_t count = live->packets_per_period();
        std::vector<uint8_t> second(count * 188);
        // Starts one whole period in, so the buffer gets the second pass. Vectors of different
        // sizes are unequal, so the jumping stream must also have a period of exactly its file's
        // packets.
        live->make(count, count, second.data());
        EXPECT_EQ(second != *carrier->stream, moved);
    }
    EXPECT_EQ(network[3].stream, nullptr) << "a carrier without a stream";

    // 'G' is 0x47, so both files consist of sync bytes. Read as a packet header, the fourth byte
    // 0x47 announces no adaptation field, so there is no PCR to take a rate from.
    test::write_file(folder.path() / "noise.ts", std::string(1000, 'G'));
    test::write_file(folder.path() / "nopcr.ts", std::string(188, '\x47'));
    // From the fourth text on the carrier itself is complete, so what is refused is the setting at
    // the end.
    for (const char *text :
         {"FREQUENCY = 1", "[A]\nFREQUENCY = 1", "[A]\nMODULATION = QPSK",
          "[A]\nFREQUENCY=1\nSYMBOL_RATE=1\nMODULATION=QAM/16\nSIGNAL_LEVEL=100",
          "[A]\nFREQUENCY=1\nSYMBOL_RATE=1\nMODULATION=QAM/16\nSTREAM=noise.ts",
          "[A]\nFREQUENCY=1\nSYMBOL_RATE=1\nMODULATION=QAM/16\nSTREAM=nopcr.ts",
          "[A]\nFREQUENCY=1\nSYMBOL_RATE=1\nMODULATION=QAM/16\nSTREAM=absent.ts",
          "[A]\nFREQUENCY=1\nSYMBOL_RATE=1\nMODULATION=QAM/16\nSTREAM=a.ts\nLOOP=sideways",
          "[A]\nFREQUENCY=1\nSYMBOL_RATE=1\nMODULATION=QAM/16\nSTREAM=a.ts\nTIME=later",
          "[A]\nFREQUENCY=1\nSYMBOL_RATE=1\nMODULATION=QAM/16\nSTREAM=a.ts\nTIME=live"})
        EXPECT_THROW(load_network(file_with(text)), std::runtime_error) << text;
    EXPECT_THROW(load_network(folder.path() / "missing"), std::runtime_error);
}

TEST_F(RunnerInput, ScriptMistakesNameTheirLine)
{
    for (const std::string line :
         {"jump", "key nokey", "key ok pause", "key ok for 1s later", "expect \"open",
          "expect \"\\q\"", "expect a b", "wait", "wait 1s 2s", "fault dead-demux 3",
          "write-image ../x 0 a", "include input", "cable sideways", "fault tuner-nack c pll-read",
          "fault tuner-nack a bogus", "fault tuner-pll-unlocked"}) {
        EXPECT_THAT([&] { load_scenario(file_with("# comment\n" + line)); },
                    ThrowsMessage<std::runtime_error>(HasSubstr("input:2: ")))
            << line;
    }
    EXPECT_THAT([&] { load_key_file(file_with("1 up 2s\n2 down")); },
                ThrowsMessage<std::runtime_error>(HasSubstr("input:2: ")));
}

TEST(RunnerKeyboard, MapsKeystrokesAndSkipsUnknownSequences)
{
    // The arrow and the 7 give a key each. The sequence with parameters must be skipped to its
    // final letter, or its 1 and 5 would come out as digit keys, and the one cut off at the end
    // gives nothing.
    std::vector<uint8_t> codes;
    for (Key key : keys_of_keystrokes("\033[A7\033[1;5C?m\033["))
        codes.push_back(key.code);
    EXPECT_THAT(codes, testing::ElementsAre(find_key("up")->code, find_key("7")->code,
                                            find_key("menu")->code));
}

TEST(RunnerTranscript, KeepsItsMarkWhenOldTextIsForgotten)
{
    // The ninth character finds the buffer full, and the older half, "abcd", is forgotten. The
    // mark stood after "f" and has to move back by the same four characters, so "ef" stays read
    // and "ghi" unread.
    TextTail<8> text;
    for (char c : std::string_view("abcdefgh"))
        text.append(c);
    text.advance(6);
    text.append('i');
    EXPECT_EQ(text.read(), "ef");
    EXPECT_EQ(text.unread(), "ghi");
}

TEST(RunnerSound, FollowsSimulatedTimeAcrossBootsWithSilenceBetween)
{
    TempDir folder;
    const std::filesystem::path path = folder.path() / "tv.wav";
    // Two stereo frames, left before right.
    const int16_t samples[4] = {1000, -1000, 2000, -2000};
    {
        SoundFile sound(path, true);
        sound.write(100, samples, 2, 0.5);
        sound.finish(150);
    }
    {
        // Opened without `fresh`, so the first boot's frames stay. Frames 150 to 199 are written
        // by neither boot and must read as silence.
        SoundFile sound(path, false); // the next boot
        sound.write(200, samples, 1, 1.0);
        sound.finish(300);
    }
    const std::string wav = test::read_file(path);
    ASSERT_EQ(wav.size(), 44u + 300 * 4);
    // Little-endian, as WAV files are. The casts to uint8_t keep a negative char from spreading
    // its sign over the upper bits.
    auto word = [&](size_t at) {
        return uint32_t(uint8_t(wav[at])) | uint32_t(uint8_t(wav[at + 1])) << 8 |
               uint32_t(uint8_t(wav[at + 2])) << 16 | uint32_t(uint8_t(wav[at + 3])) << 24;
    };
    auto sample = [&](size_t frame, size_t channel) {
        const size_t at = 44 + frame * 4 + channel * 2;
        return int16_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8);
    };
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(word(24), 48000u);
    EXPECT_EQ(word(40), 300u * 4);
    EXPECT_EQ(sample(99, 0), 0);
    EXPECT_EQ(sample(100, 0), 500);
    // Second frame, right channel: -2000 at half gain.
    EXPECT_EQ(sample(101, 1), -1000);
    EXPECT_EQ(sample(150, 0), 0);
    EXPECT_EQ(sample(200, 1), -1000);
    EXPECT_EQ(sample(299, 0), 0);
}

/// A client of a ConsoleServer, with what the console side receives.
struct ConsoleRelay : testing::Test {
    // The caller closes the descriptor. The connection may be complete before the server has taken
    // it up, so tests wait for the console's notice where the order matters.
    int connect_client()
    {
        const int client = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{AF_INET, htons(server.port()), {htonl(INADDR_LOOPBACK)}, {}};
        EXPECT_EQ(connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        return client;
    }

    /// Reads `size` bytes, or what has come when nothing more arrives for a second.
    static std::string receive(int descriptor, size_t size)
    {
        std::string text;
        for (pollfd ready{descriptor, POLLIN, 0};
             text.size() < size && poll(&ready, 1, 1000) > 0;) {
            char buffer[256];
            // Asks for no more than is still wanted, so later bytes stay for the next call. A
            // closed connection and a silent second both end the loop early with what has come.
            const ssize_t length =
                read(descriptor, buffer, std::min(sizeof buffer, size - text.size()));
            if (length <= 0)
                break;
            text.append(buffer, size_t(length));
        }
        return text;
    }

    void tell(char event)
    {
        write_all(server.descriptor(), std::string{console_stream::ESCAPE, event});
    }

    // Port 0 lets the system choose a free one, which connect_client() asks for.
    ConsoleServer server{0, {"id", "secret", SECOND}};
};

TEST_F(ConsoleRelay, PassesBytesRawToTheClientAndEscapedToTheConsole)
{
    const int client = connect_client();
    // The literal is split because C would otherwise be read as another digit of the hex escape.
    EXPECT_EQ(receive(server.descriptor(), 2), "\xFF"
                                               "C");
    write_all(client, "a\xFF");
    // A 0xFF from the client is doubled, since a single one starts a notice such as the C above.
    // The other direction undoes the doubling.
    EXPECT_EQ(receive(server.descriptor(), 3), "a\xFF\xFF");
    write_all(server.descriptor(), "b\xFF\xFF"
                                   "c");
    EXPECT_EQ(receive(client, 3), "b\xFF"
                                  "c");
    close(client);
}

TEST_F(ConsoleRelay, LoggedInClientKeepsItsPlaceUntilTheDumpHasThePort)
{
    const int owner = connect_client();
    EXPECT_EQ(receive(server.descriptor(), 2), "\xFF"
                                               "C");
    tell(console_stream::LOGGED_IN);
    // Output behind the news: the relay has it once the output arrives.
    write_all(server.descriptor(), ">");
    EXPECT_EQ(receive(owner, 1), ">");
    // Not a login: hung up without a word reaching the console.
    const int stranger = connect_client();
    write_all(stranger, "model\n");
    EXPECT_EQ(receive(stranger, 1), "");
    write_all(owner, "x");
    // Had the stranger's connection or text been passed on, that would be the byte read here
    // instead of the owner's.
    EXPECT_EQ(receive(server.descriptor(), 1), "x");

    const int second = connect_client();
    tell(console_stream::UNGUARDED);
    // The owner's leaving, H, is told before the new client's coming, C, so the console never has
    // two clients at once.
    EXPECT_EQ(receive(server.descriptor(), 4), "\xFF"
                                               "H\xFF"
                                               "C");
    EXPECT_EQ(receive(owner, 1), "");
    for (int descriptor : {owner, stranger, second})
        close(descriptor);
}

} // namespace

TEST(RunnerScreenshot, AppearsOnlyWholeAndAFailedWriteLeavesNothing)
{
    sim::Image image;
    image.width = 4;
    image.height = 2;
    image.rgb.assign(4 * 2 * 3, 0x40);
    const std::filesystem::path shot = test::scratch_file("shot.png");
    sim::write_png(shot, image);
    // Makes the second picture differ from the first, so reading it back proves that the file was
    // replaced.
    image.rgb[5] = 0xC0;
    sim::write_png(shot, image); // over the first
    EXPECT_EQ(sim::read_png(shot).rgb, image.rgb);
    EXPECT_FALSE(std::filesystem::exists(shot.string() + ".part"));

    // A folder in the way: the picture is written but cannot take the name.
    const std::filesystem::path taken = test::scratch_file("taken.png");
    // The folder is not empty, so it cannot be cleared away like an empty one.
    std::filesystem::create_directories(taken / "in it");
    EXPECT_THROW(sim::write_png(taken, image), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_directory(taken));
    EXPECT_FALSE(std::filesystem::exists(taken.string() + ".part"));
}
