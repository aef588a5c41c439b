// Tests of the console's transport menu, against demultiplexer 0's configuration and model.
#include "console/transport_menu.h"

#include "drv/minta/xp/xp_config.h"
#include "drv/minta/xp/xp_dcr.h"
#include "platform/chip_regs/xp.h"
#include "platform/core/format.h"
#include "tests/support/machine.h"

namespace
{

using test::MachineTest;
using testing::HasSubstr;
using testing::StartsWith;

const std::string UNKNOWN = "Unknown transport command\n\rType 'x help' for command options and "
                            "format\n\r";

class TransportMenu : public MachineTest
{
protected:
    std::string menu(const char *text)
    {
        take_console();
        EXPECT_EQ(transport_debug_menu(text), 0) << text;
        return take_console();
    }
};

TEST_F(TransportMenu, ConfigurationInAnyCase)
{
    run([&] {
        const uint32_t words[XP_CONFIG_WORDS] = {XP_CONFIG_DE | (2u << 20) | XP_CONFIG_SDOP,
                                                 7u << 24};
        xp_set_config(0, words);
        const std::string shown = menu("cf disp");
        EXPECT_THAT(shown, StartsWith("Transport 0 Configuration Parameters\n"
                                      "  DE   - Descrambling Enabled    = 1  "
                                      "  VPU  - Video Unloader Enabled  = 0\n"));
        EXPECT_THAT(shown, HasSubstr("  SYNCD- Sync Lost Bytes         = 2  "));
        EXPECT_THAT(shown, HasSubstr("  SDOP - Sync Disable on Bounds  = 1  "
                                     "  QPT  - Queue Packet Threshold  = 0\n"
                                     "  APT  - Audio Packet Threshold  = 7  "
                                     "  VPT  - Video Packet Threshold  = 0\n\n"));
        EXPECT_EQ(menu("CF  DISP"), shown);
        EXPECT_EQ(menu("\tcf\tDisp "), shown);

        const struct {
            const char *text;
            bool known;
            uint32_t word0;
        } cases[] = {
            {"cf set tscp 3", true, words[0] | XP_CONFIG_TSCP},
            {"cf set TSSM 1", true, words[0] | XP_CONFIG_TSCP | XP_CONFIG_TSSM},
            {"cf set tscp 2", true, words[0] | XP_CONFIG_TSSM},
            {"cf set tsdp 1", false, words[0] | XP_CONFIG_TSSM},
            {"cf set tssm", false, words[0] | XP_CONFIG_TSSM},
            {"cf set tssm x", false, words[0] | XP_CONFIG_TSSM},
        };
        for (const auto &c : cases) {
            EXPECT_EQ(menu(c.text), c.known ? "" : UNKNOWN) << c.text;
            uint32_t now[XP_CONFIG_WORDS];
            xp_get_config(0, now);
            EXPECT_EQ(now[0], c.word0) << c.text;
        }
    });
}

TEST_F(TransportMenu, StatusIsWhatTheMaskLetsThrough)
{
    run([&] {
        xp_dcr_write(0, XP_REG_FRONTEND_MASK, XP_FRONTEND_STREAM_ERROR);
        const uint32_t status = xp_dcr_read(0, XP_REG_FRONTEND_STATUS);
        const uint32_t shown = status & ~XP_FRONTEND_STREAM_ERROR;
        const std::string display = menu("stat disp");
        EXPECT_THAT(display, StartsWith(sim::format("Transport 0 Front End Status: 0x%08x\n"
                                                    "  First PCR                 : %d       ",
                                                    shown, (shown >> 14) & 1)));
        EXPECT_THAT(display, HasSubstr("  Trasport Stream error     : 0       "));
        EXPECT_EQ(menu("stat clear"), "");
        EXPECT_EQ(xp_dcr_read(0, XP_REG_FRONTEND_STATUS) & ~XP_FRONTEND_STREAM_ERROR &
                      ~XP_FRONTEND_EVENTS,
                  0u);
    });
}

TEST_F(TransportMenu, WordsThatAreNoCommands)
{
    run([&] {
        for (const char *text :
             {"", "disp pat", "start vid 100", "stop aud", "pcr delay", "pcr delay x", "cf", "stat",
              "q", "q unknown", "help me", "a b c d e f g h i"})
            EXPECT_EQ(menu(text), UNKNOWN) << text;
        for (const char *text : {"pcr delay -2700", "q freelist", "Q LOCKS", "derr"})
            EXPECT_EQ(menu(text), "") << text;
        EXPECT_THAT(menu("help"), StartsWith("-Transport 0 Menu-------------------------------"
                                             "------------------------------\n\rcf disp       "));
    });
}

} // namespace
