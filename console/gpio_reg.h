// The console's GPIO register command ("g"): one pin's field in a register of the first GPIO bank.
#pragma once

/// Runs "help" or "set <offset hex> <pin> <wide flag> <data>" on the argument text (the line
/// after "g" and its blanks). An offset whose word lies beyond the bank writes nothing. Console
/// task only.
void gpio_reg_cmd(const char *argument);
