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

#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_msg.h"
#include "system/stbmain.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "tests/system/testing/screen_testing.h"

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

/// Types a console line and gives the firmware half a second for it.
inline void console_line(test::Machine &machine, const std::string &text)
{
    machine.type(text + "\r");
    machine.sleep(500 * sim::MILLISECOND);
}

/// On a factory-new receiver with a disk, in the machine's task: start-up, the console's login,
/// the disk formatted in the DVR shell and the shell left.
inline void start_and_format(test::Machine &machine)
{
    usrAppInit();
    ASSERT_TRUE(wait_for(
        machine, [] { return stbmain_init_done() != 0; }, 30 * sim::SECOND));
    for (const char *text : {"login", "pumek", "tumbak", "dvr", "format"})
        console_line(machine, text);
    ASSERT_TRUE(wait_for(
        machine, [&] { return machine.console().find("hdd format ok!\n") != std::string::npos; },
        3 * sim::MINUTE));
    console_line(machine, "quit");
}

/// A minute of the channel shown recorded, and the recording's end.
inline void record_a_minute(test::Machine &machine)
{
    ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_REC_START, 0, 1, 0, REC_KIND_USER), 0);
    ASSERT_TRUE(wait_for(
        machine, [] { return zel_dvr_is_recording() != 0; }, 20 * sim::SECOND));
    ASSERT_TRUE(wait_for(
        machine, [] { return zel_dvr_is_recording() == 0; }, 2 * sim::MINUTE));
}

} // namespace system_testing
