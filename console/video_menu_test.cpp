// Tests of the console's video menu, against the decoder, OSD and encoder models.
#include "console/video_menu.h"

#include "drv/minta/denc/denc.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_a/testing/mpeg_a_testing.h"
#include "drv/minta/mpeg_v/decoder_mem_map.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "drv/minta/osd/hal_osd.h"
#include "mw/db/settings.h"
#include "platform/chip_regs/video.h"
#include "platform/core/format.h"
#include "tests/support/machine.h"
#include "ui/framework/cursor_region.h"
#include "ui/framework/ui.h"
#include "ui/vela/vela_screen.h"

namespace
{

using testing::HasSubstr;

const std::string NOTE = "NOTE: This command is targetted for removal in the future\n"
                         "      Notify your FAE if you require this command\n";
const std::string VIDEO_ARGUMENTS = "Incorrect number of arguments was specified\n\r";
const std::string UNKNOWN_VIDEO = "Unknown video command\r\n";

class VideoMenu : public test::MachineTest
{
protected:
    /// The decoders, encoders, OSD and the UI's cursor and graphics regions as start-up leaves
    /// them.
    void start(const std::function<void()> &body)
    {
        run([&] {
            decoder_mem_map = mpeg_a_start_up_record(mpeg_v_start_up_record());
            ASSERT_EQ(denc_setstat(DENC_PAL), 0);
            ASSERT_EQ(mpeg_v_init(&decoder_mem_map), 0);
            ASSERT_EQ(mpeg_a_init(&decoder_mem_map), 0);
            ASSERT_EQ(hal_osd_driver_init(0xD0000, 0xD0000, 0xD000, 0xA00D0000, 0xA0000000,
                                          0xA01A0000, 0),
                      0);
            ui_ring_init();
            vela_create_main_chain();
            cur_region_create();
            take_console();
            body();
        });
    }

    std::string menu(const std::string &text, int result = 0)
    {
        take_console();
        EXPECT_EQ(video_debug_menu(text.c_str()), result) << text;
        return take_console();
    }

    uint32_t reg(uint32_t number) { return board.video.reg(number); }

    /// The cursor region's 4-bit pixel at (x, y).
    static int cursor_pixel(int x, int y)
    {
        const hal_osd_region *region = cur_region_get();
        const uint8_t byte = *pointer_to(region->current_pixel_buffer +
                                         uint32_t(y * region->stride) + uint32_t(x / 2));
        return x % 2 == 0 ? byte >> 4 : byte & 0xF;
    }

    static int coloured(int x0, int x1, int y0, int y1)
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += cursor_pixel(x, y) != 0;
        return count;
    }
};

