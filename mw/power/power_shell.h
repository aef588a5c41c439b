// The command loop that the shells of the power manager and the power timer share.
#pragma once

/// Prompts for lines until "exit". `run` gets each line that is not empty and not a call for help,
/// and returns whether it knew the command.
void power_shell_loop(const char *prompt, const char *help, bool (*run)(const char *line));
