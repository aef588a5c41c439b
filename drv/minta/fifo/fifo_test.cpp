// Tests of the playback FIFO's driver and the "fifo" command.
#include "drv/minta/fifo/fifo.h"

#include <span>

#include "drv/minta/gpio/gpio.h"
#include "platform/core/ts_port_testing.h"
#include "platform/cpu/cpu.h"
#include "tests/support/machine.h"

namespace
{

using sim::MILLISECOND;
using test::numbered_packets;
using testing::ElementsAre;
using testing::EndsWith;
using testing::StartsWith;

void set_buffer(std::span<const uint8_t> bytes)
{
    drv_fifo_reset_counters();
    drv_fifo_buffer = bytes.data();
    drv_fifo_length = bytes.size();
}

void start_transfer(std::span<const uint8_t> bytes)
{
    set_buffer(bytes);
    ASSERT_EQ(drv_fifo_wait_semaphore(-1), 0);
    drv_fifo_set_busy(1);
    drv_fifo_int_disable();
}

void await_transfer()
{
    if (drv_fifo_get_busy() == 1) {
        ASSERT_EQ(drv_fifo_wait_semaphore(-1), 0);
        drv_fifo_signal_semaphore();
    }
}

void transfer(std::span<const uint8_t> bytes)
{
    start_transfer(bytes);
    await_transfer();
}

class FifoDriver : public test::MachineTest
{
protected:
    /// Runs `body` with the FIFO initialised and routed to TSS0.
    void run_routed(const std::function<void()> &body)
    {
        time_limit = 10 * sim::SECOND;
        board.ts_router.connect(sim::TsRouter::Output::Tss0, tss0);
        run([&] {
            gpio_init();
            ASSERT_EQ(drv_fifo_init(), 0);
            gpio_set_tss0_source(3);
            gpio_set_fifo_reset(1);
            EXPECT_EQ(take_console(), "FIFO --> TSS0\n");
            board.gpio.watch(21, [this](bool off) {
                if (!off)
                    chunks.push_back(board.fifo.fill());
            });
            body();
            EXPECT_EQ(take_console(), "");
        });
    }

    /// The semaphore must be free exactly once.
    void expect_idle()
    {
        EXPECT_EQ(drv_fifo_get_busy(), 0);
        EXPECT_EQ(sysDcrGet(0x45) & 0x20, 0x20u);
        EXPECT_TRUE(board.gpio.level(21));
        EXPECT_EQ(drv_fifo_wait_semaphore(0), 0);
        EXPECT_EQ(drv_fifo_wait_semaphore(0), -1);
        EXPECT_EQ(take_console(), "Warn:: drv_fifo_wait_semaphore = -1\n");
        drv_fifo_signal_semaphore();
    }

    std::string command(const char *text)
    {
        fifo_test_cmd(text);
        return take_console();
    }

