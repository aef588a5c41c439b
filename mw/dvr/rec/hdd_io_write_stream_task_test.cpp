// The writer's block format on a formatted disk: block headers, sixth-block filler, the
// sequence and chain, closing a scramble range.
#include <vector>

#include "drv/common/util/endian.h"
#include "drv/minta/ata/ata.h"
#include "mw/ci/ci_appl.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/rec/hdd_io_write_stream_task.h"
#include "mw/dvr/rec/rec_block.h"
#include "mw/dvr/rec/rec_bucket.h"
#include "mw/pxf/pxf.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"

namespace
{

using Bytes = std::vector<uint8_t>;

class HddIoWriteStreamTask : public testing::Test
{
protected:
    HddIoWriteStreamTask()
    {
        sim::BoardConfig config;
        config.disk.master = sim::DiskConfig::Device::Ata;
        config.disk.new_sectors = 6'700'000;
        machine = std::make_unique<test::Machine>(config);
        machine->time_limit = sim::HOUR;
        // A stream of whole packets: 0x47 every 188 bytes.
        stream.resize(1200 * REC_SECTOR_BYTES);
        for (size_t i = 0; i < stream.size(); ++i)
            stream[i] = i % 188 == 0 ? 0x47 : static_cast<uint8_t>(i / 188);
    }

    void run(const std::function<void()> &body)
    {
        machine->run([&] {
            ASSERT_EQ(Ide_init(), 0);
            hdd_io_init();
            ASSERT_EQ(drv_fs_format(), 0);
            ASSERT_GE(drv_fs_fopen(&file, 0xFFFF, "writer", PXF_MODE_WRITE), 0);
            rec_bucket &b = rec_buckets[0];
            b.file = file;
            hdd_io_write_stream_start(0);
            // The disk's DMA reaches the board's memory only.
            data = static_cast<uint8_t *>(kernel::malloc(stream.size()));
            ASSERT_NE(data, nullptr);
            std::copy(stream.begin(), stream.end(), data);
            body();
            drv_fs_fclose(file);
        });
    }

    /// Writes the next `sectors` of the stream.
    void write(uint32_t sectors)
    {
        hdd_io_write_stream_blocks(0, address_of(data + at * REC_SECTOR_BYTES), sectors, 1, 0);
        at += sectors;
    }

    Bytes sector(uint32_t position)
    {
        auto *buffer = static_cast<uint8_t *>(kernel::malloc(REC_SECTOR_BYTES));
        EXPECT_EQ(hdd_read_sectors(file, position, 1, buffer), 1u);
        Bytes s(buffer, buffer + REC_SECTOR_BYTES);
        kernel::free(buffer);
        return s;
    }

    uint32_t size() const { return be32(file->header + FH_FILE_SIZE); }

    static bool is_block_header(const Bytes &s)
    {
        return std::equal(std::begin(REC_BLOCK_MAGIC), std::end(REC_BLOCK_MAGIC), s.begin());
    }

    std::unique_ptr<test::Machine> machine;
    pxf_file_handle *file = nullptr;
    Bytes stream;
    uint8_t *data = nullptr;
    uint32_t at = 0; ///< sectors of the stream written
};

TEST_F(HddIoWriteStreamTask, ACommandCrossingABlockGetsANewHeader)
{
    run([&] {
        write(10);
        write(64);
        EXPECT_EQ(size(), 65u + 1 + 10) << machine->console();
        EXPECT_EQ(hdd_io_write_stream_state_of(0).counter, 10u);
        const Bytes first = sector(0), second = sector(65);
        EXPECT_TRUE(is_block_header(first));
        EXPECT_TRUE(is_block_header(second));
        EXPECT_EQ(be32(first.data() + RB_SEQUENCE), 1u);
        EXPECT_EQ(be32(second.data() + RB_SEQUENCE), 2u);
        EXPECT_EQ(be32(second.data() + RB_PREVIOUS), 0u);
        EXPECT_EQ(be32(second.data() + RB_START), 65u);
        EXPECT_EQ(be32(second.data() + RB_NEXT_DATA), 65u + 66);
        // The data follow each other without a gap: sector 66 holds stream sector 64.
        const Bytes data = sector(66);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), stream.begin() + 64 * REC_SECTOR_BYTES));
    });
}

