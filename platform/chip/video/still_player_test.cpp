// Tests of the video decoder model's still player and of the still plane under the graphics plane,
// through raw register numbers: pictures smaller than the screen are scaled to it, larger ones,
// damaged sequence headers, cut pictures and random bytes are refused with one guest error and
// the shown picture stays.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/chip/denc/video_encoders.h"
#include "platform/chip/display/display.h"
#include "platform/chip/video/decoder_command_testing.h"
#include "platform/chip/video/still_check.h"
#include "platform/chip/video/video_decoder.h"
#include "tests/support/files.h"
#include "tests/system/testing/media_testing.h"

using namespace sim;

namespace
{

constexpr uint32_t MEMORY_SIZE = 16 << 20;
constexpr uint32_t RATE_BUFFER = 0x80C00000; ///< decoder address 0
constexpr uint32_t RATE_BUFFER_BYTES = 0x80000;

std::string media(const char *name)
{
    return test::read_file(std::string(MEDIA_FOLDER) + "/" + name);
}

class StillPlayer : public testing::Test, IrqSink
{
protected:
    StillPlayer()
    {
        bus.on_guest_error = [this](const std::string &text) { errors.push_back(text); };
        // Decoder memory from 0x80C00000: the rate buffer at decoder address 0, the user data
        // after it, the frame buffers from 0x100000; PAL, the outputs on, the video plane shown.
        write(0x131, 0x91000040);
        write(0x175, 0x080C);
        write(0x176, 0x080D);
        write(0x177, 0x080E);
        write(0x179, 0x100000 / 128);
        write(0x16F, 0);
        write(0x17F, RATE_BUFFER_BYTES / 32);
        write(0x16B, RATE_BUFFER_BYTES / 128);
        write(0x154, 0x0088E602 | 0x400);
        write(0x151, 0xFFFFF500);
        command(16, {});
        write(0x140, 0x800 | 0x8 | 0x3); // clip decoding, video plane, run
        command(14, {});
    }

    uint32_t read(uint32_t number) { return bus.dcr_read(number); }
    void write(uint32_t number, uint32_t value) { bus.dcr_write(number, value); }
    uint8_t *at(uint32_t address) { return &memory[address & (MEMORY_SIZE - 1)]; }
    void set_input(unsigned, bool) override {}

    void command(uint32_t number, std::initializer_list<uint16_t> parameters)
    {
        test::decoder_command(bus, clock, number, parameters);
    }

    /// Queues `bytes` from the start of the rate buffer as one clip entry, the last one of its
    /// picture with `last`, and lets the decoder take it.
    void queue(const std::string &bytes, bool last = true)
    {
        ASSERT_LE(bytes.size(), RATE_BUFFER_BYTES);
        std::memcpy(at(RATE_BUFFER), bytes.data(), bytes.size());
        write(0x167, 0);
        write(0x168, uint32_t(bytes.size()) | 0x80000000 | (last ? 0x40000000 : 0));
        clock.advance(MILLISECOND);
    }

    /// The shown picture's luma and chroma bytes; empty while there is none.
    std::vector<uint8_t> shown() const
    {
        const VideoDecoder::Picture picture = video.picture();
        if (!picture.luma)
            return {};
        std::vector<uint8_t> bytes(picture.luma, picture.luma + picture.width * picture.lines);
        bytes.insert(bytes.end(), picture.chroma,
                     picture.chroma + picture.width * picture.lines / 2);
        return bytes;
    }

