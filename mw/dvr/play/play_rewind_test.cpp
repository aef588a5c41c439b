// Rewind and slow reverse on the board: the steps that play_ctrl takes for the rewind task (size by
// speed, 60 blocks after each step's first), moved on by the step's first picture or by the 2000 ms
// timer, slow reverse's pauses, a speed change, the end at the file's start, and steps by hand
// from "PLAY>".
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "drv/common/util/endian.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/play/testing/play_testing.h"
#include "mw/dvr/rec/rec_block.h"
#include "mw/dvr/testing/rec_testing.h"
#include "mw/pxf/pxf.h"
#include "platform/kernel/kernel.h"

namespace
{

using namespace test;
using testing::HasSubstr;

/// A backward trick at 400,000 B/s: its set action, the blocks of one step and the pause after
/// each step's end.
struct rewind_row {
    uint8_t action;
    uint32_t blocks;
    uint32_t pause_ms;
};

/// One step that play_ctrl took: when, and the block it stepped back to.
struct step_seen {
    sim::Time at;
    uint32_t block;
};

/// A TV recording of 360 blocks at 400,000 B/s, played from block 120.
class Rewind : public PlayRig
{
protected:
    Rewind()
    {
        GROUPS = 60;
        tv = true;
        resume_sector = 120 * REC_BLOCK_SECTORS;
    }

    /// Gives the set action and waits for its status.
    void set_action(uint8_t action)
    {
        send(MSG_PMGR_SET_ACTION, action);
        for (int i = 0; i < 500 && c.status != action; ++i)
            machine->sleep(10 * sim::MILLISECOND);
        ASSERT_EQ(c.status, action);
    }

    /// Notes, every tick, each step that play_ctrl takes, for `limit` or until `done`.
    void watch(
        sim::Time limit, const std::function<bool()> &done = [] { return false; })
    {
        for (const sim::Time end = machine->now() + limit; machine->now() < end && !done();) {
            machine->sleep(10 * sim::MILLISECOND);
            const uint32_t block = rew_position / REC_BLOCK_SECTORS;
            if (rew_position != 0 && (steps.empty() || steps.back().block != block))
                steps.push_back({machine->now(), block});
        }
    }

    void watch_steps(size_t count, sim::Time limit = 60 * sim::SECOND)
    {
        watch(limit, [&] { return steps.size() >= count; });
    }

    /// The numbered packets that reached the video path, as runs of forward reading: the block
    /// where each run begins and the block where it ends.
    std::vector<std::pair<uint32_t, uint32_t>> runs() const
    {
        std::vector<std::pair<uint32_t, uint32_t>> runs;
        for (size_t at = 0; at + 188 <= video.bytes.size(); at += 188) {
            const uint32_t number = be32(&video.bytes[at + 4]);
            const uint32_t block = block_of_packet(number);
            if (at == 0 || number < be32(&video.bytes[at - 188 + 4]))
                runs.push_back({block, block});
            runs.back().second = block;
        }
        return runs;
    }