TEST_F(VideoMenu, WordsNumbersAndTheirErrors)
{
    const struct {
        const char *text;
        std::string output;
        int result = 0;
    } cases[] = {
        {"spd 1 2 3 4", UNKNOWN_VIDEO, -1},
        {"clip 80000000 10", UNKNOWN_VIDEO, -1},
        {"", UNKNOWN_VIDEO, -1},
        {"ini5",
         "Incorrect number of arguments was specified\r\nUsage: v ini5 <0|1>  ie. v ini5 1\r\n"},
        {"ini6 x",
         "Incorrect number of arguments was specified\r\nUsage: v ini6 <0|1>  ie. v ini6 1\r\n"},
        {"ini7", "Incorrect number of arguments was specified\r\n"
                 "Usage: v ini7 <no. VBI Lines>  ie. v ini7 0x10\r\n"},
        {"read", "Incorrect number of arguments was specified\r\n"
                 "Usage: v read <addr>  ie. v read 0x140\r\n"},
        {"writ 140", "Incorrect number of arguments was specified\r\n"
                     "Usage: v writ <addr value>  ie. v writ 0x140 0x0000A01B\r\n"},
        {"wstc 1", "Incorrect number of arguments was specified\r\n"
                   "Usage: v wstc <bits 32-1 bit 0>  ie. v wstc 0x0308A5B1 1\r\n"},
        {"atrset 2", "Incorrect number of arguments was specified[ex : v atrset 2 5]\n\r"},
        {"atrset 2 9", ""},
        {"atrset 16 1", VIDEO_ARGUMENTS},
        {"enapln 4", VIDEO_ARGUMENTS},
        {"displn 0", VIDEO_ARGUMENTS},
        {"bkc 1 2", NOTE + VIDEO_ARGUMENTS},
        {"pict", NOTE + VIDEO_ARGUMENTS},
        {"pict 2", NOTE + "Incorrect display mode was entered\n\r"},
        {"contcon 1 2 3", VIDEO_ARGUMENTS},
        {"wmemn a0f00000 0 ff", ""},
        {"rmem a0f00000 0", ""},
        {"read 148", "Register read for 0x00000148 failed\r\n"},
        {"writ 152 1", "Register write for 0x00000152 failed\r\n"},
        {"writ 15b 1234", "Written 0x00001234 to register 0x0000015b\r\n"},
        {"wpts 12345678 1", NOTE + "calling mpeg_v_hw_write_pts() with following args\n\r"
                                   "12345678 1\n\r"},
        {"rtim", NOTE + "      Use 'v dreg' instead to read the STC\n"},
    };
    start([&] {
        const uint32_t mode = reg(VID_REG_DISPLAY_MODE);
        for (const auto &c : cases) {
            const std::string shown = menu(c.text, c.result);
            if (std::string(c.text) == "rtim")
                EXPECT_THAT(shown, testing::StartsWith(c.output));
            else
                EXPECT_EQ(shown, c.output) << c.text;
        }
        EXPECT_EQ(reg(VID_REG_DISPLAY_MODE), mode);
        EXPECT_EQ(reg(VID_REG_RB_THRESHOLD), 0x1234u);
        EXPECT_EQ(menu("read 0x15B"), "Read 0x00001234 from register 0x0000015b\r\n");
    });
}

TEST_F(VideoMenu, FieldsOfTheDecoderRecord)
{
    start([&] {
        EXPECT_EQ(menu("inid"), "pal_mode  (4)= 0x00000001\r\n"
                                "letterbox (5)= 0x00000001\r\n"
                                "mode_16x9 (6)= 0x00000000\r\n"
                                "num vbi l (7)= 0x00000001\r\n"
                                "start_addr(8)= 0xa0200000\r\n"
                                "mem_size  (9)= 0x000af800\r\n"
                                "alt_mcode (b)= 0x00000000\r\n"
                                "denc flag (c)= 0x00000001\r\n");
        menu("ini5 0");
        menu("ini6 0x1");
        EXPECT_EQ(decoder_mem_map.letterbox, 0u);
        EXPECT_EQ(decoder_mem_map.mode_16x9, 1u);
        EXPECT_EQ(menu("ini8 a0300000"), NOTE);
        EXPECT_EQ(decoder_mem_map.start_addr, 0xA0300000u);
        menu("ini8 a0200000");

        // The count is hexadecimal: 10 is 16 lines; 20 is 32, which the decoder refuses.
        menu("ini7 10");
        EXPECT_EQ(decoder_mem_map.vbi_lines, 16u);
        EXPECT_EQ(menu("hwinit"), "");
        menu("ini7 20");
        EXPECT_EQ(decoder_mem_map.vbi_lines, 32u);
        EXPECT_EQ(menu("hwinit"), "mpeg_v_hw_init() failed\r\n");
        menu("ini7 1");

        // PAL keeps a flag of 2 and makes 0 or 3 into 1; NTSC sets 0.
        const struct {
            uint32_t before;
            const char *text;
            uint32_t after;
        } standards[] = {
            {2, "inip", 2}, {0, "inip", 1}, {3, "inip", 1}, {1, "inin", 0}, {5, "init", 1},
        };
        for (const auto &s : standards) {
            decoder_mem_map.pal_mode = s.before;
            EXPECT_EQ(menu(s.text), "") << s.text << s.before;
            EXPECT_EQ(decoder_mem_map.pal_mode, s.after) << s.text << s.before;
        }
        EXPECT_NE(reg(VID_REG_DISPLAY_MODE) & VID_MODE_PAL, 0u);
    });
}

