// Runs a program for a test, as a shell command, and keeps how it ended and what it printed.
#pragma once

#include <string>

namespace test
{

struct ProgramRun {
    int status = -1;    ///< as waitpid gives it
    std::string output; ///< standard output and standard error, as printed
};

/// Runs `command` through the shell; a command that cannot be started fails the test.
ProgramRun run_program(const std::string &command);

bool exited_with(const ProgramRun &run, int code);

/// Killed by `signal`, or so the shell between says (128 + the signal).
bool killed_by(const ProgramRun &run, int signal);

} // namespace test