    Clock clock{0};
    Bus bus;
    std::vector<uint8_t> memory = std::vector<uint8_t>(MEMORY_SIZE);
    VideoDecoder video{clock, bus, IrqLine(*this, 3),
                       [this](uint32_t address, uint32_t size) -> uint8_t * {
                           const uint32_t window = address & 0xFF000000;
                           if ((window != 0x80000000 && window != 0xA0000000) ||
                               size > MEMORY_SIZE - (address - window))
                               return nullptr;
                           return at(address);
                       },
                       [](Time) { return uint64_t(0); }};
    VideoEncoders encoders{bus, clock};
    Display display{video, encoders};
    std::vector<std::string> errors;
};

/// A sequence header of `width` x `height` and nothing after it.
std::string bare_header(unsigned width, unsigned height)
{
    return {0,
            0,
            1,
            char(0xB3),
            char(width >> 4),
            char((width & 0xF) << 4 | height >> 8),
            char(height),
            0x23,
            char(0xFF),
            char(0xFF),
            char(0xE0),
            0x18};
}

TEST_F(StillPlayer, APictureOfTheScreensSizeReplacesTheShownOne)
{
    queue(media("still_720.m2v"));
    ASSERT_FALSE(shown().empty());
    EXPECT_TRUE(errors.empty());
    const std::string rgb = media("still_720.rgb");
    system_testing::expect_like_picture(display.capture(), {rgb.begin(), rgb.end()}, 0, 0, 720, 576,
                                        "720 x 576");
}

TEST_F(StillPlayer, ASmallerPictureIsScaledToTheScreen)
{
    queue(media("still_352.m2v"));
    EXPECT_TRUE(errors.empty());
    const VideoDecoder::Picture picture = video.picture();
    ASSERT_NE(picture.luma, nullptr);
    EXPECT_EQ(picture.width, 720u);
    EXPECT_EQ(picture.lines, 576u);
    const std::string rgb = media("still_352_scaled.rgb");
    system_testing::expect_like_picture(display.capture(), {rgb.begin(), rgb.end()}, 0, 0, 720, 576,
                                        "352 x 288 scaled");
}

TEST_F(StillPlayer, APictureInTwoEntriesIsShownWhenItsLastEntryComes)
{
    const std::string still = media("still_720.m2v");
    const size_t half = still.size() / 2;
    queue(still.substr(0, half), false);
    EXPECT_TRUE(shown().empty());
    // The second entry from the start of the buffer again, as the driver queues its parts.
    queue(still.substr(half));
    EXPECT_FALSE(shown().empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(StillPlayer, AClipWithoutItsLastEntryIsDroppedAfterSixteenMegabytes)
{
    queue(media("still_720.m2v"));
    const std::vector<uint8_t> before = shown();
    const std::string part(RATE_BUFFER_BYTES, '\0');
    for (uint32_t bytes = 0; bytes <= (16u << 20); bytes += RATE_BUFFER_BYTES)
        queue(part, false);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("clip of more than 16777216 bytes dropped"), std::string::npos);
    queue(media("still_720.m2v"));
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(StillPlayer, RefusedPicturesLeaveTheShownOneWithOneGuestError)
{
    const std::string good = media("still_720.m2v");
    std::string damaged = good;
    damaged[good.find(std::string("\0\0\1\xB3", 4)) + 7] &= 0x0F; // aspect-ratio code 0
    std::string no_marker = good;
    no_marker[good.find(std::string("\0\0\1\xB3", 4)) + 10] &= ~0x20;
    std::mt19937 random(59);
    std::string noise(100000, '\0');
    for (char &c : noise)
        c = char(random() & 0xFF);
    const struct {
        const char *what;
        std::string data;
        const char *error;
    } cases[] = {
        {"1920 x 1088", media("still_1920.m2v"), "of 1920 x 1088 is larger than 720 x 576"},
        {"a 4095 x 4095 header", bare_header(4095, 4095), "of 4095 x 4095 is larger"},
        {"a header without a picture", bare_header(720, 576), "has no picture after"},
        {"aspect-ratio code 0", damaged, "damaged sequence header (720 x 576, aspect 0"},
        {"no marker bit", no_marker, "marker 0)"},
        {"cut in half", good.substr(0, good.size() / 2),
         "ends before its last macroblock row (at 23 of 36)"},
        {"a header cut short", good.substr(0, 8), "sequence header cut short"},
        {"random bytes", noise, "has no sequence header"},
    };
    queue(good);
    const std::vector<uint8_t> before = shown();
    ASSERT_FALSE(before.empty());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        queue(c.data);
        EXPECT_EQ(shown(), before);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        EXPECT_EQ(errors[0].find("video decoder: still picture "), 0u) << errors[0];
        // The next good picture is taken again.
        queue(good);
        EXPECT_EQ(shown(), before);
    }
}

TEST_F(StillPlayer, TheWindowCropsAndScalesTheStillAsFfmpegDoes)
{
    queue(media("still_720.m2v"));
    const auto window = [&](int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
        const auto field = [](int value) { return uint32_t(value) & 0x3FF; };
        write(0x17C, uint32_t(sw) << 16 | uint32_t(sh));
        write(0x17E, field((720 - sw) / 2 - sx) << 16 | field((576 - sh) / 2 - sy));
        write(0x17D, 0x40000000 | uint32_t(dx) << 16 | uint32_t(dy));
        write(0x17B, uint32_t(dw) << 16 | uint32_t(dh));
        write(0x154, read(0x154) | 0xC);
    };
    const struct {
        const char *what;
        int source[4], destination[4];
        const char *reference;
    } cases[] = {
        {"zoom 4 panned right", {360, 144, 360, 288}, {0, 0, 720, 576}, "still_zoomed.rgb"},
        {"zoom -2", {0, 0, 720, 576}, {180, 144, 360, 288}, "still_shrunk.rgb"},
    };
    for (const auto &c : cases) {
        window(c.source[0], c.source[1], c.source[2], c.source[3], c.destination[0],
               c.destination[1], c.destination[2], c.destination[3]);
        const std::string rgb = media(c.reference);
        const int *d = c.destination;
        system_testing::expect_like_picture(display.capture(), {rgb.begin(), rgb.end()},
                                            unsigned(d[0]), unsigned(d[1]), unsigned(d[0] + d[2]),
                                            unsigned(d[1] + d[3]), c.what);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(StillPlayer, TheStillPlanePathRefusesALargerPictureToo)
{
    command(10, {});
    command(11, {0, 0});
    queue(media("still_1920.m2v"), false);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("1920 x 1088"), std::string::npos);
    EXPECT_TRUE(shown().empty());
}

TEST_F(StillPlayer, SeededDamageNeverBreaksThePlayer)
{
    const std::string good = media("still_720.m2v");
    std::mt19937 random(4242);
    queue(good);
    for (int round = 0; round < 60; ++round) {
        std::string data = good;
        switch (round % 3) {
        case 0: // bytes changed anywhere
            for (int k = 0; k < 20; ++k)
                data[random() % data.size()] = char(random() & 0xFF);
            break;
        case 1: // cut anywhere
            data.resize(random() % data.size() + 1);
            break;
        default: // random bytes after the header
            for (size_t i = 12 + random() % 64; i < data.size(); ++i)
                data[i] = char(random() & 0xFF);
        }
        queue(data);
        EXPECT_FALSE(shown().empty()) << round;
    }
    queue(good);
    EXPECT_FALSE(shown().empty());
}

TEST(StillCheck, ReadsTheSizeWithItsExtensionAndCountsFieldRows)
{
    // A sequence extension with a horizontal size extension of 1: 4096 more pixels.
    std::string data = bare_header(16, 16);
    data += std::string("\0\0\1\xB5\x14\x8A\x80\x01\x00\x00", 10);
    StillCheck check =
        check_still(reinterpret_cast<const uint8_t *>(data.data()), data.size(), 720, 576);
    EXPECT_EQ(check.width, 16u + 4096u);
    EXPECT_NE(check.refusal.find("larger"), std::string::npos);

    // 32 lines as one field picture: one slice row is all of it.
    data = bare_header(16, 32);
    data += std::string("\0\0\1\x00\x00\x0F\xFF\xF8", 8);     // picture header, intra
    data += std::string("\0\0\1\xB5\x8F\xFF\xF1\x80\x00", 9); // coding extension: top field
    data += std::string("\0\0\1\x01\x10\x00", 6);             // slice row 0
    check = check_still(reinterpret_cast<const uint8_t *>(data.data()), data.size(), 720, 576);
    EXPECT_EQ(check.refusal, "");
    data[data.size() - 6 - 9 + 6] = char(0xF3); // a frame picture: two rows needed
    check = check_still(reinterpret_cast<const uint8_t *>(data.data()), data.size(), 720, 576);
    EXPECT_EQ(check.refusal, "ends before its last macroblock row (at 1 of 2)");
}

TEST_F(StillPlayer, TheStillPlaneLiesUnderTheGraphicsPlaneInFourTwoTwo)
{
    // A still region of 4 x 2 at (100, 50): luma bytes, then Cb, Cr pairs for each two pixels.
    const uint32_t still = 0xA0300200, luma = 0xA0301000, chroma = 0xA0302000;
    at(still)[2] = 48;
    const uint8_t fields[] = {0, 4, 0, 2, 0, 100, 0, 50, 0, 4, 0, 2};
    std::memcpy(at(still) + 4, fields, sizeof fields);
    const uint8_t y[] = {0x51, 0x51, 0x10, 0xEB, 0x51, 0x51, 0x10, 0xEB};
    const uint8_t c[] = {0xEF, 0x5B, 0x80, 0x80, 0xEF, 0x5B, 0x80, 0x80};
    std::memcpy(at(luma), y, sizeof y);
    std::memcpy(at(chroma), c, sizeof c);
    write(0x15C, 1u << 24);
    for (uint32_t index : {8u, 9u, 10u}) {
        write(0x16D, index);
        write(0x16E, index == 8 ? still : index == 9 ? luma : chroma);
    }
    write(0x15C, 1u << 31);

    // A graphics region of 4 x 1 over the still's first row: index 0 transparent, 1 opaque red.
    const uint32_t block = 0xA0310200, pixels = 0xA0311000;
    const uint8_t graphics_fields[] = {0, 4, 0, 1, 0, 100, 0, 50, 0, 4, 0, 1};
    at(block)[2] = 0;
    std::memcpy(at(block) + 4, graphics_fields, sizeof graphics_fields);
    const uint8_t red[4] = {255, 255, 0, 0};
    std::memcpy(at(block + 32 + 4), red, 4);
    const uint8_t indices[] = {0, 0, 0, 1};
    std::memcpy(at(pixels), indices, 4);
    write(0x15A, 1u << 8);
    for (uint32_t index : {4u, 5u}) {
        write(0x16D, index);
        write(0x16E, index == 4 ? block : pixels);
    }
    write(0x15A, 1u << 15);

    const Image image = display.capture();
    const auto rgb = [&](unsigned x, unsigned y) {
        return std::vector<uint8_t>(image.pixel(x, y), image.pixel(x, y) + 3);
    };
    // Y 0x51, Cb 0xEF, Cr 0x5B as BT.601 studio range: (17, 62, 255).
    EXPECT_EQ(rgb(100, 50), (std::vector<uint8_t>{17, 62, 255}));
    EXPECT_EQ(rgb(101, 50), (std::vector<uint8_t>{17, 62, 255}));
    EXPECT_EQ(rgb(102, 50), (std::vector<uint8_t>{0, 0, 0}));       // Y 16, neutral
    EXPECT_EQ(rgb(103, 50), (std::vector<uint8_t>{255, 0, 0}));     // the graphics plane over it
    EXPECT_EQ(rgb(103, 51), (std::vector<uint8_t>{255, 255, 255})); // Y 235, neutral
    EXPECT_EQ(rgb(101, 51), (std::vector<uint8_t>{17, 62, 255}));
    EXPECT_EQ(rgb(104, 51), rgb(99, 51)); // beside it the background
    EXPECT_TRUE(errors.empty());
}

} // namespace
