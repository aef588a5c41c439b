// Tests of the console's I2C menu, against the masters and the EEPROM on bus 1.
#include "console/i2c_menu.h"

#include "drv/minta/i2c/i2c.h"
#include "platform/core/format.h"
#include "tests/support/machine.h"

namespace
{

using test::MachineTest;
using testing::EndsWith;
using testing::HasSubstr;

const std::string ARGUMENTS = "Incorrect number of arguments was specified\n\r";

class I2cMenu : public MachineTest
{
protected:
    std::string menu(const char *text, int result = 0)
    {
        take_console();
        EXPECT_EQ(i2c_debug_menu(text), result) << text;
        return take_console();
    }
};

TEST_F(I2cMenu, RegistersByTheirLowByte)
{
    run([&] {
        ASSERT_EQ(i2c_init(), 0);
        EXPECT_EQ(menu("writ0 10c 0x1ab"), "written 0x000001ab to register 0xc003000c\n\r");
        uint8_t value = 0;
        i2c0_read_reg(0xC, &value);
        EXPECT_EQ(value, 0xAB);
        EXPECT_EQ(menu("read0 10c"), "read 0xab from register 0xc003000c\n\r");
        EXPECT_EQ(menu("read0 10"), "address parameter too large\n\r");
        EXPECT_EQ(menu("writ1 10 1"), "address parameter too large\n\r");
        EXPECT_EQ(menu("read1"), ARGUMENTS);
        EXPECT_EQ(menu("writ1 5"), ARGUMENTS);
        EXPECT_EQ(menu("r2", -1), "Unknown i2c command\n\r");

        for (int bus = 0; bus < 2; ++bus) {
            const uint32_t base = bus == 0 ? I2C0_BASE : I2C1_BASE;
            const auto reg = [&](uint32_t offset) {
                uint8_t byte = 0;
                (bus == 0 ? i2c0_read_reg : i2c1_read_reg)(offset, &byte);
                return byte;
            };
            const std::string dump = menu(bus == 0 ? "dreg0" : "dreg1");
            EXPECT_THAT(dump, testing::StartsWith(
                                  sim::format("Master data    (0x%08X)=0x%02x     Slave data     "
                                              "(0x%08X)=0x%02x\n\r",
                                              base, reg(0), base + 2, reg(2))));
            EXPECT_THAT(dump, HasSubstr(sim::format("Clock divide   (0x%08X)=0x%02x     ",
                                                    base + 0xC, reg(0xC))));
            EXPECT_THAT(dump, EndsWith(sim::format("Extended ctrl  (0x%08X)=0x%02x\n\r", base + 0xF,
                                                   reg(0xF))));
        }
    });
}

TEST_F(I2cMenu, TransfersReachTheEeprom)
{
    run([&] {
        ASSERT_EQ(i2c_init(), 0);
        for (int i = 0; i < 16; ++i)
            board.eeprom.bytes()[0x10 + i] = static_cast<uint8_t>(0xC0 + i);
        EXPECT_EQ(menu("w1 a0 10 0 20"), "written :\n\r");
        EXPECT_EQ(menu("r1 a1 0 4 0"), "read_i2c1() returned :0xc0:0xc1:0xc2:0xc3:\n\r");
        EXPECT_EQ(menu("w1 a0 20 2 20 5a"), ARGUMENTS);
        EXPECT_EQ(menu("w1 a0 20 5 20 1 2 3 4 5"), ARGUMENTS);
        EXPECT_EQ(menu("w1 a0 20 2 20 15a a5"), "written :0x5a:0xa5:\n\r");
        sleep(20 * sim::MILLISECOND);
        EXPECT_EQ(board.eeprom.bytes()[0x20], 0x5A);
        EXPECT_EQ(board.eeprom.bytes()[0x21], 0xA5);
        EXPECT_EQ(menu("r1 a1 0"), ARGUMENTS);
        EXPECT_THAT(menu("r1 a1 0 5 0"), EndsWith("read_i2c1() failed\n\r"));
        EXPECT_THAT(menu("r1 a1 0 0 0"), EndsWith("read_i2c1() failed\n\r"));
        // Nobody answers at this address.
        EXPECT_THAT(menu("r0 50 0 1 0"), EndsWith("read_i2c0() failed\n\r"));
        EXPECT_THAT(menu("help"), HasSubstr("  i2c_flags_sub_addr:0x20\n\r"));
    });
}

TEST_F(I2cMenu, DebugTogglesTheTraces)
{
    run([&] {
        ASSERT_EQ(i2c_init(), 0);
        EXPECT_EQ(menu("debug  i2c0"), "Print I2C0 step.\n");
        EXPECT_EQ(menu("debug\ti2c0"), "Do not print I2C0 step.\n");
    });
}

} // namespace
