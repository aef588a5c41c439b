// The fixture of the whole-firmware tests on the receiver set up with the demo network's channels:
// boots on a state folder with the demo network on the cable (and a disk when asked), waits for
// live TV, and presses keys as a user does.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "drv/common/msg/msg.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/pxf/pxf.h"
#include "sim/network.h"
#include "system/stbmain.h"
#include "tests/support/machine.h"
#include "tests/system/testing/screen_testing.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"

namespace system_testing
{

class DemoChannelsTest : public testing::Test
{
protected:
    /// One boot on the state folder, with the network of the channel file `network` and, with
    /// `disk`, an ATA disk in the folder, of `disk_sectors` when it is new (0: the default size);
    /// until `body` returns.
    void boot(const std::filesystem::path &state, const char *network,
              const std::function<void()> &body, bool disk = false, uint64_t disk_sectors = 0)
    {
        sim::BoardConfig config;
        config.state_dir = state;
        config.network = sim::load_network(network);
        if (disk)
            config.disk.master = sim::DiskConfig::Device::Ata;
        if (disk_sectors)
            config.disk.new_sectors = disk_sectors;
        machine = std::make_unique<test::Machine>(config);
        machine->time_limit = sim::HOUR;
        machine->run([&] {
            usrAppInit();
            ASSERT_TRUE(wait_for([] { return stbmain_init_done() != 0; }));
            ASSERT_TRUE(wait_for([] { return ui_current_screen() == livetv_handler; }));
            sleep(5 * sim::SECOND);
            body();
        });
        machine.reset();
    }

    /// One boot with the EEPROM and flash images of the folder `channels` copied into the state
    /// folder and a disk formatted as the console's "hdd format" does; until `body` returns.
    void boot_on_a_formatted_disk(const std::filesystem::path &state, const char *channels,
                                  const char *network, const std::function<void()> &body)
    {
        for (const char *image : {"eeprom.bin", "flash.bin"})
            std::filesystem::copy_file(std::filesystem::path(channels) / image, state / image);
        boot(
            state, network,
            [&] {
                ASSERT_EQ(drv_fs_format(), 0);
                sleep(3 * sim::SECOND);
                body();
            },
            true);
    }

    /// A recording of the current channel for a minute, until it has ended.
    void record_a_minute()
    {
        ASSERT_EQ(
            zel_send_msg_to_dvr_manager(MSG_DVR_REC_START, get_cur_ch_index(), 1, 0, REC_KIND_USER),
            0);
        ASSERT_TRUE(wait_for([] { return zel_dvr_is_recording() == 1; }));
        ASSERT_TRUE(wait_for([] { return zel_dvr_is_recording() == 0; }, 3 * sim::MINUTE));
        sleep(2 * sim::SECOND);
    }

    void sleep(sim::Time t) { machine->sleep(t); }
    void press(const char *name) { system_testing::press(*machine, name, 920 * sim::MILLISECOND); }
    template <typename F>
    bool wait_for(F condition, sim::Time limit = 20 * sim::SECOND)
    {
        return system_testing::wait_for(*machine, condition, limit);
    }

    std::unique_ptr<test::Machine> machine;
};

} // namespace system_testing
