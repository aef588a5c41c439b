// Tests of the console's video encoder menu.
#include "console/denc_menu.h"

#include "tests/support/machine.h"

namespace
{

class DencMenu : public test::MachineTest
{
protected:
    std::string output_of(const char *argument, int expected_result = 0)
    {
        take_console();
        EXPECT_EQ(denc_debug_menu(argument), expected_result) << argument;
        return take_console();
    }
    uint32_t reg(uint32_t number) { return board.bus.dcr_read(number); }
};

TEST_F(DencMenu, ReadsAndWritesOnlyEncoderRegisters)
{
    run([&] {
        board.bus.dcr_write(0x131, 0x91000040);
        EXPECT_EQ(output_of("read 131"), "read 0x91000040 from register 0x00000131\n\r");
        EXPECT_EQ(output_of("read 130"), "Incorrect DENC register number was specified\n\r");
        EXPECT_EQ(output_of("read"), "Incorrect number of arguments was specified\n\r");
        EXPECT_EQ(output_of("writ 2f3"), "Incorrect number of arguments was specified\n\r");
        EXPECT_EQ(reg(0x2F3), 0u);
        EXPECT_EQ(output_of("writ 2f3 1234"), "written 0x00001234 to register 0x000002f3\n\r");
        EXPECT_EQ(reg(0x2F3), 0x1234u);
        EXPECT_EQ(output_of("writ 2f4 1"), "Incorrect DENC register number was specified\n\r");
    });
}

TEST_F(DencMenu, WordsArePrefixesOfTheirLength)
{
    const struct {
        const char *argument;
        uint32_t control1; ///< 0: unknown command, nothing changed
    } cases[] = {
        {"nt", 0},      {"nts", 0x90000040}, {"ntsx", 0x90000040},
        {"ntx", 0},     {"pal", 0x91000040}, {"palx", 0x91000040},
        {"scarton", 0}, {"switch", 0},       {"reset", 0},
        {"of", 0},      {"Pal", 0},
    };
    run([&] {
        for (const auto &c : cases) {
            board.bus.dcr_write(0x131, 0);
            if (c.control1 == 0) {
                EXPECT_EQ(output_of(c.argument, -1), "Unknown DENC command\n\r") << c.argument;
            } else {
                EXPECT_EQ(output_of(c.argument), "") << c.argument;
            }
            EXPECT_EQ(reg(0x131), c.control1) << c.argument;
        }
    });
}

TEST_F(DencMenu, SwitchesPowerAndColourBars)
{
    run([&] {
        output_of("pal");
        EXPECT_EQ(output_of("off"), "denc_setstat() DENC_POWER_OFF \r\n");
        EXPECT_EQ(reg(0x131), 0x91003F40u);
        EXPECT_EQ(output_of("onx"), "denc_setstat() DENC_POWER_ON \r\n");
        EXPECT_EQ(reg(0x131), 0x91000040u);
        output_of("baron");
        EXPECT_EQ(reg(0x131), 0x91100020u);
        output_of("baroff");
        EXPECT_EQ(reg(0x131), 0x91100040u);
    });
}

TEST_F(DencMenu, HelpAndDumpLayout)
{
    run([&] {
        const std::string help = output_of("help");
        EXPECT_EQ(help.substr(0, 80), "-Denc Menu" + std::string(68, '-') + "\n\r");
        EXPECT_THAT(help, testing::HasSubstr("reset             - Ext Denc Reset     |help     "
                                             "         - Display Help       \n"));
        EXPECT_THAT(help, testing::HasSubstr("writ <addr><val>  - Int Denc Write Reg |\n-----"));
        board.bus.dcr_write(0x2F3, 0x26000000);
        const std::string dump = output_of("dreg");
        EXPECT_THAT(dump, testing::StartsWith("Control 1      (0x131)=0x00003f00\n\rReserved 1     "
                                              "(0x132)=0x00000000    Control 2      (0x133)"));
        EXPECT_THAT(dump, testing::HasSubstr("Video scale    (0x2EF)=0x00000000\n\rSynclock       "
                                             "(0x2F0)"));
        EXPECT_THAT(dump, testing::EndsWith("DencMux        (0x2F3)=0x26000000\n\r"));
    });
}

} // namespace
