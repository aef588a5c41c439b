// Tests of the transport-stream switches.
#include "platform/board/ts_router/ts_router.h"

#include <gtest/gtest.h>

#include "platform/core/ts_port_testing.h"

namespace
{

using Input = sim::TsRouter::Input;
using Output = sim::TsRouter::Output;

// Sends a different one-packet burst into each input for six settings of the pins and compares
// what each output received. The bus, GPIO and router are new in each case, so no pin level
// carries over.
TEST(TsRouterModel, OutputsFollowThePins)
{
    const auto a = test::numbered_packets(1, 1);
    const auto b = test::numbered_packets(1, 2);
    const auto fifo = test::numbered_packets(1, 3);
    // In the row {1, 0, 0, b, b}, pins 4 and 20 lead tuner B to TSS0 while pin 22 low leads it to
    // TSS1 as well. An empty vector stands for an output that carries nothing.
    const struct {
        bool pin4, pin20, pin22;
        std::vector<uint8_t> tss0, tss1;
    } cases[] = {{0, 1, 0, a, b}, {0, 1, 1, a, a},    {1, 0, 0, b, b},
                 {1, 0, 1, b, a}, {1, 1, 0, fifo, b}, {0, 0, 1, {}, a}};

    for (const auto &expected : cases) {
        SCOPED_TRACE(testing::Message() << expected.pin4 << expected.pin20 << expected.pin22);
        sim::Bus bus;
        sim::Gpio gpio(bus);
        sim::TsRouter router(gpio);
        // The second TSS0 recorder shows that connect() adds a receiver and does not replace the
        // first.
        test::PacketRecorder tss0, tss0_again, tss1;
        router.connect(Output::Tss0, tss0);
        router.connect(Output::Tss0, tss0_again);
        router.connect(Output::Tss1, tss1);
        gpio.set_external(4, expected.pin4);
        gpio.set_external(20, expected.pin20);
        gpio.set_external(22, expected.pin22);

        router.input(Input::TunerA).receive({a.data(), 1, 0, 0});
        router.input(Input::TunerB).receive({b.data(), 1, 0, 0});
        router.input(Input::Fifo).receive({fifo.data(), 1, 0, 0});
        EXPECT_EQ(tss0.bytes, expected.tss0);
        EXPECT_EQ(tss0_again.bytes, expected.tss0);
        EXPECT_EQ(tss1.bytes, expected.tss1);
    }
}

} // namespace
