// Tests of the disk image: gathered writes read back and reach the file as written.
#include "platform/core/disk_image.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <random>
#include <unistd.h>

#include "tests/support/files.h"
#include "tests/support/machine.h"

using namespace testing;

namespace
{

constexpr uint64_t SECTORS = 4096;
constexpr uint32_t SECTOR = sim::DiskImage::SECTOR_BYTES;

std::vector<uint8_t> file_bytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Sectors whose bytes tell which write made them.
std::vector<uint8_t> sectors_of(uint32_t write, uint32_t count)
{
    std::vector<uint8_t> bytes(size_t{count} * SECTOR);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(write * 31 + i / SECTOR * 7 + i);
    return bytes;
}

class DiskImageTest : public Test
{
protected:
    const test::TempDir state;
    const std::filesystem::path path = state.path() / "disk.img";
};

// Writers that append side by side (more of them than the image gathers at once), rewrites of
// sectors still gathered, writes across a gathered run and reads of all of it on the way: every
// read and, once the image is closed, the file hold the last bytes written to each sector.
TEST_F(DiskImageTest, InterleavedAppendsRewritesAndReadsKeepTheLastBytesWritten)
{
    std::vector<uint8_t> expected(SECTORS * SECTOR, 0);
    std::mt19937 random(74);
    {
        sim::DiskImage image(state.path(), "disk.img", SECTORS);
        constexpr unsigned WRITERS = sim::DiskImage::GATHERED_RUNS + 3;
        std::vector<uint64_t> ends(WRITERS);
        for (unsigned w = 0; w < WRITERS; ++w)
            ends[w] = w * (SECTORS / WRITERS);
        for (uint32_t write = 1; write <= 3000; ++write) {
            const unsigned kind = random() % 10;
            uint64_t lba;
            uint32_t count = 1 + random() % 70;
            if (kind < 7) { // a writer's next sectors
                const unsigned w = random() % WRITERS;
                count = std::min<uint64_t>(count, (w + 1) * (SECTORS / WRITERS) - ends[w]);
                if (count == 0) {
                    ends[w] = w * (SECTORS / WRITERS);
                    continue;
                }
                lba = ends[w];
                ends[w] += count;
            } else { // anywhere, over gathered sectors or not
                lba = random() % (SECTORS - count);
            }
            const std::vector<uint8_t> bytes = sectors_of(write, count);
            ASSERT_TRUE(image.write(lba, count, bytes.data()));
            std::copy(bytes.begin(), bytes.end(), expected.begin() + long(lba * SECTOR));
            // Now and then reads, a few in a row as a play makes them, each after the last.
            uint64_t from = random() % SECTORS;
            for (unsigned reads = random() % 8 == 0 ? 1 + random() % 3 : 0; reads > 0; --reads) {
                const uint32_t length = 1 + random() % 200;
                from = (from + random() % 64) % (SECTORS - length);
                std::vector<uint8_t> got(size_t{length} * SECTOR);
                ASSERT_TRUE(image.read(from, length, got.data()));
                ASSERT_TRUE(
                    std::equal(got.begin(), got.end(), expected.begin() + long(from * SECTOR)))
                    << "read of " << length << " sectors at " << from << " after write " << write;
            }
        }
    }
    EXPECT_TRUE(file_bytes(path) == expected);
}

TEST_F(DiskImageTest, GatheredSectorsReachTheFileOnFlushAndSync)
{
    sim::DiskImage image(state.path(), "disk.img", SECTORS);
    const std::vector<uint8_t> header = sectors_of(1, 1), data = sectors_of(2, 20);
    ASSERT_TRUE(image.write(100, 1, header.data()));
    ASSERT_TRUE(image.write(101, 20, data.data()));
    for (const auto &[name, push] : std::vector<std::pair<const char *, std::function<void()>>>{
             {"flush", [&] { EXPECT_TRUE(image.flush()); }}, {"sync", [&] { image.sync(); }}}) {
        SCOPED_TRACE(name);
        push();
        const std::vector<uint8_t> file = file_bytes(path);
        EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin() + 100 * SECTOR));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 101 * SECTOR));
        ASSERT_TRUE(image.write(121, 3, data.data()));
    }
}

