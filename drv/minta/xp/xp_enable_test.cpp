// Test of a channel whose PID register cannot be programmed.
#include "drv/minta/xp/testing/xp_testing.h"

int xp_dcr_set_pid_field(uint16_t, int field, uint16_t, uint32_t)
{
    return field == XP_FIELD_PID ? XP_ERR_BAD_FIELD : 0;
}

namespace
{

using XpFailedEnable = test::XpTest;

TEST_F(XpFailedEnable, LeavesTheChannelDisabledAndItsPidFree)
{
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