// The recorded duration follows the rate, which the writer estimates afresh: when the estimate
// doubles after eight blocks, the duration of what was recorded halves. No block's time goes back
// behind the block before it, and a jump by the final rate lands at the block whose time is the
// last one not beyond the time asked for.
TEST_F(HddIoWriteStreamTask, BlockTimesNeverGoBackAndAJumpFindsItsBlock)
{
    constexpr uint32_t BLOCKS = 64;
    run([&] {
        file->header[FH_VIDEO_FLAG] = 1;
        put_be32(file->header + FH_BYTE_RATE, 200'000);
        // Whole blocks of data, the stream taken again from its start where it runs out.
        for (uint32_t block = 0; block < BLOCKS; ++block) {
            if (block == 8)
                put_be32(file->header + FH_BYTE_RATE, 400'000);
            const uint32_t sectors = rec_block_data_bytes(block) / REC_SECTOR_BYTES;
            if ((at + sectors) * REC_SECTOR_BYTES > stream.size())
                at = 0;
            write(sectors);
        }
        ASSERT_EQ(size(), BLOCKS * REC_BLOCK_SECTORS);
        std::vector<uint32_t> times;
        uint32_t mark = 0;
        for (uint32_t block = 0; block < BLOCKS; ++block) {
            SCOPED_TRACE(block);
            const Bytes h = sector(block * REC_BLOCK_SECTORS);
            ASSERT_TRUE(is_block_header(h));
            const uint32_t time = be32(h.data() + RB_DURATION);
            if (!times.empty()) {
                EXPECT_GE(time, times.back());
            }
            EXPECT_EQ(be32(h.data() + RB_PREVIOUS_TIME_MARK), mark);
            EXPECT_GE(be32(h.data() + RB_TIME_MARK), mark);
            EXPECT_EQ(be32(h.data() + RB_TIME_MARK), time / 500);
            mark = be32(h.data() + RB_TIME_MARK);
            times.push_back(time);
        }
        // The blocks recorded at the final rate.
        for (const uint32_t ms : {1500u, 2500u, 4000u}) {
            SCOPED_TRACE(ms);
            const uint32_t position = dvr_time_to_sector(file->header, ms, 0);
            ASSERT_EQ(position % REC_BLOCK_SECTORS, 0u);
            const uint32_t block = position / REC_BLOCK_SECTORS;
            // The file's duration moves in steps of several blocks: the block's time is at most
            // the time asked for, and the next later time of a block lies beyond it.
            uint32_t next = block + 1;
            while (next < BLOCKS && times[next] == times[block])
                ++next;
            ASSERT_LT(next, BLOCKS);
            EXPECT_LE(times[block], ms);
            EXPECT_GT(times[next], ms);
        }
    });
}

TEST_F(HddIoWriteStreamTask, TheSixthBlockEndsWithFiller)
{
    run([&] {
        for (int block = 0; block < 5; ++block)
            write(64);
        write(50);
        EXPECT_EQ(hdd_io_write_stream_state_of(0).counter, 50u);
        write(10); // 6 data sectors, 8 of filler, a new header, 4 data sectors
        EXPECT_EQ(size(), 390u + 1 + 4);
        EXPECT_EQ(hdd_io_write_stream_state_of(0).counter, 4u);
        const Bytes sixth = sector(325);
        EXPECT_TRUE(is_block_header(sixth));
        EXPECT_EQ(be32(sixth.data() + RB_DATA_BYTES), 0x7000u);
        for (uint32_t s = 382; s < 390; ++s)
            EXPECT_EQ(sector(s), Bytes(REC_SECTOR_BYTES, 0xFF)) << s;
        EXPECT_TRUE(is_block_header(sector(390)));
        EXPECT_EQ(be32(sector(390).data() + RB_SEQUENCE), 7u);
        EXPECT_EQ(machine->console().find("NOR["), std::string::npos);
        EXPECT_EQ(machine->console().find("Write Error"), std::string::npos);
    });
}

TEST_F(HddIoWriteStreamTask, ANewWriterBeginsTheCutBlockAgainInItsPlaceOfTheChain)
{
    run([&] {
        write(64);
        write(5); // block 1: its header and 5 data sectors
        // The writer of a moved recording starts on the same file: the size goes back to block 1.
        hdd_io_write_stream_start(0);
        write(10);
        EXPECT_THAT(machine->console(), testing::HasSubstr("#ERROR: write stream: 71\n"));
        EXPECT_EQ(size(), 65u + 1 + 10);
        const Bytes again = sector(65);
        EXPECT_EQ(be32(again.data() + RB_START), 65u);
        EXPECT_EQ(be32(again.data() + RB_PREVIOUS), 0u);
        EXPECT_EQ(be32(again.data() + RB_SEQUENCE), 2u);
        const Bytes data = sector(66);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), stream.begin() + 69 * REC_SECTOR_BYTES));
    });
}

