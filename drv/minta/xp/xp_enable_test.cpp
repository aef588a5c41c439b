// Test of a channel whose PID register cannot be programmed.
#include "drv/minta/xp/testing/xp_testing.h"

namespace
{

using XpFailedEnable = test::XpTest;

TEST_F(XpFailedEnable, LeavesTheChannelDisabledAndItsPidFree)
{
    xp_channel_starter = [](uint16_t, uint16_t) { return int{XP_ERR_BAD_FIELD}; };
    run_started([&] {
        uint16_t channel = xp_channel_allocate(0, 0x08);
        xp_channel_set_pid(0, channel, PID);
        EXPECT_EQ(xp_channel_control(0, channel, XP_ENABLE), -6);
        EXPECT_EQ(take_console(), "xp_channel_restart err : -6\n");

        uint32_t status = 0;
        xp_channel_get_status(0, channel, &status);
        EXPECT_EQ(status, 2u);
        EXPECT_EQ(xp_channel_find_pid(0, 0x08, PID, &channel), -10);
    });
}

} // namespace
