// Tests of the test programs' main: a program run whole runs each case in a process of its own and
// reports every failure, as ctest does case by case.
#include <csignal>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/program_run.h"

using test::exited_with;
using test::killed_by;
using testing::HasSubstr;
using testing::Not;

namespace
{

/// Runs the sample program (case_process_sample.cpp) with `options`.
test::ProgramRun run_sample(const std::string &options)
{
    test::ProgramRun run = test::run_program(std::string(SAMPLE) + " " + options);
    // ctest takes GoogleTest's mark of a skipped case anywhere in a test's output for a skip.
    for (size_t at; (at = run.output.find("[  SKIPPED ]")) != run.output.npos;)
        run.output.replace(at, 12, "[  skipped ]");
    // The small-letter mark no longer matches the search, which is what ends the loop;
    // expectations on this output must therefore look for "skipped".
    return run;
}

// Both cases set the same variable to 1 and the second requires 0 first, so in one shared process
// it would fail in this order, and in any order once repeated.
constexpr const char *STATEFUL =
    "--gtest_filter=Sample.LeavesStateBehind:Sample.FindsTheStateClean";

// Several seeds are tried because one order, FindsTheStateClean first, would pass even in a shared
// process.
TEST(CaseProcess, EachCaseFindsTheStateCleanInAnyOrderAndRepeat)
{
    for (const std::string options :
         {"", " --gtest_shuffle --gtest_random_seed=1", " --gtest_shuffle --gtest_random_seed=2",
          " --gtest_shuffle --gtest_random_seed=3", " --gtest_repeat=2"}) {
        const test::ProgramRun run = run_sample(STATEFUL + options);
        EXPECT_TRUE(exited_with(run, 0)) << options << "\n" << run.output;
        EXPECT_THAT(run.output, HasSubstr("Running 2 tests, each in a process of its own."));
        EXPECT_THAT(run.output, HasSubstr("[  PASSED  ] 2 tests.")) << options;
    }
    // Shows that the shuffle and repeat options take effect; if they were ignored, the loop above
    // would merely run the same order again.
    EXPECT_THAT(run_sample(std::string(STATEFUL) + " --gtest_shuffle --gtest_random_seed=2").output,
                HasSubstr("Randomizing tests' orders with a seed of 2 ."));
    EXPECT_THAT(run_sample(std::string(STATEFUL) + " --gtest_repeat=2").output,
                HasSubstr("Repeating all tests (iteration 2) . . ."));
}

TEST(CaseProcess, AWholeRunNamesEveryFailureAndHowItsProcessEnded)
{
    // The sample has six cases: two pass, one skips and three fail, each of these in a different
    // way.
    const test::ProgramRun run = run_sample("");
    EXPECT_TRUE(exited_with(run, 1)) << run.output;
    EXPECT_THAT(run.output, HasSubstr("Running 6 tests, each in a process of its own."));
    EXPECT_THAT(run.output, HasSubstr("the sample's failure"));
    // The message is printed inside the child, so finding it shows that a child's output reaches
    // the program's own.
    EXPECT_THAT(run.output, HasSubstr("a second machine boots in this process"));
    // Fails and BootsTwice deliver a verdict and exit normally, so they stand as bare names;
    // Aborts dies before it can send one, so its line says how. The total is padded to two places,
    // hence the space before the 3.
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
    const test::ProgramRun aborted = run_sample("--gtest_filter=Sample.Aborts");
    // The signal must reach the program itself: with a child in between, the abort would be
    // reported as a failed case and the program would exit with 1.
    EXPECT_TRUE(killed_by(aborted, SIGABRT)) << aborted.output;
    const test::ProgramRun alone = run_sample("--gtest_filter=Sample.FindsTheStateClean");
    EXPECT_TRUE(exited_with(alone, 0)) << alone.output;
    EXPECT_THAT(alone.output, Not(HasSubstr("each in a process of its own")));

    const test::ProgramRun list = run_sample("--gtest_list_tests");
    EXPECT_TRUE(exited_with(list, 0));
    // Compared whole, so that any extra line, such as the one announcing a run, fails the test.
    EXPECT_EQ(list.output, "Sample.\n  LeavesStateBehind\n  FindsTheStateClean\n  Fails\n"
                           "  Aborts\n  Skips\n  BootsTwice\n");
}

} // namespace
