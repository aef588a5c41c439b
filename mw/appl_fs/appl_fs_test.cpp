// Tests of the application store on the disk models.
#include "mw/appl_fs/appl_fs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "drv/common/util/endian.h"
#include "drv/minta/ata/ata.h"
#include "mw/appl_fs/appl_fs_internal.h"
#include "mw/dvr/dvr.h"
#include "platform/kernel/kernel.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "tools/applcheck/appl_check.h"

using sim::DiskConfig;

namespace
{

// The store's area ends before sector 6598688, as the range checks in the transfer test show, so a
// disk of 6700000 sectors holds all of it with room to spare. A smaller disk would make accesses
// near the top of the area fail for the wrong reason.
constexpr uint64_t DISK_SECTORS = 6'700'000;
// One cluster is 191 sectors, or 97792 bytes. File sizes in the tests are picked against this
// number: 200000 bytes need three clusters, 150000 need two and 300000 need four.
constexpr uint32_t CLUSTER_BYTES = 191 * 512;

// The same seed gives the same bytes on each call, so a mismatch can be reproduced. Tests give
// different files different seeds, so that data read from another file's cluster shows up as a
// difference.
std::vector<uint8_t> pattern(size_t bytes, uint32_t seed)
{
    std::vector<uint8_t> data(bytes);
    std::mt19937 random(seed);
    for (auto &byte : data)
        byte = uint8_t(random());
    return data;
}

// Each test drives the store through its public calls inside a simulated machine, then checks the
// result from two other sides: the driver's own tables in memory (the cluster table, open slots
// and counts) and the raw disk image, read without the driver. File positions, handles and current
// folders are the driver's state, so the order of calls within a test matters.
class Store : public testing::Test
{
protected:
    // Builds the machine but runs nothing on it. Tests that reboot pass the same state directory
    // to two boots, and the files written in the first are found in the second. A test that needs
    // the disk or its write hook before the bring-up calls this itself.
    void boot(const std::filesystem::path &state = {})
    {
        sim::BoardConfig config;
        config.state_dir = state;
        config.disk.master = DiskConfig::Device::Ata;
        config.disk.new_sectors = DISK_SECTORS;
        machine = std::make_unique<test::Machine>(config);
        machine->time_limit = sim::HOUR;
    }

    /// Starts the driver, mounts and (unless told) formats, then runs `body`.
    void run(const std::function<void()> &body, bool format = true)
    {
        // A machine the test has already booted is kept. Without this check a test's own state
        // directory would be replaced by the default empty one.
        if (!machine)
            boot();
        // The assertions sit in a lambda, so a failed bring-up step returns from the lambda and
        // the body is skipped instead of running on a store that isn't mounted.
        machine->run([&] {
            ASSERT_EQ(Ide_init(), 0);
            ASSERT_EQ(appl_file_system_mount(APPL_FS_SIZE), 0);
            // Formatting comes after the mount and before the start-up, so the start-up sees the
            // fresh headers. Tests pass false when files from an earlier boot must survive or when
            // the unformatted state is what they look at.
            if (format) {
                ASSERT_EQ(drv_fs_appl_format(), 0);
            }
            drv_fs_appl_init();
            body();
        });
    }

    // Dereferences the machine, so it may be called only after boot() or run() has made one.
    sim::AtaDisk &disk() { return *machine->board.disk(); }

    // Reads the image directly, not through the driver, so it shows what has reached the disk and
    // not what the driver holds in memory. The read is checked with EXPECT because a function that
    // returns a value can't use ASSERT.
    std::vector<uint8_t> sectors(uint64_t lba, uint32_t count)
    {
        std::vector<uint8_t> data(512 * count);
        EXPECT_TRUE(disk().image().read(lba, count, data.data()));
        return data;
    }

    /// Creates `name` in the mode's folder with `data` and closes it.
    static void make(const char *name, const std::vector<uint8_t> &data,
                     uint8_t mode = APPL_FS_WRITE)
    {
        const appl_fs_handle handle = drv_fs_appl_create(name, mode);
        ASSERT_NE(handle, -1) << name;
        // Empty data makes a file by a create and a close alone, with no write call.
        if (!data.empty()) {
            ASSERT_EQ(drv_fs_appl_write(handle, data.data(), uint32_t(data.size())),
                      int(data.size()));
        }
        ASSERT_EQ(drv_fs_appl_close(handle), 0) << name;
    }

    // Follows the links in the driver's table in memory, not the one on disk. It ends at the first
    // value that isn't a valid cluster, such as the end mark 0xFFFF.
    static std::vector<uint16_t> chain(uint16_t first)
    {
        std::vector<uint16_t> clusters;
        // The cap of 40000 ends the walk when damaged links form a loop, which would otherwise go
        // on until memory ran out.
        for (uint16_t c = first; appl_fs_valid_cluster(c) && clusters.size() < 40000;
             c = appl_fs_FAT[c])
            clusters.push_back(c);
        return clusters;
    }

    // Gives the checker nothing but a way to read raw sectors, so its verdict rests on the disk
    // image and can't be swayed by the driver's tables in memory.
    applcheck::Report check()
    {
        return applcheck::check([&](uint64_t lba, uint32_t count, uint8_t *out) {
            return disk().image().read(lba, count, out);
        });
    }

    void expect_sound()
    {
        const applcheck::Report report = check();
        EXPECT_TRUE(report.ok()) << testing::PrintToString(report.errors);
    }

    // The low 16 bits of a handle are the index of the file's header, and the high 16 bits are its
    // family. Since the index is taken from the number itself, this also works with a handle that
    // has been closed.
    static appl_fs_file_header header_of(appl_fs_handle handle)
    {
        appl_fs_file_header header{};
        EXPECT_EQ(read_file_header_from_index(uint32_t(handle) & 0xFFFF, &header), 0);
        return header;
    }

