// Runs the cases of a test or benchmark program each in a process of its own.
#include "tests/support/case_process.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test
{

namespace
{

/// "1 test", "3 tests".
std::string count(size_t n, const char *what)
{
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

/// How a process ended, from its wait status.
std::string ending(int status)
{
    // waitpid is called without WUNTRACED, so a status is either a signal or an exit; each macro
    // that extracts a number is valid only for its own kind.
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    }
    return "ended with status " + std::to_string(WEXITSTATUS(status));
}

} // namespace

// Two things come back from the child: a verdict byte through a pipe and the wait status. The
// case's own verdict stands only if the byte is valid and the status is a plain exit with 0.
CaseEnd run_in_child(const std::function<Verdict()> &run_case)
{
    int ends[2];
    // Close-on-exec keeps a program started by the case from holding the write end open, which
    // would leave the read below waiting after the child has gone.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return {Verdict::Failed, std::string("could not start: pipe: ") + strerror(errno)};
    std::fflush(nullptr); // or the child would print what this process has not printed yet
    const pid_t child = fork();
    if (child < 0) {
        // Saved first, since close() may overwrite errno.
        const int error = errno;
        close(ends[0]);
        close(ends[1]);
        return {Verdict::Failed, std::string("could not start: fork: ") + strerror(error)};
    }
    if (child == 0) {
        close(ends[0]);
        const char verdict = static_cast<char>(run_case());
        const bool told = write(ends[1], &verdict, 1) == 1;
        std::fflush(nullptr);
        // exit() runs the static destructors and exit handlers after the verdict has been sent, so
        // a crash there still reaches the parent through the wait status.
        std::exit(told ? 0 : 1);
    }
    // While this process kept its own copy of the write end, read() would never see end of file
    // from a child that died without a verdict.
    close(ends[1]);
    char verdict = 0;
    ssize_t got;
    do
        got = read(ends[0], &verdict, 1);
    while (got < 0 && errno == EINTR);
    close(ends[0]);
    int status = 0;
    // Reached without a verdict too, so that the child is reaped and its status can explain the
    // failure.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return {Verdict::Failed, std::string("lost: waitpid: ") + strerror(errno)};
    }
    // A case that calls exit(0) itself closes the pipe unwritten: got is 0, and the result reads
    // "ended with status 0 before the case ended".
    const bool told = got == 1 && verdict >= static_cast<char>(Verdict::Passed) &&
                      verdict <= static_cast<char>(Verdict::Failed);
    if (!told)
        return {Verdict::Failed, ending(status) + " before the case ended"};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {Verdict::Failed, ending(status) + " after the case ended"};
    return {static_cast<Verdict>(verdict), {}};
}

CaseTally::CaseTally(const char *what) : what_(what) {}

void CaseTally::add(const std::string &name, const CaseEnd &end)
{
    // A non-empty reason outranks the verdict, and the stored name carries the reason into the
    // summary.
    if (!end.how.empty()) {
        failed_.push_back(name + ": its process " + end.how);
        std::printf("[  FAILED  ] %s\n", failed_.back().c_str());
        std::fflush(stdout);
        return;
    }
    switch (end.verdict) {
    case Verdict::Passed:
        ++passed_;
        break;
    case Verdict::Skipped:
        skipped_.push_back(name);
        break;
    case Verdict::Failed:
        failed_.push_back(name);
        break;
    }
}

void CaseTally::print_summary(std::FILE *out) const
{
    std::fprintf(out, "[  PASSED  ] %s.\n", count(passed_, what_).c_str());
    // Prints nothing for an empty list. The labels are padded to eight characters so that the
    // brackets line up.
    const auto list = [&](const char *label, const std::vector<std::string> &names) {
        if (names.empty())
            return;
        std::fprintf(out, "[ %s ] %s, listed below:\n", label, count(names.size(), what_).c_str());
        for (const std::string &name : names)
            std::fprintf(out, "[ %s ] %s\n", label, name.c_str());
    };
    list(" SKIPPED", skipped_);
    list(" FAILED ", failed_);
    if (!failed_.empty()) {
        std::string noun = what_;
        // toupper() is undefined for negative values other than EOF, hence the cast to unsigned
        // char.
        for (char &letter : noun)
            letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        std::fprintf(out, "\n%2zu FAILED %s%s\n", failed_.size(), noun.c_str(),
                     failed_.size() == 1 ? "" : "S");
    }
    std::fflush(out);
}

bool run_each_in_child(const char *what, int repeat,
                       const std::function<std::vector<std::string>(int run)> &order,
                       const std::function<Verdict(const std::string &name)> &run_case)
{
    bool ok = true;
    // With repeat 0 no run takes place and the result is true.
    for (int run = 0; repeat < 0 || run < repeat; ++run) {
        if (repeat != 1)
            std::printf("\nRepeating all %ss (iteration %d) . . .\n\n", what, run + 1);
        // Asked anew for each run, so that the order can differ from one repeat to the next.
        const std::vector<std::string> names = order(run);
        std::printf("[==========] Running %s, each in a process of its own.\n",
                    count(names.size(), what).c_str());
        const auto start = std::chrono::steady_clock::now();
        CaseTally tally(what);
        for (const std::string &name : names)
            tally.add(name, run_in_child([&] { return run_case(name); }));
        const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        std::printf("[==========] %s ran. (%lld ms total)\n", count(names.size(), what).c_str(),
                    static_cast<long long>(taken.count()));
        tally.print_summary(stdout);
        // Once false it stays false: a later run that passes does not hide an earlier failure.
        ok = ok && !tally.failed();
    }
    return ok;
}

} // namespace test
