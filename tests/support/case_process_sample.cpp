// A test program for case_process_test: cases that leave state behind, find it clean, fail, end by
// a signal, skip, and boot twice.
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/machine.h"

namespace
{

int left_behind = 0; ///< as a firmware module's static state

TEST(Sample, LeavesStateBehind)
{
    left_behind = 1;
}

TEST(Sample, FindsTheStateClean)
{
    EXPECT_EQ(left_behind, 0);
    left_behind = 1;
}

TEST(Sample, Fails)
{
    EXPECT_EQ(left_behind, 2) << "the sample's failure";
}

TEST(Sample, Aborts)
{
    std::abort();
}

TEST(Sample, Skips)
{
    GTEST_SKIP() << "the sample skips";
}

TEST(Sample, BootsTwice)
{
    for (int i = 0; i < 2; ++i) {
        test::Machine machine;
        machine.run([] {});
    }
}

} // namespace
