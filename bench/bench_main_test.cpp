// Tests of the benchmark programs' main: each benchmark runs in a process of its own, and one that
// boots a second machine there fails with the kernel's message instead of measuring on the state
// the first boot left.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/program_run.h"

using test::exited_with;
using testing::HasSubstr;

namespace
{

/// Runs the sample program (bench_main_sample.cpp) with `options`.
test::ProgramRun run_sample(const std::string &options)
{
    return test::run_program(std::string(SAMPLE) + " --benchmark_color=false " + options);
}

TEST(BenchMain, ABenchmarkThatBootsTwiceFailsWithTheKernelsMessage)
{
    const test::ProgramRun run = run_sample("");
    EXPECT_TRUE(exited_with(run, 1)) << run.output;
    EXPECT_THAT(run.output, HasSubstr("Running 2 benchmarks, each in a process of its own."));
    EXPECT_THAT(run.output, HasSubstr("a second machine boots in this process"));
    EXPECT_THAT(run.output, HasSubstr("boots_once/iterations:1000"));
    EXPECT_THAT(run.output, HasSubstr("[  PASSED  ] 1 benchmark.\n"
                                      "[  FAILED  ] 1 benchmark, listed below:\n"
                                      "[  FAILED  ] boots_at_each_call: its process killed by "
                                      "signal 6 (Aborted) before the case ended\n"));

    const test::ProgramRun once = run_sample("--benchmark_filter=boots_once");
    EXPECT_TRUE(exited_with(once, 0)) << once.output;
    const test::ProgramRun twice = run_sample("--benchmark_filter=boots_at_each_call");
    EXPECT_FALSE(exited_with(twice, 0)) << twice.output;
    EXPECT_THAT(twice.output, HasSubstr("a second machine boots in this process"));
}

} // namespace
