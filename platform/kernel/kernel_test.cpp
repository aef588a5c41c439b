// Tests of the simulated kernel: scheduling, waiting, interrupts, the console device.
#include "platform/kernel/kernel.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/chip_regs/uic.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "tests/support/scratch.h"

using sim::MILLISECOND;

namespace
{

// The interrupt level these tests use. The same number picks the status bit that `pulse` sets and
// the vector that connect() fills, and it appears in the text expected by
// DisablesALevelThatHasNoRoutine, so all of them change together.
constexpr int LEVEL = 7;

/// Starts a task at a kernel priority. The test body itself runs at 1 unless it says otherwise.
TaskId spawn(int priority, std::function<void()> body)
{
    // The simulator's scale runs the other way: a larger number is more urgent there, a smaller
    // one at the kernel. Priority 0 becomes 255 and 20 becomes 235. A task spawned at 0 therefore
    // runs at once, ahead of the test body at 1, while one at 20 has to wait until the body
    // blocks.
    return sim::spawn_task("task", 255 - priority, std::move(body));
}

// Keeps the processor for the given number of ticks without ever waiting in the kernel, so other
// tasks get in only by preempting the caller. A taskDelay() here would give the processor away and
// hide what the callers test.
void busy_ticks(uint32_t ticks)
{
    const uint32_t end = tickGet() + ticks;
    while (tickGet() < end) {
    }
}

class SimKernel : public test::MachineTest
{
protected:
    // Installs `routine` for LEVEL. The kernel takes a plain function and one 32-bit parameter, so
    // a lambda without captures is connected and the fixture's address carries the state. The
    // routine is stored and connected before the level is enabled, because serve_level() disables
    // a level that it finds without a routine.
    void connect(std::function<void()> routine)
    {
        routine_ = std::move(routine);
        const auto call = [](uint32_t self) { pointer_to<SimKernel>(self)->routine_(); };
        intConnect(LEVEL, call, address_of(this));
        intEnable(LEVEL);
    }