TEST_F(VideoMenu, RegistersAndClocksAsTheModelHasThem)
{
    start([&] {
        const std::string dump = menu("dreg");
        EXPECT_THAT(dump,
                    testing::StartsWith(sim::format(
                        "Video Control  (0x140) = 0x%08x    Video Mode     (0x141) = 0x%08x\r\n",
                        reg(0x140), reg(0x141))));
        for (uint32_t number : {0x151u, 0x154u, 0x15Au, 0x15Eu, 0x16Bu, 0x175u, 0x17Fu})
            EXPECT_THAT(dump, HasSubstr(sim::format("(0x%03X) = 0x%08x", number, reg(number))))
                << number;
        EXPECT_THAT(dump, HasSubstr("Display Control(0x151)"));
        EXPECT_THAT(dump, HasSubstr(sim::format("Still Bgnd Cntl(0x15C) = 0x%08x\n\r"
                                                "PTS Delta      (0x15E) = 0x%08x\r\n",
                                                reg(0x15C), reg(0x15E))));
        EXPECT_THAT(dump, testing::EndsWith(
                              sim::format("Rate Buff Size (0x17F) = 0x%08x\r\n", reg(0x17F))));
        EXPECT_EQ(std::count(dump.begin(), dump.end(), '='), 46);

        menu("wstc 12345678 1");
        const std::string stc = menu("rtim");
        EXPECT_THAT(stc, HasSubstr("STC bits 32_1  =0x1234"));
        EXPECT_THAT(menu("time"), HasSubstr("VSTC bits 32_1  =0x1234"));

        // The background colour keeps Display Mode's low half; the picture mode bits 1-3.
        const uint32_t low = reg(VID_REG_DISPLAY_MODE) & 0xFFFF;
        menu("bkc 0 0 0");
        EXPECT_EQ(reg(VID_REG_DISPLAY_MODE), 0x00880000u | low);
        menu("pict 7");
        EXPECT_EQ(reg(VID_REG_DISPLAY_MODE) & 0xE, 0xEu);
        menu("pict 0");
        EXPECT_EQ(reg(VID_REG_DISPLAY_MODE) & 0xE, 0u);
    });
}

TEST_F(VideoMenu, CursorAttributesAndBases)
{
    start([&] {
        const std::string bases = menu("dcur");
        EXPECT_THAT(bases,
                    testing::MatchesRegex("Cursor control block base address = 0x[0-9a-f]{8}\n"
                                          "Cursor bitmap base address = 0x[0-9a-f]{8}\n"));
        const uint32_t block = uint32_t(std::stoul(bases.substr(38, 8), nullptr, 16));
        uint8_t *attributes = board.device_memory(block + 96, 10);
        for (int i : {0, 1, 4, 5, 8, 9})
            attributes[i] = 0;

        // Colour 2 gets attribute 5 (bits 1 0 1 over the planes at 96, 100 and 104); colour 9
        // attribute 2 in the second byte of each plane.
        menu("atrset 2 5");
        menu("atrset 9 2");
        EXPECT_EQ(attributes[0], 0x20);
        EXPECT_EQ(attributes[4], 0x00);
        EXPECT_EQ(attributes[8], 0x20);
        EXPECT_EQ(attributes[1], 0x00);
        EXPECT_EQ(attributes[5], 0x40);
        EXPECT_EQ(attributes[9], 0x00);

        // A block base that is no memory is refused.
        menu(sim::format("wcurcb %x", 0));
        EXPECT_EQ(menu("atrset 2 5"), "Invalid address specified\n");
        menu(sim::format("wcurcb %x", block));
        EXPECT_EQ(menu("atrset 2 0"), "");
        EXPECT_EQ(attributes[0], 0x00);
    });
}