TEST_F(HddIoWriteStreamTask, AFailedPieceStopsTheWriting)
{
    run([&] {
        write(10);
        // A buffer the disk's DMA cannot reach: every try of the piece fails.
        hdd_io_write_stream_blocks(0, address_of(stream.data()), 20, 1, 0);
        EXPECT_EQ(hdd_io_write_stream_state_of(0).failed, 1);
        EXPECT_EQ(hdd_io_write_stream_state_of(0).failed_sector, 11u);
        EXPECT_THAT(machine->console(), testing::HasSubstr("Packet data Write Error5"));
        write(10);
        EXPECT_EQ(size(), 11u) << "nothing more is written";
    });
}

TEST_F(HddIoWriteStreamTask, TakesAFreedDescramblerOver)
{
    struct take_over_case {
        const char *what;
        uint8_t entry_state, entry_first;
        uint16_t entry_ca; ///< the entry's first CA PID; the bucket's is 0x1E0
        uint32_t end;      ///< the open range's end before
        bool taken;
        uint8_t state_after;
        bool ca_session = true; ///< a CA session is open to take the service
    };
    const take_over_case cases[] = {
        {"a free descrambler", 0, 255, 0x1FFF, 0xFFFFFFFF, true, 1},
        {"a free descrambler, no CA session", 0, 255, 0x1FFF, 0xFFFFFFFF, false, 0, false},
        {"held for the same CA PIDs", 1, 2, 0x1E0, 0xFFFFFFFF, true, 2},
        {"held for other CA PIDs", 1, 2, 0x1E1, 0xFFFFFFFF, false, 1},
        {"shared by two already", 2, 2, 0x1E0, 0xFFFFFFFF, false, 2},
        {"a closed range", 0, 255, 0x1FFF, 120, false, 0},
    };
    run([&] {
        for (int block = 0; block < 7; ++block)
            write(64); // 7 blocks: one whole group
        rec_bucket &b = rec_buckets[0];
        for (const take_over_case &c : cases) {
            SCOPED_TRACE(c.what);
            // The Common Interface takes a service while a module's CA session is open.
            ci_appl_resource(CI_RES_CA).slots[0].state = c.ca_session ? CI_SLOT_OPEN : CI_SLOT_FREE;
            rec_descrambler_entry entry{};
            entry.state = c.entry_state;
            entry.first_bucket = c.entry_first;
            entry.second_bucket = 255;
            for (uint16_t &pid : entry.ca_pids)
                pid = REC_NO_PID;
            entry.ca_pids[0] = c.entry_ca;
            b.descrambler = &entry;
            b.descrambling = 0;
            b.channels.entries[REC_CH_CA] = {1, REC_NO_CHANNEL, 0x1E0};
            for (int k = 1; k < REC_MAX_CA_PIDS; ++k)
                b.channels.entries[REC_CH_CA + k] = {1, REC_NO_CHANNEL, REC_NO_PID};
            file->header[FH_SCRAMBLE] = 1;
            put_be32(file->header + FH_SCRAMBLE_BLOCK_NUM, 1);
            put_be32(file->header + FH_SCRAMBLE_BLOCK_START, 0);
            put_be32(file->header + FH_SCRAMBLE_BLOCK_END, c.end);
            put_be32(file->sector_buffer + RB_SCRAMBLED, 1);
            EXPECT_EQ(hdd_io_write_stream_take_descrambler(0), c.taken);
            EXPECT_EQ(entry.state, c.state_after);
            EXPECT_EQ(b.descrambling, c.taken ? 1 : 0);
            // The range ends 18 blocks beyond the last whole group (block 6).
            EXPECT_EQ(be32(file->header + FH_SCRAMBLE_BLOCK_END), c.taken ? 6u + 18 : c.end);
            EXPECT_EQ(be32(file->sector_buffer + RB_SCRAMBLED), c.taken ? 0u : 1u);
            b.descrambler = nullptr;
        }
        file->header[FH_SCRAMBLE] = 0;
        put_be32(file->header + FH_SCRAMBLE_BLOCK_NUM, 0);
    });
}

TEST(HddIoWriteStreamTaskRange, AnOpenRangeClosesAtTheLastWholeGroup)
{
    uint8_t header[2560] = {};
    put_be32(header + FH_SCRAMBLE_BLOCK_NUM, 1);
    put_be32(header + FH_SCRAMBLE_BLOCK_END, 0xFFFFFFFF);
    hdd_io_write_stream_close_range(header, 100'000);
    EXPECT_EQ(be32(header + FH_SCRAMBLE_BLOCK_END), 1536u);
    put_be32(header + FH_SCRAMBLE_BLOCK_END, 1540);
    hdd_io_write_stream_close_range(header, 100'000);
    EXPECT_EQ(be32(header + FH_SCRAMBLE_BLOCK_END), 1536u);
}

} // namespace
