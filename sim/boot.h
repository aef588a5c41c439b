// One boot of the receiver under stbsim: from power-on until the next power-on is due.
#pragma once

#include <optional>
#include <vector>

#include "sim/network.h"
#include "sim/options.h"
#include "sim/run_state.h"
#include "sim/script.h"

namespace sim
{

/// What stays the same throughout a run.
struct RunSetup {
    Options options;
    CableNetwork network;
    std::optional<Script> scenario;
    Script keys;
    int console_socket = -1; ///< -1: the console is on the terminal
};

/// The first three are also the exit statuses of stbsim.
enum class BootEnd { Finished = 0, ScenarioFailed = 1, Error = 2, BootAgain = 100 };

/// Makes a board, runs the firmware on it and, after a power-off, the front panel alone until it
/// switches power on again. The firmware's static data must be untouched: once per process.
BootEnd run_boot(const RunSetup &setup, RunState &run);

} // namespace sim
