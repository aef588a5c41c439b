// Tests of the store writer: what it writes, the receiver's store reads back file for file, and
// the checker accepts; what the store refuses, it refuses too.
#include "tools/applcheck/appl_put.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "drv/minta/ata/ata.h"
#include "mw/appl_fs/appl_fs.h"
#include "tests/support/machine.h"
#include "tools/applcheck/appl_check.h"

namespace
{

// Drives the writer against the disk image of a simulated board and has two judges look at the
// result: the checker, and the receiver's own file system running on that board. The fixture's
// `read` and `write` go directly to the image, while mount() brings up the drive and the store
// inside the machine before running a test's body. One test follows files from writer to receiver
// and back to the checker, the other collects refusals. File contents come from a seeded
// generator, so each run sees the same bytes.
std::vector<uint8_t> random_bytes(size_t bytes, unsigned seed)
{
    std::vector<uint8_t> data(bytes);
    std::mt19937 random(seed);
    for (auto &byte : data)
        byte = uint8_t(random());
    return data;
}

// Gives each test a new machine with its own disk, so no store carries over from one test to the
// next.
class StoreWriter : public testing::Test
{
protected:
    void SetUp() override
    {
        sim::BoardConfig config;
        config.disk.master = sim::DiskConfig::Device::Ata;
        // Must reach past the last cluster, which ends at sector 308800 + 32768 * 191 = 6567488.
        config.disk.new_sectors = 6'700'000;
        machine = std::make_unique<test::Machine>(config);
        machine->time_limit = sim::HOUR;
        // Looks the disk up through `machine` at each call, so it may be used only while the
        // machine lives.
        read = [this](uint64_t lba, uint32_t count, uint8_t *out) {
            return machine->board.disk()->image().read(lba, count, out);
        };
        write = [this](uint64_t lba, uint32_t count, const uint8_t *in) {
            return machine->board.disk()->image().write(lba, count, in);
        };
    }

    /// Mounts the store as the receiver does and runs `body`.
    void mount(const std::function<void()> &body)
    {
        // A failed ASSERT leaves only the lambda it stands in: if mounting fails, `body` is
        // skipped, but the test goes on after mount().
        machine->run([&] {
            ASSERT_EQ(Ide_init(), 0);
            ASSERT_EQ(appl_file_system_mount(APPL_FS_SIZE), 0);
            drv_fs_appl_init();
            body();
        });
    }

    std::unique_ptr<test::Machine> machine;
    applcheck::SectorReader read;
    applput::SectorWriter write;
};

TEST_F(StoreWriter, TheReceiverReadsWhatItWrote)
{
    ASSERT_EQ(applput::format(read, write), "");
    EXPECT_TRUE(applcheck::check(read).ok());
    // One file of several clusters, an empty one, and one in each of two other folders.
    const std::vector<uint8_t> big = random_bytes(300'000, 1), small = random_bytes(700, 2);
    ASSERT_EQ(applput::add(read, write, 2, "big.mp3", big), "");
    // Takes a header and a count but no cluster: its first cluster is 0.
    ASSERT_EQ(applput::add(read, write, 2, "empty.mp3", {}), "");
    ASSERT_EQ(applput::add(read, write, 5, "small.mp3", small), "");
    ASSERT_EQ(applput::add(read, write, 8, "pic.pta", small), "");
    const applcheck::Report report = applcheck::check(read);
    EXPECT_TRUE(report.ok()) << testing::PrintToString(report.errors);
    // The four files added and the system file.
    EXPECT_EQ(report.files, 5u);
    mount([&] {
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 2), 0);
        EXPECT_EQ(drv_fs_appl_get_file_num(APPL_FS_READ, "mp3"), 2u);
        const appl_fs_handle handle = drv_fs_appl_open("big.mp3", APPL_FS_READ, 0);
        ASSERT_NE(handle, -1);
        EXPECT_EQ(drv_fs_appl_get_file_size(handle), big.size());
        std::vector<uint8_t> back(big.size());
        EXPECT_EQ(drv_fs_appl_read(handle, back.data(), uint32_t(back.size())), int(big.size()));
        EXPECT_TRUE(back == big);
        drv_fs_appl_close(handle);
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 5), 0);
        EXPECT_EQ(drv_fs_appl_get_file_num(APPL_FS_READ, "mp3"), 1u);
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 8), 0);
        EXPECT_EQ(drv_fs_appl_get_file_num(APPL_FS_READ, "pta"), 1u);
        // The receiver goes on writing the store the writer made.
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, 5), 0);
        const appl_fs_handle made = drv_fs_appl_create("more.mp3", APPL_FS_WRITE);
        ASSERT_NE(made, -1);
        ASSERT_EQ(drv_fs_appl_write(made, small.data(), uint32_t(small.size())), int(small.size()));
        ASSERT_EQ(drv_fs_appl_close(made), 0);
    });
    // The receiver has now changed the table, a header and a counter itself, and its work must
    // pass the same rules.
    const applcheck::Report after = applcheck::check(read);
    EXPECT_TRUE(after.ok()) << testing::PrintToString(after.errors);
    EXPECT_EQ(after.files, 6u);
}

TEST_F(StoreWriter, RefusesWhatTheStoreRefuses)
{
    const std::vector<uint8_t> data(10);
    // Any non-empty answer counts as a refusal, so the wording of the messages is not tested.
    EXPECT_NE(applput::add(read, write, 1, "a.mp3", data), "") << "not formatted";
    ASSERT_EQ(applput::format(read, write), "");
    ASSERT_EQ(applput::add(read, write, 1, "a.mp3", data), "");
    // In turn: a name already taken, a folder below and one above the range, a kind that is not
    // counted, and a name of 34 characters.
    const struct {
        uint32_t folder;
        std::string name;
    } refused[] = {
        {1, "a.mp3"}, {0, "b.mp3"}, {9, "b.mp3"}, {1, "b.wav"}, {1, std::string(30, 'x') + ".mp3"}};
    for (const auto &r : refused)
        EXPECT_NE(applput::add(read, write, r.folder, r.name, data), "") << r.name;
    // Empty files use no clusters, so the count is what runs out: 499 here and "full.mp3" make
    // 500, with 700 of the folder's slots still free.
    for (int i = 0; i < 499; ++i)
        ASSERT_EQ(applput::add(read, write, 3, "f" + std::to_string(i) + ".mp3", {}), "");
    EXPECT_EQ(applput::add(read, write, 3, "full.mp3", {}), "");
    EXPECT_NE(applput::add(read, write, 3, "over.mp3", {}), "") << "500 files in a folder";
    // The refused calls must have left no stray cluster, header or count behind.
    EXPECT_TRUE(applcheck::check(read).ok());
}

} // namespace