    std::unique_ptr<test::Machine> machine;
};

TEST_F(Store, MountDerivesTheGeometry)
{
    run([&] {
        // Headers are 64 bytes, eight to a sector, so 10485 of them need 1311 sectors, the last
        // one partly used. They start at sector 307489, and 307489 + 1311 gives the first data
        // sector, 308800.
        EXPECT_EQ(appl_fs_geom.max_file_num, 10485u);
        EXPECT_EQ(appl_fs_geom.header_num, 1311u);
        EXPECT_EQ(appl_fs_geom.data_lba, 308800u);
        EXPECT_EQ(appl_fs_geom.cluster_size, 191u);
        // Cluster n starts at 308800 + 191 * n, so cluster 1 starts at 308991 and the 191 sectors
        // before it belong to no file. The highest cluster, 32767, ends at sector 6567487.
        EXPECT_EQ(appl_fs_cluster_lba(1), 308991u);
        EXPECT_EQ(appl_fs_cluster_lba(32767) + 191 - 1, 6567487u);
        uint32_t total = 0, free_space = 0;
        drv_fs_appl_get_space(&total, &free_space);
        // Space is counted in units of 2000 sectors, rounded down: 32766 * 191 / 2000 is 3129.
        // Taking off the system file's cluster still gives 3129, so one small file need not change
        // the reported figure.
        EXPECT_EQ(total, 3129u);
        EXPECT_EQ(free_space, (32766u - 1) * 191 / 2000); // the system file's cluster
    });
}

TEST_F(Store, TransfersGoThroughTheBounceBufferInTens)
{
    run([&] {
        std::vector<std::pair<uint64_t, uint32_t>> writes;
        // The hook records the start and length of each write that reaches the disk. It refers to
        // a local of this body, so it is cleared before the body ends.
        disk().on_write = [&](uint64_t lba, uint32_t count) { writes.emplace_back(lba, count); };
        const std::vector<uint8_t> data = pattern(256 * 512, 1);
        // A transfer is cut into pieces of at most ten sectors, so 25 sectors go out as 10, 10 and
        // 5.
        ASSERT_EQ(appl_fs_write_sectors(400000, 25, data.data()), 0);
        EXPECT_EQ(writes, (std::vector<std::pair<uint64_t, uint32_t>>{
                              {400000, 10}, {400010, 10}, {400020, 5}}));
        writes.clear();
        // A count of zero stands for 256 sectors, not for nothing. That makes 25 pieces of ten and
        // a last one of six at 500000 + 250, and the reason the buffers hold 256 * 512 bytes.
        ASSERT_EQ(appl_fs_write_sectors(500000, 0, data.data()), 0);
        ASSERT_EQ(writes.size(), 26u);
        EXPECT_EQ(writes.back(), (std::pair<uint64_t, uint32_t>{500250, 6}));
        std::vector<uint8_t> back(256 * 512);
        ASSERT_EQ(appl_fs_read_sectors(500000, 0, back.data()), 0);
        EXPECT_EQ(back, data);
        // Nothing outside the store's area.
        EXPECT_EQ(appl_fs_write_sectors(307232, 1, data.data()), -1);
        // Nine sectors from 6598680 would run one past the area's end at 6598688. The whole
        // transfer is refused, although its first eight sectors lie inside.
        EXPECT_EQ(appl_fs_write_sectors(6598680, 9, data.data()), -1);
        EXPECT_EQ(appl_fs_read_sectors(6598688, 1, back.data()), -1);
        disk().on_write = nullptr;
    });
}

// The body formats the store itself, after filling the header area with junk, so run() is told not
// to format. Otherwise cleared sectors could be the work of the earlier format.
TEST_F(Store, FormatClearsHeadersAndTableAndMakesTheSystemFile)
{
    run(
        [&] {
            // Dirty the whole header area, the sector past the folders' too.
            std::vector<uint8_t> junk(512, 0x5A);
            for (uint32_t lba = 307489; lba <= 308799; ++lba)
                ASSERT_EQ(disk().image().write(lba, 1, junk.data()), true);
            std::vector<std::pair<uint64_t, uint32_t>> writes;
            disk().on_write = [&](uint64_t lba, uint32_t count) {
                writes.emplace_back(lba, count);
            };
            ASSERT_EQ(drv_fs_appl_format(), 0);
            disk().on_write = nullptr;
            EXPECT_EQ(writes.front(), (std::pair<uint64_t, uint32_t>{307489, 1}));
            // Headers are cleared one sector at a time in rising order, so write number 1309,
            // counted from zero, is at 307489 + 1309 = 308798. Of the 10485 headers, 10480 fill
            // those 1310 whole sectors.
            EXPECT_EQ(writes[1309], (std::pair<uint64_t, uint32_t>{308798, 1}));
            // The last five headers share sector 308799 with unused space. The format leaves that
            // sector as it was, junk included, so code that scans headers can't count on it being
            // zero.
            EXPECT_EQ(sectors(308799, 1), junk);
            // No write may fall before the cluster table or beyond cluster 1, which ends where
            // cluster 2 starts, at 308800 + 191 * 2. The format therefore leaves file data in
            // later clusters on the disk.
            for (const auto &[lba, count] : writes)
                EXPECT_TRUE(lba >= 307233 && lba + count <= 308800 + 191 * 2) << lba;
            const std::vector<uint8_t> header = sectors(307489, 1);
            // The header fields checked here are the name at byte 0, the extension at 30, the size
            // at 46 and the first cluster at 52. Numbers are stored big-endian, hence the be16 and
            // be32 reads.
            EXPECT_STREQ(reinterpret_cast<const char *>(header.data()), "file_system.sys");
            EXPECT_STREQ(reinterpret_cast<const char *>(header.data() + 30), "sys");
            EXPECT_EQ(be32(header.data() + 34), 1u);
            // The system file's 48 bytes are 24 counts of two bytes: three kinds of file times
            // eight folders.
            EXPECT_EQ(be32(header.data() + 46), 48u);
            EXPECT_EQ(be16(header.data() + 52), 1u);
            EXPECT_EQ(header[54], 1);
            // The other seven headers of the sector, 7 * 64 = 448 bytes, must be zero, which
            // leaves their slots free.
            EXPECT_EQ(std::vector<uint8_t>(header.begin() + 64, header.end()),
                      std::vector<uint8_t>(448, 0));
            // Entry 1 of the table sits at byte 2, as entries are two bytes wide. 0xFFFF ends the
            // chain, so the system file owns just cluster 1.
            EXPECT_EQ(be16(sectors(307233, 1).data() + 2), 0xFFFFu);
            const std::vector<uint8_t> counts = sectors(308991, 1);
            // Counts are laid out by kind and then by folder. Number 16 is the third kind's first
            // folder, and it is one because the system file counts itself there.
            for (uint32_t i = 0; i < 24; ++i)
                EXPECT_EQ(be16(counts.data() + 2 * i), i == 16 ? 1u : 0u) << i;
            EXPECT_EQ(drv_fs_appl_get_file_num(APPL_FS_RDWR, "sys"), 1u);
        },
        false);
}

// Checks where the position and the chain stand when a write ends inside a cluster and when it
// ends exactly on a cluster's edge, where it is easy to add a cluster too early or too late.
TEST_F(Store, WritesFollowTheClusterChain)
{
    run([&] {
        const std::vector<uint8_t> data = pattern(200000, 2);
        const appl_fs_handle handle = drv_fs_appl_create("big.mp3", APPL_FS_WRITE);
        ASSERT_NE(handle, -1);
        ASSERT_EQ(drv_fs_appl_write(handle, data.data(), 200000), 200000);
        // A reference to the open slot, not a copy, so the checks after the later seek see the
        // slot as that seek left it.
        const appl_fs_open_file &file = file_handle_array[appl_fs_find_open_slot(handle)];
        // Cluster 1 belongs to the system file, so the first file starts at 2. Two clusters hold
        // 195584 bytes, and the remaining 4416 go into cluster 4, eight whole sectors and 320
        // bytes.
        EXPECT_EQ(chain(file.first_FAT_index), (std::vector<uint16_t>{2, 3, 4}));
        EXPECT_EQ(file.lba_offset * 512 + file.byte_offset, 4416);
        // The size is not yet reported for a file that is still being created, so a caller must
        // not use it to follow the progress of a write.
        EXPECT_EQ(drv_fs_appl_get_file_size(handle), 0u); // until the close
        // Byte 97792 is the first byte of the second cluster. As that cluster exists, the seek
        // steps into it: cluster 3 at sector offset 0, not cluster 2 at offset 191.
        EXPECT_EQ(drv_fs_appl_seek(handle, 97792, APPL_FS_SEEK_SET), 97792);
        EXPECT_EQ(file.current_cluster, 3);
        EXPECT_EQ(file.lba_offset, 0);
        EXPECT_EQ(drv_fs_appl_tell(handle), 97792);
        ASSERT_EQ(drv_fs_appl_close(handle), 0);
        EXPECT_EQ(std::vector<uint8_t>(data.begin() + 2 * CLUSTER_BYTES, data.end()), [&] {
            // The 4416 bytes left over take nine sectors, the last partly filled. The buffer is
            // cut back to 4416 because the bytes after the file's end are not defined by the test.
            std::vector<uint8_t> tail = sectors(appl_fs_cluster_lba(4), 9);
            tail.resize(4416);
            return tail;
        }());

        const appl_fs_handle one = drv_fs_appl_create("one.mp3", APPL_FS_WRITE);
        const std::vector<uint8_t> cluster = pattern(CLUSTER_BYTES + 1, 3);
        ASSERT_EQ(drv_fs_appl_write(one, cluster.data(), CLUSTER_BYTES), int(CLUSTER_BYTES));
        const appl_fs_open_file &small = file_handle_array[appl_fs_find_open_slot(one)];
        // The file fills its cluster exactly and has no next one. The position stays at offset
        // 191, one past the cluster's last sector, and no second cluster is taken for data that
        // may not come.
        EXPECT_EQ(small.lba_offset, 191);
        EXPECT_EQ(chain(small.first_FAT_index).size(), 1u);
        EXPECT_EQ(drv_fs_appl_seek(one, 0, APPL_FS_SEEK_END), int(CLUSTER_BYTES));
        EXPECT_EQ(small.lba_offset, 191);
        // The next byte is what makes the chain grow. A seek to the end must keep the 191 offset
        // for this to work, which is why the seek comes first.
        ASSERT_EQ(drv_fs_appl_write(one, cluster.data() + CLUSTER_BYTES, 1), 1);
        EXPECT_EQ(chain(small.first_FAT_index).size(), 2u);
        ASSERT_EQ(drv_fs_appl_close(one), 0);
    });
}

// Writes over the middle of a file, starting and ending inside a sector. The bytes around the new
// data in those sectors must be kept.
TEST_F(Store, PartialSectorsAreReadModifyWritten)
{
    run([&] {
        const std::vector<uint8_t> base = pattern(2048, 4);
        make("part.pta", base);
        // Each mode has its own current folder. The file was made through the write mode, so the
        // read-write mode is pointed at folder 1 before it opens the name.
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_RDWR, 1), 0);
        const appl_fs_handle handle = drv_fs_appl_open("part.pta", APPL_FS_RDWR, 0);
        ASSERT_NE(handle, -1);
        const std::vector<uint8_t> patch = pattern(700, 5);
        ASSERT_EQ(drv_fs_appl_seek(handle, 300, APPL_FS_SEEK_SET), 300);
        // The 700 bytes from 300 take the last 212 bytes of sector 0 and the first 488 of sector
        // 1, so neither sector is fully replaced. The position ends at 1000, which is sector 1,
        // byte 488.
        ASSERT_EQ(drv_fs_appl_write(handle, patch.data(), 700), 700);
        const appl_fs_open_file &file = file_handle_array[appl_fs_find_open_slot(handle)];
        EXPECT_EQ(file.lba_offset, 1);
        EXPECT_EQ(file.byte_offset, 488);
        ASSERT_EQ(drv_fs_appl_close(handle), 0);
        std::vector<uint8_t> expected = base;
        std::memcpy(expected.data() + 300, patch.data(), 700);
        // Cluster 2 is the first one free after a format, so the file's four sectors can be read
        // there without asking the driver.
        std::vector<uint8_t> on_disk = sectors(appl_fs_cluster_lba(2), 4);
        EXPECT_EQ(on_disk, expected);
        // An overwrite inside the file keeps its size.
        EXPECT_EQ(header_of(handle).size, 2048u);
    });
}

