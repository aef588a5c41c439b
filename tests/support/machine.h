// The fixture of every test that runs firmware: a fresh board on virtual time.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/application.h"
#include "sim/board.h"
#include "sim/temp_dir.h"

namespace test
{

/// A board with its console captured.
class Machine
{
public:
    explicit Machine(const sim::BoardConfig &config = {});

    /// Runs `body` as a task (see sim::run_as_task) and fails the test unless it returns: the
    /// machine must not halt first, nor `time_limit` pass. Once per machine.
    void run(const std::function<void()> &body, int priority = sim::STARTUP_PRIORITY);
    /// The same for a body that may end in a reset or a power-off.
    sim::Halt run_until_halt(const std::function<void()> &body,
                             int priority = sim::STARTUP_PRIORITY);

    /// All console output so far.
    const std::string &console();
    /// The console output since the last call.
    std::string take_console();
    /// Types on the console; "\r" ends a line.
    void type(std::string_view text);

    sim::Time now() const { return board.clock.now(); }
    /// Blocks the calling task for at least `duration`, to the next tick.
    void sleep(sim::Time duration);

    sim::Board board;
    sim::Time time_limit = 10 * sim::MINUTE;

private:
    std::string console_;
    size_t taken_ = 0;
};

/// The firmware's static state is fresh because each case runs in a process of its own: ctest's,
/// or the one that the test program's main gives it (tests/support/test_main.cpp).
class MachineTest : public testing::Test, public Machine
{
};

/// Runs `boot` in a child process, so that it finds the firmware as after a reset and leaves it so.
/// Its failures fail the test. For tests of several boots: call it from a plain TEST, and have each
/// `boot` make a Machine on the same state folder.
void in_fresh_process(const std::function<void()> &boot);

using sim::TempDir;

} // namespace test