    const std::vector<uint8_t> stream = numbered_packets(700);
    test::PacketRecorder tss0;
    std::vector<size_t> chunks; ///< what the FIFO held each time it was let run
};

TEST_F(FifoDriver, TransfersGoOutInChunks)
{
    run_routed([&] {
        expect_idle();
        EXPECT_EQ(drv_fifo_get_int_count(), 0u);
        const std::pair<size_t, std::vector<size_t>> cases[] = {
            {940, {940}}, {7896, {3948, 3948}}, {4000, {3948, 52}}};
        for (const auto &[length, expected] : cases) {
            transfer(std::span(stream).first(length));
            EXPECT_EQ(std::exchange(chunks, {}), expected);
            sleep(10 * MILLISECOND);
            EXPECT_EQ(drv_fifo_get_int_count(), expected.size() + 1);
            expect_idle();
        }
    });
}

TEST_F(FifoDriver, BlocksThatSplitPacketsArriveWholeAtAnyRate)
{
    run_routed([&] {
        for (const uint32_t rate : {2'000'000u, 40'000'000u, 4'000'000'000u}) {
            board.fifo.set_rate(rate);
            for (std::span rest(stream); !rest.empty();) {
                const size_t block = std::min<size_t>(rest.size(), 32768);
                transfer(rest.first(block));
                rest = rest.subspan(block);
            }
            EXPECT_TRUE(std::exchange(tss0.bytes, {}) == stream) << rate;
        }
    });
}

TEST_F(FifoDriver, AbortFreesTheWaiterAndTheFlowStaysStopped)
{
    run_routed([&] {
        board.fifo.set_rate(1'000'000);
        start_transfer(stream);
        bool freed = false;
        sim::spawn_task("waiter", 255, [&] {
            await_transfer();
            freed = true;
        });
        sleep(10 * MILLISECOND);
        EXPECT_FALSE(freed);
        drv_fifo_start();
        EXPECT_TRUE(freed);
        sleep(100 * MILLISECOND);
        EXPECT_THAT(chunks, ElementsAre(3948));
        expect_idle();

        tss0 = {};
        transfer(numbered_packets(30, 1000));
        EXPECT_EQ(tss0.bytes, numbered_packets(30, 1000));
    });
}

TEST_F(FifoDriver, AbortDoesNotStopTheTransferOfTheTaskThatItFrees)
{
    run_routed([&] {
        const auto next = numbered_packets(50, 1000);
        start_transfer(stream);
        sim::spawn_task("feeder", 255, [&] {
            await_transfer();
            tss0 = {};
            transfer(next);
        });
        drv_fifo_start();
        sleep(10 * MILLISECOND);
        EXPECT_EQ(tss0.bytes, next);
        expect_idle();
    });
}

TEST_F(FifoDriver, AbortWhileIdleDoesNotShortenALaterWait)
{
    run_routed([&] {
        drv_fifo_start();
        command("inte");
        expect_idle();
        transfer(stream);
        EXPECT_EQ(tss0.bytes.size(), stream.size());
    });
}

TEST_F(FifoDriver, FlowCanBeStoppedAndResumedWithoutLoss)
{
    run_routed([&] {
        start_transfer(stream);
        command("intd");
        EXPECT_EQ(drv_fifo_wait_semaphore(100), -1);
        EXPECT_EQ(take_console(), "Warn:: drv_fifo_wait_semaphore = -1\n");
        EXPECT_EQ(command("intc"), "int=1 \n");
        command("inte");
        await_transfer();
        EXPECT_TRUE(tss0.bytes == stream);
    });
}

TEST_F(FifoDriver, InitialisingAgainStrandsNoWaiter)
{
    run_routed([&] {
        int freed = 0;
        const auto wait = [&] {
            freed += drv_fifo_wait_semaphore(-1) == 0;
            drv_fifo_signal_semaphore();
        };
        start_transfer(stream);
        sim::spawn_task("during", 255, wait);
        command("init");
        EXPECT_EQ(freed, 1);
        expect_idle();

        drv_fifo_wait_semaphore(0);
        sim::spawn_task("between", 255, wait);
        EXPECT_EQ(drv_fifo_init(), 0);
        EXPECT_EQ(freed, 2);
        expect_idle();
    });
}

TEST_F(FifoDriver, InitFailsWithoutMemory)
{
    run([&] {
        board.kernel.fail_allocations(0);
        EXPECT_EQ(drv_fifo_init(), -1);
        EXPECT_EQ(take_console(), "os_create_semaphore failed");
        EXPECT_EQ(drv_fifo_wait_semaphore(-1), -1);
        EXPECT_EQ(drv_fifo_init(), 0);
    });
}

TEST_F(FifoDriver, CommandSendsChunksByHand)
{
    run_routed([&] {
        command("o0"); // no buffer yet
        const auto packets = numbered_packets(22);
        set_buffer(packets);
        command("o0");
        EXPECT_EQ(board.fifo.fill(), 3948u);
        command("cpld on");
        sleep(10 * MILLISECOND);
        command("cpld off");
        EXPECT_EQ(tss0.bytes, numbered_packets(21));

        for (const char *text : {"o0", "o0", "o1", "o2", "o3", "o4"})
            command(text);
        drv_fifo_length = 10; // less than has been sent
        command("o0");
        EXPECT_EQ(board.fifo.fill(), 188u);
        command("reset 0");
        EXPECT_EQ(board.fifo.fill(), 0u);
        command("reset 1");
        EXPECT_TRUE(board.gpio.level(17));
    });
}

TEST_F(FifoDriver, CommandAnswers)
{
    run_routed([&] {
        const char *const unknown = "Unknown Command. Type help to display help message. \n";
        const std::pair<const char *, const char *> steps[] = {
            {"ts0a", "Tuner 1 --> TSS0\n"},
            {"ts0b", "Tuner 2 --> TSS0\n"},
            {"ts1a", "Tuner 1 --> TSS1\n"},
            {"ts1b", "Tuner 2 --> TSS1\n"},
            {"brcr3 ff0a", "New brcr3 = 0000ff0a \n"},
            {"brcr3", "Current brcr3 = 0000ff0a \n"},
            {"dmacr0 0x103", "New dma0_cr0 = 00000103 \n"},
            {"dmacr0 xyz", "Current dma0_cr0 = 00000103 \n"},
            {"dmas", "DMA status = 00000000 \n"},
            {"dmais", "int=0, tc=0, eot=0, err=0, ir=0, er=0, cb=0 \n"},
            {"dmai", "[hardware] DMA: transfers are not modelled\n"},
            {"d", unknown},
            {"make", unknown},
            {"reset", unknown},
            {"", unknown},
        };
        for (const auto &[text, answer] : steps)
            EXPECT_EQ(command(text), answer) << text;
        EXPECT_THAT(
            (std::array{sysDcrGet(0xC0), sysDcrGet(0xC1), sysDcrGet(0xC2), sysDcrGet(0xC3)}),
            ElementsAre(0xC0C00103, 4096, 0xF4000000, 0x10000));

        const std::string help = command("help");
        EXPECT_THAT(help, StartsWith("reset 0 ---  FIFO HDS_RST pin to Low\n"));
        EXPECT_THAT(help, EndsWith("dmai    ---  DMA initiate\n"));
        EXPECT_EQ(std::ranges::count(help, '\n'), 25);
    });
}

} // namespace
