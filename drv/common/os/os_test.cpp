// Tests of the operating-system layer.
#include "drv/common/os/os.h"

#include "platform/chip_regs/uic.h"
#include "tests/support/machine.h"

using sim::MILLISECOND;
using sim::spawn_task;
using testing::AllOf;
using testing::Ge;
using testing::HasSubstr;
using testing::Lt;

namespace
{

constexpr int LEVEL = 7;

void do_nothing(uint32_t) {}

class Os : public test::MachineTest
{
protected:
    /// A queue of four words.
    static os_queue_id make_queue(const char *name = "owner")
    {
        os_queue_id queue = 0;
        os_create_task(name, do_nothing, 0, 10, 0, 4, sizeof(uint32_t), &queue);
        return queue;
    }

    static uint32_t ticks_taken(const std::function<void()> &action)
    {
        const uint32_t start = tickGet();
        action();
        return tickGet() - start;
    }

    /// Runs `action` once in an interrupt routine, as soon as the processor allows.
    static void interrupt(std::function<void()> action)
    {
        static std::function<void()> routine;
        routine = std::move(action);
        os_int_install(
            LEVEL, [](uint32_t) { routine(); }, 0);
        os_int_enable(LEVEL, 0, 1);
        sysDcrSet(UIC_STATUS_SET, uic_bit(LEVEL));
    }
};

TEST_F(Os, MapsPrioritiesToTheKernelScale)
{
    run([] {
        const int key = os_enter_critical();
        for (auto [given, kernel] : {std::pair{0, 247}, {300, 0}, {-5, 0}, {254, 1}, {1, 254}}) {
            const os_task_id task = os_create_process("task", do_nothing, 0, 0, 0, given);
            EXPECT_EQ(os_get_task_priority(task), kernel) << given;
        }
        os_exit_critical(key);
    });
}

TEST_F(Os, CreatedTaskFirstRunsWhenItsCreatorBlocksAndLeavesNothingBehind)
{
    run([&] {
        const size_t heap_before = board.kernel.heap_in_use();
        bool ran = false;
        const os_task_id task = spawn_task("task", 253, [&] { ran = true; });
        os_get_task_id();
        EXPECT_FALSE(ran);
        os_task_delay(0);
        EXPECT_TRUE(ran);
        EXPECT_EQ(taskIdVerify(task), ERROR);

        const os_task_id sleeper = spawn_task("sleeper", 255, [] { os_delay(OS_WAIT_FOREVER); });
        EXPECT_EQ(os_delete_task(sleeper), 0);
        os_wakeup_task(sleeper);
        EXPECT_EQ(board.kernel.heap_in_use(), heap_before);
    });
}

TEST_F(Os, RoundsMillisecondsUpToTicks)
{
    run([] {
        const os_queue_id queue = make_queue();
        const os_sem_id semaphore = os_create_semaphore(0);
        for (auto [ms, ticks] : {std::pair{0, 0u}, {5, 1u}, {10, 2u}, {90, 10u}, {2000, 201u}}) {
            uint32_t word;
            const auto receive = [&] { EXPECT_EQ(os_receive_msg(queue, &word, 4, ms), -2); };
            const auto wait = [&] { EXPECT_EQ(os_wait_semaphore(semaphore, ms), -1); };
            EXPECT_EQ(ticks_taken(receive), ticks) << ms;
            EXPECT_EQ(ticks_taken(wait), ticks) << ms;
        }
    });
}

TEST_F(Os, TaskWithoutItsQueueWaitsInsteadOfSpinning)
{
    run([&] {
        os_queue_id queue = 1;
        board.kernel.fail_allocations(0);
        EXPECT_NE(os_create_task("task", do_nothing, 0, 10, 0, 30, 24, &queue), 0u);
        EXPECT_EQ(queue, 0u);
        EXPECT_EQ(console(), "Msg Queue Create Fail. 30, 24, 1\r\n");

        uint32_t word;
        EXPECT_EQ(ticks_taken([&] { EXPECT_EQ(os_receive_msg(0, &word, 4, 90), -2); }), 10u);
        EXPECT_EQ(ticks_taken([&] { EXPECT_EQ(os_receive_msg(0, &word, 4, 0), -2); }), 1u);

        spawn_task("forever", 255, [&] {
            os_receive_msg(0, &word, 4, OS_WAIT_FOREVER);
            ADD_FAILURE() << "no message can come";
        });
        os_delay(1000);
    });
}

TEST_F(Os, LogsRefusedSends)
{
    run([&] {
        const uint32_t message[] = {0x11, 0x22};
        EXPECT_EQ(os_send_msg(0, message, 8, 0, 0), -1);
        EXPECT_EQ(take_console(), "os_send_msg(), Qid is NULL. 0x00000011 0x00000022\r\n");

        const os_queue_id queue = make_queue();
        while (os_send_msg(queue, message, 4, 0, 0) == 0) {
        }
        EXPECT_EQ(os_get_msg_count(queue), 4);
        EXPECT_THAT(take_console(), testing::MatchesRegex("msgQSend ERROR, Qid=0x.{8}, 0x00000011 "
                                                          "0x00000000, errno=0x00000104\r\n"));
    });
}

TEST_F(Os, TellsWhyATakeFailed)
{
    run([] {
        const os_sem_id semaphore = os_create_binary_semaphore();
        EXPECT_EQ(os_sem_take(semaphore, 0), 0);
        EXPECT_EQ(os_sem_take(semaphore, 0), -4);
        EXPECT_EQ(os_sem_take(semaphore, 1), -1);
        int in_interrupt = 0;
        interrupt([&] { in_interrupt = os_sem_take(semaphore, 1); });
        EXPECT_EQ(in_interrupt, -3);
        os_delete_semaphore(semaphore);
        EXPECT_EQ(os_sem_take(semaphore, 1), -2);
    });
}

TEST_F(Os, SleepLastsAtLeastItsTimeWhereverItStartsInATick)
{
    run([&] {
        for (int ms : {0, 5, 10, 25, 1000}) {
            for (sim::Time phase : {0 * MILLISECOND, 5 * MILLISECOND, 9'900 * sim::MICROSECOND}) {
                taskDelay(1);
                board.cpu.step(phase);
                const sim::Time start = now();
                EXPECT_EQ(os_delay(ms), -1);
                const sim::Time least = std::max(ms, 11) * MILLISECOND;
                EXPECT_THAT(now() - start, AllOf(Ge(least), Lt(least + 32 * MILLISECOND))) << ms;
            }
        }
    });
}

TEST_F(Os, WakeUpReachesOnlyASleepingTask)
{
    run([] {
        std::vector<int> results;
        const os_task_id sleeper = spawn_task("sleeper", 20, [&] {
            os_task_delay(50);
            results.push_back(os_delay(100));
            results.push_back(os_delay(OS_WAIT_FOREVER));
            results.push_back(os_delay(100));
        });
        os_delay(20);
        os_wakeup_task(sleeper);
        os_delay(60'000);
        EXPECT_THAT(results, testing::ElementsAre(-1));

        // The second of these arrives before the sleeper has run; it must not end the next sleep.
        os_wakeup_task(sleeper);
        interrupt([&] { os_wakeup_task(sleeper); });
        os_delay(200);
        EXPECT_THAT(results, testing::ElementsAre(-1, 0, -1));
    });
}

TEST_F(Os, WakePendingModeKeepsAWakeUpForTheNextSleep)
{
    run([] {
        EXPECT_EQ(os_set_wakeable(1, 1), -1);
        EXPECT_EQ(os_set_wakeable(0, 1), 0);
        os_wakeup_task(os_task_self());
        EXPECT_EQ(ticks_taken([] { EXPECT_EQ(os_delay(100), 0); }), 0u);

        os_set_wakeable(0, 1);
        os_wakeup_task(os_task_self());
        os_set_wakeable(0, 0);
        EXPECT_EQ(os_delay(100), -1);
    });
}

TEST_F(Os, CriticalSectionExcludesEverythingOnlyWhileItsHolderRuns)
{
    run([] {
        std::string order;
        const int outer = os_enter_critical();
        const int inner = os_enter_critical();
        spawn_task("urgent", 255, [&] { order += "T"; });
        interrupt([&] { order += "I"; });
        os_exit_critical(inner);
        EXPECT_EQ(order, "");
        os_delay(20);
        EXPECT_EQ(order, "IT");

        spawn_task("urgent", 255, [&] { order += "t"; });
        interrupt([&] { order += "i"; });
        EXPECT_EQ(order, "IT");
        os_exit_critical(outer);
        EXPECT_EQ(order, "ITit");
    });
}

TEST_F(Os, ReportsListEveryTaskAndQueue)
{
    run([&] {
        make_queue("first");
        make_queue("last");
        os_msgq_report();
        EXPECT_THAT(take_console(), AllOf(HasSubstr("\nMessage queue name  : first\n"),
                                          HasSubstr("\nMessage queue name  : last\n")));
        for (auto report : {os_task_report, os_task_summary}) {
            report();
            EXPECT_THAT(take_console(), AllOf(HasSubstr("main"), HasSubstr("last")));
        }
        os_mem_report();
        EXPECT_THAT(take_console(),
                    testing::ContainsRegex("\nLargest available mem: [0-9]+ bytes"));
    });
}

} // namespace