    // Raises the interrupt by setting the level's status bit when its time comes. serve_level()
    // clears that bit before it calls the routine, so one scheduling gives one interrupt.
    sim::Event pulse{board.clock, [this] { board.bus.dcr_write(UIC_STATUS_SET, uic_bit(LEVEL)); }};
    // What the tasks and routines did, in the order they did it; most tests compare it with one
    // expected string at the end.
    std::string order;

private:
    std::function<void()> routine_;
};

// Nothing runs before the body's delay, since the body is more urgent than all three tasks. Then
// "u" runs and sleeps, "a" starts and spins, and at the next tick "U" preempts it. The spinning
// task goes on with "A" before "b" gets its first turn; were a preempted task put behind its
// equals, the result would be "uaUbA".
TEST_F(SimKernel, RunsByPriorityAndAPreemptedTaskKeepsItsTurn)
{
    run([&] {
        spawn(20, [&] {
            order += "a";
            busy_ticks(3);
            order += "A";
        });
        spawn(20, [&] { order += "b"; });
        spawn(10, [&] {
            order += "u";
            taskDelay(1);
            order += "U";
        });
        taskDelay(10);
        EXPECT_EQ(order, "uaUAb");
    });
}

// The waiter of priority 3 always arrives before that of priority 2. The Fifo round therefore
// gives "32" and the Priority round "23", which together make "3223".
TEST_F(SimKernel, ServesWaitersInTheSemaphoresOrder)
{
    run([&] {
        for (WaitOrder wait_order : {WaitOrder::Fifo, WaitOrder::Priority}) {
            const SemId semaphore = semCCreate(wait_order, 0);
            for (int priority : {3, 2}) {
                spawn(priority, [&, priority] {
                    semTake(semaphore, WAIT_FOREVER);
                    order += std::to_string(priority);
                });
                // Lets the new task run as far as its semTake(), so that the order of arrival is
                // the order of spawning.
                taskDelay(1);
            }
            for (int i = 0; i < 2; ++i) {
                semGive(semaphore);
                // The body is more urgent than the waiter, which has not run yet at this point.
                // The take must fail all the same: a give with a waiter present hands the token
                // over directly and leaves none to snatch.
                EXPECT_EQ(semTake(semaphore, NO_WAIT), ERROR) << "the token is the waiter's";
                taskDelay(1);
            }
        }
        EXPECT_EQ(order, "3223");
    });
}

TEST_F(SimKernel, ServesWaitersOfOnePriorityFirstComeFirstServed)
{
    run([&] {
        const SemId semaphore = semCCreate(WaitOrder::Priority, 0);
        int arrival = 0;
        for (int priority : {20, 10, 20, 30, 10, 20}) {
            // `mine` is a copy of the arrival number taken at the spawn; a reference would show
            // every task the final value, 6.
            spawn(priority, [&, priority, mine = arrival++] {
                semTake(semaphore, WAIT_FOREVER);
                order += std::to_string(priority) + "/" + std::to_string(mine) + " ";
            });
            taskDelay(1);
        }
        // All six gives come before any waiter runs, because the body stays more urgent than they
        // are. The expected string thus needs equals to keep their order twice, in the semaphore's
        // queue and again among the ready tasks: arrivals 0, 2 and 5 of priority 20 come out in
        // that order.
        for (int i = 0; i < 6; ++i)
            semGive(semaphore);
        taskDelay(1);
        EXPECT_EQ(order, "10/1 10/4 20/0 20/2 20/5 30/3 ");
    });
}

TEST_F(SimKernel, TimeOutsEndByTickAndInTheOrderOfTheirWaitsWhereTheyTie)
{
    struct Wait {
        char name;
        int ticks;
        bool given; ///< the wait ends early, by a give in the first tick
    };
    // Every wait starts in the same tick, in this order.
    const Wait waits[] = {{'a', 3, false}, {'b', 1, false}, {'c', 3, false}, {'d', 2, false},
                          {'e', 3, true},  {'f', 1, false}, {'g', 2, false}, {'h', 2, true}};
    run([&] {
        const uint32_t start = tickGet();
        std::vector<SemId> given;
        for (const Wait &wait : waits) {
            const SemId semaphore = semBCreate(WaitOrder::Fifo, false);
            if (wait.given)
                given.push_back(semaphore);
            // The semaphore is copied because it is local to one turn of the loop and the task
            // starts later. `wait` names an element of the array, which outlives the tasks.
            spawn(20, [&, semaphore] {
                const bool taken = semTake(semaphore, wait.ticks) == OK;
                order += wait.name + std::to_string(tickGet() - start) + (taken ? "! " : " ");
            });
        }
        // The body enters its one-tick delay before the others start to wait, so in tick 1 it is
        // woken along with "b" and "f" and, being more urgent, runs first. Its gives then put "e"
        // and "h" behind those two in the ready queue, hence "b1 f1 e1! h1!". The given waits must
        // not time out later: "h" would otherwise show up again in tick 2.
        taskDelay(1); // the tasks wait in their order
        for (const SemId semaphore : given)
            semGive(semaphore);
        // Outlasts the longest wait, which ends 3 ticks after the start, so that every task has
        // written its entry.
        taskDelay(4);
        EXPECT_EQ(order, "b1 f1 e1! h1! d2 g2 a3 c3 ");
    });
}

TEST_F(SimKernel, BinarySemaphoreHoldsOneToken)
{
    run([] {
        const SemId semaphore = semBCreate(WaitOrder::Priority, true);
        // The semaphore is created full, so this give must not add a second token: one take
        // succeeds and the next one fails.
        semGive(semaphore);
        EXPECT_EQ(semTake(semaphore, NO_WAIT), OK);
        EXPECT_EQ(semTake(semaphore, NO_WAIT), ERROR);
    });
}

TEST_F(SimKernel, QueueKeepsOrderWithUrgentAndBlockedSenders)
{
    run([&] {
        // Room for two messages of at most 2 bytes each, so the 3-byte "abc" is refused for its
        // length although the queue is empty.
        const MsgQId queue = msgQCreate(2, 2, WaitOrder::Priority);
        EXPECT_EQ(msgQSend(queue, "abc", 3, NO_WAIT, false), ERROR);
        msgQSend(queue, "b!", 2, NO_WAIT, false);
        msgQSend(queue, "a", 1, NO_WAIT, true);
        // "a" went in front of "b!" as urgent and the queue is now full. Nobody receives during
        // the 2 ticks, so this send ends by time-out and "x" must not turn up later.
        EXPECT_EQ(msgQSend(queue, "x", 1, 2, false), ERROR);
        EXPECT_EQ(errnoGet(), KERR_TIMEOUT);
        // At priority 0 the sender runs at once and blocks on the full queue before spawn()
        // returns. Its message has to enter when the first receive makes room, behind "b!".
        spawn(0, [&] { EXPECT_EQ(msgQSend(queue, "c", 1, WAIT_FOREVER, false), OK); });

        // The buffer holds one byte, so "b!" arrives as "b" with length 1 and its second byte is
        // dropped. The loop ends when the empty queue returns ERROR.
        for (char c; msgQReceive(queue, &c, 1, NO_WAIT) == 1;)
            order += c;
        EXPECT_EQ(order, "abc");
    });
}

TEST_F(SimKernel, QueueKeepsEachMessagesBytesAndOrderAsItFillsAndEmptiesOverAndOver)
{
    run([&] {
        const MsgQId queue = msgQCreate(3, 4, WaitOrder::Fifo);
        const auto receive = [&] {
            char text[8] = {};
            const int length = msgQReceive(queue, text, sizeof text, NO_WAIT);
            // An empty message has length 0 and adds just "|", which keeps it distinct from the
            // ERROR of an empty queue.
            order += (length == ERROR ? "ERROR" : std::string(text, length)) + "|";
        };
        // Sends and receives that go round the queue's room several times, at both ends.
        const struct {
            const char *message; ///< null: a receive
            bool urgent;
        } steps[] = {
            {"a", false},     {"bb", false},    {nullptr, false}, {"ccc", false},
            {"dddd", false},  {nullptr, false}, {"e", true},      {nullptr, false},
            {"ff", true},     {nullptr, false}, {"", false},      {nullptr, false},
            {nullptr, false}, {nullptr, false}, {nullptr, false},
        };
        // The queue holds three messages of up to 4 bytes. After "a" is received, "ccc" and "dddd"
        // fill it behind "bb". "e" and "ff" are urgent and each is received before the waiting
        // "ccc". The empty message comes out last, and the eighth receive finds nothing.
        for (const auto &step : steps) {
            if (!step.message) {
                receive();
                continue;
            }
            EXPECT_EQ(
                msgQSend(queue, step.message, std::strlen(step.message), NO_WAIT, step.urgent), OK)
                << step.message;
        }
        EXPECT_EQ(order, "a|bb|e|ff|ccc|dddd||ERROR|");
        EXPECT_EQ(msgQNumMsgs(queue), 0);
    });
}

TEST_F(SimKernel, DeletionEndsWaitsAndInvalidatesHandles)
{
    run([&] {
        const MsgQId queue = msgQCreate(1, 1, WaitOrder::Fifo);
        const auto receive = [&] {
            char c;
            EXPECT_EQ(msgQReceive(queue, &c, 1, 100), ERROR);
            order += errnoGet() == KERR_DELETED ? "deleted" : "?";
        };
        // Both receivers have priority 0, so each is already waiting in the queue when its spawn()
        // returns.
        const TaskId victim = spawn(0, receive);
        spawn(0, receive);
        // The victim's stack is unwound inside its wait, so its msgQReceive() never returns and it
        // writes nothing. That is why "deleted" is expected once, from the second receiver. The
        // handle of a deleted task is refused from then on.
        EXPECT_EQ(taskDelete(victim), OK);
        EXPECT_EQ(taskDelete(victim), ERROR);
        EXPECT_EQ(msgQDelete(queue), OK);
        EXPECT_EQ(msgQNumMsgs(queue), ERROR);
        // Longer than the receivers' 100-tick time-out: a wait that deletion had left behind would
        // end in this time and add a "?".
        taskDelay(200);
        EXPECT_EQ(order, "deleted");
    });
}

TEST_F(SimKernel, TaskVariablesAreSwappedAtEachSwitch)
{
    run([] {
        static void *variable;
        int mine, theirs;
        taskVarAdd(0, &variable);
        variable = &mine;
        // The task runs at once. The switch to it swaps the body's value out, so it sees null and
        // not &mine. Its delay then leaves it suspended but alive, with its own value saved, for
        // the checks that follow.
        const TaskId other = spawn(0, [&] {
            EXPECT_EQ(variable, nullptr);
            taskVarAdd(0, &variable);
            variable = &theirs;
            taskDelay(1);
        });
        EXPECT_EQ(variable, &mine);
        // The other task is suspended, so its value is not in `variable` itself but in the copy
        // that the switch saved for it.
        EXPECT_EQ(taskVarGet(other, &variable), &theirs);
    });
}

TEST_F(SimKernel, InterruptWakesAnIdleProcessorAndPreemptsABusyTask)
{
    run([&] {
        const SemId signal = semBCreate(WaitOrder::Fifo, false);
        connect([&] {
            EXPECT_TRUE(intContext());
            // An interrupt routine has no task of its own to suspend, so a call that would wait
            // must fail; semGive() does not wait and is allowed.
            EXPECT_EQ(taskDelay(1), ERROR);
            semGive(signal);
        });
        // In the first round no task is ready and idle() runs the clock up to the pulse; in the
        // second a spinning task has to be preempted.
        for (bool busy : {false, true}) {
            if (busy)
                spawn(100, [] { busy_ticks(100); });
            const sim::Time due = now() + 3 * MILLISECOND;
            pulse.schedule_at(due);
            EXPECT_EQ(semTake(signal, WAIT_FOREVER), OK);
            EXPECT_FALSE(intContext());
            // A tick lasts 10 ms, so a bound of 20 microseconds shows that the interrupt itself
            // brought the switch, not the next tick.
            EXPECT_LT(now() - due, 20 * sim::MICROSECOND);
        }
    });
}

TEST_F(SimKernel, MachineStateHoldsBackInterruptsAndTicksWithoutLosingThem)
{
    run([&] {
        connect([&] { order += "I"; });
        const uint32_t before = tickGet();
        const uint32_t state = sysMsrGet();
        // Clears the interrupt-enable bit with all the others. The pulse then stays pending in the
        // interrupt controller, and ticks that fall due are only counted by the scheduler.
        sysMsrSet(0);
        pulse.schedule_in(0);
        board.cpu.step(50 * MILLISECOND);
        EXPECT_EQ(order, "");
        EXPECT_EQ(tickGet(), before);
        // Restoring the state serves everything held back before the call returns: the one
        // interrupt, and 50 ms / 10 ms = 5 ticks.
        sysMsrSet(state);
        EXPECT_EQ(order, "I");
        EXPECT_EQ(tickGet(), before + 5);
    });
}

TEST_F(SimKernel, DisablesALevelThatHasNoRoutine)
{
    run([&] {
        // The line is raised and never lowered, and no routine was connected. serve_level() has to
        // clear the enable bit, or the level could ask for service without end.
        board.uic.line(LEVEL).set(true);
        intEnable(LEVEL);
        EXPECT_EQ(console(), "[hardware] interrupt 7 has no routine and is now disabled\n");
    });
}

TEST_F(SimKernel, LogFromAnInterruptIsPrintedAfterItAndLossesAreCounted)
{
    run([&] {
        connect([&] {
            // The log holds 50 messages until its task can print them. Of these 52 the last two
            // are dropped and counted, and the console stays empty as long as the routine runs.
            for (int i = 0; i < 52; ++i)
                logMsg(".");
            EXPECT_EQ(console(), "");
        });
        pulse.schedule_in(0);
        taskDelay(1);
        EXPECT_EQ(console(), std::string(50, '.') + "logTask: 2 log messages lost.\n");
    });
}

TEST_F(SimKernel, LineInputEchoesEditsAndKeepsWhatIsTypedAhead)
{
    run([&] {
        char line[5];
        // The literal is split because "\x7fb" would be read as one longer hex escape. The first
        // backspace has nothing to erase and echoes nothing; the delete character removes the "x"
        // and echoes as "\b \b". "\r\n" ends one line only, whereas the closing "\n\r" ends two,
        // the second of them empty.
        type("\bax\x7f"
             "b\r\ntoo long\n\r");
        taskDelay(10);
        EXPECT_STREQ(kernel::gets(line, sizeof line), "ab");
        // The later lines have already been typed but are not echoed yet: echo goes with the
        // reading of a line.
        EXPECT_EQ(console(), "ax\b \bb\n");
        // Five bytes hold four characters and the terminator. The rest of the long line is
        // dropped, not kept for the next call, which gets the empty line.
        EXPECT_STREQ(kernel::gets(line, sizeof line), "too ");
        EXPECT_STREQ(kernel::gets(line, sizeof line), "");
    });
}

// Another task's output while a task waits at its prompt goes below the prompt, never after it on
// the same line; the prompt and what was typed come back with the next key's echo.
TEST_F(SimKernel, OutputOfOtherTasksNeverRunsOnAfterThePrompt)
{
    run([&] {
        const auto other = [](uint32_t self, uint32_t) {
            SimKernel &test = *pointer_to<SimKernel>(self);
            test.type("a");
            taskDelay(2);
            kernel::printf("TUNER_MGR : CODE(0x00010001)\n");
            kernel::printf("half a line, ");
            kernel::printf("its end\n");
            test.type("b\r");
        };
        char line[16];
        kernel::printf("dvr>");
        // At priority 50 the other task runs only once the body waits in gets(), so its output
        // meets an open prompt.
        taskSpawn("other", 50, 0, other, address_of(this), 0);
        EXPECT_STREQ(kernel::gets(line, sizeof line), "ab");
        // The first foreign output breaks the line after "dvr>a". The two halves of the next line
        // stay joined, since no prompt lies between them. The key "b" brings back the prompt with
        // the "a" typed before it.
        EXPECT_EQ(take_console(),
                  "dvr>a\nTUNER_MGR : CODE(0x00010001)\nhalf a line, its end\ndvr>ab\n");
        // With nothing from others the line is as it always was.
        kernel::printf(">");
        type("c\r");
        EXPECT_STREQ(kernel::gets(line, sizeof line), "c");
        EXPECT_EQ(take_console(), ">c\n");
    });
}

TEST_F(SimKernel, HeapRefusesWhatDoesNotFit)
{
    run([] {
        const int largest = memFindMax();
        EXPECT_EQ(kernel::malloc(largest + 1), nullptr);
        // The product is 0x100010000, which cut to 32 bits is 0x10000, a size that would fit. The
        // call must notice the overflow and not hand out a block that is far too small.
        EXPECT_EQ(kernel::calloc(0x10000, 0x10001), nullptr);
        void *block = kernel::malloc(1000);
        // The heap accounts for exactly the bytes asked for, with no header and no rounding up:
        // 1000 is not a multiple of the 16-byte alignment.
        EXPECT_EQ(memFindMax(), largest - 1000);
        kernel::free(block);
        EXPECT_EQ(memFindMax(), largest);
    });
}

TEST_F(SimKernel, ObjectsTakeTheirFixedShareOfTheHeapUntilDeleted)
{
    // The firmware's memory report shows these figures: they depend on nothing of the host's.
    const struct {
        const char *object;
        std::function<uint32_t()> create;
        std::function<void(uint32_t)> remove;
        // The expected drop in memFindMax(). A semaphore costs a flat 24 bytes, a queue its
        // messages times their size (3 * 8 = 24, 10 * 0 = 0), and a task the stack asked for,
        // without the extra stack added for host code.
        int bytes;
    } cases[] = {
        {"binary semaphore", [] { return semBCreate(WaitOrder::Fifo, true); }, semDelete, 24},
        {"counting semaphore", [] { return semCCreate(WaitOrder::Priority, 3); }, semDelete, 24},
        {"queue", [] { return msgQCreate(3, 8, WaitOrder::Fifo); }, msgQDelete, 24},
        {"queue of empty messages", [] { return msgQCreate(10, 0, WaitOrder::Fifo); }, msgQDelete,
         0},
        {"task",
         [] {
             return taskSpawn(
                 "t", 200, 4096, [](uint32_t, uint32_t) {}, 0, 0);
         },
         [](uint32_t) { taskDelay(1); }, 4096},
    };
    run([&] {
        for (const auto &c : cases) {
            const int before = memFindMax();
            const uint32_t id = c.create();
            EXPECT_EQ(before - memFindMax(), c.bytes) << c.object;
            c.remove(id);
            EXPECT_EQ(memFindMax(), before) << c.object;
        }
    });
}

TEST_F(SimKernel, DevicesReachTheChipMemoryAndLiveHeapBlocksOnly)
{
    run([&] {
        auto *first = static_cast<uint8_t *>(kernel::malloc(1000));
        auto *second = static_cast<uint8_t *>(kernel::malloc(64));
        const uint32_t a = address_of(first), b = address_of(second);
        const struct {
            uint32_t address, size;
            bool reached;
        } cases[] = {
            {0x80000000, 1, true},  {0xA0000000, 0x1000000, true},
            {0x80FFFFFF, 1, true},  {0xA0FFFFFF, 2, false},
            {0x81000000, 1, false}, {0xA1000000, 1, false},
            {0x7FFFFFFF, 2, false}, {0xC0000000, 1, false},
            {0x00000000, 1, false}, {a, 1000, true},
            {a + 999, 1, true},     {a + 999, 2, false},
            {b, 64, true},          {a + 10, 20, true},
            {b + 1, 64, false},     {a - 1, 2, false},
        };
        // Twice over, so that each lookup also follows one of another block.
        for (int round = 0; round < 2; ++round) {
            // The chip's memory is 16 MB, reached at 0x80000000 and again at 0xA0000000. The cases
            // probe each edge from both sides: a range must lie wholly inside the memory or one
            // block, so the last byte (a + 999, 1) is reached while (a + 999, 2) is not.
            for (const auto &c : cases) {
                EXPECT_EQ(board.device_memory(c.address, c.size) != nullptr, c.reached)
                    << std::hex << c.address << " + " << c.size;
            }
        }
        // A freed block is out of reach, also right after a device reached it.
        EXPECT_NE(board.device_memory(a, 4), nullptr);
        kernel::free(first);
        EXPECT_EQ(board.device_memory(a, 4), nullptr);
        EXPECT_NE(board.device_memory(b, 4), nullptr);
        kernel::free(second);
        EXPECT_EQ(board.device_memory(b, 4), nullptr);
    });
}

TEST_F(SimKernel, HeapBlocksAreAlignedApartAndAFreedOneIsNotGivenAgainAtOnce)
{
    run([] {
        std::vector<uint8_t *> blocks;
        // Sizes on both sides of the 16-byte alignment, and 0, which must also yield a block with
        // an address of its own.
        for (size_t bytes : {0, 1, 15, 16, 17, 100, 4096, 70000})
            blocks.push_back(static_cast<uint8_t *>(kernel::malloc(bytes)));
        // Sorting a copy puts equal addresses side by side, so comparing neighbours is enough;
        // `blocks` keeps the order of allocation for the index used below.
        std::vector<uint8_t *> sorted = blocks;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size(); ++i) {
            ASSERT_NE(sorted[i], nullptr);
            EXPECT_EQ(address_of(sorted[i]) % 16, 0u);
            if (i > 0) {
                EXPECT_NE(sorted[i], sorted[i - 1]);
            }
        }
        kernel::free(blocks[5]);
        void *next = kernel::malloc(100);
        EXPECT_NE(next, blocks[5]);
        kernel::free(next);
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (i != 5)
                kernel::free(blocks[i]);
        }
    });
}

