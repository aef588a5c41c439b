// Tests of the console's interrupt-controller menu, against the controller model.
#include "console/uic_menu.h"

#include "platform/chip_regs/uic.h"
#include "platform/core/format.h"
#include "tests/support/machine.h"

namespace
{

using test::MachineTest;

TEST_F(MachineTest, UicMenuWritesTheWritableRegisters)
{
    const std::string usage = "Incorrect number of arguments was specified\n\r"
                              "Usage: uic writ <addr value> \n\r";
    const struct {
        const char *text;
        std::string output;
    } cases[] = {
        {"writ 46 1", "Register write for 0x00000046 failed\n\r"},
        {"writ 47 1", "Register write for 0x00000047 failed\n\r"},
        {"writ 3f 1", "Register write for 0x0000003F failed\n\r"},
        {"writ 49 1", "Register write for 0x00000049 failed\n\r"},
        {"writ 41 4", "Written 0x00000004 to register 0x00000041\n\r"},
        {"writ 44 0xfffffff0", "Written 0xFFFFFFF0 to register 0x00000044\n\r"},
        {"writ 42 80000000", "Written 0x80000000 to register 0x00000042\n\r"},
        {"writ 46", usage},
        {"write", usage},
        {"dump", "Unknown UIC command\n\rType 'uic help' for command options and format\n\r"},
        {"help",
         "-UIC Menu---------------------------------------------------------------------\n\r" +
             sim::format("%-39s|%-39s\n%-39s|\n", "dreg            - Display all reg",
                         "writ <addr val> - Write register", "help            - Display Help") +
             std::string(78, '-') + "\n\r"},
    };
    run([&] {
        for (const auto &c : cases) {
            take_console();
            uic_debug_menu(c.text);
            EXPECT_EQ(take_console(), c.output) << c.text;
        }
        EXPECT_EQ(board.bus.dcr_read(UIC_POLARITY), 0xFFFFFFF0u);
        EXPECT_EQ(board.bus.dcr_read(UIC_ENABLE), 0x80000000u);
        // Status and masked status now show the level set by hand.
        uic_debug_menu("dregs");
        std::string expected;
        const std::pair<uint32_t, const char *> rows[] = {
            {UIC_STATUS, "UIC Status    (0x040) = 0x%08X    "},
            {UIC_ENABLE, "UIC Enable       (0x042) = 0x%08X\n\r"},
            {UIC_CRITICAL, "UIC Critical  (0x043) = 0x%08X    "},
            {UIC_POLARITY, "UIC Polarity     (0x044) = 0x%08X\n\r"},
            {UIC_TRIGGER, "UIC Trigger   (0x045) = 0x%08X    "},
            {UIC_MASKED_STATUS, "UIC Masked Status(0x046) = 0x%08X\n\r"},
            {UIC_VECTOR, "UIC Vector    (0x047) = 0x%08X    "},
        };
        for (const auto &[number, label] : rows)
            expected += sim::format(label, board.bus.dcr_read(number));
        EXPECT_EQ(take_console(), expected + "\n\r");
    });
}

} // namespace
