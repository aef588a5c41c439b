// Runs the cases of a test or benchmark program each in a process of its own, so that each finds
// the firmware's static state as at power-on, as a case that ctest runs alone does: that state is
// reset only by a new boot, and a machine boots once in a process.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace test
{

/// What a case reports at its end.
enum class Verdict { Passed, Skipped, Failed };

/// How a case's process ended.
struct CaseEnd {
    Verdict verdict = Verdict::Failed;
    /// Empty when the case reported its verdict and its process then ended normally; otherwise
    /// how the process ended, e.g. "killed by signal 11 (Segmentation fault)".
    std::string how;
};

/// Runs `run_case` in a child process forked from this one and waits for it: the child sends its
/// verdict to this process and ends through exit(). A child that ends any other way (a signal,
/// an exit of its own, a crash at exit) fails the case. Call it before this process runs any
/// case, so that each child starts from the state the program started with.
CaseEnd run_in_child(const std::function<Verdict()> &run_case);

/// The verdicts of one run over a program's cases, and the summary at its end.
class CaseTally
{
public:
    /// `what` names a case in the lines ("test", "benchmark").
    explicit CaseTally(const char *what);

    /// Counts the case; one whose process ended abnormally is named at once with how it ended.
    void add(const std::string &name, const CaseEnd &end);

    /// Lines in GoogleTest's manner: the count of cases that passed, then the skipped and the
    /// failed ones, one a line, each failed one with how its process ended where it did not end
    /// by itself.
    void print_summary(std::FILE *out) const;

    bool failed() const { return !failed_.empty(); }

private:
    const char *what_;
    size_t passed_ = 0;
    std::vector<std::string> skipped_;
    std::vector<std::string> failed_; ///< name, and how its process ended if abnormally
};

/// Runs cases, each in a process of its own, one after the other: `repeat` times (forever below
/// 0), each time the cases that `order` gives for the run's number (0 up), in that order, each by
/// `run_case` in its child. `what` names a case in the lines printed ("test", "benchmark"): a
/// line before each run that counts its cases (and numbers the run when it is repeated) and its
/// summary after it. False when a case failed in any run.
bool run_each_in_child(const char *what, int repeat,
                       const std::function<std::vector<std::string>(int run)> &order,
                       const std::function<Verdict(const std::string &name)> &run_case);

} // namespace test