TEST_F(SimKernel, HeapGivesItsWholeRoomAgainAfterManySmallBlocks)
{
    run([] {
        const int largest = memFindMax();
        std::vector<void *> blocks;
        for (int round = 0; round < 3; ++round) {
            for (size_t i = 0; i < 20000; ++i)
                blocks.push_back(kernel::malloc(1 + i % 300));
            // Freeing every other block first leaves gaps between live neighbours. The second pass
            // must then join each block with the gaps around it, or the largest free block stays
            // smaller than at the start.
            for (size_t i = 0; i < blocks.size(); i += 2)
                kernel::free(blocks[i]);
            for (size_t i = 1; i < blocks.size(); i += 2)
                kernel::free(blocks[i]);
            blocks.clear();
        }
        EXPECT_EQ(memFindMax(), largest);
        void *all = kernel::malloc(largest);
        EXPECT_NE(all, nullptr);
        kernel::free(all);
    });
}

/// The addresses of a few blocks that a boot takes and gives back, after `host_blocks` blocks
/// of the host's heap were taken and some given back before the machine was made; in a process
/// of its own.
std::string kernel_blocks_after(size_t host_blocks)
{
    // The child process shares no memory with this one, so the result comes back through a file.
    const std::filesystem::path file = test::scratch_file("blocks");
    test::in_fresh_process([&] {
        std::vector<std::unique_ptr<char[]>> host;
        for (size_t i = 0; i < host_blocks; ++i)
            host.emplace_back(new char[24 + i % 200]);
        // Holes among the live blocks give the host's heap a different shape before the machine is
        // made, which is why the machine comes after this step.
        for (size_t i = 0; i < host.size(); i += 3)
            host[i].reset();
        test::Machine machine;
        std::string addresses;
        machine.run([&] {
            std::vector<void *> blocks;
            // The sizes are 1, 4, 13, 40, 121, 364, 1093 and 3280. The second and fifth blocks are
            // freed on the way, after the third and sixth are taken, so reuse of freed room is
            // covered too. Their addresses are still listed.
            for (size_t bytes = 1; bytes < 5000; bytes = bytes * 3 + 1) {
                blocks.push_back(kernel::malloc(bytes));
                if (blocks.size() % 3 == 0)
                    kernel::free(blocks[blocks.size() - 2]);
            }
            for (void *block : blocks)
                addresses += std::to_string(address_of(block)) + "\n";
        });
        test::write_file(file, addresses);
    });
    return test::read_file(file);
}

