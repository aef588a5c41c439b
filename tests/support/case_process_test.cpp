// Tests of the test programs' main: a program run whole runs each case in a process of its own and
// reports every failure, as ctest does case by case.
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;
using testing::Not;

namespace
{

struct Outcome {
    int status = -1; ///< as waitpid gives it
    std::string output;
};

/// Runs the sample program (case_process_sample.cpp) with `options`.
Outcome run_sample(const std::string &options)
{
    Outcome run;
    const std::string command = std::string(SAMPLE) + " " + options + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return run;
    }
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, got);
    run.status = pclose(pipe);
    // ctest takes GoogleTest's mark of a skipped case anywhere in a test's output for a skip.
    for (size_t at; (at = run.output.find("[  SKIPPED ]")) != run.output.npos;)
        run.output.replace(at, 12, "[  skipped ]");
    return run;
}

bool exited_with(const Outcome &run, int code)
{
    return WIFEXITED(run.status) && WEXITSTATUS(run.status) == code;
}

/// Killed by `signal`, or so the shell between says (128 + the signal).
bool killed_by(const Outcome &run, int signal)
{
    return (WIFSIGNALED(run.status) && WTERMSIG(run.status) == signal) ||
           exited_with(run, 128 + signal);
}

constexpr const char *STATEFUL =
    "--gtest_filter=Sample.LeavesStateBehind:Sample.FindsTheStateClean";

TEST(CaseProcess, EachCaseFindsTheStateCleanInAnyOrderAndRepeat)
{
    for (const std::string options :
         {"", " --gtest_shuffle --gtest_random_seed=1", " --gtest_shuffle --gtest_random_seed=2",
          " --gtest_shuffle --gtest_random_seed=3", " --gtest_repeat=2"}) {
        const Outcome run = run_sample(STATEFUL + options);
        EXPECT_TRUE(exited_with(run, 0)) << options << "\n" << run.output;
        EXPECT_THAT(run.output, HasSubstr("Running 2 tests, each in a process of its own."));
        EXPECT_THAT(run.output, HasSubstr("[  PASSED  ] 2 tests.")) << options;
    }
    EXPECT_THAT(run_sample(std::string(STATEFUL) + " --gtest_shuffle --gtest_random_seed=2").output,
                HasSubstr("Randomizing tests' orders with a seed of 2 ."));
    EXPECT_THAT(run_sample(std::string(STATEFUL) + " --gtest_repeat=2").output,
                HasSubstr("Repeating all tests (iteration 2) . . ."));
}

TEST(CaseProcess, AWholeRunNamesEveryFailureAndHowItsProcessEnded)
{
    const Outcome run = run_sample("");
    EXPECT_TRUE(exited_with(run, 1)) << run.output;
    EXPECT_THAT(run.output, HasSubstr("Running 6 tests, each in a process of its own."));
    EXPECT_THAT(run.output, HasSubstr("the sample's failure"));
    EXPECT_THAT(run.output, HasSubstr("a second machine boots in this process"));
    EXPECT_THAT(run.output, HasSubstr("[  PASSED  ] 2 tests.\n"
                                      "[  skipped ] 1 test, listed below:\n"
                                      "[  skipped ] Sample.Skips\n"
                                      "[  FAILED  ] 3 tests, listed below:\n"
                                      "[  FAILED  ] Sample.Fails\n"
                                      "[  FAILED  ] Sample.Aborts: its process killed by signal 6 "
                                      "(Aborted) before the case ended\n"
                                      "[  FAILED  ] Sample.BootsTwice\n"
                                      "\n 3 FAILED TESTS\n"));
}

TEST(CaseProcess, ACasePickedAloneRunsInTheProgramsOwnProcess)
{
    const Outcome aborted = run_sample("--gtest_filter=Sample.Aborts");
    EXPECT_TRUE(killed_by(aborted, SIGABRT)) << aborted.output;
    const Outcome alone = run_sample("--gtest_filter=Sample.FindsTheStateClean");
    EXPECT_TRUE(exited_with(alone, 0)) << alone.output;
    EXPECT_THAT(alone.output, Not(HasSubstr("each in a process of its own")));

    const Outcome list = run_sample("--gtest_list_tests");
    EXPECT_TRUE(exited_with(list, 0));
    EXPECT_EQ(list.output, "Sample.\n  LeavesStateBehind\n  FindsTheStateClean\n  Fails\n"
                           "  Aborts\n  Skips\n  BootsTwice\n");
}

} // namespace