TEST_F(VideoMenu, VolumeDrawingsInTheCursorRegion)
{
    start([&] {
        // 240 x 40 does not fit the UI's 192 x 20 region, so only the icon is drawn.
        const hal_osd_rect all{0, CURSOR_REGION_W, 0, CURSOR_REGION_H};
        hal_osd_fill_region(cur_region_get(), 7, &all);
        EXPECT_EQ(menu("volmt"), "");
        EXPECT_EQ(cursor_pixel(100, 10), 7);
        EXPECT_GT(coloured(0, 40, 0, 20), 0);

        set_volume(20);
        EXPECT_EQ(menu("voldn"), "volume level = 20\n");
        EXPECT_EQ(cursor_pixel(47, 10), 7); // no bar
        set_volume(30);
        EXPECT_EQ(menu("voldn"), "volume level = 30\n");
        EXPECT_EQ(cursor_pixel(47, 10), 3);
        EXPECT_EQ(cursor_pixel(65, 10), 3);
        EXPECT_EQ(cursor_pixel(66, 10), 7);
        set_volume(40);
        menu("volup");
        EXPECT_EQ(cursor_pixel(165, 10), 3);
        EXPECT_EQ(cursor_pixel(47, 2), 7);

        // Fill, then a new region that the menu and the UI draw into from then on.
        EXPECT_EQ(menu("filclr 5 0 10 100 110"),
                  "Fill color in the region of Cursor region!(color : 00000005 "
                  "region:0,10,100,110)\n");
        EXPECT_EQ(cursor_pixel(105, 5), 5);
        hal_osd_region *old = cur_region_get();
        EXPECT_EQ(menu("crepln 100 116 200 264 4"), "");
        EXPECT_NE(cur_region_get(), old);
        EXPECT_EQ(cur_region_get()->width, 64);
        EXPECT_EQ(cursor_pixel(63, 15), 4);
        EXPECT_EQ(menu("displn 3"), "");
        EXPECT_EQ(menu("enapln 1"), "");

        // A region that cannot be had ends the command; the region in use stays.
        hal_osd_region *now = cur_region_get();
        EXPECT_THAT(menu("crepln 0 4000 0 4000 1"),
                    testing::EndsWith("\nCursor Region creation failed!\n"));
        EXPECT_EQ(cur_region_get(), now);
    });
}

TEST_F(VideoMenu, MemoryThroughTheAddressMap)
{
    start([&] {
        const std::string invalid = "Invalid address specified\n";
        uint8_t *memory = board.device_memory(0xA0F00000, 64);
        std::fill(memory, memory + 64, 0);
        EXPECT_EQ(menu("mems a0f00000 1234 3"), NOTE);
        EXPECT_EQ(memory[0], 0x34);
        EXPECT_EQ(memory[2], 0x34);
        EXPECT_EQ(memory[3], 0);
        EXPECT_EQ(menu("wmemn a0f00010 17 1ab"), "abababababababababababababababab\nab");
        EXPECT_EQ(memory[0x10 + 16], 0xAB);
        EXPECT_EQ(memory[0x10 + 17], 0);
        menu("wmem a0f00001 5");
        EXPECT_EQ(menu("rmem a0f00000 4"), "34053400");

        const struct {
            const char *text;
            std::string output;
        } refused[] = {
            {"wmemn a0fffff0 20 ff", invalid},     {"mems fffffff0 0 20", NOTE + invalid},
            {"mems 7fe00000 0 4", NOTE + invalid}, // the flash array takes no fill
            {"rmem ffffffff 2", invalid},          {"wmem 1000 1", invalid},
        };
        for (const auto &r : refused)
            EXPECT_EQ(menu(r.text), r.output) << r.text;
    });
}

TEST_F(VideoMenu, Help)
{
    start([&] {
        const std::string help = menu("help");
        EXPECT_THAT(help, testing::StartsWith("-Video Menu" + std::string(67, '-') + "\r\n" +
                                              "clip [addr len]   - play video clip    |"
                                              "dreg              - display all regs   \r\n"));
        EXPECT_THAT(help, testing::EndsWith("wstc <b32-1 b0>   - write STC          \r\n" +
                                            std::string(78, '-') + "\r\n"));
        EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 12);
    });
}

} // namespace
