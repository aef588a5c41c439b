// Damaged images beside sound ones are kept as they are: a flash of random bytes, of zeros or of
// 0xFF beside the demo channels' EEPROM, and an 80 GB disk whose first 64 MB are random bytes. The
// receiver starts, says what it found, and after a minute of running every byte of the damaged
// image is as it was.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "sim/network.h"
#include "system/stbmain.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "tests/system/testing/screen_testing.h"

namespace
{

std::string random_bytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char &b : bytes)
        b = char(random());
    return bytes;
}

/// Boots on `state`, runs a minute after start-up and returns the console; counts the sectors
/// written to the disk in `disk_writes`.
std::string run_a_minute(const std::filesystem::path &state, sim::DiskConfig::Device disk,
                         uint64_t *disk_writes = nullptr)
{
    sim::BoardConfig config;
    config.state_dir = state;
    config.network = sim::load_network(DEMO_NETWORK);
    config.disk.master = disk;
    test::Machine machine(config);
    machine.time_limit = 5 * sim::MINUTE;
    if (disk_writes && machine.board.disk()) {
        machine.board.disk()->on_write = [disk_writes](uint64_t, uint32_t count) {
            *disk_writes += count;
        };
    }
    machine.run([&] {
        usrAppInit();
        ASSERT_TRUE(system_testing::wait_for(machine, [] { return stbmain_init_done() != 0; }));
        machine.sleep(sim::MINUTE);
    });
    return machine.console();
}

void copy_demo_channels(const std::filesystem::path &to)
{
    for (const char *image : {"eeprom.bin", "flash.bin"})
        std::filesystem::copy_file(std::filesystem::path(DEMO_CHANNELS) / image, to / image);
}

enum class Fill { Random, Zeros, Ones };

class DamagedFlash : public testing::TestWithParam<Fill>
{
};

TEST_P(DamagedFlash, IsReportedAndKeptByteForByte)
{
    test::TempDir state;
    copy_demo_channels(state.path());
    const size_t size = std::filesystem::file_size(state.path() / "flash.bin");
    std::string flash;
    switch (GetParam()) {
    case Fill::Random:
        flash = random_bytes(size, 7);
        break;
    case Fill::Zeros:
        flash.assign(size, '\0');
        break;
    case Fill::Ones:
        flash.assign(size, '\xFF');
        break;
    }
    test::write_file(state.path() / "flash.bin", flash);
    const std::string eeprom = test::read_file(state.path() / "eeprom.bin");

    const std::string console = run_a_minute(state.path(), sim::DiskConfig::Device::None);
    EXPECT_NE(console.find("ERROR: the database's table block and its backup are damaged"),
              std::string::npos)
        << console;
    EXPECT_TRUE(test::read_file(state.path() / "flash.bin") == flash) << "the flash was written";
    EXPECT_TRUE(test::read_file(state.path() / "eeprom.bin") == eeprom) << "the EEPROM was written";
}

INSTANTIATE_TEST_SUITE_P(Fills, DamagedFlash,
                         testing::Values(Fill::Random, Fill::Zeros, Fill::Ones));

TEST(DamagedDisk, AVolumeThatDoesNotMountIsNeverWritten)
{
    test::TempDir state;
    copy_demo_channels(state.path());
    constexpr uint64_t SECTORS = 156'301'488; // 80 GB, sparse
    constexpr size_t DAMAGED = 64u << 20;
    const std::filesystem::path image = state.path() / "disk.img";
    const std::string damaged = random_bytes(DAMAGED, 11);
    test::write_file(image, damaged);
    std::filesystem::resize_file(image, SECTORS * 512);

    uint64_t written = 0;
    const std::string console = run_a_minute(state.path(), sim::DiskConfig::Device::Ata, &written);
    EXPECT_NE(console.find("FILE SYSTEM mounting failure"), std::string::npos) << console;
    EXPECT_EQ(std::filesystem::file_size(image), SECTORS * 512);
    EXPECT_EQ(written, 0u) << "sectors written to the disk";
    // The first 64 MB only: the whole image is 80 GB.
    std::ifstream in(image, std::ios::binary);
    std::string first(DAMAGED, '\0');
    in.read(first.data(), std::streamsize(first.size()));
    EXPECT_TRUE(first == damaged) << "the disk's first 64 MB were written";
}

} // namespace