// The firmware prints the addresses of its blocks (a memory dump's line heads): the same blocks in
// every run, whatever the host did with its own heap before.
TEST(SimKernelHeap, PlacesTheSameBlocksAtTheSameAddressesInEveryProcess)
{
    const std::string first = kernel_blocks_after(1);
    // Without this check, two runs that both wrote nothing would compare equal.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, kernel_blocks_after(997));
}

TEST_F(SimKernel, ResetEndsEveryTask)
{
    // Covers a task in each state: one blocked for good, one ready that has never run, and the
    // running body. The register write resets the machine and does not return, as the halted
    // processor makes the scheduler unwind the caller.
    const sim::Halt reason = run_until_halt([] {
        spawn(0, [] { taskDelay(WAIT_FOREVER); });
        spawn(9, [] { ADD_FAILURE() << "ran after the reset"; });
        sysSprSet(0x3F2, 0x30000000);
        ADD_FAILURE() << "went on after the reset";
    });
    EXPECT_EQ(reason, sim::Halt::Reset);
}

TEST_F(SimKernel, TimeBaseCountsAt27Megahertz)
{
    run([&] {
        // In 200 seconds the counter makes 5.4e9 counts, more than the 2^32 (about 4.29e9) of the
        // lower half, so the carry into the upper half is tested as well.
        taskDelay(200 * sysClkRateGet());
        const uint64_t counts = uint64_t{sysTimeBaseUpperGet()} << 32 | sysTimeBaseLowerGet();
        EXPECT_NEAR(counts, 200 * 27e6, 100);
    });
}

