// The console's EEPROM menu ("eeprom"): read, write and fill ranges of the 2 KB EEPROM.
#pragma once

/// Runs one command on the argument text (the line after "eeprom" and its blanks). A range
/// outside the EEPROM touches nothing. Returns 0. Console task only.
int dbg_eeprom_menu(const char *argument);
void dbg_eeprom_help();
