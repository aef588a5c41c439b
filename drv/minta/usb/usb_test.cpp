// Tests of the USB driver and its control requests, through the simulated PC.
#include "drv/minta/usb/usb.h"

#include <cstdio>
#include <string>

#include "drv/minta/gpio/gpio.h"
#include "sim/usb_pc.h"
#include "tests/support/machine.h"
#include "tests/support/scratch.h"
#include "tests/support/usb_pc_testing.h"

using namespace testing;
using sim::UsbPc;

namespace
{

class UsbDriver : public test::MachineTest
{
protected:
    UsbPc::Result sync(const std::function<void(UsbPc::Done)> &start)
    {
        return test::usb_pc_wait(*this, start);
    }
    UsbPc::Result control(const UsbPc::Setup &setup, UsbPc::Bytes out = {})
    {
        return test::usb_pc_control(*this, pc, setup, std::move(out));
    }
    /// Boots the driver and lets the PC enumerate it.
    void start()
    {
        gpio_init();
        ASSERT_EQ(drv_usb_init(), 0);
        ASSERT_TRUE(test::usb_pc_enumerate(*this, pc));
    }

    UsbPc pc{board.clock, *board.usb};
};

TEST_F(UsbDriver, EnumeratesWithTheDescriptors)
{
    run([&] {
        pc.set_logging(true);
        start();
        EXPECT_EQ(board.usb->address(), 1);
        const UsbPc::Result device = control({0x80, 6, 0x0100, 0, 255});
        ASSERT_TRUE(device.ok());
        EXPECT_THAT(device.data, ElementsAre(0x12, 0x01, 0x00, 0x01, 0xDC, 0x00, 0x00, 0x10, 0x71,
                                             0x04, 0x22, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01));
        const UsbPc::Result config = control({0x80, 6, 0x0200, 0, 255});
        ASSERT_TRUE(config.ok());
        ASSERT_EQ(config.data.size(), 46u);
        EXPECT_THAT(std::vector<uint8_t>(config.data.begin() + 9, config.data.begin() + 18),
                    ElementsAre(0x09, 0x04, 0x00, 0x00, 0x04, 0xDC, 0xA0, 0xB0, 0x00));
        EXPECT_THAT(std::vector<uint8_t>(config.data.begin() + 32, config.data.end()),
                    ElementsAre(0x07, 0x05, 0x82, 0x02, 0x40, 0x00, 0x0A, 0x07, 0x05, 0x02, 0x02,
                                0x40, 0x00, 0x0A));
        EXPECT_EQ(control({0x80, 6, 0x0100, 0, 8}).data.size(), 8u);
        EXPECT_EQ(control({0x80, 6, 0x0200, 0, 9}).data.size(), 9u);
        const UsbPc::Result configured = control({0x80, 8, 0, 0, 1});
        EXPECT_THAT(configured.data, ElementsAre(1));
    });
    EXPECT_THAT(console(), Not(HasSubstr("length error")));
}

TEST_F(UsbDriver, RepliesOfTheDescriptorsTakeTheirPackets)
{
    run([&] {
        start();
        pc.set_logging(true);
        for (const auto &[value, packets] : {std::pair{0x0100, 2}, std::pair{0x0200, 3}}) {
            const size_t before = pc.transactions().size();
            ASSERT_TRUE(control({0x80, 6, uint16_t(value), 0, 255}).ok());
            int data_packets = 0;
            for (size_t i = before; i < pc.transactions().size(); ++i) {
                const auto &t = pc.transactions()[i];
                if (t.kind == UsbPc::Transaction::In && t.handshake == sim::UsbHandshake::Ack)
                    ++data_packets;
            }
            EXPECT_EQ(data_packets, packets) << value;
        }
    });
}

TEST_F(UsbDriver, SixteenBytesEndWithAZeroLengthPacketAndAHeaderTakes32)
{
    run([&] {
        start();
        pc.set_logging(true);
        const auto packets = [&](size_t from, UsbPc::Transaction::Kind kind) {
            std::vector<size_t> sizes;
            for (size_t i = from; i < pc.transactions().size(); ++i) {
                const auto &t = pc.transactions()[i];
                if (t.kind == kind && t.endpoint != 0x81 && t.handshake == sim::UsbHandshake::Ack)
                    sizes.push_back(t.data.size());
            }
            return sizes;
        };
        size_t before = pc.transactions().size();
        ASSERT_TRUE(control(UsbPc::vendor_read(0x0641, 64)).ok());
        EXPECT_THAT(packets(before, UsbPc::Transaction::In), ElementsAre(16, 0));
        before = pc.transactions().size();
        ASSERT_TRUE(
            control(UsbPc::vendor_write(0x0601, 512), UsbPc::file_header("x.pta", 0, 0, 4, 1))
                .ok());
        const auto out = packets(before, UsbPc::Transaction::Out);
        EXPECT_EQ(out.size(), 32u);
        EXPECT_THAT(out, Each(16u));
    });
}

TEST_F(UsbDriver, MalformedRequestsStallAndTheNextIsAnswered)
{
    const struct {
        UsbPc::Setup setup;
        size_t data;
        const char *console;
    } cases[] = {
        {{0xC0, 12, 0, 0x0501, 64}, 0, "USB unknown read GET_HDD_LIST, 0, 64\n"},
        {{0xC0, 3, 0, 0, 0}, 0, "--->USB test: unknown request: type 64, req 3\n"},
        {{0x00, 9, 2, 0, 0}, 0, ""},
        {{0x82, 0, 0, 0x83, 2}, 0, ""},
        {{0x40, 12, 0, 0x0601, 513}, 513, ""},
        {{0xA1, 1, 0, 0, 8}, 0, ""},
        {{0x80, 6, 0x0300, 0, 255}, 0, ""},
        {{0x40, 12, 1, 0x0602, 6}, 6, "USB unknown write SET_FILE_DOWN, 1\n"},
        {{0x40, 12, 1, 0x0620, 0}, 0, "USB unknown 1568, 1, 0\n"},
    };
    run([&] {
        start();
        for (const auto &c : cases) {
            take_console();
            const UsbPc::Result result = control(c.setup, UsbPc::Bytes(c.data, 0));
            EXPECT_EQ(result.outcome, UsbPc::Outcome::Stalled) << c.setup.index;
            EXPECT_THAT(take_console(), HasSubstr(c.console));
            const UsbPc::Result next = control({0x80, 6, 0x0100, 0, 18});
            EXPECT_TRUE(next.ok());
            EXPECT_EQ(next.data.size(), 18u);
        }
        // The configured bit outlived SET_CONFIGURATION 2.
        EXPECT_THAT(control({0x80, 8, 0, 0, 1}).data, ElementsAre(1));
        // Endpoint 0x82 reads its stall bit from index 5.
        EXPECT_THAT(control({0x82, 0, 0, 0x82, 2}).data, ElementsAre(0, 0));
        ASSERT_TRUE(control({0x02, 3, 0, 0x82, 0}).ok());
        EXPECT_THAT(control({0x82, 0, 0, 0x82, 2}).data, ElementsAre(1, 0));
        ASSERT_TRUE(control({0x02, 1, 0, 0x82, 0}).ok());
        EXPECT_THAT(control({0x82, 0, 0, 0x82, 2}).data, ElementsAre(0, 0));
    });
}

TEST_F(UsbDriver, CodesThatAliasARequestInTheirLowBitsStall)
{
    // Each would run a handler of its low four bits: an address or a configuration the PC does
    // not follow, a reply or the vendor request 12.
    const struct {
        UsbPc::Setup setup;
        const char *console;
    } cases[] = {
        {{0x00, 0x25, 7, 0, 0}, ""},       // SET_ADDRESS 7
        {{0x00, 0x55, 9, 0, 0}, ""},       // SET_ADDRESS 9
        {{0x00, 0x59, 0, 0, 0}, ""},       // SET_CONFIGURATION 0
        {{0x00, 0x19, 1, 0, 0}, ""},       // SET_CONFIGURATION 1
        {{0x80, 0x16, 0x0100, 0, 18}, ""}, // GET_DESCRIPTOR
        {{0x80, 0x10, 0, 0, 2}, ""},       // GET_STATUS
        {{0x80, 0x18, 0, 0, 1}, ""},       // GET_CONFIGURATION
        {{0x00, 0x13, 1, 0, 0}, ""},       // SET_FEATURE remote wake-up
        {{0x00, 2, 0, 0, 0}, ""},          // SET_DESCRIPTOR, not supported
        {{0x00, 4, 0, 0, 0}, ""},          // reserved
        {{0x82, 12, 0, 0x82, 2}, ""},      // SYNCH_FRAME, not supported
        {{0x80, 13, 0, 0, 2}, ""},         // beyond the standard's codes
        {{0x80, 0xFF, 0, 0, 2}, ""},
        {{0xC0, 0x1C, 0, 0x0641, 16}, "--->USB test: unknown request: type 64, req 28\n"},
        {{0xC0, 0xFC, 0, 0x0503, 8}, "--->USB test: unknown request: type 64, req 252\n"},
        {{0x40, 0x2C, 0, 0x0601, 0}, "--->USB test: unknown request: type 64, req 44\n"},
    };
    run([&] {
        start();
        for (const auto &c : cases) {
            take_console();
            const UsbPc::Result result = control(c.setup);
            EXPECT_EQ(result.outcome, UsbPc::Outcome::Stalled) << int(c.setup.request);
            EXPECT_THAT(take_console(), HasSubstr(c.console));
            EXPECT_EQ(board.usb->address(), 1) << int(c.setup.request);
            EXPECT_THAT(control({0x80, 8, 0, 0, 1}).data, ElementsAre(1)) << int(c.setup.request);
        }
        // Remote wake-up stayed off, and the request 12 itself is still answered.
        EXPECT_THAT(control({0x80, 0, 0, 0, 2}).data, ElementsAre(1, 0));
        EXPECT_EQ(control(UsbPc::vendor_read(0x0641, 16)).data.size(), 16u);
    });
}

/// tshark's detailed dissection of a capture; empty without tshark.
std::string dissect(const std::string &pcap)
{
    const std::string command = "tshark -r '" + pcap + "' -V 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    pclose(pipe);
    return text;
}

TEST_F(UsbDriver, TsharkDecodesTheEnumerationAndTheStalls)
{
    if (std::system("command -v tshark > /dev/null") != 0)
        GTEST_SKIP() << "tshark is not installed (scripts/setup)";
    pc.set_capture(true);
    run([&] {
        start();
        EXPECT_EQ(control({0xC0, 12, 0, 0x0501, 64}).outcome, UsbPc::Outcome::Stalled);
        EXPECT_TRUE(control({0xC0, 12, 0, 0x0641, 16}).ok());
    });
    const std::string pcap = test::scratch_file("usb.pcap").string();
    ASSERT_TRUE(pc.write_pcap(pcap));
    const std::string text = dissect(pcap);
    EXPECT_THAT(text, HasSubstr("bcdUSB: 0x0100"));
    EXPECT_THAT(text, ContainsRegex("idVendor: [^\n]*\\(0x0471\\)"));
    EXPECT_THAT(text, ContainsRegex("idProduct: [^\n]*\\(0x0222\\)"));
    EXPECT_THAT(text, ContainsRegex("bDeviceClass: [^\n]*\\(0xdc\\)"));
    EXPECT_THAT(text, HasSubstr("bMaxPacketSize0: 16"));
    EXPECT_THAT(text, HasSubstr("wTotalLength: 46"));
    EXPECT_THAT(text, ContainsRegex("bInterfaceClass: [^\n]*\\(0xdc\\)"));
    EXPECT_THAT(text, ContainsRegex("bEndpointAddress: 0x82"));
    EXPECT_THAT(text, HasSubstr("(-EPIPE) (-32)"));
    EXPECT_THAT(text, Not(HasSubstr("Malformed")));
}

TEST(UsbAbsent, PresenceTestFails)
{
    sim::BoardConfig config;
    config.usb = false;
    test::Machine machine(config);
    machine.run([&] {
        gpio_init();
        EXPECT_EQ(drv_usb_init(), -1);
    });
    EXPECT_THAT(machine.console(), HasSubstr("length error: 0\n"));
}

} // namespace
