// Tests of the demultiplexers' start-up.
#include "drv/minta/demux/demux_init.h"
#include "drv/minta/xp/xp_init.h"

#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "drv/minta/xp/testing/xp_testing.h"
#include "drv/minta/xp/xp_config.h"

using namespace test;
using sim::MILLISECOND;
using testing::ElementsAre;

namespace
{

class XpInit : public XpTest
{
protected:
    /// The channel-change control starts with the demultiplexers and plays the video decoder.
    void start_video_decoder()
    {
        static decoder_memory config = mpeg_v_start_up_record();
        ASSERT_EQ(mpeg_v_init(&config), 0);
        take_console();
    }

    bool delivers(uint16_t xp)
    {
        open_channel(xp, 0, PID + xp);
        const Bytes packet = make_packet(PID + xp, 0);
        send(packet);
        sleep(MILLISECOND);
        return take_data() == Sections{packet};
    }
};

TEST_F(XpInit, AllCoresStartAtOnceWithTheChannelChangeControl)
{
    run([&] {
        start_video_decoder();
        const sim::Time start = now();
        EXPECT_EQ(drv_demux_init(), 0);
        // No reset wait (100 ms a poll); the video decoder's start commands sleep a tick each.
        EXPECT_LT(now() - start, 60 * MILLISECOND);
        EXPECT_EQ(take_console(), "");
        EXPECT_EQ(xp_dcr_read(0, 0x11E), 0x1FFFu);
        EXPECT_EQ(xp_dcr_read(0, 0x11F), 0x1FFFu);

        uint32_t words[2];
        xp_get_config(0, words);
        EXPECT_THAT(words, ElementsAre(0x80026484, 0x84800000));
        xp_get_config(2, words);
        EXPECT_THAT(words, ElementsAre(0x80026004, 0));
        EXPECT_EQ(xp_dcr_read(0, 0), 0x00840002u);
        EXPECT_EQ(xp_dcr_read(1, 0), 0x00800002u);
        EXPECT_EQ(xp_dcr_read(0, 0x1003), 0xF6310003u); // with both decoder paths' changes

        constexpr uint32_t AREAS[] = {0xA0700000, 0xA0300000, 0xA0500000};
        for (uint16_t xp = 0; xp < 3; ++xp) {
            EXPECT_TRUE(delivers(xp));
            EXPECT_EQ(queue_start(xp, xp == 0 ? 29 : 31), AREAS[xp]);
        }
        taskShow(0, 2);
        EXPECT_THAT(console(), testing::ContainsRegex("XP0_os.*XP1_os.*XP2_os"));
    });
}

class XpDeadCore : public XpInit, public testing::WithParamInterface<int>
{
};

TEST_P(XpDeadCore, FailsAfterTwoSecondsAndTheOthersWork)
{
    board.xp.stick_in_reset(GetParam());
    run([&] {
        start_video_decoder();
        const sim::Time start = now();
        EXPECT_EQ(drv_demux_init(), 0);
        EXPECT_GE(now() - start, 2100 * MILLISECOND);
        // Each sleep ends on a tick; the video decoder's start commands add a few.
        EXPECT_LE(now() - start, 2370 * MILLISECOND);
        for (uint16_t xp = 0; xp < 3; ++xp) {
            const std::string line = "XP" + std::to_string(xp) + " initialization failed\n";
            EXPECT_EQ(console().find(line) != std::string::npos, xp == GetParam());
            if (xp == GetParam())
                EXPECT_EQ(xp_channel_allocate(xp, 0x08), -7);
            else
                EXPECT_TRUE(delivers(xp));
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Each, XpDeadCore, testing::Values(0, 1, 2));

TEST_F(XpInit, AMissingSemaphoreOrTaskFailsTheCore)
{
    run([&] {
        ASSERT_EQ(xp_init(0, 0, 0xA0700000, 0x80000), 0);
        for (unsigned successes = 0; successes < 4; ++successes) {
            board.kernel.fail_allocations(successes);
            EXPECT_EQ(xp_init(1, 0, 0xA0300000, 0x200000), -3) << successes;
        }
        EXPECT_EQ(xp_init(2, 0, 0xA0500100, 0x1000), -22);
        EXPECT_EQ(xp_init(3, 0, 0xA0500000, 0x1000), -5);
    });
}

TEST_F(XpInit, QueueMemoryMayComeFromTheHeap)
{
    run_started([&] {
        const size_t before = board.kernel.heap_in_use();
        EXPECT_EQ(xp_queue_init(1, 1, 0, 0x4000), 0);
        EXPECT_TRUE(delivers(1));
        // The channel's queue lies in the heap's block, wherever in the area: a 1 MiB boundary
        // that cuts the area may leave its best fit behind the cut.
        uint32_t start = 0, end = 0;
        ASSERT_EQ(xp_queue_get_config(1, 31, &start, &end), 0);
        EXPECT_EQ(end - start, 0x1000u);
        EXPECT_TRUE(board.kernel.heap_contains(start, end - start));
        xp_channel_free(1, 31);

        board.kernel.fail_allocations(0);
        EXPECT_EQ(xp_queue_init(1, 1, 0, 0x4000), -4);
        EXPECT_EQ(xp_queue_init(1, 0, 0xA0FFF000, 0x2000), -22);
        EXPECT_EQ(board.kernel.heap_in_use(), before);
    });
}

} // namespace