TEST_F(Store, ReadsStopAtTheEnd)
{
    run([&] {
        const std::vector<uint8_t> data = pattern(100, 6);
        make("short.mp3", data);
        const appl_fs_handle handle = drv_fs_appl_open("short.mp3", APPL_FS_READ, 0);
        ASSERT_NE(handle, -1);
        struct Case {
            int32_t offset;
            int whence;
            int position;
        };
        // The cases share one handle and run in order, so those relative to the current position
        // depend on the case before. Targets past the end stop at 100 and negative ones from the
        // start stop at 0, but going back too far from the end gives 100, not 0. An unknown whence
        // moves to 0.
        for (const Case &c : {Case{-10, APPL_FS_SEEK_END, 90}, Case{-200, APPL_FS_SEEK_END, 100},
                              Case{10, APPL_FS_SEEK_END, 100}, Case{500, APPL_FS_SEEK_SET, 100},
                              Case{-5, APPL_FS_SEEK_SET, 0}, Case{-5, APPL_FS_SEEK_CUR, 0},
                              Case{40, APPL_FS_SEEK_CUR, 40}, Case{0, 7, 0}})
            EXPECT_EQ(drv_fs_appl_seek(handle, c.offset, c.whence), c.position)
                << c.offset << " " << c.whence;
        uint8_t buffer[200];
        ASSERT_EQ(drv_fs_appl_seek(handle, 60, APPL_FS_SEEK_SET), 60);
        // Only 40 bytes are left after position 60, so the read is short. The next one returns -1
        // rather than 0, and callers that read in a loop must take that as the end.
        EXPECT_EQ(drv_fs_appl_read(handle, buffer, 64), 40);
        EXPECT_EQ(std::memcmp(buffer, data.data() + 60, 40), 0);
        EXPECT_EQ(drv_fs_appl_read(handle, buffer, 64), -1);
        EXPECT_EQ(drv_fs_appl_tell(handle), 100);
        EXPECT_EQ(drv_fs_appl_close(handle), 0);
        // A closed handle is refused by each of the three calls, though its number still names a
        // valid header.
        EXPECT_EQ(drv_fs_appl_read(handle, buffer, 1), -1);
        EXPECT_EQ(drv_fs_appl_seek(handle, 0, APPL_FS_SEEK_SET), -1);
        EXPECT_EQ(drv_fs_appl_tell(handle), -1);
    });
}

