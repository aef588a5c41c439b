// The DVR's flat operations: play requests, time counters, and a play time's sector.
#include "drv/common/msg/msg.h"
#include "drv/common/util/endian.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/testing/rec_testing.h"
#include "mw/pxf/pxf.h"
#include "tests/support/machine.h"

namespace
{

using namespace test;

class DvrApiTest : public MachineTest
{
};

// The test creates the play manager's queue itself and reads it back, so it sees exactly what a
// jump request posts, first with the volume unmounted and then mounted.
TEST_F(DvrApiTest, PlayRequestsNeedTheVolume)
{
    run([&] {
        qid_dvr_play_manager =
            msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Fifo);
        file_system_mounted = 0;
        EXPECT_EQ(zel_dvr_jump_backward(30), -1);
        // Code 0 after the wait shows that the refused jump left nothing in the queue.
        EXPECT_EQ(receive(qid_dvr_play_manager, 100).code, 0u);
        file_system_mounted = 1;
        EXPECT_EQ(zel_dvr_jump_backward(30), 0);
        const manager_msg jump = receive(qid_dvr_play_manager, 100);
        EXPECT_EQ(jump.code, MSG_PMGR_SET_ACTION);
        // The first parameter carries PLAY_ACTION_JUMP, the second 30 seconds as milliseconds, and
        // the third 0 for backward.
        EXPECT_EQ(jump.p1, 144u);
        EXPECT_EQ(jump.p2, 30000u);
        EXPECT_EQ(jump.p3, 0u);
        // The mount flag is global, so it is put back for the tests that follow.
        file_system_mounted = 0;
    });
}

TEST(DvrApi, RecordedTime)
{
    // The nines are markers: they must be overwritten for slot 2 and survive the call for slot 4,
    // the first number out of range.
    uint16_t minutes = 9, seconds = 9;
    zel_dvr_set_rec_time(2, 125);
    EXPECT_EQ(zel_dvr_get_rec_time(2, &minutes, &seconds), 1);
    EXPECT_EQ(minutes, 2);
    EXPECT_EQ(seconds, 5);
    minutes = seconds = 9;
    EXPECT_EQ(zel_dvr_get_rec_time(4, &minutes, &seconds), 0);
    EXPECT_EQ(minutes, 9);
    EXPECT_EQ(seconds, 9);
}

// The played time is the play control task's position, not a copy that someone must keep up.
TEST(DvrApi, PlayedTimeIsThePlayPosition)
{
    uint32_t minutes = 9, seconds = 9;
    dvr_play_seconds = 3725;
    EXPECT_EQ(zel_dvr_get_play_time(&minutes, &seconds), 0);
    EXPECT_EQ(minutes, 62u);
    EXPECT_EQ(seconds, 5u);
    // The position is a global shared with other tests, so it goes back to 0.
    dvr_play_seconds = 0;
}

// One row holds the header fields, the requested time and speed, and the sector expected from
// them.
struct SectorCase {
    const char *name;
    uint8_t video;
    uint32_t ms, duration, rate, size;
    uint8_t speed;
    uint32_t sector;
};

TEST(DvrApi, TimeToSectorAndTrickMargin)
{
    // 530,000 / 26,500 is 20 blocks, or 1300 sectors. Speed 33 gives 9 blocks after truncation,
    // and speed 1 falls to the default divisor with 8.
    EXPECT_EQ(dvr_trick_margin(530'000, 34), 1300u);
    EXPECT_EQ(dvr_trick_margin(530'000, 33), 585u);
    EXPECT_EQ(dvr_trick_margin(530'000, 1), 520u);
    // Past the duration, 70 s becomes 57 s, sector 57,000, and rounds down to 56,940. Past the
    // end, 50 s maps to sector 51,757 of a 40,000-sector file; 40,000 less 1300 is 38,700, rounded
    // down to 38,675. In the last row the margin of 1300 exceeds the 1000 sectors, so the result
    // is 0.
    const SectorCase cases[] = {
        // 10 s at 512,000 B/s: 10,000 sectors, down to a block.
        {"tv", 1, 10'000, 60'000, 512'000, 100'000, 1, 9945},
        {"radio starts 2 s early", 0, 10'000, 60'000, 512'000, 100'000, 1, 7995},
        {"radio at least 2 s", 0, 1'000, 60'000, 512'000, 100'000, 1, 1950},
        {"past the duration", 1, 70'000, 60'000, 512'000, 100'000, 1, 56940},
        {"past the end: less the margin", 1, 50'000, 60'000, 530'000, 40'000, 34, 38675},
        {"margin beyond the size", 1, 50'000, 60'000, 530'000, 1'000, 34, 0},
    };
    for (const SectorCase &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t header[2560] = {};
        header[FH_VIDEO_FLAG] = c.video;
        // The header numbers are stored big-endian because dvr_time_to_sector() reads them with
        // be32().
        put_be32(header + FH_DURATION_MS, c.duration);
        put_be32(header + FH_BYTE_RATE, c.rate);
        put_be32(header + FH_FILE_SIZE, c.size);
        EXPECT_EQ(dvr_time_to_sector(header, c.ms, c.speed), c.sector);
    }
}

} // namespace
