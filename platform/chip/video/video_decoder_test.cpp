// Tests of the video decoder model and the display, through raw register numbers.
#include "platform/chip/video/video_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/chip/denc/video_encoders.h"
#include "platform/chip/display/display.h"
#include "platform/chip/video/decoder_command_testing.h"
#include "platform/chip/video/video_codec.h"
#include "platform/core/ts_port_testing.h"
#include "tests/support/files.h"
#include "tests/support/ts_packets.h"

using namespace sim;

namespace
{

constexpr uint32_t MEMORY_SIZE = 16 << 20;

/// The chip's memory, seen in its cached and its uncached window; null elsewhere.
bool in_memory(uint32_t address, uint32_t size)
{
    const uint32_t window = address & 0xFF000000;
    return (window == 0x80000000 || window == 0xA0000000) &&
           size <= MEMORY_SIZE - (address - window);
}

class VideoModel : public testing::Test, IrqSink
{
protected:
    VideoModel()
    {
        bus.on_guest_error = [this](const std::string &) { ++guest_errors; };
    }

    uint32_t read(uint32_t number) { return bus.dcr_read(number); }
    void write(uint32_t number, uint32_t value) { bus.dcr_write(number, value); }
    void command(uint32_t number, std::initializer_list<uint16_t> parameters = {})
    {
        test::decoder_command(bus, clock, number, parameters);
    }
    void command(uint32_t number, uint16_t parameter) { command(number, {parameter}); }
    uint8_t *at(uint32_t address) { return &memory[address & (MEMORY_SIZE - 1)]; }
    void put16(uint32_t address, uint16_t value)
    {
        at(address)[0] = uint8_t(value >> 8);
        at(address)[1] = uint8_t(value);
    }

    void set_input(unsigned level, bool high) override
    {
        EXPECT_EQ(level, 3u);
        line = high;
    }

    /// Writes a region's control block as the OSD driver lays it out.
    void region_block(uint32_t block, uint8_t format, unsigned stride, unsigned x, unsigned y,
                      unsigned width, unsigned height)
    {
        at(block)[2] = format;
        put16(block + 4, uint16_t(stride));
        put16(block + 6, uint16_t(height));
        put16(block + 8, uint16_t(x));
        put16(block + 10, uint16_t(y));
        put16(block + 12, uint16_t(width));
        put16(block + 14, uint16_t(height));
    }

    /// Loads a plane the way the driver does: loading bit on, addresses, loading bit off.
    void load(uint32_t control, uint32_t loading, uint32_t first_index,
              std::initializer_list<uint32_t> addresses, uint32_t shown)
    {
        write(control, read(control) | loading);
        uint32_t index = first_index;
        for (uint32_t address : addresses) {
            write(0x16D, index++);
            write(0x16E, address);
        }
        write(control, (read(control) & ~loading) | shown);
    }

    /// Blends over `image` each pixel of an 8-bit region at `pixels`, by the formula of the
    /// palette's alpha, `(colour * alpha + below * (255 - alpha) + 127) / 255`.
    void blend_region(Image &image, uint32_t block, uint32_t pixels, unsigned stride, unsigned x,
                      unsigned y, unsigned width, unsigned height)
    {
        for (unsigned j = 0; j < height && y + j < 576; ++j)
            for (unsigned i = 0; i < width && x + i < 720; ++i) {
                const uint8_t *entry = at(block + 32 + 4 * *at(pixels + j * stride + i));
                uint8_t *p = &image.rgb[((y + j) * 720 + x + i) * 3];
                for (unsigned k = 0; k < 3; ++k)
                    p[k] = uint8_t((entry[1 + k] * entry[0] + p[k] * (255 - entry[0]) + 127) / 255);
            }
    }

    static void expect_same(const Image &image, const Image &expected)
    {
        ASSERT_EQ(image.rgb.size(), expected.rgb.size());
        const auto differ = std::mismatch(image.rgb.begin(), image.rgb.end(), expected.rgb.begin());
        ASSERT_TRUE(differ.first == image.rgb.end())
            << "first difference at pixel " << (differ.first - image.rgb.begin()) / 3;
    }