// Covers the limits on open files: one handle per file in each family, and twenty handles in all.
TEST_F(Store, HandlesPerFamily)
{
    run([&] {
        make("song.mp3", pattern(10, 7));
        std::vector<std::pair<uint64_t, uint32_t>> writes;
        disk().on_write = [&](uint64_t lba, uint32_t count) { writes.emplace_back(lba, count); };
        const appl_fs_handle reader = drv_fs_appl_open("song.mp3", APPL_FS_READ, 0);
        ASSERT_NE(reader, -1);
        EXPECT_EQ(uint32_t(reader) >> 16, APPL_FS_FAMILY_READ);
        // A second open in the read family fails while the first is held, but the read-write
        // family has a handle of its own for the same file.
        EXPECT_EQ(drv_fs_appl_open("song.mp3", APPL_FS_READ, 0), -1);
        const appl_fs_handle both = drv_fs_appl_open("song.mp3", APPL_FS_RDWR, 99);
        ASSERT_NE(both, -1);
        EXPECT_EQ(uint32_t(both) >> 16, APPL_FS_FAMILY_RDWR);
        // Delete and rename are refused while the file has open handles, since these point at its
        // header and clusters.
        EXPECT_EQ(drv_fs_appl_delete("song.mp3"), -1);
        EXPECT_EQ(drv_fs_appl_rename("song.mp3", "tune.mp3"), -1);
        EXPECT_EQ(drv_fs_appl_close(reader), 0);
        // Opening the file in both families, the refused calls and the reader's close must leave
        // the disk untouched. The read-write handle is closed after this check.
        EXPECT_TRUE(writes.empty());
        disk().on_write = nullptr;
        EXPECT_EQ(drv_fs_appl_close(both), 0);
        EXPECT_EQ(drv_fs_appl_create("song.mp3", APPL_FS_WRITE), -1);

        // Twenty handles: one file per folder open in each family, and more in one folder.
        std::vector<appl_fs_handle> handles;
        // Six folders times three modes give 18 handles. The two creates below bring the total to
        // the full twenty, and the next create must then fail.
        for (uint32_t folder = 1; folder <= 6; ++folder) {
            for (uint8_t mode = 0; mode < APPL_FS_MODES; ++mode)
                ASSERT_EQ(drv_fs_appl_change_dir(mode, folder), 0);
            const std::string name = "f" + std::to_string(folder) + ".mp3";
            // Folder 1 already has song.mp3 from above, so a new file is made for the other
            // folders only.
            if (folder > 1)
                make(name.c_str(), pattern(10, folder));
            const char *file = folder == 1 ? "song.mp3" : name.c_str();
            for (uint8_t mode = 0; mode < APPL_FS_MODES; ++mode) {
                handles.push_back(drv_fs_appl_open(file, mode, 0));
                ASSERT_NE(handles.back(), -1) << folder << " " << int(mode);
            }
        }
        handles.push_back(drv_fs_appl_create("g1.mp3", APPL_FS_WRITE));
        handles.push_back(drv_fs_appl_create("g2.mp3", APPL_FS_RDWR));
        ASSERT_EQ(handles.size(), 20u);
        EXPECT_EQ(std::count(handles.begin(), handles.end(), -1), 0);
        EXPECT_EQ(drv_fs_appl_create("g3.mp3", APPL_FS_READ), -1);
        EXPECT_EQ(drv_fs_appl_open("f2.mp3", APPL_FS_READ, 0), -1);
        // The handles are dropped by an abort, not a close. For a file that was opened rather than
        // created this must not remove it, and folder 1 still counts one mp3.
        for (appl_fs_handle handle : handles)
            drv_fs_appl_abort(handle);
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 1), 0);
        EXPECT_EQ(drv_fs_appl_get_file_num(APPL_FS_READ, "mp3"), 1u);
    });
}

TEST_F(Store, NamesOfTheWrongLengthAreRefused)
{
    run([&] {
        // The third name is 30 characters long. The name field is 30 bytes wide, so 29 characters
        // and the terminator are the most that fit, and the 29-character name below is accepted.
        for (const char *name : {"", "mp3", "a2345678901234567890123456.mp3"})
            EXPECT_EQ(drv_fs_appl_create(name, APPL_FS_WRITE), -1) << name;
        const appl_fs_handle handle = drv_fs_appl_create("a234567890123456789012345.mp3", 1);
        EXPECT_NE(handle, -1);
        drv_fs_appl_abort(handle);
    });
}

// Compares the counts kept per kind and folder with what the searches list, then makes a folder
// full to see a close refused.
TEST_F(Store, CountsPerKindAndFolder)
{
    run([&] {
        const std::vector<uint8_t> data = pattern(1000, 8);
        for (const char *name : {"a.mp3x", "b.mp3", "c.mp3", "d.mp3", "e.pta", "f.pta"})
            if (std::strcmp(name, "a.mp3x") != 0)
                make(name, data);
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, 2), 0);
        for (const char *name : {"g.mp3", "h.mp3", "i.mp3", "j.mp3"})
            make(name, data);
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, 1), 0);
        make("mp3_fav.sys", data, APPL_FS_RDWR);
        make("pho_fav_cfg.sys", data, APPL_FS_RDWR);
        // Folder 1 holds three mp3, two pta and three sys files, the system file among them, which
        // makes eight. Folder 2 has four, and folder 0 stands for all folders together, hence 12.
        for (const auto &[folder, all] : {std::pair{1u, 8u}, {2u, 4u}, {0u, 12u}}) {
            ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, folder), 0);
            EXPECT_EQ(drv_fs_appl_get_file_num(APPL_FS_READ, "*.*"), all) << folder;
        }
        EXPECT_EQ(drv_fs_appl_get_file_num(APPL_FS_READ, "mp3"), 7u);
        // Folder 0 can be counted but not searched. The loop above left the read mode there.
        EXPECT_EQ(drv_fs_appl_find_first("mp3", 4, APPL_FS_READ), nullptr);
        // A refused change keeps the current folder, so the mode stays at 0.
        EXPECT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 9), -1);
        EXPECT_EQ(drv_fs_appl_get_cur_dir(APPL_FS_READ), 0u);

        // Upper case is another extension: neither listed nor counted.
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 1), 0);
        const appl_fs_handle upper = drv_fs_appl_create("LOUD.MP3", APPL_FS_WRITE);
        ASSERT_NE(upper, -1);
        // The create accepts the upper-case extension and the close is what refuses it. The failed
        // close doesn't end the matter, so the caller still has to abort the handle.
        EXPECT_EQ(drv_fs_appl_close(upper), -1);
        drv_fs_appl_abort(upper);
        std::vector<std::string> names;
        for (const char *name = drv_fs_appl_find_first("mp3", 4, APPL_FS_READ); name;
             name = drv_fs_appl_find_next("mp3", 4, APPL_FS_READ))
            names.emplace_back(name);
        EXPECT_EQ(names, (std::vector<std::string>{"b.mp3", "c.mp3", "d.mp3"}));
        EXPECT_EQ(drv_fs_appl_find_next("mp3", 4, APPL_FS_READ), nullptr);
        names.clear();
        // The length given with the extension may include the terminator, as 4 does above, or
        // leave it out, as 3 does here. Both find the same kind of file.
        for (const char *name = drv_fs_appl_find_first("pta", 3, APPL_FS_READ); name;
             name = drv_fs_appl_find_next("pta", 3, APPL_FS_READ))
            names.emplace_back(name);
        EXPECT_EQ(names, (std::vector<std::string>{"e.pta", "f.pta"}));

        // A full folder refuses at the close and writes nothing; the abort leaves no file.
        appl_fs_file_num[APPL_FS_KIND_MP3][0] = 500;
        uint32_t total = 0, before = 0, after = 0;
        drv_fs_appl_get_space(&total, &before);
        const appl_fs_handle extra = drv_fs_appl_create("extra.mp3", APPL_FS_WRITE);
        ASSERT_NE(extra, -1);
        const std::vector<uint8_t> big = pattern(300000, 9);
        ASSERT_EQ(drv_fs_appl_write(extra, big.data(), uint32_t(big.size())), 300000);
        std::vector<std::pair<uint64_t, uint32_t>> writes;
        // The hook is set after the data has been written, so it sees what the close alone does.
        disk().on_write = [&](uint64_t lba, uint32_t count) { writes.emplace_back(lba, count); };
        EXPECT_EQ(drv_fs_appl_close(extra), -1);
        EXPECT_TRUE(writes.empty());
        disk().on_write = nullptr;
        drv_fs_appl_abort(extra);
        drv_fs_appl_get_space(&total, &after);
        EXPECT_EQ(after, before);
        EXPECT_EQ(drv_fs_appl_open("extra.mp3", APPL_FS_READ, 0), -1);
        EXPECT_EQ(appl_fs_file_num[APPL_FS_KIND_MP3][0], 500);
    });
}

