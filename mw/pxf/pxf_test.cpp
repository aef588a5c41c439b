// Tests of the recording volume on the disk models, checked by the independent image checker.
#include "mw/pxf/pxf.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <random>

#include "drv/common/util/endian.h"
#include "drv/minta/ata/ata.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr.h"
#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"
#include "tools/pxfcheck/pxf_check.h"

using sim::DiskConfig;
using testing::HasSubstr;

namespace
{

// The block area starts at sector 6,668,939 when the volume has one bitmap sector (N = 1), so
// 6,700,000 sectors leave 31,061, which is 29 whole blocks of 1040 with 901 sectors over.
constexpr uint64_t SMALL_DISK = 6'700'000; // 29 blocks

// Returns a 32-byte aligned address inside a larger allocation. The shift is 1 to 32 bytes (an
// address that is already aligned moves by a full 32), which the 32 extra bytes cover. The result
// is not the pointer that calloc gave, so it must not be handed to a free function.
uint8_t *dma_buffer(size_t bytes)
{
    auto *raw = static_cast<uint8_t *>(kernel::calloc(1, bytes + 32));
    return raw + (32 - reinterpret_cast<uintptr_t>(raw) % 32);
}

/// Sector k of a recording holds k and `seed` in its first bytes.
void fill(uint8_t *buffer, uint32_t first, uint32_t count, uint8_t seed = 0)
{
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t *sector = buffer + 512 * k;
        // The seed goes in first because the sector number then overwrites bytes 0-3, big-endian.
        // Bytes 4-511 keep the seed. The number exposes a sector read from the wrong position, the
        // seed one from the wrong recording.
        std::memset(sector, seed, 512);
        put_be32(sector, first + k);
    }
}

// Fixture that boots a simulated board with one ATA disk and runs firmware calls on it. Tests call
// boot() first, then run(), while check() looks at the disk image itself and so sees what reached
// the disk, not what the firmware holds in memory.
class Volume : public testing::Test
{
protected:
    // Replaces any machine of an earlier boot. With a `state` directory the disk image stays there
    // as disk.img, so a later boot with the same directory finds the same disk; tests without one
    // start on a new disk.
    void boot(uint64_t sectors = SMALL_DISK, const std::filesystem::path &state = {})
    {
        sim::BoardConfig config;
        config.state_dir = state;
        config.disk.master = DiskConfig::Device::Ata;
        config.disk.new_sectors = sectors;
        machine = std::make_unique<test::Machine>(config);
        machine->time_limit = sim::HOUR;
    }

    /// Starts the driver and HDDIO, then runs `body`.
    void run(const std::function<void()> &body)
    {
        machine->run([&] {
            // An ASSERT leaves only the function or lambda it stands in. If the driver fails to
            // start, `body` is skipped, but the test goes on after run(); in the same way a failed
            // ASSERT in `body` does not stop the code behind run().
            ASSERT_EQ(Ide_init(), 0);
            hdd_io_init();
            body();
        });
    }

    pxfcheck::Report check()
    {
        // The checker reads through this callback straight from the image, without the driver or
        // the volume code, so an error in either cannot hide itself here.
        sim::DiskImage &image = machine->board.disk()->image();
        return pxfcheck::check(image.sectors(), [&](uint64_t lba, uint32_t count, uint8_t *out) {
            return image.read(lba, count, out);
        });
    }

    // Stricter than check().ok(): warnings fail too. Where a harmless difference is expected, such
    // as after a paste or a power cut, the tests look at the errors alone.
    void expect_sound()
    {
        const pxfcheck::Report report = check();
        EXPECT_TRUE(report.ok()) << testing::PrintToString(report.errors);
        EXPECT_THAT(report.warnings, testing::IsEmpty());
    }

    /// Creates a recording and appends `sectors` in pieces of `piece`; returns its table index.
    uint16_t record(uint32_t sectors, uint32_t piece = 1040, uint8_t seed = 0)
    {
        // ASSERT macros need a function that returns void, so this one uses EXPECT and carries on
        // after a failure. The index 0xFFFF asks for a new recording instead of opening an
        // existing one.
        pxf_file_handle *file = nullptr;
        EXPECT_GE(drv_fs_fopen(&file, 0xFFFF, "rec", PXF_MODE_WRITE), 0);
        uint8_t *buffer = dma_buffer(piece * 512);
        for (uint32_t done = 0; done < sectors; done += piece) {
            // The last piece is cut to what is left: 3020 sectors in pieces of 256 are 11 full
            // appends (2816 sectors) and one of 204. The count is passed as 16 bits, so `piece`
            // must stay below 65,536.
            const uint32_t count = std::min(piece, sectors - done);
            fill(buffer, done, count, seed);
            EXPECT_EQ(drv_fs_fwrite(file, done, static_cast<uint16_t>(count), buffer, 1), 0);
        }
        // The table index must be fetched before the close, while the handle and its file_index
        // can still be used.
        const uint16_t t = drv_fs_get_file_table_index(file->file_index);
        EXPECT_EQ(drv_fs_fclose(file), 0);
        return t;
    }

    // Null until boot(). Tests that boot inside in_fresh_process set it in the child process only.
    std::unique_ptr<test::Machine> machine;
};