// A block written in pieces (its header, then its data) is in the file once it is whole; a killed
// process loses only a block it had not finished.
TEST_F(DiskImageTest, AKilledProcessLosesOnlyTheBlocksItHadNotFinished)
{
    constexpr uint32_t BLOCK = sim::DiskImage::GATHER_SECTORS;
    const auto write_and_die = [&] {
        sim::DiskImage image(state.path(), "disk.img", SECTORS);
        for (uint32_t block = 0; block < 3; ++block) {
            const std::vector<uint8_t> header = sectors_of(2 * block, 1);
            const std::vector<uint8_t> data = sectors_of(2 * block + 1, BLOCK - 1);
            image.write(block * BLOCK, 1, header.data());
            image.write(block * BLOCK + 1, block < 2 ? BLOCK - 1 : 10, data.data());
        }
        std::raise(SIGKILL);
    };
    EXPECT_EXIT(write_and_die(), KilledBySignal(SIGKILL), "");
    const std::vector<uint8_t> file = file_bytes(path);
    for (uint32_t block = 0; block < 2; ++block) {
        const std::vector<uint8_t> header = sectors_of(2 * block, 1);
        const std::vector<uint8_t> data = sectors_of(2 * block + 1, BLOCK - 1);
        EXPECT_TRUE(
            std::equal(header.begin(), header.end(), file.begin() + block * BLOCK * SECTOR));
        EXPECT_TRUE(
            std::equal(data.begin(), data.end(), file.begin() + (block * BLOCK + 1) * SECTOR));
    }
}

// Reads go through mappings of the file, a few kept: blocks across each window's edge, over more
// windows than are kept and back to the first, and rewritten after they were read, read back as
// last written.
TEST_F(DiskImageTest, ReadsThroughTheMappedWindowsHoldTheLastBytesWritten)
{
    constexpr uint64_t WINDOW = sim::DiskImage::WINDOW_BYTES / SECTOR;
    constexpr unsigned WINDOWS = sim::DiskImage::MAPPED_WINDOWS + 2;
    constexpr uint32_t BLOCK = sim::DiskImage::GATHER_SECTORS;
    sim::DiskImage image(state.path(), "disk.img", WINDOWS * WINDOW + 100);
    const auto check = [&](uint64_t lba, const std::vector<uint8_t> &bytes) {
        std::vector<uint8_t> got(bytes.size(), 0xEE);
        ASSERT_TRUE(image.read(lba, uint32_t(bytes.size() / SECTOR), got.data()));
        EXPECT_TRUE(got == bytes) << "at " << lba;
    };
    for (int round = 0; round < 2; ++round) {
        for (uint32_t edge = 1; edge <= WINDOWS; ++edge) {
            const std::vector<uint8_t> block = sectors_of(round * 100 + edge, BLOCK);
            ASSERT_TRUE(image.write(edge * WINDOW - 10, BLOCK, block.data()));
            check(edge * WINDOW - 10, block);
        }
        for (uint32_t edge = 1; edge <= WINDOWS; ++edge)
            check(edge * WINDOW - 10, sectors_of(round * 100 + edge, BLOCK));
    }
    check(WINDOWS * WINDOW + 55, std::vector<uint8_t>(45 * SECTOR, 0));
    std::vector<uint8_t> past(2 * SECTOR);
    EXPECT_FALSE(image.read(WINDOWS * WINDOW + 99, 2, past.data()));
}

// The file cut short while the image has it mapped: what is left of it reads as written, what
// was cut off as zeros, and nothing fails.
TEST_F(DiskImageTest, AFileCutShortUnderTheImageReadsAsZerosPastItsNewEnd)
{
    const std::vector<uint8_t> written = sectors_of(5, SECTORS);
    sim::DiskImage image(state.path(), "disk.img", SECTORS);
    ASSERT_TRUE(image.write(0, SECTORS, written.data()));
    std::vector<uint8_t> got(100 * SECTOR);
    ASSERT_TRUE(image.read(3000, 100, got.data()));
    ASSERT_EQ(::truncate(path.c_str(), 2000 * SECTOR), 0);
    for (const uint64_t lba : {3000, 1950, 100}) {
        SCOPED_TRACE(lba);
        ASSERT_TRUE(image.read(lba, 100, got.data()));
        for (uint64_t sector = 0; sector < 100; ++sector) {
            const auto at = got.begin() + long(sector * SECTOR);
            if (lba + sector < 2000)
                EXPECT_TRUE(
                    std::equal(at, at + SECTOR, written.begin() + long((lba + sector) * SECTOR)));
            else
                EXPECT_TRUE(std::all_of(at, at + SECTOR, [](uint8_t b) { return b == 0; }));
        }
    }
}

} // namespace