// Two files written in turns have their clusters mixed in the table. Giving up one must free its
// own chain and leave the other's data readable.
TEST_F(Store, AbortFreesOnlyItsOwnClusters)
{
    run([&] {
        const std::vector<uint8_t> data = pattern(150000, 10);
        const appl_fs_handle first = drv_fs_appl_create("first.mp3", APPL_FS_WRITE);
        const appl_fs_handle second = drv_fs_appl_create("second.mp3", APPL_FS_RDWR);
        // Both creates are still unclosed, yet they hold different headers, as they belong to
        // different families. The second part of the test shows the same family taking its slot
        // again.
        EXPECT_NE(second & 0xFFFF, first & 0xFFFF);
        ASSERT_EQ(drv_fs_appl_write(first, data.data(), 100000), 100000);
        ASSERT_EQ(drv_fs_appl_write(second, data.data(), 150000), 150000);
        // The first file now has 150000 bytes, which still fit the two clusters it took before the
        // second file began.
        ASSERT_EQ(drv_fs_appl_write(first, data.data() + 100000, 50000), 50000);
        drv_fs_appl_abort(first);
        ASSERT_EQ(drv_fs_appl_close(second), 0);
        EXPECT_EQ(drv_fs_appl_open("first.mp3", APPL_FS_READ, 0), -1);
        const appl_fs_handle reader = drv_fs_appl_open("second.mp3", APPL_FS_READ, 0);
        ASSERT_NE(reader, -1);
        const appl_fs_file_header header = header_of(reader);
        EXPECT_EQ(chain(header.first_FAT_index).size(), 2u);
        std::vector<uint8_t> back(150000);
        EXPECT_EQ(drv_fs_appl_read(reader, back.data(), 150000), 150000);
        EXPECT_EQ(back, data);
        uint32_t used = 0;
        // A zero entry means a free cluster, so this counts the clusters in use. The second file's
        // 150000 bytes need two, and the system file has one.
        for (uint32_t i = 1; i < APPL_FS_FAT_ENTRIES; ++i)
            used += appl_fs_FAT[i] != 0;
        EXPECT_EQ(used, 3u); // the system file and the second file
        drv_fs_appl_close(reader);

        // A create that lands on an unclosed create's slot takes it over.
        const appl_fs_handle early = drv_fs_appl_create("early.mp3", APPL_FS_WRITE);
        ASSERT_EQ(drv_fs_appl_write(early, data.data(), 1000), 1000);
        const appl_fs_handle late = drv_fs_appl_create("late.mp3", APPL_FS_WRITE);
        EXPECT_EQ(late & 0xFFFF, early & 0xFFFF);
        EXPECT_EQ(late, early); // the same slot and family: one open slot serves it
        // The handle must be listed once. Two entries for one number would leave a stale slot
        // behind after the close.
        EXPECT_EQ(std::count(std::begin(opened_file_handle), std::end(opened_file_handle),
                             uint32_t(late)),
                  1);
        ASSERT_EQ(drv_fs_appl_write(late, data.data(), 10), 10);
        ASSERT_EQ(drv_fs_appl_close(late), 0);
        used = 0;
        for (uint32_t i = 1; i < APPL_FS_FAT_ENTRIES; ++i)
            used += appl_fs_FAT[i] != 0;
        // One cluster for the system file, two for the second file and one for the late one. A
        // fifth would be the early create's cluster, lost when its slot was taken over.
        EXPECT_EQ(used, 4u);
    });
}

