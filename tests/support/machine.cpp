// The fixture of every test that runs firmware.
#include "tests/support/machine.h"

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/kernel/kernel.h"
#include "tests/support/scratch.h"

namespace test
{

// Runs firmware code as a task on a simulated board and gathers what it sends through uart0, which
// console() flushes before it returns the text. run() demands that the simulation stops in the
// regular way, while run_until_halt() hands the reason back; both work under a limit of simulated
// time. in_fresh_process() gives a further boot a forked process.
Machine::Machine(const sim::BoardConfig &config) : board(config)
{
    board.uart0.on_transmit = [this](uint8_t byte) { console_ += static_cast<char>(byte); };
}

void Machine::run(const std::function<void()> &body, int priority)
{
    EXPECT_EQ(run_until_halt(body, priority), sim::Halt::Stopped) << console();
}

sim::Halt Machine::run_until_halt(const std::function<void()> &body, int priority)
{
    sim::Event limit(board.clock, [this] {
        ADD_FAILURE() << "the simulated time limit passed; console:\n" << console();
        // Halts as Stopped, which run() accepts, so it is the failure added above that fails the
        // test.
        board.cpu.halt(sim::Halt::Stopped);
    });
    limit.schedule_in(time_limit);
    return sim::run_as_task(board, body, priority);
}

const std::string &Machine::console()
{
    board.uart0.flush_output();
    return console_;
}

std::string Machine::take_console()
{
    std::string text = console().substr(taken_);
    taken_ = console_.size();
    return text;
}

void Machine::type(std::string_view text)
{
    board.uart0.send_text_to_uart(text);
}

void Machine::sleep(sim::Time duration)
{
    const sim::Time tick = sim::SECOND / sysClkRateGet();
    const sim::Time end = now() + duration;
    // Rounded up to whole ticks: with a 10 ms tick and 25 ms left, (25 + 10 - 1) / 10 = 3. The
    // loop covers a delay that ends early because its first tick was already partly over.
    while (now() < end)
        taskDelay(static_cast<int>((end - now() + tick - 1) / tick));
}

void in_fresh_process(const std::function<void()> &boot)
{
    scratch_dir(); // so that the child's scratch folder lies in this one, which outlives it
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An exception that escaped would carry the child on into the parent's test code.
        try {
            boot();
        } catch (const std::exception &error) {
            ADD_FAILURE() << error.what();
        }
        std::fflush(nullptr);
        // _exit() skips the exit handlers and static destructors inherited from the parent, and
        // does not flush stdio, hence the flush before it.
        _exit(testing::Test::HasFailure());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0) << "the boot failed in its child process";
}

} // namespace test
