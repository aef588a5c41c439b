/*
 * Reads the merged output of a shell command to its end before collecting its wait status, which
 * the two predicates then decode.
 */
#include "tests/support/program_run.h"

#include <cstdio>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace test
{

ProgramRun run_program(const std::string &command)
{
    ProgramRun run;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return run;
    }
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, got);
    run.status = pclose(pipe);
    return run;
}

bool exited_with(const ProgramRun &run, int code)
{
    return WIFEXITED(run.status) && WEXITSTATUS(run.status) == code;
}

bool killed_by(const ProgramRun &run, int signal)
{
    // A shell may report its child's death as an ordinary exit, so for signal 9 exit code 137
    // counts too.
    return (WIFSIGNALED(run.status) && WTERMSIG(run.status) == signal) ||
           exited_with(run, 128 + signal);
}

} // namespace test
