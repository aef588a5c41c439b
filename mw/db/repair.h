// After a save that did not finish: making the parts of the database agree again.
#pragma once

/// Works on the mirrors, after the kept EEPROM blocks are back and the flash tables are whole.
/// Deletes the channels that name a transponder or satellite that is not there, and forgets every
/// reference to a channel or transponder that is gone: the current and last channels, the
/// favourites and the saved views. Says how many channels it deleted. The mirrors of the EEPROM
/// are written through; the caller saves the flash.
void db_make_parts_agree();
