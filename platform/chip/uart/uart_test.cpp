// Tests of the UART model.
#include "platform/chip/uart/uart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{

using testing::ElementsAre;
using testing::HasSubstr;

// Runs the UART model on a simulated clock, driving it through its registers on the bus and
// through its far-end and console calls. What the UART sends collects in `sent`, the level of its
// interrupt wire in `irq` and the bus's guest errors in `errors`. Offset 0 is data, 1 interrupt
// enable, 2 interrupt identification, 3 line control and 5 line status.
constexpr uint32_t UART_BASE = 0xC0000000;
/// At 10,000 baud, 8N1.
constexpr sim::Time BYTE = sim::MILLISECOND;

class UartModel : public testing::Test, sim::IrqSink
{
protected:
    // Divisor 60 gives 9,600,000 / (16 * 60) = 10,000 baud, and 0x03 a frame of 10 bits, so one
    // byte takes the 1 ms of BYTE.
    explicit UartModel(sim::Uart::FlowControl flow = sim::Uart::FlowControl::Off)
        : uart(
              clock, bus, UART_BASE, {*this, 21}, [] { return 9'600'000u; }, flow)
    {
        uart.on_transmit = [this](uint8_t byte) { sent += static_cast<char>(byte); };
        bus.on_guest_error = [this](const std::string &text) { errors.push_back(text); };
        set_format(60, 0x03);
    }

    uint32_t read(uint32_t offset) { return bus.read(UART_BASE + offset, 1); }
    void write(uint32_t offset, uint8_t value) { bus.write(UART_BASE + offset, 1, value); }
    void send(std::vector<uint8_t> bytes) { uart.send_to_uart(bytes); }
    void set_input(unsigned, bool high) override { irq = high; }

    // Bit 7 of line control turns offsets 0 and 1 into the divisor latch; the last write closes it
    // again unless `line_control` has that bit set too.
    void set_format(uint16_t divisor, uint8_t line_control)
    {
        write(3, 0x80);
        write(0, divisor & 0xFF);
        write(1, divisor >> 8);
        write(3, line_control);
    }

    sim::Clock clock;
    sim::Bus bus;
    // Declared before `uart`, as are the clock and the bus: members are built in this order, and
    // the UART's interrupt line writes here.
    bool irq = false;
    sim::Uart uart;
    std::string sent;
    std::vector<std::string> errors;
};

class UartModelWithFlowControl : public UartModel
{
protected:
    UartModelWithFlowControl() : UartModel(sim::Uart::FlowControl::On) {}
};

TEST_F(UartModel, LatchHidesDataAndInterruptEnable)
{
    write(1, 0x05);
    // 0x0258 is 600, so the rate is 9,600,000 / (16 * 600) = 1000 baud; 0x83 leaves the latch open
    // for the two reads below.
    set_format(0x0258, 0x83);
    EXPECT_EQ(uart.baud(), 1000u);
    EXPECT_EQ(read(0), 0x58u);
    EXPECT_EQ(read(1), 0x02u);
    write(3, 0x03);
    EXPECT_EQ(read(1), 0x05u);
    EXPECT_FALSE(clock.run_next()) << "the divisor was sent as data";
}

TEST_F(UartModel, ByteTimeFollowsTheLineFormat)
{
    // Start bit, data, parity and stop bits at 100 us each: 0x00 is 1 + 5 + 0 + 1 = 7, 0x0F is 1 +
    // 8 + 1 + 2 = 12.
    for (const auto &[line_control, bits] :
         {std::pair{0x00, 7}, {0x03, 10}, {0x0B, 11}, {0x0F, 12}}) {
        set_format(60, line_control);
        EXPECT_EQ(uart.byte_time(), bits * 100 * sim::MICROSECOND);
    }
}