TEST_F(Store, MoveDeleteRename)
{
    run([&] {
        const std::vector<uint8_t> data = pattern(200000, 11);
        make("one.mp3", data);
        make("two.pta", pattern(10, 12));
        const auto free_clusters = [] {
            uint32_t count = 0;
            for (uint32_t i = 1; i < APPL_FS_FAT_ENTRIES; ++i)
                count += appl_fs_FAT[i] == 0;
            return count;
        };

        // Moving a file to the folder it is already in succeeds and does nothing harmful, while an
        // unknown folder or name fails.
        EXPECT_EQ(drv_fs_appl_move("one.mp3", 1), 0);
        EXPECT_EQ(drv_fs_appl_move("one.mp3", 9), -1);
        EXPECT_EQ(drv_fs_appl_move("none.mp3", 3), -1);
        // The write mode's folder is neither the file's old folder nor its new one. The move must
        // work all the same and leave that folder at 5.
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, 5), 0);
        EXPECT_EQ(drv_fs_appl_move("one.mp3", 3), 0);
        EXPECT_EQ(drv_fs_appl_get_cur_dir(APPL_FS_WRITE), 5u);
        EXPECT_EQ(drv_fs_appl_get_file_num(APPL_FS_READ, "mp3"), 0u);
        EXPECT_EQ(drv_fs_appl_open("one.mp3", APPL_FS_READ, 0), -1);
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 3), 0);
        EXPECT_EQ(drv_fs_appl_get_file_num(APPL_FS_READ, "mp3"), 1u);
        EXPECT_STREQ(drv_fs_appl_find_first("mp3", 4, APPL_FS_READ), "one.mp3");
        EXPECT_EQ(drv_fs_appl_get_dir_by_name("one.mp3", APPL_FS_READ), 3u);

        // Renames keep the extension and stay unique.
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, 3), 0);
        make("three.mp3", pattern(10, 13));
        struct Rename {
            const char *from;
            const char *to;
            int result;
        };
        // The order matters: the refused renames must leave one.mp3 in place for the one that
        // succeeds, and the last case needs the uno.mp3 made just before. A name already taken, a
        // changed extension and a 31-character name are refused; a file's own name is not.
        for (const Rename &r :
             {Rename{"one.mp3", "three.mp3", -1}, Rename{"one.mp3", "one.pta", -1},
              Rename{"one.mp3", "a23456789012345678901234567.mp3", -1},
              Rename{"gone.mp3", "new.mp3", -1}, Rename{"one.mp3", "uno.mp3", 0},
              Rename{"uno.mp3", "uno.mp3", 0}})
            EXPECT_EQ(drv_fs_appl_rename(r.from, r.to), r.result) << r.from << " " << r.to;
        const appl_fs_handle handle = drv_fs_appl_open("uno.mp3", APPL_FS_READ, 0);
        ASSERT_NE(handle, -1);
        EXPECT_EQ(drv_fs_appl_get_file_size(handle), 200000u);
        EXPECT_EQ(drv_fs_appl_get_file_dir(handle), 3);
        drv_fs_appl_close(handle);

        // A full target region fails with nothing changed.
        appl_fs_file_header filler = appl_fs_cleared_header();
        filler.state = 1;
        std::strcpy(filler.name, "x.foo");
        std::strcpy(filler.file_ext, "foo");
        filler.folder = 4;
        // Each folder has 1200 headers, so folder 4 owns 3600 to 4799. Writing the same filler
        // into all of them leaves no free slot for the move to use.
        for (uint32_t i = 3600; i < 4800; ++i)
            ASSERT_EQ(write_file_header_from_index(i, &filler), 0);
        EXPECT_EQ(drv_fs_appl_move("uno.mp3", 4), -1);
        EXPECT_EQ(drv_fs_appl_get_file_num(APPL_FS_READ, "mp3"), 2u);
        EXPECT_STREQ(drv_fs_appl_find_first("mp3", 4, APPL_FS_READ), "uno.mp3");

        const uint32_t before = free_clusters();
        EXPECT_EQ(drv_fs_appl_delete("uno.mp3"), 0);
        EXPECT_EQ(drv_fs_appl_delete("uno.mp3"), -1);
        // The file's 200000 bytes took three clusters. The second delete finds no file and must
        // not free anything more.
        EXPECT_EQ(free_clusters(), before + 3);
        EXPECT_EQ(drv_fs_appl_get_file_num(APPL_FS_READ, "mp3"), 1u);
    });
}

// A file opened by name after the search by extension found it, or another file, or one gone since,
// or the same name in another folder: each open finds what a search of the whole folder finds.
TEST_F(Store, OpensByNameAfterASearchFindTheFileOfThatNameInTheFolder)
{
    run([&] {
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, 2), 0);
        // The files go into an empty folder one after another, so file i gets the folder's header
        // i. The slot checks below rely on this.
        for (int i = 0; i < 260; ++i)
            make(("f" + std::to_string(i) + ".mp3").c_str(), {uint8_t(i)});
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, 3), 0);
        make("f250.mp3", {0xEE});
        // Returns the header index of the file that the open found, or -1. The handle is closed at
        // once, since a second open of the same file in this family would be refused.
        const auto slot_of = [](const char *name, uint32_t folder) {
            drv_fs_appl_change_dir(APPL_FS_READ, folder);
            const appl_fs_handle handle = drv_fs_appl_open(name, APPL_FS_READ, 0);
            if (handle == -1)
                return -1;
            const int slot = int(uint32_t(handle) & 0xFFFF);
            drv_fs_appl_close(handle);
            return slot;
        };
        // Folder 1 starts at header 0, so folder 2 starts one region further on and folder 3 at
        // twice that.
        const uint32_t region = APPL_FS_FOLDER_SLOTS; // folder 2's first header
        // The search leaves its mark on f250.mp3, the 251st file of folder 2.
        const auto find_f250 = [] {
            ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 2), 0);
            const char *name = drv_fs_appl_find_first("mp3", 4, APPL_FS_READ);
            for (int i = 0; i < 250 && name; ++i)
                name = drv_fs_appl_find_next("mp3", 4, APPL_FS_READ);
            ASSERT_STREQ(name, "f250.mp3");
        };
        // The search is repeated before each open, as the open and the folder change in between
        // may have moved the mark it left.
        find_f250();
        EXPECT_EQ(slot_of("f250.mp3", 2), int(region + 250)) << "the file the search found";
        find_f250();
        EXPECT_EQ(slot_of("f10.mp3", 2), int(region + 10)) << "another file";
        find_f250();
        // The mark points at a file of the right name but in folder 2. Folder 3 has its own
        // f250.mp3, in its first header, and that is the one to be found.
        EXPECT_EQ(slot_of("f250.mp3", 3), int(2 * region)) << "the name in another folder";
        find_f250();
        EXPECT_EQ(slot_of("nothing.mp3", 2), -1);
        find_f250();
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, 2), 0);
        // Now the marked header belongs to a deleted file, and the file of that name in folder 3
        // must not be offered instead.
        ASSERT_EQ(drv_fs_appl_delete("f250.mp3"), 0);
        EXPECT_EQ(slot_of("f250.mp3", 2), -1) << "gone since";
        expect_sound();
    });
}

// The two processes share just the state directory, so the second one can learn about the files
// from the disk alone.
TEST_F(Store, CountsFollowTheHeadersAtStartUp)
{
    const test::TempDir state;
    test::in_fresh_process([&] {
        boot(state.path());
        run([&] {
            make("a.mp3", pattern(10, 14));
            make("b.mp3", pattern(10, 15));
            // A power cut after a close's header write, before its count's save.
            appl_fs_file_num[APPL_FS_KIND_MP3][0] = 0;
            ASSERT_EQ(appl_fs_save_system_file(), 0);
        });
    });
    test::in_fresh_process([&] {
        boot(state.path());
        run([&] { EXPECT_EQ(drv_fs_appl_get_file_num(APPL_FS_READ, "mp3"), 2u); }, false);
    });
}

// run() has already started the store once. The second start is made under the hook, which shows
// that finding no valid store doesn't lead to a format or a repair.
TEST_F(Store, UnformattedStoreStartsEmptyAndUnwritten)
{
    run(
        [&] {
            bool wrote = false;
            disk().on_write = [&](uint64_t, uint32_t) { wrote = true; };
            drv_fs_appl_init();
            EXPECT_FALSE(wrote);
            EXPECT_EQ(drv_fs_appl_get_file_num(0, "*.*"), 0u);
            disk().on_write = nullptr;
        },
        false);
}

