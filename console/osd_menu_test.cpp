// Tests of the console's OSD test menu.
#include "console/osd_menu.h"

#include "tests/support/machine.h"
#include "ui/framework/ui.h"

namespace
{

using test::MachineTest;

TEST_F(MachineTest, OsdMenuAnswersItsWords)
{
    run([&] {
        ui_ring_init();
        const std::string help = "osd help\nvideo on\nvideo off\nosd on\nosd off\nimg on\n"
                                 "img off\npm addr\ncolor1\ncolor2\ncolor3\nclear\nrect [nn]\n";
        const struct {
            const char *text;
            int result;
            std::string output;
        } cases[] = {
            {"", 0, help},
            {" video on", 0, help},
            {"help me", 0, help},
            {"video on", 0, "enable_video_plane\n"},
            {"video off", 0, "disable_video_plane\n"},
            {"video  on", -1, " video  on on / off error\n"},
            {"video", -1, " video on / off error\n"},
            {"osd on", 0, "enable_osd_plane\n"},
            {"osd of", -1, " osd of on / off error\n"},
            {"img on", -1, "osd command error: img on\n"},
            {"rect", 0, "num=1\n"},
            {"rect300", 0, "num=300\n"},
            {"banner x", -1, "on / off error\n"},
            {"main x", -1, "show / hide error\n"},
            {"bogus", -1, "osd command error: bogus\n"},
            {"pm a0000000 0", 0, "\n"},
            {"pm a0000000", 0, "wrong parameters\n"},
            {"pm 1000 4", 0, "wrong parameters\n"}, // nothing answers there
            {"pm fffffff8 16", 0, "wrong parameters\n"},
            {"pm 80fffff8 9", 0, "wrong parameters\n"},
        };
        for (const auto &c : cases) {
            EXPECT_EQ(osd_debug_menu(c.text), c.result) << c.text;
            EXPECT_EQ(take_console(), c.output) << c.text;
        }
        // Dumps print eight bytes a line.
        auto *memory = reinterpret_cast<uint8_t *>(0xA0F00000);
        for (int i = 0; i < 10; ++i)
            memory[i] = static_cast<uint8_t>(i + 0xA0);
        osd_debug_menu("pm a0f00000 10");
        EXPECT_EQ(take_console(), "a0 a1 a2 a3 a4 a5 a6 a7 \na8 a9 \n");
        // The banner words feed keys to the UI.
        osd_debug_menu("banner on");
        EXPECT_EQ(ui_ring_count(), 3);
        osd_debug_menu("banner off");
        EXPECT_EQ(ui_ring_count(), 4);
    });
}

} // namespace