TEST_F(UartModel, BytesPassTheHoldingAndShiftRegisters)
{
    // 0x40 means that both registers are empty, 0x20 that the holding register is.
    EXPECT_EQ(read(5), 0x60u);
    write(0, 'a');
    EXPECT_EQ(read(5), 0x20u);
    write(0, 'b');
    clock.advance(BYTE - 1);
    EXPECT_EQ(read(5), 0x00u);
    EXPECT_EQ(sent, "");
    clock.advance(1);
    EXPECT_EQ(read(5), 0x20u);
    EXPECT_EQ(sent, "a");
    clock.advance(BYTE);
    EXPECT_EQ(read(5), 0x60u);
    EXPECT_EQ(sent, "ab");
}

TEST_F(UartModel, ConsoleTextAndWrittenBytesKeepTheirOrder)
{
    uart.queue_output("one");
    write(0, '-');
    uart.queue_output("two");
    clock.advance(2 * BYTE);
    EXPECT_EQ(sent, "on");
    // Five bytes, "e-two", are still queued here; the flush must also leave no send event pending.
    uart.flush_output();
    EXPECT_EQ(sent, "one-two");
    EXPECT_FALSE(clock.run_next());
}

TEST_F(UartModel, ReceivedByteInterruptsUntilItIsRead)
{
    send({0x5A});
    clock.advance(BYTE - 1);
    EXPECT_EQ(read(5), 0x60u);
    clock.advance(1);
    EXPECT_EQ(read(5), 0x61u);
    EXPECT_FALSE(irq);

    // The byte is already waiting, so enabling its interrupt raises the wire at once.
    write(1, 0x01);
    EXPECT_EQ(read(2), 0x04u);
    EXPECT_TRUE(irq);
    EXPECT_EQ(read(0), 0x5Au);
    EXPECT_FALSE(irq);
    EXPECT_EQ(read(2), 0x01u);
}

TEST_F(UartModel, OverrunKeepsTheNewByteAndOutranksTheOtherInterrupts)
{
    // Nothing reads the 1 before the 2 arrives, so it is lost. The first status read shows overrun
    // (0x02) and clears it, which lets the received-data interrupt through.
    send({1, 2});
    clock.advance(2 * BYTE);
    write(1, 0x07);
    EXPECT_EQ(read(2), 0x06u);
    EXPECT_EQ(read(5), 0x63u);
    EXPECT_EQ(read(5), 0x61u);
    EXPECT_EQ(read(2), 0x04u);
    EXPECT_EQ(read(0), 2u);
    EXPECT_EQ(read(2), 0x02u);
    EXPECT_FALSE(irq);
}

TEST_F(UartModel, TransmitInterruptComesWhenTheHoldingRegisterEmpties)
{
    write(1, 0x02);
    write(0, 'a');
    // The first byte moves straight on to the shift register, leaving the holding register empty.
    EXPECT_TRUE(irq);
    write(0, 'b');
    EXPECT_FALSE(irq);
    clock.advance(BYTE);
    // Reading the identification acknowledges this interrupt, so the shift register running empty
    // later raises no second one.
    EXPECT_EQ(read(2), 0x02u);
    clock.advance(BYTE);
    EXPECT_FALSE(irq) << "reported twice";
}

TEST_F(UartModel, NonsenseIsReported)
{
    EXPECT_THAT(errors, ElementsAre());
    write(2, 0x01);
    write(5, 0);
    EXPECT_THAT(errors, ElementsAre(HasSubstr("FIFO"), HasSubstr("read-only")));
}

TEST_F(UartModelWithFlowControl, FarEndWaitsForTheReader)
{
    send({1, 2, 3});
    // Ten byte times pass, yet only the 1 arrives: the others wait until it is read.
    clock.advance(10 * BYTE);
    EXPECT_EQ(read(5), 0x61u);
    EXPECT_EQ(read(0), 1u);
    clock.advance(BYTE);
    EXPECT_THAT(uart.unread(), ElementsAre(2, 3));
    EXPECT_EQ(read(0), 2u);
    // The last byte waits in the receive buffer, then nothing does.
    clock.advance(BYTE);
    EXPECT_THAT(uart.unread(), ElementsAre(3));
    EXPECT_TRUE(uart.has_unread());
    EXPECT_EQ(read(0), 3u);
    EXPECT_THAT(uart.unread(), ElementsAre());
    EXPECT_FALSE(uart.has_unread());
}

} // namespace
