// Tests of the start-up order, with doubles for the components that are not built.
#include "system/stbmain.h"

#include <bit>

#include "console/console.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/decoder_mem_map.h"
#include "drv/minta/osd/hal_osd.h"
#include "drv/minta/usb/usb.h"
#include "mw/dvr/dvr.h"
#include "mw/rec_timer/rec_timer.h"
#include "tests/support/machine.h"

using testing::ElementsAre;

namespace
{

// Runs the start-up task on a simulated board with its whole call table replaced by lambdas, which
// log their name and the init-done flag into a shared list. One test checks the order of the steps
// and the failures reported on the console, the other the memory map and the OSD arguments handed
// on. The lists are globals that the fixture does not empty, so the order test needs them empty
// when it starts.
std::vector<std::string> calls; ///< each with the init-done flag as it was then
std::vector<uint32_t> osd_arguments;
decoder_memory audio_map;

// The flag is read during the call, so "standby 1" proves that start-up had declared itself done
// before it reached that step.
int note(const std::string &call, int result = 0)
{
    calls.push_back(call + " " + std::to_string(stbmain_init_done()));
    return result;
}

/// In place of the components that are not built, and of the console.
constexpr stbmain_ops STEPS = {
    [] { return note("disk", -1); },
    [](const decoder_memory *map) {
        // Copied, so that the test can look at the map after start-up has returned.
        audio_map = *map;
        return note("audio");
    },
    [](uint32_t size2, uint32_t size1, uint32_t size3, uint32_t address2, uint32_t address1,
       uint32_t address3, int reserved) {
        osd_arguments = {size2, size1, size3, address2, address1, address3, uint32_t(reserved)};
        return note("osd");
    },
    [] { return note("usb", 1); },
    [] { note("recordings"); },
    [](uint8_t) { return note("standby", 0x1234); },
    [] { note("console"); },
};

class StartUp : public test::MachineTest
{
protected:
    StartUp() { stbmain_calls = STEPS; }
};

TEST_F(StartUp, GoesOnAfterFailuresAndReportsOnlyThose)
{
    run([] { EXPECT_EQ(stbmain_task(), 0); });

    // The disk, USB and standby doubles return non-zero, yet every later step still has its turn.
    EXPECT_THAT(calls, ElementsAre("disk 0", "audio 0", "osd 0", "usb 0", "recordings 0",
                                   "standby 1", "console 1"));
    EXPECT_THAT(console(), testing::HasSubstr("drv_usb_init failed.\r\n"));
    EXPECT_THAT(console(), testing::HasSubstr("zel_dvr_set_ata_status_idle fail : main [52]\n"));
    EXPECT_THAT(console(), testing::Not(testing::ContainsRegex("Audio|osd")));
    EXPECT_NEAR(board.uart0.baud(), 38400, 100);
    EXPECT_NEAR(board.uart1.baud(), 9600, 25);
}

TEST_F(StartUp, HandsTheDecodersAndTheOsdTheirMemory)
{
    run(stbmain_task);

    // bit_cast compiles only while the map is exactly 37 words (148 bytes), so a field added to it
    // stops the build here.
    const auto words = std::bit_cast<std::array<uint32_t, 37>>(audio_map);
    EXPECT_THAT(std::vector(words.begin(), words.begin() + 9),
                ElementsAre(0x80E00000, 0xA0200000, 0xAF800, 0, 1, 1, 0, 1, 1));
    EXPECT_THAT(std::vector(words.end() - 12, words.end()),
                ElementsAre(0x4317, 0x3B17, 0x4317, 0xA02AF800, 0xA02D7800, 0xA02D8000, 15, 0x80010,
                            4, 1, 0xE0C0, 0));
    // The regions adjoin: 0xA0000000 + 0xD0000 = 0xA00D0000, and another 0xD0000 gives 0xA01A0000.
    EXPECT_THAT(osd_arguments,
                ElementsAre(0xD0000, 0xD0000, 0xD000, 0xA00D0000, 0xA0000000, 0xA01A0000, 0));
}

} // namespace
