// Tests of PCR capture and clock recovery.
#include "drv/minta/xp/xp_pcr.h"

#include <cmath>

#include "drv/minta/xp/testing/xp_testing.h"
#include "drv/minta/xp/xp_config.h"

using namespace test;
using sim::MILLISECOND;
using sim::SECOND;

namespace
{

class XpPcr : public XpTest
{
protected:
    static uint32_t control() { return xp_dcr_read(0, 0x16); }
    static uint32_t lock_word() { return xp_dcr_read(0, 0x17); }

    /// A PCR that is `ahead` ticks from the clock, arriving when the clock's own time is known:
    /// in the instant in which the first PCR set it.
    void send_pcr(int64_t ahead, bool discontinuity = false)
    {
        const Bytes packet = pcr_packet(PID, 1'000'000'000 + ahead, discontinuity);
        board.xp.input(sim::Xp::Input::Tss0).receive(burst_of(packet, arrival));
        board.cpu.step(0);
    }

    /// How far the control word moves from `before` for that PCR. It is sent twice, and the second
    /// counts, which has no rate term.
    uint32_t control_after(uint32_t before, int64_t ahead)
    {
        send_pcr(ahead);
        xp_dcr_write(0, 0x16, before);
        send_pcr(ahead);
        return control();
    }

    void start_acquisition()
    {
        xp_set_pcr_pid(PID);
        arrival = now();
        send_pcr(0);
    }

    sim::Time arrival = 0;
};

TEST_F(XpPcr, TheClockIsTrustedFromTheFirstPcrOfAPidFor101Milliseconds)
{
    run_started([&] {
        uint32_t stc = 0;
        start_acquisition();
        EXPECT_EQ(xp_read_pcr(&stc), 0);
        EXPECT_NEAR(stc, 1'000'000'000 / 600, 5);
        xp_set_pcr_pid(PID);
        EXPECT_EQ(xp_read_pcr(&stc), -2);

        start_acquisition();
        const uint32_t latched = xp_dcr_read(0, 0x12);
        board.clock.advance(100 * MILLISECOND);
        while (xp_read_pcr(&stc) == 0)
            ASSERT_LE(stc - latched, 4545u);
        EXPECT_EQ(stc - latched, 4546u);
    });
}

TEST_F(XpPcr, CorrectionsAreClampedAndTheControlWordNeverWraps)
{
    run_started([&] {
        start_acquisition();
        EXPECT_EQ(control_after(0x100, 90 * 16), 0x100u + 70);
        EXPECT_EQ(control_after(0x100, -300 * 16), 0x100u - 70); // no jump yet
        EXPECT_EQ(control_after(0x7F0, 40 * 16 + 8), 0x7FFu);
        EXPECT_EQ(control_after(0x805, -20 * 16 + 8), 0x800u);
        send_pcr(0); // the tenth

        EXPECT_EQ(control_after(0x100, 90 * 16), 0x100u + 50);
        EXPECT_EQ(control_after(0x005, -10 * 16 + 8), 0xFFBu);
        EXPECT_EQ(control_after(0xFFB, 10 * 16 + 8), 0x005u);
        EXPECT_EQ(control_after(0x100, 256 * 16 + 8), 0x100u + 50);
        EXPECT_EQ(control_after(0x100, 257 * 16 + 8), 0x220u);
        EXPECT_EQ(control_after(0x100, -257 * 16 + 8), 0x220u);

        send_pcr(0, true);
        EXPECT_EQ(control_after(0x100, 257 * 16 + 8), 0x100u + 70);
    });
}

TEST_F(XpPcr, TwoDiscontinuitiesInARowSetTheClockAnew)
{
    run_started([&] {
        uint32_t stc = 0, unstable = 0, discontinuities = 0;
        start_acquisition();
        send_pcr(27'000'000);
        send_pcr(0);
        send_pcr(27'000'000);
        EXPECT_EQ(xp_read_pcr(&stc), 0);
        const uint32_t before = control();
        send_pcr(5'000'000'000);
        EXPECT_EQ(xp_read_pcr(&stc), -2);
        EXPECT_EQ(control(), before);
        xp_pcr_get_stats(&unstable, &discontinuities);
        EXPECT_EQ(discontinuities, 3u);

        send_pcr(5'000'000'000);
        EXPECT_EQ(xp_read_pcr(&stc), 0);
        EXPECT_NEAR(stc, 10'000'000, 50);
    });
}

TEST_F(XpPcr, APcrThatChangesWhileItIsReadIsLeftOut)
{
    run_started([&] {
        start_acquisition();
        const Bytes packet = pcr_packet(PID, 1'000'000'002);
        sim::Event next(board.clock, [&] {
            board.xp.input(sim::Xp::Input::Tss0).receive(burst_of(packet, arrival));
        });
        next.schedule_in(11 * sim::MICROSECOND);
        send_pcr(1);
        uint32_t unstable = 0, discontinuities = 0;
        xp_pcr_get_stats(&unstable, &discontinuities);
        EXPECT_EQ(unstable, 1u);
    });
}

TEST_F(XpPcr, OnlyStopAndStartSwitchTheCapture)
{
    run_started([&] {
        start_acquisition();
        xp_dcr_set_config(0);
        EXPECT_EQ(control_after(0x100, 10 * 16 + 8), 0x10Au);

        xp_pcr_stop();
        xp_dcr_set_config(0);
        EXPECT_EQ(xp_dcr_read(0, 0), 0x00800002u);
        xp_pcr_handler(0, 0, 0x02000000);
        EXPECT_EQ(control_after(0x100, 10 * 16 + 8), 0x100u);

        EXPECT_EQ(xp_pcr_start(), 0);
        EXPECT_EQ(control_after(0x100, 90 * 16), 0x100u + 50); // settled at once
    });
}

TEST_F(XpPcr, AStartThatPreemptsAConfigurationIsNotUndone)
{
    run_started([&] {
        open_channel(0, XP_UNLOAD_PACKETS);
        on_delivery = [](const xp_queue_data_record &data) {
            release(data);
            xp_pcr_start();
        };
        const Bytes packet = numbered_packets(PID, 0, 1);
        sim::Event preemption(board.clock, [&] {
            board.xp.input(sim::Xp::Input::Tss0).receive(burst_of(packet, now()));
        });
        for (sim::Time delay = 0; delay < 5000; delay += 250) {
            xp_pcr_stop();
            preemption.schedule_in(delay);
            xp_dcr_set_config(0);
            sleep(MILLISECOND);
            EXPECT_EQ(xp_dcr_read(0, 0), 0x00840002u) << delay << " ns";
        }
    });
}

class XpPcrFollowing : public XpPcr, public testing::WithParamInterface<int>
{
};

TEST_P(XpPcrFollowing, LocksToAStreamWhoseClockIsOff)
{
    // A PCR in each packet, 25 a second, passing the end of a window and of the 33-bit base.
    const double ticks_per_packet = 27e6 / 25 * (1 + GetParam() / 1e6);
    constexpr int64_t PERIOD = 300LL << 33;
    Bytes stream;
    for (int i = 0; i < 25 * 30; ++i)
        stream =
            std::move(stream) +
            pcr_packet(PID, (PERIOD - 500'000'000 + std::llround(i * ticks_per_packet)) % PERIOD);

    run_started([&] {
        xp_set_pcr_pid(PID);
        board.tuner_a.player().play(stream, 25 * 188 * 8);
        const auto signed_control = [] { return static_cast<int>(control() ^ 0x800) - 0x800; };
        for (int last = signed_control(); board.tuner_a.player().playing();) {
            sleep(10 * MILLISECOND);
            ASSERT_LE(std::abs(signed_control() - last), now() < SECOND / 2 ? 70 : 50);
            last = signed_control();
            if (now() > 5 * SECOND) {
                ASSERT_EQ(lock_word(), 0x100u) << now();
            }
        }
        EXPECT_NEAR(signed_control(), 0x220 + GetParam() * 27 / 4, 8);
    });
}

INSTANTIATE_TEST_SUITE_P(Ppm, XpPcrFollowing, testing::Values(30, 3, -30, -100));

TEST_F(XpPcr, TheLockNeedsTwoCloseReadingsInARow)
{
    run_started([&] {
        start_acquisition();
        for (const auto &[ahead, word] : {std::pair{40, 0u}, {28, 0u}, {-28, 0x100u}, {-40, 0u}}) {
            send_pcr(ahead);
            EXPECT_EQ(lock_word(), word) << ahead;
        }
    });
}

} // namespace
