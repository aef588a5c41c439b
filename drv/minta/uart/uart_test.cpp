// Tests of the UART driver, with doubles in place of the front-panel link.
#include "drv/minta/uart/uart.h"

#include "drv/minta/front/front.h"
#include "drv/minta/sys/timebase.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"

namespace
{

std::vector<uint8_t> received;
uint32_t handling_ms;
int transmissions_done;

/// In place of the front-panel link.
constexpr uart1_client_ops LINK = {
    [](uint8_t byte) {
        EXPECT_TRUE(intContext());
        received.push_back(byte);
        if (handling_ms)
            sys_delay_ticks(handling_ms * 27'000);
    },
    [] { ++transmissions_done; },
};

} // namespace

namespace
{

using sim::MILLISECOND;
using testing::ElementsAre;
using testing::ElementsAreArray;

constexpr uint32_t UART1_IER = 0xC0000001;

class UartDriver : public test::MachineTest
{
protected:
    UartDriver()
    {
        uart1_client = LINK;
        board.uart1.on_transmit = [this](uint8_t byte) {
            sent.push_back(byte);
            sent_at.push_back(now());
        };
    }

    void send_to_uart1(std::vector<uint8_t> bytes) { board.uart1.send_to_uart(bytes); }

    std::vector<uint8_t> sent;
    std::vector<sim::Time> sent_at;
};

TEST_F(UartDriver, SerialClockFollowsTheClockControl)
{
    run([&] {
        const std::pair<uint32_t, uint32_t> cases[] = {
            {0x00A40080, 9'219'512}, {0xFF1F0000, 36'000'000}, {0x00000080, 378'000'000}};
        sysDcrSet(0x30, 0xFFFFFFFF);
        for (const auto &[control, hz] : cases) {
            sysDcrSet(0x120, control);
            EXPECT_EQ(uart_get_serial_clock(), hz);
        }
        EXPECT_EQ(sysDcrGet(0x30), 0xFFBFFFFF);
    });
}

TEST_F(UartDriver, BaudRateChangesOnlyTheDivisor)
{
    run([&] {
        uart0_set_baud(38400);
        EXPECT_EQ(board.uart0.baud(), 38414u);
        uart0_set_baud(0);
        EXPECT_EQ(board.uart0.baud(), 38414u);
        uart1_set_baud(300); // both bytes of the divisor
        EXPECT_EQ(board.uart1.baud(), 300u);

        sysOut8(0xC0040003, 0x8B);
        sysOut8(0xC0000003, 0x8B);
        uart0_set_baud(115200);
        uart1_set_baud(115200);
        EXPECT_EQ(sysIn8(0xC0040003), 0x0B);
        EXPECT_EQ(sysIn8(0xC0000003), 0x8B);
    });
}

TEST_F(UartDriver, ConsoleBytesStayInOrderWithPrintedText)
{
    run([&] {
        uart0_set_baud(38400);
        kernel::printf("password:");
        EXPECT_EQ(uart0_putc('*'), 0);
        kernel::printf("\n");
    });
    EXPECT_EQ(console(), "password:*\n");
}

TEST_F(UartDriver, ConsoleReaderSleepsAndTheDownloadSpins)
{
    run([&] {
        int others_ran = 0;
        uint8_t byte = 0;
        for (const uint32_t owner : {0, 1}) {
            uart0_owner = owner;
            sim::spawn_task("other", 10, [&] { ++others_ran; });
            type("x");
            const sim::Time start = now();
            EXPECT_EQ(uart0_getc(&byte), 0);
            EXPECT_EQ(byte, 'x');
            EXPECT_EQ(now() - start >= 10 * MILLISECOND, owner == 0);
        }
        EXPECT_EQ(others_ran, 1);
    });
}

TEST_F(UartDriver, InputAfterReprogrammingDoesNotLockTheProcessorUp)
{
    time_limit = sim::SECOND;
    run([&] {
        type("a");
        sleep(10 * MILLISECOND);
        uart0_owner = 1;
        EXPECT_EQ(uart0_set_mode(115200, 0), 0);
        EXPECT_EQ(uart0_owner, 0u);
        EXPECT_NEAR(board.uart0.baud(), 115200, 100);

        type("b");
        uint8_t byte = 0;
        uart0_getc(&byte);
        EXPECT_EQ(byte, 'b');

        uart0_int_disable();
        EXPECT_EQ(sysDcrGet(0x42) & 0x800, 0u);
        uart0_set_mode(115200, 1);
        EXPECT_EQ(sysDcrGet(0x42) & 0x800, 0u);
    });
}

TEST_F(UartDriver, PollsGiveUp)
{
    run([&] {
        uint8_t byte = 0x55;
        EXPECT_EQ(uart1_getc(&byte), -1);
        send_to_uart1({0xA1});
        EXPECT_EQ(uart1_getc(&byte), 0);
        EXPECT_EQ(byte, 0xA1);

        uart1_set_baud(10); // a byte takes a second
        EXPECT_EQ(uart1_putc(1), 0);
        const sim::Time start = now();
        EXPECT_EQ(uart1_putc(2), -1);
        EXPECT_EQ(now() - start, 2'000'000 * sim::Processor::REGISTER_ACCESS_COST);
        sleep(3 * sim::SECOND);
        EXPECT_THAT(sent, ElementsAre(1));
    });
}

TEST_F(UartDriver, ReceivedBytesReachTheLinkButAStaleOneDoesNot)
{
    run([&] {
        send_to_uart1({0xEE});
        sleep(10 * MILLISECOND);
        EXPECT_EQ(uart1_init(9600), 0);
        send_to_uart1({0xA4, 0x01, 0x02});
        sleep(10 * MILLISECOND);
    });
    EXPECT_THAT(received, ElementsAre(0xA4, 0x01, 0x02));
    EXPECT_EQ(console(), "");
}

TEST_F(UartDriver, ByteThatArrivesMeanwhileIsReadInTheSamePass)
{
    std::vector<sim::TraceEntry> trace;
    board.kernel.record_trace(trace);
    run([&] {
        uart1_init(19200);
        handling_ms = 1; // long enough for the second byte, not for a third
        send_to_uart1({1, 2});
        sleep(10 * MILLISECOND);
    });
    EXPECT_THAT(received, ElementsAre(1, 2));
    EXPECT_EQ(std::ranges::count(trace, sim::TraceEntry::Kind::Interrupt, &sim::TraceEntry::kind),
              1);
}

TEST_F(UartDriver, LineStatusInterruptYieldsNoByte)
{
    run([&] {
        uart1_init(9600);
        sysOut8(UART1_IER, 0x04);
        send_to_uart1({1, 2});
        sleep(10 * MILLISECOND);
        EXPECT_EQ(sysIn8(0xC0000005), 0x61) << "the overrun is still pending";
    });
    EXPECT_THAT(received, ElementsAre());
}

TEST_F(UartDriver, PacketGoesOutPolledWithGapsAndIsCutToTheBuffer)
{
    const uint8_t packet[] = {1, 2, 3, 4, 5, 6, 7, 8};
    run([&] {
        uart1_init(9600);
        uart1_tx_set_count(200);
        uart1_tx_fill(packet);
        uart1_tx_start();
    });
    ASSERT_THAT(sent, ElementsAreArray(packet));
    for (size_t i = 1; i < sent_at.size(); ++i) {
        EXPECT_GE(sent_at[i] - sent_at[i - 1], 3 * MILLISECOND);
        EXPECT_LT(sent_at[i] - sent_at[i - 1], 5 * MILLISECOND);
    }
    EXPECT_EQ(transmissions_done, 0);
}

TEST_F(UartDriver, TransmitInterruptSendsTheRestOfAPacket)
{
    const uint8_t packet[] = {0xA4, 0x11, 0x22};
    run([&] {
        uart1_init(9600);
        uart1_tx_start(); // nothing is staged: only the index goes to 0
        uart1_tx_set_count(3);
        uart1_tx_fill(packet);
        uart1_putc(packet[0]);
        sysOut8(UART1_IER, 0x03);
        sleep(10 * MILLISECOND);
        EXPECT_EQ(sysIn8(UART1_IER), 0x01);
    });
    EXPECT_THAT(sent, ElementsAreArray(packet));
    EXPECT_EQ(transmissions_done, 1);
}

} // namespace