/// Recurses until the stack runs out.
[[gnu::noinline]] int recurse(int depth)
{
    // The volatile array makes each call take at least 256 bytes of stack, and adding to the
    // result after the call keeps the recursion from becoming a loop. The bound on the depth is
    // never reached, since the stack ends long before it.
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    return depth == INT32_MAX ? 0 : recurse(depth + 1) + frame[0];
}

TEST_F(SimKernel, StackOverflowFaultsInTheGuardAndNamesTheTask)
{
    // The death test runs in a child process and matches what it writes to stderr. The deep task
    // is less urgent than the body, so the delay is what lets it run.
    EXPECT_DEATH(run([] {
                     sim::spawn_task("deep", 1, [] { recurse(0); });
                     taskDelay(1);
                 }),
                 "kernel: task \"deep\" overflowed its stack");
}

#if defined(__SANITIZE_ADDRESS__)
[[gnu::noinline]] int read_freed_block()
{
    // The pointer is volatile so that the compiler cannot follow it to the freed block and remove
    // or fold the read.
    int *volatile block = new int[4]{};
    delete[] block;
    return block[1];
}
#endif

TEST_F(SimKernel, SanitizerReportsAUseAfterFreeWithTheTasksStack)
{
#if defined(__SANITIZE_ADDRESS__)
    // The pattern asks for the frames from the faulty read down to the fiber's start: the
    // sanitizer must be able to walk a task's own stack, not just detect the read.
    EXPECT_DEATH(run([] {
                     sim::spawn_task("reader", 1, [] { read_freed_block(); });
                     taskDelay(1);
                 }),
                 "heap-use-after-free.*read_freed_block.*Scheduler::task_main.*Fiber::start");
#else
    GTEST_SKIP() << "built without AddressSanitizer";
#endif
}

