// Tests of the demultiplexer channels.
#include "drv/minta/xp/xp_channel.h"

#include "drv/minta/xp/testing/xp_testing.h"

using namespace test;

namespace
{

using XpChannels = XpTest;

// Drives the channel calls on a started driver and checks their results, the registers they write
// and the data that arrives. The tests use literal channel numbers, error codes and register
// values, so a change to the allocation order or to a register layout shows up here. Steps within
// a test build on each other: what one allocates or enables decides what the next one gets.
TEST_F(XpChannels, TheHighestFreeChannelOfTheTypeIsTaken)
{
    // The order matters. Mask 0x08 takes 29, 28 and then 27, which is extended as well, so 0x100
    // finds 26 next.
    const struct {
        uint16_t xp;
        uint32_t mask;
        int result;
    } steps[] = {
        {0, 0x01, 30}, {0, 0x01, -7},  {0, 0x80, 31},  {0, 0x08, 29},  {0, 0x08, 28},
        {0, 0x08, 27}, {0, 0x100, 26}, {0, 0x10, 0},   {0, 0x40, 1},   {0, 0x1000, -7},
        {1, 0x01, -7}, {1, 0x1000, 0}, {1, 0x2000, 1}, {2, 0x4000, 2}, {2, 0x8000, 3},
        {1, 0x02, 31}, {1, 0x02, -7},  {1, 0x04, 30},  {2, 0x02, 31},  {1, 0x06, -7},
        {3, 0x08, -7},
    };
    run_started([&] {
        // 32 channels less the four with a special type: 0, 1, 30 and 31 on core 0, and 0 to 3 on
        // core 1.
        EXPECT_EQ(xp_channel_count_free(0, 0x08), 28);
        EXPECT_EQ(xp_channel_count_free(1, 0x08), 28);
        EXPECT_EQ(xp_channel_count_free(1, 0x100), 4);
        for (const auto &[xp, mask, result] : steps)
            EXPECT_EQ(xp_channel_allocate(xp, mask), result) << xp << ", mask " << mask;

        EXPECT_EQ(xp_channel_free(1, 31), 0);
        // A free channel gives -9, while a channel or core that does not exist gives -10.
        EXPECT_EQ(xp_channel_free(1, 31), -9);
        EXPECT_EQ(xp_channel_free(1, 32), -10);
        EXPECT_EQ(xp_channel_free(3, 0), -10);
        // Works only because freeing channel 31 gave its bucket back as well.
        EXPECT_EQ(xp_channel_allocate(1, 0x02), 31);

        xp_channel_dump();
        EXPECT_THAT(
            console(),
            testing::ContainsRegex(
                "\\[31\\] status=2,unload=16,nf=[^,]*,desc=2,type=8,pid=0x1fff,key=0,bid=1\n\n\\[0\\] status=0"));
    });
}

TEST_F(XpChannels, APidIsEnabledOnlyOnceOnEachCore)
{
    run_started([&] {
        open_channel(0, 0);
        const uint16_t second = xp_channel_allocate(0, 0x08);
        xp_channel_set_pid(0, second, PID);
        EXPECT_EQ(xp_channel_control(0, second, XP_ENABLE), -15);
        EXPECT_EQ(take_console(), "pid inuse: DMX=0, this ch = 28, Used: ch=29, pid = 0x123\n");
        // The refused channel's PID register still holds no PID.
        EXPECT_EQ(xp_dcr_read(0, 0x11C), 0x1FFFu);
        EXPECT_EQ(xp_channel_control(0, 29, XP_ENABLE), 0); // not in conflict with itself

        open_channel(1, 0);
        // The same PID is open on cores 0 and 1, so one packet arrives twice.
        send(make_packet(PID, 0));
        EXPECT_EQ(take_data().size(), 2u);
        // No PID, twice on one core: exempt from the conflict check.
        open_channel(0, 0, 0x1FFF);
        open_channel(0, 0, 0x1FFF);

        uint16_t found = 0;
        EXPECT_EQ(xp_channel_find_pid(0, 0x08, PID, &found), 0);
        EXPECT_EQ(found, 29);
        xp_channel_control(0, 29, XP_DISABLE);
        EXPECT_EQ(xp_channel_find_pid(0, 0x08, PID, &found), -10);
        EXPECT_EQ(found, 0xFFF6);
        // The PID set before the refusal is still in the record, and its other user is now
        // disabled.
        EXPECT_EQ(xp_channel_control(0, second, XP_ENABLE), 0);
    });
}

TEST_F(XpChannels, ThePidRegisterGetsThePidOnlyWhileEnabledAndTheKeyWithIt)
{
    run_started([&] {
        xp_channel_allocate(0, 0x01);
        EXPECT_EQ(xp_channel_set_key(0, 30, 1, 9), -38);
        EXPECT_EQ(xp_channel_set_key(0, 30, 1, 5), 0);
        uint32_t mode = 0;
        uint16_t slot = 0, pid = 0;
        // xp_channel_set_key() has only filled the record, so the register still says that
        // descrambling is off.
        xp_channel_get_key(0, 30, &mode, &slot);
        EXPECT_EQ(mode, 2u);

        xp_channel_set_pid(0, 30, 0x100);
        // 0x1FFF for no PID, 5 << 13 = 0xA000 for the key, and 0x30000 for descrambling in mode 1.
        // Enabling then changes the low 13 bits to 0x100 and nothing else.
        EXPECT_EQ(xp_dcr_read(0, 0x11E), 0x3BFFFu);
        xp_channel_control(0, 30, XP_ENABLE);
        EXPECT_EQ(xp_dcr_read(0, 0x11E), 0x3A100u);
        xp_channel_get_key(0, 30, &mode, &slot);
        EXPECT_EQ(mode, 1u);
        EXPECT_EQ(slot, 5);

        xp_channel_set_key(0, 30, 0, 1);
        EXPECT_EQ(xp_channel_set_pid(0, 100, 0x200), 0);
        // The path's register gets 0x200, key 1 as 0x2000 and 0x20000 for mode 0; the channel's
        // own register keeps its old word.
        EXPECT_EQ(xp_dcr_read(0, 0x1F1), 0x22200u);
        EXPECT_EQ(xp_dcr_read(0, 0x11E), 0x3A100u);
        xp_channel_get_pid(0, 30, &pid);
        EXPECT_EQ(pid, 0x200);
        // Path 101 means channel 31, which is still free. The getter below knows no path numbers,
        // so 100 is no channel to it.
        EXPECT_EQ(xp_channel_set_pid(0, 101, 0x200), -9);
        EXPECT_EQ(xp_channel_get_pid(0, 100, &pid), -10);

        EXPECT_EQ(xp_channel_control(0, 30, 3), 0);
        // There is no queue to reset, hence the error, but the channel was disabled before that:
        // its PID is gone and the key bits remain.
        EXPECT_EQ(xp_channel_control(0, 30, XP_RESET), -17);
        EXPECT_EQ(xp_dcr_read(0, 0x11E), 0x3BFFFu);
    });
}

TEST_F(XpChannels, TheUnloadTypeComesFirstAndChoosesTheEvents)
{
    run_started([&] {
        const uint16_t channel = xp_channel_allocate(0, 0x40);
        uint32_t type = 0;
        EXPECT_EQ(xp_channel_get_unload_type(0, channel, &type), -12);
        EXPECT_EQ(xp_channel_set_notify(0, channel, 0, keep), -12);
        EXPECT_EQ(xp_channel_set_unload_type(0, channel, 256, 16), -13);
        EXPECT_EQ(xp_channel_set_unload_type(0, channel, 255, 16), -12);
        EXPECT_EQ(xp_channel_set_unload_type(0, channel, 0, 11), 0);
        // Type 11 with 0x4000, the flag for no parameter. Parameter 2 with type 0 clears both
        // below.
        EXPECT_EQ(xp_dcr_read(0, 0x2203), 0x400Bu);
        EXPECT_EQ(xp_channel_set_unload_type(0, channel, 2, 0), 0);
        EXPECT_EQ(xp_dcr_read(0, 0x2202), 2u);
        EXPECT_EQ(xp_dcr_read(0, 0x2203), 0u);

        board.kernel.fail_allocations(0);
        // Without memory for the row the call fails and stores nothing, so it can simply be
        // repeated.
        EXPECT_EQ(xp_channel_set_notify(0, channel, 0x1234, keep), -3);
        EXPECT_EQ(xp_channel_set_notify(0, channel, 0x1234, keep), 0);
        EXPECT_EQ(xp_channel_set_notify(0, channel, 0x77, keep), 0);
        EXPECT_EQ(xp_dcr_read(0, 0x1005), 0xE040u);
        xp_queue_allocate(0, channel, 4096);
        xp_queue_control(0, channel, XP_ENABLE);
        xp_channel_control(0, channel, XP_ENABLE);
        xp_channel_set_pid(0, channel, PID);
        EXPECT_EQ(xp_channel_set_unload_type(0, channel, 2, 0), -8);
        send(make_packet(PID, 0));
        // The row kept its first tag, 0x1234, of which the low byte is delivered; 0x77 came when
        // the row was already there.
        EXPECT_EQ(deliveries.at(0).tag, 0x34u);

        xp_channel_set_notify(0, channel, 0, nullptr);
        EXPECT_EQ(xp_dcr_read(0, 0x1005), 0u);
        xp_channel_set_unload_type(0, xp_channel_allocate(0, 0x10), 5, 0);
        xp_channel_set_notify(0, 0, 0, keep);
        // Channel 0 has a raw unload type here, but as the subtitle channel it asks for the
        // section events.
        EXPECT_EQ(xp_dcr_read(0, 0x1005), 0xF840u);
    });
}

TEST_F(XpChannels, ABucketChannelIsSwitchedThroughItsBucketRegister)
{
    run_started([&] {
        // Unload type and command stay 0, which gives raw packets and, as the register shows
        // below, an enabled bucket.
        xp_channel_request request{};
        request.type_mask = 4;
        request.pid = 0x1FFF;
        request.queue_size = 0xBC000;
        request.unload_parameter = 0x10;
        request.notify = keep;
        ASSERT_EQ(xp_channel_open(2, &request), 0);
        EXPECT_EQ(request.queue_end - request.queue_start, 0xBC000u);
        EXPECT_EQ(xp_dcr_read(2, 0x1027), 0x101Fu);

        const uint16_t stream = xp_channel_allocate(2, 0x08);
        xp_dcr_set_channel_field(2, 12, stream, 1);
        xp_channel_set_unload_type(2, stream, 0x80, 5);
        xp_channel_set_pid(2, stream, PID);
        xp_channel_control(2, stream, XP_ENABLE);
        const Bytes packets = numbered_packets(PID, 0, 22);
        send(packets);
        EXPECT_EQ(take_data(), Sections{packets});

        EXPECT_EQ(xp_channel_control(2, 31, XP_RESET), 0);
        // Only the enable bit, 0x1000, has gone.
        EXPECT_EQ(xp_dcr_read(2, 0x1027), 0x1Fu);
        // The stream's own channel is still enabled, yet nothing arrives without the bucket.
        send(packets);
        EXPECT_EQ(take_data(), Sections{});
    });
}

TEST_F(XpChannels, FreeingOrAFailedOpenLeavesNothingBehind)
{
    run_started([&] {
        const size_t heap = board.kernel.heap_in_use();
        const uint16_t channel = open_channel(0, 11, PID, 0x80000);
        open_filter(0, channel, {0x42});
        xp_filter_dissociate(0, channel, open_filter(0, channel, Bytes(16)));
        // Leaves the section's delivery waiting while its channel is freed.
        hold_deliveries();
        send(Packetizer(PID)({make_section(0x42, 20)}));
        EXPECT_EQ(xp_channel_free(0, channel), 0);
        EXPECT_EQ(xp_filter_free(0, 1), 0); // it had left the channel

        xp_channel_request request{};
        request.type_mask = 0x08;
        request.notify = keep;
        // Refused at the queue, when the unload type and the notify row are already set, so the
        // failed open has those to undo.
        request.queue_size = 0x81000;
        EXPECT_EQ(xp_channel_open(0, &request), -4);

        EXPECT_EQ(board.kernel.heap_in_use(), heap);
        EXPECT_EQ(xp_channel_count_free(0, 0x08), 28);
        EXPECT_EQ(xp_dcr_read(0, 0x1011), 0u);
        // Succeeds only if the first channel's queue memory was given back.
        open_channel(0, 0, PID, 0x80000);
    });
}

} // namespace
