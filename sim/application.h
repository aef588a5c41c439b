// Runs a piece of host code as a firmware task; for tests and benchmarks.
#pragma once

#include <functional>

#include "sim/board.h"

namespace sim
{

/// The priority of the start-up task, on the operating-system layer's scale.
constexpr int STARTUP_PRIORITY = 254;

/// Boots the board's kernel without the firmware's start-up and runs `body` as the task "main" of
/// the operating-system layer. The machine stops (Halt::Stopped) when `body` returns.
Halt run_as_task(Board &board, const std::function<void()> &body, int priority = STARTUP_PRIORITY);

/// Starts `body` as another task of the operating-system layer; call it from a task.
uint32_t spawn_task(const char *name, int priority, std::function<void()> body);

} // namespace sim
