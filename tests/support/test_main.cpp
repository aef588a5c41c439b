// The main of every test program. A machine boots once in a process (see sim::Kernel), so a case
// that the command line picks alone (ctest's way: --gtest_filter=Suite.Name) runs in this process;
// several run each in a child process of its own, one after the other, so that a program run
// whole gives the answers that ctest gives case by case.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/kernel/system.h"
#include "tests/support/case_process.h"

namespace
{

/// The full names of the cases that the command line picks, in the program's order.
std::vector<std::string> picked_cases()
{
    // GoogleTest marks the picked cases when it lists them; the list itself goes nowhere.
    const std::string output = GTEST_FLAG_GET(output);
    GTEST_FLAG_SET(output, "");
    GTEST_FLAG_SET(list_tests, true);
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nowhere >= 0)
        dup2(nowhere, STDOUT_FILENO);
    const int listed = RUN_ALL_TESTS();
    (void)listed;
    std::fflush(stdout);
    if (saved >= 0 && nowhere >= 0)
        dup2(saved, STDOUT_FILENO);
    close(saved);
    close(nowhere);
    GTEST_FLAG_SET(list_tests, false);
    GTEST_FLAG_SET(output, output);

    std::vector<std::string> names;
    const testing::UnitTest &tests = *testing::UnitTest::GetInstance();
    for (int s = 0; s < tests.total_test_suite_count(); ++s) {
        const testing::TestSuite &suite = *tests.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo &test = *suite.GetTestInfo(t);
            if (test.should_run())
                names.push_back(std::string(suite.name()) + "." + test.name());
        }
    }
    return names;
}

/// GoogleTest's range of random seeds, and its choice of the first and the next seed.
constexpr int MAX_SEED = 99999;

int first_seed()
{
    const int flag = GTEST_FLAG_GET(random_seed);
    const auto raw = static_cast<unsigned>(flag != 0 ? flag : static_cast<int>(std::time(nullptr)));
    return static_cast<int>((raw - 1U) % MAX_SEED) + 1;
}

int next_seed(int seed)
{
    return seed + 1 > MAX_SEED ? 1 : seed + 1;
}

/// `names` in the order of a run with `seed`.
std::vector<std::string> shuffled(std::vector<std::string> names, int seed)
{
    std::mt19937 random(static_cast<unsigned>(seed));
    for (size_t i = names.size(); i > 1; --i)
        std::swap(names[i - 1], names[random() % i]);
    return names;
}

/// Passes on a case's own lines (its start, its failures, its end) to GoogleTest's printer, and
/// none of those of the program around it, which the parent prints once for all the cases.
class CaseLines : public testing::EmptyTestEventListener
{
public:
    explicit CaseLines(testing::TestEventListener *printer) : printer_(printer) {}

    void OnTestStart(const testing::TestInfo &test) override { printer_->OnTestStart(test); }
    void OnTestPartResult(const testing::TestPartResult &result) override
    {
        printer_->OnTestPartResult(result);
    }
    void OnTestEnd(const testing::TestInfo &test) override { printer_->OnTestEnd(test); }

private:
    std::unique_ptr<testing::TestEventListener> printer_;
};

/// Runs the case of that full name alone, in the child process that run_in_child made for it.
test::Verdict run_alone(const std::string &name)
{
    GTEST_FLAG_SET(filter, name);
    GTEST_FLAG_SET(repeat, 1);
    GTEST_FLAG_SET(shuffle, false);
    GTEST_FLAG_SET(output, "");
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
    testing::TestEventListeners &listeners = testing::UnitTest::GetInstance()->listeners();
    if (testing::TestEventListener *printer = listeners.default_result_printer())
        listeners.Append(new CaseLines(listeners.Release(printer)));
    const int status = RUN_ALL_TESTS();
    const testing::UnitTest &tests = *testing::UnitTest::GetInstance();
    if (status != 0 || tests.test_to_run_count() != 1)
        return test::Verdict::Failed;
    return tests.skipped_test_count() > 0 ? test::Verdict::Skipped : test::Verdict::Passed;
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleMock(&argc, argv);
    sim::Kernel::refuse_second_boot();
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    const int repeat = GTEST_FLAG_GET(repeat);
    const std::vector<std::string> cases = picked_cases();
    if (cases.size() <= 1 && repeat == 1)
        return RUN_ALL_TESTS();

    const std::string filter = GTEST_FLAG_GET(filter);
    const bool shuffle = GTEST_FLAG_GET(shuffle);
    int seed = first_seed();
    const auto order = [&](int run) {
        if (filter != "*")
            std::printf("Note: Google Test filter = %s\n", filter.c_str());
        if (!shuffle)
            return cases;
        if (run > 0)
            seed = next_seed(seed);
        std::printf("Note: Randomizing tests' orders with a seed of %d .\n", seed);
        return shuffled(cases, seed);
    };
    return test::run_each_in_child("test", repeat, order, run_alone) ? 0 : 1;
}
