// Runs of one scenario in processes of their own, and the files they wrote compared.
#pragma once

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace system_testing
{

/// A process that runs `body` and ends with its failures, killed should this one end first.
inline pid_t start_process(const std::function<void()> &body)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        body();
        std::fflush(nullptr);
        _exit(testing::Test::HasFailure());
    }
    return child;
}

/// Waits for the processes, which must all succeed.
inline void expect_processes_succeed(const std::vector<pid_t> &children)
{
    for (const pid_t child : children) {
        int status = -1;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(status, 0) << "a run of the scenario failed";
    }
}

/// The files of that name in the two folders are there, and alike; the first's contents.
inline std::vector<std::string> expect_alike(const std::array<std::filesystem::path, 2> &runs,
                                             const std::vector<std::string> &names)
{
    std::vector<std::string> first;
    for (const std::string &name : names) {
        first.push_back(test::read_file(runs[0] / name));
        EXPECT_FALSE(first.back().empty()) << name;
        EXPECT_TRUE(first.back() == test::read_file(runs[1] / name)) << name << " differs";
    }
    return first;
}

} // namespace system_testing