#if defined(__SANITIZE_ADDRESS__)
[[gnu::noinline]] uint8_t read_past_block()
{
    auto *volatile block = static_cast<uint8_t *>(kernel::malloc(20));
    // The first byte past the end. As 20 is no multiple of 16, it lies within the block's aligned
    // room, so the bound must be exact and not rounded up.
    return block[20];
}

[[gnu::noinline]] uint8_t read_freed_kernel_block()
{
    auto *volatile block = static_cast<uint8_t *>(kernel::malloc(20));
    kernel::free(block);
    return block[0];
}

/// Far past the blocks given so far, where the heap's window is not yet in use.
[[gnu::noinline]] uint8_t read_far_past_every_block()
{
    auto *volatile block = static_cast<uint8_t *>(kernel::malloc(20));
    return block[64 << 20];
}

/// Past the end of a block larger than the steps in which the window is made ready.
[[gnu::noinline]] uint8_t read_past_a_large_block()
{
    constexpr size_t LARGE = 9 << 20;
    auto *volatile block = static_cast<uint8_t *>(kernel::malloc(LARGE));
    // Writing every byte shows that the whole block is usable. The read past the end happens only
    // if the last byte reads back as 1; otherwise the function returns and the death test fails.
    std::memset(block, 1, LARGE);
    return block[LARGE - 1] == 1 ? block[LARGE] : 0;
}
#endif

