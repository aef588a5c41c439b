// The fixture of the media player's tests: a board with a disk whose application store is
// formatted and mounted, folder 1 current for reading and writing, and the sound it makes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "drv/minta/ata/ata.h"
#include "mw/appl_fs/appl_fs.h"
#include "tests/support/machine.h"

namespace media_testing
{

class StoreTest : public testing::Test
{
protected:
    void run(const std::function<void()> &body, int priority = sim::STARTUP_PRIORITY)
    {
        sim::BoardConfig board;
        board.disk.master = sim::DiskConfig::Device::Ata;
        board.disk.new_sectors = 6'700'000;
        machine = std::make_unique<test::Machine>(board);
        machine->time_limit = sim::HOUR;
        machine->board.audio.set_output([this](uint64_t first, const int16_t *samples, size_t n) {
            sound.resize(size_t(first) * 2);
            sound.insert(sound.end(), samples, samples + n * 2);
        });
        machine->run(
            [&] {
                ASSERT_EQ(Ide_init(), 0);
                ASSERT_EQ(appl_file_system_mount(APPL_FS_SIZE), 0);
                ASSERT_EQ(drv_fs_appl_format(), 0);
                drv_fs_appl_init();
                ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 1), 0);
                ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, 1), 0);
                body();
            },
            priority);
    }

    /// Writes a file into the current folder of the writing access.
    static void add(const char *name, const std::vector<uint8_t> &data)
    {
        const appl_fs_handle handle = drv_fs_appl_create(name, APPL_FS_WRITE);
        ASSERT_NE(handle, -1) << name;
        if (!data.empty()) {
            ASSERT_EQ(drv_fs_appl_write(handle, data.data(), uint32_t(data.size())),
                      int(data.size()));
        }
        ASSERT_EQ(drv_fs_appl_close(handle), 0);
    }

    std::unique_ptr<test::Machine> machine;
    /// Everything the decoder played, 48 kHz stereo.
    std::vector<int16_t> sound;
};

} // namespace media_testing