// The steps build on each other, and the whole image is checked after each one, so the first step
// that breaks the structure is named in the failure.
TEST_F(Store, SequencesLeaveASoundImage)
{
    run([&] {
        const std::vector<uint8_t> data = pattern(300000, 20);
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, 2), 0);
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 2), 0);
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_RDWR, 2), 0);
        make("a.mp3", data);
        make("b.mp3", std::vector<uint8_t>(data.begin(), data.begin() + 200000));
        make("c.pta", std::vector<uint8_t>(data.begin(), data.begin() + 5000));
        expect_sound();
        struct Step {
            const char *what;
            std::function<int()> action;
            int result;
        };
        const Step steps[] = {
            {"move to 5", [] { return drv_fs_appl_move("a.mp3", 5); }, 0},
            {"move to its own", [] { return drv_fs_appl_move("b.mp3", 2); }, 0},
            {"delete three clusters", [] { return drv_fs_appl_delete("b.mp3"); }, 0},
            {"rename", [] { return drv_fs_appl_rename("c.pta", "picture.pta"); }, 0},
            {"rename to another kind", [] { return drv_fs_appl_rename("picture.pta", "p.mp3"); },
             -1},
            {"abort mid-write while another is written",
             [&] {
                 // The aborted file needs four clusters and the other three, taken in turns. The
                 // other file is closed first, so the abort runs when that file's chain is already
                 // part of the stored state.
                 const appl_fs_handle one = drv_fs_appl_create("one.mp3", APPL_FS_WRITE);
                 const appl_fs_handle two = drv_fs_appl_create("two.mp3", APPL_FS_RDWR);
                 drv_fs_appl_write(one, data.data(), 150000);
                 drv_fs_appl_write(two, data.data(), 250000);
                 drv_fs_appl_write(one, data.data(), 150000);
                 const int closed = drv_fs_appl_close(two);
                 drv_fs_appl_abort(one);
                 return closed;
             },
             0},
            {"abort after the other's close",
             [&] {
                 // Here the aborted file gets all its data before the other one does, and the
                 // other needs a single cluster.
                 const appl_fs_handle one = drv_fs_appl_create("three.mp3", APPL_FS_WRITE);
                 const appl_fs_handle two = drv_fs_appl_create("four.mp3", APPL_FS_RDWR);
                 drv_fs_appl_write(one, data.data(), 150000);
                 drv_fs_appl_write(two, data.data(), 1000);
                 const int closed = drv_fs_appl_close(two);
                 drv_fs_appl_abort(one);
                 return closed;
             },
             0},
            {"delete after moves", [] { return drv_fs_appl_delete("two.mp3"); }, 0},
        };
        for (const Step &step : steps) {
            EXPECT_EQ(step.action(), step.result) << step.what;
            const applcheck::Report report = check();
            EXPECT_TRUE(report.ok()) << step.what << testing::PrintToString(report.errors);
        }
        // a.mp3 was moved to folder 5 and b.mp3 deleted, two.mp3 came and went, and the aborted
        // files left nothing, so the renamed picture and four.mp3 remain in folder 2.
        EXPECT_EQ(drv_fs_appl_get_file_num(APPL_FS_READ, "*.*"), 2u); // picture, four
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 5), 0);
        EXPECT_STREQ(drv_fs_appl_find_first("mp3", 4, APPL_FS_READ), "a.mp3");
    });
}

// Damages a valid store at random and then uses it in every folder. What the calls return is
// mostly ignored; the test asks that they come back, stay inside the store's area and send the
// disk no command beyond its end.
TEST_F(Store, DamagedTablesAndHeadersNeverCrash)
{
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        test::in_fresh_process([&] {
            boot();
            run([&] {
                for (uint32_t folder = 1; folder <= 3; ++folder) {
                    ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, folder), 0);
                    for (int i = 0; i < 3; ++i)
                        make(("f" + std::to_string(i) + (i == 2 ? ".pta" : ".mp3")).c_str(),
                             pattern(40000 * (i + 1), seed * 10 + i));
                }
                // Damage the disk's table, headers and counts.
                std::mt19937 random(seed);
                // The table takes 128 sectors, 65536 bytes, which is 32768 entries of two bytes.
                std::vector<uint8_t> fat = sectors(307233, 128);
                // The small numbers make chains that join or loop, zero cuts a chain with a free
                // entry, and the others lie above the highest cluster, 32767.
                const uint16_t bad_links[] = {0, 32768, 40000, 0xFFFE, 2, 3, 5};
                for (int i = 0; i < 40; ++i) {
                    // Each folder's three files take one, one and two clusters, so with the system
                    // file the first 13 entries are in use. Picking from 1 to 20 hits those and a
                    // few free ones.
                    const uint32_t entry = 1 + random() % 20;
                    put_be16(&fat[2 * entry], bad_links[random() % 7]);
                }
                ASSERT_TRUE(disk().image().write(307233, 128, fat.data()));
                for (uint32_t folder = 0; folder < 3; ++folder) {
                    // A folder's 1200 headers fill 150 sectors, so this is the first header sector
                    // of each of the three folders. In folder 1 the system file's own header is
                    // among those that can be damaged.
                    std::vector<uint8_t> header = sectors(307489 + 150 * folder, 1);
                    for (int i = 0; i < 12; ++i) {
                        const uint32_t at = 64 * (random() % 3);
                        switch (random() % 5) {
                        case 0:
                            put_be16(&header[at + 52], uint16_t(random()));
                            break;
                        case 1:
                            put_be32(&header[at + 46], uint32_t(random()));
                            break;
                        case 2:
                            put_be32(&header[at + 34], uint32_t(random()));
                            break;
                        case 3:
                            header[at + 54] = uint8_t(random() % 3);
                            break;
                        default:
                            // Fills the 30 bytes of the name and the 4 of the extension, so
                            // neither has a terminator left.
                            std::memset(&header[at], 'x', 34);
                            break;
                        }
                    }
                    ASSERT_TRUE(disk().image().write(307489 + 150 * folder, 1, header.data()));
                }
                std::vector<uint8_t> counts = sectors(308991, 1);
                for (int i = 0; i < 48; ++i)
                    counts[i] = uint8_t(random());
                ASSERT_TRUE(disk().image().write(308991, 1, counts.data()));

                bool stray = false;
                // Writes may go to the table, or to the headers and data. The sectors from 307361
                // to 307488 between them belong to neither, so a write there counts as stray.
                disk().on_write = [&](uint64_t lba, uint32_t count) {
                    const bool fat_area = lba >= 307233 && lba + count <= 307361;
                    const bool data_area = lba >= 307489 && lba + count <= 6598688;
                    if (!fat_area && !data_area)
                        stray = true;
                };
                // The damage was written straight to the image, behind the driver's back. Mounting
                // and starting again makes the driver work from the damaged disk.
                ASSERT_EQ(appl_file_system_mount(APPL_FS_SIZE), 0);
                drv_fs_appl_init();
                std::vector<uint8_t> buffer(300000);
                for (uint32_t folder = 0; folder <= 8; ++folder) {
                    ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, folder), 0);
                    drv_fs_appl_get_file_num(APPL_FS_READ, "*.*");
                    // The names are gathered before any file is opened, renamed or deleted, as
                    // those calls would disturb the search. The mp3 search stops at 2000 names,
                    // more than a folder's 1200 headers, in case it goes round in a circle.
                    std::vector<std::string> names;
                    for (const char *name = drv_fs_appl_find_first("mp3", 3, APPL_FS_READ);
                         name && names.size() < 2000;
                         name = drv_fs_appl_find_next("mp3", 3, APPL_FS_READ))
                        names.emplace_back(name);
                    for (const char *name = drv_fs_appl_find_first("pta", 3, APPL_FS_READ); name;
                         name = drv_fs_appl_find_next("pta", 3, APPL_FS_READ))
                        names.emplace_back(name);
                    for (const std::string &name : names) {
                        const appl_fs_handle handle = drv_fs_appl_open(name.c_str(), 0, 0);
                        if (handle == -1)
                            continue;
                        const uint32_t size = drv_fs_appl_get_file_size(handle);
                        drv_fs_appl_read(handle, buffer.data(), uint32_t(buffer.size()));
                        // A damaged size can be any 32-bit value. Half of it still fits a signed
                        // 32-bit offset.
                        drv_fs_appl_seek(handle, int32_t(size / 2), APPL_FS_SEEK_SET);
                        drv_fs_appl_tell(handle);
                        drv_fs_appl_read(handle, buffer.data(), 1000);
                        drv_fs_appl_seek(handle, -5, APPL_FS_SEEK_END);
                        drv_fs_appl_close(handle);
                    }
                    for (const std::string &name : names) {
                        drv_fs_appl_rename(name.c_str(), ("r" + name).c_str());
                        drv_fs_appl_delete(("r" + name).c_str());
                    }
                }
                disk().on_write = nullptr;
                EXPECT_FALSE(stray);
                EXPECT_EQ(disk().out_of_range_commands(), 0u);
            });
        });
    }
}