TEST_F(SimKernel, SanitizerSeesTheBoundsOfKernelBlocks)
{
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_DEATH(run([] { read_past_block(); }), "use-after-poison.*read_past_block");
    // The report is use-after-poison, not heap-use-after-free, because these blocks come from the
    // kernel's heap and not from the host's allocator.
    EXPECT_DEATH(run([] { read_freed_kernel_block(); }),
                 "use-after-poison.*read_freed_kernel_block");
    EXPECT_DEATH(run([] { read_far_past_every_block(); }), "SEGV.*read_far_past_every_block");
    EXPECT_DEATH(run([] { read_past_a_large_block(); }),
                 "use-after-poison.*read_past_a_large_block");
#else
    GTEST_SKIP() << "built without AddressSanitizer";
#endif
}

std::vector<sim::TraceEntry> busy_run()
{
    test::Machine machine;
    std::vector<sim::TraceEntry> trace;
    // Recording starts before run(), so the trace includes the very first switch.
    machine.board.kernel.record_trace(trace);
    machine.board.kernel.run([&] {
        const MsgQId queue = msgQCreate(2, 4, WaitOrder::Priority);
        const auto produce = [](uint32_t queue, uint32_t pause) {
            for (;;) {
                msgQSend(queue, &pause, 4, WAIT_FOREVER, false);
                taskDelay(pause);
            }
        };
        // The pause is also the producer's name and sets its priority: 10, 9 and 7. Three
        // producers on a queue of two messages keep blocking, and wait in it by priority.
        for (uint32_t pause : {0, 1, 3})
            taskSpawn(std::to_string(pause).c_str(), 10 - pause, 0, produce, queue, pause);
        machine.type("typed\r");
        char line[8];
        kernel::gets(line, sizeof line);
        for (int i = 0; i < 200; ++i) {
            msgQReceive(queue, line, 4, 5);
            // Alternates between a delay of 0 and one of a tick, so the consumer sometimes keeps
            // up with the producers and sometimes lets the queue fill.
            taskDelay(i % 2);
        }
        // The producers loop forever, so the run is ended by halting the processor; run() then
        // unwinds their stacks.
        machine.board.cpu.halt(sim::Halt::Stopped);
    });
    return trace;
}

/// The trace of a busy run, one step a line; in a process of its own (a machine boots once in a
/// process), so that runs in two processes are compared.
std::string trace_of_a_busy_run()
{
    const std::filesystem::path file = test::scratch_file("trace");
    test::in_fresh_process([&] {
        std::string lines;
        for (const sim::TraceEntry &step : busy_run())
            lines += std::to_string(step.time) + " " + std::to_string(int(step.kind)) + " " +
                     step.task + "\n";
        test::write_file(file, lines);
    });
    return test::read_file(file);
}

TEST(SimKernelTrace, IsTheSameInEveryRun)
{
    const std::string first = trace_of_a_busy_run();
    // Requires a trace of more than 400 steps, so that two empty or cut-off traces cannot pass as
    // equal.
    EXPECT_GT(std::count(first.begin(), first.end(), '\n'), 400);
    EXPECT_EQ(first, trace_of_a_busy_run());
}

} // namespace