    std::vector<step_seen> steps;
};

class PlayRewind : public Rewind, public testing::WithParamInterface<rewind_row>
{
};

// Rewind steps of 455, 975, 1300 and 1885 sectors (7, 15, 20, 29 blocks) one after the other;
// slow reverse steps of 390 (6 blocks), each followed by a pause of 800-3450 ms.
INSTANTIATE_TEST_SUITE_P(EverySpeed, PlayRewind,
                         testing::Values(rewind_row{PLAY_FAMILY_REW + 1, 7, 0},
                                         rewind_row{PLAY_FAMILY_REW + 2, 15, 0},
                                         rewind_row{PLAY_FAMILY_REW + 3, 20, 0},
                                         rewind_row{PLAY_FAMILY_REW + 4, 29, 0},
                                         rewind_row{PLAY_FAMILY_SLOW_REVERSE + 1, 6, 800},
                                         rewind_row{PLAY_FAMILY_SLOW_REVERSE + 2, 6, 1650},
                                         rewind_row{PLAY_FAMILY_SLOW_REVERSE + 3, 6, 2550},
                                         rewind_row{PLAY_FAMILY_SLOW_REVERSE + 4, 6, 3450}));

TEST_P(PlayRewind, StepsBackByItsMarginEvery2000MsAndPlaysFromTheStartAtTheEnd)
{
    // Numbered packets: no pictures, each step ends after 2000 ms.
    const rewind_row r = GetParam();
    play_run([&] {
        send(MSG_PMGR_START_PLAY, 0, 1);
        set_action(r.action);
        const uint32_t began = c.file->cur_sector / REC_BLOCK_SECTORS;
        watch(300 * sim::SECOND, [&] { return c.status == PLAY_STATUS_PLAY; });
        ASSERT_EQ(c.status, PLAY_STATUS_PLAY) << "normal play once the start is reached";
        for (int i = 0; i < 50 && c.rewind_running; ++i)
            machine->sleep(100 * sim::MILLISECOND);
        EXPECT_EQ(c.rewind_running, 0) << "the task ends at its next step";

        // Runs of packets: normal play, one per step, then normal play from block 0.
        const auto fed = runs();
        ASSERT_GE(fed.size(), 6u);
        ASSERT_EQ(fed.size(), steps.size() + 2);
        EXPECT_EQ(steps[0].block, began - r.blocks) << "one step before where the rewind began";
        for (size_t k = 0; k < steps.size(); ++k) {
            const auto [first, last] = fed[k + 1];
            EXPECT_EQ(first, steps[k].block) << k;
            EXPECT_EQ(last, first + 60) << k << ": the step's block and 60 more";
            if (k == 0)
                continue;
            EXPECT_EQ(steps[k - 1].block - steps[k].block, r.blocks) << k;
            // The timer, slow reverse's pause, then the next step's flush.
            const sim::Time between = steps[k].at - steps[k - 1].at;
            EXPECT_GE(between, (2000 + r.pause_ms) * sim::MILLISECOND) << k;
            EXPECT_LE(between, (2000 + r.pause_ms + 200) * sim::MILLISECOND) << k;
        }
        EXPECT_LE(steps.back().block, r.blocks);
        EXPECT_EQ(fed.back().first, 0u);
        const std::string out = machine->console();
        EXPECT_EQ(out.find("Rewind End\n"), out.rfind("Rewind End\n"));
        EXPECT_NE(out.find("Rewind End\n"), std::string::npos);
    });
}

TEST_P(PlayRewind, WithPicturesEachStepEndsAtItsFirstPictureAndThenPauses)
{
    // Real pictures: each step ends at its first picture (long before the 2000 ms), then slow
    // reverse pauses.
    const rewind_row r = GetParam();
    source = video_packets(GROUPS * REC_GROUP_PACKETS);
    TeeSink decoder(machine->board.video);
    machine->board.xp.connect(sim::Xp::Decoder::Video, decoder);
    play_run([&] {
        send(MSG_PMGR_START_PLAY, 0, 1);
        machine->sleep(2 * sim::SECOND);
        set_action(r.action);
        const uint32_t began = c.file->cur_sector / REC_BLOCK_SECTORS;
        watch_steps(4);
        ASSERT_EQ(steps.size(), 4u);
        EXPECT_EQ(steps[0].block, began - r.blocks) << "one step before where the rewind began";
        for (size_t k = 1; k < steps.size(); ++k) {
            EXPECT_EQ(steps[k - 1].block - steps[k].block, r.blocks) << k;
            // The step's first picture about 100 ms after its read, the pause, the flush.
            const sim::Time between = steps[k].at - steps[k - 1].at;
            EXPECT_GE(between, r.pause_ms * sim::MILLISECOND) << k;
            EXPECT_LE(between, (r.pause_ms + 250) * sim::MILLISECOND) << k;
        }
    });
}

TEST_F(Rewind, ASpeedChangeKeepsTheTaskAndTakesTheNewStepSize)
{
    auto tasks = [] {
        std::vector<TaskId> ids(64);
        ids.resize(size_t(taskIdListGet(ids.data(), int(ids.size()))));
        return ids;
    };
    play_run([&] {
        send(MSG_PMGR_START_PLAY, 0, 1);
        set_action(PLAY_FAMILY_REW + 1);
        watch_steps(2);
        const std::vector<TaskId> running = tasks();
        const os_sem_id semaphore = c.rewind_sem;
        ASSERT_NE(semaphore, 0u);
        set_action(PLAY_FAMILY_REW + 3);
        watch_steps(4);
        set_action(PLAY_FAMILY_SLOW_REVERSE + 2);
        watch_steps(6, 20 * sim::SECOND);
        ASSERT_EQ(steps.size(), 6u);
        EXPECT_EQ(tasks(), running) << "no task made or ended";
        EXPECT_EQ(c.rewind_sem, semaphore);
        EXPECT_EQ(c.rewind_running, 1);
        const uint32_t sizes[] = {7, 20, 20, 6, 6};
        for (size_t k = 1; k < steps.size(); ++k)
            EXPECT_EQ(steps[k - 1].block - steps[k].block, sizes[k - 1]) << k;
        EXPECT_GE(steps[5].at - steps[4].at, (2000 + 1650) * sim::MILLISECOND)
            << "the pause of slow reverse 2";
    });
}

TEST_F(Rewind, WithStepControlARewindWaitsForNextAndTakesThatManySteps)
{
    auto shell = [&](const std::string &line) {
        machine->take_console();
        machine->type(line + "\rexit\r");
        play_step_shell();
        return machine->take_console();
    };
    play_run([&] {
        EXPECT_THAT(shell("rewstep"), HasSubstr("rewind step control on\n"));
        send(MSG_PMGR_START_PLAY, 0, 1);
        set_action(PLAY_FAMILY_REW + 1);
        const uint32_t sector = c.file->cur_sector;
        watch(6 * sim::SECOND);
        EXPECT_TRUE(steps.empty()) << "the rewind waits for its steps";
        EXPECT_EQ(c.file->cur_sector, sector) << "and nothing is read";

        EXPECT_THAT(shell("next 2"), HasSubstr("rew go 2 step\n"));
        watch(10 * sim::SECOND);
        ASSERT_EQ(steps.size(), 2u) << "two steps";
        EXPECT_EQ(steps[0].block, sector / REC_BLOCK_SECTORS - 7) << "from where it began";
        EXPECT_EQ(steps[1].block, steps[0].block - 7);
        EXPECT_EQ(rew_step_count, 0);
        const uint32_t after_two = c.file->cur_sector;
        EXPECT_EQ(after_two, (steps[1].block + 61) * REC_BLOCK_SECTORS)
            << "the second step's block and 60 more";
        watch(5 * sim::SECOND);
        EXPECT_EQ(steps.size(), 2u);
        EXPECT_EQ(c.file->cur_sector, after_two) << "then the rewind waits again";

        EXPECT_THAT(shell("next 1"), HasSubstr("rew go 1 step\n"));
        watch(5 * sim::SECOND);
        EXPECT_EQ(steps.size(), 3u);

        // Play while the rewind waits for its next step: the task ends, play goes on forward.
        machine->take_console();
        set_action(PLAY_STATUS_PLAY);
        for (int i = 0; i < 30 && c.rewind_running; ++i)
            machine->sleep(100 * sim::MILLISECOND);
        EXPECT_EQ(c.rewind_running, 0);
        EXPECT_THAT(machine->console(), testing::Not(HasSubstr("Warning stuck")));
        const uint32_t playing = c.file->cur_sector;
        machine->sleep(2 * sim::SECOND);
        EXPECT_GT(c.file->cur_sector, playing);
        EXPECT_THAT(shell("rewstep"), HasSubstr("rewind step control off\n"));
    });
}

TEST_F(Rewind, AStepBeyondTheStartPlaysFromTheStartAtOnce)
{
    // From about block 10, a rewind 4 step (29 blocks) would pass the start.
    resume_sector = 5 * REC_BLOCK_SECTORS;
    play_run([&] {
        send(MSG_PMGR_START_PLAY, 0, 1);
        set_action(PLAY_FAMILY_REW + 4);
        ASSERT_LT(c.file->cur_sector, 29 * REC_BLOCK_SECTORS);
        for (int i = 0; i < 50 && (c.status != PLAY_STATUS_PLAY || c.rewind_running); ++i)
            machine->sleep(100 * sim::MILLISECOND);
        EXPECT_EQ(c.status, PLAY_STATUS_PLAY);
        EXPECT_EQ(c.rewind_running, 0);
        const auto fed = runs();
        ASSERT_EQ(fed.size(), 2u) << "no step, normal play from the start";
        EXPECT_EQ(fed[1].first, 0u);
        const std::string out = machine->console();
        EXPECT_NE(out.find("Rewind End\n"), std::string::npos);
        EXPECT_EQ(out.find("Rewind End\n"), out.rfind("Rewind End\n"));
    });
}

template <int N>
void unused_video_event(uint32_t)
{
}

TEST_F(Rewind, ARewindTaskWithoutItsVideoCallbackEndsAtOnceAndPlayClearsTheRewind)
{
    play_run([&] {
        send(MSG_PMGR_START_PLAY, 0, 1);
        machine->sleep(200 * sim::MILLISECOND);
        // Fill the video driver's event table.
        const mpeg_v_notify_fn fillers[] = {
            unused_video_event<0>,  unused_video_event<1>,  unused_video_event<2>,
            unused_video_event<3>,  unused_video_event<4>,  unused_video_event<5>,
            unused_video_event<6>,  unused_video_event<7>,  unused_video_event<8>,
            unused_video_event<9>,  unused_video_event<10>, unused_video_event<11>,
            unused_video_event<12>, unused_video_event<13>, unused_video_event<14>,
            unused_video_event<15>};
        size_t added = 0;
        while (added < std::size(fillers) && mpeg_v_add_notify(fillers[added], 0x400) == 0)
            ++added;
        ASSERT_LT(added, std::size(fillers)) << "the table is full";
        machine->take_console();
        set_action(PLAY_FAMILY_REW + 1);
        const uint32_t sector = c.file->cur_sector;
        machine->sleep(3 * sim::SECOND);
        EXPECT_THAT(machine->console(), HasSubstr("mpeg_v_add_notify: dvr_rew_notify failed\n"));
        EXPECT_EQ(c.rewind_running, 0);
        EXPECT_EQ(c.rewind_sem, 0u);
        EXPECT_EQ(c.status, PLAY_FAMILY_REW + 1) << "the engine stays in rewind";
        EXPECT_EQ(c.file->cur_sector, sector) << "without moving";

        for (size_t k = 0; k < added; ++k)
            mpeg_v_del_notify(fillers[k], 0x400);
        set_action(PLAY_STATUS_PLAY);
        machine->sleep(500 * sim::MILLISECOND);
        EXPECT_GT(c.file->cur_sector, sector) << "play goes on";
    });
}

} // namespace
