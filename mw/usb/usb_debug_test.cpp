// Tests of the console's usb menu.
#include "mw/usb/usb_debug.h"

#include "drv/minta/gpio/gpio.h"
#include "drv/minta/usb/usb.h"
#include "sim/usb_pc.h"
#include "tests/support/machine.h"

using namespace testing;

namespace
{

class UsbMenu : public test::MachineTest
{
protected:
    void start()
    {
        gpio_init();
        ASSERT_EQ(drv_usb_init(), 0);
        take_console();
    }
    std::string word(const char *args)
    {
        usb_debug_menu(args);
        sleep(10 * sim::MILLISECOND); // for the log task
        return take_console();
    }
};

TEST_F(UsbMenu, Words)
{
    const struct {
        const char *args;
        std::string output;
    } cases[] = {
        {"", "usb detect\nusb int\nusb a0 [data]\nusb on\nusb off\nusb bps\nusb com\n"},
        {" detect", "usb detect\nusb int\nusb a0 [data]\nusb on\nusb off\nusb bps\nusb com\n"},
        {"intreg", "ReadInterruptRegister : 0\n"},
        {"intx", "intr port: 0\n"},
        {"a0", "Usage: usb a0 [data]\n"},
        {"com", "Usage: usb com [data]\n"},
        {"bps", "usb_bps_test ON\n"},
        {"bps", "usb_bps_test OFF\n"},
        {"avf_up_down", "avf up down debug: on\n"},
        {"avf_up_down_dbg", "avf up down debug: off\n"},
        {"recv x", "unknown command: recv x\n"},
        {"detect", "detect: 0\n"},
        {"setendp 4", "setendp error: 4, 0\n"},
        {"ack", "USB test --> 3056\n"},
    };
    run([&] {
        start();
        for (const auto &c : cases)
            EXPECT_EQ(word(c.args), c.output) << c.args;
    });
}

TEST_F(UsbMenu, OfflineAndOnLeaveAndEnumerateAgain)
{
    sim::UsbPc pc(board.clock, *board.usb);
    run([&] {
        start();
        pc.plug();
        sleep(sim::SECOND);
        ASSERT_TRUE(pc.enumerated());
        EXPECT_EQ(word("offline"), "usb disconnect\n");
        EXPECT_FALSE(board.usb->usb_attached());
        EXPECT_FALSE(pc.enumerated());
        EXPECT_EQ(word("on"), "usb connect\n");
        sleep(sim::SECOND);
        EXPECT_TRUE(pc.enumerated());
    });
}

} // namespace