TEST_F(Store, AnMp3FromThePcPlaysBackAfterAReboot)
{
    const std::string file = test::read_file(TONE_MP3);
    const std::vector<uint8_t> mp3(file.begin(), file.end());
    // More than 300000 bytes means at least four clusters, so the file's chain is followed over
    // several links.
    ASSERT_GT(mp3.size(), 300'000u);
    const test::TempDir state;
    test::in_fresh_process([&] {
        boot(state.path());
        run([&] {
            ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, 3), 0);
            const appl_fs_handle handle = drv_fs_appl_create("tone.mp3", APPL_FS_WRITE);
            ASSERT_NE(handle, -1);
            // Blocks of 65536 bytes don't line up with clusters of 97792, so single writes run
            // across a cluster's edge. The last block is whatever remains.
            for (size_t at = 0; at < mp3.size(); at += 65536) {
                const uint32_t block = uint32_t(std::min<size_t>(65536, mp3.size() - at));
                ASSERT_EQ(drv_fs_appl_write(handle, mp3.data() + at, block), int(block));
            }
            ASSERT_EQ(drv_fs_appl_close(handle), 0);
        });
    });
    test::in_fresh_process([&] {
        boot(state.path());
        machine->run([&] {
            // The second boot uses the recorder's own bring-up in place of run(), so the store is
            // mounted and started without a format.
            zel_dvr_init();
            ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 3), 0);
            EXPECT_STREQ(drv_fs_appl_find_first("mp3", 4, APPL_FS_READ), "tone.mp3");
            EXPECT_EQ(drv_fs_appl_get_file_num(APPL_FS_READ, "mp3"), 1u);
            const appl_fs_handle handle = drv_fs_appl_open("tone.mp3", APPL_FS_READ, 0);
            ASSERT_NE(handle, -1);
            EXPECT_EQ(drv_fs_appl_get_file_size(handle), mp3.size());
            std::vector<uint8_t> back;
            uint8_t block[4096];
            for (;;) {
                const int got = drv_fs_appl_read(handle, block, sizeof block);
                if (got == -1)
                    break;
                // A return of 0 would keep the loop going for ever, so it fails the test here. The
                // end of the file is reported as -1.
                ASSERT_GT(got, 0);
                back.insert(back.end(), block, block + got);
                // While data is still missing, each read must fill the block. The last one gives
                // the remainder, or a full 4096 bytes when the size is a multiple of that.
                if (back.size() < mp3.size())
                    ASSERT_EQ(got, 4096);
                else
                    EXPECT_EQ(size_t(got), mp3.size() % 4096 ? mp3.size() % 4096 : 4096);
            }
            EXPECT_TRUE(back == mp3);
            EXPECT_EQ(drv_fs_appl_close(handle), 0);
        });
    });
}

TEST_F(Store, AnUnreadableTableStopsTheBringUp)
{
    sim::BoardConfig config;
    config.disk.master = DiskConfig::Device::Ata;
    config.disk.new_sectors = DISK_SECTORS;
    // One bad sector in the middle of the 128-sector table. The machine is built here by hand
    // because boot() has no way to pass bad sectors.
    config.disk.bad_sectors = {{APPL_FS_FAT_LBA + 64, 1}};
    machine = std::make_unique<test::Machine>(config);
    machine->time_limit = sim::HOUR;
    machine->run([&] { EXPECT_EQ(zel_dvr_init(), -1); });
    // The message names the step that failed and its result. With no failure reported for step 4
    // and the ready flag still zero, a table that can't be read isn't passed over.
    EXPECT_THAT(machine->console(), testing::HasSubstr("zel_dvr_init fail 3 [-1]\n"));
    EXPECT_THAT(machine->console(), testing::Not(testing::HasSubstr("fail 4")));
    EXPECT_EQ(zel_dvr_is_ready(), 0u);
}

TEST_F(Store, TheBringUpWritesNothingIntoANewStore)
{
    // The disk's hook has to be in place before the bring-up starts, so the machine is booted
    // first.
    boot();
    bool wrote = false;
    disk().on_write = [&](uint64_t lba, uint32_t count) {
        // True when the write overlaps the store at all, even if it begins before it or ends after
        // it. Writes elsewhere on the disk are allowed, and the result stays set once it is true.
        wrote = wrote || (lba < APPL_FS_AREA_END && lba + count > APPL_FS_FAT_LBA);
    };
    machine->run([&] { zel_dvr_init(); });
    EXPECT_FALSE(wrote);
    EXPECT_EQ(drv_fs_appl_get_file_num(0, "*.*"), 0u);
    // The geometry is filled in, so the lack of writes isn't due to a mount that didn't happen.
    EXPECT_EQ(appl_fs_geom.cluster_size, 191u);
}

} // namespace