    Clock clock{0};
    Bus bus;
    std::vector<uint8_t> memory = std::vector<uint8_t>(MEMORY_SIZE);
    uint64_t system_ticks = 0;
    VideoDecoder video{clock, bus, IrqLine(*this, 3),
                       [this](uint32_t address, uint32_t size) {
                           return in_memory(address, size) ? at(address) : nullptr;
                       },
                       [this](Time) { return system_ticks; }};
    VideoEncoders encoders{bus, clock};
    Display display{video, encoders};
    bool line = false;
    int guest_errors = 0;
};

TEST_F(VideoModel, MicrocodeIsWrittenOnlyWhileEnabledAndReadsBackAsSixteenBits)
{
    write(0x14C, 0);
    write(0x14D, 0x1234); // I-Store W-Prot is 0: refused
    EXPECT_EQ(guest_errors, 1);
    write(0x165, 1);
    write(0x14C, 0);
    for (uint32_t word : {0xABCD1111u, 0x2222u, 0x3333u})
        write(0x14D, word);
    const uint32_t expected[] = {0x1111, 0x2222, 0x3333};
    for (uint32_t i = 0; i < 3; ++i) {
        write(0x14C, i);
        EXPECT_EQ(read(0x14D), expected[i]);
    }
    video.corrupt_microcode_word(1);
    write(0x14C, 1);
    EXPECT_EQ(read(0x14D), 0x12222u);
}

TEST_F(VideoModel, CommandIsBusyUntilDoneAndStopRaisesItsEvent)
{
    write(0x153, 0x40000000);
    write(0x149, 0);
    write(0x148, 7 << 1);
    write(0x14A, 1);
    EXPECT_EQ(read(0x14A) & 1, 1u);
    clock.advance(20 * MICROSECOND);
    EXPECT_EQ(read(0x14A) & 1, 0u);
    EXPECT_TRUE(line);
    EXPECT_EQ(read(0x152), 0x40000000u);
    EXPECT_FALSE(line);
    EXPECT_EQ(read(0x152), 0u); // the read cleared it
    EXPECT_EQ(read(0x148), 0u); // write-only
    write(0x152, 1);            // read-only
    EXPECT_EQ(guest_errors, 2);
}

TEST_F(VideoModel, TheClipQueueIsBusyUntilItsEntryIsTakenAndTheStillPlaneReports)
{
    write(0x153, 0x80000000);
    write(0x140, 0x803);
    write(0x168, 0x80000010);
    EXPECT_EQ(read(0x168), 0xA0000010u);
    clock.advance(MILLISECOND);
    EXPECT_EQ(read(0x168), 0u);
    EXPECT_EQ(guest_errors, 1); // no rate buffer configured
    command(10, {});
    EXPECT_EQ(read(0x152), 0x80000000u);
    command(11, {100, 50});
    command(12, {0, 0, 720, 576});
    EXPECT_EQ(guest_errors, 1);
}

TEST_F(VideoModel, StuckCommandStaysBusyThroughTheRecovery)
{
    video.stick_commands();
    write(0x148, 0);
    write(0x14A, 1);
    write(0x148, 0x11);
    write(0x14C, 0x8200);
    clock.advance(SECOND);
    EXPECT_EQ(read(0x14A) & 1, 1u);
}

TEST_F(VideoModel, StcCountsOnTheSystemClockFromItsLastWrite)
{
    system_ticks = 1000;
    write(0x143, 0x200);
    write(0x142, 0x10);
    EXPECT_EQ(read(0x142), 0x10u);
    EXPECT_EQ(read(0x143), 0x200u);
    system_ticks = 1000 + 90000;
    const uint64_t stc = uint64_t(read(0x142)) << 1 | (read(0x143) >> 9 & 1);
    EXPECT_EQ(stc, 0x21u + 90000);
}

TEST_F(VideoModel, SegmentsLayMegabytesEndToEnd)
{
    write(0x175, 0x080E); // entry 0: megabyte 0x80E
    write(0x176, 0x080F);
    write(0x177, 0x1A02); // entry 2: 2 MB from megabyte 0xA02
    write(0x178, 0x5000); // entry 3: invalid size code
    EXPECT_EQ(video.physical(0x1780), 0x80E01780u);
    EXPECT_EQ(video.physical(0x100000), 0x80F00000u);
    EXPECT_EQ(video.physical(0x3FFFFF), 0xA03FFFFFu);
    EXPECT_EQ(video.physical(0x400000), 0u);
}

TEST_F(VideoModel, DisplayFollowsTheEncoder)
{
    write(0x131, 0x91000040); // PAL, outputs on
    EXPECT_EQ(display.capture().height, 576u);
    write(0x154, 0x0088E602); // black background
    Image image = display.capture();
    EXPECT_EQ(image.pixel(100, 100)[1], 0);

    write(0x131, 0x91100020); // colour bars
    image = display.capture();
    EXPECT_EQ(image.pixel(10, 10)[0], 191);         // white
    EXPECT_EQ(image.pixel(90 * 6 + 5, 10)[2], 191); // blue
    EXPECT_EQ(image.pixel(90 * 6 + 5, 10)[0], 0);

    write(0x131, 0x90000040); // NTSC
    EXPECT_EQ(display.capture().height, 480u);
    write(0x131, 0x90003F40); // outputs off: black
    write(0x154, 0xFF880000); // even on a white background
    EXPECT_EQ(display.capture().pixel(0, 0)[0], 0);
}

TEST_F(VideoModel, GraphicsBlendByPaletteAlphaAndCursorIsHighNibbleFirst)
{
    write(0x131, 0x91000040);
    write(0x154, 0xEB880400); // white background (Y 235)
    const uint32_t block = 0xA00D0200, pixels = 0xA00D1000;
    region_block(block, 0, 8, 100, 50, 8, 2);
    const uint8_t palette[][4] = {{255, 255, 0, 0}, {127, 0, 0, 0}, {0, 1, 2, 3}};
    for (unsigned i = 0; i < 3; ++i)
        std::copy(palette[i], palette[i] + 4, at(block + 32 + 4 * i));
    at(pixels)[0] = 0; // opaque red
    at(pixels)[1] = 1; // half black
    at(pixels)[2] = 2; // transparent
    load(0x15A, 1u << 8, 4, {block, pixels, 0, 0}, 1u << 15);

    const uint32_t cursor = 0xA01A0200, cursor_pixels = 0xA01A1000;
    region_block(cursor, 2, 8, 460, 60, 8, 1);
    const uint8_t green[4] = {255, 0, 255, 0};
    std::copy(green, green + 4, at(cursor + 32 + 4 * 3));
    at(cursor_pixels)[0] = 0x30; // pixel 0 index 3, pixel 1 index 0 (alpha 0)
    load(0x15A, 1u << 24, 0, {cursor, cursor_pixels}, 1u << 31);

    const Image image = display.capture();
    EXPECT_EQ(std::vector<uint8_t>(image.pixel(100, 50), image.pixel(100, 50) + 3),
              (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(image.pixel(101, 50)[0], 128);
    EXPECT_EQ(image.pixel(102, 50)[0], 255);
    EXPECT_EQ(image.pixel(99, 50)[0], 255);
    EXPECT_EQ(image.pixel(460, 60)[1], 255);
    EXPECT_EQ(image.pixel(460, 60)[0], 0);
    EXPECT_EQ(image.pixel(461, 60)[0], 255);
}

TEST_F(VideoModel, GraphicsBlendEveryPixelOfWideRowsByItsEntry)
{
    // Rows as wide as the screen, and one ending short of its right edge, of runs drawn and runs
    // of the transparent entries; every pixel is the palette entry blended over the background.
    write(0x131, 0x91000040);
    write(0x154, 0x7A5A0C00); // a grey-green background
    const Image under = display.capture();
    const uint32_t block = 0xA00D0200, pixels = 0xA00E0000;
    constexpr unsigned WIDTH = 720, ROWS = 6;
    uint32_t random = 12345;
    const auto next = [&] { return random = random * 1103515245 + 12345, random >> 16; };
    for (unsigned i = 0; i < 256; ++i) {
        const uint8_t entry[4] = {uint8_t(i % 50 == 7 ? 0
                                          : i < 16    ? 255
                                                      : next()),
                                  uint8_t(next()), uint8_t(next()), uint8_t(next())};
        std::copy(entry, entry + 4, at(block + 32 + 4 * i));
    }
    for (unsigned j = 0; j < ROWS; ++j) {
        uint8_t index = 0;
        for (unsigned i = 0; i < WIDTH; ++i) {
            if (next() % 5 == 0)
                index = uint8_t(next() % 3 == 0 ? 7 + 50 * (next() % 5) : next());
            at(pixels + j * WIDTH)[i] = j == 1 ? uint8_t(i) : index;
        }
    }
    for (const unsigned width : {WIDTH, WIDTH - 3}) {
        SCOPED_TRACE(width);
        region_block(block, 0, WIDTH, WIDTH - width, 20, width, ROWS);
        load(0x15A, 1u << 8, 4, {block, pixels, 0, 0}, 1u << 15);
        const Image image = display.capture();
        for (unsigned j = 0; j < ROWS; ++j)
            for (unsigned i = 0; i < width; ++i) {
                const uint8_t *entry = at(block + 32 + 4 * at(pixels + j * WIDTH)[i]);
                const unsigned x = WIDTH - width + i;
                for (unsigned k = 0; k < 3; ++k) {
                    const unsigned below = under.pixel(x, 20 + j)[k];
                    const unsigned expected =
                        (entry[1 + k] * entry[0] + below * (255 - entry[0]) + 127) / 255;
                    ASSERT_EQ(image.pixel(x, 20 + j)[k], expected) << i << ", " << j << ", " << k;
                }
            }
    }
}

TEST_F(VideoModel, GraphicsBlendOverRandomLayoutsAndChangesBetweenCapturesByEachPixelsEntry)
{
    // Over a still picture of random pixels, regions of random places, sizes and strides (some
    // reaching past the screen's edges), palettes with none to six transparent entries, and rows
    // of scattered pixels and of runs; between the captures of a layout some rows' indices, or the
    // transparent entries, change. Every pixel is its entry blended over the picture under it.
    write(0x131, 0x91000040);
    uint32_t random = 2024;
    const auto next = [&] { return random = random * 1103515245 + 12345, random >> 16; };
    const uint32_t still = 0xA0300000, luma = 0xA0310000, chroma = 0xA0380000;
    region_block(still, 48, 720, 0, 0, 720, 576);
    for (uint32_t i = 0; i < 720 * 576; ++i) {
        *at(luma + i) = uint8_t(16 + next() % 220);
        *at(chroma + i) = uint8_t(16 + next() % 225);
    }
    load(0x15C, 1u << 24, 8, {still, luma, chroma, 0}, 1u << 31);
    const Image under = display.capture_under_osd();

    const uint32_t block = 0xA00D0200, pixels = 0xA00E0000;
    for (int layout = 0; layout < 30; ++layout) {
        SCOPED_TRACE(layout);
        const unsigned width = 1 + next() % 760, height = 1 + next() % 40;
        const unsigned x = next() % 700, y = next() % 600, stride = width + next() % 24;
        region_block(block, 0, stride, x, y, width, height);
        std::vector<uint8_t> clear;
        for (unsigned n = next() % 7; clear.size() < n;)
            clear.push_back(uint8_t(next()));
        for (unsigned i = 0; i < 256; ++i) {
            const uint8_t entry[4] = {uint8_t(next() % 4 == 0 ? 255 : next() % 255 + 1),
                                      uint8_t(next()), uint8_t(next()), uint8_t(next())};
            std::copy(entry, entry + 4, at(block + 32 + 4 * i));
        }
        for (uint8_t index : clear)
            *at(block + 32 + 4 * index) = 0;
        const unsigned drawn_in = 1 + next() % 8; // one pixel in so many is drawn
        const auto fill_row = [&](unsigned j) {
            uint8_t index = 0;
            for (unsigned i = 0; i < stride; ++i) {
                if (next() % 4 == 0)
                    index = uint8_t(clear.empty() || next() % drawn_in == 0
                                        ? next()
                                        : clear[next() % clear.size()]);
                *at(pixels + j * stride + i) = j % 3 == 1 && next() % 2 ? uint8_t(next()) : index;
            }
        };
        for (unsigned j = 0; j < height; ++j)
            fill_row(j);
        load(0x15A, 1u << 8, 4, {block, pixels, 0, 0}, 1u << 15);
        for (int change = 0; change < 3; ++change) {
            SCOPED_TRACE(change);
            Image expected = under;
            blend_region(expected, block, pixels, stride, x, y, width, height);
            ASSERT_NO_FATAL_FAILURE(expect_same(display.capture(), expected));
            if (change == 0) {
                for (unsigned rows = 1 + next() % 3; rows > 0; --rows)
                    fill_row(next() % height);
            } else {
                // Another set of transparent entries: one more, or one of them drawn again.
                if (!clear.empty() && next() % 2)
                    *at(block + 32 + 4 * clear[next() % clear.size()]) = uint8_t(1 + next() % 254);
                else
                    *at(block + 32 + 4 * *at(pixels + next() % (height * stride))) = 0;
            }
        }
    }
}

/// Two services told apart by their pictures (white and black) and their PTS.
class VideoStream : public VideoModel
{
protected:
    static constexpr uint64_t LIGHT_PTS = 90000;
    static constexpr uint64_t DARK_PTS = 9000000;

    /// Decoder memory in three megabytes from 0x80C00000: frame buffers at decoder address
    /// 0x100000, a 512 KB rate buffer at 0, the user data after it; free run, PAL, playing.
    void start()
    {
        write(0x175, 0x080C);
        write(0x176, 0x080D);
        write(0x177, 0x080E);
        write(0x179, 0x100000 / 128);
        write(0x16F, 0);
        write(0x17F, 0x80000 / 32);
        write(0x16B, 0x80000 / 128);
        write(0x154, 0x400);
        write(0x140, 0x13);
        command(16);
        command(0);
    }

    /// `bytes` of a stream as PES packets of 4 KB on `pid`, the first with PTS `pts`.
    void feed(const std::string &es, size_t bytes, uint16_t pid, uint64_t pts)
    {
        constexpr size_t PES_BYTES = 4096;
        uint8_t counter = 0;
        for (size_t off = 0; off < std::min(bytes, es.size()); off += PES_BYTES) {
            std::string pes = {0, 0, 1, char(0xE0), 0, 0, char(0x80), 0, 0};
            if (off == 0) {
                pes[7] = char(0x80);
                pes[8] = 5;
                test::append_pes_pts(pes, pts);
            }
            pes += es.substr(off, PES_BYTES);
            test::pes_to_ts_packets(pes, pid, counter, [&](const uint8_t *packet) {
                video.receive({packet, 1, clock.now(), 0, true});
            });
        }
    }

    /// The light service's first picture on the video plane, PAL, outputs on.
    VideoDecoder::Picture show_light()
    {
        start();
        write(0x131, 0x91000040);
        write(0x140, read(0x140) | 0x8);
        write(0x151, read(0x151) | 0xFF000000);
        feed(light, 120000, 0x100, LIGHT_PTS);
        EXPECT_GT(frames_to_started(), 0);
        return video.picture();
    }

    /// Frame periods until the started event is up (at most 50); -1 when it never came.
    int frames_to_started()
    {
        for (int frame = 1; frame <= 50; ++frame) {
            clock.advance(40 * MILLISECOND);
            if (read(0x152) & 0x01000000)
                return frame;
        }
        return -1;
    }

    std::string light = test::read_file(std::string(MEDIA_FOLDER) + "/light.m2v");
    std::string dark = test::read_file(std::string(MEDIA_FOLDER) + "/dark.m2v");
};

TEST_F(VideoStream, TheVideoPlaneShowsThePicturesBytesAsTheyAreAtEachCapture)
{
    const VideoDecoder::Picture picture = show_light();
    ASSERT_NE(picture.luma, nullptr);
    ASSERT_EQ(picture.lines, 576u);
    // Studio-range BT.601 of every pixel, rounded as the display does.
    const auto expect_picture = [&](const Image &image) {
        const auto clamp = [](int v) { return std::clamp(v, 0, 255); };
        for (unsigned y = 0; y < 576; ++y)
            for (unsigned x = 0; x < 720; ++x) {
                const int c = 298 * (picture.luma[y * 720 + x] - 16) + 128;
                const int cb = picture.chroma[y / 2 * 720 + (x & ~1u)] - 128;
                const int cr = picture.chroma[y / 2 * 720 + (x | 1)] - 128;
                const uint8_t rgb[3] = {uint8_t(clamp((c + 409 * cr) >> 8)),
                                        uint8_t(clamp((c - 100 * cb - 208 * cr) >> 8)),
                                        uint8_t(clamp((c + 516 * cb) >> 8))};
                ASSERT_EQ(std::memcmp(image.pixel(x, y), rgb, 3), 0) << x << ", " << y;
            }
    };
    // A window of half the size at the top left: every second pixel of every second line.
    const auto expect_window = [&](const Image &full) {
        write(0x17B, 360 << 16 | 288);
        write(0x17C, 720 << 16 | 576);
        write(0x17D, 0x40000000);
        write(0x17E, 0);
        write(0x154, read(0x154) | 0xC);
        const Image window = display.capture();
        write(0x154, read(0x154) & ~0xCu);
        for (unsigned y = 0; y < 288; ++y)
            for (unsigned x = 0; x < 360; ++x)
                ASSERT_EQ(std::memcmp(window.pixel(x, y), full.pixel(2 * x, 2 * y), 3), 0)
                    << x << ", " << y;
    };
    Image image = display.capture();
    expect_picture(image);
    expect_window(image);
    // Bytes written over the shown picture (as the firmware clears a frame buffer) show at once,
    // luma and chroma alike.
    auto *luma = const_cast<uint8_t *>(picture.luma);
    auto *chroma = const_cast<uint8_t *>(picture.chroma);
    for (unsigned i = 0; i < 720 * 576; i += 3)
        luma[i] = uint8_t(i);
    for (unsigned i = 0; i < 720 * 288; i += 5)
        chroma[i] = uint8_t(i * 7);
    image = display.capture();
    expect_picture(image);
    expect_window(image);
    chroma[720 * 288 - 1] ^= 0x40;
    image = display.capture();
    expect_picture(image);
    EXPECT_EQ(guest_errors, 0);
}

TEST_F(VideoStream, GraphicsOverTheVideoFollowsEveryChangeBetweenCaptures)
{
    // The graphics plane over a picture of random pixels, captured two or three times after each
    // change of one to three of: the picture's bytes, some rows' indices, an entry's colour, the
    // set of transparent entries (a few, or so many that no places are listed), the region's place;
    // or for one step the video window, the background under a hidden video plane, the graphics
    // plane hidden; or of nothing. Every pixel is its entry blended over the picture under it.
    const VideoDecoder::Picture picture = show_light();
    ASSERT_NE(picture.luma, nullptr);
    auto *luma = const_cast<uint8_t *>(picture.luma);
    auto *chroma = const_cast<uint8_t *>(picture.chroma);
    uint32_t random = 74;
    const auto next = [&] { return random = random * 1103515245 + 12345, random >> 16; };
    for (unsigned i = 0; i < 720 * 576; ++i)
        luma[i] = uint8_t(16 + next() % 220);
    for (unsigned i = 0; i < 720 * 288; ++i)
        chroma[i] = uint8_t(16 + next() % 225);
    write(0x17B, 360 << 16 | 288); // the window, while shown: half size at 100, 60
    write(0x17C, 720 << 16 | 576);
    write(0x17D, 100 << 16 | 60);
    write(0x17E, 0);

    const uint32_t block = 0xA00D0200, pixels = 0xA00E0000;
    constexpr unsigned STRIDE = 736, WIDTH = 700, HEIGHT = 150;
    region_block(block, 0, STRIDE, 10, 100, WIDTH, HEIGHT);
    for (unsigned i = 0; i < 256; ++i) {
        const uint8_t entry[4] = {uint8_t(i == 0 || i == 7 ? 0 : next() % 255 + 1), uint8_t(next()),
                                  uint8_t(next()), uint8_t(next())};
        std::copy(entry, entry + 4, at(block + 32 + 4 * i));
    }
    const auto fill_row = [&](unsigned j) {
        uint8_t index = 0;
        for (unsigned i = 0; i < STRIDE; ++i) {
            if (next() % 4 == 0)
                index = uint8_t(next() % 3 ? (next() % 2 ? 0 : 7) : next());
            *at(pixels + j * STRIDE + i) = index;
        }
    };
    for (unsigned j = 0; j < HEIGHT; ++j)
        fill_row(j);
    load(0x15A, 1u << 8, 4, {block, pixels, 0, 0}, 1u << 15);

    const auto expect_blend = [&] {
        const Image image = display.capture();
        Image expected = display.capture_under_osd();
        if (read(0x15A) & 1u << 15)
            blend_region(expected, block, pixels, STRIDE,
                         unsigned(at(block + 8)[0] << 8 | at(block + 8)[1]),
                         unsigned(at(block + 10)[0] << 8 | at(block + 10)[1]), WIDTH, HEIGHT);
        expect_same(image, expected);
    };
    // The changes undone at the next step.
    const auto toggle_window = [&] { write(0x154, read(0x154) ^ 0xC); };
    const auto toggle_video = [&] {
        write(0x140, read(0x140) ^ 0x8);
        write(0x154, (read(0x154) & 0xFFFF) | (next() & 0xFFFF) << 16);
    };
    const auto toggle_graphics = [&] { write(0x15A, read(0x15A) ^ 1u << 15); };
    std::function<void()> undo;
    const auto change = [&](unsigned what) {
        switch (what) {
        case 0: // the picture's bytes, in a few places
            for (unsigned n = 1 + next() % 4; n > 0; --n) {
                luma[next() * 37 % (720 * 576)] ^= 0x20;
                chroma[next() * 37 % (720 * 288)] ^= 0x10;
            }
            break;
        case 1: // some rows' indices
            for (unsigned n = 1 + next() % 3; n > 0; --n)
                fill_row(next() % HEIGHT);
            break;
        case 2: // an entry's colour, at times with a row's indices
            at(block + 32 + 4 * (1 + next() % 255))[1 + next() % 3] ^= 0x55;
            if (next() % 2)
                fill_row(next() % HEIGHT);
            break;
        case 3: // a transparent entry drawn, or one more transparent
            if (next() % 2)
                *at(block + 32 + 4 * (next() % 2 ? 0 : 7)) = uint8_t(1 + next() % 254);
            else
                *at(block + 32 + 4 * (next() % 256)) = 0;
            break;
        case 4: // so many transparent entries that none are listed, or again 0 and 7 only
            for (unsigned i = 1; i < 256; ++i)
                if (i != 7 && i % 5 == 0)
                    *at(block + 32 + 4 * i) = next() % 2 ? 0 : uint8_t(1 + next() % 254);
            *at(block + 32) = 0;
            *at(block + 32 + 28) = 0;
            break;
        case 5: // the region's place, at times reaching past the screen's edges
            put16(block + 8, uint16_t(next() % 100));
            put16(block + 10, uint16_t(next() % 500));
            break;
        case 6:
            if (!undo)
                toggle_window(), undo = toggle_window;
            break;
        case 7:
            if (!undo)
                toggle_video(), undo = toggle_video;
            break;
        default:
            if (!undo)
                toggle_graphics(), undo = toggle_graphics;
            break;
        }
    };
    for (int step = 0; step < 80; ++step) {
        SCOPED_TRACE(step);
        if (undo)
            std::exchange(undo, nullptr)();
        if (step > 0)
            for (unsigned n = 1 + next() % 3; n > 0; --n)
                if (next() % 10 != 0)
                    change(next() % 9);
        for (unsigned capture = 2 + next() % 2; capture > 0; --capture)
            ASSERT_NO_FATAL_FAILURE(expect_blend());
    }
    EXPECT_EQ(guest_errors, 0);
}

TEST_F(VideoStream, TheFirstPictureAfterAPidChangeIsTheNewServicesOwn)
{
    // A PID register write, and a change seen only in the packets; each with the display hold
    // that the firmware sets before a change and without it: the held picture is the old
    // service's and gives way to the new one's first picture.
    for (const bool register_write : {true, false}) {
        for (const bool held : {false, true}) {
            SCOPED_TRACE(std::string(register_write ? "register write" : "packets") +
                         (held ? ", held" : ""));
            start();
            feed(light, 120000, 0x100, LIGHT_PTS);
            ASSERT_GT(frames_to_started(), 0);
            EXPECT_NEAR(video.picture().luma[360 * 720 + 300], 235, 4);
            EXPECT_LT(video.picture().pts, DARK_PTS);
            if (held)
                write(0x154, read(0x154) | 0x30);
            // Pictures and data of the old service are still queued when the service changes.
            if (register_write)
                video.selection_changed();
            feed(dark, 120000, 0x200, DARK_PTS);
            ASSERT_GT(frames_to_started(), 0);
            const VideoDecoder::Picture shown = video.picture();
            EXPECT_NEAR(shown.luma[360 * 720 + 300], 16, 4);
            EXPECT_GE(shown.pts, DARK_PTS);
            EXPECT_LT(shown.pts, DARK_PTS + 3600 * 2);
            write(0x154, read(0x154) & ~0x30u);
            command(7);
        }
    }
    EXPECT_EQ(guest_errors, 0);
}

/// Trick play on the light service: every picture is told apart by its PTS, 3600 apart.
class VideoTrick : public VideoStream
{
protected:
    static constexpr uint64_t FRAME = 3600;

    /// Starts free running with the light service's pictures queued.
    void start_light()
    {
        start();
        feed(light, light.size(), 0x100, LIGHT_PTS);
    }

    /// The shown picture's PTS after each of `periods` frame periods.
    std::vector<uint64_t> shown_over(int periods)
    {
        std::vector<uint64_t> shown;
        for (int i = 0; i < periods; ++i) {
            clock.advance(40 * MILLISECOND);
            shown.push_back(video.picture().pts);
        }
        return shown;
    }

    uint32_t events() { return read(0x152); }
};

TEST_F(VideoTrick, FastForwardShowsEveryNthPictureAtTheFrameRate)
{
    const struct {
        uint16_t parameter;
        uint64_t speed;
    } cases[] = {{0x8000, 2}, {0xC000, 4}, {0xE000, 6}, {0, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.speed);
        start_light();
        shown_over(3);
        command(3, c.parameter);
        write(0x154, read(0x154) | 0x20); // as the firmware does: 0x20 alone does not hold
        const std::vector<uint64_t> shown = shown_over(6);
        for (size_t i = 2; i < shown.size(); ++i)
            EXPECT_EQ(shown[i] - shown[i - 1], c.speed * FRAME) << i;
        write(0x154, read(0x154) & ~0x20u);
        command(7);
    }
    EXPECT_EQ(guest_errors, 0);
}

TEST_F(VideoTrick, SlowForwardKeepsEachPictureForTwiceItsFactorInFramePeriods)
{
    for (uint16_t factor = 1; factor <= 4; ++factor) {
        SCOPED_TRACE(factor);
        start_light();
        shown_over(3);
        command(4, factor);
        const std::vector<uint64_t> shown = shown_over(2 + 3 * 2 * factor);
        // Count the periods between changes of the picture, after the first change.
        std::vector<size_t> changes;
        for (size_t i = 1; i < shown.size(); ++i) {
            if (shown[i] != shown[i - 1]) {
                EXPECT_EQ(shown[i] - shown[i - 1], FRAME);
                changes.push_back(i);
            }
        }
        ASSERT_GE(changes.size(), 2u);
        for (size_t k = 1; k < changes.size(); ++k)
            EXPECT_EQ(changes[k] - changes[k - 1], 2u * factor);
        command(7);
    }
}

TEST_F(VideoTrick, FreezeClearsTheRunBitAndEachSettingOfItShowsTheNextPicture)
{
    start_light();
    shown_over(3);
    command(2);
    EXPECT_EQ(read(0x140) & 1, 1u); // cleared once frozen, at the next frame period
    const uint64_t frozen = shown_over(1).back();
    EXPECT_EQ(read(0x140) & 1, 0u);
    EXPECT_EQ(shown_over(10).back(), frozen);
    const size_t taken = read(0x146) & 0xFFFF;
    for (uint64_t step = 1; step <= 3; ++step) {
        write(0x140, read(0x140) | 1);
        clock.advance(40 * MILLISECOND);
        EXPECT_EQ(read(0x140) & 1, 0u);
        EXPECT_EQ(video.picture().pts, frozen + step * FRAME);
        EXPECT_EQ(shown_over(5).back(), frozen + step * FRAME);
    }
    // A write that leaves the bit set, or sets other bits, is no step.
    write(0x140, read(0x140) | 1);
    write(0x140, read(0x140) | 0x20);
    EXPECT_EQ(shown_over(5).back(), frozen + 4 * FRAME);
    EXPECT_LE(read(0x146) & 0xFFFF, taken + 16384); // no more data taken than steps need
    // Play goes on from there at the normal rate, once the run bit is set again.
    command(0);
    EXPECT_EQ(shown_over(3).back(), frozen + 4 * FRAME);
    write(0x140, read(0x140) | 1);
    const std::vector<uint64_t> shown = shown_over(3);
    EXPECT_EQ(shown[2] - shown[1], FRAME);
    EXPECT_EQ(guest_errors, 0);
}

TEST_F(VideoTrick, StopReportsTheHeldPictureWithItsCompletionAndStepsAfterIt)
{
    start_light();
    clock.advance(MILLISECOND);
    events();
    command(7);
    EXPECT_EQ(events(), 0x40000000u); // nothing shown yet: no picture to report
    command(0);
    const uint64_t held = shown_over(4).back();
    events();
    command(7);
    EXPECT_EQ(events(), 0x40000400u);
    EXPECT_EQ(shown_over(5).back(), held);
    write(0x140, read(0x140) & ~1u);
    write(0x140, read(0x140) | 1);
    clock.advance(40 * MILLISECOND);
    EXPECT_EQ(video.picture().pts, held + FRAME);
    EXPECT_EQ(read(0x140) & 1, 0u);
}

TEST_F(VideoTrick, PicturesReportTheirPtsTypeAndTheSyncEventOnlyWithTheirOwnPts)
{
    start_light();
    const uint8_t *user = at(0x80C80000);
    int sync_events = 0, pictures = 0;
    std::vector<unsigned> types;
    for (int i = 0; i < 12; ++i) {
        clock.advance(40 * MILLISECOND);
        const uint32_t e = events();
        if (!(e & 0x400))
            continue;
        ++pictures;
        if (e & 0x08000000) {
            ++sync_events;
            EXPECT_EQ(pictures, 1); // only the first picture came with a PTS
        }
        uint64_t pts = uint64_t(user[0x181] >> 1 & 7) << 30 | uint64_t(user[0x182]) << 22 |
                       uint64_t(user[0x183] >> 1) << 15 | uint64_t(user[0x184]) << 7 |
                       user[0x185] >> 1;
        EXPECT_EQ(pts, video.picture().pts);
        types.push_back(user[0x1FA] >> 5);
    }
    EXPECT_EQ(sync_events, 1);
    ASSERT_GE(types.size(), 7u);
    // Display order of the GOP: I B B P B B P ...
    EXPECT_EQ(types[0], 1u);
    EXPECT_EQ(types[1], 3u);
    EXPECT_EQ(types[3], 2u);
}

TEST_F(VideoTrick, APictureFarFromTheStcIsStillShownAtTheFrameRate)
{
    start();
    write(0x140, 0x3); // synchronised, but the clock is nowhere near the stream
    feed(light, light.size(), 0x100, DARK_PTS);
    const std::vector<uint64_t> shown = shown_over(4);
    EXPECT_EQ(shown[3] - shown[2], FRAME);
    EXPECT_EQ(shown[2] - shown[1], FRAME);
    EXPECT_NE(events() & 0x8, 0u);
}

// A picture up to 3 s ahead of the clock waits for it, as the pictures after a rate-buffer reset
// do once the clock was set from the shown one; further ahead it is far off and shown at once.
TEST_F(VideoTrick, APictureAheadOfTheStcWaitsForItUnlessItIsFarAhead)
{
    for (const double seconds : {2.5, 3.5}) {
        SCOPED_TRACE(seconds);
        start();
        const uint64_t ahead = uint64_t(seconds * 90000);
        system_ticks = 0;
        write(0x143, uint32_t((DARK_PTS - ahead) & 1) << 9);
        write(0x142, uint32_t((DARK_PTS - ahead) >> 1));
        write(0x140, 0x3); // synchronised
        events();
        feed(light, light.size(), 0x100, DARK_PTS);
        const bool far = seconds > 3;
        const std::vector<uint64_t> shown = shown_over(10);
        EXPECT_EQ(shown.back() >= DARK_PTS, far);
        EXPECT_EQ((events() & 0x8) != 0, far);
        system_ticks = ahead;
        EXPECT_GE(shown_over(2).back(), DARK_PTS);
    }
}

/// The moving pattern's first 400 KB (a GOP and a half of I, P and B-pictures) as the model takes
/// them, beside every picture of the same bytes as the whole decoder gives them, in display order.
class VideoOnDemand : public VideoTrick
{
protected:
    static constexpr size_t BYTES = 400000;

    void start_pattern()
    {
        start();
        feed(pattern, BYTES, 0x100, LIGHT_PTS);
    }

    /// The shown picture, decoded as someone looks, is the whole decoder's of its PTS.
    void expect_shown_as_decoded(const char *when)
    {
        const VideoDecoder::Picture shown = video.picture();
        ASSERT_TRUE(shown.luma) << when;
        const size_t index = size_t((shown.pts - LIGHT_PTS) / FRAME);
        ASSERT_LT(index, decoded.size()) << when;
        const VideoCodec::Frame &frame = decoded[index];
        EXPECT_TRUE(std::equal(frame.luma.begin(), frame.luma.end(), shown.luma))
            << when << ", picture " << index;
        EXPECT_TRUE(std::equal(frame.chroma.begin(), frame.chroma.end(), shown.chroma))
            << when << ", picture " << index;
    }

    std::string pattern = test::read_file(std::string(MEDIA_FOLDER) + "/pattern.m2v");
    std::vector<VideoCodec::Frame> decoded = [this] {
        std::vector<VideoCodec::Frame> frames;
        VideoCodec whole;
        const auto keep = [&](VideoCodec::Frame &&f) { frames.push_back(std::move(f)); };
        whole.feed(reinterpret_cast<const uint8_t *>(pattern.data()), BYTES, VideoCodec::NO_PTS,
                   VideoDecoder::SCREEN_WIDTH, 576, keep);
        whole.finish(VideoDecoder::SCREEN_WIDTH, 576, keep);
        return frames;
    }();
};

TEST_F(VideoOnDemand, APictureLookedAtIsTheWholeDecodersWhateverWasLookedAtBefore)
{
    const struct {
        const char *name;
        int periods;
        int look_every;
        uint16_t fast; ///< fast play's parameter from the third period on; 1: normal play
    } cases[] = {{"every picture", 12, 1, 1},
                 {"every third", 12, 3, 1},
                 {"once, late", 11, 11, 1},
                 {"fast play", 5, 1, 0xC000}};
    ASSERT_GT(decoded.size(), 12u);
    for (const auto &c : cases) {
        start_pattern();
        for (int period = 1; period <= c.periods; ++period) {
            if (period == 3 && c.fast != 1)
                command(3, c.fast);
            clock.advance(40 * MILLISECOND);
            if (period % c.look_every == 0)
                expect_shown_as_decoded(c.name);
        }
        command(7);
    }
    EXPECT_GT(video.pictures_decoded_on_demand(), 0u);
    EXPECT_EQ(guest_errors, 0);
}

TEST_F(VideoOnDemand, WhatElseWroteIntoTheFrameBufferBeforeTheLookStays)
{
    // The three PAL luma buffers of the block at decoder address 0x100000.
    constexpr uint32_t LUMA[] = {0x80D99480, 0x80E31280, 0x80D00000};
    const struct {
        const char *name;
        uint32_t bytes; ///< written at the start of each luma buffer
    } cases[] = {{"cleared", 720 * 576}, {"4 KB", 4096}};
    for (const auto &c : cases) {
        start_pattern();
        clock.advance(5 * 40 * MILLISECOND);
        for (const uint32_t buffer : LUMA)
            std::memset(at(buffer), 0x42, c.bytes);
        const VideoDecoder::Picture shown = video.picture();
        ASSERT_TRUE(shown.luma);
        EXPECT_TRUE(std::all_of(shown.luma, shown.luma + c.bytes, [](uint8_t b) {
            return b == 0x42;
        })) << c.name;
        const VideoCodec::Frame &frame = decoded[size_t((shown.pts - LIGHT_PTS) / FRAME)];
        EXPECT_TRUE(
            std::equal(frame.luma.begin() + c.bytes, frame.luma.end(), shown.luma + c.bytes))
            << c.name;
        clock.advance(40 * MILLISECOND); // the next picture, into another buffer
        expect_shown_as_decoded(c.name);
        command(7);
    }
}

TEST_F(VideoTrick, ARateBufferResetReportsTheFirstPictureAndTakesTheBufferSizeAnew)
{
    start_light();
    clock.advance(200 * MILLISECOND);
    events();
    command(8, 0xF000);
    EXPECT_EQ(events() & 0x10000000, 0u);
    feed(light, light.size(), 0x100, LIGHT_PTS);
    clock.advance(40 * MILLISECOND);
    EXPECT_NE(events() & 0x10000000, 0u);

    // Capped at 256 KB: 300 KB of undecoded data leave no room; in 512 KB they do.
    for (const uint32_t words : {0x40000u / 32, 0x80000u / 32}) {
        SCOPED_TRACE(words);
        write(0x140, 0x10); // not decoding
        write(0x17F, words);
        command(8, 0x8000);
        feed(std::string(300000, '\0'), 300000, 0x100, LIGHT_PTS);
        uint8_t packet[188] = {0x47, 0x01, 0x00, 0x10};
        EXPECT_EQ(video.ready_for(packet), words * 32 > 300000);
    }
}

TEST_F(VideoTrick, PacketsInARowAsReadyCountSaysEachFindRoomUntilTheRateBufferIsFull)
{
    start();
    write(0x140, 0x10); // not decoding: the rate buffer only fills
    write(0x17F, 0x40000 / 32);
    command(8, 0x8000);
    // PES packets of 4 KB each, so that headers under way come and go inside the rows.
    std::vector<std::string> payloads;
    for (int i = 0; i < 80; ++i)
        payloads.push_back(std::string(4096, char(i)));
    const std::vector<uint8_t> packets = test::pes_packets(payloads, 0xE0, 0x100);
    test::expect_rows_until_full(video, packets, clock.now(), 40);
}

TEST_F(VideoTrick, TheRateBufferHoldsThePayloadsInOrderAndFromItsStartAfterAReset)
{
    start();
    write(0x140, 0x10); // not decoding: the rate buffer only fills
    write(0x17F, 0x40000 / 32);
    command(8, 0x8000);
    // PES packets of sizes that put the header's end and the padded last packet at other places
    // in the packets, in bursts of one to three packets.
    const auto fill = [&](int first, int count) {
        std::vector<std::string> payloads;
        std::string bytes;
        for (int i = first; i < first + count; ++i) {
            std::string payload(3000 + 37 * size_t(i), '\0');
            for (size_t n = 0; n < payload.size(); ++n)
                payload[n] = char(n * 7 + size_t(i));
            bytes += payload;
            payloads.push_back(std::move(payload));
        }
        const std::vector<uint8_t> packets = test::pes_packets(payloads, 0xE0, 0x100);
        const size_t total = packets.size() / TS_PACKET_SIZE;
        for (size_t at = 0, burst = 1; at < total; at += burst, burst = burst % 3 + 1) {
            video.receive(
                {&packets[at * TS_PACKET_SIZE], std::min(burst, total - at), clock.now(), 0, true});
        }
        return bytes;
    };
    const auto rate_buffer = [&](size_t size) {
        const uint8_t *bytes = video.memory(video.physical(0), uint32_t(size));
        return bytes ? std::string(bytes, bytes + size) : std::string();
    };
    const std::string before = fill(0, 12);
    EXPECT_EQ(rate_buffer(before.size()), before);
    command(8, 0x8000);
    const std::string after = fill(12, 5);
    EXPECT_EQ(rate_buffer(after.size()), after);
}

TEST_F(VideoModel, EachFieldRaisesItsEventAndSendsTheLinesOfItsBuffer)
{
    write(0x175, 0x0A00); // segment 0: decoder address 0 is 0xA0000000
    write(0x16C, (0x1000 / 128) << 16 | 0x1600 / 128);
    write(0x155, 0x4300 | 7);
    const auto put_line = [&](uint32_t buffer, unsigned index, uint8_t first, bool run_in = true) {
        uint8_t *line = at(0xA0000000 + buffer + index * 48);
        line[0] = line[1] = run_in ? 0xAA : 0x00;
        line[2] = 0xE4;
        for (int i = 0; i < 42; ++i)
            line[3 + i] = uint8_t(first + i);
    };
    put_line(0x1000, 0, 0x10);
    put_line(0x1000, 1, 0x20);
    put_line(0x1000, 2, 0x30, false); // no clock run-in: an empty line
    for (unsigned i = 0; i < 3; ++i)
        put_line(0x1600, i, uint8_t(0x40 + 0x10 * i));
    write(0x156, 0);
    write(0x157, 0xFFFFFFFF);
    write(0x156, 0x100);
    write(0x157, 0x5); // field 1 sends buffer lines 0 and 2
    write(0x153, 0x80);

    clock.advance(20 * MILLISECOND); // the field starting at 20 ms is field 1
    EXPECT_TRUE(line);
    EXPECT_EQ(read(0x152), 0x80u);
    EXPECT_EQ(read(0x13A) >> 28 & 1, 1u);
    EXPECT_TRUE(video.vbi_capture().empty()); // its lines are not over yet
    clock.advance(2 * MILLISECOND);
    ASSERT_EQ(video.vbi_capture().size(), 2u);
    EXPECT_EQ(video.vbi_capture()[0].line, 7u);
    EXPECT_EQ(video.vbi_capture()[1].line, 9u);
    EXPECT_EQ(video.vbi_capture()[1].bytes[1], 0x60);
    EXPECT_EQ(video.vbi_capture()[1].field, 1u);
    EXPECT_EQ(video.vbi_capture()[1].time, 21400 * MICROSECOND);

    clock.advance(20 * MILLISECOND);
    EXPECT_EQ(read(0x13A) >> 28 & 1, 0u);
    ASSERT_EQ(video.vbi_capture().size(), 4u);
    EXPECT_EQ(video.vbi_capture()[2].field, 0u);
    EXPECT_EQ(video.vbi_capture()[3].line, 8u);
    EXPECT_EQ(video.vbi_capture()[3].bytes[0], 0xE4);
    EXPECT_EQ(video.vbi_capture()[3].bytes[1], 0x20);

    // With the event masked and both fields' lines off, the fields stop.
    write(0x153, 0);
    write(0x157, 0);
    write(0x156, 0);
    write(0x157, 0);
    clock.advance(100 * MILLISECOND);
    EXPECT_EQ(video.vbi_capture().size(), 4u);
    EXPECT_EQ(guest_errors, 0);
}

} // namespace