TEST_F(Volume, FormatDerivesTheLayoutFromTheCapacity)
{
    struct Case {
        uint64_t sectors;
        uint32_t n, blocks, remain_sectors, remain_seconds;
    };
    // Each case follows from 2001 bitmaps of n sectors (the main one and one for each of 2000 file
    // slots) in front of the blocks. For 156,301,488 sectors and n = 36 the blocks start at
    // 6,666,938 + 2001 * 36 = 6,738,974, and the other 149,562,514 sectors hold 143,810 blocks.
    // These need 143,810 bits, or 36 sectors of 4096 bits. The seconds are the remaining sectors
    // divided by 781, rounded down.
    for (const Case c :
         {Case{156'301'488, 36, 143'810, 149'562'400, 191'501},
          Case{8'388'608, 1, 1'653, 1'719'120, 2'201}, Case{6'669'979, 1, 1, 1'040, 1},
          // Past 2^32 sectors the disk counts as 0xFFFFFFFF, for the checker too.
          Case{(uint64_t{1} << 32) + 10'000, 1'007, 4'121'428, 4'286'285'120, 5'488'201}}) {
        SCOPED_TRACE(c.sectors);
        // The volume's state, such as main_header and file_system_mounted, is global to the
        // process, so each capacity gets a process of its own and cannot inherit the layout of the
        // one before.
        test::in_fresh_process([&] {
            boot(c.sectors);
            run([&] {
                EXPECT_EQ(drv_fs_mount(), -1);
                ASSERT_EQ(drv_fs_format(), 0);
                EXPECT_EQ(pxf_bitmap_sectors(), c.n);
                EXPECT_EQ(pxf_block_count(), c.blocks);
                EXPECT_EQ(be32(main_header + MH_REMAIN_SECTORS), c.remain_sectors);
                EXPECT_EQ(be32(main_header + MH_REMAIN_SECONDS), c.remain_seconds);
                // The volume is ready straight after the format, with no mount in between.
                EXPECT_EQ(zel_dvr_is_ready(), 1u);
                expect_sound();
                const pxfcheck::Report report = check();
                EXPECT_EQ(report.blocks, c.blocks);
                EXPECT_EQ(report.free_blocks, c.blocks);
            });
        });
    }
}

TEST_F(Volume, ADiskTooSmallForOneBlockIsRefused)
{
    // One sector less than the smallest disk that works: the blocks start at 6,668,939, and one
    // block of 1040 would end at 6,669,979.
    boot(6'669'978);
    run([&] {
        EXPECT_EQ(drv_fs_mount(), -1);
        EXPECT_EQ(drv_fs_format(), -1);
        EXPECT_EQ(file_system_mounted, 0u);
        // The refusal must come before the format marks the disk, or the checker would take it for
        // a formatted volume.
        EXPECT_FALSE(check().formatted);
    });
}

TEST_F(Volume, PositionsMapToTheFilesBlocksInOrder)
{
    boot();
    run([] {
        ASSERT_EQ(drv_fs_format(), 0);
        // The handle is built by hand around a header and a bitmap in memory, with gaps between
        // its blocks, so the mapping is tested without a recording. The format before it is still
        // needed, because the start of the block area depends on the layout.
        uint8_t header[PXF_HEADER_BYTES] = {};
        uint8_t bitmap[512] = {};
        for (const uint32_t block : {5, 9, 10})
            bitmap_set_bit(block, bitmap);
        put_be32(header + FH_FILE_SIZE, 3120);
        pxf_file_handle file{};
        file.header = header;
        file.bitmap = bitmap;
        file.first_block = 5;
        const uint32_t area = pxf_block_area_lba();
        struct Case {
            uint32_t position;
            int32_t lba;
        };
        // A position is divided by 1040 to choose the n-th set bit of the bitmap, and the
        // remainder is the offset in that block: 2100 = 2 * 1040 + 20 gives the third block, 10,
        // at sector 20. The size itself (3120) and a position past it have different error codes.
        for (const Case c :
             {Case{0, int32_t(area + 5 * 1040)}, Case{1040, int32_t(area + 9 * 1040)},
              Case{2100, int32_t(area + 10 * 1040 + 20)}, Case{3120, -3}, Case{3121, -2}}) {
            SCOPED_TRACE(c.position);
            EXPECT_EQ(file_find_physical_sector(&file, c.position), c.lba);
        }
    });
    EXPECT_THAT(machine->console(), HasSubstr(" Error: file_find_physical_sector 2 : "));
}

TEST_F(Volume, AppendsFillBlocksAndReadsCrossThem)
{
    boot();
    run([&] {
        ASSERT_EQ(drv_fs_format(), 0);
        pxf_file_handle *file = nullptr;
        ASSERT_GE(drv_fs_fopen(&file, 0xFFFF, "sixteen", PXF_MODE_WRITE), 0);
        uint8_t *buffer = dma_buffer(1040 * 512);
        const uint32_t first_block = be32(file->header + FH_FIRST_BLOCK);
        for (uint32_t i = 0; i < 32; ++i) {
            fill(buffer, 65 * i, 65);
            ASSERT_EQ(drv_fs_fwrite(file, 65 * i, 65, buffer, 1), 0);
            const uint32_t last = be32(file->header + FH_LAST_BLOCK);
            // Sixteen appends of 65 sectors fill a block exactly (16 * 65 = 1040). The 16th
            // already moves the last block on, so the next block is taken as soon as one is full
            // and not at the following write. After 32 appends the file therefore has a third,
            // still empty block.
            EXPECT_EQ(last, first_block + (i + 1) / 16) << "after append " << i + 1;
        }
        EXPECT_EQ(be32(file->header + FH_FILE_SIZE), 2080u);
        const unsigned before = machine->board.ide.transfers();
        // Sectors 1000-1039 end the first block and 1040-1099 begin the second. The read is split
        // at that border although the two blocks lie side by side on this disk.
        ASSERT_EQ(drv_fs_fread(file, 1000, 100, buffer), 0);
        EXPECT_EQ(machine->board.ide.transfers() - before, 2u) << "40 + 60 sectors";
        for (uint32_t k = 0; k < 100; ++k)
            EXPECT_EQ(be32(buffer + 512 * k), 1000 + k);
        EXPECT_EQ(file->cur_sector, 1100u);
        // Sectors 2000 to 2080 would run one past the size of 2080. The whole read is refused
        // instead of being shortened.
        EXPECT_EQ(drv_fs_fread(file, 2000, 81, buffer), -1);
        ASSERT_EQ(drv_fs_fclose(file), 0);
        expect_sound();
    });
}

TEST_F(Volume, OpenFilesAreLimited)
{
    boot();
    run([&] {
        ASSERT_EQ(drv_fs_format(), 0);
        record(1040);
        pxf_file_handle *handles[9] = {};
        // One writing handle and seven playing ones on the same recording fill the limit of eight.
        // A ninth open fails with a code that depends on its mode.
        ASSERT_GE(drv_fs_fopen(&handles[0], 0, nullptr, PXF_MODE_WRITE), 0);
        for (int i = 1; i < 8; ++i)
            EXPECT_EQ(drv_fs_fopen(&handles[i], 0, nullptr, PXF_MODE_PLAY), 0);
        EXPECT_EQ(drv_fs_fopen(&handles[8], 0, nullptr, PXF_MODE_PLAY), -8);
        EXPECT_EQ(drv_fs_fopen(&handles[8], 0, nullptr, PXF_MODE_READ), -5);
        // A recording with open handles cannot be deleted.
        EXPECT_EQ(drv_fs_fdelete(0), 254);
        // The answer is -2 and not -8 although no handle is left, so the missing table entry is
        // noticed before the handle limit.
        EXPECT_EQ(drv_fs_fopen(&handles[8], 1, nullptr, PXF_MODE_PLAY), -2);
        // Close stores the handle's position in the header as the resume point. The value is put
        // on the handle that the loop closes last, where no later close can replace it.
        handles[7]->cur_sector = 500; // the last to close
        for (pxf_file_handle *handle : handles) {
            // Skips the ninth entry, which stays null because none of its opens succeeded.
            if (handle) {
                EXPECT_EQ(drv_fs_fclose(handle), 0);
            }
        }
        uint8_t *header = dma_buffer(PXF_HEADER_BYTES);
        ASSERT_EQ(file_read_header(header, 0), 0);
        EXPECT_EQ(be32(header + FH_RESUME_SECTOR), 500u);
        // Every header slot in use: no creation, and nothing taken for it.
        put_be16(main_header + MH_FILE_NUM, PXF_MAX_FILES);
        const uint32_t remain = be32(main_header + MH_REMAIN_SECTORS);
        pxf_file_handle *file = nullptr;
        EXPECT_EQ(drv_fs_fopen(&file, 0xFFFF, "one more", PXF_MODE_WRITE), -16);
        EXPECT_EQ(be32(main_header + MH_REMAIN_SECTORS), remain);
        // The count was raised in memory only. Restoring it makes main_header agree again with the
        // one recording on the disk.
        put_be16(main_header + MH_FILE_NUM, 1);
    });
}

TEST_F(Volume, AReadKeepsTheAverageRateOfAFinishedTvRecording)
{
    boot();
    run([&] {
        ASSERT_EQ(drv_fs_format(), 0);
        record(3 * 1040);
        uint8_t *header = dma_buffer(PXF_HEADER_BYTES);
        // The header is changed on the disk before the open, since the handle works on its own
        // copy, loaded when the file is opened.
        ASSERT_EQ(file_read_header(header, 0), 0);
        header[FH_VIDEO_FLAG] = 1;
        put_be32(header + FH_BYTE_RATE, 88000);
        ASSERT_EQ(file_write_header(header, 0), 0);
        pxf_file_handle *play = nullptr;
        ASSERT_GE(drv_fs_fopen(&play, 0, nullptr, PXF_MODE_PLAY), 0);
        uint8_t *buffer = dma_buffer(1040 * 512);
        ASSERT_EQ(drv_fs_fread(play, 0, 1040, buffer), 0);
        // Milliseconds at the default rate, the header's rate untouched.
        EXPECT_EQ(play->cur_ms, 1040u / 400 * 512);
        EXPECT_EQ(be32(play->header + FH_BYTE_RATE), 88000u);
        ASSERT_EQ(drv_fs_fclose(play), 0);
        ASSERT_EQ(file_read_header(header, 0), 0);
        EXPECT_EQ(be32(header + FH_BYTE_RATE), 88000u);
        // The close saved the position where the read ended, sector 1040, while the byte rate on
        // the disk stayed as set.
        EXPECT_EQ(be32(header + FH_RESUME_SECTOR), 1040u);
    });
}

TEST_F(Volume, TheListAndTheSettersKeepMemoryDiskAndOpenFilesInStep)
{
    boot();
    run([&] {
        ASSERT_EQ(drv_fs_format(), 0);
        record(100);
        // The 7 is a marker: an index out of range must return -1 and leave the outputs untouched.
        uint32_t seconds = 7;
        EXPECT_EQ(drv_fs_get_file_info(2000, nullptr, nullptr, nullptr, &seconds, nullptr, nullptr),
                  -1);
        EXPECT_EQ(seconds, 7u);
        // Any of the outputs may be null; a caller passes only those it wants.
        EXPECT_EQ(drv_fs_get_file_info(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        // The space after \x05 also ends the hex escape, which would otherwise take the E of
        // "Evening" as another digit. The string has 41 characters, of which 37 are kept. The list
        // shows the name without the leading 0x05 and space, hence 35 characters, while
        // file_get_file_name returns the 37 stored ones.
        ASSERT_EQ(drv_fs_set_file_name(0, "\x05 Evening news with a name of forty chars"), 0);
        char name[40];
        drv_fs_get_file_info(0, name, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_STREQ(name, "Evening news with a name of forty c");
        ASSERT_EQ(file_get_file_name(0, name), 0);
        EXPECT_EQ(std::strlen(name), 37u);
        EXPECT_EQ(drv_fs_get_real_file_index(1), 0xFFFF) << "past file_num";

        pxf_file_handle *play = nullptr;
        ASSERT_GE(drv_fs_fopen(&play, 0, nullptr, PXF_MODE_PLAY), 0);
        // Changed while a player has the file open. Close writes the handle's own header back, so
        // the setter has to update that copy too, or the old lock value would return to the disk.
        ASSERT_EQ(drv_fs_set_lock_info(0, 1), 0);
        uint8_t lock = 0;
        EXPECT_EQ(drv_fs_get_lock_info(0, &lock), 0);
        EXPECT_EQ(lock, 1);
        ASSERT_EQ(drv_fs_fclose(play), 0);
        uint8_t *header = dma_buffer(PXF_HEADER_BYTES);
        ASSERT_EQ(file_read_header(header, 0), 0);
        EXPECT_EQ(header[FH_LOCK_INFO], 1) << "the open file's close kept the new lock";
    });
    EXPECT_THAT(machine->console(), HasSubstr("file_index = 0, lock_info : 1\n"));
}

TEST_F(Volume, AFullDiskEndsAnAppendAndKeepsWhatWasWritten)
{
    boot(SMALL_DISK);
    run([&] {
        ASSERT_EQ(drv_fs_format(), 0);
        ASSERT_EQ(pxf_block_count(), 29u);
        pxf_file_handle *file = nullptr;
        ASSERT_GE(drv_fs_fopen(&file, 0xFFFF, "full", PXF_MODE_WRITE), 0);
        uint8_t *buffer = dma_buffer(1000 * 512);
        int result = 0;
        uint32_t position = 0;
        // The 29 blocks hold 30,160 sectors. Thirty appends succeed, up to 30,000, and the next
        // finds room for only 160. It returns -5 but still writes those 160, which is why the size
        // ends at exactly 29 * 1040.
        while ((result = drv_fs_fwrite(file, position, 1000, buffer, 1)) == 0)
            position += 1000;
        EXPECT_EQ(result, -5);
        EXPECT_EQ(be32(file->header + FH_FILE_SIZE), 29u * 1040);
        EXPECT_EQ(be32(file->header + FH_LAST_BLOCK_ROOM), 0u);
        ASSERT_EQ(drv_fs_fclose(file), 0);
        EXPECT_EQ(be32(main_header + MH_REMAIN_SECTORS), 0u);
        pxf_file_handle *another = nullptr;
        // With no block free, even the creation of an empty recording fails, as a new file takes
        // its first block at once.
        EXPECT_EQ(drv_fs_fopen(&another, 0xFFFF, "none", PXF_MODE_WRITE), -1);
        expect_sound();
    });
}

TEST_F(Volume, CutAndCopyWorkOnGroupsOfThreeBlocks)
{
    boot(8'388'608);
    run([&] {
        ASSERT_EQ(drv_fs_format(), 0);
        // Forty blocks, the last one ten sectors short. As the first recording on a new volume it
        // starts at block 0, so block numbers in the file and on the disk are the same in the
        // checks below.
        const uint16_t source = record(40 * 1040 - 10);
        pxf_file_handle *file = nullptr;
        ASSERT_GE(drv_fs_fopen(&file, source, nullptr, PXF_MODE_PLAY), 0);
        // An empty range is refused.
        EXPECT_EQ(drv_fs_fcut(file, 1040, 1040), 255);
        ASSERT_EQ(drv_fs_fcut(file, 1040, 6240), 0);
        // The cut removes one block, number 3, although the range spans five. The new size is
        // counted in whole blocks, 39 * 1040 = 40,560, so the ten sectors missing from the last
        // block are now included.
        EXPECT_EQ(be32(file->header + FH_FILE_SIZE), 39u * 1040);
        EXPECT_FALSE(bitmap_test_bit(3, file->bitmap));
        EXPECT_TRUE(bitmap_test_bit(4, file->bitmap));
        EXPECT_FALSE(bitmap_test_bit(3, main_bitmap));
        // 0-31200 covers blocks 0-32 of the file: 33 blocks, shared.
        EXPECT_EQ(drv_fs_fpaste(file, "short", 0, 20 * 1040), 254);
        ASSERT_EQ(drv_fs_fpaste(file, "copy", 0, 30 * 1040), 0);
        ASSERT_EQ(drv_fs_fclose(file), 0);
        uint32_t count = 0;
        drv_fs_get_total_file_num(&count);
        ASSERT_EQ(count, 2u);
        uint32_t size = 0;
        ASSERT_EQ(drv_fs_get_file_size(1, &size), 0);
        EXPECT_EQ(size, 33u * 1040);
        // The block that the copy's creation took is free again, but counted only at the next
        // recount.
        EXPECT_TRUE(check().ok());
        const uint32_t free_before = check().free_blocks;
        ASSERT_EQ(drv_fs_fdelete(0), 0);
        // Deleting the source frees only the blocks that the copy does not use: 39 - 33 = 6.
        EXPECT_EQ(check().free_blocks, free_before + 39 - 33);
        expect_sound();
        // The copy moved up from table index 1 to 0 when the source was deleted. With its last
        // user gone, a shared block becomes free as well.
        ASSERT_EQ(drv_fs_fdelete(0), 0);
        EXPECT_EQ(check().free_blocks, pxf_block_count());
        expect_sound();
    });
}

TEST_F(Volume, AFileReadsBackAfterAReboot)
{
    // The directory belongs to the parent process and outlives both children, which share nothing
    // but the disk image in it.
    test::TempDir state;
    test::in_fresh_process([&] {
        boot(SMALL_DISK, state.path());
        run([&] {
            ASSERT_EQ(drv_fs_format(), 0);
            record(3 * 1040 - 100, 256, 0x5A);
        });
    });
    test::in_fresh_process([&] {
        boot(SMALL_DISK, state.path());
        run([&] {
            ASSERT_EQ(drv_fs_mount(), 0);
            pxf_file_handle *file = nullptr;
            ASSERT_GE(drv_fs_fopen(&file, 0, nullptr, PXF_MODE_READ), 0);
            ASSERT_EQ(be32(file->header + FH_FILE_SIZE), 3u * 1040 - 100);
            uint8_t *buffer = dma_buffer(3 * 1040 * 512);
            uint8_t *expected = dma_buffer(3 * 1040 * 512);
            fill(expected, 0, 3 * 1040 - 100, 0x5A);
            // A single call that spans three blocks. It returns the number of sectors read, unlike
            // drv_fs_fread, which returns 0 on success.
            EXPECT_EQ(hdd_read_sectors(file, 0, 3 * 1040 - 100, buffer), 3u * 1040 - 100);
            EXPECT_EQ(std::memcmp(buffer, expected, (3 * 1040 - 100) * 512), 0);
            EXPECT_EQ(drv_fs_fclose(file), 0);
            expect_sound();
        });
    });
}

TEST_F(Volume, APowerCutWhileWritingLeavesASoundVolume)
{
    for (const sim::Time cut :
         {35 * sim::MILLISECOND, 200 * sim::MILLISECOND, 900 * sim::MILLISECOND}) {
        SCOPED_TRACE(cut);
        test::TempDir state;
        test::in_fresh_process([&] {
            boot(SMALL_DISK, state.path());
            sim::Event power_off(machine->board.clock,
                                 [&] { machine->board.cpu.halt(sim::Halt::PowerOff); });
            machine->run_until_halt([&] {
                ASSERT_EQ(Ide_init(), 0);
                hdd_io_init();
                ASSERT_EQ(drv_fs_format(), 0);
                // Scheduled only after the format, so that the cut falls into the recording: 160
                // appends of 130 sectors, eight to a block.
                power_off.schedule_in(cut);
                record(20 * 1040, 130);
            });
        });
        test::in_fresh_process([&] {
            boot(SMALL_DISK, state.path());
            // Checked before the mount, which may repair things: the disk must be free of errors
            // just as the cut left it. Warnings are allowed here.
            const pxfcheck::Report report = check();
            EXPECT_TRUE(report.ok()) << testing::PrintToString(report.errors);
            run([&] { EXPECT_EQ(drv_fs_mount(), 0); });
        });
    }
}

// Both recordings take three blocks, but their sizes, 3113 and 2091 sectors, differ from each
// other and from the 4160 of the recording added later. The size alone therefore tells which one a
// table entry is.
constexpr uint32_t SIZE_A = 3 * 1040 - 7;
constexpr uint32_t SIZE_B = 2 * 1040 + 11;

/// Power cuts over one disk operation, each on a disk that the same steps set up.
class CutSweep : public Volume
{
protected:
    /// Cuts the power just before the first disk write of `operation`, just after each of a choice
    /// of them and after the last; after each cut, `after` runs in the next boot and gives a letter
    /// for what it found, and then the volume checker must find the disk sound. Returns the
    /// letters in the order of the cuts.
    std::string sweep(const std::function<void()> &prepare, const std::function<void()> &operation,
                      const std::function<char()> &after)
    {
        // The operation's writes on virtual time, the same in every run.
        test::TempDir probe;
        test::in_fresh_process([&] {
            boot(SMALL_DISK, probe.path());
            std::ofstream times(probe.path() / "writes");
            run([&] {
                prepare();
                const sim::Time start = machine->now();
                // Installed after prepare() so that only the writes of `operation` are timed. The
                // hook must be removed before the lambda ends, since it refers to the local
                // `start`.
                machine->board.disk()->on_write = [&](uint64_t, uint32_t) {
                    times << machine->now() - start << '\n';
                };
                operation();
                machine->board.disk()->on_write = nullptr;
            });
        });
        // The child process cannot hand its memory back, so the times come through a file.
        std::vector<sim::Time> writes;
        std::ifstream times(probe.path() / "writes");
        for (sim::Time t; times >> t;)
            writes.push_back(t);
        EXPECT_FALSE(writes.empty());
        if (writes.empty())
            return {};
        std::vector<sim::Time> cuts = {writes.front() - 1};
        for (size_t k = 0; k < writes.size(); ++k) {
            // Takes the first 12 writes, each 500th and the last 19. With 2100 writes these are k
            // = 0-11, then 500, 1000, 1500 and 2000, then 2081-2099, so 36 cuts with the one
            // before the first write. Adding 20 to k, instead of subtracting it from the size,
            // avoids an unsigned wrap when there are fewer than 20 writes.
            if (k < 12 || k % 500 == 0 || k + 20 > writes.size())
                cuts.push_back(writes[k] + 1);
        }
        std::string outcomes;
        for (const sim::Time cut : cuts) {
            SCOPED_TRACE(cut);
            test::TempDir state;
            test::in_fresh_process([&] {
                boot(SMALL_DISK, state.path());
                sim::Event power_off(machine->board.clock,
                                     [&] { machine->board.cpu.halt(sim::Halt::PowerOff); });
                machine->run_until_halt([&] {
                    prepare();
                    // The delay counts from the end of prepare(), the same starting point as the
                    // times of the probe run.
                    power_off.schedule_in(cut);
                    operation();
                    // The last cut comes just after the last write, when the operation may already
                    // have returned. The sleep keeps the machine running until the power goes.
                    machine->sleep(sim::SECOND);
                });
            });
            test::in_fresh_process([&] {
                boot(SMALL_DISK, state.path());
                run([&] {
                    // Drops the console output of the start, so `after` finds only what its own
                    // calls print.
                    machine->take_console();
                    std::ofstream(state.path() / "outcome") << after();
                });
                // What the boot's mount and the checks after it left.
                EXPECT_THAT(check().errors, testing::IsEmpty());
            });
            // The '?' remains if the child ended without writing a letter, and the check below
            // then fails.
            char outcome = '?';
            std::ifstream(state.path() / "outcome") >> outcome;
            EXPECT_NE(outcome, '?');
            outcomes += outcome;
        }
        return outcomes;
    }

    static void start_disk()
    {
        ASSERT_EQ(Ide_init(), 0);
        hdd_io_init();
    }

    /// A new volume with recordings A and B.
    void two_recordings()
    {
        start_disk();
        // The mount has to fail here, so this setup works only on a new disk.
        ASSERT_EQ(drv_fs_mount(), -1);
        ASSERT_EQ(drv_fs_format(), 0);
        record(SIZE_A, 520, 0xA1);
        record(SIZE_B, 520, 0xB2);
    }

    void expect_recording(uint16_t t, uint32_t size, uint8_t seed)
    {
        pxf_file_handle *file = nullptr;
        ASSERT_GE(drv_fs_fopen(&file, t, nullptr, PXF_MODE_READ), 0);
        ASSERT_EQ(be32(file->header + FH_FILE_SIZE), size);
        uint8_t *buffer = dma_buffer(size * 512);
        uint8_t *expected = dma_buffer(size * 512);
        fill(expected, 0, size, seed);
        EXPECT_EQ(hdd_read_sectors(file, 0, size, buffer), size);
        EXPECT_EQ(std::memcmp(buffer, expected, size * 512), 0) << "recording " << t;
        EXPECT_EQ(drv_fs_fclose(file), 0);
    }

    /// The recordings that the volume lists, A and B by their sizes, intact; also after a new
    /// recording has taken free blocks.
    void expect_listed_recordings_intact()
    {
        // Run twice around a new recording. If a block of a listed recording were wrongly free,
        // the new one could overwrite it, and the second pass would find the wrong seed or sector
        // numbers. The new recording matches neither size and is passed over.
        const auto each = [&] {
            uint32_t count = 0;
            drv_fs_get_total_file_num(&count);
            for (uint16_t t = 0; t < count; ++t) {
                uint32_t size = 0;
                ASSERT_EQ(drv_fs_get_file_size(t, &size), 0);
                if (size == SIZE_A)
                    expect_recording(t, SIZE_A, 0xA1);
                else if (size == SIZE_B)
                    expect_recording(t, SIZE_B, 0xB2);
            }
        };
        each();
        record(4 * 1040, 1040, 0xC3);
        each();
        expect_sound();
    }
};

/// Power cuts at many points of a format, on a new disk and on one with two recordings: after
/// each, the disk either reads as unformatted or holds a sound volume, and a recording the volume
/// still lists is intact, also after a new recording took its blocks.
TEST_F(CutSweep, AFormatCutShortReadsAsUnformattedOrAsWhole)
{
    for (const bool with_recordings : {false, true}) {
        SCOPED_TRACE(with_recordings ? "two recordings" : "new disk");
        const std::string outcomes = sweep(
            [&] { with_recordings ? two_recordings() : start_disk(); }, [] { drv_fs_format(); },
            [&] {
                // The letters are 'u' for a disk that does not mount, 'e' for an empty volume and
                // 'k' for one that kept both recordings. A refused mount must agree with the
                // checker that the disk is unformatted.
                if (drv_fs_mount() != 0) {
                    EXPECT_FALSE(check().formatted);
                    EXPECT_THAT(machine->take_console(),
                                HasSubstr("please format HDD for recording\n"));
                    return 'u';
                }
                uint32_t count = 0;
                drv_fs_get_total_file_num(&count);
                // Both recordings or none: a table that lists just one would mean that the format
                // removes them step by step.
                EXPECT_TRUE(count == 0 || (with_recordings && count == 2)) << count;
                if (count == 0) {
                    EXPECT_EQ(check().free_blocks, pxf_block_count());
                    EXPECT_EQ(be32(main_header + MH_REMAIN_SECTORS), pxf_block_count() * 1040);
                }
                expect_listed_recordings_intact();
                return count == 0 ? 'e' : 'k';
            });
        // The sweep must have hit both sides of the change, or the cuts proved nothing. 'k' has to
        // appear exactly when there were recordings to keep.
        EXPECT_NE(outcomes.find('u'), std::string::npos) << outcomes;
        EXPECT_NE(outcomes.find('e'), std::string::npos) << outcomes;
        EXPECT_EQ(outcomes.find('k') != std::string::npos, with_recordings) << outcomes;
    }
}

/// Power cuts at many points of deleting recording A of two: after each, the volume is sound and
/// lists B, intact, and A either intact or not at all, also after a new recording took free blocks.
TEST_F(CutSweep, ADeleteCutShortLeavesTheRecordingWholeOrGone)
{
    const std::string outcomes = sweep([&] { two_recordings(); }, [] { drv_fs_fdelete(0); },
                                       [&] {
                                           EXPECT_EQ(drv_fs_mount(), 0);
                                           uint32_t count = 0;
                                           drv_fs_get_total_file_num(&count);
                                           // A goes or stays as a whole. Both answers must occur
                                           // over the sweep: the cut before the first write keeps
                                           // A, and a cut after the last one finds it gone.
                                           EXPECT_TRUE(count == 1 || count == 2) << count;
                                           expect_listed_recordings_intact();
                                           return count == 2 ? 'k' : 'd';
                                       });
    EXPECT_NE(outcomes.find('k'), std::string::npos) << outcomes;
    EXPECT_NE(outcomes.find('d'), std::string::npos) << outcomes;
}

/// An image made without the firmware, by the layout alone: one recording of three blocks whose
/// middle block the main bitmap gives as free. The mount takes it as used and says so, and a new
/// recording leaves the old one as it was.
TEST_F(Volume, ABlockOfARecordingFreeInTheBitmapIsNotHandedOut)
{
    constexpr uint64_t SECTORS = SMALL_DISK; // N = 1, 29 blocks
    // The areas follow one another without gaps: 250 sectors of main header, then 2000 header
    // slots of 34 sectors (68,000), then 2001 bitmaps of one sector each. They are written as
    // plain numbers, so a wrong constant in the firmware cannot also shape the image.
    constexpr uint64_t MAIN_HEADER = 6'598'688, HEADERS = 6'598'938, BITMAP = 6'666'938;
    constexpr uint64_t BLOCKS = BITMAP + 2001;
    constexpr uint32_t SIZE = 3 * 1040 - 30;
    test::TempDir state;
    {
        // The surrounding block closes the image before the child process opens the same file.
        sim::DiskImage disk(state.path(), "disk.img", SECTORS);
        std::vector<uint8_t> sector(512);
        std::memcpy(sector.data(), "Korvel PXF Vol000", 17);
        for (uint64_t lba = 16; lba < 32; ++lba)
            ASSERT_TRUE(disk.write(lba, 1, sector.data()));
        std::vector<uint8_t> main(250 * 512);
        // Stores the low `bytes` bytes of `value`, the most significant first: be(p, 1, 2) writes
        // 00 01.
        const auto be = [](uint8_t *at, uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                at[i] = static_cast<uint8_t>(value >> 8 * (bytes - 1 - i));
        };
        be(&main[0], 1, 2);
        main[4] = 1;
        be(&main[6], 0, 2);
        std::memcpy(&main[8], "foreign", 7);
        // The counters treat the file's three blocks as used (26 * 1040 = 27,040 sectors, or 34
        // seconds), so the main bitmap is the one structure that disagrees.
        be(&main[126008], (29 - 3) * 1040, 4);
        be(&main[126012], (29 - 3) * 1040 / 781, 4);
        ASSERT_TRUE(disk.write(MAIN_HEADER, 250, main.data()));
        std::vector<uint8_t> header(5 * 512);
        // Marks slots 1 to 1999 as unused with 0xFFFF. Slot 0 is written afterwards from the same
        // buffer, where the index 0 replaces the mark.
        for (uint32_t i = 1; i < 2000; ++i) {
            be(&header[0], 0xFFFF, 2);
            ASSERT_TRUE(disk.write(HEADERS + 34 * i, 5, header.data()));
        }
        be(&header[0], 0, 2);
        std::memcpy(&header[2], "foreign", 7);
        header[80] = 0x10;
        be(&header[1084], 0, 4);
        // The fields agree with one another: blocks 0 to 2 hold 3120 sectors, of which 3090 are
        // used and 30 are left.
        be(&header[1088], 2, 4);
        be(&header[1092], SIZE, 4);
        be(&header[1096], 7000, 4);
        be(&header[1108], 400000, 4);
        be(&header[1112], 30, 4);
        ASSERT_TRUE(disk.write(HEADERS, 5, header.data()));
        std::fill(sector.begin(), sector.end(), 0);
        // The highest bit of a byte is the lowest block: 0xE0 is 1110 0000, blocks 0, 1 and 2, and
        // 0xA0 is 1010 0000, blocks 0 and 2. The file's bitmap lies one sector behind the main
        // one.
        sector[0] = 0xE0; // the file's blocks 0-2
        ASSERT_TRUE(disk.write(BITMAP + 1, 1, sector.data()));
        sector[0] = 0xA0; // block 1 given as free
        ASSERT_TRUE(disk.write(BITMAP, 1, sector.data()));
        std::vector<uint8_t> data(1040 * 512);
        for (uint32_t block = 0; block < 3; ++block) {
            fill(data.data(), 1040 * block, 1040, 0x5A);
            ASSERT_TRUE(disk.write(BLOCKS + 1040 * block, 1040, data.data()));
        }
    }
    test::in_fresh_process([&] {
        boot(SECTORS, state.path());
        run([&] {
            ASSERT_EQ(drv_fs_mount(), 0);
            EXPECT_THAT(machine->take_console(),
                        HasSubstr("bitmap check: 1 blocks of files were free, 0 blocks of no file "
                                  "in use: the bitmap is rebuilt\n"));
            EXPECT_TRUE(bitmap_test_bit(1, main_bitmap));
            // Needs two blocks and could be given block 1 if the mount had left it free. The
            // comparison below would then find 0xC3 in the middle of the old recording.
            record(2 * 1040, 1040, 0xC3);
            pxf_file_handle *file = nullptr;
            ASSERT_GE(drv_fs_fopen(&file, 0, nullptr, PXF_MODE_READ), 0);
            uint8_t *buffer = dma_buffer(SIZE * 512);
            uint8_t *expected = dma_buffer(SIZE * 512);
            fill(expected, 0, SIZE, 0x5A);
            EXPECT_EQ(hdd_read_sectors(file, 0, SIZE, buffer), SIZE);
            EXPECT_EQ(std::memcmp(buffer, expected, SIZE * 512), 0);
            EXPECT_EQ(drv_fs_fclose(file), 0);
            expect_sound();
        });
        machine->take_console();
    });
}

TEST_F(Volume, TheCheckMendsADamagedTable)
{
    struct Case {
        const char *name;
        std::function<void()> damage;
        const char *line;
        uint32_t files_left;
    };
    const auto entry = [](uint32_t t) { return main_header + MH_FAT + MH_FAT_ENTRY_BYTES * t; };
    // Each case damages the table in its own way, names a line the check must print and gives the
    // number of recordings that must survive. Invalid entries side by side catch a check that
    // drops one and then steps past its neighbour.
    const Case cases[] = {
        {"file_num 2001", [] { put_be16(main_header + MH_FILE_NUM, 2001); },
         "Error: file_system_check 01: file_num = 2001\n", 3},
        {"three invalid in a row",
         [&] {
             for (uint32_t t = 0; t < 3; ++t)
                 entry(t)[FAT_TYPE] = 7;
         },
         "warning :: file system check :: fat[0].type = 7", 0},
        {"an index past the slots", [&] { put_be16(entry(1) + FAT_FILE_INDEX, 2000); },
         "warning :: file system check :: fat[1].type = 1, fat[1].file_index = 2000\n", 2},
        {"an index of 0xFFFE", [&] { put_be16(entry(2) + FAT_FILE_INDEX, 0xFFFE); },
         "fat[2].file_index = 65534\n", 2},
        {"25 invalid entries",
         [&] {
             put_be16(main_header + MH_FILE_NUM, 28);
             for (uint32_t t = 3; t < 28; ++t)
                 entry(t)[FAT_TYPE] = 9;
         },
         "Fatal Error: file_system_check\n", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::in_fresh_process([&] {
            boot();
            run([&] {
                ASSERT_EQ(drv_fs_format(), 0);
                for (int i = 0; i < 3; ++i)
                    record(1040 + 10, 525);
                c.damage();
                // The damage is first made in memory and must be on the disk too before the check
                // runs. The console is emptied next, so the expected line can come only from the
                // check.
                file_write_main_header();
                machine->take_console();
                file_system_check();
                EXPECT_THAT(machine->take_console(), HasSubstr(c.line));
                uint32_t count = 0;
                drv_fs_get_total_file_num(&count);
                EXPECT_EQ(count, c.files_left);
                EXPECT_EQ(file_system_mounted, 1u);
                const pxfcheck::Report report = check();
                EXPECT_TRUE(report.ok()) << testing::PrintToString(report.errors);
                // Each recording of 1050 sectors takes two blocks. Dropping a table entry must
                // also give its blocks back: with two recordings left, 29 - 4 = 25 are free.
                EXPECT_EQ(report.free_blocks, pxf_block_count() - 2 * c.files_left);
            });
        });
    }
}

TEST_F(Volume, DamagedStructuresNeitherCrashNorMisdirectTheDisk)
{
    test::TempDir state;
    test::in_fresh_process([&] {
        boot(SMALL_DISK, state.path());
        run([&] {
            ASSERT_EQ(drv_fs_format(), 0);
            for (int i = 0; i < 4; ++i)
                record(1500, 500);
        });
    });
    // Pairs of first sector and sector count. Only structures are damaged, never the recorded
    // data.
    const uint64_t regions[][2] = {
        {PXF_MAIN_HEADER_LBA, 1},                           // file_num and the fat
        {PXF_MAIN_HEADER_LBA + 246, 4},                     // the counters
        {PXF_FILE_HEADER_LBA, 4 * PXF_HEADER_SLOT_SECTORS}, // headers and tails
        {PXF_BITMAP_LBA, 5},                                // bitmaps
        {PXF_EPG_FAT_LBA, 1},
    };
    std::vector<std::vector<uint8_t>> pristine;
    {
        sim::DiskImage disk(state.path(), "disk.img", 0);
        for (const auto &region : regions) {
            pristine.emplace_back(region[1] * 512);
            ASSERT_TRUE(disk.read(region[0], uint32_t(region[1]), pristine.back().data()));
        }
    }
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        {
            sim::DiskImage disk(state.path(), "disk.img", 0);
            // Each round starts from the undamaged structures, so a failing seed can be run alone.
            // The standard fixes the output of mt19937 for a given seed, which keeps the damage
            // the same on each platform.
            for (size_t r = 0; r < std::size(regions); ++r)
                ASSERT_TRUE(disk.write(regions[r][0], uint32_t(regions[r][1]), pristine[r].data()));
            std::mt19937 random(seed);
            uint8_t sector[512];
            for (int hit = 0; hit < 30; ++hit) {
                // The region is chosen first, with equal chances, so a region of a single sector
                // is hit as often as the large header area.
                const auto &region = regions[random() % std::size(regions)];
                const uint64_t lba = region[0] + random() % region[1];
                ASSERT_TRUE(disk.read(lba, 1, sector));
                for (int b = 0; b < 6; ++b)
                    sector[random() % 512] = static_cast<uint8_t>(random());
                ASSERT_TRUE(disk.write(lba, 1, sector));
            }
        }
        test::in_fresh_process([&] {
            boot(SMALL_DISK, state.path());
            sim::AtaDisk &disk = *machine->board.disk();
            uint64_t beyond_structures = 0;
            disk.on_write = [&](uint64_t lba, uint32_t count) {
                // With one bitmap sector the structures end at PXF_BITMAP_LBA + 2001, and recorded
                // data follows. This boot only mounts, reads and closes, so a write that reaches
                // past that border has been misdirected by damaged values.
                if (lba + count > PXF_BITMAP_LBA + 2001)
                    ++beyond_structures;
            };
            run([&] {
                // The result is not checked, as a damaged volume may mount or not. What counts is
                // that the calls return and that the table count stays in range.
                drv_fs_mount();
                uint32_t count = 0;
                drv_fs_get_total_file_num(&count);
                ASSERT_LE(count, PXF_MAX_FILES);
                uint8_t *buffer = dma_buffer(256 * 512);
                for (uint16_t t = 0; t < count; ++t) {
                    char name[40];
                    uint32_t seconds = 0;
                    drv_fs_get_file_info(t, name, nullptr, nullptr, &seconds, nullptr, nullptr);
                    EXPECT_LT(std::strlen(name), 38u);
                    pxf_file_handle *file = nullptr;
                    // A refused open is a fair answer to a damaged header.
                    if (drv_fs_fopen(&file, t, nullptr, PXF_MODE_READ) < 0)
                        continue;
                    // A damaged size can be anything up to 2^32 - 1. The limit of 41,600 sectors
                    // keeps the loop short but still exceeds the 30,160 that the disk's blocks
                    // hold, so reads past the real end are tried too.
                    const uint32_t size =
                        std::min<uint32_t>(be32(file->header + FH_FILE_SIZE), 40 * 1040);
                    for (uint32_t at = 0; at < size; at += 256)
                        drv_fs_fread(file, at, static_cast<uint16_t>(std::min(256u, size - at)),
                                     buffer);
                    drv_fs_fclose(file);
                }
                drv_fs_show_info();
            });
            // No command may have gone past the end of the disk, whatever block numbers the
            // damaged headers and bitmaps gave.
            EXPECT_EQ(disk.out_of_range_commands(), 0u);
            EXPECT_EQ(beyond_structures, 0u);
        });
    }
}

} // namespace
